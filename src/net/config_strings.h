// config_strings.h: configuration strings of label=value tokens, and the TCP/IP module's configuration record.
#pragma once

#include <cstdint>

#include "net/lan_enumeration.h"
#include "net/net_module_manager.h"

namespace vesk {

inline constexpr NMType config_cookie = make_tag("IPcf");
inline constexpr NMType kModuleID = make_tag("Inet");
inline constexpr NMUInt32 kVersion = 256;
inline constexpr int32_t MAXIMUM_CONFIG_LENGTH = 1024;
inline constexpr int32_t MAXIMUM_TOKEN_VALUE_LENGTH = 256;
inline constexpr int32_t MAXIMUM_HEX_TOKEN_BYTES = 128;
inline constexpr int32_t HOST_NAME_LENGTH = 256;

// The kinds of token value.
enum : int32_t {
    _token_text,    // as it stands
    _token_integer, // a signed decimal number
    _token_boolean, // "true" or "false"
    _token_hex,     // two upper-case hexadecimal digits per byte
};

// One configuration of the TCP/IP module.
struct NMProtocolConfigPriv {
    NMType cookie; // 'IPcf' while live, 'bad ' just before it is freed
    NMType type;
    NMUInt32 version;
    NMUInt32 gameID;
    int32_t connectionMode;
    char host_name[HOST_NAME_LENGTH]; // a host name or dotted address, optionally ":" and a port
    int32_t host;                     // IPv4, host byte order
    uint16_t port;
    char name[kNMNameLength];
    char buffer[MAXIMUM_CONFIG_LENGTH]; // the string is built here on request; enumeration answers land here

    // The enumeration's state.
    int32_t game_count;
    available_game_data *games;
    NMEnumerationCallbackPtr callback;
    void *user_context;
    int enumeration_socket;
    NMBoolean enumerating;
    int32_t new_game_count;
    available_game_data new_games[MAXIMUM_NEW_GAMES_PER_IDLE];
    uint32_t ticks_at_last_enumeration_request;
};

// Sets the value of a label: an existing token's value is replaced in place, else a token is appended after one
// tab. False, with the string unchanged, when the kind is unknown, the value is too long, or the result would be
// longer than maximum_length characters (the string needs room for its terminator besides).
bool put_token(char *string, int32_t maximum_length, const char *label, int32_t kind, const void *data,
    int32_t data_length);
// Reads the value of a label into destination, whose size *length gives; on success *length becomes the size
// written. False, with the destination unchanged, when the label is absent or the value does not fit.
bool get_token(const char *string, const char *label, int32_t kind, void *destination, int32_t *length);

NMErr tcp_NMCreateConfig(const char *config_string, NMType game_id, const char *game_name, const void *enum_data,
    NMUInt32 enum_data_len, NMConfigRef *config);
NMSInt32 tcp_NMGetConfigLen(NMConfigRef config);
NMErr tcp_NMGetConfig(NMConfigRef config, char *string, int16_t *length);
NMErr tcp_NMDeleteConfig(NMConfigRef config);

} // namespace vesk
