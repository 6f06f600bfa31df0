// room_graphic_control.h: the room graphic item of the online lobby: an icon popup whose icons are the lobby's rooms,
// showing the current room with its player and game counts; choosing another room asks the lobby to change rooms.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr tag ROOM_GRAPHICS_TAG = make_tag("inrg");
// Sequences of the room graphics.
enum : int16_t {
    _sequence_room_graphics = 0, // a picture per room id
    _sequence_icons,
    _sequence_highlight,
};
// Bitmaps of _sequence_icons.
enum : int16_t {
    _bitmap_player_count_icon = 0,
    _bitmap_game_count_icon,
    _bitmap_popup_icon,
    _bitmap_ranked_room,
    _bitmap_tournament_room,
    _bitmap_films_room,
};
enum : word {
    _room_supports_recording_stream_flag = 1,
    _room_requires_recording_stream_flag = 2,
};
inline constexpr int16_t ROOM_GRAPHIC_COLUMNS = 2;
inline constexpr int16_t ROOM_GRAPHIC_ROWS = 12;
inline constexpr int16_t OFFSET_FROM_TOP = 2;
inline constexpr int16_t SPACE_FROM_RIGHT_EDGE = 23;
inline constexpr int16_t ROOM_STATS_WIDTH = 35;
inline constexpr int16_t ROOM_ICON_SEPARATION = 15;
inline constexpr int16_t ROOM_STATS_TEXT_HEIGHT = 14;
inline constexpr int16_t ROOM_STATS_ICON_WIDTH = 20;
inline constexpr int16_t SPACE_BETWEEN_ROOM_STATS = 1;

intptr_t room_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void set_room_graphic_bitmap(dialog_data *dialog, int16_t item_id, int16_t room_id);
int16_t get_current_room_graphic_id(dialog_data *dialog, int16_t item_id);
// Marks the item dirty only when one of the three differs from what is stored.
void set_current_room_counts(dialog_data *dialog, int16_t item_id, int16_t room_id, int16_t player_count,
    int16_t game_count);

// A room icon: its picture, dimmed when the room is full or gone (never the current room), its badges and counts.
void room_graphic_draw_icon(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t icon_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, boolean tracking, boolean highlighted);
// Whether the icon of a room may be chosen: the room exists and has room for another player.
boolean room_graphic_icon_enabled(int16_t room_id);

} // namespace vesk
