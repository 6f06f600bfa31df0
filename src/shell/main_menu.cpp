// main_menu.cpp: the main menu and single-player set-up.

#include "shell/main_menu.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"
#include "net/net_module_manager.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/vesk.h"

namespace vesk {

namespace {

inline constexpr tag DEMO_MESH_TAG = make_tag("85gi");
inline constexpr int16_t DEMO_PLAYER_COUNT = 4;

// Primary and secondary colour of each demo player.
const rgb_color demo_game_colors[DEMO_PLAYER_COUNT][2] = {
    {{0xE000, 0xD000, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0}},
    {{0x2000, 0x4000, 0x8000, 0}, {0x3000, 0xC000, 0x8000, 0}},
    {{0x8000, 0x2000, 0x0000, 0}, {0x4000, 0x0000, 0x4000, 0}},
    {{0x0000, 0x5000, 0x2000, 0}, {0x5000, 0x5000, 0x5000, 0}},
};


} // namespace

void build_demo_game_data(new_game_data *data)
{
    get_default_new_game_data(data, _game_type_demo, DEMO_MESH_TAG);
    data->parameters.option_flags |= _game_option_camera_tracking_initially_on_flag;
    data->parameters.scoring = 0;
    reset_game_seeds(&data->parameters);
    memset(data->players, 0, sizeof(data->players));
    data->player_count = DEMO_PLAYER_COUNT;
    data->local_player_index = 0;
    for (int16_t n = 1; n <= DEMO_PLAYER_COUNT; ++n) {
        new_player_data *player = &data->players[n - 1];
        slprintf(player->appearance.name, sizeof(player->appearance.name), "Player %d", (int)n);
        player->team_index = NONE;
        // The local player counts as a human one: a game left with no human player ends at once.
        player->type = n == 1 ? _player_is_human : _player_is_computer;
        player->flags = _player_uses_appearance_colors_flag;
        player->team_captain_identifier = uint32_t(NONE);
        player->unique_identifier = uint32_t(n - 1);
        player->appearance.primary_color = demo_game_colors[n - 1][0];
        player->appearance.secondary_color = demo_game_colors[n - 1][1];
    }
}

// Least version: the menu dialog is not built yet, and the preference for a static menu (which every stored record
// carries) would leave nothing to see behind it; this loads the demo game (or the empty map state) whatever it says.
bool init_state_for_main_menu_dialog()
{
    if (tag_file_open(MESH_GROUP_TAG, DEMO_MESH_TAG) == NONE) {
        handle_error();
        flush_actions();
        return initialize_vesk_for_new_map(nullptr, false);
    }
    new_game_data data;
    build_demo_game_data(&data);
    flush_actions();
    if (!initialize_vesk_for_new_map(&data, false)) return false;
    set_local_time(0);
    flush_actions();
    add_chat_to_back_log(2, "Game Started");
    return true;
}

void handle_network_game()
{
}

} // namespace vesk
