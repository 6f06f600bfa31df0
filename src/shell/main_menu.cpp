// main_menu.cpp: the main menu and single-player set-up.

#include "shell/main_menu.h"

#include "shell/vesk.h"

namespace vesk {

// Without a background game the menu stands on the empty map state.
bool init_state_for_main_menu_dialog()
{
    return initialize_vesk_for_new_map(nullptr, false);
}

void handle_network_game()
{
}

} // namespace vesk
