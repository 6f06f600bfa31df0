// color_picker_control.cpp: the colour picker item. The layout is made once from the definition's bounds, and the
// item itself becomes the square of its longer side. Every step of a drag over the wheel or the slider is a hit, so
// the dialog follows the colour as it changes.

#include "dialogs/color_picker_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/color_picker.h"
#include "dialogs/dialog_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"

namespace vesk {

// Runs the picker item from one stored RGB colour. Creation allocates the private data, which
// becomes the control's extra_data, and lays out the wheel, slider and swatch; picker_of finds it
// again for clicks, draws and the get and set functions. A click turns the colour into hue,
// saturation and value, replaces the parts its area governs and turns it back, then marks the item
// dirty so that the next draw shows the result. Without picker data these paths do nothing.
static private_control_data *picker_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    if (!control || control->tag != DIALOG_COLOR_PICKER_TAG) return nullptr;
    return static_cast<private_control_data *>(control->extra_data);
}

static int16_t picker_side(const rectangle2d &bounds)
{
    int16_t height = int16_t(bounds.bottom - bounds.top), width = int16_t(bounds.right - bounds.left);
    return height > width ? height : width;
}

static void lay_out_picker(private_control_data *picker, const rectangle2d &bounds)
{
    // A side of 103 gives q 25: the wheel is 75 square, the slider runs from 78 to 103 beside it,
    // and the swatch lies below from 78 to 103 across the full width. A remainder is left unused,
    // so a side of 100 gives q 24 and ends at 99.
    int16_t q = int16_t((picker_side(bounds) - WHEEL_ELEMENT_SEPARATION) / 4);
    int16_t three = int16_t(3 * q), beside = int16_t(3 * q + WHEEL_ELEMENT_SEPARATION),
            end = int16_t(4 * q + WHEEL_ELEMENT_SEPARATION);
    auto at = [&](int16_t top, int16_t left, int16_t bottom, int16_t right) {
        return rectangle2d{int16_t(bounds.top + top), int16_t(bounds.left + left), int16_t(bounds.top + bottom),
            int16_t(bounds.left + right)};
    };
    picker->wheel_bounds = at(0, 0, three, three);
    // Three parts high and one wide, so the slider code runs its value downward.
    picker->slider_bounds = at(0, beside, three, end);
    picker->swatch_bounds = at(beside, 0, end, end);
}

static intptr_t click_picker(dialog_data *dialog, int16_t item_id, private_control_data *picker,
    const action_data *action)
{
    if (!test_action_flag(action, _left_mouse_down_bit)) return 0;
    hsv_color hsv;
    // Starting from the present colour lets a wheel click keep the value and a slider click keep
    // hue and saturation.
    rgb_color_to_hsv_color(&picker->color, &hsv);
    if (point2d_in_rectangle2d(&picker->wheel_bounds, &action->pointer)) {
        // The corners of the wheel's square lie outside the disc, so a click there is no hit and
        // the colour stays.
        if (!click_in_color_picker_wheel(&picker->wheel_bounds, action->pointer, &hsv.hue, &hsv.saturation)) return 0;
    } else if (point2d_in_rectangle2d(&picker->slider_bounds, &action->pointer)) {
        click_in_color_picker_slider(&picker->slider_bounds, action->pointer, &hsv.value, 0, 65535);
    } else {
        return 0;
    }
    hsv_color_to_rgb_color(&hsv, &picker->color);
    set_dialog_item_dirty(dialog, item_id);
    return true;
}

static void draw_picker(bitmap_data *destination, const private_control_data *picker)
{
    hsv_color hsv;
    rgb_color_to_hsv_color(&picker->color, &hsv);
    rasterize_color_picker_wheel(destination, &picker->wheel_bounds, hsv.value);
    rasterize_color_picker_slider(destination, &picker->slider_bounds, hsv.hue, hsv.saturation, 0, 65535);
    fill_rectangle_clipped(destination, &picker->color, &picker->swatch_bounds, nullptr, 0, nullptr);
    const rgb_color black = {0, 0, 0, 0};
    // Framed after the fill, which covers the same rectangle and would hide the frame.
    frame_rectangle_clipped(destination, &black, &picker->swatch_bounds, nullptr, 0, nullptr);
}

intptr_t color_picker_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *created = static_cast<private_control_data *>(calloc(1, sizeof(private_control_data)));
        // The 0 becomes a null extra_data, which picker_of hands on, so the item stays in the
        // dialog but neither draws nor takes clicks.
        if (!created) return 0;
        lay_out_picker(created, static_cast<param_control_new_verb *>(parameters)->definition->bounds);
        return reinterpret_cast<intptr_t>(created);
    }
    case _control_new_completion_verb: {
        // The item's bounds were taken from the definition before it was made: they become the square here.
        control_data *control = static_cast<param_control_new_completion_verb *>(parameters)->control;
        // The longer side is the measure lay_out_picker used too, so the square encloses the three
        // parts.
        int16_t side = picker_side(control->bounds);
        control->bounds.bottom = int16_t(control->bounds.top + side);
        control->bounds.right = int16_t(control->bounds.left + side);
        return 0;
    }
    case _control_click_verb: {
        private_control_data *picker = picker_of(dialog, item_id);
        return picker
            ? click_picker(dialog, item_id, picker, static_cast<param_control_click_verb *>(parameters)->action)
            : 0;
    }
    case _control_draw_verb:
        if (private_control_data *picker = picker_of(dialog, item_id)) {
            draw_picker(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, picker);
        }
        return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// The colour is left alone when the item is no colour picker, so the caller should give it a value
// first.
void get_color_picker_color(dialog_data *dialog, int16_t item_id, rgb_color *color)
{
    if (private_control_data *picker = picker_of(dialog, item_id)) *color = picker->color;
}

void set_color_picker_color(dialog_data *dialog, int16_t item_id, const rgb_color *color)
{
    private_control_data *picker = picker_of(dialog, item_id);
    if (!picker) return;
    picker->color = *color;
    set_dialog_item_dirty(dialog, item_id);
}

} // namespace vesk
