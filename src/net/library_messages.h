// library_messages.h: the session library's own messages between the players and the host, the status messages it
// gives the application, their builders and readers, and the conversion of any session message.
#pragma once

#include <cstdint>

#include "net/message_queues.h"

namespace vesk {

struct net_game_data;

// Library kinds: what = kNetLibPacketBit + kind. Changing a layout changes the wire format of every machine.
enum : uint16_t {
    _join_request_packet,             // name NUL, password NUL, data: 8 + name + 1 + password + 1 + data
    _player_data_changed_packet,      // player id (2), data: 10 + data
    _game_data_changed_packet,        // data (at most 480): 8 + data
    _new_player_packet,               // player id (2), flags (2), name NUL, data: 12 + name + 1 + data
    _join_request_denied_packet,      // text NUL: 8 + text + 1
    _server_deleted_player_packet,    // player id (2): 10
    _game_data_packet,                // data: 8 + data
    _client_connection_closed_packet, // 8
    NUMBER_OF_NETWORK_PACKETS
};

enum : uint16_t { _sent_new_player_packet_to_owner_bit, NUMBER_OF_NEW_PLAYER_PACKET_FLAGS };
inline constexpr uint16_t _sent_new_player_packet_to_owner_flag = 1 << _sent_new_player_packet_to_owner_bit;

// Status kinds, built in host order for this machine's application and never sent.
enum : uint16_t {
    _player_added_packet_public,        // name (char[32]), player id (2) at 40, data at 42: 42 + data
    _player_deleted_packet_public,      // player id (2): 10
    _player_left_game_packet_public,    // 8
    _player_data_changed_packet_public, // player id (2), length (2), data: 12 + length
    _game_data_packet_public,           // length (2), data: 10 + length
    NUMBER_OF_PUBLIC_PACKETS
};

inline constexpr int32_t PLAYER_ADDED_PACKET_PUBLIC_DATA_OFFSET = 42;
inline constexpr int32_t PLAYER_DATA_CHANGED_PACKET_PUBLIC_DATA_OFFSET = 12;
inline constexpr int32_t GAME_DATA_PACKET_PUBLIC_DATA_OFFSET = 10;
inline constexpr int32_t NEW_PLAYER_PACKET_NAME_OFFSET = 12;
inline constexpr int32_t MAXIMUM_DENIAL_TEXT_LENGTH = 255;

enum : int16_t { _full_byteswap, _just_swap_header, _custom };

inline constexpr byte_swap_code player_id_packet_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1,
    _2byte, _2byte, _end_bs_array};
inline constexpr byte_swap_code new_player_packet_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1,
    _2byte, _2byte, _2byte, _end_bs_array};

// Each builder writes into a buffer of at least 4096 bytes in host order and returns messageLen; from and id are the
// sender's to fill.
int32_t build_join_request_packet(void *buffer, uint8_t to, const char *name, const char *password,
    const void *player_data, int32_t player_data_length);
int32_t build_player_data_changed_packet(void *buffer, uint8_t to, int16_t player_id, const void *data,
    int32_t data_length);
int32_t build_game_data_changed_packet(void *buffer, uint8_t to, const void *data, int32_t data_length);
int32_t build_new_player_packet(void *buffer, uint8_t to, int16_t player_id, const char *name, const void *data,
    int32_t data_length);
int32_t build_join_request_denied_packet(void *buffer, uint8_t to, const char *reason);
int32_t build_server_deleted_player_packet(void *buffer, uint8_t to, int16_t player_id);
int32_t build_game_data_packet(void *buffer, uint8_t to, const void *data, int32_t data_length);
int32_t build_client_connection_closed_packet(void *buffer, uint8_t to);
// Status messages, from 254.
int32_t build_player_added_packet_public(void *buffer, uint8_t to, const char *name, int16_t player_id,
    const void *data, int32_t data_length);
int32_t build_player_deleted_packet_public(void *buffer, uint8_t to, int16_t player_id);
int32_t build_player_left_game_packet_public(void *buffer, uint8_t to);
int32_t build_player_data_changed_packet_public(void *buffer, uint8_t to, int16_t player_id, const void *data,
    int32_t data_length);
int32_t build_game_data_packet_public(void *buffer, uint8_t to, const void *data, int32_t data_length);

// Readers of a converted message; every scan stays inside messageLen.
bool parse_join_request_packet(const void *packet, const char **name, const char **password, const void **player_data,
    int32_t *player_data_length);
// Null when the name has no NUL inside the message.
const char *get_name_from_new_player_packet(const void *packet);
const void *get_player_data_from_new_player_packet(const void *packet, int32_t *length);
const void *extract_player_data_from_packet(const void *packet, int32_t *length);
const void *extract_game_data_from_packet(const void *packet, int32_t *length);
// A 16-bit field of a converted message at offset.
int16_t packet_field(const void *packet, int32_t offset);

// Converts a message in place: to wire order when outgoing, to host order otherwise. Application messages go to the
// session's converter; library kinds above 7 are reported and left alone.
void byteswap_packet_norm(net_game_data *game, void *packet, bool outgoing);

} // namespace vesk
