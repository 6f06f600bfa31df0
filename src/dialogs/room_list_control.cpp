// room_list_control.cpp: the room list. The room table reports whether it changed since the last look, so the rows
// are only compared with it after a change.

#include "dialogs/room_list_control.h"

#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "metaserver/metaserver_lib.h"

namespace vesk {

// Keeps a generic list control filled with one fixed-size room_list_data record per room. The
// completion verb installs the row drawing, and the idle verb brings the rows into line with the
// room table whenever that reports a change. Rows are found by the room id stored in them, not by
// position, because adding and deleting rows can shift positions. Rows pass through read_row,
// which rejects a record of the wrong size, both in that comparison and when the selection is
// read.
static void draw_room_list_row(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags)
{
    if (!vassert_true(length == int16_t(sizeof(room_list_data)), "length==sizeof(struct room_list_data)")) return;
    // The bytes are copied into a local record, which settles alignment and lets the terminator be
    // forced without touching the list's own data. With it, %s cannot run past the 32-byte name.
    room_list_data row;
    memcpy(&row, data, sizeof(row));
    row.room_name[sizeof(row.room_name) - 1] = 0;
    rgb_color color;
    // Selection takes precedence over the enabled flag. The same variable carries the highlight
    // colour first and then the text colour, so the fill has to come before the second lookup.
    if (row_flags & _row_selected_flag) {
        get_dialog_color(&color, _dialog_color_list_highlight);
        fill_rectangle_clipped(destination, &color, row_bounds, clip, ROOM_LIST_HIGHLIGHT_TRANSPARENCY, nullptr);
        get_dialog_color(&color, _dialog_color_list_highlighted_text);
    } else {
        get_dialog_color(&color,
            (row_flags & _row_enabled_flag) ? _dialog_color_list_enabled_text : _dialog_color_list_disabled_text);
    }
    // Large enough for the longest row: 31 name characters, two spaces and two counts of up to six
    // characters make 45, plus the terminator.
    char text[64];
    slprintf(text, sizeof(text), "%s %d %d", row.room_name, row.player_count, row.game_count);
    draw_string(destination, nullptr, row_bounds, clip, font_id, -1, &color, text, 0, 0);
}

// The length goes in as the buffer's capacity, 38, and the read counts as good only if it is still
// 38 after the call. The record is cleared first, so no stale fields survive a short read.
static bool read_row(dialog_data *dialog, int16_t item_id, int16_t row, room_list_data *data)
{
    int16_t length = int16_t(sizeof(*data));
    *data = {};
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    return length == int16_t(sizeof(*data));
}

// Scans from the top and returns the first match. Unreadable rows are passed over rather than
// ending the search.
static int16_t find_room_row(dialog_data *dialog, int16_t item_id, int16_t room_id)
{
    const int16_t rows = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < rows; ++row) {
        room_list_data data;
        if (read_row(dialog, item_id, row, &data) && data.room_id == room_id) return row;
    }
    return int16_t(NONE);
}

// Walks room ids, not rows, and settles each id in one of three ways: add a missing row, update
// changed counts, or delete the row of a room that has gone.
static void sync_room_rows(dialog_data *dialog, int16_t item_id)
{
    const int room_count = metaserver_room_count();
    for (int16_t room_id = 0; room_id < room_count && room_id < MAXIMUM_METASERVER_ROOMS; ++room_id) {
        int16_t player_count = 0, game_count = 0;
        // A room whose data cannot be read counts as absent, so its row is removed too.
        const bool present = metaserver_room_available(room_id)
            && get_metaserver_room_data(room_id, &player_count, &game_count, nullptr, nullptr, nullptr, nullptr);
        // Looked up afresh for each id, since an add or delete on an earlier pass may have moved
        // the rows.
        const int16_t row = find_room_row(dialog, item_id, room_id);
        if (present && row == NONE) {
            room_list_data data = {};
            slprintf(data.room_name, sizeof(data.room_name), "Room %d", room_id);
            data.room_id = room_id;
            data.player_count = player_count;
            data.game_count = game_count;
            bitmap_add_data_to_list(dialog, item_id, &data, int16_t(sizeof(data)), 0, true);
        } else if (present) {
            room_list_data data;
            // The whole record is read first so that the name and id survive the write back. Equal
            // counts skip the write.
            if (read_row(dialog, item_id, row, &data)
                && (data.player_count != player_count || data.game_count != game_count)) {
                data.player_count = player_count;
                data.game_count = game_count;
                bitmap_set_listbox_row_data(dialog, item_id, row, &data, int16_t(sizeof(data)));
            }
        } else if (row != NONE) {
            bitmap_delete_listbox_row(dialog, item_id, row);
        }
    }
}

intptr_t room_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb:
        // The drawing, line height and flags are set before the list's own completion code runs,
        // so it already finds them in place.
        bitmap_set_list_draw_proc(dialog, item_id, draw_room_list_row);
        bitmap_set_list_line_height(dialog, item_id, get_font_line_height(get_interface_font_index(0)));
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag
                | _list_cant_lose_selection_flag),
            true);
        return list_control_def_proc(verb, dialog, item_id, parameters);
    // Answering 1 asks for idle calls; without them the rows would not follow the table.
    case _control_requires_idle_time_verb: return 1;
    case _control_idle_verb:
        if (metaserver_rooms_dirty()) sync_room_rows(dialog, item_id);
        return 0;
    default: return list_control_def_proc(verb, dialog, item_id, parameters);
    }
}

int32_t get_selected_room_identifier(dialog_data *dialog, int16_t item_id)
{
    int16_t row = NONE;
    // The row is preset to NONE, so a call that succeeds without supplying a row still reads as no
    // selection.
    if (!bitmap_get_listbox_selected_rows(dialog, item_id, &row) || row == NONE) return NONE;
    room_list_data data;
    if (!read_row(dialog, item_id, row, &data)) return NONE;
    // Going through uint16_t keeps the id of a real row within 0 to 65535: a stored -2 comes back
    // as 65534.
    return int32_t(uint16_t(data.room_id));
}

void select_room_by_identifier(dialog_data *dialog, int16_t item_id, int16_t room_id)
{
    const int16_t row = find_room_row(dialog, item_id, room_id);
    if (row != NONE) bitmap_select_list_item(dialog, item_id, row);
}

} // namespace vesk
