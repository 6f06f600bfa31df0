// color_picker_control.h: the colour picker item: a hue and saturation wheel, a value slider beside it and a swatch
// of the current colour below, laid out in the square of the item's longer side.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr int16_t WHEEL_ELEMENT_SEPARATION = 3;

struct private_control_data {
    rgb_color color;          // black at creation
    rectangle2d wheel_bounds; // dialog-relative, as the other two
    rectangle2d slider_bounds;
    rectangle2d swatch_bounds;
};

intptr_t color_picker_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void get_color_picker_color(dialog_data *dialog, int16_t item_id, rgb_color *color);
void set_color_picker_color(dialog_data *dialog, int16_t item_id, const rgb_color *color);

} // namespace vesk
