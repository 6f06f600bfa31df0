// chat_list_control.h: the chat list item of the lobbies: each message wrapped into rows as it is added, players'
// lines behind their name tags, directed, team and message-of-the-day lines on coloured bands, filled from the bottom.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;
struct bitmap_data;

enum : int16_t {
    _normal_chat_message_type = 0,
    _directed_chat_message_type,
    _motd_chat_message_type,
    _chat_message_continuation_type, // drawn as a message of the day without its band; never added here
    _team_chat_message_type,
    NUMBER_OF_CHAT_MESSAGE_TYPES
};

inline constexpr int MAXIMUM_CHAT_PLAYER_NAME_LENGTH = 31;
inline constexpr int CHAT_STRING_LENGTH = 256;
inline constexpr int16_t NAME_RECT_SIZE = 90;
inline constexpr int16_t SPACE_BETWEEN_NAME_AND_CHAT_TEXT = 6;
inline constexpr int16_t MAXIMUM_LINES_OF_CHAT_TEXT = 1024;
inline constexpr int16_t CHAT_TEXT_HORIZONTAL_INSET = 3;
inline constexpr int16_t CHAT_TEXT_VERTICAL_INSET = 1;
inline constexpr int16_t CHAT_VERTEX_COUNT = 6;
inline constexpr int16_t CHAT_LIST_HORIZONTAL_GUTTER = 1;
inline constexpr int16_t CHAT_LIST_VERTICAL_GUTTER = 4;
// What a line of a player's message gives up to the name tag, the space after it and the insets.
inline constexpr int16_t CHAT_NAME_TAG_ROOM = 122;
inline constexpr int16_t CHAT_MOTD_ROOM = 24;

struct chat_list_data {
    int16_t type;
    char player_name[MAXIMUM_CHAT_PLAYER_NAME_LENGTH + 1];
    rgb_color player_color;
    char message[CHAT_STRING_LENGTH]; // this one line, behind the style its message carried over
};

intptr_t chat_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void add_chat_text_full(dialog_data *dialog, int16_t item_id, int16_t type, const char *player_name,
    const rgb_color *player_color, const char *text, boolean from_local_player);
void reset_chat_text(dialog_data *dialog, int16_t item_id);

void draw_chat_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);

} // namespace vesk
