// connection_manager.cpp: the session's connections over the network-module layer. Received bytes go into the
// session's queues as they come, without regard to message boundaries; the session frames them.
//
// The callbacks run inside the module calls made from here and from the session's processing, on the main thread;
// they may close endpoints and release contexts during those calls, so loops over the contexts re-read the range.

#include "net/connection_manager.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "net/config_strings.h"
#include "net/net_session.h"
#include "net/session_routing.h"
#include "net/session_sides.h"

namespace vesk {

// Keeps a fixed table of connection contexts and turns network-module callbacks into changes to
// the session. A context is taken when the host accepts a request or a client opens its
// connection, and it travels to client_callback as the callback context, while the listener's
// callback gets the session itself. Received data goes from the endpoint into the player's slot
// queue on the host or the session's queue on a client. Closing has two stages: the closing flag
// stops sends and idling, then the close-complete callback updates the session and frees the
// context. The table is zeroed by initialize_connection_manager, which has to run before a
// connection is opened.
struct uber_networking_globals {
    int16_t client_context_data_count; // contexts ever handed out: the scan range
    int16_t maximum_number_of_connections;
    client_context_data client_contexts[MAXIMUM_CLIENT_CONTEXTS];
    boolean allow_connections;
    boolean send_delete_packets;
};

// Zeroed flags mean that every context starts free and that requests are refused until a listener
// opens or set_allow_connection_status permits them.
static uber_networking_globals uber_networking;

static void client_callback(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr error, void *cookie);

void initialize_connection_manager()
{
    memset(&uber_networking, 0, sizeof(uber_networking));
    uber_networking.maximum_number_of_connections = MAXIMUM_CLIENT_CONTEXTS;
}

void set_allow_connection_status(bool allow)
{
    uber_networking.allow_connections = allow;
}

bool allow_connection_status()
{
    return uber_networking.allow_connections;
}

void set_send_delete_packets(bool send)
{
    uber_networking.send_delete_packets = send;
}

// The stored limit is compared with the number of used contexts, so one place is kept back from
// the count: 8 players allow 7 connections, 16 allow 15, and anything above 16 is held at 15. A
// count of 1 stores 0, which makes take_client_context refuse every request.
void set_game_maximum_players(int16_t count)
{
    uber_networking.maximum_number_of_connections = count <= MAXIMUM_CLIENT_CONTEXTS ? int16_t(count - 1) : 15;
}

// Reuses the last free context of the scan range before widening it, so that the range stays as small as the most
// connections ever held at once.
static client_context_data *take_client_context(net_game_data *game)
{
    int16_t used = 0, free_index = NONE;
    for (int16_t i = 0; i < uber_networking.client_context_data_count; i++) {
        if (uber_networking.client_contexts[i].flags & _context_used_flag) {
            used++;
        } else {
            // Overwritten on each free entry, so the highest free index wins: with a range of 4
            // and entries 1 and 2 free, used ends at 2 and entry 2 is taken.
            free_index = i;
        }
    }
    // Null here means the player limit is reached even if the table has room. The host answers it
    // with a rejection, and open_connection with errParamErr.
    if (used >= uber_networking.maximum_number_of_connections) return nullptr;
    if (free_index == NONE) {
        if (uber_networking.client_context_data_count >= MAXIMUM_CLIENT_CONTEXTS) return nullptr;
        free_index = uber_networking.client_context_data_count++;
    }
    client_context_data *context = &uber_networking.client_contexts[free_index];
    // Release clears only the used flag, so the old endpoint and the closing and closed flags are
    // still in a reused entry. Without this wipe, send_packet and idle_endpoints would skip the
    // new connection as already closing.
    memset(context, 0, sizeof(*context));
    context->game = game;
    context->player_id = NONE;
    context->flags = _context_used_flag;
    return context;
}

// Only the used flag goes. The rest of the record keeps its old values until the entry is taken
// again, which is why searches must test that flag before they trust the endpoint.
static void release_client_context(client_context_data *context)
{
    context->flags &= word(~_context_used_flag);
}

// The used context holding the endpoint: the last one in the scan range.
static client_context_data *find_context_of_endpoint(PEndpointRef endpoint)
{
    client_context_data *found = nullptr;
    for (int16_t i = 0; i < uber_networking.client_context_data_count; i++) {
        client_context_data *context = &uber_networking.client_contexts[i];
        if ((context->flags & _context_used_flag) && context->endpoint == endpoint) found = context;
    }
    return found;
}

// The flag is set before the close call because the close-complete callback may run inside that
// call and release the context. Setting it afterwards could mark an entry that is already free or
// has been taken again. An endpoint without a context, such as the listener, is simply closed.
static void mark_closing_and_close(PEndpointRef endpoint)
{
    if (client_context_data *context = find_context_of_endpoint(endpoint)) context->flags |= _context_closing_flag;
    if (NMErr error = ProtocolCloseEndpoint(endpoint, false)) debug_printf("Err %d on ProtocolCloseEndpoint!", error);
}

static void handle_endpoint_died(PEndpointRef endpoint)
{
    if (!vesk_assert_true(endpoint)) return;
    // The cookie identifies a live endpoint, so a second report for one that has already been
    // closed stops here instead of closing it twice.
    if (endpoint->cookie != PENDPOINT_COOKIE) {
        debug_printf("Trying to close and endpoint more than once..(ep: 0x%x)", unsigned(uintptr_t(endpoint)));
        return;
    }
    mark_closing_and_close(endpoint);
}

// Final step of a connection's life, reached from the close-complete callback or from a failed
// accept. On the host it removes the player, and on a client it empties the session's connection
// state and queues a packet telling the session that the game has been left. The context is
// released last because its player_id and game are needed until then.
static void handle_close_complete_on_client(PEndpointRef endpoint, client_context_data *context,
    bool send_delete_packet)
{
    if (!vesk_assert_true(context) || !vesk_assert_true(context->game)) return;
    net_game_data *game = context->game;
    // Set before the session is touched, so that a send_packet to this endpoint made while the
    // player is being removed returns 0 instead of reaching the module.
    context->flags |= _context_closed_flag;
    if (game->server) {
        vassert(endpoint != game->client.endpoint, "handle_close_complete: inEndpoint: 0x%x != 0x%x",
            unsigned(uintptr_t(endpoint)), unsigned(uintptr_t(game->client.endpoint)));
        // A connection whose accept never completed has no player to remove.
        if (context->player_id != NONE) remove_player_from_topology(game, context->player_id, send_delete_packet);
    } else {
        vesk_assert(endpoint == game->client.endpoint);
        game->client.endpoint = nullptr;
        game->client.game_desc.player_count = 0;
        queue_game_exited_packet(game);
    }
    release_client_context(context);
}

// The queue a connection's bytes go to: its slot's on the host, the session's on a client.
static circular_queue *incoming_queue_of(client_context_data *context)
{
    net_game_data *game = context->game;
    if (!game->server) return &game->incoming_buffer;
    int16_t index = server_player_id_to_server_players_index(game, context->player_id);
    if (!vassert_true(index != NONE, "server_player_index != NONE")) return nullptr;
    return &game->server->server_players[index].incoming_buffer;
}

// Drains the endpoint until the module reports kNMNoDataErr, so one callback may move many
// packets. Any other error, or a queue that cannot take the bytes, closes the connection: the
// session finds message boundaries in the queue by itself, and a missing piece would put
// everything after it out of step.
static void receive_into_queue(PEndpointRef endpoint, client_context_data *context, bool stream)
{
    circular_queue *queue = incoming_queue_of(context);
    if (!queue) return;
    for (;;) {
        uint8_t buffer[MAXIMUM_SINGLE_PACKET_SIZE];
        // The size is both the room offered and the count returned, so it must be reset on each
        // pass. Otherwise a short packet would shrink the room for the next one.
        NMUInt32 size = sizeof(buffer);
        NMFlags flags = 0;
        NMErr error = stream ? ProtocolReceive(endpoint, buffer, &size, &flags)
                             : ProtocolReceivePacket(endpoint, buffer, &size, &flags);
        if (error == kNMNoDataErr) return;
        if (error) {
            debug_printf("Err %d on receive packet (dropping due to error)!", error);
            handle_endpoint_died(endpoint);
            return;
        }
        if (!copy_data_into_circular_queue(buffer, int32_t(size), queue)) {
            debug_printf("Unable to copy %d bytes into circular queue %s. This is bad!", int(size), queue->name);
            debug_printf("Queue %s at 0x%x", queue->name, unsigned(uintptr_t(queue)));
            debug_printf("Read: %d Write: %d Size: %d", int(queue->read_index), int(queue->write_index),
                int(queue->size));
            handle_endpoint_died(endpoint);
            return;
        }
    }
}

// Ties an accepted endpoint to its player. It looks for the slot already holding this endpoint, so
// the handoff, which adds the player in server_callback, has to come first. Until this runs the
// context has no endpoint, and idle_endpoints passes over it.
static void handle_accept_complete(PEndpointRef endpoint, client_context_data *context, NMErr error)
{
    vesk_assert(context->player_id == NONE);
    if (!vesk_assert_true(context->game->server)) return;
    server_data *server = context->game->server;
    for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
        if (server->server_players[i].player_id != NONE && server->server_players[i].endpoint == endpoint) {
            context->endpoint = endpoint;
            context->player_id = server->server_players[i].player_id;
            break;
        }
    }
    vesk_assert(context->player_id != NONE);
    if (error) {
        debug_printf("Got an error on accept complete: %d", error);
        // No delete packet is sent for a connection that failed while being accepted, whatever
        // send_delete_packets says.
        handle_close_complete_on_client(endpoint, context, false);
    }
}

// Serves both a client's connection to the host and the host's connections to its players. The
// context pointer is the client_context_data given when the connection was opened or accepted, so
// that entry must stay in place until close-complete.
static void client_callback(PEndpointRef endpoint, void *context_pointer, NMCallbackCode code, NMErr error,
    void *cookie)
{
    client_context_data *context = static_cast<client_context_data *>(context_pointer);
    (void)cookie;
    switch (code) {
    case kNMDatagramData:
    case kNMStreamData: receive_into_queue(endpoint, context, code == kNMStreamData); break;
    case kNMAcceptComplete: handle_accept_complete(endpoint, context, error); break;
    case kNMEndpointDied: handle_endpoint_died(endpoint); break;
    case kNMCloseComplete:
        handle_close_complete_on_client(endpoint, context, uber_networking.send_delete_packets);
        break;
    case kNMOpenConnectionIdle: platform_specific_update(false); break;
    case kNMConnectRequest: debug_printf("Got a connect request, and we are the client"); break;
    case kNMFlowClear:
    case kNMHandoffComplete: break;
    default: vhalt("What is code: %d?", int(code)); break;
    }
}

// Callback of the listening endpoint, whose context is the session and not a client context. The
// cookie depends on the code: for a connect request it is what accept or reject must be given
// back, and for a completed handoff it is the new player's endpoint.
static void server_callback(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr error, void *cookie)
{
    net_game_data *game = static_cast<net_game_data *>(context);
    (void)error;
    switch (code) {
    case kNMConnectRequest: {
        // The permission is tested first so that a refused request does not take up a context.
        // Each request is then answered by an accept or a reject.
        client_context_data *client_context = uber_networking.allow_connections ? take_client_context(game) : nullptr;
        if (client_context) {
            if (NMErr accept_error = ProtocolAcceptConnection(endpoint, cookie, client_callback, client_context)) {
                debug_printf("Err %d on ProtocolAcceptConnection!", accept_error);
                // The accept did not start, so the context goes back at once and no longer counts
                // toward the player limit.
                release_client_context(client_context);
            }
        } else {
            debug_printf("Got a connect request, rejecting (allow: %d);g", int(uber_networking.allow_connections));
            if (NMErr reject_error = ProtocolRejectConnection(endpoint, cookie)) {
                debug_printf("Err %d on ProtocolRejectConnection!", reject_error);
            }
        }
        break;
    }
    case kNMHandoffComplete:
        if (!vesk_assert_true(game->server)) break;
        // The player joins the topology with an empty name and the next free id.
        // handle_accept_complete later finds this slot by its endpoint.
        add_player_to_topology(game, "", static_cast<PEndpointRef>(cookie), take_next_player_id(game));
        break;
    case kNMEndpointDied:
        if (NMErr close_error = ProtocolCloseEndpoint(endpoint, false)) {
            debug_printf("Err %d on ProtocolCloseEndpoint! (in response to kNMEndpointDied on server endpoint)",
                close_error);
        }
        break;
    case kNMCloseComplete:
        if (!vesk_assert_true(game) || !game->server) break;
        game->server->listening_endpoint = nullptr;
        game->server->listening_endpoint_valid = false;
        break;
    case kNMOpenConnectionIdle: platform_specific_update(false); break;
    case kNMDatagramData:
        debug_printf("Server endpoint got a datagram packet? inContext: %x inCode: %d Bytes to read: %d inCookie: 0x%x",
            unsigned(uintptr_t(context)), int(code), int(error), unsigned(uintptr_t(cookie)));
        break;
    case kNMStreamData:
        debug_printf("Server endpoint got a stream packet? inContext: %x inCode: %d Bytes to read: %d inCookie: 0x%x",
            unsigned(uintptr_t(context)), int(code), int(error), unsigned(uintptr_t(cookie)));
        break;
    case kNMAcceptComplete: debug_printf("Got a kNMAcceptComplete in server context"); break;
    case kNMFlowClear: break;
    default: vhalt("What is code: %d?", int(code)); break;
    }
}

// kOpenListen is interpreted here and not passed on: the module gets kOpenNone for a listener and
// kOpenActive for a connection to a host. A listener takes no client context, so it does not count
// toward the player limit. A successful listen also switches on the acceptance of requests.
PEndpointRef open_connection(net_game_data *game, PConfigRef configuration, NMFlags flags, int16_t *error)
{
    PEndpointRef endpoint = nullptr;
    NMErr result;
    if (flags & kOpenListen) {
        result = ProtocolOpenEndpoint(configuration, server_callback, game, &endpoint, kOpenNone);
        if (!result && endpoint) uber_networking.allow_connections = true;
    } else {
        client_context_data *context = take_client_context(game);
        if (!vassert_true(context, "client_context")) {
            *error = int16_t(errParamErr);
            return nullptr;
        }
        result = ProtocolOpenEndpoint(configuration, client_callback, context, &endpoint, kOpenActive);
        if (result) {
            release_client_context(context);
            endpoint = nullptr;
        } else {
            // The endpoint is known only once the open call returns. During that call a search by
            // endpoint does not find this context, so send_packet would return 0.
            context->endpoint = endpoint;
        }
    }
    *error = int16_t(result);
    if (!result && !endpoint) log_message(__FILE__, __LINE__, "Endpoint was null but there was no error condition??");
    return endpoint;
}

void close_connection(PEndpointRef endpoint, bool orderly)
{
    if (!vesk_assert_true(endpoint)) return;
    // An endpoint without the live cookie is ignored silently, so closing one that is already
    // closed does nothing.
    if (endpoint->cookie != PENDPOINT_COOKIE) return;
    if (client_context_data *context = find_context_of_endpoint(endpoint)) context->flags |= _context_closing_flag;
    ProtocolCloseEndpoint(endpoint, orderly);
}

NMErr send_packet(PEndpointRef endpoint, const void *data, uint16_t length, NMFlags flags)
{
    if (!endpoint) return 0;
    client_context_data *context = find_context_of_endpoint(endpoint);
    // A connection on its way down swallows the send and reports 0, so callers need not follow the
    // state of the close themselves.
    if (!context || (context->flags & (_context_closing_flag | _context_closed_flag))) return 0;
    NMSInt32 sent = ProtocolSend(endpoint, data, length, flags);
    if (sent > NMSInt32(length)) {
        log_message(__FILE__, __LINE__, "got an invalid ProtocoLSend error: %d (length: %d)", int(sent), int(length));
    }
    return sent;
}

// Gives the module time on the listener and then on each open connection, which is when callbacks
// arrive. The listener goes first, and the loop reads the count afresh on every pass, so contexts
// handed out meanwhile are covered.
void idle_endpoints(net_game_data *game)
{
    if (game && game->server && game->server->listening_endpoint && game->server->listening_endpoint_valid) {
        ProtocolIdle(game->server->listening_endpoint);
    }
    for (int16_t i = 0; i < uber_networking.client_context_data_count; i++) {
        const client_context_data *context = &uber_networking.client_contexts[i];
        if ((context->flags & _context_used_flag) && context->endpoint
            && !(context->flags & (_context_closing_flag | _context_closed_flag))) {
            ProtocolIdle(context->endpoint);
        }
    }
}

PConfigRef create_config_for_internet(NMType protocol_type, const char *game_name, uint32_t host, uint16_t port)
{
    // Sixteen characters hold the longest dotted form, four three-digit numbers with three dots,
    // and its terminator. The top byte comes first: 0x0A000005 gives 10, 0, 0 and 5.
    char address[16];
    slprintf(address, sizeof(address), "%d.%d.%d.%d", int((host >> 24) & 0xFF), int((host >> 16) & 0xFF),
        int((host >> 8) & 0xFF), int(host & 0xFF));
    char string[256];
    // Type and game id are written as decimal numbers and not as their four letters, and a tab
    // ends each token. On success the caller owns the configuration and gives it back with
    // ProtocolDisposeConfig.
    slprintf(string, sizeof(string), "type=%d\tversion=256\tgameID=%d\tgameName=%s\tmode=2\tIPaddr=%s\tIPport=%d\t",
        int(protocol_type), int(VESK_GAME_ID), game_name, address, int(port));
    PConfigRef configuration = nullptr;
    if (NMErr error = ProtocolCreateConfig(protocol_type, VESK_GAME_ID, "", nullptr, 0, string, &configuration)) {
        debug_printf("Err %d on ProtocolCreateConfig! (%s)", error, string);
        return nullptr;
    }
    return configuration;
}

// Meant to be called with rising indexes until it returns false. Running out of modules ends the
// list quietly, while any other error also ends it but leaves a warning. On false, name and type
// are not written.
bool net_get_indexed_protocol_name(int16_t index, char *name, NMType *type)
{
    protocol_identifier protocol = {};
    protocol.version = 1;
    NMErr error = GetIndexedProtocol(index, &protocol);
    if (error == errNoMoreNetModules) return false;
    if (!vwarn_true(error == 0, "What is err %d?", error)) return false;
    vesk_assert(strlen(protocol.name) < 64);
    strlcpy(name, protocol.name, 64);
    *type = protocol.type;
    return true;
}

int16_t get_client_context_data_count()
{
    return uber_networking.client_context_data_count;
}

const client_context_data *get_client_context(int16_t index)
{
    // Bounded by the table and not by the scan range, so an index that has not been handed out yet
    // gives a zeroed entry instead of null.
    return index >= 0 && index < MAXIMUM_CLIENT_CONTEXTS ? &uber_networking.client_contexts[index] : nullptr;
}

} // namespace vesk
