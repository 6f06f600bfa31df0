// hardware_rasterizers.cpp: the hardware rasteriser layer: every hardware operation forwarded by the active
// rasterizer code or the destination's encoding, the capability queries, and the rasterizer codes. OpenGL is the
// only hardware back end; any other code that reaches an operation is logged as "halt" and answered neutrally.

#include "render/hardware_rasterizers.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/upcalls.h"
#include "interface/interface.h"
#include "render/opengl/opengl_drawing.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_scene.h"
#include "render/opengl/opengl_setup.h"
#include "render/render.h"

namespace vesk {

namespace {

// State of the layer between calls. There is a single render bitmap, so a caller must not hold one
// view's bitmap while asking for another.
struct hardware_globals_data {
    // Cleared when a map is initialised and set by the first scene drawn after that.
    boolean status_bars_downloaded;
    bitmap_data render_bitmap; // the frame-buffer bitmap handed out for the view
};

hardware_globals_data hardware_globals;

// Indexed by rasterizer code, so the order must follow the enumeration in the header. The
// written-out zero pads three-letter names to the four characters of a tag.
constexpr int32_t rasterizer_ids[NUMBER_OF_RASTERIZER_CODES] = {make_tag("soft"), make_tag("d3d\0"), make_tag("rave"),
    make_tag("3dfx"), make_tag("ogl\0"), make_tag("dx11")};

bool opengl_active()
{
    return active_screen.rasterizer_code == _rasterizer_opengl;
}

// Guards the 2D drawing calls. It goes by the destination's own encoding and not by the active
// rasterizer, and the destination must not be null.
bool opengl_destination(const bitmap_data *destination)
{
    if (destination->encoding == _opengl_frame_buffer_encoding) return true;
    // Execution goes on after the halt is logged, so the false result is what makes the caller
    // skip its drawing.
    halt();
    return false;
}

} // namespace

// Codes outside the table give -1: code 4 yields the "ogl" tag, while 6, the number of codes, is
// already out of range.
int32_t rasterizer_code_to_id(int16_t code)
{
    return code >= 0 && code < NUMBER_OF_RASTERIZER_CODES ? rasterizer_ids[code] : -1;
}

int32_t rasterizer_id_to_code(int32_t id)
{
    return id;
}

// ---- per map and per frame

bool initialize_hardware_rasterizer_for_new_map()
{
    // Reset before the back end is tried, so the bars are due again on the new map whatever the
    // set-up returns.
    hardware_globals.status_bars_downloaded = false;
    if (opengl_active()) return initialize_opengl_rasterizer_for_new_map();
    halt();
    return false;
}

// Unlike the set-up and disposal of a map, this does nothing under another rasterizer and logs no
// halt.
void initialize_rasterizer_mesh_parameters_for_new_map()
{
    if (opengl_active()) initialize_opengl_mesh_parameters_for_new_map();
}

void dispose_hardware_rasterizer_from_old_map()
{
    if (opengl_active()) {
        dispose_opengl_rasterizer_from_old_map();
    } else {
        halt();
    }
}

// The bars are drawn into the frame buffer by the first hardware frame of each map.
void rasterize_scene_hardware(view_data *view, render_surface_list *surfaces)
{
    if (!hardware_globals.status_bars_downloaded) {
        // The order matters: the comparison with the second entry below is what marks the control
        // bar.
        dialog_data *bars[] = {get_status_bar_dialog(), get_control_bar_dialog()};
        for (dialog_data *bar : bars) {
            // A bar that does not exist yet is passed over, and since the flag is set after the
            // loop it is not tried again until the next map.
            if (!bar) continue;
            // The drawing comes first because it makes the bitmap that the rasterization data is
            // then expected to describe.
            draw_dialog_hardware(bar);
            dialog_rasterization_data rasterization;
            get_rasterization_data_for_dialog(bar, &rasterization);
            draw_control_or_status_bar_hardware(&rasterization, bar == bars[1]);
        }
        hardware_globals.status_bars_downloaded = true;
    }
    // The view's own destination decides here, not the active rasterizer; a view without a screen
    // bitmap also ends in the halt.
    if (view->screen && view->screen->encoding == _opengl_frame_buffer_encoding) {
        rasterize_scene_opengl(view, surfaces);
    } else {
        halt();
    }
}

bool status_bars_downloaded_hardware()
{
    return hardware_globals.status_bars_downloaded;
}

void render_begin_hardware()
{
}

void render_end_hardware()
{
}

// Fills in the shared record and returns its address. The caller does not own it, and the next
// call overwrites it.
bitmap_data *initialize_render_bitmap_hardware(const rectangle2d *bounds)
{
    bitmap_data *bitmap = &hardware_globals.render_bitmap;
    *bitmap = {};
    bitmap->x0 = bounds->left;
    bitmap->y0 = bounds->top;
    // Right and bottom are exclusive: a left of 10 and a right of 650 give a width of 640.
    bitmap->width = int16_t(bounds->right - bounds->left);
    bitmap->height = int16_t(bounds->bottom - bounds->top);
    bitmap->flags = _no_row_address_table_flag;
    bitmap->logical_bit_depth = -1;
    // Under any other rasterizer the encoding stays at the zero set by the clearing above, and the
    // bitmap is still returned, never null.
    if (opengl_active()) {
        bitmap->encoding = _opengl_frame_buffer_encoding;
    } else {
        halt();
    }
    return bitmap;
}

// The bitmap is part of the globals, so there is nothing to free; the call only reports being
// reached under the software rasterizer.
void release_render_bitmap_hardware(bitmap_data *)
{
    if (active_screen.rasterizer_code == _rasterizer_software) halt();
}

// No hardware back end has a pixel-addressable back buffer.
bitmap_data *get_linear_backbuffer_hardware()
{
    halt();
    return nullptr;
}

void release_linear_backbuffer_hardware(bitmap_data *)
{
    halt();
}

// False tells the caller that nothing was cleared; no halt is logged for it.
bool clear_linear_backbuffer_hardware()
{
    if (!opengl_active()) return false;
    clear_opengl_backbuffer();
    return true;
}

void resize_screen_hardware(int16_t width, int16_t height)
{
    if (opengl_active()) resize_opengl_screen(width, height);
}

// The rectangle is ignored: OpenGL presents the whole frame.
void update_screen_hardware(const rectangle2d *)
{
    if (opengl_active()) {
        copy_opengl_world_to_screen();
    } else {
        halt();
    }
}

bitmap_data *copy_bits_from_render_view_hardware(const rectangle2d *bounds)
{
    if (opengl_active()) return copy_bits_from_opengl_render_buffer(bounds);
    halt();
    return nullptr;
}

void set_vsync_interval(int16_t interval)
{
    if (opengl_active()) set_vsync_interval_opengl(interval);
}

void get_shapes_bit_depth_and_encoding_hardware(int16_t *bit_depth, int16_t *encoding)
{
    // Both answers stay -1 when OpenGL is not active, whereas the frame-buffer query below falls
    // back to encoding 0.
    int16_t depth = -1, chosen = -1;
    if (opengl_active()) {
        bool wants_32bit = get_active_screen_format().prefers_32bit;
        depth = wants_32bit ? 32 : 16;
        chosen = wants_32bit ? _32bit_encoding : _16bit_555_encoding;
    } else {
        halt();
    }
    if (bit_depth) *bit_depth = depth;
    if (encoding) *encoding = chosen;
}

void get_framebuffer_bit_depth_and_encoding_hardware(int16_t *bit_depth, int16_t *encoding)
{
    int16_t chosen = 0;
    if (opengl_active()) {
        chosen = get_active_screen_format().prefers_32bit ? _32bit_encoding : _16bit_555_encoding;
    } else {
        halt();
    }
    if (encoding) *encoding = chosen;
    // The depth is worked out from the encoding, so the two cannot disagree: two bytes a pixel
    // give 16 bits. Without OpenGL it is the depth of encoding 0.
    if (bit_depth) *bit_depth = int16_t(8 * get_encoding_byte_depth(chosen));
}

void preload_bitmap_into_cache_hardware(bitmap_data *)
{
}

// Off until the OpenGL set-up first runs.
bool opengl_uses_depth_test()
{
    return gl_prefs.UseDepthTest;
}

// ---- 2D drawing into frame-buffer bitmaps

void draw_character_to_hardware_frame_buffer(bitmap_data *destination, const font_character *character, uint32_t color,
    int16_t x0, int16_t y0, int16_t x, int16_t y, int16_t width, int16_t height)
{
    if (opengl_destination(destination))
        draw_character_to_opengl_frame_buffer(destination, character, color, x0, y0, x, y, width, height);
}

void draw_line_hardware(bitmap_data *destination, uint32_t pel, const point2d *p0, const point2d *p1)
{
    if (opengl_destination(destination)) draw_line_opengl(destination, pel, p0, p1);
}

void fill_rectangle_hardware(bitmap_data *destination, uint32_t pel, int16_t left, int16_t right, int16_t top,
    int16_t bottom)
{
    if (opengl_destination(destination)) fill_rectangle_opengl(destination, pel, left, right, top, bottom);
}

void fill_polygon_hardware(bitmap_data *destination, uint32_t pel, const point2d *vertices, int16_t vertex_count)
{
    if (opengl_destination(destination)) fill_polygon_opengl(destination, pel, vertices, vertex_count);
}

// The last argument, the smoothing flag, has no effect here.
void stretch_copy_bitmap_hardware(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const rectangle2d *destination_rectangle, fixed_fraction transparency, boolean)
{
    if (opengl_destination(destination))
        stretch_copy_bitmap_opengl(destination, source, source_color_table, source_rectangle, destination_rectangle,
            transparency);
}

// Unscaled: the destination rectangle is the source rectangle's size at the point.
void copy_bitmap_hardware(bitmap_data *destination, const bitmap_data *source, const void *source_color_table,
    const rectangle2d *source_rectangle, const point2d *destination_point, fixed_fraction transparency)
{
    // The fields run top, left, bottom, right. A source of top 8, left 0, bottom 40, right 64
    // placed at x 20, y 100 becomes 100, 20, 132, 84. Equal sizes make the stretching copy below
    // an unscaled one. Both the source rectangle and the point are read before the destination is
    // checked, so neither may be null.
    rectangle2d placed = {destination_point->y, destination_point->x,
        int16_t(destination_point->y + source_rectangle->bottom - source_rectangle->top),
        int16_t(destination_point->x + source_rectangle->right - source_rectangle->left)};
    if (opengl_destination(destination))
        stretch_copy_bitmap_opengl(destination, source, source_color_table, source_rectangle, &placed, transparency);
}

// ---- capabilities

bool rasterizer_supports_vsync(int16_t rasterizer_code)
{
    return rasterizer_code == _rasterizer_opengl;
}

// Dialogs are always drawn into bitmaps of their own first.
bool rasterizer_supports_direct_dialog_rasterization(int16_t)
{
    return false;
}

// Relies on the enumeration's order: codes 1 to 5 are the hardware ones, so software (0) and
// values outside the enumeration answer false.
bool rasterizer_requires_hardware_format_cache(int16_t rasterizer_code)
{
    return rasterizer_code >= _rasterizer_direct3d && rasterizer_code <= _rasterizer_dx11;
}

bool rasterizer_supports_gamma(const device_info *device)
{
    int16_t code = device->rasterizer_code;
    // The display is asked only for these three codes; for the others the answer is false without
    // a query.
    return (code == _rasterizer_software || code == _rasterizer_opengl || code == _rasterizer_dx11)
        && display_device_supports_gamma();
}

// Every device answers yes, and a caller that passes the pointer is told that 32-bit is also
// required.
bool rasterizer_supports_32bit(const device_info *, boolean *requires_32bit)
{
    if (requires_32bit) *requires_32bit = true;
    return true;
}

bool rasterizer_supports_fog(const device_info *device)
{
    return device->rasterizer_code == _rasterizer_3dfx || device->rasterizer_code == _rasterizer_opengl;
}

bool rasterizer_supports_highres(const device_info *device)
{
    // The code is checked first because extra_data is untyped and is read as an OpenGL record only
    // for an OpenGL device. A device without the record counts as not capable.
    if (device->rasterizer_code != _rasterizer_opengl || !device->extra_data) return false;
    return static_cast<const device_info_opengl *>(device->extra_data)->opengl2_device;
}

// Extended zoom has no condition of its own; a change to the high-resolution test changes this
// answer too.
bool rasterizer_supports_extended_zoom(const device_info *device)
{
    return rasterizer_supports_highres(device);
}

} // namespace vesk
