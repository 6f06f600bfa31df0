// vesk.cpp: the game record, the one-time start-up of every subsystem and the map lifecycle.

#include "shell/vesk.h"

namespace vesk {

game_data game_;

void game_triggered_assert()
{
}

bool initialize_vesk()
{
    return true;
}

bool dispose_vesk_from_old_map()
{
    return false;
}

} // namespace vesk
