// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include <cstring>

#include "graphics/bitmaps.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/rasterizer.h"

namespace vesk {

// Least version: the renderer is not built yet, so there is nothing to set up.
void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least version: of the pipeline only the OpenGL rasteriser's life per map is built; without it a renderer with
// nothing to load cannot fail a map start.
bool initialize_render_for_new_map()
{
    if (get_active_screen_format().rasterizer_code == _rasterizer_opengl)
        return initialize_opengl_rasterizer_for_new_map();
    return true;
}

// Least version: only the OpenGL rasteriser holds anything to free.
void dispose_render_from_old_map()
{
    if (opengl_rasterizer_initialized()) dispose_opengl_rasterizer_from_old_map();
}

// Least version: the software screen has no swap interval; OpenGL passes it on.
void set_vsync_interval(int16_t interval)
{
    if (get_active_screen_format().rasterizer_code == _rasterizer_opengl) set_vsync_interval_opengl(interval);
}

void initialize_rasterizer_mesh_parameters_for_new_map()
{
}

void render_scene()
{
}

// Packed rows in one block, so that one free releases it; cleared, as a frame that drew nothing is.
static bitmap_data *new_screenshot_bitmap(int16_t width, int16_t height, int16_t encoding)
{
    if (width <= 0 || height <= 0) return nullptr;
    bitmap_data *bitmap = new_bitmap(width, height, 0, encoding, 0);
    if (bitmap) zero_bitmap_pixels(bitmap);
    return bitmap;
}

// Least version: a copy of the back buffer as the frame left it, read back from OpenGL or taken from the software
// buffer; the other hardware rasterizers do not exist on this platform.
bitmap_data *capture_screenshot()
{
    active_screen_format screen = get_active_screen_format();
    if (screen.rasterizer_code == _rasterizer_opengl) {
        rectangle2d bounds = {0, 0, screen.height, screen.width};
        return copy_bits_from_opengl_render_buffer(&bounds);
    }
    bitmap_data *back_buffer = get_linear_backbuffer();
    if (!back_buffer) return nullptr;
    bitmap_data *copy = new_screenshot_bitmap(back_buffer->width, back_buffer->height, back_buffer->encoding);
    if (copy) {
        size_t row_bytes = size_t(copy->width) << copy->pixel_upshift;
        for (int16_t row = 0; row < copy->height; ++row)
            memcpy(copy->row_addresses[row], back_buffer->row_addresses[row], row_bytes);
    }
    release_linear_backbuffer(back_buffer);
    return copy;
}

// Least version: the scene draws nothing yet, so the view at any size that fits one tile (the screen) is blank;
// larger sizes need tiles, which only the OpenGL renderer will draw.
bitmap_data *render_screenshot(int16_t width, int16_t height)
{
    active_screen_format screen = get_active_screen_format();
    if (width > screen.width || height > screen.height) return nullptr;
    return new_screenshot_bitmap(width, height, screen.encoding);
}

} // namespace vesk
