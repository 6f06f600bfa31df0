// game_messages.h: the game's ten message kinds on top of the session's header: their layouts, their conversion
// between host and wire order, and the builders and readers every sender and handler uses.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/new_game_data.h"
#include "net/message_queues.h"

namespace vesk {

struct net_game_description;

enum : uint16_t {
    _chat_packet,
    _command_packet,
    _configuration_packet,
    _player_sync_data_packet,
    _begin_sync_data_packet,
    _server_command_packet,
    _vesk_game_description_packet,
    _vesk_player_data_packet,
    _coop_vets_packet,
    _ping_packet,
    NUMBER_OF_VESK_PACKETS
};

enum : uint16_t { _sending_to_originator_bit, NUMBER_OF_VESK_PACKET_FLAGS };
inline constexpr uint16_t _sending_to_originator_flag = 1 << _sending_to_originator_bit;
enum : uint16_t { _player_sync_data_packet_destined_for_server_bit, NUMBER_OF_PLAYER_SYNC_DATA_PACKET_FLAGS };
inline constexpr uint16_t _player_sync_data_packet_destined_for_server_flag = 1
    << _player_sync_data_packet_destined_for_server_bit;
enum : int16_t {
    _team_chat_message,
    _directed_chat_message,
    _broadcast_chat_message,
    NUMBER_OF_VESK_CHAT_MESSAGE_TYPES
};
enum : int16_t { _start_sending_null_commands, _stop_sending_null_commands, NUMBER_OF_SERVER_COMMAND_VERBS };

inline constexpr int32_t MAXIMUM_CHAT_LENGTH = 255;
inline constexpr int32_t MAXIMUM_DATA_BETWEEN_PLAYERS = 512;
// Added to every byte of a chat text on the wire and taken off by the reader; machines must agree on it.
inline constexpr uint8_t CHAT_TEXT_OFFSET = 0x2B;

struct chat_appearance {
    char player_name[32];
    uint16_t red, green, blue, pad;
};
static_assert(sizeof(chat_appearance) == 40);

// Every fixed part is converted by its own table, which begins with the header's; texts, names and data never are.
struct chat_packet {
    net_message_header header;
    chat_appearance appearance;
    uint16_t flags;
    int16_t type;
    int16_t identifier;
    int16_t pad;
};
static_assert(sizeof(chat_packet) == 56);
struct configuration_packet {
    net_message_header header;
    uint16_t flags;
    int16_t item;
    int32_t param0;
};
static_assert(sizeof(configuration_packet) == 16);
struct player_sync_data_packet {
    net_message_header header;
    int16_t player_id_from;
    uint16_t flags;
};
static_assert(sizeof(player_sync_data_packet) == 12);
struct server_command_packet {
    net_message_header header;
    int16_t verb;
};
static_assert(sizeof(server_command_packet) == 10);
struct vesk_game_description_packet {
    net_message_header header;
    new_game_parameter_data parameters;
    uint32_t public_tags_checksum;
    uint32_t private_tags_checksum;
    uint32_t unused; // never converted
    uint16_t flags;
    uint8_t player_count;
    uint8_t unused_char;
};
static_assert(sizeof(vesk_game_description_packet) == 580);
struct vesk_set_player_data_packet {
    net_message_header header;
    int16_t player_id;
    uint16_t flags;
    int16_t data_length;
};
static_assert(sizeof(vesk_set_player_data_packet) == 14);
struct vesk_ping_packet {
    net_message_header header;
    uint32_t ping_time; // the pinging machine's clock, never converted: only that machine reads it back
};
static_assert(sizeof(vesk_ping_packet) == 12);

// Every buffer below holds MAXIMUM_SINGLE_PACKET_SIZE bytes.
void vesk_packet_byteswapping(net_message_header *packet, bool outgoing);

int32_t build_chat_packet(void *buffer, uint8_t to, const chat_appearance *appearance, uint16_t flags, int16_t type,
    int16_t identifier, const char *message);
// Still offset; the caller takes CHAT_TEXT_OFFSET off. Null when no terminated text lies inside the message.
const char *extract_text_from_chat_packet(const void *buffer);
// The text with the offset taken off, cut to the message and to length - 1 characters.
void read_chat_text(const void *buffer, char *text, int32_t length);

int32_t build_command_packet(void *buffer, uint8_t to, const void *command, int32_t command_length);
int32_t build_configuration_packet(void *buffer, uint8_t to, uint16_t flags, int16_t item, int32_t param0);
int32_t build_player_sync_data_packet(void *buffer, uint8_t to, int16_t player_id_from, uint16_t flags,
    const void *data, int32_t data_length);
const void *extract_player_sync_data(const void *buffer, int32_t *length);
int32_t build_begin_sync_data_packet(void *buffer, uint8_t to);
int32_t build_server_command_packet(void *buffer, uint8_t to, int16_t verb);
// Sets the has-password flag in desc when it has a password; the password itself is never sent.
int32_t build_vesk_game_description_packet(void *buffer, uint8_t to, net_game_description *desc);
// The names are read inside the message; desc keeps its own password. False for a message that does not hold both.
bool game_description_packet_to_net_game_description(const void *buffer, net_game_description *desc);
bool build_coop_vets_packet(void *buffer, uint8_t to, int16_t player_count, const new_player_data *players);
bool import_monster_initializers_from_coop_vets_packet(const void *buffer);
int32_t build_vesk_player_data_packet(void *buffer, uint8_t to, int16_t player_id, uint16_t flags, const void *data,
    int32_t length);
int32_t build_ping_packet(void *buffer, uint8_t to, const uint16_t *latencies, int16_t player_count);
int32_t build_pong_packet(void *buffer, const void *ping);
void extract_ping_packet_latencies(uint16_t *latencies, int16_t player_count, const void *packet);

} // namespace vesk
