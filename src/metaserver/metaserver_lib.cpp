// metaserver_lib.cpp: the lobby client session: one stream to the login server or a room server, the key exchange
// and login, the room changes, the events of every arrival, the senders, the keepalive and the film stream.
//
// Everything runs on the main thread, driven by idle_metaserver; the endpoint's callbacks arrive from inside its
// calls. The password, the token and the session key are never logged.

#include "metaserver/metaserver_lib.h"

#include <cstring>

#include "foundation/errors.h"
#include "game/upcalls.h"
#include "metaserver/metaserver_login_answers.h"
#include "metaserver/metaserver_packets.h"
#include "metaserver/session_key.h"
#include "net/message_queues.h"
#include "net/net_clock.h"
#include "net/net_module_manager.h"

namespace vesk {

// Keeps a single lobby session in one global record and moves packets both ways over one stream.
// Arriving bytes pass from the endpoint callback into a circular queue, and idle_metaserver takes
// them out one packet at a time, unwraps and converts them, then updates the session or raises an
// event to the handler given at the start. Senders build into one shared outgoing buffer, and
// send_outgoing_packet converts, wraps and sends it. The order is fixed: public key out, session
// key in, login, token in, and only then change_to_room, which repeats the key exchange with the
// new server.
inline constexpr NMType METASERVER_GAME_ID = make_tag("vesk");
inline constexpr int32_t RECEIVE_CHUNK_SIZE = 512;
// Bounds the nested passes of a wait even when the clock stands still (a test clock).
inline constexpr int32_t MAXIMUM_WAIT_PASSES = 200000;

// Starting a session assigns an empty value to the whole record, so anything that must outlive a
// session belongs outside it. The outgoing_buffer pointer doubles as the mark that a session
// exists.
static struct metaserver_global_data {
    volatile boolean connected;
    metaserver_event_handler_proc handler;
    circular_queue buffer;
    // Holds the one packet being dispatched. Events point into it, so a handler must copy what it
    // wants to keep before it idles the session again or returns.
    byte *linear_buffer;
    byte *outgoing_buffer;
    boolean game_created;
    char password[MAXIMUM_METASERVER_PASSWORD + 1];
    PEndpointRef volatile ep;
    void *user_context;
    login_data login;
    int16_t game_data_size;
    int16_t order;
    // Set once a close has been asked for and left set after the close completes; a new session or
    // change_to_room clears it. While it is set, idle_metaserver reports the connection as closed.
    volatile boolean closing;
    volatile boolean connected_to_room;
    volatile boolean current_room_went_down;
    // Ends the second wait of change_to_room early, so a refusal or a dead endpoint does not have
    // to run out the time limit.
    boolean room_change_failed;
    boolean valid_token;
    byte token[MAXIMUM_HANDOFF_TOKEN_SIZE];
    buddy_entry buddies[MAXIMUM_BUDDIES];
    int16_t order_member_count;
    order_member order_members[MAXIMUM_ORDER_MEMBERS];
    int32_t user_id;
    uint32_t ticks_at_last_send;
    byte session_key[SESSION_KEY_SIZE];
    boolean valid_session_key;
    byte my_private_key[SESSION_KEY_SIZE];
    // Decides who acts on a new session key: when false, dispatch_packet sends the login record;
    // when true, change_to_room is waiting for the key and sends the room login itself.
    boolean connecting_to_room;
    char login_server_host_name[256];
    boolean stream_recording_to_metaserver;
} metaserver_globals;

// Kept outside the session record, so a query set before a session starts is still there after it.
static game_search_query stored_game_search_query;

// While set, room changes are answered by the refusal table of the tests instead of a server (see the header).
static bool room_servers_stood_in = false;

static int32_t wire_long(const byte *at)
{
    // The casts to unsigned come before the shifts because a byte of 0x80 or more shifted by 24
    // would not fit a signed int. The bytes 00 00 01 02 give 258.
    return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]));
}

static void set_wire_long(byte *at, int32_t value)
{
    // The highest byte goes first: i = 0 shifts by 24, i = 3 by 0, so 258 is written as 00 00 01
    // 02.
    for (int i = 0; i < 4; ++i) at[i] = byte(uint32_t(value) >> (24 - 8 * i));
}

static int16_t wire_short(const byte *at)
{
    // The result is signed, so FF FE reads as -2; a caller that wants an unsigned field casts it
    // back.
    return int16_t(uint16_t(at[0] << 8 | at[1]));
}

static int32_t idle_count_for_tests;

static bool session_exists()
{
    // The start functions allocate this buffer last, so when it is set the queue and the linear
    // buffer exist too. It stays true after the connection drops, until the session is
    // disconnected.
    return metaserver_globals.outgoing_buffer != nullptr;
}

boolean metaserver_session_connected()
{
    return session_exists() && metaserver_globals.connected;
}

// ---------- sending

// The packet of the outgoing buffer: to wire order, wrapped once the key is set, sent.
static void send_outgoing_packet(int32_t length)
{
    metaserver_global_data &g = metaserver_globals;
    // Callers pass a builder's result straight in, so a length of zero or less must send nothing.
    // A session without an endpoint also ends here.
    if (length <= 0 || !g.ep) return;
    byte *packet = g.outgoing_buffer;
    if (!byteswap_packet(packet, true)) return;
    // Only the body is wrapped; the header stays readable so that the receiver can find the
    // packet's length. Wrapping changes that length, and since the header is already in wire order
    // by now, the new value is written with set_wire_long.
    if (g.valid_session_key) {
        const int32_t wrapped = encodeData(packet + sizeof(packet_header), length - int32_t(sizeof(packet_header)),
            g.session_key);
        if (wrapped < 0) return;
        length = wrapped + int32_t(sizeof(packet_header));
        set_wire_long(packet + offsetof(packet_header, length), length);
    }
    NMSInt32 sent = ProtocolSend(g.ep, packet, NMUInt32(length), 0);
    if (sent != length) log_message(__FILE__, __LINE__, "Lobby send of %d bytes gave %d.", int(length), int(sent));
    // Every kind of packet restarts the keepalive interval, so keepalives go out only when the
    // client has otherwise been quiet.
    g.ticks_at_last_send = net_tick_count();
}

static void send_session_key()
{
    metaserver_global_data &g = metaserver_globals;
    byte public_key[SESSION_KEY_SIZE];
    // The private key stays in the session record because getSessionKey needs it again when the
    // server's key arrives.
    getPublicKey(public_key, g.my_private_key);
    // Cleared before the send so that this packet goes out unwrapped: the two sides share no key
    // yet, and on a room change the old server's key would mean nothing to the new one.
    g.valid_session_key = false;
    send_outgoing_packet(build_sessionkey_packet(g.outgoing_buffer, public_key, SESSION_KEY_SIZE));
}

// ---------- the endpoint

// The TCP configuration of a lobby server; null when it cannot be made.
static PConfigRef create_config_for_host_and_port(const char *host_name, uint16_t port)
{
    char string[512];
    // The settings are name=value pairs, each ended by a tab; only the host and the port differ
    // between calls. The caller owns the resulting config and must dispose of it.
    slprintf(string, sizeof(string),
        "type=%d\tversion=256\tgameID=%d\tgameName=<unused>\tmode=2\tIPaddr=%s\tIPport=%d\t", int(kTCPIPProtocol),
        int(METASERVER_GAME_ID), host_name, int(port));
    PConfigRef config = nullptr;
    if (ProtocolCreateConfig(kTCPIPProtocol, METASERVER_GAME_ID, "", nullptr, 0, string, &config)) return nullptr;
    return config;
}

// Takes only what the queue can hold; the rest waits in the socket for the next pass, so no packet is dropped.
static void receive_stream_data(PEndpointRef endpoint)
{
    metaserver_global_data &g = metaserver_globals;
    // Each round moves at least one byte or ends, and the queue holds at most its size.
    for (int32_t round = 0; round < MAXIMUM_METASERVER_BUFFER_SIZE; ++round) {
        const int32_t free_size = circular_buffer_free_size(&g.buffer);
        if (free_size <= 0) return;
        byte chunk[RECEIVE_CHUNK_SIZE];
        // The size goes in as the room available and comes back as the count received. With 700
        // bytes free the first round asks for 512; if all of them come, the next round asks for
        // 188.
        NMUInt32 size = NMUInt32(free_size < RECEIVE_CHUNK_SIZE ? free_size : RECEIVE_CHUNK_SIZE);
        NMFlags flags = 0;
        NMErr error = ProtocolReceive(endpoint, chunk, &size, &flags);
        if (error || size == 0) return;
        copy_data_into_circular_queue(chunk, int32_t(size), &g.buffer);
    }
}

static void start_closing_endpoint()
{
    metaserver_global_data &g = metaserver_globals;
    // A second call does nothing, and the endpoint pointer stays set until the close completes, so
    // idle passes keep driving the close.
    if (g.closing || !g.ep) return;
    // Set before the close call because callbacks can arrive from inside it, and the
    // kNMEndpointDied case must then see that the close is the client's own.
    g.closing = true;
    ProtocolCloseEndpoint(g.ep, false);
}

static void client_callback_function(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr, void *)
{
    metaserver_global_data &g = *static_cast<metaserver_global_data *>(context);
    // This code arrives while the connection is still being opened, when g.ep is null, so it must
    // be handled before the endpoint comparison below would discard it. It keeps the rest of the
    // program updating during the open.
    if (code == kNMOpenConnectionIdle) {
        platform_specific_update(false);
        return;
    }
    // Drops late callbacks of an endpoint already given up. Without this, a close that completes
    // after its wait timed out would clear the pointer to the next server's endpoint.
    if (endpoint != g.ep) return;
    if (!(g.connected || code == kNMFlowClear)) {
        assertion_failed(_assertion_vwarn, __FILE__, __LINE__, "metaserver_globals.connected || inCode==kNMFlowClear",
            assertion_text("Got a code of %d before we were connected??", int(code)));
    }
    switch (code) {
    case kNMEndpointDied:
        // A death during a close already under way is expected and reports nothing. Otherwise a
        // pending room change fails and, if the client was in a room, the loss is noted here and
        // raised as an event by the next idle pass, not from inside the callback.
        if (!g.closing) {
            g.room_change_failed = true;
            start_closing_endpoint();
            if (g.connected_to_room) {
                g.connected_to_room = false;
                g.current_room_went_down = true;
            }
        }
        break;
    case kNMCloseComplete:
        // Clearing this is what lets the wait loop in close_metaserver_connection finish before
        // its time limit.
        g.connected = false;
        g.ep = nullptr;
        break;
    case kNMStreamData: receive_stream_data(endpoint); break;
    default: break;
    }
}

static bool open_metaserver_endpoint(const char *host_name, uint16_t port)
{
    metaserver_global_data &g = metaserver_globals;
    PConfigRef config = create_config_for_host_and_port(host_name, port);
    if (!config) return false;
    PEndpointRef endpoint = nullptr;
    // Stays null until the open has succeeded, so callbacks made during the open, apart from the
    // idle code, do not pass the endpoint comparison in client_callback_function.
    g.ep = nullptr;
    NMErr error = ProtocolOpenEndpoint(config, client_callback_function, &g, &endpoint, kOpenActive);
    // The config is needed only for the open call, so it is released here, ahead of the error
    // test, and neither outcome leaks it.
    ProtocolDisposeConfig(config);
    if (error || !endpoint) return false;
    g.ep = endpoint;
    g.connected = true;
    return true;
}

static void close_metaserver_connection()
{
    metaserver_global_data &g = metaserver_globals;
    g.connected_to_room = false;
    if (!g.ep) return;
    if (!g.connected) assertion_failed(_assertion_plain, __FILE__, __LINE__, "metaserver_globals.connected", nullptr);
    // The close may already have been started by start_closing_endpoint; it is asked for once, and
    // the loop below then waits for that same close.
    if (!g.closing) {
        g.closing = true;
        ProtocolCloseEndpoint(g.ep, false);
    }
    const uint32_t start = net_tick_count();
    for (int32_t pass = 0; pass < MAXIMUM_WAIT_PASSES && g.connected; ++pass) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        if (net_tick_count() - start > METASERVER_CLOSE_WAIT_TICKS) break;
        // The callback can clear g.ep from inside this call, so the pointer is tested again on
        // each pass.
        if (g.ep) ProtocolIdle(g.ep);
    }
    // Reached on a timeout as well: the endpoint is then forgotten, and its later callbacks fail
    // the comparison with g.ep.
    g.connected = false;
    g.ep = nullptr;
}

static void free_session_buffers()
{
    metaserver_global_data &g = metaserver_globals;
    // A start that failed at the connection comes here as well as a normal disconnect, so each
    // buffer is released on its own terms. Clearing outgoing_buffer at the end is what makes
    // session_exists false.
    if (g.buffer.buffer) free_circular_queue(&g.buffer);
    // The outgoing buffer last held a login record or an answer.
    if (g.outgoing_buffer) explicit_bzero(g.outgoing_buffer, size_t(MAXIMUM_OUTGOING_BUFFER_SIZE + WRAP_OVERHEAD));
    delete[] g.linear_buffer;
    delete[] g.outgoing_buffer;
    g.linear_buffer = nullptr;
    g.outgoing_buffer = nullptr;
}

// True means only that the stream is open and the public key has been handed to the sender. The
// login itself runs in later idle passes and is reported through the handler, with
// _connection_established on success.
boolean start_metaserver_connection(const char *host_name, metaserver_event_handler_proc handler,
    const metaserver_login_data *login, void *user_context)
{
    metaserver_global_data &g = metaserver_globals;
    // The old session must be ended before the record is emptied, or its buffers and its endpoint
    // would be lost with the pointers to them.
    if (session_exists()) disconnect_from_metaserver();
    room_servers_stood_in = false;
    g = {};
    fill_metaserver_login_record(&g.login, g.password, login);
    // Kept for change_to_room, which returns to this host when it is given host 0.
    strlcpy(g.login_server_host_name, host_name, sizeof(g.login_server_host_name));
    g.user_id = login->user_id;
    g.user_context = user_context;
    g.game_data_size = login->game_data_size;

    if (!allocate_circular_queue("ms incoming", &g.buffer, MAXIMUM_METASERVER_BUFFER_SIZE)) return false;
    memset(g.buffer.buffer, 0xFE, size_t(g.buffer.size));
    g.linear_buffer = new byte[MAXIMUM_LINEAR_BUFFER_SIZE]();
    // Room for the wrap around the largest packet a builder makes.
    g.outgoing_buffer = new byte[MAXIMUM_OUTGOING_BUFFER_SIZE + WRAP_OVERHEAD]();

    g.closing = false;
    g.handler = handler;
    log_message(__FILE__, __LINE__, "Establishing connection with metaserver at %s:%d...", host_name,
        int(DEFAULT_METASERVER_PORT));
    if (!open_metaserver_endpoint(host_name, DEFAULT_METASERVER_PORT)) {
        log_message(__FILE__, __LINE__, "  Could not connect!");
        // Frees the buffers again so that a failed start leaves no session behind and
        // session_exists answers false.
        free_session_buffers();
        return false;
    }
    log_message(__FILE__, __LINE__, "  Connected.");
    g.connecting_to_room = false;
    send_session_key();
    return true;
}

// Opens no endpoint, so connected stays false and send_outgoing_packet sends nothing, while
// idle_metaserver still parses and dispatches queued bytes. When a session key is given, the
// queued packets must be wrapped with it.
boolean start_metaserver_session_without_endpoint_for_tests(metaserver_event_handler_proc handler, void *user_context,
    const byte *session_key)
{
    metaserver_global_data &g = metaserver_globals;
    if (session_exists()) disconnect_from_metaserver();
    room_servers_stood_in = false;
    g = {};
    if (!allocate_circular_queue("ms incoming", &g.buffer, MAXIMUM_METASERVER_BUFFER_SIZE)) return false;
    g.linear_buffer = new byte[MAXIMUM_LINEAR_BUFFER_SIZE]();
    g.outgoing_buffer = new byte[MAXIMUM_OUTGOING_BUFFER_SIZE + WRAP_OVERHEAD]();
    g.handler = handler;
    g.user_context = user_context;
    if (session_key) {
        memcpy(g.session_key, session_key, SESSION_KEY_SIZE);
        g.valid_session_key = true;
    }
    return true;
}

int32_t queue_metaserver_bytes_for_tests(const void *bytes, int32_t size)
{
    metaserver_global_data &g = metaserver_globals;
    if (!session_exists() || size <= 0) return 0;
    const int32_t free_size = circular_buffer_free_size(&g.buffer);
    // Takes what fits and reports it: 100 bytes offered with 40 free queue the first 40 and return
    // 40, and the test offers the rest after an idle pass.
    const int32_t taken = size < free_size ? size : free_size;
    return copy_data_into_circular_queue(bytes, taken, &g.buffer) ? taken : 0;
}

void disconnect_from_metaserver()
{
    if (!session_exists()) return;
    log_message(__FILE__, __LINE__, "Disconnecting from metaserver.");
    // The connection is closed before the buffers are freed because stream data can still arrive
    // during the close, and receive_stream_data copies it into the queue.
    close_metaserver_connection();
    free_session_buffers();
    metaserver_global_data &g = metaserver_globals;
    g.handler = nullptr;
    // The secrets of the session go with it.
    explicit_bzero(g.password, sizeof(g.password));
    explicit_bzero(g.token, sizeof(g.token));
    explicit_bzero(g.session_key, sizeof(g.session_key));
    explicit_bzero(g.my_private_key, sizeof(g.my_private_key));
    g.valid_token = false;
    g.valid_session_key = false;
}

// ---------- the idle pass

static void raise_event(int16_t event, const void *data, int32_t length)
{
    metaserver_global_data &g = metaserver_globals;
    // The data pointer is borrowed for the length of the call. A handler may disconnect or change
    // rooms from here, so callers up the chain must test the session again before they touch its
    // buffers.
    if (g.handler) g.handler(event, data, int16_t(length), g.user_context);
}

// Whether the client reads this kind at all; the others are dropped unconverted.
static bool kind_is_handled(int16_t type)
{
    switch (type) {
    case _url_packet:
    case _unused_packet0: return false;
    default:
        // A new packet kind must fall inside one of these two ranges as well as get a case in
        // dispatch_packet; otherwise it is dropped before it gets there.
        return (type >= _room_list_packet && type <= _you_just_got_vrelmed_sucka_packet)
            || (type >= _room_broadcast_packet && type <= _session_key_packet);
    }
}

static void answer_password_challenge(const byte *body)
{
    metaserver_global_data &g = metaserver_globals;
    password_challenge_data challenge;
    // Copied into a local structure so that its fields are properly aligned wherever the body lies
    // in the packet buffer.
    memcpy(&challenge, body, sizeof(challenge));
    byte answer[EXTENDED_MAXIMUM_ENCRYPTED_PASSWORD_SIZE] = {};
    const int32_t length = encrypt_password(g.password, challenge.salt, answer, challenge.authentication_type);
    if (length <= 0) {
        // A form the client will not answer: the server would wait for ever, so the session ends here.
        start_closing_endpoint();
        raise_event(_connection_refused_metaserver_not_supported, nullptr, 0);
        return;
    }
    send_outgoing_packet(build_password_response_packet(g.outgoing_buffer, answer, int16_t(length)));
    explicit_bzero(answer, sizeof(answer));
    // The buffer is wiped after the send, since the packet is converted, wrapped and sent in place
    // from it. explicit_bzero is used because the compiler may not remove it, as it may a plain
    // memset of memory that is not read again.
    explicit_bzero(g.outgoing_buffer, size_t(MAXIMUM_OUTGOING_BUFFER_SIZE));
}

// One converted packet; false when the pass must stop after it.
static bool dispatch_packet(byte *packet)
{
    metaserver_global_data &g = metaserver_globals;
    const packet_header *header = reinterpret_cast<const packet_header *>(packet);
    const int32_t length = header->length;
    byte *body = packet + sizeof(packet_header);
    const int32_t body_length = length - int32_t(sizeof(packet_header));
    switch (header->type) {
    // Outside a room the list ends the pass, which leaves later packets queued until the caller
    // idles again. Inside a room it is an ordinary update and the pass goes on.
    case _room_list_packet: raise_event(_room_list_message, packet, length); return g.connected_to_room;
    case _player_list_packet: raise_event(_player_list_message, packet, length); break;
    case _game_list_packet: raise_event(_game_list_message, packet, length); break;
    case _game_list_pref_packet: raise_event(_game_list_pref_message, packet, length); break;
    case _player_search_list_packet: raise_event(_player_search_message, packet, length); break;
    case _buddy_list_packet: raise_event(_buddy_list_message, packet, length); break;
    case _order_list_packet: raise_event(_order_list_message, packet, length); break;
    case _player_info_packet: raise_event(_player_info_message, packet, length); break;
    case _update_info_packet: raise_event(_update_info_message, packet, length); break;
    case _update_order_member_list_packet: raise_event(_update_order_member_list_message, packet, length); break;
    case _server_message_packet: {
        int32_t code;
        memcpy(&code, body, sizeof(code));
        const char *text = reinterpret_cast<const char *>(body + sizeof(code));
        switch (code) {
        case _login_failed_games_not_allowed: raise_event(_connection_refused_game_not_allowed, nullptr, 0); break;
        case _login_failed_invalid_version: raise_event(_connection_refused_bad_version, nullptr, 0); break;
        case _login_failed_bad_user_or_password:
            raise_event(_connection_refused_bad_user_or_password, nullptr, 0);
            break;
        case _user_already_logged_in_msg:
        case _account_already_logged_in:
            // Besides the event, the refusal has to end a change_to_room that may be waiting for
            // the server's answer.
            g.room_change_failed = true;
            raise_event(_connection_refused_already_logged_in, nullptr, 0);
            break;
        case _login_successful_msg:
            // This flag is what change_to_room waits for. Returning false stops the pass at once,
            // so the wait sees the result before any further packet is dispatched.
            g.connected_to_room = true;
            raise_event(_connection_established, nullptr, 0);
            return false;
        case _room_full_msg:
            g.room_change_failed = true;
            raise_event(_connection_refused_room_full, nullptr, 0);
            return false;
        case _metaserver_account_locked_msg:
            g.room_change_failed = true;
            raise_event(_connection_refused_account_locked, nullptr, 0);
            break;
        case _metaserver_not_supported:
            g.room_change_failed = true;
            raise_event(_connection_refused_metaserver_not_supported, nullptr, 0);
            break;
        default: raise_event(_unknown_text_message, text, int32_t(strlen(text))); break;
        }
        break;
    }
    case _data_chunk_packet: raise_event(_data_chunk_message, nullptr, 0); break;
    case _send_versions_packet: raise_event(_metaserver_awaiting_versions_message, nullptr, 0); break;
    case _password_challenge_packet: answer_password_challenge(body); break;
    case _user_successful_login_packet: {
        user_successful_login_data answer;
        memcpy(&answer, body, sizeof(answer));
        // The server's user id replaces the one supplied at the start. The token is what the room
        // login presents in place of the password, so no room can be entered until this packet has
        // arrived.
        g.user_id = answer.user_id;
        g.order = answer.order;
        memcpy(g.token, answer.token, sizeof(g.token));
        g.valid_token = true;
        break;
    }
    case _set_player_data_from_metaserver_packet: {
        metaserver_player_aux_data aux;
        int32_t data_length = 0;
        const byte *data = get_player_data_from_metaserver(packet, &data_length, &aux);
        if (!data) break;
        if (aux.player_data_length < 0 || aux.player_data_length > int32_t(sizeof(g.login.player_data))) {
            assertion_failed(_assertion_plain, __FILE__, __LINE__,
                "player_data_length>=0 && player_data_length<=sizeof(metaserver_globals.login.player_data)", nullptr);
        }
        // Longer data is cut to what the login record holds. The copy is kept because
        // change_to_room sends it on to the next room server.
        if (data_length > int32_t(sizeof(g.login.player_data))) data_length = int32_t(sizeof(g.login.player_data));
        memcpy(g.login.player_data, data, size_t(data_length));
        g.login.player_data_size = int16_t(data_length);
        raise_event(_set_player_data_message, packet, length);
        break;
    }
    // Unlike the list events above, which get the whole packet with its header, this event and
    // those below it that carry data get a pointer past the header. Three of them report a length
    // of 0, so their handler cannot use the length as the size of the body.
    case _room_login_successful_packet: raise_event(_set_player_room_id_message, body, body_length); break;
    case _message_of_the_day_packet: raise_event(_message_of_the_day_message, body, 0); break;
    case _update_player_buddy_list_packet: raise_event(_update_player_buddy_list_message, body, 0); break;
    case _you_just_got_vrelmed_sucka_packet: raise_event(_you_just_got_vrelmed_sucka_message, body, 0); break;
    case _room_broadcast_packet: raise_event(_broadcast_message, body, body_length); break;
    // The first 8 bytes of the body are not passed on: a body of 20 bytes reaches the handler as
    // 12.
    case _directed_data_packet: raise_event(_directed_message, body + 8, body_length - 8); break;
    case _keepalive_packet: send_outgoing_packet(build_keepalive_packet(g.outgoing_buffer)); break;
    case _session_key_packet:
        // getSessionKey works on a full-size key, so a shorter body is ignored and the client goes
        // on without a session key.
        if (body_length < SESSION_KEY_SIZE) break;
        getSessionKey(g.session_key, g.my_private_key, body);
        // From here on both directions are wrapped, so the login record sent on the next line is
        // the first packet to go out under the new key.
        g.valid_session_key = true;
        if (!g.connecting_to_room) send_outgoing_packet(build_login_packet(g.outgoing_buffer, &g.login));
        break;
    default: break;
    }
    return true;
}

// The next whole packet of the queue, unwrapped and in host order, in the packet buffer; false when none is
// complete (or the stream broke, which starts the close). A packet that must be dropped is skipped.
static bool next_incoming_packet()
{
    metaserver_global_data &g = metaserver_globals;
    // Each round takes one packet off the queue, and the queue holds at most its size.
    for (int32_t round = 0; round < MAXIMUM_METASERVER_BUFFER_SIZE; ++round) {
        bool broken = false;
        if (!parse_network_stream(&g.buffer, g.linear_buffer, &broken)) {
            if (broken) {
                // The bytes left in a broken stream can no longer be divided into packets, so they
                // are discarded together.
                reset_circular_queue(&g.buffer);
                start_closing_endpoint();
            }
            return false;
        }
        byte *packet = g.linear_buffer;
        // The header is still in wire order here, so its fields are read with the wire helpers and
        // not through packet_header.
        int32_t length = wire_long(packet + offsetof(packet_header, length));
        if (g.valid_session_key) {
            const int32_t plain = decodeData(packet + sizeof(packet_header), length - int32_t(sizeof(packet_header)),
                g.session_key);
            // The packet has already left the queue, so going on to the next round skips it and
            // leaves the rest of the stream in step.
            if (plain < 0) {
                log_message(__FILE__, __LINE__, "Dropped a lobby packet that failed its check.");
                continue;
            }
            length = plain + int32_t(sizeof(packet_header));
            // The unwrapped body is shorter than the wrapped one, and both the conversion and
            // dispatch_packet read the length from the header, so it must be corrected before
            // them.
            set_wire_long(packet + offsetof(packet_header, length), length);
        }
        const uint16_t identifier = uint16_t(wire_short(packet + offsetof(packet_header, packet_identifier)));
        const int16_t type = wire_short(packet + offsetof(packet_header, type));
        if (identifier != PACKET_IDENTIFIER) {
            assertion_failed(_assertion_plain, __FILE__, __LINE__, "header->packet_identifier==PACKET_IDENTIFIER",
                nullptr);
        }
        if (type < 0 || type >= NUMBER_OF_METASERVER_PACKETS) {
            assertion_failed(_assertion_plain, __FILE__, __LINE__,
                "header->type>=0 && header->type<NUMBER_OF_METASERVER_PACKETS", nullptr);
            continue;
        }
        if (!kind_is_handled(type) || !byteswap_packet(packet, false)) continue;
        return true;
    }
    return false;
}

// The session's driver: it pumps the endpoint, dispatches what has been queued and then reports a
// lost room or connection. It can be entered again from within a handler, because change_to_room
// runs it while it waits.
void idle_metaserver()
{
    metaserver_global_data &g = metaserver_globals;
    ++idle_count_for_tests;
    if (!session_exists()) return;
    if (g.ep) ProtocolIdle(g.ep);
    // Each packet leaves the queue, so the pass ends once the queue is drained.
    for (int32_t round = 0; round < MAXIMUM_METASERVER_BUFFER_SIZE && session_exists(); ++round) {
        if (!next_incoming_packet()) break;
        if (!dispatch_packet(g.linear_buffer)) break;
    }
    if (!session_exists()) return;
    // One report per pass, the lost room first. When a room server dies both flags are set, so
    // this pass reports the room and the next reports the closed connection, unless the handler
    // has entered another room in between.
    if (g.current_room_went_down) {
        g.current_room_went_down = false;
        raise_event(_metaserver_room_went_down, nullptr, 0);
    } else if (g.closing) {
        raise_event(_connection_closed_by_metaserver, nullptr, 0);
    }
}

// Not part of the session record, so a listener stays in place across sessions and hears pieces
// when there is none.
static recording_stream_proc recording_stream_listener;

void set_recording_stream_listener(recording_stream_proc procedure)
{
    recording_stream_listener = procedure;
}

// ---------- senders

static bool connected_with_game()
{
    // The game_created flag tells what this client has sent, not what the server has confirmed.
    return metaserver_session_connected() && metaserver_globals.game_created;
}

static bool streaming_game()
{
    return connected_with_game() && metaserver_globals.stream_recording_to_metaserver;
}

// A sender without a guard of its own still needs the session's buffers.
static byte *outgoing()
{
    // Null when there is no session, so a sender must make its own check before it hands this to a
    // builder.
    return metaserver_globals.outgoing_buffer;
}

void room_broadcast_data(const void *data, int16_t length)
{
    if (metaserver_session_connected()) send_outgoing_packet(build_room_broadcast_packet(outgoing(), data, length));
}

void send_message_to_player(uint32_t player_id, int32_t echo, const void *data, int16_t length)
{
    if (metaserver_session_connected())
        send_outgoing_packet(build_directed_data_packet(outgoing(), player_id, echo, data, length));
}

void add_game_to_room_list(int16_t game_port, int16_t order, const void *game_data, int16_t length)
{
    if (!metaserver_session_connected()) return;
    send_outgoing_packet(build_game_packet(outgoing(), game_port, order, game_data, length));
    // Opens the way for the senders that need a listed game: change, remove, reset, start and the
    // film stream.
    metaserver_globals.game_created = true;
}

void change_game_data(int16_t game_port, int16_t order, const void *game_data, int16_t length)
{
    // Sends the same kind of packet as add_game_to_room_list; the only difference is that a game
    // must already have been listed.
    if (connected_with_game()) send_outgoing_packet(build_game_packet(outgoing(), game_port, order, game_data, length));
}

void remove_game_from_room_list()
{
    if (!connected_with_game()) return;
    send_outgoing_packet(build_remove_game_packet(outgoing()));
    // A second removal then sends nothing, and streaming stops too, since streaming_game depends
    // on this flag.
    metaserver_globals.game_created = false;
}

void reset_metaserver_game_scoring()
{
    if (connected_with_game()) send_outgoing_packet(build_reset_game_packet(outgoing()));
}

void request_full_update_from_metaserver()
{
    if (metaserver_session_connected()) send_outgoing_packet(build_request_full_update_packet(outgoing()));
}

void send_player_search_query(const char *text)
{
    if (!text) {
        assertion_failed(_assertion_plain, __FILE__, __LINE__, "string", nullptr);
        return;
    }
    // Needs only the session's buffers; if the connection is gone, send_outgoing_packet finds no
    // endpoint and sends nothing.
    if (!session_exists()) return;
    send_outgoing_packet(build_player_search_query_packet(outgoing(), text));
}

void send_update_buddy(uint32_t player_id, boolean add)
{
    if (session_exists()) send_outgoing_packet(build_update_buddy_packet(outgoing(), int32_t(player_id), add));
}

void send_player_info_query(uint32_t player_id)
{
    if (session_exists()) send_outgoing_packet(build_player_info_query_packet(outgoing(), int32_t(player_id)));
}

void send_player_info_update(const char *city, const char *state, const char *country, const char *personal)
{
    if (session_exists())
        send_outgoing_packet(build_update_player_information_packet(outgoing(), city, state, country, personal));
}

void send_game_start_player_list(int32_t game_id, const uint32_t *player_ids, int16_t count)
{
    if (!metaserver_session_connected()) return;
    int32_t length = start_building_game_player_list_packet(outgoing(), game_id);
    // Each step returns the length of the packet so far, and zero means failure. One failed
    // addition ends the loop and the whole list goes unsent, so the server does not get a partial
    // one.
    for (int16_t i = 0; i < count && length; ++i) length = add_game_player_data_to_packet(outgoing(), player_ids[i]);
    send_outgoing_packet(length);
}

void send_game_over_player_scores(int32_t game_id, const zorvex_net_game_standings *standings)
{
    if (metaserver_session_connected()) send_outgoing_packet(build_game_score_packet(outgoing(), game_id, standings));
}

void send_start_game_to_metaserver(int32_t game_time_in_seconds, boolean stream)
{
    if (!connected_with_game()) {
        // Cleared so that a setting left by an earlier game cannot start streaming for one that is
        // not listed.
        metaserver_globals.stream_recording_to_metaserver = false;
        return;
    }
    send_outgoing_packet(build_start_game_packet(outgoing(), game_time_in_seconds));
    // Set after the start packet has been sent, so no piece of the film goes to the server ahead
    // of it.
    metaserver_globals.stream_recording_to_metaserver = stream;
}

// The listener hears every piece offered, sent or not.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_header, data, length);
    if (streaming_game()) send_outgoing_packet(build_recording_stream_header_packet(outgoing(), data, int16_t(length)));
}

void send_recording_stream_command_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_command, data, length);
    if (streaming_game())
        send_outgoing_packet(build_recording_stream_command_packet(outgoing(), data, int16_t(length)));
}

void send_recording_stream_end_to_metaserver(int32_t end_time)
{
    if (recording_stream_listener)
        recording_stream_listener(_recording_stream_end, &end_time, int32_t(sizeof(end_time)));
    if (streaming_game()) send_outgoing_packet(build_recording_stream_end_packet(outgoing(), end_time));
}

void send_keepalive_to_metaserver()
{
    if (!metaserver_session_connected()) return;
    // Callers may call this as often as they like: it sends only once more than the interval has
    // passed since the last packet of any kind, and that send restarts the count.
    if (net_tick_count() - metaserver_globals.ticks_at_last_send <= TICKS_BEFORE_SENDING_KEEPALIVE) return;
    send_outgoing_packet(build_keepalive_packet(outgoing()));
}

void send_version_data_to_metaserver(int32_t patch_number)
{
    if (metaserver_session_connected()) {
        // dispatch_packet answers a request for versions with an event alone, so the reply is sent
        // only when this is called.
        send_outgoing_packet(build_version_control_packet(outgoing(), _platform_is_linux,
            METASERVER_APPLICATION_VERSION, patch_number, METASERVER_BUILD_NUMBER));
    }
}

void change_player_data(const void *player_data, int16_t length)
{
    metaserver_global_data &g = metaserver_globals;
    if (!metaserver_session_connected()) return;
    // The length is held between 0 and the maximum, so -5 becomes 0 and sends empty data. The data
    // also goes into the login record, from which the next room server gets it.
    if (length < 0) length = 0;
    if (length > MAXIMUM_METASERVER_PLAYER_DATA_SIZE) length = MAXIMUM_METASERVER_PLAYER_DATA_SIZE;
    memcpy(g.login.player_data, player_data, size_t(length));
    g.login.player_data_size = length;
    send_outgoing_packet(build_set_player_data_packet(outgoing(), g.login.player_data, length));
}

void set_player_deafness(boolean deaf)
{
    metaserver_global_data &g = metaserver_globals;
    if (!metaserver_session_connected()) return;
    // Runs before the mode change is sent, so only packets queued up to now are lost. A packet
    // that has arrived in part stays in the queue, which keeps the stream in step. Each parse
    // overwrites the linear buffer and with it the data of an event being handled.
    if (!deaf) {
        // What arrived while deaf is stale: drop every whole packet still queued.
        for (int32_t round = 0; round < MAXIMUM_METASERVER_BUFFER_SIZE; ++round) {
            if (!parse_network_stream(&g.buffer, g.linear_buffer, nullptr)) break;
        }
    }
    send_outgoing_packet(build_set_player_mode_packet(outgoing(), deaf ? _player_mode_deaf : _player_mode_listening));
}

// ---------- accessors

int32_t get_metaserver_user_id()
{
    return metaserver_globals.user_id;
}

int16_t get_metaserver_order_id()
{
    return metaserver_globals.order;
}

void get_player_buddy_list(buddy_entry buddies[MAXIMUM_BUDDIES])
{
    // Copies the whole table, free slots included, so the caller must check each entry's active
    // field.
    memcpy(buddies, metaserver_globals.buddies, sizeof(metaserver_globals.buddies));
}

void set_player_buddy_list(const buddy_entry buddies[MAXIMUM_BUDDIES])
{
    // Changes only the local table and sends nothing; send_update_buddy is what tells the server.
    memcpy(metaserver_globals.buddies, buddies, sizeof(metaserver_globals.buddies));
}

const order_member *get_order_member_list(int16_t *count)
{
    *count = metaserver_globals.order_member_count;
    // Points into the session record, so the contents change with the next set_player_order_list
    // or a new session.
    return metaserver_globals.order_members;
}

void set_player_order_list(int16_t count, const order_member *members)
{
    metaserver_global_data &g = metaserver_globals;
    // Clears the whole table first, so entries past the new count do not keep members of the old
    // list.
    memset(g.order_members, 0, sizeof(g.order_members));
    if (count < 0) count = 0;
    if (count > MAXIMUM_ORDER_MEMBERS) count = MAXIMUM_ORDER_MEMBERS;
    memcpy(g.order_members, members, size_t(count) * sizeof(order_member));
    g.order_member_count = count;
}

void InetNToA(uint32_t address, char *text)
{
    // The buffer must hold 16 bytes: four numbers of up to three digits, three dots and the end
    // mark. The highest byte is printed first, so 0x01020304 begins with 1 and ends with 4.
    slprintf(text, 16, "%d.%d.%d.%d", int(address >> 24 & 0xFF), int(address >> 16 & 0xFF), int(address >> 8 & 0xFF),
        int(address & 0xFF));
}

// ---------- lobby queries

// The counts are the tests' view of what was asked.
static metaserver_query_counts query_counts;

byte get_player_buddy_status(uint32_t uid)
{
    for (const buddy_entry &buddy : metaserver_globals.buddies) {
        // The active field is both the status and the sign that a slot is in use. Free slots are
        // skipped because a removed buddy's id is still in them.
        if (buddy.active != INACTIVE && buddy.player_id == uid) return buddy.active;
    }
    return INACTIVE;
}

// Updates a known buddy, frees the slot when the status is INACTIVE, or puts a new buddy in the
// first free slot. When the table is full the new buddy is not stored.
void set_player_buddy_status(uint32_t uid, byte status)
{
    for (buddy_entry &buddy : metaserver_globals.buddies) {
        if (buddy.active != INACTIVE && buddy.player_id == uid) {
            buddy.active = status;
            return;
        }
    }
    // An unknown player set to INACTIVE is already in the wanted state and must not take up a
    // slot.
    if (status == INACTIVE) return;
    for (buddy_entry &buddy : metaserver_globals.buddies) {
        if (buddy.active == INACTIVE) {
            buddy = {uid, status, {}};
            return;
        }
    }
}

void send_buddy_query()
{
    // Counted before the session test, so tests can see the request without a server.
    ++query_counts.buddy_queries;
    if (session_exists()) send_outgoing_packet(build_buddy_query_packet(outgoing()));
}

void send_order_query()
{
    ++query_counts.order_queries;
    if (session_exists()) send_outgoing_packet(build_order_query_packet(outgoing()));
}

void set_preferred_game_query(const game_search_query *query)
{
    stored_game_search_query = *query;
    // The caller's names may fill their arrays, so the last byte of each is forced to zero; a name
    // that uses every byte loses its last character.
    stored_game_search_query.sz_game_name[sizeof(query->sz_game_name) - 1] = 0;
    stored_game_search_query.sz_map_name[sizeof(query->sz_map_name) - 1] = 0;
    send_preferred_game_query();
}

void send_preferred_game_query()
{
    const game_search_query &query = stored_game_search_query;
    // With both names empty and a scoring of -1 there is nothing to search for, so nothing is sent
    // or counted. Empty names with a scoring of 2 still make a query.
    if (!query.sz_game_name[0] && !query.sz_map_name[0] && query.s_game_scoring == -1) return;
    ++query_counts.preferred_queries_sent;
    if (metaserver_session_connected())
        send_outgoing_packet(build_game_search_query_packet(outgoing(), &stored_game_search_query));
}

metaserver_query_counts get_metaserver_query_counts()
{
    return query_counts;
}

const game_search_query *get_preferred_game_query()
{
    return &stored_game_search_query;
}

void reset_metaserver_lobby_queries()
{
    // Clears the lobby's tables and counters but leaves the session and its connection alone.
    memset(metaserver_globals.buddies, 0, sizeof(metaserver_globals.buddies));
    stored_game_search_query = {};
    query_counts = {};
    reset_metaserver_rooms_for_tests();
}

// ---------- moving between servers

// The tests' stand-in for room servers, used until a session is started: every room is entered unless a test named
// its server as refusing.
static struct {
    struct {
        uint32_t host;
        uint16_t port;
    } servers[MAXIMUM_METASERVER_ROOMS];
    // Only the first count entries are in use, and their order has no meaning.
    int16_t count;
} refusing_room_servers;

static int16_t refusing_room_server_index(uint32_t host, uint16_t port)
{
    for (int16_t i = 0; i < refusing_room_servers.count; ++i) {
        // Host and port must both match, so two rooms on one host can be refused separately.
        if (refusing_room_servers.servers[i].host == host && refusing_room_servers.servers[i].port == port) return i;
    }
    return NONE;
}

// A wait of change_to_room: nested idle passes until the condition holds, the endpoint goes or the time is up.
template <typename Condition> static void wait_for_room_server(Condition done)
{
    const uint32_t start = net_tick_count();
    for (int32_t pass = 0; pass < MAXIMUM_WAIT_PASSES; ++pass) {
        // The endpoint is tested first because an idle pass may lose it, and then no answer can
        // come. The condition is tested before the time, and both before idling again, so a result
        // already in hand costs no further pass.
        if (!metaserver_globals.ep || done() || net_tick_count() - start > ROOM_CHANGE_WAIT_TICKS) return;
        platform_specific_update(false);
        idle_metaserver();
    }
}

// Blocks until the room is entered, refused or timed out, and events reach the handler during the
// waits. The old connection is closed first, so a false result after that point does not put the
// client back in the former room.
boolean change_to_room(uint32_t host, uint16_t port)
{
    metaserver_global_data &g = metaserver_globals;
    if (room_servers_stood_in && !session_exists()) return refusing_room_server_index(host, port) == NONE;
    if (!session_exists() || !g.valid_token) return false;
    close_metaserver_connection();
    // Bytes left from the old server would otherwise be read as the start of the new stream.
    reset_circular_queue(&g.buffer);

    char host_name[256];
    if (host == 0) {
        // The login server's host; a port written after it was the login server's own.
        strlcpy(host_name, g.login_server_host_name, sizeof(host_name));
        // Cuts the name at the colon, so "lobby:99" becomes "lobby" and the port argument is used
        // instead.
        if (char *colon = strchr(host_name, ':')) *colon = 0;
    } else {
        InetNToA(host, host_name);
    }
    // Must be cleared before the new endpoint opens; otherwise a later death would be ignored as
    // part of a close, and the next idle pass would report the connection as closed.
    g.closing = false;
    if (!open_metaserver_endpoint(host_name, port)) return false;

    g.current_room_went_down = false;
    g.connected_to_room = false;
    g.room_change_failed = false;
    // Also the condition of the first wait, which would end at once on the old server's key if
    // this were still set. These flags are all set before the key goes out, so no answer can be
    // dispatched against old values.
    g.valid_session_key = false;
    g.connecting_to_room = true;
    send_session_key();
    wait_for_room_server([] { return bool(metaserver_globals.valid_session_key); });
    if (!g.valid_session_key) return false;

    send_outgoing_packet(build_room_login_packet(outgoing(), g.token, g.login.username));
    if (g.connected) {
        // The new server has not had this player's data from the client, so the stored copy is
        // sent along with the room login.
        send_outgoing_packet(build_set_player_data_packet(outgoing(), g.login.player_data, g.login.player_data_size));
    }
    wait_for_room_server([] { return metaserver_globals.connected_to_room || metaserver_globals.room_change_failed; });
    return g.connected_to_room;
}

void set_room_server_refuses_for_tests(uint32_t host, uint16_t port, boolean refuses)
{
    const int16_t index = refusing_room_server_index(host, port);
    // A server is listed once at most, and a request beyond the table's size is ignored.
    if (refuses && index == NONE && refusing_room_servers.count < MAXIMUM_METASERVER_ROOMS) {
        refusing_room_servers.servers[refusing_room_servers.count++] = {host, port};
    } else if (!refuses && index != NONE) {
        // Fills the gap with the last entry: removing A from A, B, C leaves C, B with a count of
        // 2.
        refusing_room_servers.servers[index] = refusing_room_servers.servers[--refusing_room_servers.count];
    }
}

void reset_room_server_refusals_for_tests()
{
    refusing_room_servers = {};
    room_servers_stood_in = true;
}

int32_t get_metaserver_idle_count()
{
    // Counts every call to idle_metaserver, including those made with no session and the nested
    // ones of a room change.
    return idle_count_for_tests;
}

} // namespace vesk
