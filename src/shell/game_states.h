// game_states.h: the shell's record, the game state machine and the frame.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "shell/new_game_data.h"

namespace vesk {

enum : word {
    _enter_game_immediately_flag = 1,
    _enter_netgame_immediately_flag = 2,
    _network_game_only_flag = 4,
    _network_client_only_flag = 8,
    _local_network_only_flag = 16,
    _metaserver_only_flag = 32,
    _no_guests_allowed_flag = 64,
};

struct service_provider_data {
    int16_t service_type;
    int16_t player_count;
};

struct main_global_data {
    int main_collection_index;
    int desired_state;
    ::vesk::new_game_data new_game_data;
    boolean restoring_from_save_game;
    service_provider_data network_service_provider;
    word flags;
    file_tag enter_game_immediately_mesh;
};

extern main_global_data main_globals;

word get_main_global_flags();
void set_game_state(int state);
void update_game_state();
void idle_vesk(int ticks_elapsed, boolean dialogs_only);
bool limit_framerate();
void change_single_player_map(file_tag mesh, boolean arg);

} // namespace vesk
