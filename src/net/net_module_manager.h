// net_module_manager.h: the network-module layer and its protocols.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct new_game_data;

using NMBoolean = int;

NMBoolean InitUber();

void setdown_network_game();
void vesk_net_process();
bool vesk_netsync();
bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error);
void add_chat_to_back_log(int16_t kind, const char *text);
bool local_player_is_network_originator();
bool metaserver_connected();

} // namespace vesk
