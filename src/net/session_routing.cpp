// session_routing.cpp: the session is a star: every player exchanges messages only with the host, which writes the
// real sender into each message it takes from a slot and relays it by its `to`.
//
// Who may say what is decided here, once, as a message leaves a slot's queue: a slot not yet logged in may only ask
// to join; the client-side library kinds (3 to 7) come only from the host's own library, whose `from` 254 no relayed
// sender can carry; a kind outside the library's or the game's range, or a stream that cannot be framed, drops its
// sender. A client treats a host that sends such things as gone. Relays go only to logged-in players, but the
// library's own replies to a joining player (its new-player messages, a refusal) go to it before it is logged in.

#include "net/session_routing.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "net/connection_manager.h"
#include "net/library_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/session_sides.h"

namespace vesk {

inline constexpr uint16_t MAXIMUM_APPLICATION_PACKET_KIND = 9;

using packet_handler = bool (*)(net_game_data *game, net_message_header *packet);

// By library kind: the host's (0 to 2) let the pass go on; the client's (3 to 7) end it, so that what follows a
// change of the player list waits for the next pass.
static const packet_handler packet_handlers[NUMBER_OF_NETWORK_PACKETS] = {
    handle_join_request_packet,
    handle_player_data_changed_packet,
    handle_game_data_changed_packet,
    handle_new_player_packet,
    handle_join_request_denied_packet,
    handle_server_deleted_player_packet,
    handle_game_data_packet,
    handle_client_connection_closed_packet,
};

static uint16_t wire_what(const uint8_t *packet)
{
    return uint16_t((packet[0] << 8) | packet[1]);
}

static uint16_t wire_length(const uint8_t *packet)
{
    return uint16_t((packet[2] << 8) | packet[3]);
}

static int16_t player_list_index(const net_game_description_2 *list, int16_t player_id)
{
    for (int16_t i = 0; i < list->player_count; i++) {
        if (list->players[i].player_id == player_id) return i;
    }
    return NONE;
}

static server_net_player_data *slot_of(net_game_data *game, int16_t player_id)
{
    int16_t index = server_player_id_to_server_players_index(game, player_id);
    return index == NONE ? nullptr : &game->server->server_players[index];
}

static bool logged_in(net_game_data *game, int16_t player_id)
{
    server_net_player_data *slot = slot_of(game, player_id);
    return slot && (slot->flags & _server_player_logged_in_flag);
}

static void drop_own_player(net_game_data *game)
{
    drop_player_due_to_error(game, game->client.local_player_id);
}

void net_send_private(net_game_data *game, net_message_header *packet, int32_t flags, bool machine_is_server)
{
    (void)flags;
    if (!vassert_true(packet->messageLen >= SIZEOF_NET_MESSAGE_HEADER,
            "packet->messageLen>=sizeof(struct net_message_header)")) {
        return;
    }
    packet->from = machine_is_server ? kSendToServer : uint8_t(game->client.local_player_id);
    packet->id = 0;
    uint8_t to = packet->to;
    int32_t length = packet->messageLen;
    byteswap_packet_norm(game, packet, true);
    if (!game->server) {
        if (!copy_data_into_circular_queue(packet, length, &game->outgoing_buffer)) {
            log_message(__FILE__, __LINE__, "unable to send to server. outgoing buffer is full (removing ourself)");
            drop_own_player(game);
        }
        return;
    }
    if (to == kSendToServer || to == kSendToAllPlayers) {
        server_net_player_data *own = slot_of(game, game->client.local_player_id);
        if (!own || !copy_data_into_circular_queue(packet, length, &own->incoming_buffer)) {
            log_message(__FILE__, __LINE__, "unable to send to player %d (server). This is REAL bad.;g",
                int(player_list_index(&game->server->game_desc, game->client.local_player_id)));
        }
        return;
    }
    int16_t list_index = player_list_index(&game->server->game_desc, to);
    server_net_player_data *slot = list_index == NONE ? nullptr : slot_of(game, to);
    // The application reaches only players who have joined; the library's own replies reach a joining one.
    if (!slot || (!machine_is_server && !(slot->flags & _server_player_logged_in_flag))) {
        log_message(__FILE__, __LINE__, "sending packet to unknown?");
        return;
    }
    if (!copy_data_into_circular_queue(packet, length, &slot->outgoing_buffer)) {
        dump_queue(&slot->outgoing_buffer);
        log_message(__FILE__, __LINE__, "unable to send to player %d. outgoing buffer is full (dropping)",
            int(list_index));
        drop_player_due_to_error(game, to);
    }
}

void net_send(net_game_data *game, net_message_header *packet, int32_t flags)
{
    net_send_private(game, packet, flags, false);
}

// A relayed copy into one player's outgoing queue; a full queue drops that player, never the sender.
static void relay_to(net_game_data *game, int16_t player_id, const uint8_t *packet)
{
    server_net_player_data *slot = slot_of(game, player_id);
    if (!vassert_true(slot, "server_player_index != NONE")) return;
    if (!copy_data_into_circular_queue(packet, wire_length(packet), &slot->outgoing_buffer)) {
        dump_queue(&slot->outgoing_buffer);
        log_message(__FILE__, __LINE__, "Unable to route packet to player because buffer is full (dropping)");
        drop_player_due_to_error(game, player_id);
    }
}

// Whether a slot's player may send this message at all; a player who may not is dropped by the caller.
static bool acceptable_from_slot(net_game_data *game, int16_t sender, const uint8_t *packet)
{
    uint16_t what = wire_what(packet);
    bool library = what & kNetLibPacketBit;
    uint16_t kind = what & kNetLibPacketMask;
    if (!logged_in(game, sender)) return library && kind == _join_request_packet && packet[4] == kSendToServer;
    if (library) return kind <= _game_data_changed_packet;
    return kind <= MAXIMUM_APPLICATION_PACKET_KIND;
}

// Handles a message for this machine; true ends the pass over its queue.
static bool handle_packet(net_game_data *game, uint8_t *packet, bool status, bool from_slot)
{
    if (!status) byteswap_packet_norm(game, packet, false);
    net_message_header *header = reinterpret_cast<net_message_header *>(packet);
    bool library = header->what & kNetLibPacketBit;
    uint16_t kind = header->what & kNetLibPacketMask;
    if (library && !status) {
        if (!vassert_true(kind < NUMBER_OF_NETWORK_PACKETS, "Packet type out of range: 0x%x", unsigned(header->what))) {
            log_message(__FILE__, __LINE__, "Received possible host-crash packet");
            if (!game->server) drop_own_player(game);
            return true;
        }
        bool client_kind = kind >= _new_player_packet;
        if (client_kind && (from_slot || header->from != kSendToServer)) {
            log_message(__FILE__, __LINE__, "Received possible host-crash packet");
            if (!game->server) drop_own_player(game);
            return true;
        }
        // The host's kinds mean nothing to a client: only a host acts on them.
        if (!client_kind && !game->server) return false;
        return packet_handlers[kind](game, header);
    }
    if ((library && kind < NUMBER_OF_PUBLIC_PACKETS) || (!library && kind <= MAXIMUM_APPLICATION_PACKET_KIND)) {
        if (vassert_true(game->application_packet_handler, "game->application_packet_handler")) {
            game->application_packet_handler(header);
        }
        return false;
    }
    log_message(__FILE__, __LINE__, "Received possible host-crash packet");
    if (!game->server && !status) {
        drop_own_player(game);
        return true;
    }
    return false;
}

// sender: the slot's player id on the host, NONE for the session's own queues.
static void receive_from_queue(net_game_data *game, circular_queue *queue, bool status, int16_t sender)
{
    for (;;) {
        if (sender != NONE && !slot_of(game, sender)) return; // dropped while its messages were handled
        int32_t length = peek_next_packet_length(queue, !status);
        if (length >= 0 && (length < SIZEOF_NET_MESSAGE_HEADER || length > MAXIMUM_SINGLE_PACKET_SIZE)) {
            // The stream cannot be framed again after this.
            log_message(__FILE__, __LINE__, "q: %s got a message of length %d (dropping its sender)", queue->name,
                int(length));
            reset_circular_queue(queue);
            if (sender != NONE) {
                drop_player_due_to_error(game, sender);
            } else if (!game->server && !status) {
                drop_own_player(game);
            }
            return;
        }
        uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
        if (!get_next_packet_from_queue(queue, packet, MAXIMUM_SINGLE_PACKET_SIZE, !status)) return;
        if (sender == NONE) {
            if (handle_packet(game, packet, status, false)) return;
            continue;
        }
        packet[5] = uint8_t(sender); // no player can pose as another
        if (!acceptable_from_slot(game, sender, packet)) {
            log_message(__FILE__, __LINE__, "player %d sent what it may not (what 0x%x; dropping)", int(sender),
                unsigned(wire_what(packet)));
            drop_player_due_to_error(game, sender);
            return;
        }
        uint8_t to = packet[4];
        if (to == kSendToServer || to == game->client.local_player_id) {
            if (handle_packet(game, packet, false, true)) return;
        } else if (to == kSendToAllPlayers) {
            // The count is read again after each player: a full queue drops its owner.
            for (int16_t i = 0; i < game->server->game_desc.player_count; i++) {
                int16_t id = game->server->game_desc.players[i].player_id;
                if (logged_in(game, id)) relay_to(game, id, packet);
            }
        } else if (player_list_index(&game->server->game_desc, to) == NONE || !logged_in(game, to)) {
            log_message(__FILE__, __LINE__, "Trying to route a packet into the unknown?");
        } else {
            relay_to(game, to, packet);
        }
    }
}

// Writes what the connection takes now; the rest waits for the next pass. False when the connection failed.
static bool write_queue_to_connection(circular_queue *queue, PEndpointRef endpoint)
{
    for (;;) {
        int32_t run = circular_buffer_linear_write_size(queue);
        if (run <= 0) return true;
        if (run > 0xFFFF) run = 0xFFFF;
        NMErr sent = send_packet(endpoint, queue->buffer + queue->read_index, uint16_t(run), 0);
        if (sent < 0 || sent > run) return false;
        int32_t read = queue->read_index + sent;
        vassert(read <= queue->size, "queue->read_index<=queue->size");
        queue->read_index = read >= queue->size ? 0 : read;
        if (sent == 0) return true;
    }
}

void net_process(net_game_data *game)
{
    if (game->state == _net_up || game->state == _net_up_but_disconnected || game->state == _net_coming_down) {
        receive_from_queue(game, &game->status_buffer, true, NONE);
    }
    receive_from_queue(game, &game->incoming_buffer, false, NONE);
    if (game->server) {
        for (int16_t i = 0; i < game->server->game_desc.player_count; i++) {
            int16_t id = game->server->game_desc.players[i].player_id;
            server_net_player_data *slot = slot_of(game, id);
            if (!vassert_true(slot, "server_players_index != NONE")) continue;
            receive_from_queue(game, &slot->incoming_buffer, false, id);
        }
    }
    if (game->service_provider != _zorvex_service_provider) {
        halt();
    } else if (game->state != _net_up_but_disconnected) {
        if (game->client.endpoint && !write_queue_to_connection(&game->outgoing_buffer, game->client.endpoint)) {
            drop_own_player(game);
        }
        if (game->server) {
            for (int16_t i = 0; i < game->server->game_desc.player_count; i++) {
                int16_t id = game->server->game_desc.players[i].player_id;
                server_net_player_data *slot = slot_of(game, id);
                if (!slot) continue;
                if (slot->endpoint) {
                    if (!write_queue_to_connection(&slot->outgoing_buffer, slot->endpoint)) {
                        drop_player_due_to_error(game, id);
                    } else {
                        close_unwelcome_connection(game, id);
                    }
                } else if (!copy_queue_into_queue(&slot->outgoing_buffer, &game->incoming_buffer)) {
                    log_message(__FILE__, __LINE__,
                        "unable to copy the data for a local send.  Sorry. (This is real bad)");
                    dump_queue(&game->incoming_buffer);
                }
            }
        }
    }
    idle_endpoints(game);
    platform_specific_update(false);
}

static void queue_status(net_game_data *game, const void *packet)
{
    const net_message_header *header = static_cast<const net_message_header *>(packet);
    if (!copy_data_into_circular_queue(packet, header->messageLen, &game->status_buffer)) {
        log_message(__FILE__, __LINE__, "Unable to copy data into status queue (full) (this is bad)");
        drop_own_player(game);
    }
}

void queue_player_added_packet(net_game_data *game, const char *name, int16_t player_id, const void *data,
    int32_t data_length)
{
    if (!vassert_true(data_length >= 0 && data_length <= MAXIMUM_USER_PLAYER_DATA_SIZE, "%d is bad size",
            int(data_length))) {
        return;
    }
    // A status message is at most 4096 bytes like any other: the player's data must leave room for its head.
    if (data_length > MAXIMUM_SINGLE_PACKET_SIZE - PLAYER_ADDED_PACKET_PUBLIC_DATA_OFFSET) return;
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_player_added_packet_public(packet, uint8_t(game->client.local_player_id), name, player_id, data, data_length);
    queue_status(game, packet);
}

void queue_player_deleted_packet(net_game_data *game, int16_t player_id)
{
    uint8_t packet[16];
    build_player_deleted_packet_public(packet, uint8_t(game->client.local_player_id), player_id);
    queue_status(game, packet);
}

void queue_game_exited_packet(net_game_data *game)
{
    uint8_t packet[16];
    build_player_left_game_packet_public(packet, uint8_t(game->client.local_player_id));
    queue_status(game, packet);
}

void queue_player_data_changed_packet(net_game_data *game, int16_t player_id, const void *data, int32_t data_length)
{
    if (data_length < 0 || data_length > MAXIMUM_SINGLE_PACKET_SIZE - PLAYER_DATA_CHANGED_PACKET_PUBLIC_DATA_OFFSET) {
        return;
    }
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_player_data_changed_packet_public(packet, uint8_t(game->client.local_player_id), player_id, data,
        data_length);
    queue_status(game, packet);
}

void queue_game_data_changed_packet(net_game_data *game, const net_message_header *original_packet)
{
    int32_t length = original_packet->messageLen - SIZEOF_NET_MESSAGE_HEADER;
    if (length < 0 || length > MAXIMUM_SINGLE_PACKET_SIZE - GAME_DATA_PACKET_PUBLIC_DATA_OFFSET) return;
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    build_game_data_packet_public(packet, uint8_t(game->client.local_player_id),
        reinterpret_cast<const uint8_t *>(original_packet) + SIZEOF_NET_MESSAGE_HEADER, length);
    queue_status(game, packet);
}

bool drop_player_due_to_error(net_game_data *game, int16_t player_id)
{
    return net_delete_player(game, player_id);
}

void handle_send_packet_err(net_game_data *game, int16_t player_id_to_delete, NMErr err)
{
    (void)err;
    drop_player_due_to_error(game, game->server ? player_id_to_delete : game->client.local_player_id);
}

} // namespace vesk
