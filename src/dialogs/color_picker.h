// color_picker.h: the colour picker's pictures and hit tests: a hue and saturation wheel at one value, and a value
// ramp at one hue and saturation.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;

// The disc inscribed in the bounds' smaller side: hue round the centre (0 pointing right, a quarter pointing down),
// saturation growing outward; pixels outside the disc are left alone.
void rasterize_color_picker_wheel(bitmap_data *destination, const rectangle2d *bounds, uint16_t value);
// The same pixels drawn one at a time as one-point lines: the plain form the wheel is checked against.
void rasterize_color_picker_wheel_one_point_lines(bitmap_data *destination, const rectangle2d *bounds, uint16_t value);
// Along the longer side, value growing to the right or downward.
void rasterize_color_picker_slider(bitmap_data *destination, const rectangle2d *bounds, uint16_t hue,
    uint16_t saturation, uint16_t minimum_value, uint16_t maximum_value);
// False on or outside the disc's rim.
boolean click_in_color_picker_wheel(const rectangle2d *bounds, point2d click, uint16_t *hue, uint16_t *saturation);
boolean click_in_color_picker_slider(const rectangle2d *bounds, point2d click, uint16_t *value, uint16_t minimum_value,
    uint16_t maximum_value);

} // namespace vesk
