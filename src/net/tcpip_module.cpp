// tcpip_module.cpp: the TCP/IP network module over IPv4 sockets.
//
// Every socket is non-blocking. One polling pass looks at every endpoint of the module at once, whichever endpoint
// the caller idles: first the deaths that are due, then one zero-timeout poll over every socket, then each ready
// socket in list order. Callbacks run inside the pass and may close endpoints, so every walk over the list stops as
// soon as the list's change counter moves; a record is freed only when it leaves the list, never while a walk can
// still reach it. An open is the one call that waits: it runs passes until its sockets are usable, its connection
// fails, or 30 seconds of the networking clock have passed.
//
// In mode 3 each side's first two stream bytes are its UDP port, which the other side takes off the stream before
// its owner hears of any data; the active side's stream socket is bound to the same port number as its datagram
// socket, so the accepting side can aim its new datagram socket at the peer's TCP port straight away.

#include "net/tcpip_module.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "foundation/errors.h"
#include "net/config_strings.h"
#include "net/lan_enumeration.h"
#include "net/net_clock.h"

namespace vesk {

// The fault seam's stream bytes waiting for their time.
struct held_stream_data {
    // One receive's worth of bytes. The counts of all chunks add up to the size of bytes, so both
    // must shrink together.
    struct chunk {
        uint32_t tick; // when the bytes reached the endpoint
        uint32_t count;
    };
    std::deque<uint8_t> bytes;
    std::deque<chunk> chunks;
    // No more is read once this is set, but the owner hears of the death only after the held bytes
    // have been taken.
    bool peer_gone; // the stream ended behind the held bytes
};

// One endpoint, whether opened, listening or accepted. create_endpoint makes and lists it;
// tcp_NMClose unlists it, closes its sockets and frees it with its held bytes.
struct NMEndpointPriv {
    NMEndpointPriv *next;
    NMType cookie;
    NMUInt32 version;
    NMUInt32 gameID;
    NMUInt32 timeout;
    int32_t connectionMode;
    // Bit 1 << index is set once that socket is usable. wait_for_open_complete waits for these
    // bits, and a writable socket whose bit is already set means flow has cleared.
    int32_t valid_endpoints;
    NMEndpointCallbackFunction callback;
    void *user_context;
    char name[kNMNameLength];
    int32_t host;
    uint16_t port;
    // Set once an open completes or an accept begins. A reported death leaves it set, so the close
    // that follows still gives the owner kNMCloseComplete.
    NMBoolean alive;
    NMBoolean active;
    // Indexed by _datagram_socket and _stream_socket; -1 where the endpoint has no such socket.
    int socket[NUMBER_OF_SOCKETS];
    // While set, the pass also polls the socket for writing.
    NMBoolean flowBlocked[NUMBER_OF_SOCKETS];
    // True while the peer's two port bytes are still due at the head of the stream; until then
    // stream data is not reported to the owner.
    NMBoolean dynamically_assign_remote_udp_port;
    NMBoolean listener;
    void *status_proc;
    int32_t thread_id;
    // Ends the wait in wait_for_open_complete when it is not 0.
    NMErr opening_error;
    // The death has been handled, so no later pass reports it again or acts on the sockets.
    NMBoolean dying;
    // The endpoint is to die. Unless dying is set as well, the head of the next pass tells the
    // owner.
    NMBoolean needToDie;

    // The peer's UDP port as far as it has come, most significant byte first.
    uint8_t remote_udp_port_bytes[2];
    int32_t remote_udp_port_byte_count;
    uint16_t remote_udp_port;
    held_stream_data *held;
};

struct tcpip_globals_data {
    NMEndpointPriv *endpointList;
    // A walk compares this with the value it started with after each callback. Additions need not
    // move it, because new endpoints go in at the head, behind any walk under way.
    uint32_t endpointListState; // moves whenever an endpoint leaves the list
    net_fault_seam seam;
    std::vector<pollfd> poll_descriptors; // one pass's poll set, kept to spare an allocation per pass
    std::vector<NMEndpointPriv *> poll_endpoints;
};

static tcpip_globals_data tcpip_globals;

// Tells whether the endpoint is non-null and carries this module's cookie, and raises an assertion
// when it is not. The caller decides what to do with false.
static bool check_endpoint_cookie(NMEndpointRef endpoint, int line)
{
    if (endpoint && endpoint->cookie == kModuleID) return true;
    assertion_failed(_assertion_vassert, __FILE__, line, "inEndpoint->cookie==kModuleID",
        assertion_text("ep: 0x%lx cookie: 0x%x != 0x%x", (unsigned long)(uintptr_t)endpoint,
            endpoint ? (unsigned)endpoint->cookie : 0u, (unsigned)kModuleID));
    return false;
}
// A macro so that __LINE__ is that of the calling function and the assertion points there.
#define CHECK_ENDPOINT_COOKIE(endpoint) check_endpoint_cookie(endpoint, __LINE__)

// Takes host and port in host byte order, as the rest of the module keeps them; they are swapped
// to network order only here.
static sockaddr_in ipv4_address(uint32_t host, uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

// The address the socket is bound to, in host byte order. On failure host and port are left
// untouched.
static bool local_address(int descriptor, uint32_t *host, uint16_t *port)
{
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) return false;
    *host = ntohl(address.sin_addr.s_addr);
    *port = ntohs(address.sin_port);
    return true;
}

// 0 stands for failure, which works because a bound socket never has port 0.
static uint16_t local_port(int descriptor)
{
    uint32_t host;
    uint16_t port = 0;
    return local_address(descriptor, &host, &port) ? port : 0;
}

int SetNonBlockingMode(int descriptor)
{
    // The present flags are read first so that setting O_NONBLOCK keeps the others.
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0) return flags;
    return fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
}

// Lingering on with a time of zero makes close drop unsent data and reset the connection instead
// of ending it in the normal way.
static void set_reset_on_close(int descriptor)
{
    linger no_linger = {1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &no_linger, sizeof(no_linger));
}

bool parse_machine_address(const char *host_name, uint16_t default_port, uint32_t *host, uint16_t *port, bool *is_name)
{
    char text[HOST_NAME_LENGTH];
    strlcpy(text, host_name, sizeof(text));
    *port = default_port;
    if (char *colon = strchr(text, ':')) {
        *colon = 0;
        const char *digits = colon + 1;
        uint32_t value = 0;
        int32_t count = 0;
        // At most six digits are read, so value cannot overflow; a sixth digit makes count 6,
        // which the test below refuses, as it does an empty port or trailing characters.
        for (; *digits >= '0' && *digits <= '9' && count <= 5; digits++, count++)
            value = value * 10 + uint32_t(*digits - '0');
        if (*digits || count == 0 || count > 5 || value < 1 || value > 65535) return false;
        *port = uint16_t(value);
    }
    *is_name = !(text[0] >= '0' && text[0] <= '9');
    // The first character alone decides: text that starts with a digit must parse as a numeric
    // address and is never looked up as a name.
    if (*is_name) return true;

    uint32_t parts[4] = {};
    int32_t part = 0;
    for (const char *at = text; *at; at++) {
        if (*at == '.') {
            if (++part >= 4) return false;
        } else if (*at >= '0' && *at <= '9') {
            parts[part] = parts[part] * 10 + uint32_t(*at - '0');
            // Checked after every digit, so a long run of digits is refused before the sum could
            // overflow.
            if (parts[part] > 255) return false;
        } else {
            return false;
        }
    }
    *host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return true;
}

// Turns host text into an address and port. Numeric text is answered at once; a name goes to the
// system's resolver, and the call does not return until that has answered.
bool lookup_machine(const char *host_name, uint16_t default_port, uint32_t *host, uint16_t *port)
{
    bool is_name;
    if (!parse_machine_address(host_name, default_port, host, port, &is_name)) return false;
    if (!is_name) return true;

    char name[HOST_NAME_LENGTH];
    strlcpy(name, host_name, sizeof(name));
    // The resolver takes the bare name; the port after the colon was already read by
    // parse_machine_address.
    if (char *colon = strchr(name, ':')) *colon = 0;
    addrinfo hints = {};
    // Only IPv4 results are asked for, which is what makes the cast to sockaddr_in below valid.
    // The first result is used.
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    *host = ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

static void unlink_endpoint(NMEndpointPriv *endpoint)
{
    // Walking the links rather than the records lets the head be removed like any other entry. An
    // endpoint that was never listed is not found, and the change counter stays as it is.
    for (NMEndpointPriv **link = &tcpip_globals.endpointList; *link; link = &(*link)->next) {
        if (*link == endpoint) {
            *link = endpoint->next;
            endpoint->next = nullptr;
            tcpip_globals.endpointListState++;
            return;
        }
    }
}

inline constexpr int32_t OPEN_PORT_ATTEMPTS = 16;

// The descriptor goes into the endpoint at once, so that closing the endpoint closes it whatever fails next.
static NMErr create_socket(NMEndpointPriv *endpoint, int32_t index, uint32_t host, uint16_t port, bool active,
    uint16_t required_local_port)
{
    int descriptor = socket(AF_INET, index == _datagram_socket ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (descriptor < 0) return kNMOpenEndpointFailedErr;
    // From here the endpoint owns the descriptor, so the error returns below do not close it.
    endpoint->socket[index] = descriptor;

    int on = 1;
    sockaddr_in local;
    if (active) {
        // For an active socket host and port name the peer, so the local side takes any interface
        // and required_local_port, where 0 lets the system choose.
        local = ipv4_address(INADDR_ANY, required_local_port);
        if (required_local_port) setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    } else {
        // For a passive socket host and port are the local address to bind.
        local = ipv4_address(host, port);
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (index == _stream_socket) setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    if (bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        return kNMOpenEndpointFailedErr;
    }
    uint32_t bound_host;
    uint16_t bound_port;
    // Read back from the socket because the system may have picked the port. With two sockets, the
    // one made last leaves its values in the endpoint.
    if (!local_address(descriptor, &bound_host, &bound_port)) return kNMInternalErr;
    endpoint->host = int32_t(bound_host);
    endpoint->port = bound_port;
    // Set before connect, so that a stream connect returns EINPROGRESS instead of waiting. The
    // polling pass later sees the socket become writable.
    SetNonBlockingMode(descriptor);

    if (active) {
        sockaddr_in remote = ipv4_address(host, port);
        if (connect(descriptor, reinterpret_cast<const sockaddr *>(&remote), sizeof(remote)) != 0
            && errno != EINPROGRESS) {
            return kNMOpenEndpointFailedErr;
        }
    } else if (index == _stream_socket) {
        if (listen(descriptor, LISTEN_BACKLOG) != 0) return kNMInternalErr;
    }
    return 0;
}

// What create_endpoint needs. With active set, host and port are the peer's; otherwise they are
// the local address to listen on.
struct endpoint_parameters {
    uint32_t host;
    uint16_t port;
    int32_t mode;
    NMUInt32 version;
    NMUInt32 game_id;
    NMEndpointCallbackFunction callback;
    void *context;
    bool active;
    // False for an accepted connection, whose stream socket comes from accept and is put in
    // afterwards.
    bool create_sockets;
};

// Makes the record and, when asked, its sockets, then lists it. On failure everything made so far
// is released and new_endpoint is not written.
static NMErr create_endpoint(const endpoint_parameters &parameters, NMEndpointPriv **new_endpoint)
{
    NMEndpointPriv *endpoint = new (std::nothrow) NMEndpointPriv();
    if (!endpoint) return kNMOutOfMemoryErr;
    endpoint->cookie = kModuleID;
    endpoint->timeout = DEFAULT_TIMEOUT;
    endpoint->thread_id = -1;
    for (int32_t index = 0; index < NUMBER_OF_SOCKETS; index++) {
        // Must be -1 before any socket is made, since 0 is a valid descriptor and tcp_NMClose
        // closes whatever is not negative.
        endpoint->socket[index] = -1;
        // Starts blocked so that the first passes poll for writing; the first time a socket proves
        // writable is what marks it usable.
        endpoint->flowBlocked[index] = true;
    }
    endpoint->connectionMode = parameters.mode;
    endpoint->callback = parameters.callback;
    endpoint->user_context = parameters.context;
    endpoint->version = parameters.version;
    endpoint->gameID = parameters.game_id;
    endpoint->active = parameters.active;
    endpoint->listener = parameters.create_sockets && !parameters.active;
    // Only with both sockets do the sides exchange UDP ports, so only then are two bytes expected
    // ahead of the stream's data.
    endpoint->dynamically_assign_remote_udp_port = parameters.mode == (_datagram_mode_flag | _stream_mode_flag);

    if (parameters.create_sockets) {
        NMErr error = 0;
        // An active endpoint's stream socket takes the port the system gave its datagram socket; when another
        // stream socket holds that port already, a fresh pair is tried rather than failing the open.
        for (int32_t attempt = 0; attempt < OPEN_PORT_ATTEMPTS; attempt++) {
            error = 0;
            uint16_t datagram_port = 0;
            if (parameters.mode & _datagram_mode_flag) {
                error = create_socket(endpoint, _datagram_socket, parameters.host, parameters.port, parameters.active,
                    0);
                if (!error && !(datagram_port = local_port(endpoint->socket[_datagram_socket]))) error = kNMInternalErr;
            }
            if (!error && (parameters.mode & _stream_mode_flag)) {
                error = create_socket(endpoint, _stream_socket, parameters.host, parameters.port, parameters.active,
                    parameters.active ? datagram_port : 0);
            }
            // errno is still that of the failed bind or connect, as no other call comes between.
            // For example, the datagram socket gets 50000, the stream bind on 50000 gives
            // EADDRINUSE, and both are closed for another try.
            bool port_taken = error == kNMOpenEndpointFailedErr && errno == EADDRINUSE && datagram_port != 0;
            if (!port_taken || !parameters.active) break;
            for (int &descriptor : endpoint->socket) {
                if (descriptor >= 0) close(descriptor);
                // Back to -1, so that a later tcp_NMClose does not close a descriptor number that
                // may belong to something else by then.
                descriptor = -1;
            }
        }
        if (error) {
            // The endpoint is not yet listed or alive, so this only closes its sockets and frees
            // it, with no callback.
            tcp_NMClose(endpoint, false);
            return error;
        }
    }
    endpoint->next = tcpip_globals.endpointList;
    tcpip_globals.endpointList = endpoint;
    *new_endpoint = endpoint;
    return 0;
}

// Both flags are set before the callback, so that the head of the next pass does not report the
// death again. The owner may close the endpoint inside the callback, so the caller must check the
// list counter before touching it.
static void report_death(NMEndpointPriv *endpoint)
{
    endpoint->needToDie = true;
    endpoint->dying = true;
    endpoint->callback(endpoint, endpoint->user_context, kNMEndpointDied, 0, nullptr);
}

static bool receive_delay_active()
{
    return tcpip_globals.seam.receive_delay != 0;
}

// Takes whatever the stream holds into the held bytes, stamped with the clock.
static void hold_stream_bytes(NMEndpointPriv *endpoint)
{
    if (!endpoint->held) endpoint->held = new held_stream_data();
    held_stream_data *held = endpoint->held;
    uint8_t buffer[4096];
    // At most 64 reads of 4096 bytes, 262144 in all, so that a fast sender cannot keep one call
    // here without end.
    for (int32_t reads = 0; !held->peer_gone && reads < 64; reads++) {
        ssize_t count = recv(endpoint->socket[_stream_socket], buffer, sizeof(buffer), 0);
        if (count > 0) {
            held->bytes.insert(held->bytes.end(), buffer, buffer + count);
            held->chunks.push_back({net_tick_count(), uint32_t(count)});
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            held->peer_gone = true;
        }
    }
}

// How many bytes have waited out the delay. With a delay of 100 and chunks of 10 bytes at tick
// 1000 and 20 at 1050, tick 1120 gives 10: the first has waited 120, the second only 70.
static uint32_t due_held_bytes(const NMEndpointPriv *endpoint)
{
    const held_stream_data *held = endpoint->held;
    if (!held) return 0;
    uint32_t now = net_tick_count();
    uint32_t due = 0;
    for (const held_stream_data::chunk &chunk : held->chunks) {
        // Chunks are in order of arrival, so the first that is too young ends the count. The
        // unsigned difference stays right when the clock wraps.
        if (now - chunk.tick < tcpip_globals.seam.receive_delay) break;
        due += chunk.count;
    }
    return due;
}

// Ready when bytes are due, or when the stream has ended and nothing is left to hand out, so that
// the end is delayed behind the data.
static bool held_stream_ready(const NMEndpointPriv *endpoint)
{
    const held_stream_data *held = endpoint->held;
    return held && (due_held_bytes(endpoint) || (held->peer_gone && held->bytes.empty()));
}

// Hands out due bytes in order, at most size of them. held must exist, which hold_stream_bytes
// sees to before the call.
static uint32_t take_held_bytes(NMEndpointPriv *endpoint, uint8_t *data, uint32_t size)
{
    held_stream_data *held = endpoint->held;
    uint32_t count = std::min(size, due_held_bytes(endpoint));
    std::copy(held->bytes.begin(), held->bytes.begin() + count, data);
    held->bytes.erase(held->bytes.begin(), held->bytes.begin() + count);
    // Takes the same number off the chunks. With chunks of 10 and 20 and 15 bytes taken, the first
    // chunk goes and the second keeps 15 with its old tick.
    for (uint32_t left = count; left;) {
        held_stream_data::chunk &chunk = held->chunks.front();
        uint32_t taken = std::min(left, chunk.count);
        chunk.count -= taken;
        left -= taken;
        if (!chunk.count) held->chunks.pop_front();
    }
    return count;
}

// The peer's UDP port, two bytes at the head of its stream; a byte that came alone is kept for the next one.
static void read_remote_udp_port(NMEndpointPriv *endpoint)
{
    int descriptor = endpoint->socket[_stream_socket];
    // Asks for no more than the bytes still missing, so that the owner's data right behind the
    // port stays in the stream.
    ssize_t count = recv(descriptor, endpoint->remote_udp_port_bytes + endpoint->remote_udp_port_byte_count,
        size_t(2 - endpoint->remote_udp_port_byte_count), 0);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
        // The stream ended or failed: the death or the failed open is found on the next pass.
        endpoint->dynamically_assign_remote_udp_port = false;
        if (!endpoint->alive) {
            endpoint->opening_error = kNMAcceptFailedErr;
            endpoint->needToDie = true;
        }
        return;
    }
    endpoint->remote_udp_port_byte_count += int32_t(count);
    if (endpoint->remote_udp_port_byte_count < 2) return;
    endpoint->dynamically_assign_remote_udp_port = false;

    // Bytes 0x1F and 0x90 give port 8080.
    uint16_t port = uint16_t((endpoint->remote_udp_port_bytes[0] << 8) | endpoint->remote_udp_port_bytes[1]);
    sockaddr_in peer = {};
    socklen_t length = sizeof(peer);
    if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0) return;
    peer.sin_port = htons(port);
    // The address comes from the stream's peer and only the port from its message. Connecting a
    // datagram socket again replaces its destination, so the accepting side's first aim at the
    // peer's TCP port is corrected here.
    if (connect(endpoint->socket[_datagram_socket], reinterpret_cast<const sockaddr *>(&peer), sizeof(peer)) == 0) {
        endpoint->remote_udp_port = port;
        endpoint->valid_endpoints |= 1 << _datagram_socket;
    }
}

// Must run before the owner can send on the stream, because the peer takes the first two bytes it
// receives for the port.
static void send_local_udp_port(NMEndpointPriv *endpoint)
{
    uint16_t port = local_port(endpoint->socket[_datagram_socket]);
    uint8_t bytes[2] = {uint8_t(port >> 8), uint8_t(port)};
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    send(endpoint->socket[_stream_socket], bytes, sizeof(bytes), MSG_NOSIGNAL);
}

// Up to 4 bytes looked at without taking them: above 0 there is data, else the peer is gone.
static ssize_t peek_count(int descriptor)
{
    uint8_t bytes[4];
    ssize_t count = recv(descriptor, bytes, sizeof(bytes), MSG_PEEK);
    if (count < 0) {
        // Nothing to read, or a message longer than the buffer, does not mean the peer is gone, so
        // a count above 0 is returned.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EMSGSIZE) return sizeof(bytes);
        count = recv(descriptor, bytes, sizeof(bytes), 0);
    }
    return count;
}

// Acts on what poll found for one socket. list_state is the counter from the start of the pass:
// once it has moved after a callback, the endpoint may have been freed and must not be touched.
static void process_endpoint_socket(NMEndpointPriv *endpoint, int32_t index, bool exception, bool readable,
    bool writable, uint32_t list_state)
{
    int descriptor = endpoint->socket[index];
    if (exception && !endpoint->dying) {
        // An endpoint still being opened has no owner to tell of a death, so it only records the
        // error, which ends the wait in wait_for_open_complete.
        if (!endpoint->alive) {
            endpoint->opening_error = kNMOpenFailedErr;
            endpoint->needToDie = true;
            return;
        }
        report_death(endpoint);
        if (tcpip_globals.endpointListState != list_state) return;
    }

    // The order of the cases matters: a listener's stream is never read, a dying endpoint is left
    // for the head of the next pass, and the port bytes come before any data for the owner.
    if (readable && !endpoint->dying) {
        if (index == _stream_socket && endpoint->listener) {
            if (endpoint->alive) {
                // The connection stays pending until the owner accepts or rejects it; if it does
                // neither, the next pass asks again.
                endpoint->callback(endpoint, endpoint->user_context, kNMConnectRequest, 0, nullptr);
                if (tcpip_globals.endpointListState != list_state) return;
            }
        } else if (endpoint->needToDie) {
        } else if (index == _stream_socket && endpoint->dynamically_assign_remote_udp_port) {
            // Any data behind the port stays in the socket, so the next pass finds it readable
            // again and reports it.
            read_remote_udp_port(endpoint);
            if (endpoint->needToDie) return;
        } else if (index == _datagram_socket && internally_handled_datagram(endpoint)) {
        } else if (endpoint->alive) {
            ssize_t count;
            if (index == _stream_socket && receive_delay_active()) {
                hold_stream_bytes(endpoint);
                count = due_held_bytes(endpoint);
                // Bytes are held but none is due yet, so the owner hears nothing in this pass.
                if (!count && !(endpoint->held->peer_gone && endpoint->held->bytes.empty())) return;
            } else {
                count = peek_count(descriptor);
            }
            if (count > 0) {
                endpoint->callback(endpoint, endpoint->user_context,
                    index == _stream_socket ? kNMStreamData : kNMDatagramData, NMErr(count), nullptr);
                if (tcpip_globals.endpointListState != list_state) return;
            } else {
                report_death(endpoint);
                return;
            }
        } else {
            // Still opening: data that came early is only peeked at and stays for the owner, while
            // a stream that has ended fails the open.
            if (peek_count(endpoint->socket[_stream_socket]) <= 0) {
                endpoint->opening_error = kNMAcceptFailedErr;
                endpoint->needToDie = true;
                return;
            }
        }
    }

    if (writable && !endpoint->dying) {
        // Ends the polling for writing. An idle socket is nearly always writable, so without this
        // every pass would find work.
        endpoint->flowBlocked[index] = false;
        // The first time a socket becomes writable only marks it usable, in the branch below;
        // kNMFlowClear is for the times after that.
        if (endpoint->valid_endpoints & (1 << index)) {
            endpoint->callback(endpoint, endpoint->user_context, kNMFlowClear, 0, nullptr);
        } else {
            sockaddr_in peer;
            socklen_t length = sizeof(peer);
            // getpeername succeeds only once the stream is connected, so the port is not sent into
            // a connection that failed.
            if (index == _stream_socket && endpoint->active && endpoint->socket[_datagram_socket] >= 0
                && getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) == 0) {
                send_local_udp_port(endpoint);
            }
            endpoint->valid_endpoints |= 1 << index;
        }
    }
}

// One pass over every endpoint; true when it found something to do.
static bool process_endpoints()
{
    uint32_t list_state = tcpip_globals.endpointListState;
    for (NMEndpointPriv *endpoint = tcpip_globals.endpointList; endpoint; endpoint = endpoint->next) {
        if (endpoint->needToDie && !endpoint->dying) {
            // Set before the callback so that the death is told once; the endpoint stays listed
            // until it is closed.
            endpoint->dying = true;
            if (endpoint->alive) {
                endpoint->callback(endpoint, endpoint->user_context, kNMEndpointDied, 0, nullptr);
                // The callback closed some endpoint, so the next pointer may no longer be good.
                // The remaining deaths wait for the next pass.
                if (tcpip_globals.endpointListState != list_state) return true;
            }
        }
    }

    std::vector<pollfd> &descriptors = tcpip_globals.poll_descriptors;
    std::vector<NMEndpointPriv *> &owners = tcpip_globals.poll_endpoints;
    descriptors.clear();
    owners.clear();
    bool held_ready = false;
    for (NMEndpointPriv *endpoint = tcpip_globals.endpointList; endpoint; endpoint = endpoint->next) {
        for (int32_t index = 0; index < NUMBER_OF_SOCKETS; index++) {
            if (!(endpoint->connectionMode & (1 << index)) || endpoint->socket[index] < 0) continue;
            short events = POLLIN | POLLPRI;
            if (endpoint->flowBlocked[index]) events |= POLLOUT;
            descriptors.push_back({endpoint->socket[index], events, 0});
            owners.push_back(endpoint);
        }
        // Held bytes have already left the socket, so poll cannot announce them and they must be
        // looked for here.
        if (receive_delay_active() && held_stream_ready(endpoint)) held_ready = true;
    }
    if (descriptors.empty()) return false;
    int ready = poll(descriptors.data(), nfds_t(descriptors.size()), 0);
    if (ready <= 0 && !held_ready) return false;

    for (size_t i = 0; i < descriptors.size(); i++) {
        NMEndpointPriv *endpoint = owners[i];
        // The poll set records only the owner, so the descriptor tells which of its two sockets
        // this is.
        int32_t index = descriptors[i].fd == endpoint->socket[_datagram_socket] ? _datagram_socket : _stream_socket;
        // When only held bytes brought the pass this far, poll reported nothing and its results
        // are not used.
        short events = ready > 0 ? descriptors[i].revents : 0;
        // The sets a select would have reported.
        bool exception = events & POLLPRI;
        // A hang-up or error counts as readable, because the read that follows is what finds the
        // end of the stream.
        bool readable = events & (POLLIN | POLLHUP | POLLERR);
        bool writable = endpoint->flowBlocked[index] && (events & (POLLOUT | POLLERR));
        if (index == _stream_socket && receive_delay_active() && held_stream_ready(endpoint)) readable = true;
        if (!exception && !readable && !writable) continue;
        process_endpoint_socket(endpoint, index, exception, readable, writable, list_state);
        if (tcpip_globals.endpointListState != list_state) break;
    }
    return true;
}

static void idle_endpoints()
{
    // Passes repeat while there is work, since one event often leads to another. The limit is
    // needed because a socket whose data the owner leaves unread stays ready in every pass.
    for (int32_t pass = 0; pass < MAXIMUM_POLLING_PASSES && process_endpoints(); pass++) {}
}

// Runs passes until every socket of the mode is usable. On failure the endpoint is closed and
// freed, so the caller must not use it again.
static NMErr wait_for_open_complete(NMEndpointPriv *endpoint)
{
    uint32_t start = net_tick_count();
    int32_t required = endpoint->connectionMode & (_datagram_mode_flag | _stream_mode_flag);
    // A listening stream socket is usable as soon as listen has succeeded and does not become
    // writable, so its bit is set here rather than by a pass.
    if (!endpoint->active && endpoint->socket[_stream_socket] >= 0) endpoint->valid_endpoints |= _stream_mode_flag;
    endpoint->opening_error = 0;
    do {
        if (endpoint->socket[_stream_socket] >= 0) {
            int pending = 0;
            socklen_t length = sizeof(pending);
            // A connect that fails in the background leaves its error here, so a refused
            // connection ends the wait early.
            getsockopt(endpoint->socket[_stream_socket], SOL_SOCKET, SO_ERROR, &pending, &length);
            if (pending && pending != EINPROGRESS) break;
        }
        idle_endpoints();
        // Gives the owner a turn in each round, since the open does not return until it is
        // decided.
        endpoint->callback(endpoint, endpoint->user_context, kNMOpenConnectionIdle, 0, nullptr);
        if ((endpoint->valid_endpoints & required) == required) return 0;
    } while (!endpoint->opening_error && net_tick_count() - start <= OPEN_TIME_LIMIT);

    // With alive false, the close gives the owner no kNMCloseComplete for an open that never
    // succeeded.
    endpoint->alive = false;
    tcp_NMClose(endpoint, false);
    return kNMOpenFailedErr;
}

NMErr tcp_NMInitProtocol()
{
    return 0;
}

NMErr tcp_NMShutdownProtocol()
{
    return 0;
}

NMErr tcp_NMGetModuleInfo(NMModuleInfo *info)
{
    // The caller fills in size beforehand; a structure that is too small is left unwritten.
    if (info->size < sizeof(NMModuleInfo)) return kNMModuleInfoTooSmall;
    info->size = sizeof(NMModuleInfo);
    info->type = kModuleID;
    strlcpy(info->name, "TCP/IP", sizeof(info->name));
    strlcpy(info->copyright, "Copyright 2026 Vesk II", sizeof(info->copyright));
    info->maxPacketSize = 1500;
    info->maxEndpoints = kNMNoEndpointLimit;
    info->flags = kNMModuleHasStream | kNMModuleHasDatagram | kNMModuleHasExpedited;
    return 0;
}

// Opens an active connection to the configured host or a passive listener. endpoint is written
// only on success, and a passive open ignores host_name.
NMErr tcp_NMOpen(NMConfigRef config, NMEndpointCallbackFunction callback, void *context, NMEndpointRef *endpoint,
    NMBoolean active)
{
    (void)VESK_CHECK(_assertion_plain, config->cookie == config_cookie, "inConfig->cookie==config_cookie", nullptr);
    if (active && config->host_name[0]) {
        uint32_t host;
        uint16_t port;
        if (!lookup_machine(config->host_name, config->port, &host, &port)) return kNMAddressNotFound;
        // The resolved address is written back into the caller's configuration, replacing the host
        // and port it held.
        config->host = int32_t(host);
        config->port = port;
    }

    NMEndpointPriv *new_endpoint;
    endpoint_parameters parameters = {uint32_t(config->host), config->port, config->connectionMode, config->version,
        config->gameID, callback, context, active != 0, true};
    NMErr error = create_endpoint(parameters, &new_endpoint);
    if (error) return error;
    strlcpy(new_endpoint->name, config->name, sizeof(new_endpoint->name));

    error = wait_for_open_complete(new_endpoint);
    if (error) return error;
    // Set only now, so that passes run during the open report no connection requests, data or
    // death to the owner.
    new_endpoint->alive = true;
    *endpoint = new_endpoint;
    return 0;
}

// Ends an endpoint and frees it; null is accepted and does nothing. It also clears away half-made
// endpoints, which are not alive and so go without callbacks. The reference must not be used
// afterwards.
NMErr tcp_NMClose(NMEndpointRef endpoint, NMBoolean orderly)
{
    if (!endpoint) return 0;
    CHECK_ENDPOINT_COOKIE(endpoint);
    // Taken off the list first: this moves the counter, so a pass that is running stops before it
    // can reach the freed record.
    unlink_endpoint(endpoint);
    if (endpoint->socket[_datagram_socket] >= 0) {
        shutdown(endpoint->socket[_datagram_socket], SHUT_RDWR);
        close(endpoint->socket[_datagram_socket]);
        endpoint->socket[_datagram_socket] = -1;
    }
    if (endpoint->socket[_stream_socket] >= 0) {
        // A close that is not orderly resets the stream instead of letting unsent data go out.
        if (!orderly) set_reset_on_close(endpoint->socket[_stream_socket]);
        shutdown(endpoint->socket[_stream_socket], SHUT_RDWR);
        close(endpoint->socket[_stream_socket]);
        endpoint->socket[_stream_socket] = -1;
    }
    if (endpoint->alive) {
        // The record is still there during this callback, but its sockets are closed and it is off
        // the list.
        endpoint->callback(endpoint, endpoint->user_context, kNMCloseComplete, 0, nullptr);
        clean_up_endpoint(static_cast<PEndpointRef>(endpoint->user_context), true);
        endpoint->alive = false;
    }
    endpoint->cookie = BAD_COOKIE;
    delete endpoint->held;
    delete endpoint;
    return 0;
}

// Takes one pending connection off the listener as a new endpoint of the same mode, version and
// game. Both owners are told, the new endpoint's first.
NMErr tcp_NMAcceptConnection(NMEndpointRef listener, void * /*cookie*/, NMEndpointCallbackFunction callback,
    void *context)
{
    if (!CHECK_ENDPOINT_COOKIE(listener)) return kNMParameterErr;
    NMEndpointPriv *endpoint;
    endpoint_parameters parameters = {0, 0, listener->connectionMode, listener->version, listener->gameID, callback,
        context, false, false};
    NMErr error = create_endpoint(parameters, &endpoint);
    if (error) return error;
    endpoint->alive = true;

    sockaddr_in peer = {};
    socklen_t length = sizeof(peer);
    int descriptor = accept(listener->socket[_stream_socket], reinterpret_cast<sockaddr *>(&peer), &length);
    if (descriptor < 0) {
        // Nothing was pending after all: no endpoint, and nothing the owner has to hear of.
        endpoint->alive = false;
        tcp_NMClose(endpoint, false);
        return kNMAcceptFailedErr;
    }
    endpoint->socket[_stream_socket] = descriptor;

    if (listener->connectionMode & _datagram_mode_flag) {
        uint32_t host;
        uint16_t port;
        if (!local_address(descriptor, &host, &port)) {
            error = -1;
        } else {
            // The active side bound its stream and datagram sockets to the same number, so the
            // peer's TCP port serves as the first datagram destination until its port bytes
            // arrive.
            error = create_socket(endpoint, _datagram_socket, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), true,
                0);
        }
        if (error) {
            // The half-made endpoint goes without a word: its owner never heard of it.
            endpoint->alive = false;
            tcp_NMClose(endpoint, false);
            return error;
        }
    }

    SetNonBlockingMode(descriptor);
    // Replaces the host and port that create_socket took from the new datagram socket with those
    // of the listener.
    endpoint->host = listener->host;
    endpoint->port = listener->port;
    strlcpy(endpoint->name, listener->name, sizeof(endpoint->name));
    endpoint->status_proc = listener->status_proc;
    // Sent before the callbacks, in which the owner might already send data of its own.
    if (endpoint->dynamically_assign_remote_udp_port) send_local_udp_port(endpoint);

    endpoint->callback(endpoint, endpoint->user_context, kNMAcceptComplete, error, listener);
    listener->callback(listener, listener->user_context, kNMHandoffComplete, error, endpoint);
    return error;
}

NMErr tcp_NMRejectConnection(NMEndpointRef listener, void * /*cookie*/)
{
    if (!CHECK_ENDPOINT_COOKIE(listener)) return kNMParameterErr;
    // The connection has to be accepted to be refused: left in the backlog, it would be announced
    // again in every pass.
    int descriptor = accept(listener->socket[_stream_socket], nullptr, nullptr);
    // Nothing pending means nothing to refuse, which counts as success.
    if (descriptor < 0) return 0;
    set_reset_on_close(descriptor);
    shutdown(descriptor, SHUT_RDWR);
    close(descriptor);
    return 0;
}

NMBoolean tcp_NMIsAlive(NMEndpointRef endpoint)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return false;
    return endpoint->alive;
}

NMErr tcp_NMSetTimeout(NMEndpointRef endpoint, NMUInt32 timeout)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    endpoint->timeout = timeout;
    return 0;
}

NMErr tcp_NMIdle(NMEndpointRef endpoint)
{
    // The endpoint is only checked: the passes serve every endpoint in the list, not just this
    // one.
    CHECK_ENDPOINT_COOKIE(endpoint);
    idle_endpoints();
    return 0;
}

NMErr tcp_NMFunctionPassThrough(NMEndpointRef endpoint, NMType selector, void *parameters)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    if (selector != _pass_through_set_debug_proc) return kNMUnknownPassThrough;
    // Kept as given, and handed on to connections accepted from this endpoint.
    endpoint->status_proc = parameters;
    return 0;
}

// Bytes sent, or kNMInternalErr; a blocking send goes on until every byte has gone.
static NMSInt32 send_data(NMEndpointPriv *endpoint, int32_t index, const void *data, NMUInt32 size, NMFlags flags)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    NMUInt32 sent = 0;
    // Runs at least once, so a size of 0 still makes one send. With a seam limit of 4, a stream
    // send of 10 bytes returns at most 4, while a blocking one goes out in pieces of at most 4.
    do {
        size_t chunk = size - sent;
        // The limit is for the stream only; a datagram cut up this way would arrive as several
        // messages.
        if (index == _stream_socket && tcpip_globals.seam.maximum_send_size
            && chunk > tcpip_globals.seam.maximum_send_size) {
            chunk = tcpip_globals.seam.maximum_send_size;
        }
        ssize_t count = send(endpoint->socket[index], bytes + sent, chunk, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) return kNMInternalErr;
            // A full socket buffer counts as 0 bytes sent, so a blocking send tries again at once
            // and another returns what has gone so far.
            count = 0;
        }
        sent += NMUInt32(count);
    } while ((flags & kNMBlocking) && sent < size);
    return NMSInt32(sent);
}

NMErr tcp_NMSendDatagram(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    NMSInt32 sent = send_data(endpoint, _datagram_socket, data, size, flags);
    if (sent < 0) return sent;
    if (NMUInt32(sent) == size) return 0;
    // Makes the next pass poll for writing again, so the owner gets kNMFlowClear when there is
    // room.
    endpoint->flowBlocked[_datagram_socket] = true;
    return kNMFlowErr;
}

NMSInt32 tcp_NMSend(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    return send_data(endpoint, _stream_socket, data, size, flags);
}

// size is the room on entry and the count on return; it is left alone when there is no data. An
// endpoint due to die gives kNMNoDataErr without touching its socket.
static NMErr receive_data(NMEndpointPriv *endpoint, int32_t index, void *data, NMUInt32 *size, NMFlags *flags)
{
    *flags = 0;
    if (endpoint->needToDie) return kNMNoDataErr;
    NMUInt32 wanted = *size;
    bool stream = index == _stream_socket;
    if (stream && tcpip_globals.seam.one_byte_receives && wanted > 1) wanted = 1;
    if (stream && receive_delay_active()) {
        hold_stream_bytes(endpoint);
        NMUInt32 count = take_held_bytes(endpoint, static_cast<uint8_t *>(data), wanted);
        if (!count) {
            // The end of the stream takes effect only after the last held byte has been handed
            // out.
            if (endpoint->held->peer_gone && endpoint->held->bytes.empty()) endpoint->needToDie = true;
            return kNMNoDataErr;
        }
        *size = count;
        return 0;
    }
    ssize_t count = recv(endpoint->socket[index], data, wanted, 0);
    if (count == 0) {
        // Only marked here; the owner is told at the head of the next pass rather than from inside
        // its own receive call.
        endpoint->needToDie = true;
        return kNMNoDataErr;
    }
    if (count < 0) return kNMNoDataErr;
    *size = NMUInt32(count);
    return 0;
}

NMErr tcp_NMReceiveDatagram(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    return receive_data(endpoint, _datagram_socket, data, size, flags);
}

NMErr tcp_NMReceive(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return kNMParameterErr;
    return receive_data(endpoint, _stream_socket, data, size, flags);
}

void set_net_fault_seam(const net_fault_seam *seam)
{
    // The seam is copied, so the caller's structure need not outlive the call; null puts back a
    // default one.
    tcpip_globals.seam = seam ? *seam : net_fault_seam{};
}

bool get_tcp_endpoint_identity(NMEndpointRef endpoint, tcp_endpoint_identity *identity)
{
    if (!CHECK_ENDPOINT_COOKIE(endpoint)) return false;
    // The descriptor still belongs to the endpoint, so the caller must not close it; it is -1 when
    // the mode has no datagrams.
    identity->datagram_socket = endpoint->socket[_datagram_socket];
    identity->game_id = endpoint->gameID;
    identity->version = endpoint->version;
    identity->host = uint32_t(endpoint->host);
    identity->port = endpoint->port;
    strlcpy(identity->name, endpoint->name, sizeof(identity->name));
    return true;
}

void get_tcp_endpoint_test_state(NMEndpointRef endpoint, tcp_endpoint_test_state *state)
{
    *state = {};
    state->host = uint32_t(endpoint->host);
    state->port = endpoint->port;
    // Asked of the socket itself, because the endpoint's port may be that of its stream socket or
    // its listener.
    if (endpoint->socket[_datagram_socket] >= 0) state->datagram_port = local_port(endpoint->socket[_datagram_socket]);
    state->remote_datagram_port = endpoint->remote_udp_port;
    state->remote_datagram_port_pending = endpoint->dynamically_assign_remote_udp_port;
    state->valid_endpoints = endpoint->valid_endpoints;
    state->alive = endpoint->alive;
}

// Counts every listed endpoint, including those still opening and those that have died but are not
// yet closed.
int32_t count_tcp_endpoints()
{
    int32_t count = 0;
    for (NMEndpointPriv *endpoint = tcpip_globals.endpointList; endpoint; endpoint = endpoint->next) count++;
    return count;
}

} // namespace vesk
