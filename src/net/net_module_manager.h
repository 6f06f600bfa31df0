// net_module_manager.h: the network-module layer and its protocols.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct new_game_data;
struct missing_plugin_info;
struct command_header;

using NMBoolean = int;

NMBoolean InitUber();

void setdown_network_game();
void vesk_net_process();
bool vesk_netsync();
bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error);
void add_chat_to_back_log(int16_t kind, const char *text);
bool local_player_is_network_originator();
bool metaserver_connected();

// Who sent a command packet, as the session knows it from the connection the packet came on: a packet's own bytes
// never name its sender.
struct network_command_sender {
    int16_t player_index; // the sender's player in the game
    boolean is_host;
};
// A received command packet (the bytes behind the network message header, the command's header big-endian):
// converted, given its sender's player, queued and recorded. False when dropped: a command the incoming queue
// refuses, a forced end not from the host, a dropped player named by anyone but the host.
bool handle_command_packet(const void *packet, int32_t packet_size, const network_command_sender *sender);
void remove_player_from_player_list(uint32_t unique_identifier);
const char *get_networking_string(int16_t index);

// A modal message with one named button, until the button is hit.
void show_network_error(const char *text, const char *button_name);
// The plugins a game needs and lacks, until OK (false) or until closed from outside (true).
bool open_missing_plugins_dialog(const missing_plugin_info *missing_plugins, int16_t missing_plugins_count,
    int16_t called_from);

// Test seams: compiled in for the tests, not used by the game.
// The identities remove_player_from_player_list was given since the last reset, oldest first; the number written.
int32_t get_removed_network_players(uint32_t *unique_identifiers, int32_t maximum);
void reset_removed_network_players();

} // namespace vesk
