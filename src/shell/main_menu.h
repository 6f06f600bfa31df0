// main_menu.h: the main menu and single-player set-up.
#pragma once

#include <cstdint>

#include "world/world.h"

namespace vesk {

// The demo game behind the menu ends after ten minutes.
inline constexpr int32_t DEMO_GAME_TIME_LIMIT = 10 * TICKS_PER_MINUTE;

bool init_state_for_main_menu_dialog();
void handle_network_game();

} // namespace vesk
