// lan_enumeration.h: finding games on the local network by broadcast, and answering the requests of others.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

inline constexpr uint32_t kQueryFlag = 0xFAFBFCFDu;
inline constexpr uint32_t kReplyFlag = 0xAFBFCFDFu;
inline constexpr int32_t kQuerySize = 512;
inline constexpr int32_t kMaxGameNameLen = 31;
inline constexpr int32_t kNMEnumDataLen = 256;
inline constexpr uint32_t TICKS_BETWEEN_ENUMERATION_REQUESTS = 500;
inline constexpr uint32_t TICKS_BEFORE_GAME_DROPPED = 2000;
inline constexpr int32_t MAXIMUM_OUTSTANDING_REQUESTS = 4;
inline constexpr int32_t MAXIMUM_NEW_GAMES_PER_IDLE = 10;
inline constexpr int32_t ENUMERATION_RECEIVE_SIZE = 1024;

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

// The answer to a request, sent big-endian and followed by customEnumDataLen bytes of custom data. Changing it
// changes what every other machine on the network reads: its size check and byte-swap table go with it.
struct IPEnumerationResponsePacket {
    uint32_t responseCode; // kReplyFlag
    uint32_t gameID;
    uint32_t version;
    uint32_t host; // as the answering side bound it; the receiver takes the sender's address instead
    uint16_t port;
    uint16_t pad;
    char name[kMaxGameNameLen + 1];
    uint32_t customEnumDataLen;
};
static_assert(sizeof(IPEnumerationResponsePacket) == 56);
inline constexpr int32_t SIZEOF_IP_ENUMERATION_RESPONSE = 56;

NMErr tcp_NMBindEnumerationItemToConfig(NMConfigRef config, NMHostID id);
NMErr tcp_NMStartEnumeration(NMConfigRef config, NMEnumerationCallbackPtr callback, void *context, NMBoolean active);
NMErr tcp_NMIdleEnumeration(NMConfigRef config);
NMErr tcp_NMEndEnumeration(NMConfigRef config);
void tcp_NMStartAdvertising(NMEndpointRef endpoint);
void tcp_NMStopAdvertising(NMEndpointRef endpoint);

// Offered every datagram that reaches an endpoint's datagram socket before its owner hears of it; true when it was
// an enumeration request and has been taken off the socket.
bool internally_handled_datagram(NMEndpointRef endpoint);

// The packets. The buffer of a request holds kQuerySize bytes; a response's 56 plus the custom data.
int32_t build_ip_enumeration_request_packet(void *buffer);
bool is_ip_request_packet(const void *buffer, int32_t length);
// In host byte order; the custom data is cut so that the whole stays within kQuerySize.
int32_t build_ip_enumeration_response_packet(void *buffer, NMUInt32 game_id, NMUInt32 version, uint32_t host,
    uint16_t port, const char *name, NMUInt32 custom_data_length, const void *custom_data);
// Between host and big-endian order, both ways.
void byteswap_ip_enumeration_packet(void *buffer);
void *extract_enumeration_data_from_ip_response(void *buffer);

// Test seams: where requests go (255.255.255.255 in the game), host byte order; and whether the module answers.
void set_enumeration_broadcast_address(uint32_t host);
uint32_t get_enumeration_broadcast_address();
bool advertising_games();
// The answers of one idle as if received from the address and port: what the idle's receive loop does with each.
void take_enumeration_answer(NMConfigRef config, const void *datagram, int32_t size, uint32_t host, uint16_t port);

} // namespace vesk
