// room_graphic_control.cpp: the room graphic item. Every room graphic shares one record of the current room; its
// counts only decide whether the item needs drawing, the numbers drawn come from the room table.

#include "dialogs/room_graphic_control.h"

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/icon_popup_control.h"
#include "foundation/definitions.h"
#include "foundation/linux_utilities.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "metaserver/metaserver_lib.h"

namespace vesk {

// Turns the generic icon popup into a room chooser. The handler leaves creation, tracking and the
// other verbs to icon_popup_control_def_proc, installs the draw and enabled callbacks once the
// item exists, and follows a successful click with a request to change rooms. The room that
// request returns, not the icon picked, decides what the popup shows. set_current_room_counts
// fills the shared record, whose room id also exempts that room's icon from dimming.
static struct {
    int16_t room_id;
    int16_t player_count;
    int16_t game_count;
} current_room = {int16_t(NONE), 0, 0};

// Uses at-least rather than equality, so a room reported above the limit counts as full too.
static bool room_is_full(int16_t player_count)
{
    return player_count >= maximum_players_per_metaserver_room();
}

// The tests run left to right and stop at the first failure. The count is judged only after the
// lookup has succeeded; otherwise its starting 0 would pass for a room with space.
boolean room_graphic_icon_enabled(int16_t room_id)
{
    int16_t player_count = 0;
    return metaserver_room_available(room_id)
        && get_metaserver_room_data(room_id, &player_count, nullptr, nullptr, nullptr, nullptr, nullptr)
        && !room_is_full(player_count);
}

// Icons of rooms the table does not hold are hidden from the grid.
static void refresh_room_icons(dialog_data *dialog, int16_t item_id)
{
    // The smaller of the popup's icon count and the table's limit ends the loop, so neither side
    // is asked about an id beyond its own bound.
    int16_t count = get_icon_popup_maximum_count(dialog, item_id);
    if (maximum_metaserver_room_index() < count) count = maximum_metaserver_room_index();
    for (int16_t room_id = 0; room_id < count; ++room_id) {
        set_icon_popup_bitmaps_disabled_state(dialog, item_id, room_id, metaserver_room_available(room_id));
    }
}

// Paints in layers, later ones covering earlier ones: picture, frame, badges, counts, then the
// popup icon. A room the table cannot describe still gets its picture and frame, but the badges
// and counts are skipped because their values would be mere defaults.
void room_graphic_draw_icon(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t icon_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, boolean tracking, boolean highlighted)
{
    int16_t player_count = 0, game_count = 0, room_type = _unranked_room;
    word room_flags = 0;
    // True only when the room exists and its data was read. The fullness test and everything drawn
    // from the table depend on it.
    const bool known = metaserver_room_available(icon_index)
        && get_metaserver_room_data(icon_index, &player_count, &game_count, nullptr, nullptr, &room_type, &room_flags);
    // 1.
    const bool dimmed = icon_index != current_room.room_id && (!known || room_is_full(player_count));
    // 2.
    if (highlighted || dimmed) transparency = fixed_fraction((65536 - int32_t(transparency)) / 2);
    // 3.
    rectangle2d frame = *bounds;
    // For a highlighted or dimmed icon the transparency was remapped just above: 0 becomes (65536
    // - 0) / 2 = 32768, and 32768 becomes 16384. The call gets a copy of the rectangle, and later
    // layers start again from the untouched bounds.
    draw_bitmap_from_sequence(destination, collection_index, sequence_index, NONE, icon_index, &frame, clip,
        replacement_colors, transparency, 0, _draw_bitmap_right_justified_flag | _draw_bitmap_bottom_justified_flag, 0);
    // Drawn after the picture so that the outline stays visible on top of it.
    frame_rectangle_clipped(destination, &black, bounds, clip, 0, nullptr);
    // 4. and 7.
    if (known) {
        // Unranked rooms, and types not named here, give NONE and so get no badge.
        const int16_t badge = room_type == _ranked_room ? int16_t(_bitmap_ranked_room)
            : room_type == _tournament_room             ? int16_t(_bitmap_tournament_room)
                                                        : int16_t(NONE);
        if (badge != NONE) {
            frame = *bounds;
            // Badges pass 0 instead of the adjusted transparency, so dimming affects the picture
            // and the counts but not them.
            draw_bitmap_from_sequence(destination, collection_index, _sequence_icons, NONE, badge, &frame, clip,
                nullptr, 0, 0, _draw_bitmap_right_justified_flag | _draw_bitmap_bottom_justified_flag, 0);
        }
        // Both bits must be set: flags of 1 or 2 alone fail the test, 3 passes. The bitmap count
        // must also exceed the badge's index of 5, so a collection with fewer than six icons skips
        // it. It sits in the top right corner, clear of the ranked or tournament badge at the
        // bottom right.
        const word streams = _room_supports_recording_stream_flag | _room_requires_recording_stream_flag;
        if ((room_flags & streams) == streams
            && count_sequence_bitmaps(collection_index, _sequence_icons, _count_sequence_bitmaps)
                > _bitmap_films_room) {
            frame = *bounds;
            draw_bitmap_from_sequence(destination, collection_index, _sequence_icons, NONE, _bitmap_films_room, &frame,
                clip, nullptr, 0, 0, _draw_bitmap_right_justified_flag | _draw_bitmap_top_justified_flag, 0);
        }
        // 5.
        rectangle2d stats = {int16_t(bounds->top + OFFSET_FROM_TOP),
            int16_t(bounds->right - SPACE_FROM_RIGHT_EDGE - ROOM_STATS_WIDTH),
            int16_t(bounds->top + OFFSET_FROM_TOP + ROOM_STATS_TEXT_HEIGHT),
            int16_t(bounds->right - SPACE_FROM_RIGHT_EDGE)};
        const int16_t font = get_interface_font_index(0);
        const rgb_color pure_red = {65535, 0, 0, 0};
        // The room is known inside this block, so dimmed can only mean full, and red marks the
        // player count of a full room other than the current one.
        const struct {
            int16_t icon;
            int16_t count;
            const rgb_color *color;
        } lines[] = {{_bitmap_player_count_icon, player_count, dimmed ? &pure_red : &white},
            {_bitmap_game_count_icon, game_count, &white}};
        // With bounds top 0 and right 200, the player line spans 142 to 177 across and 2 to 16
        // down. The game line is the same box 15 lower, 17 to 31, leaving one pixel between them.
        for (const auto &line : lines) {
            frame = stats;
            draw_bitmap_from_sequence(destination, collection_index, _sequence_icons, NONE, line.icon, &frame, clip,
                nullptr, transparency, 0,
                _draw_bitmap_left_justified_flag | _draw_bitmap_respect_registration_point_flag, 0);
            rectangle2d text_box = stats;
            // Moves the text past the icon while the right edge stays put, leaving 35 - 15 = 20
            // pixels for the number.
            text_box.left = int16_t(text_box.left + ROOM_ICON_SEPARATION);
            char number[16];
            slprintf(number, sizeof(number), "%d", line.count);
            draw_string(destination, nullptr, &text_box, clip, font, -1, line.color, number,
                _draw_string_center_vertical_flag | _draw_string_shadow_flag, transparency);
            stats.top = int16_t(stats.top + ROOM_ICON_SEPARATION);
            stats.bottom = int16_t(stats.bottom + ROOM_ICON_SEPARATION);
        }
    }
    // 6.
    if (!tracking) {
        // The inset keeps the popup icon off the frame: a right edge of 200 becomes 190 before
        // right justification.
        frame = *bounds;
        frame.right = int16_t(frame.right - 10);
        frame.bottom = int16_t(frame.bottom - 3);
        draw_bitmap_from_sequence(destination, collection_index, _sequence_icons, NONE, _bitmap_popup_icon, &frame,
            clip, nullptr, 0, 0, _draw_bitmap_right_justified_flag, 0);
    }
}

intptr_t room_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb: {
        // The popup's own completion runs first, and the room settings are then applied on top of
        // it. Its result is returned unchanged on either path.
        intptr_t result = icon_popup_control_def_proc(verb, dialog, item_id, parameters);
        const int16_t collection = try_definition_tag_to_index(&collection_definitions, ROOM_GRAPHICS_TAG, false,
            false);
        // Without the room graphics collection the item stays a plain icon popup, with neither
        // callback installed.
        if (collection == NONE) return result;
        set_icon_popup_control_information(dialog, item_id, collection, _sequence_room_graphics, _sequence_highlight,
            NONE, 0, 0);
        set_icon_popup_is_metaserver_room_list(dialog, item_id, true);
        set_icon_popup_column_count(dialog, item_id, ROOM_GRAPHIC_COLUMNS);
        set_icon_popup_row_count(dialog, item_id, ROOM_GRAPHIC_ROWS);
        refresh_room_icons(dialog, item_id);
        set_icon_popup_draw_proc(dialog, item_id, room_graphic_draw_icon);
        set_icon_popup_icon_enabled_proc(dialog, item_id, room_graphic_icon_enabled);
        return result;
    }
    case _control_click_verb: {
        auto *data = static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, item_id));
        // The cookie confirms that the extra data really is an icon popup's before its fields are
        // used. On failure the click is dropped without reaching the popup code.
        if (!data || data->cookie != ICON_POPUP_COOKIE || !data->initialized) return 0;
        // Rooms can come and go between clicks, so the icons are matched to the table again before
        // the popup tracks the mouse.
        refresh_room_icons(dialog, item_id);
        intptr_t result = icon_popup_control_def_proc(verb, dialog, item_id, parameters);
        if (result) {
            // The returned room wins over the picked one: if room 5 is chosen and 3 comes back,
            // the popup is set to 3.
            int16_t entered = change_metaserver_room(dialog, item_id, get_icon_popup_value(dialog, item_id), 1);
            if (entered == NONE) {
                // No room shown: the popup keeps no position for an icon that is not there.
                data->original_icon_visible_index = int16_t(NONE);
                // The field above is written directly rather than through a setter, so the redraw
                // has to be requested here.
                set_dialog_item_dirty(dialog, item_id);
            } else {
                set_icon_popup_value(dialog, item_id, entered);
            }
        }
        return result;
    }
    default: return icon_popup_control_def_proc(verb, dialog, item_id, parameters);
    }
}

// Changes what the popup shows; unlike a click, it makes no request to change rooms and leaves
// current_room alone.
void set_room_graphic_bitmap(dialog_data *dialog, int16_t item_id, int16_t room_id)
{
    set_icon_popup_value(dialog, item_id, room_id);
}

// Reads the popup's value, not current_room, so the two can differ until both have been updated.
int16_t get_current_room_graphic_id(dialog_data *dialog, int16_t item_id)
{
    return get_icon_popup_value(dialog, item_id);
}

void set_current_room_counts(dialog_data *dialog, int16_t item_id, int16_t room_id, int16_t player_count,
    int16_t game_count)
{
    // Must be worked out before the assignment below, after which the record would always match
    // the arguments.
    const bool changed = current_room.room_id != room_id || current_room.player_count != player_count
        || current_room.game_count != game_count;
    current_room = {room_id, player_count, game_count};
    if (changed) set_dialog_item_dirty(dialog, item_id);
}

} // namespace vesk
