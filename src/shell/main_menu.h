// main_menu.h: the main menu and single-player set-up.
#pragma once

#include <cstdint>

namespace vesk {

bool init_state_for_main_menu_dialog();
void handle_network_game();

struct new_game_data;
// Test seams:
// The demo game behind the menu: the demo map, four computer players in their colours, seeds from the clock.
void build_demo_game_data(new_game_data *data);

} // namespace vesk
