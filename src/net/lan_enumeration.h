// lan_enumeration.h: finding games on the local network by broadcast, and answering the requests of others.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

inline constexpr int32_t kMaxGameNameLen = 31;
inline constexpr int32_t MAXIMUM_NEW_GAMES_PER_IDLE = 10;

enum : uint16_t {
    _new_game_flag = 1,
    _delete_game_flag = 2,
    _duplicate_game_flag = 4,
};

// One game found on the local network.
struct available_game_data {
    int32_t host; // IPv4 address of the answering machine, host byte order
    uint16_t port;
    uint16_t flags;
    int32_t ticks_at_last_response;
    char name[kMaxGameNameLen + 1];
};

NMErr tcp_NMBindEnumerationItemToConfig(NMConfigRef config, NMHostID id);
NMErr tcp_NMStartEnumeration(NMConfigRef config, NMEnumerationCallbackPtr callback, void *context, NMBoolean active);
NMErr tcp_NMIdleEnumeration(NMConfigRef config);
NMErr tcp_NMEndEnumeration(NMConfigRef config);
void tcp_NMStartAdvertising(NMEndpointRef endpoint);
void tcp_NMStopAdvertising(NMEndpointRef endpoint);

// Offered every datagram that reaches an endpoint's datagram socket before its owner hears of it; true when it was
// an enumeration request and has been taken off the socket.
bool internally_handled_datagram(NMEndpointRef endpoint);

} // namespace vesk
