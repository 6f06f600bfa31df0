// runner_kind.h: the dialog runner's own item kind: a box of one colour, another while pressed, holding its text in
// the first interface font. Tests draw the same text to learn which pixels its glyphs ink.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"

namespace vesk {

inline constexpr tag RUNNER_BOX_KIND = make_tag("tbox");
inline constexpr rgb_color RUNNER_BOX_COLOR = {0x1800, 0x3000, 0x9000, 0};
inline constexpr rgb_color RUNNER_BOX_PRESSED_COLOR = {0x9000, 0x1800, 0x1800, 0};
inline constexpr rgb_color RUNNER_TEXT_COLOR = {0xFFFF, 0xE800, 0x4000, 0};

// The text centred in bounds, as the kind draws it.
inline void draw_runner_box_text(bitmap_data *bitmap, const rectangle2d *bounds, const char *text)
{
    draw_string(bitmap, nullptr, bounds, bounds, get_interface_font_index(0), 0, &RUNNER_TEXT_COLOR, text,
        _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag, 0);
}

// Pressed for a visible moment when clicked; takes the focus, and a space typed while it has it hits it; everything
// else is the default handler's (the text is its extra data).
inline intptr_t runner_box_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb:
        static_cast<param_control_new_completion_verb *>(parameters)->control->flags |=
            _control_requires_visible_click_time_flag;
        return 0;
    case _control_focus_verb: return 1;
    case _control_key_verb: {
        const action_data *action = static_cast<param_control_key_verb *>(parameters)->action;
        return action && action->ascii_code == ' ';
    }
    case _control_draw_verb: {
        auto *draw = static_cast<param_control_draw_verb *>(parameters);
        const control_data *control = find_control(dialog, item_id);
        if (!control) return 0;
        const rgb_color &fill = control->state == _control_pressed ? RUNNER_BOX_PRESSED_COLOR : RUNNER_BOX_COLOR;
        fill_rectangle_clipped(draw->dialog_bitmap, &fill, &control->bounds, nullptr, 0, nullptr);
        if (const char *text = static_cast<const char *>(control->extra_data)) {
            draw_runner_box_text(draw->dialog_bitmap, &control->bounds, text);
        }
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

} // namespace vesk
