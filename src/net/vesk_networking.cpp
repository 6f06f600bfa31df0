// vesk_networking.cpp: the game networking core: one network game at a time, its players as the game knows them, and
// what every delivered message does.
//
// Every machine, the host included, is a player of the session; the host has network id 0. Messages go through the
// host, which writes the true sender into `from`. What only the host may say (commands to execute, a begin, the
// distributed blocks, the game's description, veterans, pings, chat and configuration meant for display) is taken
// only with `from` 0, on every machine alike: a client that sends such a thing past the host reaches no one's game,
// and the host drops it from the session when its own copy comes back. A command a client sends to 255 instead of to
// the game server is one of those, so the stream every machine executes is the one the server stamped.

#include "net/vesk_networking.h"

#include <cstring>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/connection_manager.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/library_messages.h"
#include "net/lobby_chat.h"
#include "net/net_session.h"
#include "net/network_latency.h"
#include "net/network_sync.h"
#include "net/pregame_lobby.h"
#include "net/session_routing.h"
#include "net/session_sides.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/players.h"

namespace vesk {

// Holds the single session record that the functions below share, and moves messages between the
// network library and the game. allocate_network_structures_for_game_session comes first: it
// clears the record and gives net_enter the handle_packet callback. handle_packet checks the
// length, then passes library notices to the code that keeps the player table, and game messages
// through sender checks to the host's game server or to a handler picked by kind. Outgoing
// messages are built in local buffers and leave through vesk_send. vesk_net_pump drives a running
// session each frame, and setdown_network_game_from_old_netgame_session closes it.
inline constexpr int32_t PLAYER_ADDED_NOTICE_LENGTH = 42 + VESK_PLAYER_DATA_SIZE;
// A first, looser bound used by handle_library_notice; handle_player_added then insists on the
// full PLAYER_ADDED_NOTICE_LENGTH before it copies the record.
inline constexpr int32_t PLAYER_ADDED_NOTICE_MINIMUM = 132;
// The player id is two bytes at offset 8, so the notice must reach byte 10.
inline constexpr int32_t PLAYER_DELETED_NOTICE_LENGTH = 10;
// Covers the id at offset 8 and the data length at offset 10; the record after them is checked
// separately once that length has been read.
inline constexpr int32_t PLAYER_DATA_CHANGED_NOTICE_MINIMUM = 12;

// Closing a session resets only the game pointer and the state. The other fields, the player table
// among them, keep their old values until the next allocation clears them.
static vesk_networking_globals vesk_net_globals;

vesk_networking_globals *get_vesk_networking_globals()
{
    return &vesk_net_globals;
}

// False without a session, so callers may ask at any time. During shutdown it has to be asked
// before the game pointer is cleared.
static bool i_am_host()
{
    return vesk_net_globals.game && net_i_am_the_server(vesk_net_globals.game);
}

static int16_t local_id()
{
    return vesk_net_globals.game ? net_get_local_player_id(vesk_net_globals.game) : int16_t(NONE);
}

// Compares ids in the widened form in which they were stored: -1 becomes 0xFFFFFFFF on both sides.
// The index is good only until the next removal, since remove_player_entry shifts later entries
// down.
int16_t vesk_player_index_of_id(int16_t player_id)
{
    for (int16_t i = 0; i < vesk_net_globals.player_count; ++i) {
        if (vesk_net_globals.players[i].unique_identifier == uint32_t(player_id)) return i;
    }
    return NONE;
}

/* ---------- texts */

static const char *string_of_list(tag list_tag, int16_t index)
{
    int16_t list = string_list_tag_to_string_index(list_tag);
    return get_string_from_list(list, index);
}

const char *get_networking_string(int16_t index)
{
    return string_of_list(VESK_NETWORKING_STRINGS_TAG, index);
}

const char *get_internal_network_string(int16_t index)
{
    return string_of_list(INTERNAL_NETWORKING_STRING_TAG, index);
}

// The text comes from a string list, so it serves as a format only when it takes exactly one
// string. Otherwise it is copied as it stands and the argument is left out. A null argument prints
// as an empty string.
void format_networking_string(char *buffer, size_t size, int16_t index, const char *argument)
{
    const char *format = get_networking_string(index);
    if (format_takes_exactly_strings(format, 1)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        slprintf(buffer, size, format, argument ? argument : "");
#pragma GCC diagnostic pop
    } else {
        strlcpy(buffer, format, size);
    }
}

// failure_reason may be null; otherwise it must hold NETWORK_MESSAGE_LENGTH + 1 bytes, and it is
// written only when the result is false.
bool vesk_networking_available(char *failure_reason)
{
    int16_t reason = 0;
    if (networking_available(&reason)) return true;
    if (failure_reason) {
        strlcpy(failure_reason, string_of_list(NETWORKING_UNAVAILABLE_STRING_LIST_TAG, reason),
            NETWORK_MESSAGE_LENGTH + 1);
    }
    return false;
}

/* ---------- sending */

static vesk_send_proc vesk_send_seam;

void set_vesk_send_proc_for_test(vesk_send_proc procedure)
{
    vesk_send_seam = procedure;
}

// A test procedure takes the message even when no session exists. With neither a procedure nor a
// session, the message is silently discarded, so callers need not check first.
void vesk_send(void *buffer)
{
    if (vesk_send_seam) {
        vesk_send_seam(buffer);
    } else if (vesk_net_globals.game) {
        net_send(vesk_net_globals.game, static_cast<net_message_header *>(buffer), 0);
    }
}

void vesk_server_send_data(uint8_t to, void *buffer, int32_t length)
{
    (void)to;
    (void)length; // both are in the header already
    vesk_send(buffer);
}

// Addressed to the game server, not to the players, because handle_packet refuses a client's
// command sent anywhere else. The time of the last command is noted even if vesk_send had no
// session to send through.
void send_command(const command_header *command)
{
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    build_command_packet(buffer, kSendToServer, command, command->size);
    vesk_send(buffer);
    vesk_net_globals.game_time_at_last_command = game_.local_time;
}

void send_server_command(int16_t verb)
{
    alignas(net_message_header) byte buffer[sizeof(server_command_packet)];
    build_server_command_packet(buffer, kSendToServer, verb);
    vesk_send(buffer);
}

// The originator flag is what lets a client send this: only_host_sends reads it and accepts the
// packet from anyone. Without the flag the packet goes to all players and is accepted only from
// network id 0.
void send_configuration_packet(bool send_to_originator, int16_t item, int32_t param0)
{
    alignas(net_message_header) byte buffer[sizeof(configuration_packet)];
    if (send_to_originator) {
        build_configuration_packet(buffer, 0, _sending_to_originator_flag, item, param0);
    } else {
        build_configuration_packet(buffer, kSendToAllPlayers, 0, item, param0);
    }
    vesk_send(buffer);
}

static vesk_drop_proc vesk_drop_seam;

void set_vesk_drop_proc_for_test(vesk_drop_proc procedure)
{
    vesk_drop_seam = procedure;
}

void delete_network_player(int16_t player_id)
{
    if (vesk_drop_seam) {
        vesk_drop_seam(player_id);
    } else if (vesk_net_globals.game) {
        net_delete_player(vesk_net_globals.game, player_id);
    }
}

// Does nothing on a client, so checks that run alike on every machine can call it freely. Id 0 is
// the host itself, and values from kSendToServer up are addresses rather than players, so neither
// is ever dropped.
void drop_network_player(int16_t player_id)
{
    if (!i_am_host() || player_id <= 0 || player_id >= kSendToServer) return;
    log_message(__FILE__, __LINE__, "player %d broke the game protocol (dropping)", int(player_id));
    delete_network_player(player_id);
}

/* ---------- session */

bool allocate_network_structures_for_game_session(uint32_t protocol)
{
    if (!vassert_true(!vesk_net_globals.game, "!vesk_net_globals.game")) return false;
    // Cleared before net_enter, so a failed entry leaves no game pointer and no players from an
    // earlier session.
    memset(&vesk_net_globals, 0, sizeof(vesk_net_globals));
    net_game_data *game = net_enter(_zorvex_service_provider, VESK_NETWORK_QUEUE_SIZE, VESK_NETWORK_QUEUE_SIZE,
        handle_packet, vesk_packet_byteswapping, VESK_PLAYER_DATA_SIZE, nullptr, get_internal_network_string,
        allow_vesk_player_to_join);
    if (!game) return false;
    vesk_net_globals.game = game;
    vesk_net_globals.state = _net_idle;
    // The memset left zeros; these fields mark "nothing" with NONE and so have to be set one by
    // one.
    vesk_net_globals.item_hit_via_network = NONE;
    vesk_net_globals.metaserver_game_id = NONE;
    vesk_net_globals.autohost_countdown_start = NONE;
    vesk_net_globals.protocol = protocol;
    clear_vesk_sync_data();
    reset_network_latency();
    return true;
}

void setdown_network_game_from_old_netgame_session(bool disconnect_metaserver_session_as_well, bool error_occurred)
{
    if (vesk_net_globals.game) {
        // A session about to be re-entered is kept unless an error ended it. This return also
        // skips the metaserver disconnect at the end, even when the caller asked for it.
        if (!error_occurred && vesk_net_globals.state == _net_reenter_game) return;
        vesk_net_globals.state = _vesk_net_coming_down;
        // Must run while the game pointer is still set, since i_am_host needs it, and before
        // net_exit ends the session that the game server works in.
        if (i_am_host()) {
            dispose_game_server();
            set_send_delete_packets(false);
        }
        net_exit(vesk_net_globals.game);
        // The protocol stays up while the metaserver connection is open.
        if (!metaserver_connected()) ProtocolShutdown(vesk_net_globals.protocol);
        vesk_net_globals.game = nullptr;
        vesk_net_globals.state = _vesk_net_down;
    }
    // Reached without a game too, so a call can be made just to leave the metaserver.
    if (disconnect_metaserver_session_as_well && metaserver_connected()) disconnect_from_metaserver_for_game();
}

// Takes a game made by the test in place of calling net_enter, and otherwise sets the same
// starting values as a real allocation, except that the protocol stays 0 and the state is the
// caller's choice.
void set_vesk_networking_session_for_test(net_game_data *game, int16_t state)
{
    memset(&vesk_net_globals, 0, sizeof(vesk_net_globals));
    vesk_net_globals.game = game;
    vesk_net_globals.state = state;
    vesk_net_globals.item_hit_via_network = NONE;
    vesk_net_globals.metaserver_game_id = NONE;
    vesk_net_globals.autohost_countdown_start = NONE;
    clear_vesk_sync_data();
    reset_network_latency();
}

// The admission callback given to net_enter. refusal_reason is written only on refusal and must
// hold NETWORK_MESSAGE_LENGTH + 1 bytes. The size is tested first because the record is then
// copied whole, and the byte swap works on that copy, leaving the caller's data unchanged.
bool allow_vesk_player_to_join(const void *player_data, int16_t player_data_length, char *refusal_reason)
{
    if (player_data_length != VESK_PLAYER_DATA_SIZE) {
        strlcpy(refusal_reason, get_networking_string(_bad_player_data_index), NETWORK_MESSAGE_LENGTH + 1);
        return false;
    }
    new_player_data joiner;
    memcpy(&joiner, player_data, sizeof(joiner));
    byte_swap_new_player_data(&joiner);
    // The byte is the joiner's own claim; the lobby service is what vouches for it.
    bool through_lobby = current_game_uses_metaserver();
    // The joiner's claim must agree with how this game is hosted, in both directions: a metaserver
    // player is refused by a game without one, and a direct joiner by a game that uses one.
    if (!through_lobby && joiner.metaserver_player != 0) {
        strlcpy(refusal_reason, "Game is not hosted on a metaserver.", NETWORK_MESSAGE_LENGTH + 1);
        return false;
    }
    if (through_lobby && joiner.metaserver_player == 0) {
        strlcpy(refusal_reason, "Game only accepting players via metaserver", NETWORK_MESSAGE_LENGTH + 1);
        return false;
    }
    return true;
}

/* ---------- the session's players */

static void handle_player_added(const net_message_header *header)
{
    const byte *bytes = reinterpret_cast<const byte *>(header);
    // Only a shorter notice is turned away, as the record is copied whole from byte 42. A longer
    // one still holds the full record and its extra bytes go unread.
    if (header->messageLen != PLAYER_ADDED_NOTICE_LENGTH) {
        vassert(false, "messageLen: %d new_player_data: %d", int(header->messageLen), int(VESK_PLAYER_DATA_SIZE));
        if (header->messageLen < PLAYER_ADDED_NOTICE_LENGTH) return;
    }
    int16_t player_id;
    memcpy(&player_id, bytes + 40, sizeof(player_id)); // notices are in host order
    new_player_data record;
    memcpy(&record, bytes + 42, sizeof(record));
    // Unlike the id before it, the record is not yet in host order.
    byte_swap_new_player_data(&record);
    // The host counts as agreed whatever its record says; handle_player_data_changed applies the
    // same rule, so a later update cannot undo it.
    if (player_id == 0) record.agreed_to_play = true;
    // A machine joining hears of itself and of everyone already there while its join waits, before its lobby opens
    // (state still idle): those are the lobby's first rows. Once a game has started no connection is taken.
    if (vesk_net_globals.state != _net_configuring_game && vesk_net_globals.state != _net_idle) return;
    // Counted only when stored, and never past the table.
    if (!vassert_true(vesk_net_globals.player_count < VESK_NETWORK_PLAYERS,
            "new_player_index>=0 && new_player_index<MAXIMUM_PLAYERS_PER_MAP")) {
        return;
    }
    // The id from the notice replaces whatever the record carried, since every look-up in the
    // table relies on it.
    record.unique_identifier = uint32_t(player_id);
    vesk_net_globals.players[vesk_net_globals.player_count++] = record;
    if (vesk_net_globals.state == _net_configuring_game) lobby_player_added(player_id);
}

// Closes the gap so that entries 0 to player_count - 1 stay contiguous and in order. With 4
// players and index 1, 4 - 1 - 1 = 2 records move down; for the last index nothing moves. The
// index must be that of an existing entry.
static void remove_player_entry(int16_t index)
{
    memmove(&vesk_net_globals.players[index], &vesk_net_globals.players[index + 1],
        sizeof(new_player_data) * size_t(vesk_net_globals.player_count - index - 1));
    vesk_net_globals.player_count--;
}

// Sent through the game server like any other command, so the removal takes its place in the
// command stream instead of happening on the host alone. If no command could be built, nothing is
// sent.
static void send_drop_player_command(int16_t player_id)
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *command = build_drop_player_command(buffer, player_id);
    if (command) send_command(command);
}

static void handle_player_deleted(int16_t player_id)
{
    // While the sync runs the table is left as it is: the host passes the departure to
    // netsync_player_left, and a client does nothing.
    if (netsync_running()) {
        if (i_am_host() && vesk_player_index_of_id(player_id) != NONE) netsync_player_left(player_id);
        return;
    }
    int16_t index = vesk_player_index_of_id(player_id);
    if (index == NONE) return;
    if (vesk_net_globals.state == _net_game_in_progress) {
        // Built before the removal, because the name is read from the entry that is about to go.
        char text[NETWORK_MESSAGE_LENGTH + 1];
        format_networking_string(text, sizeof(text), _player_n_has_left_game_with_formatting_index,
            vesk_net_globals.players[index].appearance.name);
        cprintf(false, "%s", text);
    }
    // The lobby is told twice: here while the entry can still be looked up by id, and again after
    // the removal, when the table no longer holds it.
    if (vesk_net_globals.state == _net_configuring_game) lobby_player_leaving(player_id, i_am_host());
    remove_player_entry(index);
    if (vesk_net_globals.state == _net_configuring_game) lobby_player_left();
    // Only the host carries the departure further, and only after its own table is up to date. In
    // a running game the player leaves through a command, so that every machine drops it at the
    // same point of the stream.
    if (i_am_host()) {
        if (metaserver_connected()) synchronize_game_with_metaserver();
        if (vesk_net_globals.state == _net_game_in_progress) send_drop_player_command(player_id);
    }
}

// The record must already be in host byte order; both callers in this code swap it first. Updates
// count only in the lobby and only for a known player, and they replace the whole entry.
void handle_player_data_changed(int16_t player_id, const new_player_data *data, int32_t length)
{
    if (!vassert_true(length == VESK_PLAYER_DATA_SIZE, "length==sizeof(struct new_player_data)")) return;
    int16_t index = vesk_player_index_of_id(player_id);
    if (index == NONE) return;
    new_player_data record = *data;
    if (player_id == 0) record.agreed_to_play = true;
    if (vesk_net_globals.state != _net_configuring_game) return;
    // Restores the id that the whole-record copy would otherwise overwrite with the sender's
    // value.
    record.unique_identifier = uint32_t(player_id);
    vesk_net_globals.players[index] = record;
    lobby_player_data_changed(&record);
}

// Changes the table only: unlike handle_player_deleted it tells neither the lobby nor the
// metaserver and sends no command. An unknown id changes nothing.
void remove_player_from_player_list(uint32_t player_id)
{
    for (int16_t i = 0; i < vesk_net_globals.player_count; ++i) {
        if (vesk_net_globals.players[i].unique_identifier == player_id) {
            remove_player_entry(i);
            return;
        }
    }
}

/* ---------- game messages */

// The sizes below which a kind holds less than its fixed part; such a message is ignored.
static const int32_t minimum_packet_length[NUMBER_OF_VESK_PACKETS] = {
    int32_t(sizeof(chat_packet)) + 1,
    SIZEOF_NET_MESSAGE_HEADER + int32_t(sizeof(command_header)),
    int32_t(sizeof(configuration_packet)),
    int32_t(sizeof(player_sync_data_packet)),
    SIZEOF_NET_MESSAGE_HEADER,
    int32_t(sizeof(server_command_packet)),
    int32_t(sizeof(vesk_game_description_packet)) + 2,
    int32_t(sizeof(vesk_set_player_data_packet)),
    SIZEOF_NET_MESSAGE_HEADER,
    int32_t(sizeof(vesk_ping_packet)),
};

// Whether only the host's player may have sent this message as it stands.
static bool only_host_sends(const net_message_header *header)
{
    // Chat, configuration and sync blocks are told apart by a flag, commands and pings by their
    // address. A command to 255 is therefore the host's alone, while one to kSendToServer may come
    // from anyone. Kinds not listed, namely begin, game description, player data and veterans,
    // fall to the default and are the host's. The flags are read through casts, so the minimum
    // length must have been checked before.
    switch (header->what) {
    case _chat_packet: return !(reinterpret_cast<const chat_packet *>(header)->flags & _sending_to_originator_flag);
    case _configuration_packet:
        return !(reinterpret_cast<const configuration_packet *>(header)->flags & _sending_to_originator_flag);
    case _command_packet:
    case _ping_packet: return header->to != kSendToServer;
    case _player_sync_data_packet:
        return !(reinterpret_cast<const player_sync_data_packet *>(header)->flags
            & _player_sync_data_packet_destined_for_server_flag);
    case _server_command_packet: return false; // the game server checks its sender
    default: return true;
    }
}


static void handle_vesk_command_packet(net_message_header *header)
{
    if (!vassert_true(header->to != kSendToServer, "header->to != kSendToServer")) return;
    command_header *command = reinterpret_cast<command_header *>(
        reinterpret_cast<byte *>(header) + SIZEOF_NET_MESSAGE_HEADER);
    int32_t command_length = header->messageLen - SIZEOF_NET_MESSAGE_HEADER;
    // The size the command states must equal the bytes that came, so neither a cut nor a padded
    // command is queued.
    if (command->size != command_length) return;
    // The field arrives holding a network id and leaves holding a game player index; NONE names no
    // player and passes unchanged.
    if (command->player_index != int8_t(NONE)) {
        int16_t game_player = NONE;
        for (int16_t i = 0; i < MAXIMUM_PLAYERS_PER_MAP && game_player == NONE; ++i) {
            const player_data *player = try_and_get_player_data(i);
            // The cast through uint8_t undoes the sign of the one-byte field: id 200 is stored as
            // -56, and widening that directly would give 0xFFFFFFC8 and match no one.
            if (player && player->unique_identifier == uint32_t(uint8_t(command->player_index))) game_player = i;
        }
        // A network id that is no game player would run as whichever player has that index: drop it, alike on
        // every machine, since all get the same relayed stream.
        if (game_player == NONE) {
            log_message(__FILE__, __LINE__, "command from network player %d, no game player (dropped)",
                int(uint8_t(command->player_index)));
            return;
        }
        command->player_index = int8_t(game_player);
    }
    // A command the queue refuses is neither recorded nor allowed to move the target time, so the
    // record holds only what was queued.
    if (!queue_incoming_command(command, command_length)) return;
    record_incoming_command(command);
    // The target only moves forward: with a target of 1000, a command stamped 900 leaves it alone.
    if (command->time > game_.target_time) game_.target_time = command->time;
}

// On the host, handle_game_server_packet sees these first, so only what it did not take ends here.
static void handle_server_command_packet(net_message_header * /*header*/)
{
    log_message(__FILE__, __LINE__, "a server command reached a player (ignored)");
}

static void handle_vesk_player_data_packet(net_message_header *header)
{
    if (vesk_net_globals.protocol != make_tag("ten ")) {
        vassert(false, "vesk_net_globals.protocol=='ten '");
    }
    // The player is named by the packet, not by its sender. That works because handle_packet lets
    // this kind through only from network id 0.
    const vesk_set_player_data_packet *packet = reinterpret_cast<const vesk_set_player_data_packet *>(header);
    // Two separate checks: the stated length must be that of a record, and the message must really
    // hold that many bytes after its fixed part, because the copy below reads them all.
    if (packet->data_length != VESK_PLAYER_DATA_SIZE
        || header->messageLen < int32_t(sizeof(*packet)) + VESK_PLAYER_DATA_SIZE) {
        return;
    }
    new_player_data record;
    memcpy(&record, packet + 1, sizeof(record));
    byte_swap_new_player_data(&record);
    handle_player_data_changed(packet->player_id, &record, packet->data_length);
}

static void handle_coop_vets_data_packet(net_message_header *header)
{
    import_monster_initializers_from_coop_vets_packet(header);
}

using vesk_packet_proc = void (*)(net_message_header *header);
// Indexed by the message's kind, as minimum_packet_length is. A new kind needs its entry at the
// same place in both tables, and a decision in only_host_sends.
static const vesk_packet_proc vesk_packet_handlers[NUMBER_OF_VESK_PACKETS] = {
    handle_chat_packet,
    handle_vesk_command_packet,
    handle_configuration_packet,
    handle_player_sync_data_packet,
    handle_begin_sync_data_packet,
    handle_server_command_packet,
    handle_vesk_game_description_packet,
    handle_vesk_player_data_packet,
    handle_coop_vets_data_packet,
    handle_ping_packet,
};

// Notices from the library skip the sender checks made for game messages. Each case tests the
// length before it reads at fixed offsets; unknown kinds are ignored.
static void handle_library_notice(net_message_header *header, uint16_t kind)
{
    const byte *bytes = reinterpret_cast<const byte *>(header);
    int32_t length = header->messageLen;
    switch (kind) {
    case _player_added_packet_public:
        if (length < PLAYER_ADDED_NOTICE_MINIMUM) {
            log_message(__FILE__, __LINE__,
                "warning: ignoring incorrect-length _player_added_packet_public (length=%d, should be %d)", int(length),
                int(PLAYER_ADDED_NOTICE_MINIMUM));
            return;
        }
        handle_player_added(header);
        return;
    case _player_deleted_packet_public: {
        if (length < PLAYER_DELETED_NOTICE_LENGTH) {
            log_message(__FILE__, __LINE__,
                "warning: ignoring incorrect-length _player_deleted_packet_public (length=%d, should be %d)",
                int(length), int(PLAYER_DELETED_NOTICE_LENGTH));
            return;
        }
        int16_t player_id;
        memcpy(&player_id, bytes + 8, sizeof(player_id));
        handle_player_deleted(player_id);
        return;
    }
    case _player_left_game_packet_public:
        // In the lobby the lost connection is left as an item hit for the lobby to pick up. In a
        // running game it is shown on the console and marked as an error. In other states it has
        // no effect.
        if (vesk_net_globals.state == _net_configuring_game) {
            vesk_net_globals.item_hit_via_network = 4;
        } else if (vesk_net_globals.state == _net_game_in_progress) {
            cprintf(false, "%s", get_networking_string(_no_longer_connected_msg));
            set_console_error(true);
        }
        return;
    case _player_data_changed_packet_public: {
        if (length < PLAYER_DATA_CHANGED_NOTICE_MINIMUM) {
            log_message(__FILE__, __LINE__,
                "warning: ignoring incorrect-length _player_data_changed_packet_public (length=%d, should be %d)",
                int(length), int(PLAYER_DATA_CHANGED_NOTICE_MINIMUM));
            return;
        }
        int16_t player_id, data_length;
        memcpy(&player_id, bytes + 8, sizeof(player_id));
        memcpy(&data_length, bytes + 10, sizeof(data_length));
        // The record starts at byte 12, so both the stated length and the room after that offset
        // must fit before it is copied.
        if (!vassert_true(data_length == VESK_PLAYER_DATA_SIZE && length >= 12 + VESK_PLAYER_DATA_SIZE,
                "length==sizeof(struct new_player_data)")) {
            return;
        }
        new_player_data record;
        memcpy(&record, bytes + 12, sizeof(record));
        byte_swap_new_player_data(&record);
        handle_player_data_changed(player_id, &record, data_length);
        return;
    }
    default: return;
    }
}

// The checks build on one another, so their order matters: the overall length, the split between
// library and game, the kind, the length for that kind, the sender, and only then the game server
// or the handler.
void handle_packet(net_message_header *header)
{
    int32_t length = header->messageLen;
    if (length < SIZEOF_NET_MESSAGE_HEADER || length > MAXIMUM_SINGLE_PACKET_SIZE) {
        log_message(__FILE__, __LINE__, "warning: ignoring incorrect-length packet (length=%d, should be %d to %d)",
            int(length), int(SIZEOF_NET_MESSAGE_HEADER), int(MAXIMUM_SINGLE_PACKET_SIZE));
        return;
    }
    if (header->what & kNetLibPacketBit) {
        handle_library_notice(header, header->what & kNetLibPacketMask);
        return;
    }
    uint16_t kind = header->what;
    // The kind indexes two tables below; being unsigned, it needs only the upper bound.
    if (kind >= NUMBER_OF_VESK_PACKETS) return;
    // Has to come before only_host_sends, which reads fields past the header.
    if (length < minimum_packet_length[kind]) {
        log_message(__FILE__, __LINE__, "warning: ignoring short game packet (kind %d, length=%d)", int(kind),
            int(length));
        return;
    }
    // Every machine ignores such a message, but only the host goes on to remove the sender, as
    // drop_network_player does nothing elsewhere.
    if (only_host_sends(header) && header->from != 0) {
        log_message(__FILE__, __LINE__, "player %d sent what only the host sends (kind %d; ignored)", int(header->from),
            int(kind));
        drop_network_player(header->from);
        return;
    }
    // A block on its way to the server must name its own sender: from player 3, one marked as
    // player 2's is refused.
    if (kind == _player_sync_data_packet && !only_host_sends(header)
        && reinterpret_cast<const player_sync_data_packet *>(header)->player_id_from != int16_t(header->from)) {
        log_message(__FILE__, __LINE__, "player %d sent a block for another player (ignored)", int(header->from));
        drop_network_player(header->from);
        return;
    }
    // The host's game server has first call; what it takes does not reach the player's handler.
    // Anything else is handled on the host as on any other machine.
    if (i_am_host() && handle_game_server_packet(header, length, header->to, header->from)) return;
    vesk_packet_handlers[kind](header);
}

/* ---------- per frame */

void vesk_net_pump()
{
    if (!vesk_net_globals.game || vesk_net_globals.state == _vesk_net_down) return;
    idle_metaserver_while_in_game();
    // Tested after the metaserver call, so that connection is still served while the network
    // itself is inactive.
    if (!networking_active(vesk_net_globals.game)) return;
    // Commands are drained only in a running game, and before net_process, so they are handed over
    // in the same frame. In other states they stay in their queue.
    if (vesk_net_globals.state == _net_game_in_progress) {
        while (command_header *command = dequeue_outgoing_command()) send_command(command);
    }
    // The host's server and pings run before net_process as well, so what they send is also handed
    // over before the network's turn.
    if (i_am_host()) {
        idle_game_server();
        idle_ping();
    }
    net_process(vesk_net_globals.game);
}

void vesk_net_process()
{
    vesk_net_pump();
}

// The shell leaves a running network game here; the session itself is closed by the endgame.
void setdown_network_game()
{
}

// Goes by the local player id being 0, where i_am_host asks the library. Without a session the
// answer is false.
bool local_player_is_network_originator()
{
    return vesk_net_globals.game && local_id() == 0;
}

// Only the first forced ending of a session counts; later calls return without touching the type.
// The mark is cleared when the next session is allocated.
void force_network_endgame(int16_t forced_endgame_type)
{
    if (vesk_net_globals.endgame_raised) return;
    handle_forced_endgame_command(forced_endgame_type);
    vesk_net_globals.endgame_raised = true;
}

// Goes by the state, not the game pointer, so it stays true while a session is coming down.
bool is_vesk_networking()
{
    return vesk_net_globals.state != _vesk_net_down;
}

// Waiting to re-enter a game counts as being in the lobby.
bool net_i_am_host_in_netgame_lobby()
{
    return (vesk_net_globals.state == _net_configuring_game || vesk_net_globals.state == _net_reenter_game)
        && i_am_host();
}

} // namespace vesk
