// net_module_manager.h: the network-module layer and its protocols.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct new_game_data;
struct missing_plugin_info;

using NMBoolean = int;

NMBoolean InitUber();

void setdown_network_game();
void vesk_net_process();
bool vesk_netsync();
bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error);
void add_chat_to_back_log(int16_t kind, const char *text);
bool local_player_is_network_originator();
bool metaserver_connected();

// A modal message with one named button, until the button is hit.
void show_network_error(const char *text, const char *button_name);
// The plugins a game needs and lacks, until OK (false) or until closed from outside (true).
bool open_missing_plugins_dialog(const missing_plugin_info *missing_plugins, int16_t missing_plugins_count,
    int16_t called_from);

} // namespace vesk
