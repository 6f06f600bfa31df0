// bitmap_drawing.h: the drawing primitives' shared geometry: rectangle and point operations, pixel addresses, colours.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

enum : int16_t {
    _adjust_rectangle_center,
    _adjust_rectangle_hcenter,
    _adjust_rectangle_vcenter,
    _adjust_rectangle_alert, // one third of the free height down, as alerts sit
    NUMBER_OF_ADJUST_RECTANGLE_MODES
};

extern const rgb_color white, red, green, blue, black;

// All arithmetic is on 16-bit values; the operations that return a rectangle return the one they were given.
rectangle2d *inset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy);
rectangle2d *offset_rectangle2d(rectangle2d *rectangle, int16_t dx, int16_t dy);
// Without an overlap the result is all zero and the answer false; the result may be either input.
bool intersect_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *intersection);
void union_rectangles2d(const rectangle2d *r1, const rectangle2d *r2, rectangle2d *union_rect);
bool point2d_in_rectangle2d(const rectangle2d *rectangle, const point2d *point);
bool interior_rectangle2d(const rectangle2d *outer, const rectangle2d *inner);
bool equal_rectangle2d(const rectangle2d *r1, const rectangle2d *r2);
bool equal_point2d(const point2d *p1, const point2d *p2);
// Fits the source's proportions into bounds, scales by an 8.8 factor and centres; the source must not be empty.
rectangle2d *scale_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    short_fixed scale);
// A rectangle of the source's size placed in bounds by mode; an unknown mode copies the source.
rectangle2d *adjust_rectangle2d(const rectangle2d *bounds, const rectangle2d *source, rectangle2d *destination,
    int16_t mode);

// For the drawing primitives, which clip first: the pixel's address, or a run-length row's span header at x 0.
byte *bitmap_address(const bitmap_data *bitmap, int16_t x, int16_t y);

// Reverses every row of an 8- or 16-bit fixed-stride bitmap in place.
void mirror_bitmap_horizontally(bitmap_data *bitmap);

} // namespace vesk
