// main_menu.h: the main menu and single-player set-up.
#pragma once

#include <cstdint>

namespace vesk {

bool init_state_for_main_menu_dialog();
void handle_network_game();

} // namespace vesk
