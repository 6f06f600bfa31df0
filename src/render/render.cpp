// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "graphics/bitmaps.h"
#include "render/rasterizer.h"

namespace vesk {

// Least version: the renderer is not built yet, so there is nothing to set up.
void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

// Least version: true, since a renderer with nothing to load cannot fail a map start.
bool initialize_render_for_new_map()
{
    return true;
}

void dispose_render_from_old_map()
{
}

void set_vsync_interval(int16_t /*interval*/)
{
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

// OpenGL's back buffer read through the procedure SDL finds, bottom row first, into a top-down 32-bit bitmap.
static bitmap_data *read_back_opengl_frame()
{
    using read_pixels_proc = void (*)(int, int, int, int, unsigned, unsigned, void *);
    const unsigned GL_BGRA_FORMAT = 0x80E1, GL_UNSIGNED_BYTE_TYPE = 0x1401;
    auto read_pixels = reinterpret_cast<read_pixels_proc>(SDL_GL_GetProcAddress("glReadPixels"));
    if (!read_pixels) return nullptr;
    active_screen_format screen = get_active_screen_format();
    bitmap_data *copy = new_screenshot_bitmap(screen.width, screen.height, _32bit_encoding);
    if (!copy) return nullptr;
    size_t row_bytes = size_t(copy->width) << copy->pixel_upshift;
    byte *rows = static_cast<byte *>(malloc(row_bytes * size_t(copy->height)));
    if (!rows) {
        free(copy);
        return nullptr;
    }
    read_pixels(0, 0, copy->width, copy->height, GL_BGRA_FORMAT, GL_UNSIGNED_BYTE_TYPE, rows);
    for (int16_t row = 0; row < copy->height; ++row)
        memcpy(copy->row_addresses[row], rows + size_t(copy->height - 1 - row) * row_bytes, row_bytes);
    free(rows);
    return copy;
}

// Least version: a copy of the back buffer as the frame left it, read back from OpenGL or taken from the software
// buffer; the other hardware rasterizers do not exist on this platform.
bitmap_data *capture_screenshot()
{
    if (get_active_screen_format().rasterizer_code == _rasterizer_opengl) return read_back_opengl_frame();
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
