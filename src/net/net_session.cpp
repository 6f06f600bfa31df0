// net_session.cpp: one network game session: opening it, hosting, joining with its handshake, and closing. Every
// player, the host's own included, joins by the same handshake; every wait keeps processing the session and
// measures time with the networking clock.

#include "net/net_session.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "net/connection_manager.h"
#include "net/net_clock.h"
#include "net/session_routing.h"
#include "net/session_sides.h"

namespace vesk {

// Carries one session from net_enter to net_exit. A host calls create_game and then joins its own
// game with join_local_game set, while a client goes straight to join_game. A non-null
// game->server is what marks the host, and the client half in game->client is filled on both
// sides. Nothing here blocks on the network: the waiting loops call net_process again and again
// and watch client.state or client.endpoint for changes made meanwhile. The connections must
// therefore be closed before the queues and records are freed.
static void free_server(net_game_data *game)
{
    if (!game->server) return;
    // When create_game fails partway, the later slots are still zeroed by calloc, so
    // free_circular_queue is also handed queues that were never allocated.
    for (server_net_player_data &slot : game->server->server_players) {
        free_circular_queue(&slot.incoming_buffer);
        free_circular_queue(&slot.outgoing_buffer);
    }
    free(game->server);
    // The null pointer makes net_i_am_the_server answer false again and turns a second call into a
    // no-op.
    game->server = nullptr;
}

// Returns an empty string, never null, for a bad index, an unset message function or a null text,
// so callers can copy or format the result unchecked.
const char *get_internal_network_message(const net_game_data *game, int16_t index)
{
    if (!vassert_true(index >= 0 && index < INTERNAL_NETWORK_MSG_COUNT, "message index %d", int(index))) return "";
    if (!vassert_true(game->message_function, "game->message_function")) return "";
    const char *text = game->message_function(index);
    return text ? text : "";
}

// Accepts a null buffer from callers that want no text. Any other buffer must hold 256 characters,
// and longer texts are cut to 255 plus the terminator.
static void set_failure(char *failure_reason, const char *text)
{
    if (failure_reason) strlcpy(failure_reason, text, NETWORK_MESSAGE_LENGTH + 1);
}

// The texts are the application's data: one that is not a format of exactly the error code is shown as it stands.
static void set_failure_with_error_code(char *failure_reason, const char *format, int16_t error)
{
    if (!failure_reason) return;
    if (!format_takes_exactly(format, "d")) {
        set_failure(failure_reason, format);
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    slprintf(failure_reason, NETWORK_MESSAGE_LENGTH + 1, format, int(error));
#pragma GCC diagnostic pop
}

net_game_data *net_enter(int16_t service_provider, int32_t incoming_client_queue_size,
    int32_t outgoing_client_queue_size, net_packet_handler packet_handler, net_byteswap_function byteswap_function,
    int16_t player_userdata_size, net_progress_function progress_function, net_message_function message_function,
    net_allow_join_function allow_join_function)
{
    // The zeroed record leaves server and client.endpoint null and the client idle, which net_exit
    // relies on when it is called below on a half-built session.
    net_game_data *game = static_cast<net_game_data *>(calloc(1, sizeof(net_game_data)));
    if (!game) return nullptr;
    // The &= operator does not short-circuit, so all three allocations are attempted and the
    // result is tested once, further down.
    bool allocated = allocate_circular_queue("client incoming", &game->incoming_buffer, incoming_client_queue_size);
    allocated &= allocate_circular_queue("client outgoing", &game->outgoing_buffer, outgoing_client_queue_size);
    allocated &= allocate_circular_queue("client status", &game->status_buffer, outgoing_client_queue_size);
    game->application_packet_handler = packet_handler;
    game->byteswap_function = byteswap_function;
    game->progress_function = progress_function;
    game->message_function = message_function;
    game->allow_join_function = allow_join_function;
    game->parameters.player_userdata_size = player_userdata_size;
    game->parameters.debug_level = 0;
    game->parameters.client_queue_size = outgoing_client_queue_size;
    game->client.local_player_id = 0;
    game->service_provider = service_provider;
    if (service_provider == _zorvex_service_provider) {
        initialize_connection_manager();
    } else {
        halt();
    }
    game->state = _net_initialized;
    // Tested only now because net_exit needs a valid state, and the message function if closing
    // fails. In _net_initialized it skips the wait for a host connection.
    if (!allocated) {
        net_exit(game);
        return nullptr;
    }
    return game;
}

// Expects a game without a server half, since the pointer is overwritten. On failure the server
// half is freed, but the game itself stays with the caller, who still has to pass it to net_exit.
bool create_game(net_game_data *game, PConfigRef config, const char *game_password, bool advertise,
    char *failure_reason)
{
    game->server = static_cast<server_data *>(calloc(1, sizeof(server_data)));
    if (!game->server) {
        set_failure(failure_reason, get_internal_network_message(game, _not_enough_memory_for_server_structures_index));
        return false;
    }
    for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
        server_net_player_data *slot = &game->server->server_players[i];
        // Zero from calloc would not read as a free slot, because ids start from next_player_id,
        // which is 0.
        slot->player_id = NONE;
        char name[32];
        slprintf(name, sizeof(name), "s incoming %d", int(i));
        bool allocated = allocate_circular_queue(name, &slot->incoming_buffer, game->parameters.client_queue_size);
        slprintf(name, sizeof(name), "s outgoing %d", int(i));
        allocated &= allocate_circular_queue(name, &slot->outgoing_buffer, game->parameters.client_queue_size);
        if (!allocated) {
            set_failure(failure_reason,
                get_internal_network_message(game, _not_enough_memory_for_server_buffers_index));
            free_server(game);
            return false;
        }
    }
    game->server->next_player_id = 0;
    game->server->advertising = advertise;
    strlcpy(game->server->game_desc.password, game_password ? game_password : "", NETWORK_PASSWORD_LENGTH + 1);
    set_send_delete_packets(true);
    int16_t error = 0;
    game->server->listening_endpoint = open_connection(game, config, kOpenListen, &error);
    if (game->server->listening_endpoint) {
        game->server->listening_endpoint_valid = true;
        game->state = _net_up;
        return true;
    }
    set_failure_with_error_code(failure_reason,
        get_internal_network_message(game, _unable_to_open_listening_socket_index), error);
    // Dropping the server half also lets this session join a remote game later, as join_game
    // insists on a null server for that.
    free_server(game);
    return false;
}

// Asks for an orderly close, then processes the session until the endpoint is cleared or 5 seconds
// pass, and returns in either case. The unsigned subtraction survives a wrap of the clock: from
// 0xFFFFFF00 to 0x100 gives 512 ms.
static void close_host_connection(net_game_data *game)
{
    if (!game->client.endpoint) return;
    close_connection(game->client.endpoint, true);
    uint32_t start = net_tick_count();
    while (game->client.endpoint && net_tick_count() - start < NET_DELETE_PLAYER_TIMEOUT) net_process(game);
}

// Sends the join request, then polls until the state leaves _client_joining, 15 seconds pass or
// the user cancels. The client record is wiped first, so no host connection may still be open on
// entry. A failed remote join can take about 5 seconds longer while its connection closes.
bool join_game(net_game_data *game, PConfigRef config, const char *name, const char *password, const void *player_data,
    int16_t player_data_length, char *failure_reason, bool join_local_game)
{
    // The text buffer stays the caller's; only the host's refusal writes into it while the join waits.
    memset(&game->client, 0, sizeof(game->client));
    game->client.failure_reason = failure_reason;
    strlcpy(game->client.player_name, name, sizeof(game->client.player_name));
    char own_password[NETWORK_PASSWORD_LENGTH + 1];
    strlcpy(own_password, password ? password : "", sizeof(own_password));
    // Messages left over from an earlier attempt must not be taken for part of this one.
    reset_circular_queue(&game->incoming_buffer);
    reset_circular_queue(&game->outgoing_buffer);
    reset_circular_queue(&game->status_buffer);

    if (join_local_game) {
        if (!vassert_true(game->server, "game->server")) return false;
        // The host's own player opens no connection and takes its id directly, before the
        // handshake starts.
        int16_t id = take_next_player_id(game);
        game->client.local_player_id = id;
        add_player_to_topology(game, "", nullptr, id);
    } else {
        if (!vassert_true(!game->server, "!game->server")) return false;
        int16_t error = 0;
        game->client.endpoint = open_connection(game, config, 0, &error);
        if (!game->client.endpoint) {
            set_failure_with_error_code(failure_reason,
                get_internal_network_message(game, _firewall_or_net_connection_index), error);
            return false;
        }
    }
    // Set before the request goes out, because setting it afterwards would overwrite an answer
    // already handled during the send.
    game->client.state = _client_joining;
    send_join_request(game, game->client.player_name, own_password, player_data, player_data_length);

    uint32_t start = net_tick_count();
    bool progress_open = false, cancelled = false;
    for (;;) {
        if (game->client.state != _client_joining) break;
        uint32_t elapsed = net_tick_count() - start;
        if (elapsed >= JOIN_GAME_TIMEOUT) break;
        if (!progress_open) {
            // A join answered within the first second shows no progress display. Without a
            // progress function this branch runs to the end, so such a join cannot be cancelled.
            if (elapsed <= TICKS_BEFORE_OPENING_PROGRESS_DIALOG || !game->progress_function) {
                net_process(game);
                continue;
            }
            progress_open = true;
            cancelled = game->progress_function(_progress_open, get_internal_network_message(game, 0), 0);
            net_process(game);
            if (cancelled) break;
        } else {
            // Scales the elapsed time to the bar's 256 steps: 7500 ms gives 7500 * 256 / 15000 =
            // 128. The timeout test above keeps the value at 255 or less.
            game->progress_function(_progress_set_bar, nullptr, int32_t(uint64_t(elapsed) * 256 / JOIN_GAME_TIMEOUT));
            cancelled = game->progress_function(_progress_idle, nullptr, 0);
            net_process(game);
            if (cancelled) break;
        }
    }
    if (progress_open) game->progress_function(_progress_close, nullptr, 0);

    // The state decides, not the cancel flag: if the net_process call after a cancel brings the
    // acceptance, the join still succeeds.
    switch (game->client.state) {
    case _client_joining:
        set_failure(failure_reason,
            get_internal_network_message(game, cancelled ? _user_cancelled_index : _timed_out_waiting_to_join_index));
        break;
    case _client_refused: break;
    case _client_idle: game->state = _net_up; return true;
    default: halt(); break;
    }
    // Leaves the joining or refused state before the close below processes the session again.
    game->client.state = _client_idle;
    if (!join_local_game) close_host_connection(game);
    return false;
}

// Accepts null; otherwise game is freed and the caller's pointer is dead afterwards. Only a
// session in _net_up gets the orderly wait for the host connection, so _net_up_but_disconnected
// skips it.
void net_exit(net_game_data *game)
{
    if (!game) return;
    if (game->state == _net_up) close_host_connection(game);
    if (game->state > _net_coming_down) halt();
    game->state = _net_coming_down;
    if (game->server) {
        // A failed deletion does not stop the teardown; the memory is released regardless.
        if (!delete_server_connections(game)) {
            (void)get_internal_network_message(game, _failure_deleting_server_connections_index);
        }
        close_host_connection(game);
    } else if (!delete_local_client_endpoint(game)) {
        (void)get_internal_network_message(game, _failure_deleting_local_client_endpoint_index);
    }
    // Safe to release only after the closing steps, since net_process may run during them and
    // works on this session.
    free_circular_queue(&game->incoming_buffer);
    free_circular_queue(&game->outgoing_buffer);
    free_circular_queue(&game->status_buffer);
    free_server(game);
    game->state = _net_down;
    free(game);
}

// A null game counts as inactive, while _net_up_but_disconnected still counts as active.
bool networking_active(const net_game_data *game)
{
    return game && game->state != _net_down && game->state != _net_coming_down;
}

// True when a protocol exists at index 0; its name and type are discarded. The failure code is
// written in both cases, so it means something only when the result is false.
bool networking_available(int16_t *failure_code)
{
    *failure_code = _no_modules_found_index;
    char name[64];
    NMType type;
    return net_get_indexed_protocol_name(0, name, &type);
}

int16_t net_get_local_player_id(const net_game_data *game)
{
    return game->client.local_player_id;
}

bool net_i_am_the_server(const net_game_data *game)
{
    return game->server != nullptr;
}

// Reads the client's copy of the player list, on the host too, not the authoritative one in
// game->server.
int16_t net_get_player_count(const net_game_data *game)
{
    return game->client.game_desc.player_count;
}

// The index is the position in join order, not the id: with ids 0, 2 and 5 in the list, id 5 gives
// 2 and id 3 gives NONE.
int16_t net_player_id_to_player_index(const net_game_description_2 *game_desc, int16_t player_id)
{
    for (int16_t i = 0; i < game_desc->player_count; i++) {
        if (game_desc->players[i].player_id == player_id) return i;
    }
    return NONE;
}

int16_t net_player_index_to_player_id(const net_game_data *game, int16_t player_index)
{
    const net_game_description_2 *list = &game->client.game_desc;
    return player_index >= 0 && player_index < list->player_count ? list->players[player_index].player_id : NONE;
}

// The name buffer must hold 32 characters; an id not in the list yields the placeholder text.
void net_get_player_name(const net_game_data *game, int16_t player_id, char *name)
{
    int16_t index = net_player_id_to_player_index(&game->client.game_desc, player_id);
    strlcpy(name, index == NONE ? "<Unknown>" : game->client.game_desc.players[index].name,
        NETWORK_PLAYER_NAME_LENGTH + 1);
}

// Returns the old level so that a caller can restore it.
int16_t net_set_debug_status(net_game_data *game, int16_t level)
{
    int16_t previous = game->parameters.debug_level;
    game->parameters.debug_level = level;
    return previous;
}

// Stores the value unchecked, yet net_exit acts on it: _net_up triggers the wait for the host
// connection, and a value above _net_coming_down halts.
void set_net_state(net_game_data *game, int16_t state)
{
    game->state = state;
}

// The limit is not kept in the session record, so it is not tied to this game. The same holds for
// the two allow-connections calls below.
void net_set_maximum_players(net_game_data *game, int16_t count)
{
    (void)game;
    set_game_maximum_players(count);
}

void net_allow_connections(net_game_data *game, bool allow)
{
    (void)game;
    set_allow_connection_status(allow);
}

bool net_get_allow_connections_state(const net_game_data *game)
{
    (void)game;
    return allow_connection_status();
}

// Does nothing on a client. Unlike in create_game, the password must not be null here.
void net_set_game_password(net_game_data *game, const char *password)
{
    if (game->server) strlcpy(game->server->game_desc.password, password, NETWORK_PASSWORD_LENGTH + 1);
}

// Only valid on a host after create_game has succeeded; otherwise the assertion fails and the
// result is null.
PEndpointRef net_get_listener_endpoint(const net_game_data *game)
{
    if (!vassert_true(game->server && game->server->listening_endpoint, "game->server->listening_endpoint")) {
        return nullptr;
    }
    return game->server->listening_endpoint;
}

} // namespace vesk
