// icon_popup_control.cpp: the icon popup item. The visible list holds the icon indexes a caller has not hidden, in
// ascending order; the chosen icon is kept as a position in it, so hiding or showing icons looks the position up
// again by the icon. The item's bounds grow to the open grid for the length of a press.

#include "dialogs/icon_popup_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "metaserver/metaserver_lib.h"
#include "world/world.h"

namespace vesk {

// Implements a popup that shows one chosen icon when closed and a grid of the visible icons while
// the mouse button is held. Creation allocates a zeroed record, and clicks and drawing do nothing
// until set_icon_popup_control_information has found the icon size and built the visible list. A
// press opens the grid, movement updates the highlighted place, and release turns that place into
// a new choice. Hit testing and drawing share the same cell layout and the same mapping from place
// to visible position. Changes to columns, rows or visible icons recompute the open bounds.
static icon_popup_control_data *popup_of(dialog_data *dialog, int16_t item_id)
{
    auto *data = static_cast<icon_popup_control_data *>(dialog ? get_dialog_item_extra_data(dialog, item_id) : nullptr);
    if (!vesk_assert_true(data)) return nullptr;
    if (data->cookie != ICON_POPUP_COOKIE) {
        assertion_failed(_assertion_plain, __FILE__, __LINE__, "data->cookie==ICON_POPUP_COOKIE", nullptr);
        return nullptr;
    }
    return data;
}

// Hit tests, cell layout and drawing all measure from this rectangle, so the tracking flag has to
// change together with the item's bounds in the dialog.
static const rectangle2d &current_bounds(const icon_popup_control_data *data)
{
    return data->tracking ? data->tracking_bounds : data->idle_bounds;
}

// The open grid keeps the top left corner of the closed item and grows right and down. Separation
// lies between cells only, hence one is taken off: 3 rows of height 20 with separation 4 need 3 *
// 24 - 4 = 68, plus a border on both sides. row_count comes from the caller and is not derived
// from the number of icons.
static void compute_tracking_bounds(icon_popup_control_data *data)
{
    int32_t rows = data->row_count;
    if (data->is_metaserver_room_list) {
        // For a room list, row_count is the upper limit and 1 the lower. With 2 columns and 5
        // rooms this gives 6 / 2 = 3 rows, or 2 if row_count is 2.
        int32_t fitting = (metaserver_room_count() + 1) / data->column_count;
        rows = fitting < rows ? fitting : rows;
        if (rows < 1) rows = 1;
    }
    rectangle2d &bounds = data->tracking_bounds;
    bounds.top = data->idle_bounds.top;
    bounds.left = data->idle_bounds.left;
    bounds.bottom = int16_t(
        bounds.top + rows * (data->icon_separation + data->icon_height) - data->icon_separation + 2 * BORDER_WIDTH);
    bounds.right = int16_t(bounds.left + data->column_count * (data->icon_separation + data->icon_width)
        - data->icon_separation + 2 * BORDER_WIDTH);
}

// Swaps the chosen icon with the first one, so the choice sits at place 0, where the closed item
// draws it. With position 3 chosen out of five, places 0 to 4 show positions 3, 1, 2, 0, 4. The
// other icons stay put.
int16_t icon_popup_visible_position_at_place(const icon_popup_control_data *data, int16_t place)
{
    if (place == 0) return data->original_icon_visible_index;
    if (place == data->original_icon_visible_index) return 0;
    return place;
}

// Places fill the grid row by row: with 3 columns, place 5 is in column 2 of row 1, counting from
// 0. The division relies on column_count being at least 1, which creation and both places that set
// it ensure. Closed and open bounds share a corner, so place 0 does not move when the grid opens.
rectangle2d icon_popup_cell_bounds(const icon_popup_control_data *data, int16_t place)
{
    const rectangle2d &bounds = current_bounds(data);
    rectangle2d cell;
    cell.left = int16_t(
        bounds.left + BORDER_WIDTH + (place % data->column_count) * (data->icon_separation + data->icon_width));
    cell.top = int16_t(
        bounds.top + BORDER_WIDTH + (place / data->column_count) * (data->icon_separation + data->icon_height));
    cell.right = int16_t(cell.left + data->icon_width);
    cell.bottom = int16_t(cell.top + data->icon_height);
    return cell;
}

// The icon at a visible position, NONE outside the list (a chosen icon that was just hidden may point past it).
static int16_t visible_icon(const icon_popup_control_data *data, int16_t position)
{
    if (position < 0 || position >= data->visible_icon_count) return NONE;
    return data->visible_icon_indexes[position];
}

// Linear search for an icon's position. A hidden icon gives NONE, and so does asking for NONE
// itself, since the list holds no negative index.
static int16_t find_visible_position(const icon_popup_control_data *data, int16_t icon_index)
{
    for (int16_t position = 0; position < data->visible_icon_count; ++position) {
        if (data->visible_icon_indexes[position] == icon_index) return position;
    }
    return NONE;
}

// Without a callback every real icon can be picked. NONE is refused before the callback could see
// it.
static bool icon_enabled(const icon_popup_control_data *data, int16_t icon_index)
{
    return icon_index != NONE && (!data->enabled_proc || data->enabled_proc(icon_index));
}

// Handles one click call, which may be a press, a movement with the button down, or the release.
// The result is true only when the chosen icon has changed, which can happen on release alone.
static intptr_t track_press(dialog_data *dialog, int16_t item_id, icon_popup_control_data *data,
    const action_data *action)
{
    // 1.
    int16_t chosen = visible_icon(data, data->original_icon_visible_index);
    if (test_action_flag(action, _left_mouse_down_bit)) {
        // 2.
        const rectangle2d &bounds = current_bounds(data);
        // Starting from the old highlight means that a pointer between two cells, or over an icon
        // that may not be picked, leaves the last valid highlight in place. Leaving the bounds
        // clears it, so releasing outside keeps the old choice.
        int16_t highlight = data->highlighted_icon_place;
        if (point2d_in_rectangle2d(&bounds, &action->pointer)) {
            for (int16_t place = 0; place < data->visible_icon_count; ++place) {
                rectangle2d cell = icon_popup_cell_bounds(data, place);
                if (point2d_in_rectangle2d(&cell, &action->pointer)
                    && icon_enabled(data, visible_icon(data, icon_popup_visible_position_at_place(data, place)))) {
                    highlight = place;
                    break;
                }
            }
        } else {
            highlight = NONE;
        }
        if (highlight != data->highlighted_icon_place) {
            data->highlighted_icon_place = highlight;
            set_dialog_item_dirty(dialog, item_id);
        }
        // The first call with the button down opens the grid. The hit test above still used the
        // closed bounds, so that press is judged against the closed item's area.
        if (!data->tracking) {
            set_dialog_item_bounds(dialog, item_id, &data->tracking_bounds);
            data->tracking = true;
            set_dialog_item_dirty(dialog, item_id);
        }
    } else if (data->tracking) {
        // 3.
        if (data->highlighted_icon_place != NONE) {
            // The place is translated while the old choice is still stored, because the swap
            // depends on it. With position 3 chosen, releasing on place 3 selects position 0, and
            // releasing on place 0 selects position 3 again.
            data->original_icon_visible_index = icon_popup_visible_position_at_place(data,
                data->highlighted_icon_place);
        }
        data->highlighted_icon_place = NONE;
        set_dialog_item_bounds(dialog, item_id, &data->idle_bounds);
        data->tracking = false;
        set_dialog_item_dirty(dialog, item_id);
    }
    // 4.
    return visible_icon(data, data->original_icon_visible_index) != chosen;
}

static void draw_popup(bitmap_data *destination, const control_data *control, icon_popup_control_data *data)
{
    // 1.
    fixed_fraction transparency = (control->flags & _control_is_disabled_flag) ? DISABLED_CONTROL_TRANSPARENCY
                                                                               : ACTIVE_CONTROL_TRANSPARENCY;
    // 2.
    if (data->is_metaserver_room_list && data->tracking) compute_tracking_bounds(data);
    // Taken after the recomputation above, so an open room list is drawn with the present number
    // of rooms.
    rectangle2d bounds = current_bounds(data);
    // 3.
    if (data->background_collection_index != NONE) {
        static const int16_t part_map[NUMBER_OF_TILE_RECTANGLE_STATES] = {0, 1, 2, -1, 4, 5, 6, 7, 8};
        tile_and_bevel_rectangle(destination, data->background_collection_index, data->background_sequence_index, NONE,
            &bounds, nullptr, nullptr, transparency, 0, part_map);
    }
    // 4.
    if (!data->tracking && data->popup_icon_collection_index != NONE) {
        rectangle2d arrow = bounds;
        draw_bitmap_from_sequence(destination, data->popup_icon_collection_index, data->popup_icon_sequence_index, NONE,
            0, &arrow, nullptr, data->replacement_colors, transparency, 0,
            _draw_bitmap_right_justified_flag | _draw_bitmap_respect_registration_point_flag, 0);
    }
    // 5.
    int16_t places = data->tracking ? data->visible_icon_count : int16_t(data->visible_icon_count ? 1 : 0);
    // When closed, the loop runs once, for place 0, which maps to the chosen icon; when open, it
    // covers each visible icon.
    for (int16_t place = 0; place < places; ++place) {
        int16_t icon_index = visible_icon(data, icon_popup_visible_position_at_place(data, place));
        // The chosen position can lie past the end after the last icon was hidden; nothing is
        // drawn for it then.
        if (icon_index == NONE) continue;
        rectangle2d cell = icon_popup_cell_bounds(data, place);
        bool highlighted = place == data->highlighted_icon_place;
        if (highlighted) {
            // The highlight goes down before the icon so that the icon appears on top. Without a
            // highlight sequence the cell is filled with white instead.
            if (data->highlight_sequence_index == NONE) {
                const rgb_color white = {65535, 65535, 65535, 0};
                fill_rectangle_clipped(destination, &white, &cell, nullptr, transparency, nullptr);
            } else {
                rectangle2d frame = cell;
                draw_bitmap_from_sequence(destination, data->collection_index, data->highlight_sequence_index, NONE, 0,
                    &frame, &cell, nullptr, transparency, 0,
                    _draw_bitmap_right_justified_flag | _draw_bitmap_bottom_justified_flag, 0);
            }
        }
        // draw_proc needs no null test: creation sets the default, and the setter replaces null
        // with it.
        data->draw_proc(destination, data->collection_index, data->icons_sequence_index, icon_index, &cell, &cell,
            data->replacement_colors, transparency, data->tracking, highlighted);
    }
}

intptr_t icon_popup_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        // Zeroed memory leaves initialized and tracking false and the visible list null, so an
        // item without icon information can be clicked, drawn or disposed of.
        auto *created = static_cast<icon_popup_control_data *>(calloc(1, sizeof(icon_popup_control_data)));
        if (!created) return 0;
        created->cookie = ICON_POPUP_COOKIE;
        created->idle_bounds = static_cast<param_control_new_verb *>(parameters)->definition->bounds;
        created->background_collection_index = created->popup_icon_collection_index =
            dialog_elements_collection_index();
        created->background_sequence_index = _dialog_elements_sequence_icon_popup_frame;
        created->popup_icon_sequence_index = _dialog_elements_sequence_icon_popup_arrow;
        created->highlighted_icon_place = NONE;
        // One column from the start keeps the divisions by column_count valid before any icons are
        // set.
        created->column_count = 1;
        created->draw_proc = default_icon_draw_proc;
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_dispose_verb: {
        auto *data = static_cast<icon_popup_control_data *>(
            static_cast<param_control_dispose_verb *>(parameters)->data);
        // The visible list belongs to the record and is freed first, while the record can still be
        // read. A null record is accepted.
        if (data) free(data->visible_icon_indexes);
        free(data);
        return 0;
    }
    case _control_click_verb: {
        auto *data = static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, item_id));
        if (!data || !data->initialized) return 0;
        return track_press(dialog, item_id, data, static_cast<param_control_click_verb *>(parameters)->action);
    }
    case _control_draw_verb: {
        // The control itself is looked up, not just its data, because drawing also reads its
        // disabled flag.
        control_data *control = find_control(dialog, item_id);
        auto *data = control ? static_cast<icon_popup_control_data *>(control->extra_data) : nullptr;
        if (data && data->initialized) {
            draw_popup(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, control, data);
        }
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// The size of frame 0 of a sequence; false when it has none.
static bool first_frame_size(int16_t collection_index, int16_t sequence_index, int16_t *width, int16_t *height)
{
    // The outputs are written only on success, so a failed try leaves the sizes as they were for
    // the next sequence tried.
    if (sequence_index == NONE || !verify_sequence_index(collection_index, sequence_index)
        || count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_bitmaps) < 1) {
        return false;
    }
    const bitmap_data *bitmap = get_sequence_bitmap(collection_index, sequence_index, NONE, 0);
    if (!bitmap) return false;
    *width = bitmap->width;
    *height = bitmap->height;
    return true;
}

// Sets up the icons and can be called again, which rebuilds the visible list with every icon shown
// and recomputes the column count. Hide icons or set a different column count after this call, not
// before. The row count, the room list flag and the callbacks are kept.
void set_icon_popup_control_information(dialog_data *dialog, int16_t item_id, int16_t collection_index,
    int16_t icons_sequence_index, int16_t highlight_sequence_index, int16_t popup_arrow_sequence_index,
    int16_t original_icon_index, int16_t icon_separation)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data || !verify_sequence_index(collection_index, icons_sequence_index)) return;
    data->collection_index = collection_index;
    data->icons_sequence_index = icons_sequence_index;
    data->highlight_sequence_index = highlight_sequence_index;
    data->popup_arrow_sequence_index = popup_arrow_sequence_index;
    // An icon index can serve directly as a position here, because the list built below shows
    // every icon and maps each position to itself.
    data->original_icon_visible_index = original_icon_index;
    data->icon_separation = icon_separation;
    data->dialog = dialog;
    data->dialog_item_index = item_id;
    data->highlighted_icon_place = NONE;

    // The highlight frame sets the cell size when it has one; the first icon is measured only as a
    // fallback. If neither can be measured, the item stays uninitialized.
    bool sized = first_frame_size(collection_index, highlight_sequence_index, &data->icon_width, &data->icon_height)
        || first_frame_size(collection_index, icons_sequence_index, &data->icon_width, &data->icon_height);
    rectangle2d &idle = data->idle_bounds;
    // If either side is too small for one icon with its borders, both sides are set to that exact
    // size; otherwise the dialog's own bounds stay.
    if (idle.right - idle.left < data->icon_width + 2 * BORDER_WIDTH
        || idle.bottom - idle.top < data->icon_height + 2 * BORDER_WIDTH) {
        idle.right = int16_t(idle.left + data->icon_width + 2 * BORDER_WIDTH);
        idle.bottom = int16_t(idle.top + data->icon_height + 2 * BORDER_WIDTH);
    }

    int32_t count = count_sequence_bitmaps(collection_index, icons_sequence_index, _count_sequence_bitmaps);
    data->icon_count = int16_t(count < 0 ? 0 : count > INT16_MAX ? INT16_MAX : count);
    free(data->visible_icon_indexes);
    // The extra entry avoids a request for 0 bytes when there are no icons, which could return
    // null and look like a failed allocation. If the allocation does fail, the visible count
    // becomes 0 and the list is not read.
    data->visible_icon_indexes = static_cast<int16_t *>(malloc(sizeof(int16_t) * size_t(data->icon_count + 1)));
    data->visible_icon_count = data->visible_icon_indexes ? data->icon_count : int16_t(0);
    for (int16_t i = 0; i < data->visible_icon_count; ++i) data->visible_icon_indexes[i] = i;
    // The whole square root gives a roughly square grid: 10 icons give 3 columns, subject to the
    // maximum.
    int16_t columns = int16_t(isqrt(uint32_t(data->icon_count)));
    data->column_count = columns < 1 ? int16_t(1) : columns > MAXIMUM_COLUMN_COUNT ? MAXIMUM_COLUMN_COUNT : columns;
    compute_tracking_bounds(data);
    data->initialized = sized;
    data->tracking = false;
}

// Counts every icon of the sequence up to the int16_t limit, hidden ones included.
int16_t get_icon_popup_maximum_count(dialog_data *dialog, int16_t item_id)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    return data ? data->icon_count : int16_t(0);
}

void set_icon_popup_column_count(dialog_data *dialog, int16_t item_id, int16_t count)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    data->column_count = count < 1 ? int16_t(1) : count > MAXIMUM_COLUMN_COUNT ? MAXIMUM_COLUMN_COUNT : count;
    compute_tracking_bounds(data);
}

void set_icon_popup_row_count(dialog_data *dialog, int16_t item_id, int16_t count)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    // A negative count becomes 0. For a room list, the bounds still get at least one row.
    data->row_count = count < 0 ? int16_t(0) : count;
    compute_tracking_bounds(data);
}

void set_icon_popup_is_metaserver_room_list(dialog_data *dialog, int16_t item_id, boolean is_room_list)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    data->is_metaserver_room_list = is_room_list;
    compute_tracking_bounds(data);
}

// Returns the icon index, not its position in the visible list. NONE comes back for an invalid
// item or when the chosen position is past the end.
int16_t get_icon_popup_value(dialog_data *dialog, int16_t item_id)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    return data ? visible_icon(data, data->original_icon_visible_index) : int16_t(NONE);
}

void set_icon_popup_value(dialog_data *dialog, int16_t item_id, int16_t value)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    // The value is an icon index: with icons 0, 2 and 5 visible, 5 selects position 2. A hidden
    // icon leaves the choice as it was.
    int16_t position = find_visible_position(data, value);
    if (position != NONE) data->original_icon_visible_index = position;
    set_dialog_item_dirty(dialog, item_id);
}

void set_icon_popup_replacement_colors(dialog_data *dialog, int16_t item_id, const rgb_color *colors, int16_t count)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    // Colors are accepted only after the icon information has been set. Extra colors are dropped,
    // and entries beyond count keep their earlier values.
    if (!data || !data->initialized || !colors || count <= 0) return;
    if (count > MAXIMUM_ICON_POPUP_REPLACEMENT_COLORS) count = MAXIMUM_ICON_POPUP_REPLACEMENT_COLORS;
    memcpy(data->replacement_colors, colors, sizeof(rgb_color) * size_t(count));
    set_dialog_item_dirty(dialog, item_id);
}

// Despite the name, this removes an icon from the visible list or puts it back; whether a visible
// icon can be picked is up to the enabled callback. Asking for the state an icon already has
// leaves the list unchanged.
void set_icon_popup_bitmaps_disabled_state(dialog_data *dialog, int16_t item_id, int16_t bitmap_index, boolean enabled)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    if (bitmap_index < 0 || bitmap_index >= data->icon_count) {
        assertion_failed(_assertion_plain, __FILE__, __LINE__, "bitmap_index>=0 && bitmap_index<data->icon_count",
            nullptr);
        return;
    }
    if (!vesk_assert_true(data->visible_icon_indexes)) return;
    // Remembered as an icon before the list shifts, since positions after the change may name
    // other icons.
    int16_t chosen = visible_icon(data, data->original_icon_visible_index);
    int16_t position = find_visible_position(data, bitmap_index);
    int16_t *list = data->visible_icon_indexes;
    if (enabled && position == NONE) {
        // Finds the first larger icon and inserts before it, keeping the list ascending. Putting 1
        // back into 0, 2, 3 moves two entries up. Each icon occurs once at most, so the list never
        // outgrows its allocation.
        int16_t at = 0;
        while (at < data->visible_icon_count && list[at] < bitmap_index) ++at;
        memmove(list + at + 1, list + at, sizeof(int16_t) * size_t(data->visible_icon_count - at));
        list[at] = bitmap_index;
        ++data->visible_icon_count;
    } else if (!enabled && position != NONE) {
        memmove(list + position, list + position + 1,
            sizeof(int16_t) * size_t(data->visible_icon_count - position - 1));
        --data->visible_icon_count;
    }
    compute_tracking_bounds(data);
    // With 0, 1, 2, 3 visible and 3 chosen, hiding 1 moves the choice from position 3 to 2. If the
    // chosen icon itself is hidden, the position stays: it then names the next icon, or none if it
    // was the last.
    int16_t found = find_visible_position(data, chosen);
    if (found != NONE) data->original_icon_visible_index = found;
    set_dialog_item_dirty(dialog, item_id);
}

void set_icon_popup_draw_proc(dialog_data *dialog, int16_t item_id, icon_popup_draw_proc draw_proc)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    // Null puts the default drawing back, so drawing can call the pointer directly.
    data->draw_proc = draw_proc ? draw_proc : default_icon_draw_proc;
    set_dialog_item_dirty(dialog, item_id);
}

// Null makes every visible icon selectable. The callback is consulted while tracking the mouse;
// set_icon_popup_value does not ask it.
void set_icon_popup_icon_enabled_proc(dialog_data *dialog, int16_t item_id, icon_popup_enabled_proc enabled_proc)
{
    icon_popup_control_data *data = popup_of(dialog, item_id);
    if (!data) return;
    data->enabled_proc = enabled_proc;
    set_dialog_item_dirty(dialog, item_id);
}

// Draws the icon the same way whether the grid is open or the cell is highlighted; those two
// arguments are for callbacks that need them. The frame is a copy, so the caller's cell, which
// also serves as the clip, stays as it was.
void default_icon_draw_proc(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t icon_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, boolean /*tracking*/, boolean /*highlighted*/)
{
    rectangle2d frame = *bounds;
    draw_bitmap_from_sequence(destination, collection_index, sequence_index, NONE, icon_index, &frame, clip,
        replacement_colors, transparency, 0, _draw_bitmap_respect_registration_point_flag, 0);
}

} // namespace vesk
