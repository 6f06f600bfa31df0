// game.cpp: the game record.

#include "game/game.h"

namespace vesk {

game_data game_;

// Only a cooperative game keeps limited visibility for a machine that plays no side.
void clear_limited_visibility_if_applicable()
{
    if (!(game_.option_flags & _game_option_cooperative_flag))
        game_.option_flags &= ~_game_option_limited_visibility_flag;
}

} // namespace vesk
