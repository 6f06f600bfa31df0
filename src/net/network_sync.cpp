// network_sync.cpp: the start and end barriers of a network game. Each waiting phase pumps the network, shows its
// progress only after a second, and gives up after three minutes; players who leave during the start are removed
// afterwards by drop-player commands, so that every machine removes them at the same tick.

#include "net/network_sync.h"

#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/session_sides.h"
#include "net/vesk_networking.h"
#include "units/commands.h"
#include "units/monster_commands.h"

namespace vesk {

// Runs one exchange at both ends of a network game: vesk_netsync and vesk_netunsync check the
// session state and call sync_data_between_players. There the host announces the exchange, each
// machine answers with an empty block, and the host sends one block per player back to everyone.
// The packet handlers record arrivals in vesk_sync_data, whose flags the waiting loops test as
// they pump the network. Slots go by index in the player list while packets carry player ids, so
// the list must keep its order until the exchange is over.
bool do_not_report_scoring;

static vesk_sync_data_s vesk_sync_data;
static bool in_netsync;
static netsync_progress_proc progress_seam;
static void (*round_seam)();

void set_netsync_progress_proc(netsync_progress_proc procedure)
{
    progress_seam = procedure;
}

void set_netsync_round_proc(void (*procedure)())
{
    round_seam = procedure;
}

// Least version: the progress dialog cannot be shown yet, so a phase shows nothing and is never cancelled.
static bool progress(int16_t verb, const char *text)
{
    return progress_seam ? progress_seam(verb, text) : false;
}

void clear_vesk_sync_data()
{
    memset(&vesk_sync_data, 0, sizeof(vesk_sync_data));
}

bool netsync_running()
{
    return in_netsync;
}

const vesk_sync_data_s *get_vesk_sync_data()
{
    return &vesk_sync_data;
}

void netsync_player_left(int16_t player_id)
{
    int16_t index = vesk_player_index_of_id(player_id);
    if (index == NONE) return;
    // The host's collecting loop waits for this flag; without it the host would sit out the whole
    // limit for a player who is gone.
    vesk_sync_data.players_data[index].arrived = true;
    // The list holds 16 ids. One more departure would still mark its slot as arrived but get no
    // drop command.
    if (vesk_sync_data.number_of_dropped_players_during_netsync < 16) {
        vesk_sync_data.netsync_dropped_player_ids[vesk_sync_data.number_of_dropped_players_during_netsync++] = uint32_t(
            player_id);
    }
}

void send_begin_sync_data_packet(net_game_data * /*game*/)
{
    alignas(net_message_header) byte buffer[SIZEOF_NET_MESSAGE_HEADER];
    build_begin_sync_data_packet(buffer, kSendToAllPlayers);
    vesk_send(buffer);
}

// player_id_from names the owner of the block, not the sender, since the host passes on
// everyone's. The server flag makes handle_player_sync_data_packet store the block on the host;
// without it the packet just marks a receipt.
void send_player_sync_data_packet(net_game_data * /*game*/, bool send_to_server, int16_t player_id_from,
    const void *data_to_send, int32_t length)
{
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    if (send_to_server) {
        build_player_sync_data_packet(buffer, 0, player_id_from, _player_sync_data_packet_destined_for_server_flag,
            data_to_send, length);
    } else {
        build_player_sync_data_packet(buffer, kSendToAllPlayers, player_id_from, 0, data_to_send, length);
    }
    vesk_send(buffer);
}

void handle_begin_sync_data_packet(net_message_header * /*header*/)
{
    vesk_sync_data.originator_told_us_to_begin = true;
}

void handle_player_sync_data_packet(net_message_header *header)
{
    const player_sync_data_packet *packet = reinterpret_cast<const player_sync_data_packet *>(header);
    int16_t index = vesk_player_index_of_id(packet->player_id_from);
    if (!vassert_true(index != NONE, "player_index>=0 && player_index<vesk_net_globals.player_count")) return;
    int32_t data_length = 0;
    const void *data = extract_player_sync_data(header, &data_length);
    const vesk_networking_globals *globals = get_vesk_networking_globals();
    bool host = globals->game && net_get_local_player_id(globals->game) == 0;
    if (host && (packet->flags & _player_sync_data_packet_destined_for_server_flag)) {
        vesk_sync_player_data *slot = &vesk_sync_data.players_data[index];
        // Set before the length check, so a block with a bad length still counts as arrived and
        // does not hold up the barrier.
        slot->arrived = true;
        if (!vassert_true(data_length >= 0 && data_length < MAXIMUM_DATA_BETWEEN_PLAYERS,
                "data_length>=0 && data_length<MAXIMUM_DATA_BETWEEN_PLAYERS")) {
            // A negative length becomes 0; one of MAXIMUM_DATA_BETWEEN_PLAYERS or more is cut to
            // that size, which just fills the slot.
            data_length = data_length < 0 ? 0 : MAXIMUM_DATA_BETWEEN_PLAYERS;
        }
        memcpy(slot->data, data, size_t(data_length));
        slot->length = int16_t(data_length);
    } else {
        vesk_sync_data.client_received_player_sync_data[index] = true;
    }
}

static bool connection_lost()
{
    const net_game_data *game = get_vesk_networking_globals()->game;
    return !game || (!game->server && !game->client.endpoint);
}

static void pump()
{
    vesk_net_pump();
    idle_metaserver_while_in_game();
    if (round_seam) round_seam();
}

// One waiting phase's clock and its progress display, opened only once a second has passed.
struct waiting_phase {
    // Each phase has its own clock, so a barrier can last up to three limits on the host and two
    // elsewhere. The unsigned difference outlives a wrap of the counter: start 0xFFFFFFF0 and now
    // 0x10 give 32 ticks.
    uint32_t start = net_tick_count();
    bool shown = false;
    uint32_t elapsed() const { return net_tick_count() - start; }
    bool timed_out() const { return elapsed() > NET_SYNC_TIMEOUT - 1; }
    // True when the user cancelled.
    bool idle(int16_t text_index)
    {
        if (!shown && elapsed() >= TICKS_BEFORE_OPENING_PROGRESS_DIALOG) {
            shown = true;
            progress(_open_progress_infinite_dialog, get_networking_string(text_index));
        }
        return shown && progress(_idle_progress_dialog, nullptr);
    }
    ~waiting_phase()
    {
        if (shown) progress(_close_progress_dialog, "");
    }
};

// The string id also picks the behaviour: _waiting_for_everyone_index means the end barrier, where
// a cancelling player still helps the others to finish. True means this machine has seen a block
// for each listed player and its user did not cancel.
bool sync_data_between_players(int16_t waiting_string_id)
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    net_game_data *game = globals->game;
    bool unsync = waiting_string_id == _waiting_for_everyone_index;
    bool host = game && net_get_local_player_id(game) == 0;
    int16_t local = game ? net_get_local_player_id(game) : int16_t(NONE);

    if (host) {
        // Cleared before the announcement, because blocks come in answer to it; clearing later
        // could wipe one out and leave the host waiting for it.
        for (int16_t i = 0; i < globals->player_count; ++i) vesk_sync_data.players_data[i] = {};
        send_begin_sync_data_packet(game);
    }
    // These marks must go before this machine sends its own block, because the host sends blocks
    // to everyone once it has them all.
    memset(vesk_sync_data.client_received_player_sync_data, 0, sizeof(vesk_sync_data.client_received_player_sync_data));

    {
        waiting_phase phase;
        bool cancelled = false;
        while (!vesk_sync_data.originator_told_us_to_begin) {
            if (connection_lost()) return false;
            pump();
            // Looked at again after the pump, so that a cancel or the limit in the same round does
            // not beat an announcement that has just come.
            if (vesk_sync_data.originator_told_us_to_begin) break;
            if (phase.idle(waiting_string_id)) {
                cancelled = true;
                break;
            }
            if (phase.timed_out()) return false;
        }
        if (cancelled) {
            // The host would otherwise wait for this player's block until its own limit.
            if (unsync && !host && !connection_lost()) {
                send_player_sync_data_packet(game, true, local, nullptr, 0);
                pump();
            }
            return false;
        }
    }

    // Consumed here; left set, it would let the next barrier skip its wait for the host's
    // announcement.
    vesk_sync_data.originator_told_us_to_begin = false;
    // The block is empty, as its arrival is what counts. The host sends one to player 0, itself,
    // and so fills its own slot the same way.
    send_player_sync_data_packet(game, true, local, nullptr, 0);

    bool host_collection_cancelled = false;
    if (host) {
        waiting_phase phase;
        int16_t shown_player = NONE;
        for (;;) {
            // Finds the first player still missing. With four players and blocks in slots 0 and 2,
            // the text names the player at index 1 and, once that block is in, the one at 3.
            int16_t waiting = NONE;
            for (int16_t i = 0; i < globals->player_count && waiting == NONE; ++i) {
                if (!vesk_sync_data.players_data[i].arrived) waiting = i;
            }
            if (waiting == NONE) break;
            if (waiting != shown_player && phase.shown) {
                char text[NETWORK_MESSAGE_LENGTH + 1];
                format_networking_string(text, sizeof(text), _waiting_for_player_n_with_formatting_index,
                    globals->players[waiting].appearance.name);
                progress(_set_progress_bar_message, text);
                shown_player = waiting;
            }
            pump();
            bool was_shown = phase.shown;
            if (phase.idle(_waiting_for_everyone_index)) {
                // A cancel at the start gives up at once. At the end the host still sends all
                // slots, the missing ones with length 0, so the other machines can complete their
                // wait while this one returns false.
                if (!unsync) return false;
                host_collection_cancelled = true;
                break;
            }
            if (!was_shown && phase.shown) shown_player = NONE; // the per-player text again, from now on
            if (phase.timed_out()) return false;
        }
        for (int16_t i = 0; i < globals->player_count; ++i) {
            const vesk_sync_player_data *slot = &vesk_sync_data.players_data[i];
            send_player_sync_data_packet(game, false, int16_t(globals->players[i].unique_identifier), slot->data,
                slot->length);
        }
    }

    waiting_phase phase;
    for (;;) {
        bool all = true;
        for (int16_t i = 0; i < globals->player_count; ++i)
            all = all && vesk_sync_data.client_received_player_sync_data[i];
        if (all) return !host_collection_cancelled;
        if (host_collection_cancelled) return false;
        pump();
        if (connection_lost()) {
            // The last pump may have brought in the final blocks before the connection went, so
            // the marks are counted once more; a full set is still a success.
            all = true;
            for (int16_t i = 0; i < globals->player_count; ++i) {
                all = all && vesk_sync_data.client_received_player_sync_data[i];
            }
            return all;
        }
        if (phase.idle(waiting_string_id)) return false;
        if (phase.timed_out()) return false;
    }
}

// For the host, after the start barrier has succeeded. The list is not emptied here but by the
// next vesk_netsync, so a second call would send the drops again.
void sync_player_lists()
{
    for (uint32_t n = 0; n < vesk_sync_data.number_of_dropped_players_during_netsync; ++n) {
        uint32_t player_id = vesk_sync_data.netsync_dropped_player_ids[n];
        remove_player_from_player_list(player_id);
        if (metaserver_connected()) synchronize_game_with_metaserver();
        alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
        command_header *command = build_drop_player_command(buffer, int16_t(player_id));
        if (command) send_command(command);
        delete_network_player(int16_t(player_id));
    }
}

bool vesk_netsync()
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    vassert(globals->state == _net_idle || globals->state == _net_reenter_game, "in vesk_netsync: what is state %d?",
        int(globals->state));
    vesk_sync_data.number_of_dropped_players_during_netsync = 0;
    in_netsync = true;
    bool success = sync_data_between_players(_waiting_for_server_index);
    in_netsync = false;
    if (!success) {
        // A failed start still enters the state that vesk_netunsync demands, but with
        // do_not_report_scoring set.
        globals->state = _net_game_in_progress;
        do_not_report_scoring = true;
        return false;
    }
    if (globals->game && net_get_local_player_id(globals->game) == 0) {
        send_server_command(_start_sending_null_commands);
        sync_player_lists();
    }
    globals->state = _net_game_in_progress;
    do_not_report_scoring = false;
    return true;
}

bool vesk_netunsync()
{
    vesk_networking_globals *globals = get_vesk_networking_globals();
    vassert(globals->state == _net_game_in_progress, "in vesk_netunsync: what is state %d?", int(globals->state));
    if (globals->game && net_get_local_player_id(globals->game) == 0) send_server_command(_stop_sending_null_commands);
    bool success = sync_data_between_players(_waiting_for_everyone_index);
    // On failure the state stays in progress, so the end barrier may be tried again; _net_idle
    // lets vesk_netsync run once more.
    if (success) globals->state = _net_idle;
    return success;
}

} // namespace vesk
