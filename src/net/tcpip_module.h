// tcpip_module.h: the TCP/IP network module: endpoints of a UDP socket, a TCP socket or both over IPv4, polled,
// never blocking but for an open.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

inline constexpr NMUInt32 DEFAULT_TIMEOUT = 5000;
inline constexpr uint32_t OPEN_TIME_LIMIT = 29999; // ms an open may wait before it fails
inline constexpr int32_t MAXIMUM_POLLING_PASSES = 11;
inline constexpr int32_t LISTEN_BACKLOG = 4;
inline constexpr NMType _pass_through_set_debug_proc = make_tag("debg");

enum : int32_t { _datagram_socket, _stream_socket, NUMBER_OF_SOCKETS };

// Connection mode bits.
enum : int32_t {
    _datagram_mode_flag = 1 << _datagram_socket,
    _stream_mode_flag = 1 << _stream_socket,
};

NMErr tcp_NMInitProtocol();
NMErr tcp_NMShutdownProtocol();
NMErr tcp_NMGetModuleInfo(NMModuleInfo *info);
NMErr tcp_NMOpen(NMConfigRef config, NMEndpointCallbackFunction callback, void *context, NMEndpointRef *endpoint,
    NMBoolean active);
NMErr tcp_NMClose(NMEndpointRef endpoint, NMBoolean orderly);
NMErr tcp_NMAcceptConnection(NMEndpointRef listener, void *cookie, NMEndpointCallbackFunction callback, void *context);
NMErr tcp_NMRejectConnection(NMEndpointRef listener, void *cookie);
NMBoolean tcp_NMIsAlive(NMEndpointRef endpoint);
NMErr tcp_NMSetTimeout(NMEndpointRef endpoint, NMUInt32 timeout);
NMErr tcp_NMIdle(NMEndpointRef endpoint);
NMErr tcp_NMFunctionPassThrough(NMEndpointRef endpoint, NMType selector, void *parameters);
NMErr tcp_NMSendDatagram(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags);
NMErr tcp_NMReceiveDatagram(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
NMSInt32 tcp_NMSend(NMEndpointRef endpoint, const void *data, NMUInt32 size, NMFlags flags);
NMErr tcp_NMReceive(NMEndpointRef endpoint, void *data, NMUInt32 *size, NMFlags *flags);
int SetNonBlockingMode(int descriptor);

// The address an active open connects to: a dotted IPv4 address of at most four parts of 0 to 255, or a name,
// either optionally followed by ":" and a port of 1 to 65535; without one the default port. Host byte order.
bool lookup_machine(const char *host_name, uint16_t default_port, uint32_t *host, uint16_t *port);
// lookup_machine's parser without the name look-up: false for a malformed text; a text that is a name sets
// *is_name and leaves *host alone.
bool parse_machine_address(const char *host_name, uint16_t default_port, uint32_t *host, uint16_t *port, bool *is_name);

// What an endpoint tells of itself when it answers a local network's request for games.
struct tcp_endpoint_identity {
    int datagram_socket; // -1 when the endpoint has none
    NMUInt32 game_id;
    NMUInt32 version;
    uint32_t host; // local address as bound, host byte order
    uint16_t port;
    char name[kNMNameLength];
};
bool get_tcp_endpoint_identity(NMEndpointRef endpoint, tcp_endpoint_identity *identity);

// Test seams: compiled in for the tests, not used by the game.
// Faults of the stream under tcp_NMSend and tcp_NMReceive: each send syscall takes at most maximum_send_size bytes
// (0: no limit), receives come one byte at a time, and received bytes are held back for receive_delay ms of the
// networking clock after they reached the endpoint (its end too). Datagrams are left alone.
struct net_fault_seam {
    uint32_t maximum_send_size;
    bool one_byte_receives;
    uint32_t receive_delay;
};
// Null takes every fault away.
void set_net_fault_seam(const net_fault_seam *seam);

struct tcp_endpoint_test_state {
    uint32_t host; // local address of the last socket made, host byte order
    uint16_t port;
    uint16_t datagram_port;        // local port of the datagram socket, 0 when none
    uint16_t remote_datagram_port; // the peer's datagram port the datagram socket is connected to, 0 when none
    bool remote_datagram_port_pending;
    int32_t valid_endpoints;
    bool alive;
};
void get_tcp_endpoint_test_state(NMEndpointRef endpoint, tcp_endpoint_test_state *state);
// The module's endpoints, for the tests' leak checks.
int32_t count_tcp_endpoints();

} // namespace vesk
