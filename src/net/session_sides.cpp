// session_sides.cpp: the host's and the client's sides of a session. The host keeps the authoritative list and
// tells every player of every other; a client keeps its copy from what the host tells it and reports each change to
// its application as a status message.
//
// A player-data change is applied only about its sender, or from the host's own player (id 0), which arranges the
// others; a game-data change only from id 0. The game's password is compared here and never written to the log.

#include "net/session_sides.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "net/connection_manager.h"
#include "net/library_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/session_routing.h"

namespace vesk {

// Carries both ends of joining, leaving and data changes. A request built near the bottom goes
// through net_send_private to the host, where net_process hands it to a host handler; that handler
// updates the server's list and slots and queues library messages back. The client handlers turn
// those messages into changes to client.game_desc and into status messages. The host's own player
// takes the same road through its slot's queues. Removal has two stages: a connection is closed,
// then net_process is run until the player or endpoint is gone, so a deletion made inside a pass
// nests another pass.
inline constexpr int16_t _bad_player_data_index = 30; // of the game's networking strings
// The reuse search in take_next_player_id starts at 1, so it does not hand this id to a later
// player.
inline constexpr int16_t HOST_PLAYER_ID = 0;
// A slot's flag beside the logged-in one: its refusal is on its way, and the connection closes once it is written.
inline constexpr word _server_player_refused_flag = 1 << 1;

// Serves the host's list and a client's copy alike. The index it returns holds only until an
// earlier entry is removed, because the entries behind a removed one move down.
static int16_t list_index_of(const net_game_description_2 *list, int16_t player_id)
{
    for (int16_t i = 0; i < list->player_count; i++) {
        if (list->players[i].player_id == player_id) return i;
    }
    return NONE;
}

// Closes the gap so that entries 0 to player_count - 1 stay in use and in order. With 5 players,
// removing index 1 moves 5 - 1 - 1 = 3 entries down; removing index 4 moves none. The index must
// be a valid one, as it is not tested here.
static void remove_list_entry(net_game_description_2 *list, int16_t index)
{
    memmove(&list->players[index], &list->players[index + 1],
        sizeof(list->players[0]) * size_t(list->player_count - index - 1));
    list->player_count--;
}

// Slots stay where they are while list entries shift, so a slot index and a list index for one
// player can differ and must not be mixed. A free slot holds NONE as its player id, so asking for
// NONE finds the first free slot. The caller must be on the host, since game->server is read
// without a test.
int16_t server_player_id_to_server_players_index(const net_game_data *game, int16_t player_id)
{
    for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
        if (game->server->server_players[i].player_id == player_id) return i;
    }
    return NONE;
}

// Ids must fit the one-byte `to` and `from` of a message and stay below kSendToServer, which
// addresses the host.
int16_t take_next_player_id(net_game_data *game)
{
    server_data *server = game->server;
    // Fresh ids come first, so a departed player's id is not reused while unused ones remain. Once
    // the counter reaches kSendToServer it stays there, and the search below takes the lowest id
    // not listed: with 1, 2 and 4 in use it gives 3.
    if (server->next_player_id < kSendToServer) return server->next_player_id++;
    for (int16_t id = 1; id < kSendToServer; id++) {
        if (list_index_of(&server->game_desc, id) == NONE) return id;
    }
    return NONE;
}

// Fills a free slot and appends a list entry together, returning the list index, not the slot
// index. The player is not logged in yet: its name may be provisional, and
// handle_join_request_packet replaces name and data when the join is accepted. A null endpoint
// marks a player on this machine, whose outgoing queue net_process copies locally.
int16_t add_player_to_topology(net_game_data *game, const char *name, PEndpointRef endpoint, int16_t player_id)
{
    server_data *server = game->server;
    if (!vesk_assert_true(server)) return NONE;
    // Looks for a slot whose id is NONE, that is, a free one.
    int16_t slot = server_player_id_to_server_players_index(game, NONE);
    if (player_id == NONE || slot == NONE || server->game_desc.player_count >= MAXIMUM_NETWORK_PLAYERS) {
        log_message(__FILE__, __LINE__, "every player slot is taken: refusing the connection");
        // On refusal the connection is closed here, so the caller is left with NONE and no
        // connection to use.
        if (endpoint) close_connection(endpoint, false);
        return NONE;
    }
    net_player_data *listed = &server->game_desc.players[server->game_desc.player_count];
    // remove_list_entry leaves old bytes behind the last entry, and this entry may be one of them.
    memset(listed, 0, sizeof(*listed));
    strlcpy(listed->name, name, sizeof(listed->name));
    listed->player_id = player_id;
    server_net_player_data *player = &server->server_players[slot];
    player->player_id = player_id;
    player->endpoint = endpoint;
    // Clears the logged-in and refused flags, so the new player starts with neither. The queues
    // need no reset here, as remove_player_from_topology empties them when it frees a slot.
    player->flags = 0;
    // Starts the time allowed for joining, which close_unwelcome_connection measures.
    player->opened_at = net_tick_count();
    memset(player->player_data, 0, sizeof(player->player_data));
    return server->game_desc.player_count++;
}

// The packet is built afresh for each recipient because net_send_private writes into it and
// converts it to wire order in place; a packet once sent cannot be sent again.
static void send_server_deleted_player(net_game_data *game, int16_t player_id)
{
    for (int16_t i = 0; i < game->server->game_desc.player_count; i++) {
        uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
        build_server_deleted_player_packet(packet, uint8_t(game->server->game_desc.players[i].player_id), player_id);
        net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, true);
    }
}

// Takes the player out of the list and frees its slot, without closing its connection. An id that
// is not listed is ignored, so a second call for the same player does no harm.
void remove_player_from_topology(net_game_data *game, int16_t player_id, bool send_delete_packets)
{
    server_data *server = game->server;
    if (!vesk_assert_true(server)) return;
    int16_t index = list_index_of(&server->game_desc, player_id);
    if (index == NONE) return;
    // Removed before the deletion messages go out, so that the departed player is not among their
    // recipients.
    remove_list_entry(&server->game_desc, index);
    int16_t slot = server_player_id_to_server_players_index(game, player_id);
    if (slot == NONE) return;
    server_net_player_data *player = &server->server_players[slot];
    // Read before the flags are cleared below, since it decides whether the others are told.
    bool was_logged_in = player->flags & _server_player_logged_in_flag;
    // NONE is what makes the slot free for add_player_to_topology; the queues are emptied with it
    // so that the next owner does not inherit this player's messages.
    player->player_id = NONE;
    player->flags = 0;
    player->endpoint = nullptr;
    reset_circular_queue(&player->incoming_buffer);
    reset_circular_queue(&player->outgoing_buffer);
    if (send_delete_packets && was_logged_in && server->game_desc.player_count > 0) {
        send_server_deleted_player(game, player_id);
    }
}

// Despite its name this empties the slot's two queues and no more: the player stays listed, and
// its connection stays open. It takes a slot index, not a player id.
void server_delete_player(net_game_data *game, int16_t server_player_index)
{
    if (server_player_index == NONE) return;
    if (!vassert_true(server_player_index < MAXIMUM_NETWORK_PLAYERS, "server_player_index<16")) return;
    server_net_player_data *player = &game->server->server_players[server_player_index];
    if (!is_circular_queue_empty(&player->incoming_buffer)) {
        log_message(__FILE__, __LINE__, "resetting incoming client queue for player #%d", int(server_player_index));
        reset_circular_queue(&player->incoming_buffer);
    }
    if (!is_circular_queue_empty(&player->outgoing_buffer)) {
        log_message(__FILE__, __LINE__, "resetting outgoing client queue for player #%d", int(server_player_index));
        reset_circular_queue(&player->outgoing_buffer);
    }
}

// Discards the player's waiting messages, closes its connection and runs net_process until the id
// leaves the list or the time is up. A player already gone counts as success. Indices and slot
// pointers a caller held before the call may be stale afterwards.
bool server_delete_player_from_game(net_game_data *game, int16_t player_id)
{
    int16_t slot = server_player_id_to_server_players_index(game, player_id);
    if (list_index_of(&game->server->game_desc, player_id) == NONE || slot == NONE) return true;
    server_delete_player(game, slot);
    PEndpointRef endpoint = game->server->server_players[slot].endpoint;
    if (endpoint) close_connection(endpoint, false);
    uint32_t start = net_tick_count();
    while (list_index_of(&game->server->game_desc, player_id) != NONE
        && net_tick_count() - start < NET_DELETE_PLAYER_TIMEOUT) {
        net_process(game);
    }
    // Looked up afresh, as the loop may have ended by timeout with the player still listed.
    return list_index_of(&game->server->game_desc, player_id) == NONE;
}

// Closes the listening endpoint first, then the players one at a time from the end of the list.
// True means that the listening endpoint is gone and the list is empty; a timeout in either wait
// can give false.
bool delete_server_connections(net_game_data *game)
{
    server_data *server = game->server;
    if (server->listening_endpoint) {
        server->listening_endpoint_valid = false;
        close_connection(server->listening_endpoint, false);
        uint32_t start = net_tick_count();
        while (server->listening_endpoint && net_tick_count() - start < DELETE_PLAYER_TIMEOUT) net_process(game);
    }
    int16_t count = server->game_desc.player_count;
    int16_t last_seen = NONE;
    // The limit grows with the players present at the start: 3 of them give 3 * 10000 + 10000 =
    // 40000 ticks for the whole loop.
    uint32_t limit = uint32_t(count) * 10000 + 10000, start = net_tick_count();
    while (server->game_desc.player_count > 0 && net_tick_count() - start < limit) {
        // A close takes passes to finish, so the next one is started when the count has changed;
        // otherwise the same connection would be closed again on each turn.
        if (server->game_desc.player_count != last_seen) {
            last_seen = server->game_desc.player_count;
            int16_t doomed = int16_t(last_seen - 1);
            int16_t id = server->game_desc.players[doomed].player_id;
            int16_t slot = server_player_id_to_server_players_index(game, id);
            if (slot != NONE && server->server_players[slot].endpoint) {
                close_connection(server->server_players[slot].endpoint, false);
            } else {
                // A player without a connection should be this machine's own. No close will take
                // it off the list, so it is removed directly.
                vassert(id == game->client.local_player_id,
                    "game->server->game_desc.players[doomed_player_index].player_id==game->client.local_player_id");
                remove_player_from_topology(game, id, true);
                last_seen = NONE; // look again at once
            }
        }
        net_process(game);
    }
    return !server->listening_endpoint && server->game_desc.player_count == 0;
}

// Called by net_process after a slot's queue has been written without error. Ends the connection
// of a player who was refused or who has not logged in within JOIN_GAME_TIMEOUT; a logged-in
// player is left alone.
void close_unwelcome_connection(net_game_data *game, int16_t player_id)
{
    int16_t slot = server_player_id_to_server_players_index(game, player_id);
    if (slot == NONE) return;
    server_net_player_data *player = &game->server->server_players[slot];
    if (!player->endpoint || (player->flags & _server_player_logged_in_flag)) return;
    // The refusal travels in the outgoing queue, so closing before that is empty would lose its
    // text.
    bool refused = (player->flags & _server_player_refused_flag) && is_circular_queue_empty(&player->outgoing_buffer);
    bool late = net_tick_count() - player->opened_at >= JOIN_GAME_TIMEOUT;
    if (refused || late) {
        if (late) log_message(__FILE__, __LINE__, "player %d did not join in time (dropping)", int(player_id));
        // The second argument is true for a refusal in time and false once the time has run out,
        // even if the player was also refused.
        close_connection(player->endpoint, !late);
    }
}

// Both arguments are list indices. The subject's name comes from the list and its data from its
// slot, so the two lookups must agree on the player id. The same message serves for a new player
// and for changed data: a client that already lists the id takes it as a change.
static void send_new_player_packet(net_game_data *game, int16_t to_player_index, int16_t new_player_index)
{
    net_game_description_2 *list = &game->server->game_desc;
    if (!vassert_true(new_player_index >= 0 && new_player_index < list->player_count,
            "new_player_index>=0 && new_player_index<game->server->game_desc.player_count")) {
        return;
    }
    const net_player_data *subject = &list->players[new_player_index];
    int16_t slot = server_player_id_to_server_players_index(game, subject->player_id);
    if (!vassert_true(slot != NONE, "server_player_index != NONE")) return;
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_new_player_packet(packet, uint8_t(list->players[to_player_index].player_id), subject->player_id,
        subject->name, game->server->server_players[slot].player_data, game->parameters.player_userdata_size);
    net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, true);
}

// Queues the refusal and marks the slot; the connection is closed later by
// close_unwelcome_connection.
static void refuse_join(net_game_data *game, int16_t player_id, const char *text)
{
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_join_request_denied_packet(packet, uint8_t(player_id), text);
    net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, true);
    // Looked up after the send, because a full outgoing queue makes net_send_private drop the
    // player, and the slot may then be free.
    int16_t slot = server_player_id_to_server_players_index(game, player_id);
    if (slot != NONE) game->server->server_players[slot].flags |= _server_player_refused_flag;
}

// The text comes from the application's message_function; a missing function or a null text gives
// an empty string, so callers can pass the result on directly.
static const char *library_text(net_game_data *game, int16_t index)
{
    if (!vassert_true(game->message_function, "game->message_function")) return "";
    const char *text = game->message_function(index);
    return text ? text : "";
}

// Checks in turn the message's form, the password, the application's consent and the data length;
// a failure at one of these sends a refusal and leaves name and data as they were. Acceptance
// stores both, sends the game data and the player list, and sets the logged-in flag.
bool handle_join_request_packet(net_game_data *game, net_message_header *packet)
{
    if (!game->server) return false;
    // receive_from_queue wrote the slot's own id into `from`, so this names the connection the
    // request came by.
    int16_t id = packet->from;
    int16_t index = list_index_of(&game->server->game_desc, id);
    if (!vassert_true(index != NONE, "Got a join request from the unknown?")) return false;
    int16_t slot = server_player_id_to_server_players_index(game, id);
    // A player already refused gets no second try while its connection waits to be closed.
    if (slot == NONE || (game->server->server_players[slot].flags & _server_player_refused_flag)) return false;
    const char *name, *password;
    const void *data;
    int32_t data_length;
    if (!parse_join_request_packet(packet, &name, &password, &data, &data_length)) {
        refuse_join(game, id, get_networking_string(_bad_player_data_index));
        return false;
    }
    const char *game_password = game->server->game_desc.password;
    // An empty game password lets any password through. Text 10 is asked for when a wrong password
    // was given, text 9 when none was.
    if (game_password[0] && strcmp(password, game_password) != 0) {
        refuse_join(game, id, library_text(game, password[0] ? 10 : 9));
        return false;
    }
    char refusal[NETWORK_MESSAGE_LENGTH + 1] = "";
    if (game->allow_join_function && !game->allow_join_function(data, int16_t(data_length), refusal)) {
        // Ends the text at the buffer's last byte even if the application's function filled the
        // buffer.
        refusal[NETWORK_MESSAGE_LENGTH] = 0;
        refuse_join(game, id, refusal);
        return false;
    }
    // Every player's data is the same length, so that no message built from it can outgrow its limit.
    if (!vassert_true(game->parameters.player_userdata_size == data_length,
            "game->parameters.player_userdata_size==player_data_length")) {
        refuse_join(game, id, get_networking_string(_bad_player_data_index));
        return false;
    }
    server_net_player_data *player = &game->server->server_players[slot];
    strlcpy(game->server->game_desc.players[index].name, name, NETWORK_PLAYER_NAME_LENGTH + 1);
    memcpy(player->player_data, data, size_t(data_length));
    // Queued ahead of the player list, so the joining client's application hears of the game data
    // first.
    if (game->server->game_data_length > 0) {
        uint8_t out[MAXIMUM_SINGLE_PACKET_SIZE];
        build_game_data_packet(out, uint8_t(id), game->server->game_data, game->server->game_data_length);
        net_send_private(game, reinterpret_cast<net_message_header *>(out), 0, true);
    }
    for (int16_t p = 0; p < game->server->game_desc.player_count; p++) {
        send_new_player_packet(game, index, p);
        send_new_player_packet(game, p, index);
    }
    player->flags |= _server_player_logged_in_flag;
    return false;
}

// Accepts a change, stores it in the subject's slot and announces it with new-player messages to
// the listed players, the sender included. A client thus learns of its own change in the same way
// as the others do.
bool handle_player_data_changed_packet(net_game_data *game, net_message_header *packet)
{
    if (!game->server || packet->messageLen < SIZEOF_NET_MESSAGE_HEADER + 2) return false;
    int16_t sender = packet->from;
    if (list_index_of(&game->server->game_desc, sender) == NONE) return false;
    int16_t subject = packet_field(packet, SIZEOF_NET_MESSAGE_HEADER);
    int16_t index = list_index_of(&game->server->game_desc, subject);
    if (index == NONE) return false;
    if (subject != sender && sender != HOST_PLAYER_ID) {
        log_message(__FILE__, __LINE__, "player %d may not change player %d's data (ignored)", int(sender),
            int(subject));
        return false;
    }
    int32_t length = game->parameters.player_userdata_size;
    // After the header come a two-byte player id and the data. With a data size of 128 the message
    // must be at least 8 + 2 + 128 = 138 bytes; bytes beyond that are ignored.
    if (packet->messageLen - (SIZEOF_NET_MESSAGE_HEADER + 2) < length) return false;
    int16_t slot = server_player_id_to_server_players_index(game, subject);
    if (slot == NONE) return false;
    // The 10 is the eight-byte header plus the two-byte id.
    memcpy(game->server->server_players[slot].player_data, reinterpret_cast<uint8_t *>(packet) + 10, size_t(length));
    for (int16_t p = 0; p < game->server->game_desc.player_count; p++) send_new_player_packet(game, p, index);
    return false;
}

// Keeps the latest game data on the host, both to announce it now and to give it to players who
// join later.
bool handle_game_data_changed_packet(net_game_data *game, net_message_header *packet)
{
    if (!game->server) return false;
    int16_t sender = packet->from;
    if (list_index_of(&game->server->game_desc, sender) == NONE) return false;
    if (sender != HOST_PLAYER_ID) {
        log_message(__FILE__, __LINE__, "player %d may not change the game data (ignored)", int(sender));
        return false;
    }
    int32_t length = packet->messageLen - SIZEOF_NET_MESSAGE_HEADER;
    if (length > MAXIMUM_USER_GAME_DATA_SIZE) {
        log_message(__FILE__, __LINE__, "game data of %d bytes is more than %d (ignored)", int(length),
            int(MAXIMUM_USER_GAME_DATA_SIZE));
        return false;
    }
    memcpy(game->server->game_data, reinterpret_cast<uint8_t *>(packet) + SIZEOF_NET_MESSAGE_HEADER, size_t(length));
    // A length of 0 clears the stored data: nothing is announced, and later joiners are sent no
    // game data.
    game->server->game_data_length = int16_t(length);
    if (length > 0) {
        for (int16_t p = 0; p < game->server->game_desc.player_count; p++) {
            uint8_t out[MAXIMUM_SINGLE_PACKET_SIZE];
            build_game_data_packet(out, uint8_t(game->server->game_desc.players[p].player_id), game->server->game_data,
                int32_t(length));
            net_send_private(game, reinterpret_cast<net_message_header *>(out), 0, true);
        }
    }
    return false;
}

// Adds the player to the client's list, or reports new data if the id is already there. The
// client's list keeps name and id; the data goes to the application in the status message and is
// not kept here. For a listed player the name in the message is not used.
bool handle_new_player_packet(net_game_data *game, net_message_header *packet)
{
    if (packet->messageLen < NEW_PLAYER_PACKET_NAME_OFFSET) return true;
    const char *name = get_name_from_new_player_packet(packet);
    int32_t data_length = 0;
    const void *data = name ? get_player_data_from_new_player_packet(packet, &data_length) : nullptr;
    // Data of any other length could not be given back in a status message of at most 4096 bytes.
    if (!name || data_length != game->parameters.player_userdata_size) {
        log_message(__FILE__, __LINE__, "player data length has size of %d (ignored)", int(data_length));
        return true;
    }
    int16_t state = game->client.state;
    // In these states player news is passed over; a state other than idle or joining after this
    // test is taken as an error and halts.
    if (state == _client_soliciting || state == _client_deleting_player) return true;
    if (state != _client_idle && state != _client_joining) {
        halt();
        return true;
    }
    int16_t player_id = packet_field(packet, SIZEOF_NET_MESSAGE_HEADER);
    int16_t flags = packet_field(packet, SIZEOF_NET_MESSAGE_HEADER + 2);
    net_game_description_2 *list = &game->client.game_desc;
    bool listed = list_index_of(list, player_id) != NONE;
    // Applies to ids not yet listed, so changes to known players still get through when the list
    // is full.
    if (!listed && list->player_count >= MAXIMUM_NETWORK_PLAYERS) {
        log_message(__FILE__, __LINE__, "a seventeenth player (%d) in the list (ignored)", int(player_id));
        return true;
    }
    // This message is about the receiving player itself, and so completes the join. The id is set
    // before the status message is queued below, since that message carries local_player_id as its
    // sender.
    if (flags & _sent_new_player_packet_to_owner_flag) {
        game->client.state = _client_idle;
        game->client.local_player_id = player_id;
    }
    if (listed) {
        queue_player_data_changed_packet(game, player_id, data, data_length);
    } else {
        queue_player_added_packet(game, name, player_id, data, data_length);
        net_player_data *entry = &list->players[list->player_count++];
        memset(entry, 0, sizeof(*entry));
        strlcpy(entry->name, name, sizeof(entry->name));
        entry->player_id = player_id;
    }
    return true;
}

// Acts on a refusal while joining; in the idle, soliciting and deleting states it is ignored, and
// in others it halts. The text is copied out before the state becomes _client_refused.
bool handle_join_request_denied_packet(net_game_data *game, net_message_header *packet)
{
    int16_t state = game->client.state;
    if (state == _client_joining) {
        char text[MAXIMUM_DENIAL_TEXT_LENGTH + 1] = "";
        int32_t length = packet->messageLen - SIZEOF_NET_MESSAGE_HEADER;
        // Cuts the text to leave room for its closing zero; an empty body gives an empty reason.
        if (length > MAXIMUM_DENIAL_TEXT_LENGTH) length = MAXIMUM_DENIAL_TEXT_LENGTH;
        if (length > 0) memcpy(text, reinterpret_cast<uint8_t *>(packet) + SIZEOF_NET_MESSAGE_HEADER, size_t(length));
        text[length > 0 ? length : 0] = 0;
        // failure_reason may be null; otherwise it must have room for MAXIMUM_DENIAL_TEXT_LENGTH +
        // 1 bytes.
        if (game->client.failure_reason) strlcpy(game->client.failure_reason, text, MAXIMUM_DENIAL_TEXT_LENGTH + 1);
        game->client.state = _client_refused;
    } else if (state != _client_idle && state != _client_soliciting && state != _client_deleting_player) {
        halt();
    }
    return true;
}

// A message about another player removes one entry; one about this player ends its game, with an
// exit status and an emptied list. The least length, 10, is the eight-byte header and the two-byte
// id.
bool handle_server_deleted_player_packet(net_game_data *game, net_message_header *packet)
{
    int16_t state = game->client.state;
    if ((state != _client_idle && state != _client_deleting_player) || packet->messageLen < 10) return true;
    int16_t player_id = packet_field(packet, SIZEOF_NET_MESSAGE_HEADER);
    net_game_description_2 *list = &game->client.game_desc;
    if (player_id == game->client.local_player_id) {
        game->client.state = _client_idle;
        queue_game_exited_packet(game);
        list->player_count = 0;
        return true;
    }
    // Queued even if the id turns out not to be listed.
    queue_player_deleted_packet(game, player_id);
    int16_t index = list_index_of(list, player_id);
    if (index != NONE) remove_list_entry(list, index);
    return true;
}

// The client keeps no copy: the body after the header goes straight to the application as a status
// message.
bool handle_game_data_packet(net_game_data *game, net_message_header *packet)
{
    queue_game_data_changed_packet(game, packet);
    return true;
}

// Gives the application the same exit status as the deletion of its own player, but leaves the
// client's state and list as they are.
bool handle_client_connection_closed_packet(net_game_data *game, net_message_header *packet)
{
    (void)packet;
    queue_game_exited_packet(game);
    return true;
}

// Addressed to the host, with machine_is_server false. The `from` it carries does not matter,
// because the host overwrites it with the slot's id. On the host itself the request goes into its
// own player's incoming queue.
void send_join_request(net_game_data *game, const char *name, const char *password, const void *player_data,
    int16_t player_data_length)
{
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_join_request_packet(packet, kSendToServer, name, password, player_data, player_data_length);
    net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, false);
}

// Sends a request and changes nothing here; the new data comes back through
// handle_new_player_packet if the host accepts it. No length is passed, so data must hold
// parameters.player_userdata_size bytes.
void net_set_player_data(net_game_data *game, int16_t player_id, const void *data)
{
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_player_data_changed_packet(packet, kSendToServer, player_id, data, game->parameters.player_userdata_size);
    net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, false);
}

// Like net_set_player_data, a request that takes effect when the host handles it. Both ends of the
// range are allowed, and 0 clears the host's stored data.
void net_set_game_data(net_game_data *game, const void *data, int16_t length)
{
    if (!vassert_true(length >= 0 && length <= MAXIMUM_USER_GAME_DATA_SIZE, "length %d not >= and <%d", int(length),
            int(MAXIMUM_USER_GAME_DATA_SIZE))) {
        return;
    }
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_game_data_changed_packet(packet, kSendToServer, data, length);
    net_send_private(game, reinterpret_cast<net_message_header *>(packet), 0, false);
}

// Sets the state without testing the step from the old one; the client handlers above decide by it
// what to accept.
void change_client_state(net_game_data *game, int16_t new_state)
{
    game->client.state = new_state;
}

// Closes the connection to the host and runs net_process until client.endpoint is cleared or the
// time is up. With no endpoint it succeeds at once, and false means that the endpoint was still
// there at the end.
bool delete_local_client_endpoint(net_game_data *game)
{
    if (!game->client.endpoint) return true;
    close_connection(game->client.endpoint, false);
    uint32_t start = net_tick_count();
    while (game->client.endpoint && net_tick_count() - start < NET_DELETE_PLAYER_TIMEOUT) net_process(game);
    return !game->client.endpoint;
}

// The own id is tested first, so a client can delete itself without a server. On the host that
// same path ends the client endpoint, if there is one, and leaves the host's own slot and list
// entry alone; delete_server_connections removes those.
bool net_delete_player(net_game_data *game, int16_t player_id)
{
    if (player_id == game->client.local_player_id) return delete_local_client_endpoint(game);
    if (!vassert_true(game->server, "non-server trying to delete player other than self")) return false;
    return server_delete_player_from_game(game, player_id);
}

} // namespace vesk
