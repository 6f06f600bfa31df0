// network_preferences.h: the description of one network game, the "networking" preference record that keeps the
// last one between runs, and the hosting port of the INI file.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/new_game_data.h"

namespace vesk {

inline constexpr int32_t NETGAME_NAME_LENGTH = 32;
inline constexpr int32_t NETGAME_MAP_NAME_LENGTH = 64;
inline constexpr int32_t NETGAME_PASSWORD_LENGTH = 32;
inline constexpr int32_t WELLKNOWN_VESK_PORT = 3453;
inline constexpr int32_t MAXIMUM_HOST_ADDRESS_LENGTH = 255;
inline constexpr int32_t NET_GAME_PING_TIME_UNKNOWN = 2147483647;

enum : uint16_t {
    _net_game_in_progress_bit,
    _net_game_has_password_bit,
    _net_game_invalid_bit,
    _net_game_is_tournament_round_bit,
    _net_game_is_closed_bit,
    NUMBER_OF_NET_GAME_BITS
};
enum : uint16_t {
    _net_game_in_progress_flag = 1 << _net_game_in_progress_bit,
    _net_game_has_password_flag = 1 << _net_game_has_password_bit,
    _net_game_invalid_flag = 1 << _net_game_invalid_bit,
    _net_game_is_tournament_round_flag = 1 << _net_game_is_tournament_round_bit,
    _net_game_is_closed_flag = 1 << _net_game_is_closed_bit,
    // A game that cannot be joined from a list.
    _net_game_disabled_flags = _net_game_in_progress_flag | _net_game_invalid_flag | _net_game_is_closed_flag,
};

// Stored inside the "networking" record and listed by the dialogs and the lobby; its layout is that of the record.
struct net_game_description {
    char name[NETGAME_NAME_LENGTH];
    char map_name[NETGAME_MAP_NAME_LENGTH];
    char password[NETGAME_PASSWORD_LENGTH]; // empty: none; never sent, never stored
    new_game_parameter_data parameters;
    uint32_t host;     // IPv4; 0 unknown
    int32_t ping_time; // NET_GAME_PING_TIME_UNKNOWN when not measured
    uint16_t port;
    uint16_t flags;
    uint32_t game_id; // the lobby's; 0 elsewhere
    uint32_t public_tags_checksum;
    uint32_t private_tags_checksum;
    uint8_t player_count;
    uint8_t unused_char;
    int16_t game_seconds_remaining;
};
static_assert(sizeof(net_game_description) == 712);
static_assert(offsetof(net_game_description, parameters) == 128 && offsetof(net_game_description, host) == 684);
static_assert(offsetof(net_game_description, player_count) == 708);

// The parameters' unused and buildnum words are swapped as one 32-bit value, which puts buildnum first in the file;
// the last four bytes are stored as they are. A change here changes networking_preferences_codes too.
#define VESK_NET_GAME_DESCRIPTION_CODES                                                                          \
    128, _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, \
        _2byte, _2byte, NEW_GAME_PLUGIN_DATA_SIZE, _4byte, _4byte, _2byte, _2byte, _4byte, _4byte, _4byte, 4
inline constexpr byte_swap_code net_game_description_codes[] = {_begin_bs_array, 1, VESK_NET_GAME_DESCRIPTION_CODES,
    _end_bs_array};
static_assert(byte_swap_codes_measure(net_game_description_codes, sizeof(net_game_description)));

inline constexpr int32_t NETWORKING_PREFERENCES_VERSION_NUMBER = 3;
inline constexpr const char NETWORKING_PREFERENCES_NAME[] = "networking";
inline constexpr int32_t NETWORKING_PLUGIN_DATA_SIZE = 512;

// The "networking" record, version 3: the last game, the local player, the protocol, the plugins and the last
// address typed for a direct join. Never a password: verification clears whatever a stored record holds.
struct networking_preferences {
    net_game_description game;
    new_player_data player;
    uint32_t protocol_type;
    int16_t unused_short;
    int16_t plugin_count;
    byte plugin_data[NETWORKING_PLUGIN_DATA_SIZE];
    char last_host[MAXIMUM_HOST_ADDRESS_LENGTH + 1];
};
static_assert(sizeof(networking_preferences) == 1612);
static_assert(offsetof(networking_preferences, player) == 712 && offsetof(networking_preferences, last_host) == 1356);
inline constexpr byte_swap_code networking_preferences_codes[] = {_begin_bs_array, 1, VESK_NET_GAME_DESCRIPTION_CODES,
    _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _4byte, 2, _2byte, _2byte, 6, _2byte, _2byte, 64,
    _begin_bs_array, 8, _2byte, _end_bs_array, _4byte, _2byte, _2byte, NETWORKING_PLUGIN_DATA_SIZE,
    MAXIMUM_HOST_ADDRESS_LENGTH + 1, _end_bs_array};
static_assert(byte_swap_codes_measure(networking_preferences_codes, sizeof(networking_preferences)));
#undef VESK_NET_GAME_DESCRIPTION_CODES

// The local player's identity as every record of this build states it.
inline constexpr int16_t NETWORK_PLAYER_VERSION = 2180;
inline constexpr int16_t NETWORK_PLAYER_BUILD_NUMBER = 428;

struct net_hosting_preferences;

// The record kind; read_preferences_convert and write_preferences take it.
struct preferences_globals;
preferences_globals *get_networking_preferences_globals();
void default_networking_preferences(preferences_globals *preferences);
bool verify_networking_preferences(preferences_globals *preferences);
// The same repairs on a record in host order outside the preference system.
void default_networking_preferences_record(networking_preferences *record);
void verify_networking_preferences_record(networking_preferences *record);

// Read once per run; the port is logged when it is not the usual one.
const net_hosting_preferences *get_net_hosting_prefs();
void build_net_game_description(net_game_description *game_data, const char *game_name, const char *password,
    const new_game_parameter_data *parameters, uint16_t port, uint16_t flags, uint8_t player_count);
// Repairs every field it checks; always true.
bool verify_net_game_description(net_game_description *game, bool scenario_can_be_none);
// At least one printable character other than a space.
bool valid_netgame_name(const char *name);

// Test seam: the next get_net_hosting_prefs reads the INI file again.
void reset_net_hosting_prefs();

} // namespace vesk
