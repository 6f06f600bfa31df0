// rasterizer.cpp: the rasterizer codes and the hardware layer's hooks (least version: software only).

#include "render/rasterizer.h"

#include "render/opengl/opengl_setup.h"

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

bool rasterizer_supports_vsync(int16_t rasterizer_code)
{
    return rasterizer_code == _rasterizer_opengl;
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
