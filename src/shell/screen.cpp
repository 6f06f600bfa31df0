// screen.cpp: the screen in use, its back buffer, presenting frames and the frame-rate read-out.

#include "shell/screen.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "net/network_latency.h"
#include "render/hardware_rasterizers.h"
#include "render/render_rasterize.h"
#include "shell/main_menu.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"

namespace vesk {

// Keeps the one description of the active display mode, builds the buffers that fit it, hands out
// bitmaps to draw into and puts finished frames on the window. Preferences or a game state change
// choose a device and mode; set_screen_parameters resolves them through set_active_screen and
// rebuilds the buffers when something differs. Drawing code then takes a destination, releases it
// and presents a rectangle, with each step going to the hardware layer or to the SDL surface by
// the active rasterizer. Software drawing shares a single bitmap header, so one destination is in
// use at a time. Frame-rate sampling and its text sit beside this.
active_color_environment active_screen;
int16_t original_screen_width;
int16_t original_screen_height;

namespace {

struct screen_module_globals {
    frame_rate_sample_data frame_rate;
    bool buffers_built; // the first switch after start-up always builds
};
screen_module_globals screen_module;

bool hardware_rasterizer()
{
    return active_screen.rasterizer_code != _rasterizer_software;
}

// Clears the samples but leaves display_flags as they are, so a read-out the player turned on
// stays on across a mode change.
void reset_frame_rate_sampler()
{
    frame_rate_sample_data *sampler = &screen_module.frame_rate;
    memset(sampler->frame_count_buckets, 0, sizeof(sampler->frame_count_buckets));
    memset(sampler->bucket_start_ticks, 0, sizeof(sampler->bucket_start_ticks));
    sampler->current_fps = 0;
}

// Header plus one row address per line of the active mode.
bool allocate_offscreen_pixels_structure()
{
    vassert(!active_screen.offscreen_pixels_structure, "!active_screen.offscreen_pixels_structure");
    free(active_screen.offscreen_pixels_structure);
    // At least one row is allocated because initialize_offscreen_bitmap_with_data writes
    // row_addresses[0] whatever the height.
    int32_t rows = active_screen.height > 0 ? active_screen.height : 1;
    active_screen.offscreen_pixels_structure = static_cast<bitmap_data *>(
        calloc(1, bitmap_header_size(int16_t(rows), 0)));
    if (!active_screen.offscreen_pixels_structure) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "could not allocate pixel structures");
        return false;
    }
    return true;
}

// Nulling the pointer matters twice: allocate_offscreen_pixels_structure asserts that it is null,
// and initialize_offscreen_bitmap takes null to mean there is nothing to draw into.
void free_offscreen_pixels_structure()
{
    free(active_screen.offscreen_pixels_structure);
    active_screen.offscreen_pixels_structure = nullptr;
}

// The wrapped area must lie inside both the window and the rows the header has room for.
bool clip_to_surface(const SDL_Surface *surface, rectangle2d *bounds)
{
    int16_t bottom_limit = int16_t(surface->h < active_screen.height ? surface->h : active_screen.height);
    int16_t right_limit = int16_t(surface->w);
    if (bounds->top < 0) bounds->top = 0;
    if (bounds->left < 0) bounds->left = 0;
    if (bounds->bottom > bottom_limit) bounds->bottom = bottom_limit;
    if (bounds->right > right_limit) bounds->right = right_limit;
    return bounds->top < bounds->bottom && bounds->left < bounds->right;
}

} // namespace

// Meant to run once, before any other call that needs the screen. If the preferences can't be
// allocated it returns with screen_initialized still false, and get_screen_bounds and
// set_active_screen assert on that flag.
void initialize_screen()
{
    initialize_drawing_manager();
    vassert(!active_screen.screen_initialized, "!active_screen.screen_initialized");
    get_true_screen_dimensions(&original_screen_width, &original_screen_height);
    if (!active_screen.prefs) {
        active_screen.prefs = static_cast<screen_parameters *>(calloc(1, sizeof(screen_parameters)));
        if (!active_screen.prefs) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for screen_prefs",
                int(sizeof(screen_parameters)));
            return;
        }
    }
    load_screen_parameters(active_screen.prefs);
    // The drawer is registered once here and decides for itself on each view whether to show
    // anything, so toggling the read-out needs no further registration.
    register_postrasterization_effect(-100, update_fps_display);
    // Has to be set before set_screen_parameters, since set_active_screen asserts it.
    active_screen.screen_initialized = true;
    reset_active_screen_to_prefs();
    // The old and new indexes are the same here. The buffers are built all the same, because
    // buffers_built is still false on the first call.
    set_screen_parameters(active_screen.prefs->device_index, active_screen.prefs->mode_index);
}

// Copies the wanted settings into active_screen without touching size, depth, device or buffers;
// those follow when set_screen_parameters runs. Flag bits other than landscape filtering are kept,
// and without preferences nothing changes.
void reset_active_screen_to_prefs()
{
    const screen_parameters *prefs = active_screen.prefs;
    if (!prefs) return;
    active_screen.device_index = prefs->device_index;
    active_screen.mode_index = prefs->mode_index;
    if (prefs->flags & _screen_pref_landscape_filtering_flag) active_screen.flags |= _screen_landscape_filtering_flag;
    else active_screen.flags &= uint16_t(~_screen_landscape_filtering_flag);
    active_screen.gamma = prefs->gamma;
}

int16_t screen_preferences_max_fps()
{
    return active_screen.prefs ? active_screen.prefs->max_fps : int16_t(0);
}

// Takes the preferred mode for a game and the menu's mode otherwise, which is asked for by setting
// both indexes to NONE. From device 0, mode 3, leaving a game stores NONE and NONE, which counts
// as changed, so set_screen_parameters(0, 3) runs. If the menu also resolves to device 0, mode 3
// at the same size and depth, that call returns without rebuilding.
void set_screen_for_game_state(bool running_game, int16_t game_type)
{
    // A full copy is kept because reset_active_screen_to_prefs overwrites the indexes, which are
    // needed below both for the comparison and as the mode to fall back to.
    active_color_environment previous = active_screen;
    reset_active_screen_to_prefs();
    if (running_game) {
        active_screen.in_game = true;
        active_screen.in_game_type = char(game_type);
    } else {
        active_screen.device_index = NONE;
        active_screen.mode_index = NONE;
        active_screen.in_game = false;
        active_screen.in_game_type = char(255);
    }
    bool changed = previous.device_index != active_screen.device_index
        || previous.mode_index != active_screen.mode_index || previous.flags != active_screen.flags
        || previous.gamma != active_screen.gamma || previous.in_game != active_screen.in_game
        || previous.in_game_type != active_screen.in_game_type;
    if (changed) set_screen_parameters(previous.device_index, previous.mode_index);
}

// Fills active_screen from a device's mode table and builds no buffers. NONE for either index asks
// for a mode of the menu's size, first on the preferred rasterizer, then on the software one. When
// no mode or device is found it returns with active_screen unchanged.
void set_active_screen(int16_t device_index, int16_t mode_index)
{
    vassert(active_screen.screen_initialized, "active_screen.screen_initialized");
    if (device_index == NONE || mode_index == NONE) {
        int32_t preferred_id = active_screen.prefs ? active_screen.prefs->rasterizer_id : 0;
        int16_t found_device = NONE, found_mode = NONE;
        int16_t menu_width = 0, menu_height = 0;
        get_main_menu_dialog_size(&menu_width, &menu_height);
        bool found = find_device_and_mode(preferred_id, nullptr, menu_width, menu_height, &found_device, &found_mode);
        // The order of this test matters: found_device is still NONE when the search fails, so the
        // device may be looked up only after found is known to be true. A preferred rasterizer
        // that can't draw dialogs directly is passed over for the software one.
        if (!found
            || !rasterizer_supports_direct_dialog_rasterization(get_screen_device(found_device)->rasterizer_code))
            found = find_device_and_mode(rasterizer_code_to_id(_rasterizer_software), nullptr, menu_width, menu_height,
                &found_device, &found_mode);
        if (!found) return;
        device_index = found_device;
        mode_index = found_mode;
    }
    device_info *device = get_screen_device(device_index);
    if (!device) return;
    active_screen.device_index = device_index;
    active_screen.mode_index = mode_index;
    if (!vassert_true(mode_index >= 0 && mode_index < device->mode_count,
            "mode_index >= 0 && mode_index < device->mode_count")) {
        return;
    }
    const device_mode_info *mode = &device->modes[mode_index];
    active_screen.rasterizer_code = device->rasterizer_code;
    publish_int16(active_screen.width, mode->width);
    publish_int16(active_screen.height, mode->height);
    active_screen.bit_depth = mode->bit_depth;
    active_screen.refresh_rate = mode->refresh_rate;
    active_screen.device = device;
    // Software bitmaps get this encoding, so it has to agree with the surface's pixels. A depth of
    // 16 gives 565; any other depth is treated as 32 bits.
    active_screen.encoding = mode->bit_depth == 16 ? _16bit_565_encoding : _32bit_encoding;
}

// Makes the mode named in active_screen real. The caller passes the former indexes because
// active_screen already holds the new ones by now; they serve to detect a change and as the
// fallback when the new buffers can't be made.
void set_screen_parameters(int16_t old_device_index, int16_t old_mode_index)
{
    // Read before set_active_screen overwrites them. Size and depth are compared as well as the
    // indexes, so a mode entry whose contents changed under the same index still causes a rebuild.
    int16_t old_bit_depth = active_screen.bit_depth, old_width = active_screen.width, old_height = active_screen.height;
    set_active_screen(active_screen.device_index, active_screen.mode_index);

    if (screen_module.buffers_built) {
        bool changed = active_screen.device_index != old_device_index || active_screen.mode_index != old_mode_index
            || active_screen.width != old_width || active_screen.height != old_height
            || active_screen.bit_depth != old_bit_depth;
        if (!changed) return;
        // Both are released before anything new is allocated. The row header is sized by the
        // mode's height, so keeping it for a taller mode would leave too few row addresses.
        dispose_drawing_buffers();
        free_offscreen_pixels_structure();
    }
    screen_module.buffers_built = true;

    int16_t error = allocate_drawing_buffers(active_screen.device_index, active_screen.mode_index);
    if (!vassert_true(!error, "allocate_drawing_buffers returned %d!", error)) {
        // Keep drawing somewhere: go back to the mode that worked, and only give up through the error manager.
        bool had_previous = old_device_index >= 0 && old_device_index < get_screen_device_count() && old_mode_index >= 0
            && old_mode_index < get_screen_device(old_device_index)->mode_count;
        if (had_previous) error = allocate_drawing_buffers(old_device_index, old_mode_index);
        if (error) {
            error_message(_error_unknown, __FILE__, __LINE__, "couldn't open a %d x %d window", active_screen.width,
                active_screen.height);
            return;
        }
    }
    if (!allocate_offscreen_pixels_structure()) return;
    // Frames counted under the former mode would otherwise be averaged into the new mode's rate.
    reset_frame_rate_sampler();

    if (active_screen.in_game && active_screen.device && active_screen.mode_index != NONE) {
        bool vsync = active_screen.prefs && (active_screen.prefs->flags & _screen_pref_vsync_enabled_flag)
            && rasterizer_supports_vsync(active_screen.rasterizer_code);
        log_message(__FILE__, __LINE__, "Running %s at %d x %d%s", active_screen.device->name, active_screen.width,
            active_screen.height, vsync ? " (VSync ON)" : "");
    }
}

void get_screen_bounds(rectangle2d *bounds)
{
    vassert(active_screen.screen_initialized, "active_screen.screen_initialized");
    *bounds = {0, 0, active_screen.height, active_screen.width};
}

void get_true_screen_dimensions(int16_t *width, int16_t *height)
{
    *width = active_screen.width;
    *height = active_screen.height;
}

bool gui_overlaps_screen_bitmap()
{
    return (game_preferences.flags & _game_pref_use_transparency_flag)
        || active_screen.rasterizer_code == _rasterizer_3dfx;
}

// ---------- drawing destinations

bitmap_data *get_render_destination(const rectangle2d *bounds)
{
    return hardware_rasterizer() ? initialize_render_bitmap_hardware(bounds) : initialize_offscreen_bitmap(bounds);
}

void release_render_destination(bitmap_data *bitmap)
{
    // A null bitmap has to be skipped: the software path returns null without holding the surface
    // lock, so unlocking here would have no lock to match.
    if (!bitmap) return;
    if (hardware_rasterizer()) release_render_bitmap_hardware(bitmap);
    else release_offscreen_bitmap(bitmap);
}

bitmap_data *get_linear_backbuffer()
{
    if (hardware_rasterizer()) return get_linear_backbuffer_hardware();
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    return initialize_offscreen_bitmap(&bounds);
}

void release_linear_backbuffer(bitmap_data *bitmap)
{
    if (!bitmap) return;
    if (hardware_rasterizer()) release_linear_backbuffer_hardware(bitmap);
    else release_offscreen_bitmap(bitmap);
}

// Null stands for the whole screen. An empty or inverted rectangle is dropped before either
// present path sees it.
void display_backbuffer(const rectangle2d *rectangle)
{
    rectangle2d whole;
    if (!rectangle) {
        get_screen_bounds(&whole);
        rectangle = &whole;
    }
    if (rectangle->top >= rectangle->bottom || rectangle->left >= rectangle->right) return;
    if (hardware_rasterizer()) update_screen_hardware(rectangle);
    else copy_offscreen_world_to_screen(rectangle);
}

void clear_backbuffer()
{
    // A true result ends the work here. Otherwise the back buffer is taken as a bitmap and zeroed
    // by hand, inside the begin and end calls that bracket the access.
    if (clear_linear_backbuffer_hardware()) return;
    render_begin_hardware();
    if (bitmap_data *bitmap = get_linear_backbuffer()) {
        zero_bitmap_pixels(bitmap);
        release_linear_backbuffer(bitmap);
    }
    render_end_hardware();
}

// Wraps existing pixels in the shared header, which the next call overwrites; the caller must not
// free it or keep it. The pixels argument is the surface's own top-left corner, not that of the
// bounds. Nothing is clipped here, so the bounds must lie inside the pixels and be no taller than
// the active mode, for which the row addresses were allocated.
bitmap_data *initialize_offscreen_bitmap_with_data(const rectangle2d *bounds, byte *pixels, int32_t bytes_per_row)
{
    bitmap_data *bitmap = active_screen.offscreen_pixels_structure;
    if (!bitmap) return nullptr;
    memset(bitmap, 0, sizeof(bitmap_data));
    bitmap->width = int16_t(bounds->right - bounds->left);
    bitmap->height = int16_t(bounds->bottom - bounds->top);
    // Comes before the first use of pixel_upshift, which the memset has just cleared.
    set_bitmap_encoding(bitmap, active_screen.encoding);
    bitmap->bytes_per_row = int16_t(bytes_per_row > 0 ? bytes_per_row : bitmap->width << bitmap->pixel_upshift);
    // Row 0 starts at the bounds' corner. With top 10, left 20, 2560 bytes a row and an upshift of
    // 2, the offset is 10 * 2560 + (20 << 2) = 25680 bytes. The row stride stays that of the whole
    // surface, so later rows line up too.
    bitmap->row_addresses[0] = pixels + int32_t(bounds->top) * bitmap->bytes_per_row
        + (int32_t(bounds->left) << bitmap->pixel_upshift);
    precalculate_bitmap_row_addresses(bitmap, int64_t(bitmap->height) * bitmap->bytes_per_row);
    return bitmap;
}

bitmap_data *initialize_offscreen_bitmap(const rectangle2d *bounds)
{
    SDL_Surface *surface = get_screen_surface();
    // No window (a failed mode change): there is nothing to draw into, and callers skip the frame.
    if (!surface || !active_screen.offscreen_pixels_structure) return nullptr;
    rectangle2d clipped = *bounds;
    if (!clip_to_surface(surface, &clipped)) return nullptr;
    // The lock stays held on success until release_offscreen_bitmap. It is taken last, after every
    // check that can return null, so a null result leaves nothing to unlock.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
    return initialize_offscreen_bitmap_with_data(&clipped, static_cast<byte *>(surface->pixels), surface->pitch);
}

// Undoes the lock and frees nothing, since the header belongs to active_screen and the pixels to
// the surface. It has to run before the frame is presented: SDL_UpdateRect must not be called on a
// locked surface.
void release_offscreen_bitmap(bitmap_data *)
{
    SDL_Surface *surface = get_screen_surface();
    if (surface && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// ---------- the present
//
// The display layer under SDL 1.2 keeps the back buffer in a texture of its own and converts it into the window on
// every update: several passes over the pixels a frame, and far more under X than a copy. Where the window's own
// surface (reached through the layer's window) has the back buffer's format, the present is one copy of the rows
// into it; anything else, or any failure to reach it, goes through the layer's update as before.

namespace {

// The few fields of the window surface read here, as the display library lays them out.
struct window_pixel_format {
    uint32_t format;
};
// Matches the leading fields of SDL 2's surface, so their order and types must stay as they are.
// The library's structure goes on beyond these fields; use it through the library's pointer and
// don't copy or allocate one by this size.
struct window_surface {
    uint32_t flags;
    const window_pixel_format *format;
    int w, h;
    int pitch;
    void *pixels;
};
struct window_rectangle {
    int x, y, w, h;
};

// The two formats place red, green and blue alike and differ in whether the top byte is alpha or
// unused, so the back buffer's pixels can be copied raw into either.
constexpr uint32_t WINDOW_FORMAT_XRGB8888 = 0x16161804;
constexpr uint32_t WINDOW_FORMAT_ARGB8888 = 0x16362004;

struct window_present_procs {
    bool resolved;
    void *(*get_window)();
    window_surface *(*get_window_surface)(void *window);
    int (*update_window_surface_rects)(void *window, const window_rectangle *rects, int count);
};
window_present_procs window_present;
bool present_through_window_surface = true;

// Looks the functions up on the first call and keeps the result, found or not. Any of them may be
// null, so callers test what they use.
const window_present_procs &resolved_window_present()
{
    if (!window_present.resolved) {
        // Set before the lookups, so a failed search isn't repeated on every frame.
        window_present.resolved = true;
        window_present.get_window = reinterpret_cast<void *(*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
        // RTLD_NOLOAD gives a handle only when the library is already in the process. A second,
        // unrelated copy is thus not brought in, and the surface functions come from the library
        // that owns the window.
        void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (library && window_present.get_window) {
            window_present.get_window_surface = reinterpret_cast<window_surface *(*)(void *)>(
                dlsym(library, "SDL_GetWindowSurface"));
            window_present.update_window_surface_rects =
                reinterpret_cast<int (*)(void *, const window_rectangle *, int)>(
                    dlsym(library, "SDL_UpdateWindowSurfaceRects"));
        }
    }
    return window_present;
}

// The window's surface when it holds the back buffer's pixels as they are: 32 bits, red in the third byte.
window_surface *matching_window_surface(const SDL_Surface *back_buffer, void **window)
{
    const window_present_procs &procs = resolved_window_present();
    if (!procs.get_window_surface || !procs.update_window_surface_rects) return nullptr;
    const SDL_PixelFormat *format = back_buffer->format;
    // The masks are tested, not just the depth, because a 32-bit surface with red and blue
    // exchanged would be copied with wrong colours.
    if (!format || format->BitsPerPixel != 32 || format->Rmask != 0xFF0000 || format->Gmask != 0xFF00
        || format->Bmask != 0xFF) {
        return nullptr;
    }
    *window = procs.get_window();
    window_surface *surface = *window ? procs.get_window_surface(*window) : nullptr;
    // Equal sizes let a rectangle clipped to the back buffer be used on the window surface without
    // clipping it again or scaling.
    if (!surface || !surface->pixels || !surface->format || surface->w != back_buffer->w
        || surface->h != back_buffer->h) {
        return nullptr;
    }
    uint32_t window_format = surface->format->format;
    return window_format == WINDOW_FORMAT_XRGB8888 || window_format == WINDOW_FORMAT_ARGB8888 ? surface : nullptr;
}

// Returns true only when the window update itself succeeded. On false the caller presents the same
// rectangle through SDL_UpdateRect, so a partial attempt does no harm.
bool present_into_window_surface(SDL_Surface *back_buffer, const rectangle2d &clipped)
{
    if (!present_through_window_surface) return false;
    void *window = nullptr;
    window_surface *surface = matching_window_surface(back_buffer, &window);
    if (!surface) return false;
    if (SDL_MUSTLOCK(back_buffer) && SDL_LockSurface(back_buffer) != 0) return false;
    size_t row_bytes = size_t(clipped.right - clipped.left) * 4;
    const byte *from = static_cast<const byte *>(back_buffer->pixels) + int64_t(clipped.top) * back_buffer->pitch
        + int64_t(clipped.left) * 4;
    byte *to = static_cast<byte *>(surface->pixels) + int64_t(clipped.top) * surface->pitch + int64_t(clipped.left) * 4;
    // Whole rows of equal pitch are one block: one copy of it runs as fast as the memory allows.
    if (back_buffer->pitch == surface->pitch && row_bytes == size_t(surface->pitch)) {
        memcpy(to, from, row_bytes * size_t(clipped.bottom - clipped.top));
    } else {
        for (int32_t y = clipped.top; y < clipped.bottom; ++y, from += back_buffer->pitch, to += surface->pitch)
            memcpy(to, from, row_bytes);
    }
    if (SDL_MUSTLOCK(back_buffer)) SDL_UnlockSurface(back_buffer);
    window_rectangle rect = {clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top};
    return window_present.update_window_surface_rects(window, &rect, 1) == 0;
}

} // namespace

void copy_offscreen_world_to_screen(const rectangle2d *rectangle)
{
    SDL_Surface *surface = get_screen_surface();
    if (!vassert_true(surface, "screen_globals.screen")) return;
    rectangle2d clipped = *rectangle;
    // An empty result must stop here, since SDL_UpdateRect takes four zeros as a request to update
    // the whole screen and expects coordinates inside it.
    if (!clip_to_surface(surface, &clipped)) return;
    if (present_into_window_surface(surface, clipped)) return;
    SDL_UpdateRect(surface, clipped.left, clipped.top, uint32_t(clipped.right - clipped.left),
        uint32_t(clipped.bottom - clipped.top));
}

// Read at each present, so a change takes effect with the next one.
void set_present_through_window_surface(bool enabled)
{
    present_through_window_surface = enabled;
}

// Reads back the window surface rather than the back buffer, so it shows what a present put there.
// A result of 0 means either a pixel of that value or no reading, as for coordinates outside the
// surface.
uint32_t presented_pixel(int16_t x, int16_t y)
{
    const window_present_procs &procs = resolved_window_present();
    void *window = procs.get_window ? procs.get_window() : nullptr;
    window_surface *surface = window && procs.get_window_surface ? procs.get_window_surface(window) : nullptr;
    if (!surface || !surface->pixels || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    uint32_t pixel;
    memcpy(&pixel, static_cast<const byte *>(surface->pixels) + int64_t(y) * surface->pitch + int64_t(x) * 4, 4);
    return pixel;
}

// ---------- the frame-rate read-out

void toggle_fps_display()
{
    // Each bit is flipped on its own. Both start at zero and so go on and off together; if other
    // code has set one alone, this exchanges them.
    screen_module.frame_rate.display_flags ^= _display_fps_flag | _display_ping_flag;
}

frame_rate_sample_data *get_frame_rate_sampler()
{
    return &screen_module.frame_rate;
}

// Draws the rate last worked out and takes no sample itself; update_fps_only does that. A view
// without a screen bitmap is skipped.
void update_fps_display(view_data *view)
{
    const frame_rate_sample_data &sampler = screen_module.frame_rate;
    if (!(sampler.display_flags & (_display_fps_flag | _display_ping_flag)) || !view->screen) return;
    // -1 marks a game without ping and makes build_fps_display_text leave that line out.
    int32_t latency = networked_game_supports_ping() ? int32_t(get_local_player_latency()) : -1;
    char text[64];
    build_fps_display_text(text, sizeof(text), sampler.display_flags, sampler.current_fps, latency);
    static constexpr rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    draw_string(view->screen, nullptr, &view->hole, nullptr, get_interface_font_index(2), NONE, &white, text,
        _draw_string_right_justified_flag | _draw_string_wrap_flag, 0);
}

// Every call counts as one frame, so call it once per frame drawn; a second call would double the
// figure.
void update_fps_only()
{
    sample_frame_rate(&screen_module.frame_rate, machine_tick_count());
}

// Counts frames in a ring of time buckets and averages the finished ones. With an update period of
// 250 ticks, buckets started at 1000 and 1250 with 15 frames each give, at tick 1500, 30 frames
// over 1500 - 1000 = 500 ms, or 60 frames a second.
void sample_frame_rate(frame_rate_sample_data *sampler, uint32_t ticks)
{
    int bucket = int((ticks / MACHINE_TICKS_PER_FPS_UPDATE) % FPS_HISTORY_PERIODS);
    // A start time a full period or more ago means the slot holds an earlier round of the ring, so
    // it is restarted with this frame as its first.
    if (ticks - sampler->bucket_start_ticks[bucket] < MACHINE_TICKS_PER_FPS_UPDATE) {
        sampler->frame_count_buckets[bucket] += 1;
    } else {
        sampler->bucket_start_ticks[bucket] = ticks;
        sampler->frame_count_buckets[bucket] = 1;
    }
    uint32_t total = 0, oldest_start = 0, latest_end = 0;
    bool any = false;
    for (int i = 0; i < FPS_HISTORY_PERIODS; ++i) {
        uint32_t age = ticks - sampler->bucket_start_ticks[i];
        // Buckets younger than a period are still filling and would pull the average down; those
        // as old as the history belong to a past round or were never used.
        if (age < MACHINE_TICKS_PER_FPS_UPDATE || age >= FPS_HISTORY_LENGTH_MACHINE_TICKS) continue;
        uint32_t start = sampler->bucket_start_ticks[i];
        total += sampler->frame_count_buckets[i];
        if (!any || start < oldest_start) oldest_start = start;
        if (!any || start + MACHINE_TICKS_PER_FPS_UPDATE > latest_end)
            latest_end = start + MACHINE_TICKS_PER_FPS_UPDATE;
        any = true;
    }
    sampler->current_fps = any ? float(total) / (float(latest_end - oldest_start) / 1000.0f) : 0.0f;
}

// Writes up to two lines, each ended by a carriage return; size must be at least 1. With both
// flags, 59.94 frames a second and a latency of 42, the text is "fps: 59.9" and then "ping: 42
// ms". A rate below 1, as when there are no finished samples, shows dashes.
void build_fps_display_text(char *buffer, size_t size, int display_flags, float fps, int32_t latency)
{
    buffer[0] = 0;
    size_t length = 0;
    if (display_flags & _display_fps_flag) {
        if (fps < 1) slprintf(buffer, size, "fps: --\r");
        else slprintf(buffer, size, "fps: %3.1f\r", double(fps));
        length = strlen(buffer);
    }
    // The length test keeps size - length from wrapping round, as both are unsigned.
    if ((display_flags & _display_ping_flag) && latency >= 0 && length < size) {
        if (latency == 0xFFFF) slprintf(buffer + length, size - length, "ping: %c\r", char(176));
        else slprintf(buffer + length, size - length, "ping: %d ms\r", int(latency));
    }
}

// ---------- the OpenGL layer's platform hooks

// Finished: under SDL the display set-up makes the window and its context, so these succeed at once.
bool setup_opengl_context()
{
    return true;
}

// Finished: under SDL the window and its context go with the display, so there is nothing to make or free here.
void dispose_opengl_context()
{
}
void create_opengl_window()
{
}
void dispose_opengl_window()
{
}

void platform_set_vsync_interval_opengl(int interval)
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, interval);
}

void copy_opengl_world_to_screen()
{
    SDL_GL_SwapBuffers();
}

// Least version: false, so the gamma is never set until the display device can ask for it.
bool display_device_supports_gamma()
{
    return false;
}

// Least version: the gamma is never set until the display device can ask for it.
void display_device_set_gamma()
{
}

// Least version: false, so the program keeps the mode it has until the display switches modes itself.
bool should_switch_resolutions()
{
    return false;
}

// Least version: false, since the display set-up opens no window of its own yet.
bool is_windowed_mode()
{
    return false;
}

// The encoding is that of the mode in use, while the 32-bit field is the player's preference; the
// two can differ.
active_screen_format get_active_screen_format()
{
    bool prefers_32bit = active_screen.prefs && (active_screen.prefs->flags & _screen_pref_32bit_flag);
    return {active_screen.rasterizer_code, active_screen.width, active_screen.height, active_screen.encoding,
        prefers_32bit};
}

const device_info_opengl *get_active_opengl_device()
{
    const device_info *device = active_screen.device;
    // The rasterizer code is checked first because extra_data is untyped, and the cast holds only
    // for a device of the OpenGL rasterizer. Other devices, or none, give null.
    return device && device->rasterizer_code == _rasterizer_opengl
        ? static_cast<const device_info_opengl *>(device->extra_data)
        : nullptr;
}

active_screen_preferences get_active_screen_preferences()
{
    const screen_parameters *prefs = active_screen.prefs;
    // Without preferences every field comes back zero or false.
    if (!prefs) return {};
    return {prefs->texture_cache_size, (prefs->flags & _screen_pref_32bit_flag) != 0,
        (prefs->flags & _screen_pref_anisotropic_filtering_flag) != 0,
        (prefs->flags & _screen_pref_vsync_enabled_flag) != 0, (prefs->flags & _screen_pref_fog_enabled_flag) != 0};
}

// Gives the part of the screen left for the world. With a 480-line screen, a status bar 20 lines
// high and a control bar 60 high, the frame runs from 20 to 420. When the interface overlaps the
// picture, by the same test as gui_overlaps_screen_bitmap, the world keeps the whole screen.
void calculate_destination_frame(rectangle2d *frame)
{
    get_screen_bounds(frame);
    if ((game_preferences.flags & _game_pref_use_transparency_flag)
        || active_screen.rasterizer_code == _rasterizer_3dfx)
        return;
    rectangle2d bar;
    if (status_bar_visible(&bar)) frame->top = int16_t(frame->top + bar.bottom - bar.top);
    if (control_bar_visible(&bar)) frame->bottom = int16_t(frame->bottom - (bar.bottom - bar.top));
}

} // namespace vesk
