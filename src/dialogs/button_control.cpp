// button_control.cpp: buttons, checkboxes and radio buttons, three kinds over one record.

#include "dialogs/button_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Clamps to 0..65535, then for a disabled control takes away half of the opacity that is left: 0
// becomes 32768, and 32768 becomes 49152. A result of 65535 counts as invisible, and draw_button
// then draws nothing.
fixed control_drawing_transparency(fixed transparency, bool disabled)
{
    int64_t t = std::clamp<int64_t>(transparency, 0, 65535);
    if (disabled) t += (65536 - t) / 2;
    return fixed(std::min<int64_t>(t, 65535));
}

// First half of a pair: saves the pixels under the area so that the caller can draw opaquely,
// after which end_see_through_drawing blends the saved pixels back. Both calls must get the same
// record and the same destination. When nothing is saved, whether for transparency 0, an area off
// the bitmap or a failed allocation, the drawing simply stays opaque.
void begin_see_through_drawing(see_through_drawing *drawing, bitmap_data *destination, const rectangle2d *area,
    fixed transparency)
{
    *drawing = {nullptr, {}, std::clamp<fixed>(transparency, 0, 65535)};
    if (drawing->transparency == 0 || !destination || !area) return;
    rectangle2d &kept = drawing->area;
    // The area is clipped to the bitmap before it is used for row and column addresses. An area
    // from -5 to 20 across keeps columns 0 to 20, and one wholly outside comes out empty or
    // inverted and is dropped below.
    kept.top = std::max<int16_t>(area->top, 0);
    kept.left = std::max<int16_t>(area->left, 0);
    kept.bottom = std::min<int16_t>(area->bottom, destination->height);
    kept.right = std::min<int16_t>(area->right, destination->width);
    if (kept.bottom <= kept.top || kept.right <= kept.left) return;
    const int16_t width = int16_t(kept.right - kept.left), height = int16_t(kept.bottom - kept.top);
    drawing->saved = new_bitmap(width, height, 0, destination->encoding, 0);
    if (!drawing->saved) return;
    // The upshift turns pixels into bytes: with an upshift of 1, a row 16 pixels wide is 32 bytes.
    // The saved bitmap has the destination's encoding, so rows can be copied as raw bytes.
    const size_t row_bytes = size_t(width) << destination->pixel_upshift;
    for (int16_t y = 0; y < height; ++y) {
        memcpy(drawing->saved->row_addresses[y],
            destination->row_addresses[kept.top + y] + (size_t(kept.left) << destination->pixel_upshift), row_bytes);
    }
}

void end_see_through_drawing(see_through_drawing *drawing, bitmap_data *destination)
{
    // Nothing was saved when begin_see_through_drawing returned early, so what was drawn is left
    // as it is.
    if (!drawing->saved) return;
    // The old pixels over the new at the complement: the new show at the drawing's transparency.
    const point2d at = {drawing->area.left, drawing->area.top};
    // A drawing at transparency 16384 gives a complement of 49152: the old pixels return at a
    // quarter of their strength and three quarters of the new ones remain.
    const fixed_fraction complement = fixed_fraction(std::min<fixed>(65536 - drawing->transparency, 65535));
    copy_bitmap(destination, &at, drawing->saved, &drawing->area, nullptr, complement, get_transparency_table(0));
    free(drawing->saved);
    // Cleared so that ending the same drawing twice neither blends again nor frees the bitmap
    // twice.
    drawing->saved = nullptr;
}

int16_t dialog_elements_collection_for_controls()
{
    // Without loaded collection definitions there is nothing to search. NONE then travels through
    // set_shape, which leaves the button with no states, so it is neither drawn nor stepped by
    // clicks.
    if (!collection_definitions.definitions || collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, true, false);
}

// The item's record when it is a button; other kinds' records are not read beyond their cookie's place, and an item
// of another kind is never touched.
static button_control_data *get_button_data(dialog_data *dialog, int item_id)
{
    control_data *control = find_control(dialog, int16_t(item_id));
    bool button = control
        && (control->tag == DIALOG_BUTTON_TAG || control->tag == DIALOG_CHECKBOX_BUTTON_TAG
            || control->tag == DIALOG_RADIO_BUTTON_TAG);
    auto *extra_data = button ? static_cast<button_control_data *>(control->extra_data) : nullptr;
    if (!vesk_assert_true(extra_data)) return nullptr;
    if (!vassert_true(extra_data->cookie == BUTTON_CONTROL_COOKIE, "item #%d isn't a button", item_id)) {
        return nullptr;
    }
    return extra_data;
}

// Cuts the name to MAXIMUM_BUTTON_NAME_LENGTH bytes and terminates it, so the field needs one byte
// more than that. A null name becomes an empty one, and the empty literal stands in so that memcpy
// is not handed a null pointer.
static void copy_button_name(button_control_data *button, const char *name)
{
    size_t length = name ? strnlen(name, MAXIMUM_BUTTON_NAME_LENGTH) : 0;
    memcpy(button->name, name ? name : "", length);
    button->name[length] = 0;
}

// Brings the click flag, the text rectangle and the item's bounds into line with the shape just
// set. It reads the button's flags to place the text, so the flags must be in the record before
// the shape is set. Without art it returns early and the rectangles keep their values.
static void lay_out_button(dialog_data *dialog, int16_t item_id, button_control_data *button)
{
    set_dialog_item_dirty(dialog, item_id);
    if (control_data *control = find_control(dialog, item_id)) {
        // A click leaves a one-state button in state 0, so the pressed frame is the only thing
        // that can show the click, and time is asked for it to be seen.
        if (button->number_of_states == 1) {
            control->flags |= _control_requires_visible_click_time_flag;
        } else {
            control->flags &= word(~_control_requires_visible_click_time_flag);
        }
    }
    const int16_t collection = button->collection_index, sequence = button->sequence_index;
    if (collection == NONE || !verify_sequence_index(collection, sequence)) return;

    const int32_t bitmaps = count_sequence_bitmaps(collection, sequence, _count_sequence_bitmaps);
    button->text_bounds = button->original_bounds;
    if (button->flags & _button_control_word_wrapped_text_flag) {
        button->text_bounds.left = int16_t(button->text_bounds.left + WORD_WRAPPED_ART_COLUMN_WIDTH);
    } else if (bitmaps > 0 && (button->flags & _button_control_draw_side_by_side_flag)) {
        if (const bitmap_data *first = get_sequence_bitmap(collection, sequence, 0, 0)) {
            // The text starts after the art, with one inset before the art and one after it. For
            // bounds starting at 10 and art 16 wide, that is 26 plus two insets. draw_button
            // applies the first inset to the art, so the two places must agree.
            button->text_bounds.left = int16_t(button->text_bounds.left + first->width + 2 * SIDE_BY_SIDE_INSET);
        }
    }

    // The growth starts from the original bounds and not from the item's present ones, so repeated
    // layouts do not make the item larger each time.
    grow_item_to_sequence_art(dialog, item_id, &button->original_bounds, collection, sequence);
}

// Widens an item to hold the largest extent of a sequence's art, whichever view or frame is
// showing. The boxes are gathered around a common registration point, moved to the centre of the
// original rectangle and joined with it, so the item never ends up smaller than the original.
void grow_item_to_sequence_art(dialog_data *dialog, int16_t item_id, const rectangle2d *original, int16_t collection,
    int16_t sequence)
{
    if (collection == NONE || !verify_sequence_index(collection, sequence)) return;
    const int32_t bitmaps = count_sequence_bitmaps(collection, sequence, _count_sequence_bitmaps);
    bool any = false;
    rectangle2d art = {};
    for (int32_t i = 0; i < bitmaps; ++i) {
        point2d registration = {0, 0};
        const bitmap_data *bitmap = get_sequence_bitmap(collection, sequence, NONE, i, &registration);
        if (!bitmap) continue;
        // The box is relative to the registration point: a bitmap 40 wide and 20 high, registered
        // at (20, 10), covers -20 to 20 across and -10 to 10 down.
        rectangle2d box = {int16_t(-registration.y), int16_t(-registration.x), int16_t(bitmap->height - registration.y),
            int16_t(bitmap->width - registration.x)};
        if (any) {
            union_rectangles2d(&art, &box, &art);
        } else {
            // The first box is taken whole, not joined with the zeroed rectangle, so that the
            // starting value has no part in the result.
            art = box;
            any = true;
        }
    }
    // When no bitmap could be fetched the item's bounds are left untouched.
    if (!any) return;
    // Moves the boxes onto the centre of the original rectangle. For an original from 100 to 200
    // across, the centre is 150, and a box from -20 to 20 lands on 130 to 170.
    offset_rectangle2d(&art, int16_t(original->left + (original->right - original->left) / 2),
        int16_t(original->top + (original->bottom - original->top) / 2));
    rectangle2d bounds;
    union_rectangles2d(&art, original, &bounds);
    set_dialog_item_bounds(dialog, item_id, &bounds);
}

static void set_shape(dialog_data *dialog, int16_t item_id, button_control_data *button, int16_t collection_index,
    int16_t sequence_index)
{
    // No sequence means no art at all: the collection is cleared with it, and zero states keep
    // draw_button and click_button from doing anything with the record.
    if (sequence_index == NONE) {
        button->collection_index = button->sequence_index = button->color_table_index = NONE;
        button->number_of_states = 0;
    } else {
        // A colour table belongs to the shape it was chosen for, so each new shape drops it;
        // callers set the table after the shape.
        button->color_table_index = NONE;
        button->collection_index = collection_index;
        button->sequence_index = sequence_index;
        // Each view of the sequence is one state, and the frames within a view are its unpressed
        // and pressed looks. The count is clamped because the field has only 16 bits.
        button->number_of_states = collection_index == NONE
            ? 0
            : int16_t(
                std::clamp<int32_t>(count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_views), 0,
                    INT16_MAX));
    }
    lay_out_button(dialog, item_id, button);
}

// A button without art has no state but 0, so that no step or clamp can leave it at -1 or divide by its count.
static int16_t clamped_state(const button_control_data *button, int state)
{
    if (state < 0 || button->number_of_states <= 0) return 0;
    // With three states, a request for 7 gives 2, the last one.
    return int16_t(std::min(state, int(button->number_of_states) - 1));
}

static void set_state(dialog_data *dialog, int16_t item_id, button_control_data *button, int state)
{
    int16_t new_state = clamped_state(button, state);
    // The comparison is made after clamping, so a request beyond the last state does not redraw a
    // button already there.
    if (button->state == new_state) return;
    button->state = new_state;
    set_dialog_item_dirty(dialog, item_id);
}

// Builds the record alone; shape and bounds are left to complete_button, which runs on the
// completion verb. Zeroed memory gives state 0, full opacity and no flags, while the indices need
// NONE because zero does not read as absent. Returns 0 when memory runs out.
static intptr_t new_button(const param_control_new_verb *parameters)
{
    auto *button = static_cast<button_control_data *>(calloc(1, sizeof(button_control_data)));
    if (!button) return 0;
    button->cookie = BUTTON_CONTROL_COOKIE;
    button->frame_collection_index = button->frame_sequence_index = NONE;
    button->collection_index = button->sequence_index = button->color_table_index = NONE;
    copy_button_name(button, parameters->text);
    get_dialog_color(&button->text_color, _dialog_color_button_text);
    return reinterpret_cast<intptr_t>(button);
}

static void complete_button(dialog_data *dialog, int16_t item_id)
{
    auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, item_id));
    if (!button) return;
    // The bounds are recorded before set_shape, which may enlarge the item. Everything later, from
    // the art's position to the text's, is measured from this rectangle.
    get_dialog_item_bounds(dialog, item_id, &button->original_bounds);
    const int width = button->original_bounds.right - button->original_bounds.left;
    // The art is chosen by width, and a width equal to a threshold takes the longer art of the
    // two.
    const int16_t sequence = width < SHORT_BUTTON_WIDTH_THRESHHOLD ? _dialog_elements_sequence_short_button
        : width < MEDIUM_BUTTON_WIDTH_THRESHHOLD                   ? _dialog_elements_sequence_medium_button
                                                                   : _dialog_elements_sequence_long_button;
    set_shape(dialog, item_id, button, dialog_elements_collection_for_controls(), sequence);
}

// A checkbox or radio button restyles the completed push button; its bounds come from the original ones again.
static void restyle_button(dialog_data *dialog, int16_t item_id, uint32_t flags, int16_t sequence, int16_t color)
{
    auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, item_id));
    if (!button) return;
    button->flags = flags;
    // Growing sets the bounds only when it finds art. Putting the original ones back first keeps
    // the size grown for the push button from staying behind when the new sequence has none.
    set_dialog_item_bounds(dialog, item_id, &button->original_bounds);
    // The flags are already stored at this point, because the layout inside set_shape reads them
    // to leave room for the art beside the text.
    set_shape(dialog, item_id, button, dialog_elements_collection_for_controls(), sequence);
    get_dialog_color(&button->text_color, color);
}

// The default handler decides whether the click counts, and its answer is returned unchanged in
// each case; the state is stepped only after a hit.
static intptr_t click_button(dialog_data *dialog, int16_t item_id, void *parameters)
{
    intptr_t hit = default_control_handler(_control_click_verb, dialog, item_id, parameters);
    auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, item_id));
    if (!hit || !button || button->number_of_states <= 0) return hit;
    // A locking button, such as a radio button, can be clicked on but not off again. Switching off
    // the others in its group is not done here but by set_radio_button_family.
    if (button->state != 0 && (button->flags & _button_control_locks_flag)) return hit;
    const action_data *action = static_cast<param_control_click_verb *>(parameters)->action;
    const int count = button->number_of_states;
    int state = button->state;
    // Shift steps backwards and a plain click forwards, both wrapping. With three states, plain
    // clicks go 0, 1, 2, 0 and shifted ones 0, 2, 1, 0.
    if (action && test_action_flag(action, _shift_down_bit)) {
        state = state == 0 ? count - 1 : state - 1;
    } else {
        state = state >= count - 1 ? 0 : state + 1;
    }
    set_state(dialog, item_id, button, state);
    return hit;
}

static void draw_button(dialog_data *dialog, int16_t item_id, const param_control_draw_verb *parameters)
{
    const control_data *control = find_control(dialog, item_id);
    auto *button = control ? static_cast<button_control_data *>(control->extra_data) : nullptr;
    // A button with no states has no view to draw, and its name is left out along with the art.
    if (!button || button->number_of_states == 0) return;
    const bool disabled = (control->flags & _control_is_disabled_flag) != 0;
    const fixed t = control_drawing_transparency(button->transparency, disabled);
    if (t >= 65535) return;

    rectangle2d art = button->original_bounds;
    uint16_t art_flags = _draw_bitmap_respect_registration_point_flag;
    int16_t inset = 0;
    uint32_t text_flags = _draw_string_shadow_flag;
    if (button->flags & _button_control_word_wrapped_text_flag) {
        // Wrapped text keeps the right part of the item for itself, so the art is held to the
        // column that the layout left free.
        art.right = button->text_bounds.left;
    } else if (button->flags & _button_control_draw_side_by_side_flag) {
        // The art moves to the left with its inset only when there is a first bitmap, the same
        // condition under which the layout shifted the text.
        if (get_sequence_bitmap(button->collection_index, button->sequence_index, 0, 0)) {
            art_flags |= _draw_bitmap_left_justified_flag;
            inset = SIDE_BY_SIDE_INSET;
        }
        text_flags |= _draw_string_center_vertical_flag;
    } else {
        text_flags |= _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag;
    }

    // Replacement colours and a shading table share one argument of the draw call, and the flag
    // tells it which it was given. A colour table therefore takes the place of any replacement
    // colours.
    const void *colors = button->replacement_colors;
    uint16_t color_flags = 0;
    if (button->color_table_index != NONE) {
        colors = get_shading_table(button->collection_index, button->color_table_index,
            button->color_table_permutation);
        color_flags = _draw_bitmap_explicit_shading_table_provided_flag;
    }
    // A disabled button looks unset, drawn with view 0, unless its flags ask for the real state to
    // stay visible. The stored state does not change.
    const bool shows_state = !disabled || (button->flags & _button_control_stays_checked_when_disabled_flag);
    const int16_t view = shows_state ? button->state : 0;
    const int16_t frame = control->state == _control_pressed ? 1 : 0;
    bitmap_data *destination = parameters->dialog_bitmap;
    // The draw call takes the rectangle by pointer, so it works on a copy, renewed for the frame
    // below, and the art and its frame start from the same place.
    rectangle2d placed = art;
    draw_bitmap_from_sequence(destination, button->collection_index, button->sequence_index, view, frame, &placed,
        nullptr, colors, fixed_fraction(t), 0, uint16_t(art_flags | color_flags), inset);
    // The optional frame goes over the art and under the text, in its own colours and without
    // regard to state or pressing.
    if (button->frame_collection_index != NONE) {
        placed = art;
        draw_bitmap_from_sequence(destination, button->frame_collection_index, button->frame_sequence_index, 0, 0,
            &placed, nullptr, nullptr, fixed_fraction(t), 0, art_flags, inset);
    }
    draw_string(destination, nullptr, &button->text_bounds, nullptr, get_interface_font_index(0), NONE,
        &button->text_color, button->name, text_flags, fixed_fraction(t));
}

// The handler for push buttons and the base of the other two kinds, which pass every verb through
// it and add only a step of their own on completion.
intptr_t button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: return new_button(static_cast<param_control_new_verb *>(parameters));
    case _control_new_completion_verb: complete_button(dialog, item_id); return 0;
    // Frees the record alone. The replacement colours in it are the caller's pointer and are not
    // released here.
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb: return click_button(dialog, item_id, parameters);
    case _control_draw_verb: draw_button(dialog, item_id, static_cast<param_control_draw_verb *>(parameters)); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

intptr_t checkbox_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    intptr_t result = button_control_def_proc(verb, dialog, item_id, parameters);
    // The push button's completion has just run and recorded the original bounds, which the
    // restyling needs. The art it chose is replaced here by the checkbox art.
    if (verb == _control_new_completion_verb) {
        restyle_button(dialog, item_id, _button_control_draw_side_by_side_flag, _dialog_elements_sequence_checkbox,
            _dialog_color_checkbox_text);
    }
    return result;
}

intptr_t radio_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    intptr_t result = button_control_def_proc(verb, dialog, item_id, parameters);
    // As for a checkbox, but with the locking flag, so that clicking the selected radio button
    // does not clear it.
    if (verb == _control_new_completion_verb) {
        restyle_button(dialog, item_id, _button_control_draw_side_by_side_flag | _button_control_locks_flag,
            _dialog_elements_sequence_radio_button, _dialog_color_radio_text);
    }
    return result;
}

// ---------- accessors

void set_button_control_name(dialog_data *dialog, int item_id, const char *name)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    // The name is cut before it is compared, so a long name that differs only beyond the limit
    // counts as the same and causes no redraw.
    char copy[MAXIMUM_BUTTON_NAME_LENGTH + 1];
    size_t length = name ? strnlen(name, MAXIMUM_BUTTON_NAME_LENGTH) : 0;
    memcpy(copy, name ? name : "", length);
    copy[length] = 0;
    if (strcmp(copy, button->name) == 0) return;
    memcpy(button->name, copy, length + 1);
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void get_button_control_name(dialog_data *dialog, int item_id, char *buffer, int buffer_length)
{
    if (!buffer || buffer_length <= 0) return;
    // The buffer is emptied before the lookup, so a caller gets a valid empty string even when the
    // item is not a button.
    buffer[0] = 0;
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    // One byte is held back for the terminator: a buffer of 8 receives at most 7 characters.
    size_t length = std::min(strlen(button->name), size_t(buffer_length - 1));
    memcpy(buffer, button->name, length);
    buffer[length] = 0;
}

// Choosing a shape also resets the number of states to the sequence's views and drops the colour
// table, so calls that change either of those come after this one.
void set_button_control_shape(dialog_data *dialog, int item_id, int16_t collection_index, int16_t sequence_index)
{
    if (button_control_data *button = get_button_data(dialog, item_id)) {
        set_shape(dialog, int16_t(item_id), button, collection_index, sequence_index);
    }
}

// Lets a button use fewer states than its art has views: with four views and a count of 2, clicks
// move between states 0 and 1 and the other views are not reached.
void set_button_control_number_of_states(dialog_data *dialog, int item_id, int16_t number_of_states)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    vassert(button->collection_index != NONE, "data->collection_index != NONE");
    vassert(number_of_states >= 0, "number_of_states >= 0");
    // The test for NONE comes first so that views are not counted for a button that has no
    // collection.
    vassert(button->collection_index == NONE
            || number_of_states
                <= count_sequence_bitmaps(button->collection_index, button->sequence_index, _count_sequence_views),
        "number_of_states <= count_sequence_bitmaps(data->collection_index, data->sequence_index, "
        "_count_sequence_views)");
    button->number_of_states = number_of_states;
}

void set_button_control_frame_shape(dialog_data *dialog, int item_id, int16_t collection_index, int16_t sequence_index)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    // draw_button looks only at the collection to decide whether there is a frame, so a missing
    // sequence has to clear the collection too.
    button->frame_collection_index = sequence_index == NONE ? int16_t(NONE) : collection_index;
    button->frame_sequence_index = sequence_index;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void set_button_control_color_table(dialog_data *dialog, int item_id, int16_t color_table_index, int16_t permutation)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    button->color_table_index = color_table_index;
    button->color_table_permutation = permutation;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void set_button_control_replacement_colors(dialog_data *dialog, int item_id, const rgb_color *replacement_colors)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    // Only the pointer is kept and it is read at each draw, so the colours must outlive the button
    // or be replaced before they go.
    button->replacement_colors = replacement_colors;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void set_button_control_state(dialog_data *dialog, int item_id, int state)
{
    if (button_control_data *button = get_button_data(dialog, item_id)) {
        set_state(dialog, int16_t(item_id), button, state);
    }
}

int get_button_control_state(dialog_data *dialog, int item_id)
{
    button_control_data *button = get_button_data(dialog, item_id);
    // An item that is not a button also reports 0, which callers cannot tell from a button in its
    // first state.
    return button ? button->state : 0;
}

void set_button_control_flags(dialog_data *dialog, int item_id, uint32_t flags)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button || button->flags == flags) return;
    button->flags = flags;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

uint32_t get_button_control_flags(dialog_data *dialog, int item_id)
{
    button_control_data *button = get_button_data(dialog, item_id);
    return button ? button->flags : 0;
}

void set_button_transparency(dialog_data *dialog, int item_id, fixed transparency)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button || button->transparency == transparency) return;
    // Stored as given; control_drawing_transparency brings it into range each time the button is
    // drawn.
    button->transparency = transparency;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void set_button_control_text_color(dialog_data *dialog, int item_id, const rgb_color *color)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button || !color || memcmp(&button->text_color, color, sizeof(rgb_color)) == 0) return;
    button->text_color = *color;
    set_dialog_item_dirty(dialog, int16_t(item_id));
}

void get_button_control_original_bounds(dialog_data *dialog, int item_id, rectangle2d *bounds)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (button && bounds) *bounds = button->original_bounds;
}

void set_button_control_original_bounds(dialog_data *dialog, int item_id, const rectangle2d *bounds)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button || !bounds) return;
    // This rectangle is the one that later layouts centre the art on and place the text in. The
    // text rectangle and the item's bounds are worked out from it at the next change of shape.
    button->original_bounds = *bounds;
    mark_control_as_hardcoded(dialog, int16_t(item_id));
}

boolean get_checkbox_state(dialog_data *dialog, int16_t item_id)
{
    return boolean(get_button_control_state(dialog, item_id));
}

void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state)
{
    // Any true value becomes state 1, the second view of the art. If the button has fewer than two
    // states, clamping leaves it at 0.
    set_button_control_state(dialog, item_id, state ? 1 : 0);
}

boolean get_radio_button_state(dialog_data *dialog, int16_t item_id)
{
    return boolean(get_button_control_state(dialog, item_id));
}

void set_radio_button_state(dialog_data *dialog, int16_t item_id, boolean state)
{
    set_button_control_state(dialog, item_id, state ? 1 : 0);
}

// Sets one item of an inclusive run of item numbers and clears the rest, so the numbers must be
// consecutive and all belong to buttons. It sets states directly, which is how a locked radio
// button gets switched off. A selected item outside the run leaves the whole group clear.
void set_radio_button_family(dialog_data *dialog, int16_t first_item, int16_t selected_item, int16_t last_item)
{
    // The counter is wider than the item numbers, so a run ending at the largest 16-bit number
    // still ends the loop.
    for (int item = first_item; item <= last_item; ++item) {
        set_button_control_state(dialog, item, item == selected_item ? 1 : 0);
    }
}

} // namespace vesk
