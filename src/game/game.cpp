// game.cpp: the game record.

#include "game/game.h"

namespace vesk {

game_data game_;

} // namespace vesk
