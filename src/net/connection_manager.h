// connection_manager.h: the session's connections: the host's listener and its accepted players, a client's one
// connection to the host, the bytes each receives moved into the session's queues, and sends that never block.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

struct net_game_data;

inline constexpr int32_t MAXIMUM_CLIENT_CONTEXTS = 16;
inline constexpr NMFlags kOpenListen = 1;
inline constexpr NMType VESK_GAME_ID = make_tag("vesk");

enum : word { _context_used_bit, _context_closing_bit, _context_closed_bit, NUMBER_OF_CLIENT_CONTEXT_BITS };
inline constexpr word _context_used_flag = 1 << _context_used_bit;
inline constexpr word _context_closing_flag = 1 << _context_closing_bit;
inline constexpr word _context_closed_flag = 1 << _context_closed_bit;

struct client_context_data {
    boolean used; // not consulted: the used flag is
    word flags;
    int16_t player_id; // NONE until known
    net_game_data *game;
    PEndpointRef endpoint;
};

void initialize_connection_manager();
void set_allow_connection_status(bool allow);
bool allow_connection_status();
void set_send_delete_packets(bool send);
// At most count - 1 remote connections, and never more than 15.
void set_game_maximum_players(int16_t count);

// kOpenListen opens the host's listener; otherwise a connection to the host. Null with *error set on failure.
PEndpointRef open_connection(net_game_data *game, PConfigRef configuration, NMFlags flags, int16_t *error);
void close_connection(PEndpointRef endpoint, bool orderly);
// The bytes sent or a negative error; 0 for an endpoint no live context holds, or one that is closing.
NMErr send_packet(PEndpointRef endpoint, const void *data, uint16_t length, NMFlags flags);
void idle_endpoints(net_game_data *game);

// A stream-only configuration to host (an IPv4 address in host byte order) and port; null when it cannot be made.
PConfigRef create_config_for_internet(NMType protocol_type, const char *game_name, uint32_t host, uint16_t port);
// name holds at least 64 characters.
bool net_get_indexed_protocol_name(int16_t index, char *name, NMType *type);

// Test seams: compiled in for the tests, not used by the game.
int16_t get_client_context_data_count();
const client_context_data *get_client_context(int16_t index);

} // namespace vesk
