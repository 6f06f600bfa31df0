// network_sync.h: the barriers at the start and the end of a network game: the host announces an exchange, every
// player sends it a block, the host sends every block to everyone, and each machine waits until it has them all.
#pragma once

#include <cstdint>

#include "net/game_messages.h"

namespace vesk {

struct net_message_header;
struct net_game_data;

struct vesk_sync_player_data {
    bool arrived;
    byte data[MAXIMUM_DATA_BETWEEN_PLAYERS];
    int16_t length;
    int16_t pad;
};

struct vesk_sync_data_s {
    bool originator_told_us_to_begin;
    vesk_sync_player_data players_data[16];
    bool client_received_player_sync_data[16];
    uint32_t number_of_dropped_players_during_netsync;
    uint32_t netsync_dropped_player_ids[16];
};

extern bool do_not_report_scoring;

bool vesk_netsync();
bool vesk_netunsync();
bool sync_data_between_players(int16_t waiting_string_id);
void sync_player_lists();
void send_begin_sync_data_packet(net_game_data *game);
void send_player_sync_data_packet(net_game_data *game, bool send_to_server, int16_t player_id_from,
    const void *data_to_send, int32_t length);
void handle_begin_sync_data_packet(net_message_header *header);
void handle_player_sync_data_packet(net_message_header *header);

void clear_vesk_sync_data();
bool netsync_running();
// On the host during the start barrier: the player's block counts as arrived and it leaves once the barrier ends.
void netsync_player_left(int16_t player_id);
const vesk_sync_data_s *get_vesk_sync_data();

// The progress display of a waiting phase: verbs open (with a text), idle (true: the user cancelled), set message,
// close. Test seam: null puts back the one that shows nothing and never cancels.
enum : int16_t {
    _open_progress_infinite_dialog,
    _idle_progress_dialog,
    _set_progress_bar_message,
    _close_progress_dialog
};
using netsync_progress_proc = bool (*)(int16_t verb, const char *text);
void set_netsync_progress_proc(netsync_progress_proc procedure);
// Test seam: called once per waiting round after the pump, so a test can move its clock or answer for peers.
void set_netsync_round_proc(void (*procedure)());

} // namespace vesk
