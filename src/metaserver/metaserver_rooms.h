// metaserver_rooms.h: the lobby's room table (the rooms the login server listed and the server of each), changing
// room, the ranked room flag, and the chat record carried inside room data packets.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

enum : int16_t {
    _unranked_room = 0,
    _ranked_room,
    _tournament_room,
};

// Room ids run from 0 to 127; the table does not grow.
inline constexpr int16_t INITIAL_MAXIMUM_ROOMS = 128;
inline constexpr int16_t MAXIMUM_METASERVER_ROOMS = INITIAL_MAXIMUM_ROOMS;

struct room_data {
    uint32_t host; // IPv4 address in host order; 0 for the login server's host
    uint16_t port;
    int16_t player_count;
    int16_t game_count;
    int16_t room_type;
    word room_flags; // the recording stream flags of dialogs/room_graphic_control.h
};

// Every call taking a room id refuses one outside [0, maximum_metaserver_room_index()) with a logged assertion.
void initialize_metaserver_room_list();
void dispose_metaserver_room_list();
// An occupied entry keeps its room type; either way the table is marked dirty.
void add_or_change_metaserver_room(int16_t room_id, int16_t player_count, int16_t game_count, uint32_t host,
    uint16_t port, int16_t room_type, word room_flags);
void delete_metaserver_room(int16_t room_id); // leaves the dirty mark as it is
boolean get_metaserver_room_data(int16_t room_id, int16_t *player_count, int16_t *game_count, uint32_t *host,
    uint16_t *port, int16_t *room_type, word *room_flags);
boolean metaserver_room_available(int16_t room_id);
// The next occupied entry after current_room_id (or after 0 from NONE) in the direction, wrapping; NONE when empty.
int16_t next_metaserver_room(int16_t current_room_id, boolean forward);
int metaserver_room_count();
int16_t maximum_metaserver_room_index();
void set_maximum_players_per_metaserver_room(int16_t limit);
int16_t maximum_players_per_metaserver_room();
// Whether a room was added or changed since the last call; the call clears the mark.
boolean metaserver_rooms_dirty();

// Enters room_id, or else the following rooms in the direction, dropping each whose server refuses; the room
// entered, NONE when none is left. With a lobby dialog, its lists are emptied and the given item marked dirty.
int16_t change_metaserver_room(dialog_data *dialog, int16_t item_id, int16_t room_id, boolean forward);
boolean current_metaserver_room_is_ranked();
void reset_current_metaserver_room_ranked_guess(boolean guess);

// ---------- room chat, carried raw in room broadcast and directed data; big-endian on the wire

enum : int16_t {
    _vesk_metaserver_chat_packet = 0,
    NUMBER_OF_VESK_METASERVER_PACKETS,
};
enum : word {
    _chat_message_directed_flag = 1,
};

struct vesk_metaserver_header {
    int16_t type;
    int16_t length; // of the whole record
};
static_assert(sizeof(vesk_metaserver_header) == 4);

struct vesk_metaserver_chat_data {
    vesk_metaserver_header header;
    rgb_color color; // its flags word stays in the sender's byte order
    word flags;
    word pad;
    uint32_t player_id;
    uint32_t selected_player_id; // NONE when the line is for the room
};
static_assert(sizeof(vesk_metaserver_chat_data) == 24);

// Room for the longest lobby name and chat line, each with its terminator; longer ones are cut to fit.
inline constexpr int32_t MAXIMUM_METASERVER_CHAT_NAME_SIZE = 32;
inline constexpr int32_t MAXIMUM_METASERVER_CHAT_TEXT_SIZE = 256;
struct vesk_metaserver_chat_packet {
    vesk_metaserver_chat_data data;
    char strings[MAXIMUM_METASERVER_CHAT_NAME_SIZE + MAXIMUM_METASERVER_CHAT_TEXT_SIZE];
};

// Writes the record in host order and gives its length.
int16_t build_vesk_metaserver_chat_packet(vesk_metaserver_chat_packet *record, const rgb_color *color, word flags,
    uint32_t player_id, uint32_t selected_player_id, const char *player_name, const char *message);
// Converts the 24-byte head of a chat record in place (outgoing: host to wire); other record types are left alone.
void byteswap_metaserver_packet(void *record, boolean outgoing);
// Copies a record that arrived (length bytes, wire order) into record and converts it to host order; false, with
// record untouched, unless it is a chat record whose length matches and whose two texts end inside it.
boolean read_vesk_metaserver_chat_packet(vesk_metaserver_chat_packet *record, const void *data, int32_t length);
// The texts of a record built or read above; "" for a record of another type.
const char *extract_message_from_vesk_metaserver_chat_packet(const vesk_metaserver_chat_packet *record);
const char *extract_player_name_from_vesk_metaserver_chat_packet(const vesk_metaserver_chat_packet *record);

// ---------- test seams: rooms as the lobby would have listed them, servers that refuse, the last change

struct metaserver_room_entry {
    boolean used;
    int16_t player_count;
    int16_t game_count;
    uint32_t host;
    uint16_t port;
    int16_t room_type;
    word room_flags;
};
// Puts the entry exactly (null empties the slot); either way the table is marked dirty, so lists resync.
void set_metaserver_room_entry(int16_t room_id, const metaserver_room_entry *entry);
// Rooms 0 .. count - 1 in the table, empty, the others none.
void set_metaserver_rooms_for_tests(int room_count);
// The server of that room refuses (or again takes) a room login.
void set_metaserver_room_reachable(int16_t room_id, boolean reachable);
struct metaserver_room_change_request {
    int32_t count;
    int16_t room_id;
    int16_t direction; // +1 forward, -1 backward
    int16_t room_entered;
};
metaserver_room_change_request get_metaserver_room_change_request();
// A fresh table of 128 empty rooms, the usual limit per room, no change asked, not ranked, marked dirty.
void reset_metaserver_rooms_for_tests();

} // namespace vesk
