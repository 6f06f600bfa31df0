// main_menu.cpp: the main menu and single-player set-up.

#include "shell/main_menu.h"

#include "shell/game_states.h"
#include "shell/vesk.h"

namespace vesk {

// Least version: the demo game behind the menu needs a demo map, and maps cannot be listed or loaded until the mesh is built:
// until then the menu stands on the empty map state (the game disabled, no world drawn).
static tag choose_demo_map()
{
    return NONE;
}

bool init_state_for_main_menu_dialog()
{
    tag mesh = choose_demo_map();
    if (mesh == tag(NONE)) return initialize_vesk_for_new_map(nullptr, false);

    new_game_data *data = get_new_game_data();
    new_game_parameter_data *settings = &data->parameters;
    settings->scenario_tag = mesh;
    settings->type = _game_type_demo;
    settings->time_limit = DEMO_GAME_TIME_LIMIT;
    settings->pregame_time_limit = 0;
    return initialize_vesk_for_new_map(data, false);
}

// Least version: no network game can be configured yet, so there is nothing to show.
void handle_network_game()
{
}

} // namespace vesk
