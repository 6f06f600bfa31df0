// rasterizer.cpp: the rasterizer codes and the hardware layer's hooks (least version: software only).

#include "render/rasterizer.h"

#include <SDL.h>

#include <cstdio>


namespace vesk {

static constexpr int32_t rasterizer_ids[NUMBER_OF_RASTERIZER_CODES] = {
    make_tag("soft"), make_tag("d3d\0"), make_tag("rave"), make_tag("3dfx"), make_tag("ogl\0"), make_tag("dx11")};

int32_t rasterizer_code_to_id(int16_t code)
{
    return code >= 0 && code < NUMBER_OF_RASTERIZER_CODES ? rasterizer_ids[code] : -1;
}

int32_t rasterizer_id_to_code(int32_t id)
{
    return id;
}

// The context's entry points come through SDL so the program needs no link to the GL library yet.
bool get_opengl_device_info(device_info_opengl *device)
{
    enum : unsigned { GL_VENDOR = 0x1F00, GL_RENDERER = 0x1F01, GL_VERSION = 0x1F02, GL_MAX_TEXTURE_SIZE = 0x0D33 };
    using get_string_proc = const unsigned char *(*)(unsigned);
    using get_integer_proc = void (*)(unsigned, int *);
    auto get_string = reinterpret_cast<get_string_proc>(SDL_GL_GetProcAddress("glGetString"));
    auto get_integer = reinterpret_cast<get_integer_proc>(SDL_GL_GetProcAddress("glGetIntegerv"));
    if (!get_string || !get_integer) return false;
    const char *version = reinterpret_cast<const char *>(get_string(GL_VERSION));
    const char *renderer = reinterpret_cast<const char *>(get_string(GL_RENDERER));
    const char *vendor = reinterpret_cast<const char *>(get_string(GL_VENDOR));
    int major = 0, minor = 0;
    if (!version || !renderer || !vendor || sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    *device = {};
    device->opengl_version = major * 100 + minor * 10;
    device->opengl2_device = major >= 2;
    int max_texture_size = 0;
    get_integer(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    device->max_texture_size = max_texture_size;
    strlcpy(device->renderer, renderer, sizeof(device->renderer));
    strlcpy(device->vendor, vendor, sizeof(device->vendor));
    slprintf(device->name, sizeof(device->name), "OpenGL %d.%d", major, minor);
    return true;
}

bool rasterizer_supports_vsync(int16_t rasterizer_code)
{
    return rasterizer_code == _rasterizer_opengl;
}

// Least version: false, the preference's default, until the OpenGL layer reads its preferences.
bool opengl_uses_depth_test()
{
    return false;
}

// Least version: false, so dialogs are drawn through the back buffer like everything else.
bool rasterizer_supports_direct_dialog_rasterization(int16_t)
{
    return false;
}

// Least version: the hardware back buffer hooks draw nothing, hold no bitmap (none, null) and clear nothing
// (false) until the hardware layer exists.
bitmap_data *initialize_render_bitmap_hardware(const rectangle2d *)
{
    return nullptr;
}

void release_render_bitmap_hardware(bitmap_data *) {}

bitmap_data *get_linear_backbuffer_hardware()
{
    return nullptr;
}

void release_linear_backbuffer_hardware(bitmap_data *) {}

bool clear_linear_backbuffer_hardware()
{
    return false;
}

void render_begin_hardware() {}
void render_end_hardware() {}

void update_screen_hardware(const rectangle2d *)
{
    copy_opengl_world_to_screen();
}

void resize_screen_hardware(int16_t, int16_t) {}

static hardware_character_drawing character_drawing;

// Least version: the OpenGL back end does not draw glyphs yet, so the call is recorded for the text drawer's tests.
void draw_character_to_hardware_frame_buffer(bitmap_data *destination, const font_character *character,
    uint32_t color, int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height)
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
