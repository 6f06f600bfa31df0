// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_drawing.h"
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

// In software the render destination of the whole screen is copied through the blitter; OpenGL's frame is read
// back by its back end.
// Least version: no other hardware rasterizer exists on this platform.
bitmap_data *capture_screenshot()
{
    active_screen_format screen = get_active_screen_format();
    if (screen.rasterizer_code == _rasterizer_opengl) {
        rectangle2d bounds = {0, 0, screen.height, screen.width};
        return copy_bits_from_opengl_render_buffer(&bounds);
    }
    bitmap_data *copy = new_screenshot_bitmap(screen.width, screen.height, screen.encoding);
    if (!copy) return nullptr;
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *destination = get_render_destination(&bounds);
    if (!destination) {
        free(copy);
        return nullptr;
    }
    copy_bitmap(copy, nullptr, destination, nullptr, nullptr, 0, nullptr);
    release_render_destination(destination);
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
