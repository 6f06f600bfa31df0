// rasterizer.cpp: the rasterizer codes and the hardware layer's hooks (least version: software only).

#include "render/rasterizer.h"

#include <SDL.h>

#include <cstdio>

#include "foundation/errors.h"
#include "render/opengl/opengl_setup.h"

namespace vesk {

static constexpr int32_t rasterizer_ids[NUMBER_OF_RASTERIZER_CODES] = {make_tag("soft"), make_tag("d3d\0"),
    make_tag("rave"), make_tag("3dfx"), make_tag("ogl\0"), make_tag("dx11")};

int32_t rasterizer_code_to_id(int16_t code)
{
    return code >= 0 && code < NUMBER_OF_RASTERIZER_CODES ? rasterizer_ids[code] : -1;
}

int32_t rasterizer_id_to_code(int32_t id)
{
    return id;
}

bool rasterizer_supports_vsync(int16_t rasterizer_code)
{
    return rasterizer_code == _rasterizer_opengl;
}

// Least version: until the frame pipeline arrives the OpenGL back end answers here as it will: 32-bit tables with
// the 32-bit screen preference, else 16-bit 555; a code without a back end has no depth (-1, -1).
void get_shapes_bit_depth_and_encoding_hardware(int16_t *bit_depth, int16_t *encoding)
{
    int16_t depth = -1, chosen = -1;
    active_screen_format screen = get_active_screen_format();
    if (screen.rasterizer_code == _rasterizer_opengl) {
        depth = screen.prefers_32bit ? 32 : 16;
        chosen = screen.prefers_32bit ? _32bit_encoding : _16bit_555_encoding;
    } else {
        halt();
    }
    if (bit_depth) *bit_depth = depth;
    if (encoding) *encoding = chosen;
}

// Off until the OpenGL set-up first runs.
bool opengl_uses_depth_test()
{
    return gl_prefs.UseDepthTest;
}

// Least version: false, so dialogs are drawn through the back buffer like everything else.
bool rasterizer_supports_direct_dialog_rasterization(int16_t)
{
    return false;
}

// Least version: the OpenGL 2D back end is not built, so each 2D operation only keeps what it was handed (and tests
// read it back); no other hardware back end exists on this platform.
static hardware_drawing_record hardware_drawing;

static hardware_drawing_record *begin_hardware_drawing(int16_t operation, bitmap_data *destination, uint32_t pel)
{
    int32_t calls = hardware_drawing.call_count + 1;
    hardware_drawing = {};
    hardware_drawing.call_count = calls;
    hardware_drawing.operation = operation;
    hardware_drawing.destination = destination;
    hardware_drawing.pel = pel;
    return &hardware_drawing;
}

void draw_line_hardware(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_line, destination, pel);
    record->vertex_count = 2;
    record->vertices[0] = *p0;
    record->vertices[1] = *p1;
}

void fill_rectangle_hardware(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_rectangle, destination, pel);
    record->left = left, record->right = right, record->top = top, record->bottom = bottom;
}

void fill_polygon_hardware(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_polygon, destination, pel);
    record->vertex_count = vertex_count;
    for (int16_t i = 0; i < vertex_count && i < MAXIMUM_RECORDED_HARDWARE_VERTICES; ++i)
        record->vertices[i] = vertices[i];
}

void copy_bitmap_hardware(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const point2d *destination_point, fixed_fraction transparency)
{
    hardware_drawing_record *record = begin_hardware_drawing(_hardware_drawing_copy, destination, 0);
    record->source = source;
    record->source_color_table = source_color_table;
    record->source_rectangle = *source_rectangle;
    record->destination_point = *destination_point;
    record->transparency = transparency;
}

const hardware_drawing_record *get_hardware_drawing_record()
{
    return &hardware_drawing;
}

void reset_hardware_drawing_record()
{
    hardware_drawing = {};
}

// Least version: the hardware back buffer hooks draw nothing, hold no bitmap (none, null) and clear nothing
// (false) until the hardware layer exists.
bitmap_data *initialize_render_bitmap_hardware(const rectangle2d *)
{
    return nullptr;
}

void release_render_bitmap_hardware(bitmap_data *)
{
}

bitmap_data *get_linear_backbuffer_hardware()
{
    return nullptr;
}

void release_linear_backbuffer_hardware(bitmap_data *)
{
}

bool clear_linear_backbuffer_hardware()
{
    return false;
}

void render_begin_hardware()
{
}
void render_end_hardware()
{
}

void update_screen_hardware(const rectangle2d *)
{
    copy_opengl_world_to_screen();
}

void resize_screen_hardware(int16_t, int16_t)
{
}

static hardware_character_drawing character_drawing;

// Least version: the OpenGL back end does not draw glyphs yet, so the call is recorded for the text drawer's tests.
void draw_character_to_hardware_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height)
{
    character_drawing = {character_drawing.call_count + 1, destination, character, color, x0, y0, x, y, width, height};
}

const hardware_character_drawing *get_hardware_character_drawing()
{
    return &character_drawing;
}

void reset_hardware_character_drawing()
{
    character_drawing = {};
}

} // namespace vesk
