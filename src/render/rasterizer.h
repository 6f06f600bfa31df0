// rasterizer.h: the rasterizer codes and the hardware layer's hooks the screen calls (least version: software only).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

enum : int16_t {
    _rasterizer_software,
    _rasterizer_direct3d,
    _rasterizer_rave,
    _rasterizer_3dfx,
    _rasterizer_opengl,
    _rasterizer_dx11,
    NUMBER_OF_RASTERIZER_CODES
};

struct device_info_opengl {
    int32_t opengl_version; // major * 100 + minor * 10
    int32_t max_texture_size;
    int32_t msaa_samples;
    boolean opengl2_device;
    char renderer[64];
    char vendor[64];
    char name[32];
};

int32_t rasterizer_code_to_id(int16_t code);
int32_t rasterizer_id_to_code(int32_t id);

// Describes the current OpenGL context; false when it is unusable.
bool get_opengl_device_info(device_info_opengl *device);

bool rasterizer_supports_vsync(int16_t rasterizer_code);
// The OpenGL preference "UseDepthTest"; off until the OpenGL layer reads its preferences.
bool opengl_uses_depth_test();
bool rasterizer_supports_direct_dialog_rasterization(int16_t rasterizer_code);

// Frame-buffer encodings: such a bitmap has no pixels of its own and drawing into it goes to the hardware.
inline bool is_hardware_encoding(int16_t encoding)
{
    return encoding >= _3dfx_frame_buffer_encoding && encoding <= _dx11_frame_buffer_encoding;
}
// No back end here needs square textures.
inline bool rasterizer_requires_square_textures()
{
    return false;
}

struct font_character;

// One glyph's visible part from the glyph cache's atlas (atlas x, y) to (x0, y0) of a hardware frame buffer; color
// is 0xAARRGGBB.
void draw_character_to_hardware_frame_buffer(bitmap_data *destination, const font_character *character,
    uint32_t color, int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height);
// What the last glyph call received, for the text drawer's tests.
struct hardware_character_drawing {
    int32_t call_count;
    bitmap_data *destination;
    const font_character *character;
    uint32_t color;
    int16_t x0, y0, x, y, width, height;
};
const hardware_character_drawing *get_hardware_character_drawing();
void reset_hardware_character_drawing();

// Hardware back buffer hooks; least versions until the hardware layer exists: nothing drawn, nothing cleared.
bitmap_data *initialize_render_bitmap_hardware(const rectangle2d *bounds);
void release_render_bitmap_hardware(bitmap_data *bitmap);
bitmap_data *get_linear_backbuffer_hardware();
void release_linear_backbuffer_hardware(bitmap_data *bitmap);
bool clear_linear_backbuffer_hardware();
void render_begin_hardware();
void render_end_hardware();
void update_screen_hardware(const rectangle2d *rectangle);
void resize_screen_hardware(int16_t width, int16_t height);

// The calls the renderer makes into the shell's display (shell/screen): presenting the finished frame, lending
// the software back buffer, and the active screen's rasterizer, size and pixel encoding.
struct active_screen_format {
    int16_t rasterizer_code;
    int16_t width;
    int16_t height;
    int16_t encoding;
};
void copy_opengl_world_to_screen();
bitmap_data *get_linear_backbuffer();
void release_linear_backbuffer(bitmap_data *bitmap);
active_screen_format get_active_screen_format();

} // namespace vesk
