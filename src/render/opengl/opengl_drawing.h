// opengl_drawing.h: 2D drawing into the OpenGL frame buffer: lines, rectangles, polygons, bitmaps and glyphs.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

struct font_character;

// pel and color are 0xAARRGGBB.
void draw_line_opengl(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1);
void fill_rectangle_opengl(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom);
void fill_polygon_opengl(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count);
void stretch_copy_bitmap_opengl(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const rectangle2d *destination_rectangle, fixed_fraction transparency);
void draw_bitmap_opengl(const bitmap_data *bitmap, const rectangle2d *bounds, fixed_fraction transparency);
void draw_character_to_opengl_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height);

// The soft assertion of drawing before the rasteriser is ready; drawing goes on.
void soft_check_rasterizer_initialized();

enum : int16_t {
    _hardware_drawing_none,
    _hardware_drawing_line,
    _hardware_drawing_rectangle,
    _hardware_drawing_polygon,
    _hardware_drawing_copy,
    _hardware_drawing_bitmap,
};
inline constexpr int16_t MAXIMUM_RECORDED_HARDWARE_VERTICES = 64;
// What the 2D operations were last handed, until they draw into the frame buffer.
struct hardware_drawing_record {
    int32_t call_count; // of all the operations
    int16_t operation;
    bitmap_data *destination;
    uint32_t pel;
    int16_t vertex_count;                                 // as given; lines have 2
    point2d vertices[MAXIMUM_RECORDED_HARDWARE_VERTICES]; // the first ones
    int16_t left, right, top, bottom;
    const bitmap_data *source;
    const void *source_color_table;
    rectangle2d source_rectangle;
    rectangle2d destination_rectangle;
    fixed_fraction transparency;
};
const hardware_drawing_record *get_hardware_drawing_record();
void reset_hardware_drawing_record();

// What the last glyph call received.
struct hardware_character_drawing {
    int32_t call_count;
    bitmap_data *destination;
    const font_character *character;
    uint32_t color;
    int16_t x0, y0, x, y, width, height;
};
const hardware_character_drawing *get_hardware_character_drawing();
void reset_hardware_character_drawing();

} // namespace vesk
