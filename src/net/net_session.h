// net_session.h: the session's records: one network game session of one application, its players as this machine
// knows them, and on the host the slots of the players it serves.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "net/message_queues.h"
#include "net/net_module_manager.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_NETWORK_PLAYERS = 16;
inline constexpr int32_t MAXIMUM_NETWORK_PLAYERS_ALLOWED = 128;
inline constexpr int32_t NETWORK_PLAYER_NAME_LENGTH = 31;
inline constexpr int32_t NETWORK_PASSWORD_LENGTH = 31;
inline constexpr int32_t NETWORK_GAME_NAME_LENGTH = 31;
inline constexpr int32_t NETWORK_GAME_TYPE = 31;
inline constexpr int32_t NETWORK_MESSAGE_LENGTH = 255;
inline constexpr int32_t MAXIMUM_ADDRESS_LENGTH = 12;
inline constexpr int32_t MAXIMUM_USER_GAME_DATA_SIZE = 480;
inline constexpr int32_t MAXIMUM_USER_PLAYER_DATA_SIZE = 4096;

// Milliseconds of the networking clock.
inline constexpr uint32_t JOIN_GAME_TIMEOUT = 15000;
inline constexpr uint32_t TICKS_BEFORE_OPENING_PROGRESS_DIALOG = 1000;
inline constexpr uint32_t DELETE_PLAYER_TIMEOUT = 10000;
inline constexpr uint32_t NET_EXIT_TIMEOUT = 10000;
inline constexpr uint32_t NET_DELETE_PLAYER_TIMEOUT = 5000;

enum : int16_t { _zorvex_service_provider, NUMBER_OF_SERVICE_PROVIDERS };

enum : int16_t {
    _net_down,
    _net_initialized,
    _net_up,
    _net_up_but_disconnected, // messages still received, nothing sent
    _net_coming_down,
    MAXIMUM_NET_STATES
};

enum : int16_t {
    _client_idle,
    _client_soliciting,
    _client_joining,
    _client_deleting_player,
    _client_refused,
    MAXIMUM_CLIENT_STATES
};

struct net_game_data;
struct net_message_header;

using net_packet_handler = void (*)(net_message_header *packet);
using net_byteswap_function = void (*)(net_message_header *packet, bool outgoing);
using net_progress_function = bool (*)(int16_t verb, const char *text, int32_t value);
using net_message_function = const char *(*)(int16_t index);
using net_allow_join_function = bool (*)(const void *player_data, int16_t length, char *refusal_text);

struct net_stats {
    uint32_t packets_resent;
    uint32_t packets_retried_over_limit;
    uint32_t packets_expired;
};

struct net_parameters {
    int32_t client_queue_size; // the host's slot queues, the size of the outgoing queue
    int16_t debug_level;
    int16_t player_userdata_size; // every player's opaque data is this long
};

struct net_player_data {
    char name[NETWORK_PLAYER_NAME_LENGTH + 1];
    int16_t player_id;
    word packet_start_identifier;
    uint32_t packets_received_bitfield;
    word unique_id;
    uint32_t waiting_count;
};

// The players in join order; fan-outs run in this order.
struct net_game_description_2 {
    char name[NETWORK_GAME_NAME_LENGTH + 1];
    char password[NETWORK_PASSWORD_LENGTH + 1];
    char game_type[NETWORK_GAME_TYPE + 1];
    int16_t player_count;
    net_player_data players[MAXIMUM_NETWORK_PLAYERS];
};

struct client_data {
    int16_t local_player_id; // 0 until the host gives one
    int16_t state;
    char *failure_reason; // the joining caller's text buffer
    word server_unique_id;
    PEndpointRef endpoint; // the connection to the host; none on the host
    char player_name[NETWORK_PLAYER_NAME_LENGTH + 1];
    net_game_description_2 game_desc;
};

enum : word { _server_player_logged_in_bit = 0 };
inline constexpr word _server_player_logged_in_flag = 1 << _server_player_logged_in_bit;

struct server_net_player_data {
    int16_t player_id; // NONE when the slot is free
    word flags;
    PEndpointRef endpoint; // none for the host's own player
    uint8_t player_data[MAXIMUM_USER_PLAYER_DATA_SIZE];
    circular_queue incoming_buffer; // "s incoming %d"
    circular_queue outgoing_buffer; // "s outgoing %d"
    uint32_t opened_at;             // networking clock when the connection was listed, for the join deadline
};

struct server_data {
    boolean advertising;
    boolean listening_endpoint_valid;
    PEndpointRef listening_endpoint;
    uint8_t game_data[MAXIMUM_USER_GAME_DATA_SIZE];
    int16_t game_data_length;
    int16_t next_player_id;
    net_game_description_2 game_desc; // the authoritative list, with the game's password
    server_net_player_data server_players[MAXIMUM_NETWORK_PLAYERS];
};

struct net_game_data {
    int16_t service_provider;
    int16_t state;
    net_packet_handler application_packet_handler;
    net_byteswap_function byteswap_function;
    net_progress_function progress_function;
    net_message_function message_function;
    net_allow_join_function allow_join_function;
    net_stats stats;
    net_parameters parameters;
    circular_queue incoming_buffer; // "client incoming"
    circular_queue outgoing_buffer; // "client outgoing"
    circular_queue status_buffer;   // "client status", host order
    client_data client;
    server_data *server; // only on the host
};

// The library's texts, by the index the message function is given; the texts are the application's.
enum : int16_t {
    _attempting_to_join_index,
    _user_cancelled_index,
    _timed_out_waiting_to_join_index,
    _firewall_or_net_connection_index,      // a format taking the error code
    _unable_to_open_listening_socket_index, // a format taking the error code
    _not_enough_memory_for_server_buffers_index,
    _not_enough_memory_for_server_structures_index,
    _failure_deleting_local_client_endpoint_index,
    _failure_deleting_server_connections_index,
    _game_requires_password_index,
    _incorrect_password_index,
    INTERNAL_NETWORK_MSG_COUNT
};
enum : int16_t { _no_modules_found_index };

// The progress display's verbs that a join uses.
enum : int16_t {
    _progress_open = 0,
    _progress_close = 3,
    _progress_idle = 4,    // true when the user cancelled
    _progress_set_bar = 5, // a fraction of 256
};

net_game_data *net_enter(int16_t service_provider, int32_t incoming_client_queue_size,
    int32_t outgoing_client_queue_size, net_packet_handler packet_handler, net_byteswap_function byteswap_function,
    int16_t player_userdata_size, net_progress_function progress_function, net_message_function message_function,
    net_allow_join_function allow_join_function);
// failure_reason holds at least NETWORK_MESSAGE_LENGTH + 1 characters.
bool create_game(net_game_data *game, PConfigRef config, const char *game_password, bool advertise,
    char *failure_reason);
bool join_game(net_game_data *game, PConfigRef config, const char *name, const char *password, const void *player_data,
    int16_t player_data_length, char *failure_reason, bool join_local_game);
void net_exit(net_game_data *game);
bool networking_active(const net_game_data *game);
bool networking_available(int16_t *failure_code);

int16_t net_get_local_player_id(const net_game_data *game);
bool net_i_am_the_server(const net_game_data *game);
int16_t net_get_player_count(const net_game_data *game);
int16_t net_player_id_to_player_index(const net_game_description_2 *game_desc, int16_t player_id);
int16_t net_player_index_to_player_id(const net_game_data *game, int16_t player_index);
void net_get_player_name(const net_game_data *game, int16_t player_id, char *name);
int16_t net_set_debug_status(net_game_data *game, int16_t level);
void set_net_state(net_game_data *game, int16_t state);
void net_set_maximum_players(net_game_data *game, int16_t count);
void net_allow_connections(net_game_data *game, bool allow);
bool net_get_allow_connections_state(const net_game_data *game);
void net_set_game_password(net_game_data *game, const char *password);
PEndpointRef net_get_listener_endpoint(const net_game_data *game);
const char *get_internal_network_message(const net_game_data *game, int16_t index);

} // namespace vesk
