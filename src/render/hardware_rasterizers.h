// hardware_rasterizers.h: the hardware rasteriser layer: every hardware operation forwarded by the active rasterizer
// code or the destination's encoding, the capability queries, and the rasterizer codes.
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
    int32_t opengl_version; // major << 16 | minor
    int32_t max_texture_size;
    int32_t msaa_samples;
    boolean opengl2_device;
    char renderer[64];
    char vendor[64];
    char name[32];
};

int32_t rasterizer_code_to_id(int16_t code);
int32_t rasterizer_id_to_code(int32_t id);

bool rasterizer_supports_vsync(int16_t rasterizer_code);
// The depth and encoding of the shading tables under the active hardware rasterizer; either pointer may be null.
void get_shapes_bit_depth_and_encoding_hardware(int16_t *bit_depth, int16_t *encoding);
// The OpenGL setting "UseDepthTest" in force; off until the OpenGL set-up first runs.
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

// 2D drawing into a hardware frame-buffer bitmap; pel is 0xAARRGGBB. A line's p0 is its upper point; nothing is
// clipped except the rectangle's edges, which come clipped and clamped.
void draw_line_hardware(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1);
void fill_rectangle_hardware(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom);
void fill_polygon_hardware(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count);
// The source rectangle of source drawn unscaled with its top-left corner at destination_point.
void copy_bitmap_hardware(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const point2d *destination_point, fixed_fraction transparency);


struct font_character;

// One glyph's visible part from the glyph cache's atlas (atlas x, y) to (x0, y0) of a hardware frame buffer; color
// is 0xAARRGGBB.
void draw_character_to_hardware_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height);

// Frame-buffer bitmaps and the back buffer under the active rasterizer.
bitmap_data *initialize_render_bitmap_hardware(const rectangle2d *bounds);
void release_render_bitmap_hardware(bitmap_data *bitmap);
bitmap_data *get_linear_backbuffer_hardware();
void release_linear_backbuffer_hardware(bitmap_data *bitmap);
bool clear_linear_backbuffer_hardware();
void render_begin_hardware();
void render_end_hardware();
void update_screen_hardware(const rectangle2d *rectangle);
void resize_screen_hardware(int16_t width, int16_t height);
// A new 32-bit bitmap of the rendered frame in bounds, for screenshots; null without a hardware back end.
bitmap_data *copy_bits_from_render_view_hardware(const rectangle2d *bounds);
void get_framebuffer_bit_depth_and_encoding_hardware(int16_t *bit_depth, int16_t *encoding);
void preload_bitmap_into_cache_hardware(bitmap_data *bitmap);
void stretch_copy_bitmap_hardware(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const rectangle2d *destination_rectangle, fixed_fraction transparency,
    boolean smooth);

// The hardware rasteriser's life per map, and its scene.
struct view_data;
struct render_surface_list;
bool initialize_hardware_rasterizer_for_new_map();
void dispose_hardware_rasterizer_from_old_map();
void initialize_rasterizer_mesh_parameters_for_new_map();
void rasterize_scene_hardware(view_data *view, render_surface_list *surfaces);
// -1 takes the interval from the vsync preference.
void set_vsync_interval(int16_t interval);
// Whether the status and control bars have been drawn into the frame buffer since the map began.
bool status_bars_downloaded_hardware();

// Dialogs under a hardware rasteriser: each is drawn into a bitmap of its own, which the frame then composites over
// the scene.
struct dialog_data;
struct dialog_rasterization_data;
// Into the dialog's own bitmap, made on first use at its size in the screen's encoding; a transparent dialog's is
// cleared first. Nothing is drawn, and no bitmap kept, when it cannot be made.
void draw_dialog_hardware(dialog_data *dialog);
// The dialog's bitmap onto the frame at its bounds: OpenGL draws it as textured tiles; a back end with a
// pixel-addressable back buffer copies it there, clipped to the buffer.
void rasterize_dialog_hardware(const dialog_rasterization_data *rasterization, const rectangle2d *fullscreen_bounds,
    fixed_fraction transparency);
// A bar over the scene, see-through when the game preferences ask for transparency; OpenGL only.
void draw_control_or_status_bar_hardware(const dialog_rasterization_data *rasterization, boolean control_bar);

// Capability queries of a display device.
struct device_info;
bool rasterizer_requires_hardware_format_cache(int16_t rasterizer_code);
bool rasterizer_supports_gamma(const device_info *device);
bool rasterizer_supports_32bit(const device_info *device, boolean *requires_32bit);
bool rasterizer_supports_fog(const device_info *device);
bool rasterizer_supports_highres(const device_info *device);
bool rasterizer_supports_extended_zoom(const device_info *device);

// The calls the renderer makes into the shell's display (shell/screen): presenting the finished frame, lending
// the software back buffer and the render destination, and the active screen's bounds, rasterizer, size and pixel
// encoding.
struct active_screen_format {
    int16_t rasterizer_code;
    int16_t width;
    int16_t height;
    int16_t encoding;
    boolean prefers_32bit; // the screen preferences ask for 32-bit colour
};
void copy_opengl_world_to_screen();
bitmap_data *get_linear_backbuffer();
void release_linear_backbuffer(bitmap_data *bitmap);
active_screen_format get_active_screen_format();
void get_screen_bounds(rectangle2d *bounds);
bitmap_data *get_render_destination(const rectangle2d *bounds);
void release_render_destination(bitmap_data *bitmap);

// What the OpenGL back end needs besides: the display's OpenGL hooks (all succeed at once under SDL, where the
// display set-up makes the window), the active OpenGL device, the screen preferences in use, and the camera's
// extended zoom (shell/observer).
bool setup_opengl_context();
void dispose_opengl_context();
void create_opengl_window();
void dispose_opengl_window();
void platform_set_vsync_interval_opengl(int interval);
// The record of the active display device when it is an OpenGL device, else null.
const device_info_opengl *get_active_opengl_device();
struct active_screen_preferences {
    uint16_t texture_cache_size; // megabytes
    bool textures_32bit;
    bool anisotropic_filtering;
    bool vsync;
    bool fog_enabled;
};
// All zero or false while no preferences are in use.
active_screen_preferences get_active_screen_preferences();
bool extended_zoom_enabled();
bool perma_disable_extended_zoom();

} // namespace vesk
