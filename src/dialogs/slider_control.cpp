// slider_control.cpp: the slider, progress bar and status bar items. The track and the bars' frames belong to the
// dialog's background art; these draw only the thumb or the fill. Slider arithmetic is done in 64 bits, and a
// slider no wider than its thumb has no track: the thumb stays left and a drag sets the minimum.

#include "dialogs/slider_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"

namespace vesk {

// Runs three item kinds that share one pattern: the new verb allocates a zeroed record and returns
// it, the dispose verb frees it, and the other verbs and accessors find it again through the
// control's extra_data. The tag is checked here before that data is cast, since each kind has its
// own record type. Slider clicks move the value, and drawing turns the value back into a thumb
// position. The bars ignore clicks and change only through their setters. Changing a value or
// fraction marks the item dirty, and the new state appears at the next draw.
static control_data *control_of_kind(dialog_data *dialog, int16_t item_id, tag kind)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    return control && control->tag == kind ? control : nullptr;
}

// Adds a cookie check to the tag check and asserts when either fails. Callers get null in that
// case and have to test for it.
static slider_control_data *slider_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_SLIDER_CONTROL);
    auto *data = control ? static_cast<slider_control_data *>(control->extra_data) : nullptr;
    if (!vassert_true(data && data->cookie == uint32_t(SLIDER_COOKIE), "data->cookie== SLIDER_COOKIE")) return nullptr;
    return data;
}

// The distance the thumb's left edge can travel, not the item's full width. It is zero or negative
// when the thumb does not fit.
static int32_t track_width(const rectangle2d &bounds)
{
    return bounds.right - bounds.left - THUMB_WIDTH;
}

// Scales the value's offset from the minimum onto the track: with a track of 100, a range of 0 to
// 200 and a value of 50, the thumb sits 100 * 50 / 200 = 25 pixels from the left. Equal extrema
// would divide by zero, so they also put the thumb at the left.
static int16_t thumb_left(const rectangle2d &bounds, const slider_control_data *slider)
{
    int64_t range = int64_t(slider->max_value) - slider->min_value;
    int32_t width = track_width(bounds);
    if (range == 0 || width <= 0) return bounds.left;
    return int16_t(bounds.left + int64_t(width) * (int64_t(slider->value) - slider->min_value) / range);
}

// Shared by drawing and hit testing, so the area that can be grabbed is the area where the thumb
// is drawn.
static rectangle2d thumb_bounds(const rectangle2d &bounds, const slider_control_data *slider)
{
    int16_t left = thumb_left(bounds, slider);
    return {bounds.top, left, bounds.bottom, int16_t(left + THUMB_WIDTH)};
}

// Takes 64 bits so that an oversized drag result is limited before it is narrowed. The maximum is
// applied last and wins if the extrema are reversed.
static int32_t clamped(int64_t value, const slider_control_data *slider)
{
    if (value < slider->min_value) value = slider->min_value;
    if (value > slider->max_value) value = slider->max_value;
    return int32_t(value);
}

// Works as a small state machine whose state, item_last_clicked, lasts between calls. The order of
// the tests matters: a double click resets the value, a call without the left button ends the
// drag, a drag in progress moves the value, and only then can a press grab the thumb. The press
// itself leaves the value alone; it moves from the next call with the button still down. Pressing
// the track beside the thumb does nothing.
static intptr_t click_slider(dialog_data *dialog, control_data *control, slider_control_data *slider,
    const action_data *action)
{
    int16_t item_id = control->item_id;
    rectangle2d bounds = control->bounds;
    // 1.
    if (test_action_flag(action, _double_left_mouse_down_bit)) {
        // The default is clamped because set_slider_default_value stores whatever it is given.
        slider->value = clamped(slider->default_value, slider);
        set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    // 3.
    if (!test_action_flag(action, _left_mouse_down_bit)) {
        // Ends the drag; the redraw returns the thumb to its unclicked view.
        slider->item_last_clicked = _slider_nothing;
        set_dialog_item_dirty(dialog, item_id);
        return 0;
    }
    // 2a.
    if (slider->item_last_clicked == _in_slider) {
        int32_t width = track_width(bounds);
        int64_t value = slider->min_value;
        if (width > 0) {
            // Subtracting half a thumb centres the thumb on the pointer. With a track of 100 and a
            // range of 0 to 200, a pointer 50 pixels past that offset gives 50 * 200 / 100 = 100.
            // The pointer may leave the item during a drag: a position left of the track gives a
            // value below the minimum, which the clamp below brings back.
            value += (int64_t(action->pointer.x) - bounds.left - HALF_THUMB_WIDTH)
                * (int64_t(slider->max_value) - slider->min_value) / width;
        }
        slider->value = clamped(value, slider);
        set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    // 2b.
    rectangle2d thumb = thumb_bounds(bounds, slider);
    // Both tests are needed because a thumb wider than the item sticks out past its bounds, and a
    // press on that overhang must not grab it.
    if (point2d_in_rectangle2d(&bounds, &action->pointer) && point2d_in_rectangle2d(&thumb, &action->pointer)) {
        slider->item_last_clicked = _in_slider;
        set_dialog_item_dirty(dialog, item_id);
    }
    return 0;
}

intptr_t slider_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_SLIDER_CONTROL);
    // Looked up for every verb, so null is normal here: the new verb runs before there is any
    // data. Click and draw therefore test for it.
    auto *slider = control ? static_cast<slider_control_data *>(control->extra_data) : nullptr;
    switch (verb) {
    case _control_new_verb: {
        // Zeroed memory leaves the value, default and both extrema at 0, an empty range that
        // thumb_left accepts until set_slider_extrema is called. The cookie must be filled in, or
        // slider_of would reject the record.
        auto *created = static_cast<slider_control_data *>(calloc(1, sizeof(slider_control_data)));
        if (!created) return 0;
        created->cookie = uint32_t(SLIDER_COOKIE);
        created->item_last_clicked = _slider_nothing;
        return reinterpret_cast<intptr_t>(created);
    }
    // Frees the pointer passed in the parameters rather than the one looked up above, so it does
    // not depend on the control still being found.
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb:
        return slider
            ? click_slider(dialog, control, slider, static_cast<param_control_click_verb *>(parameters)->action)
            : 0;
    case _control_draw_verb: {
        if (!slider) return 0;
        int16_t collection = dialog_elements_collection_index();
        // With no dialog art loaded, or art lacking the slider sequence, nothing is drawn and the
        // slider otherwise works as usual.
        if (collection == NONE || !verify_sequence_index(collection, _dialog_elements_sequence_slider_controls)) {
            return 0;
        }
        rectangle2d thumb = thumb_bounds(control->bounds, slider);
        fixed_fraction transparency = (control->flags & _control_is_disabled_flag) ? fixed_fraction(32768) : 0;
        // The thumb shows its clicked view for as long as a drag is in progress, which is why
        // starting and ending one both mark the item dirty.
        int16_t view = slider->item_last_clicked == _in_slider ? _enabled_and_clicked : _enabled;
        draw_bitmap_from_sequence(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, collection,
            _dialog_elements_sequence_slider_controls, view, 0, &thumb, nullptr, nullptr, transparency, 0,
            _draw_bitmap_respect_registration_point_flag, 0);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// A missing slider reads as 0, which a caller cannot tell from a real value of 0.
int get_slider_value(dialog_data *dialog, int16_t item_id)
{
    slider_control_data *slider = slider_of(dialog, item_id);
    return slider ? slider->value : 0;
}

void set_slider_value(dialog_data *dialog, int16_t item_id, int value)
{
    slider_control_data *slider = slider_of(dialog, item_id);
    // Setting the value it already has returns early and causes no redraw.
    if (!slider || slider->value == value) return;
    slider->value = value;
    set_dialog_item_dirty(dialog, item_id);
}

// Either pointer may be null when the caller wants just one end. If the slider is missing, the
// pointers given receive 0.
void get_slider_extrema(dialog_data *dialog, int16_t item_id, int *minimum, int *maximum)
{
    slider_control_data *slider = slider_of(dialog, item_id);
    if (minimum) *minimum = slider ? slider->min_value : 0;
    if (maximum) *maximum = slider ? slider->max_value : 0;
}

void set_slider_extrema(dialog_data *dialog, int16_t item_id, int minimum, int maximum)
{
    slider_control_data *slider = slider_of(dialog, item_id);
    if (!slider) return;
    slider->min_value = minimum;
    slider->max_value = maximum;
    // Keeps the default inside the new range: a default of 50 becomes 60 when the range is set to
    // 60 to 100.
    if (slider->default_value < minimum) slider->default_value = minimum;
    if (slider->default_value > maximum) slider->default_value = maximum;
}

void set_slider_default_value(dialog_data *dialog, int16_t item_id, int value)
{
    if (slider_control_data *slider = slider_of(dialog, item_id)) slider->default_value = value;
}

int16_t get_slider_thumb_left(dialog_data *dialog, int16_t item_id)
{
    slider_control_data *slider = slider_of(dialog, item_id);
    // slider_of yields only the slider's data, so the control is looked up again for its bounds.
    control_data *control = control_of_kind(dialog, item_id, DIALOG_SLIDER_CONTROL);
    return slider && control ? thumb_left(control->bounds, slider) : int16_t(0);
}

// ---------- the bars

static short_fixed clamp_fraction(short_fixed fraction)
{
    return fraction < 0 ? short_fixed(0) : fraction > FULL_BAR_FRACTION ? FULL_BAR_FRACTION : fraction;
}

// Fractions count in 256ths of the width: with left 10, right 110 and a fraction of 128, the fill
// ends at 10 + 100 * 128 / 256 = 60. A fraction of 0 gives an empty rectangle.
static void fill_fraction(bitmap_data *destination, const rectangle2d &bounds, short_fixed fraction,
    const rgb_color *color)
{
    rectangle2d fill = bounds;
    fill.right = int16_t(bounds.left + int32_t(bounds.right - bounds.left) * clamp_fraction(fraction) / 256);
    fill_rectangle_clipped(destination, color, &fill, nullptr, 32768, get_transparency_table(0));
}

// Serves all three stored fractions through the pointer. Clamping comes before the comparison, so
// repeated calls beyond the full mark match the stored limit and do not redraw the bar each time.
static void set_fraction(dialog_data *dialog, int16_t item_id, short_fixed *stored, short_fixed fraction)
{
    fraction = clamp_fraction(fraction);
    if (*stored == fraction) return;
    *stored = fraction;
    set_dialog_item_dirty(dialog, item_id);
}

intptr_t progress_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_PROGRESS_BAR_CONTROL);
    auto *bar = control ? static_cast<progress_bar_control_data *>(control->extra_data) : nullptr;
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<progress_bar_control_data *>(calloc(1, sizeof(progress_bar_control_data)));
        if (!created) return 0;
        // The colour is chosen once, when the item is created; a later change of the option flag
        // does not recolour an existing bar.
        if (game_.option_flags & _game_option_uses_krv_flag) created->fill_color = {65535, 0, 0, 0};
        else get_dialog_color(&created->fill_color, _dialog_color_progress_bar);
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    // Answered here, so a click on the bar does not reach the default handler.
    case _control_click_verb: return 0;
    case _control_draw_verb:
        if (bar) {
            fill_fraction(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, control->bounds,
                bar->fraction, &bar->fill_color);
        }
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

intptr_t status_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_STATUS_BAR_CONTROL_TAG);
    auto *bar = control ? static_cast<status_bar_control_data *>(control->extra_data) : nullptr;
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<status_bar_control_data *>(calloc(1, sizeof(status_bar_control_data)));
        if (!created) return 0;
        created->frame_color = {0, 0, 0, 0};
        created->fill_color = {0, 0, 65535, 0};
        created->mark_color = {65535, 65535, 65535, 0};
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb: return 0;
    case _control_draw_verb: {
        if (!bar) return 0;
        // The fill goes down first and the mark over it, so the mark stays visible when the fill
        // extends past it.
        bitmap_data *destination = static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap;
        const rectangle2d &bounds = control->bounds;
        // 1.
        fill_fraction(destination, bounds, bar->fraction, &bar->fill_color);
        // 2.
        int16_t x = int16_t(
            bounds.left + int32_t(bounds.right - bounds.left) * clamp_fraction(bar->average_point) / 256);
        // The mark is two pixels wide and starts at the average point: on a bar from 0 to 100, a
        // point of 64 gives 100 * 64 / 256 = 25, so it covers 25 to 27.
        rectangle2d mark = {bounds.top, x, bounds.bottom, int16_t(x + 2)};
        fill_rectangle_clipped(destination, &bar->mark_color, &mark, nullptr, 32768, get_transparency_table(0));
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// An item that is missing or of another kind is ignored quietly, without the assertion the slider
// accessors raise. The two status bar setters behave the same way.
void set_progress_bar_fraction(dialog_data *dialog, int16_t item_id, short_fixed fraction)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_PROGRESS_BAR_CONTROL);
    if (auto *bar = control ? static_cast<progress_bar_control_data *>(control->extra_data) : nullptr) {
        set_fraction(dialog, item_id, &bar->fraction, fraction);
    }
}

void set_status_bar_fraction(dialog_data *dialog, int16_t item_id, short_fixed fraction)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_STATUS_BAR_CONTROL_TAG);
    if (auto *bar = control ? static_cast<status_bar_control_data *>(control->extra_data) : nullptr) {
        set_fraction(dialog, item_id, &bar->fraction, fraction);
    }
}

// Moves the mark independently of the fill. Either change marks the whole item dirty, and drawing
// repaints both.
void set_status_bar_average_point(dialog_data *dialog, int16_t item_id, short_fixed fraction)
{
    control_data *control = control_of_kind(dialog, item_id, DIALOG_STATUS_BAR_CONTROL_TAG);
    if (auto *bar = control ? static_cast<status_bar_control_data *>(control->extra_data) : nullptr) {
        set_fraction(dialog, item_id, &bar->average_point, fraction);
    }
}

} // namespace vesk
