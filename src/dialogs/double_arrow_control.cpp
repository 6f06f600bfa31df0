// double_arrow_control.cpp: the double arrow item: a read-out with a pair of arrows that step its value, at the
// press and then every 16 local ticks while held; numbers step by a table that grows with them, enumerations wrap.

#include "dialogs/double_arrow_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Keeps a bounded integer in a dialog item, draws it as text beside the arrow art and steps it
// while an arrow is held. The def proc allocates the record at the new verb and fits it to the art
// at completion; clicks then pass through click_arrows to step, which asks step_for for the
// amount. The accessors reach the same record through arrows_of, which checks its tag and cookie
// first. For an enumeration the stored value is a zero-based position in the table, whose entry 0
// holds the count, so position p is entry p + 1.
void double_arrow_integer_format(char *buffer, int32_t value)
{
    slprintf(buffer, DOUBLE_ARROW_FORMAT_BUFFER_SIZE, "%d", int(value));
}

void double_arrow_time_format(char *buffer, int32_t value)
{
    // Clamping first keeps the remainder from going negative and the text short. With 1800 units
    // to a minute and 30 to a second, 2745 gives 1:31 and the upper limit gives 450:00.
    if (value < 0) value = 0;
    if (value > 810000) value = 810000;
    slprintf(buffer, DOUBLE_ARROW_FORMAT_BUFFER_SIZE, "%d:%02d", int(value / 1800), int((value % 1800) / 30));
}

// Other kinds' records are not read at all, since they may be shorter.
static double_arrow_control_data *arrows_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    auto *extra_data = control && control->tag == DIALOG_DOUBLE_ARROW_TAG
        ? static_cast<double_arrow_control_data *>(control->extra_data)
        : nullptr;
    if (!vesk_assert_true(extra_data)) return nullptr;
    if (!vassert_true(extra_data->cookie == int32_t(DOUBLE_ARROW_CONTROL_COOKIE), "item #%d isn't a double arrow",
            int(item_id))) {
        return nullptr;
    }
    return extra_data;
}

static int32_t step_for(const double_arrow_control_data *arrows, bool up)
{
    // Without a table the value steps by one.
    if (arrows->delta_count <= 0 || !arrows->deltas) return 1;
    const double_arrow_delta *deltas = arrows->deltas;
    if (arrows->value < deltas[0].upper_bound) return deltas[0].delta;
    for (int16_t i = 0; i < arrows->delta_count; ++i) {
        // The bounds must ascend for the first match to be the right band. Going down, a value
        // exactly on a bound still belongs to the band below it, so steps retrace themselves: with
        // bounds 10 and 100 and deltas 1 and 5, 10 goes up to 15, 15 comes back to 10, and 10 goes
        // down to 9.
        if (up ? deltas[i].upper_bound > arrows->value : deltas[i].upper_bound >= arrows->value) return deltas[i].delta;
    }
    // Past the last bound the last delta goes on applying.
    return deltas[arrows->delta_count - 1].delta;
}

static void step(dialog_data *dialog, int16_t item_id, double_arrow_control_data *arrows, const action_data *action,
    bool upper_arrow)
{
    // a.
    arrows->local_time_at_last_adjustment = game_.local_time;
    int32_t old_value = arrows->value;
    // b.
    bool up = upper_arrow;
    // In an enumeration the upper arrow moves towards the start of the table. The inverted setting
    // flips the direction again, so the two together cancel out.
    if (arrows->enum_data) up = !up;
    if (arrows->inverted) up = !up;
    // c. and d., in 64 bits so that a wide range cannot overflow
    int64_t value;
    if (test_action_flag(action, _shift_down_bit)) {
        // With shift held the value jumps straight to the limit in that direction, with no
        // wrapping.
        value = up ? arrows->maximum : arrows->minimum;
    } else {
        int64_t delta = step_for(arrows, up);
        value = up ? int64_t(arrows->value) + delta : int64_t(arrows->value) - delta;
        int64_t span = int64_t(arrows->maximum) - arrows->minimum + 1;
        if (arrows->cyclic && span > 0) {
            // Wraps over the whole range: with limits 0 and 4 the span is 5, so 4 plus 1 gives 0.
            // A remainder takes the sign of its dividend, so 0 minus 1 gives -1, and adding the
            // span makes it 4.
            int64_t offset = (value - arrows->minimum) % span;
            if (offset < 0) offset += span;
            value = arrows->minimum + offset;
        } else {
            if (value < arrows->minimum) value = arrows->minimum;
            if (value > arrows->maximum) value = arrows->maximum;
        }
    }
    arrows->value = int32_t(value);
    // e.
    arrows->last_click = upper_arrow ? _clicked_arrow_up : _clicked_arrow_down;
    // f.
    if (arrows->value != old_value && arrows->value_listener) arrows->value_listener(dialog, item_id);
}

static intptr_t click_arrows(dialog_data *dialog, int16_t item_id, double_arrow_control_data *arrows, void *parameters)
{
    // The router sends this verb again for each action while the button is held, with the pointer
    // already relative to the dialog. The default handler's answer decides whether this is the
    // hit; the steps below answer 0, so press_item starts no press and reports nothing for them.
    intptr_t released_inside = default_control_handler(_control_click_verb, dialog, item_id, parameters);
    const action_data *action = static_cast<param_control_click_verb *>(parameters)->action;
    control_data *control = find_control(dialog, item_id);
    if (!control) return released_inside;
    // 1.
    if (released_inside) {
        // Zero marks the next press as fresh, so it steps at once instead of waiting out the
        // repeat interval.
        arrows->local_time_at_last_adjustment = 0;
        arrows->state = _state_idle;
        set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    // 2.
    rectangle2d bounds = control->bounds;
    // Dragging off the item shows the arrows idle but keeps the time of the last step, so sliding
    // back on does not step early.
    if (!point2d_in_rectangle2d(&bounds, &action->pointer)) {
        arrows->state = _state_idle;
        set_dialog_item_dirty(dialog, item_id);
        return 0;
    }
    if (!test_action_flag(action, _left_mouse_down_bit)) return 0;
    // 3.
    bool upper_arrow = action->pointer.y < bounds.top + (bounds.bottom - bounds.top) / 2;
    arrows->state = upper_arrow ? _state_increasing : _state_decreasing;
    // The subtraction is done in 64 bits so that it cannot overflow.
    if (int64_t(game_.local_time) - arrows->local_time_at_last_adjustment > TICKS_BETWEEN_ADJUSTMENTS
        || arrows->local_time_at_last_adjustment == 0) {
        step(dialog, item_id, arrows, action, upper_arrow);
    }
    set_dialog_item_dirty(dialog, item_id);
    return 0;
}

static void draw_arrows(const control_data *control, double_arrow_control_data *arrows, bitmap_data *destination)
{
    const fixed_fraction transparency = fixed_fraction(
        control_drawing_transparency(0, control->flags & _control_is_disabled_flag));
    const byte *table = get_transparency_table(0);
    // 1.
    if (arrows->draw_text) {
        // The read-out is laid out from original_bounds, not from the item's current bounds, and
        // stops ICON_SPACING short of their right edge.
        rectangle2d field = arrows->original_bounds;
        field.right = int16_t(field.right - ICON_SPACING);
        const rgb_color black = {0, 0, 0, 0};
        frame_rectangle_clipped(destination, &black, &field, nullptr, 32768, table);
        // The inset keeps the fill from covering the one-pixel frame.
        inset_rectangle2d(&field, 1, 1);
        fill_rectangle_clipped(destination, &black, &field, nullptr, 21845, table);
        char text[DOUBLE_ARROW_FORMAT_BUFFER_SIZE] = "";
        if (arrows->enum_data) {
            int32_t count = arrows->enum_data[0].value;
            // A position outside the table, or an entry without text, leaves the read-out empty.
            if (arrows->value >= 0 && arrows->value < count && arrows->enum_data[arrows->value + 1].text) {
                strlcpy(text, arrows->enum_data[arrows->value + 1].text, sizeof(text));
            }
        } else if (arrows->format) {
            arrows->format(text, arrows->value);
            // Ends the text even if the format procedure filled the whole buffer.
            text[sizeof(text) - 1] = 0;
        }
        rgb_color color;
        get_dialog_color(&color, _dialog_color_edit_text);
        draw_string(destination, nullptr, &field, nullptr, get_interface_font_index(0), int16_t(NONE), &color, text,
            _draw_string_center_vertical_flag | _draw_string_right_justified_flag, transparency);
    }
    // 2.
    if (arrows->collection_index != NONE && verify_sequence_index(arrows->collection_index, arrows->sequence_index)) {
        rectangle2d frame = arrows->original_bounds;
        draw_bitmap_from_sequence(destination, arrows->collection_index, arrows->sequence_index, int16_t(NONE),
            arrows->state, &frame, nullptr, nullptr, transparency, 0, _draw_bitmap_right_justified_flag, 0);
    }
}

intptr_t double_arrow_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    control_data *control = find_control(dialog, item_id);
    auto *arrows = control && control->tag == DIALOG_DOUBLE_ARROW_TAG
        ? static_cast<double_arrow_control_data *>(control->extra_data)
        : nullptr;
    switch (verb) {
    case _control_new_verb: {
        // The zeroed record starts with no delta table, no listener and a last adjustment of 0,
        // which lets the first press step at once. The pointer goes back as the verb's answer.
        auto *created = static_cast<double_arrow_control_data *>(calloc(1, sizeof(double_arrow_control_data)));
        if (!created) return 0;
        created->cookie = int32_t(DOUBLE_ARROW_CONTROL_COOKIE);
        created->format = double_arrow_integer_format;
        created->draw_text = true;
        created->collection_index = int16_t(NONE);
        created->original_bounds = static_cast<param_control_new_verb *>(parameters)->definition->bounds;
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_new_completion_verb:
        if (arrows && control) {
            arrows->original_bounds = control->bounds;
            arrows->collection_index = dialog_elements_collection_index();
            arrows->sequence_index = _dialog_elements_double_arrow_control;
            grow_item_to_sequence_art(dialog, item_id, &arrows->original_bounds, arrows->collection_index,
                arrows->sequence_index);
        }
        return 0;
    // The record comes from the parameters because the item is unlinked before this verb is sent,
    // so a lookup by id would not find it.
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb: return arrows ? click_arrows(dialog, item_id, arrows, parameters) : 0;
    case _control_draw_verb:
        if (arrows && control)
            draw_arrows(control, arrows, static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap);
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// ---------- accessors

void set_double_arrow_control_value(dialog_data *dialog, int16_t item_id, int32_t minimum, int32_t maximum,
    int32_t value)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    if (!arrows) return;
    // For each argument -1 means keep the current one, so -1 itself cannot be set here. The limits
    // are settled before the value is clamped to them: with 0 to 10 and a value of 7, passing -1,
    // 5, -1 gives 0 to 5 and a value of 5. The listener is not called.
    int32_t new_minimum = minimum == -1 ? arrows->minimum : minimum;
    int32_t new_maximum = maximum == -1 ? arrows->maximum : maximum;
    if (new_maximum < new_minimum) new_maximum = new_minimum;
    int32_t new_value = value == -1 ? arrows->value : value;
    if (new_value < new_minimum) new_value = new_minimum;
    if (new_value > new_maximum) new_value = new_maximum;
    bool changed = new_minimum != arrows->minimum || new_maximum != arrows->maximum || new_value != arrows->value;
    arrows->minimum = new_minimum;
    arrows->maximum = new_maximum;
    arrows->value = new_value;
    if (changed) set_dialog_item_dirty(dialog, item_id);
}

int32_t get_double_arrow_control_value(dialog_data *dialog, int16_t item_id)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    return arrows ? arrows->value : 0;
}

void set_double_arrow_control_delta(dialog_data *dialog, int16_t item_id, int16_t count,
    const double_arrow_delta *deltas)
{
    if (double_arrow_control_data *arrows = arrows_of(dialog, item_id)) {
        arrows->delta_count = deltas ? count : int16_t(0);
        // The table is kept by pointer, not copied, so it must outlive its use by the item.
        arrows->deltas = deltas;
    }
}

void set_double_arrow_direction(dialog_data *dialog, int16_t item_id, boolean inverted)
{
    if (double_arrow_control_data *arrows = arrows_of(dialog, item_id)) arrows->inverted = inverted;
}

void set_double_arrow_control_format_proc(dialog_data *dialog, int16_t item_id, double_arrow_format_proc format)
{
    // The procedure must keep within DOUBLE_ARROW_FORMAT_BUFFER_SIZE; a null one leaves the
    // read-out empty. Enumerations do not use it.
    if (double_arrow_control_data *arrows = arrows_of(dialog, item_id)) arrows->format = format;
}

boolean get_double_arrow_control_draw_text(dialog_data *dialog, int16_t item_id)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    return arrows ? arrows->draw_text : false;
}

void set_double_arrow_control_draw_text(dialog_data *dialog, int16_t item_id, boolean draw_text)
{
    if (double_arrow_control_data *arrows = arrows_of(dialog, item_id)) arrows->draw_text = draw_text;
}

int16_t get_double_arrow_control_last_click(dialog_data *dialog, int16_t item_id)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    return arrows ? arrows->last_click : int16_t(0);
}

void set_double_arrow_control_value_listener(dialog_data *dialog, int16_t item_id, double_arrow_value_listener listener)
{
    if (double_arrow_control_data *arrows = arrows_of(dialog, item_id)) arrows->value_listener = listener;
}

boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    if (!arrows || !table || table[0].value <= 0) return false;
    for (int32_t entry = 1; entry <= table[0].value; ++entry) {
        // The first matching entry wins. When none matches, the item keeps its table, limits and
        // value, and the answer is false.
        if (table[entry].value != value) continue;
        // With three entries of values 10, 20 and 30, asking for 20 matches entry 2 and stores
        // position 1 in a range of 0 to 2.
        int32_t maximum = table[0].value - 1, position = entry - 1;
        bool changed = arrows->minimum != 0 || arrows->maximum != maximum || arrows->value != position;
        arrows->enum_data = table;
        arrows->cyclic = true;
        arrows->minimum = 0;
        arrows->maximum = maximum;
        arrows->value = position;
        if (changed) set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    return false;
}

int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table)
{
    double_arrow_control_data *arrows = arrows_of(dialog, item_id);
    // The stored position is checked against the count of the table passed in, which should be the
    // one the item was set with.
    if (!arrows || !table || arrows->value < 0 || arrows->value >= table[0].value) return NONE;
    return table[arrows->value + 1].value;
}

} // namespace vesk
