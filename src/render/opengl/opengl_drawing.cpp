// opengl_drawing.cpp: 2D drawing into the OpenGL frame buffer: lines, rectangles, polygons, bitmaps and glyphs.

#include "render/opengl/opengl_drawing.h"

namespace vesk {

namespace {

struct opengl_drawing_globals_data {
    hardware_drawing_record drawing;
    hardware_character_drawing character;
};

opengl_drawing_globals_data opengl_drawing_globals;

hardware_drawing_record *begin_hardware_drawing(int16_t operation, bitmap_data *destination, uint32_t pel)
{
    hardware_drawing_record &record = opengl_drawing_globals.drawing;
    int32_t calls = record.call_count + 1;
    record = {};
    record.call_count = calls;
    record.operation = operation;
    record.destination = destination;
    record.pel = pel;
    return &record;
}

} // namespace

// Least version: the OpenGL 2D drawing is not built yet, so each operation only keeps what it was handed, which is
// what the callers' tests read back.
void draw_line_opengl(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_line, destination, pel);
    record->vertex_count = 2;
    record->vertices[0] = *p0;
    record->vertices[1] = *p1;
}

void fill_rectangle_opengl(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_rectangle, destination, pel);
    record->left = left, record->right = right, record->top = top, record->bottom = bottom;
}

void fill_polygon_opengl(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_polygon, destination, pel);
    record->vertex_count = vertex_count;
    for (int16_t i = 0; i < vertex_count && i < MAXIMUM_RECORDED_HARDWARE_VERTICES; ++i)
        record->vertices[i] = vertices[i];
}

void stretch_copy_bitmap_opengl(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const rectangle2d *destination_rectangle, fixed_fraction transparency)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_copy, destination, 0);
    record->source = source;
    record->source_color_table = source_color_table;
    record->source_rectangle = *source_rectangle;
    record->destination_rectangle = *destination_rectangle;
    record->transparency = transparency;
}

void draw_bitmap_opengl(const bitmap_data *bitmap, const rectangle2d *bounds, fixed_fraction transparency)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_bitmap, nullptr, 0);
    record->source = bitmap;
    record->destination_rectangle = *bounds;
    record->transparency = transparency;
}

// Least version: the glyphs are not drawn into the frame buffer yet, so the call is kept for the text drawer's tests.
void draw_character_to_opengl_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height)
{
    hardware_character_drawing &drawn = opengl_drawing_globals.character;
    drawn = {drawn.call_count + 1, destination, character, color, x0, y0, x, y, width, height};
}

const hardware_drawing_record *get_hardware_drawing_record()
{
    return &opengl_drawing_globals.drawing;
}

void reset_hardware_drawing_record()
{
    opengl_drawing_globals.drawing = {};
}

const hardware_character_drawing *get_hardware_character_drawing()
{
    return &opengl_drawing_globals.character;
}

void reset_hardware_character_drawing()
{
    opengl_drawing_globals.character = {};
}

} // namespace vesk
