// screen.h: the screen in use, its back buffer, presenting frames and the frame-rate read-out.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

struct bitmap_data;
struct rectangle2d;

extern int16_t original_screen_width;
extern int16_t original_screen_height;

inline constexpr int FPS_HISTORY_LENGTH_SECONDS = 1;
inline constexpr uint32_t FPS_HISTORY_LENGTH_MACHINE_TICKS = 1000;
inline constexpr int FPS_UPDATES_PER_SECOND = 8;
inline constexpr int FPS_HISTORY_PERIODS = 8;
inline constexpr uint32_t MACHINE_TICKS_PER_FPS_UPDATE = 125;

enum : int {
    _display_fps_flag = 1,
    _display_ping_flag = 2,
};

struct frame_rate_sample_data {
    int display_flags;
    uint32_t frame_count_buckets[FPS_HISTORY_PERIODS];
    uint32_t bucket_start_ticks[FPS_HISTORY_PERIODS];
    float current_fps;
};

void initialize_screen();
void reset_active_screen_to_prefs();
// On every game-state change: the preferences' screen for a running game, the menus' screen otherwise; the window is
// switched only when the choice changed.
void set_screen_for_game_state(bool running_game, int16_t game_type);
// The frame cap of the screen preferences; 0 or less: none.
int16_t screen_preferences_max_fps();
void set_active_screen(int16_t device_index, int16_t mode_index);
void set_screen_parameters(int16_t old_device_index, int16_t old_mode_index);
void get_true_screen_dimensions(int16_t *width, int16_t *height);

// Drawing destinations; each returns null while there is no window to draw into.
bitmap_data *get_render_destination(const rectangle2d *bounds);
void release_render_destination(bitmap_data *bitmap);
bitmap_data *get_linear_backbuffer();
void release_linear_backbuffer(bitmap_data *bitmap);
bitmap_data *initialize_offscreen_bitmap_with_data(const rectangle2d *bounds, byte *pixels, int32_t bytes_per_row);
bitmap_data *initialize_offscreen_bitmap(const rectangle2d *bounds);
void release_offscreen_bitmap(bitmap_data *bitmap);
void copy_offscreen_world_to_screen(const rectangle2d *rectangle);

// Test seams: the present through the window's own surface turned off (the display layer's update instead), and
// the window surface's pixel at a point as the display shows it (0 when there is none to read).
void set_present_through_window_surface(bool enabled);
uint32_t presented_pixel(int16_t x, int16_t y);

// The frame-rate sampler.
void toggle_fps_display();
// The frame-rate read-out over the finished frame.
struct view_data;
void update_fps_display(view_data *view);
void sample_frame_rate(frame_rate_sample_data *sampler, uint32_t ticks);
frame_rate_sample_data *get_frame_rate_sampler();
// The read-out's text; latency 0xFFFF is unknown, a negative one no ping line.
void build_fps_display_text(char *buffer, size_t size, int display_flags, float fps, int32_t latency);

// Hooks of the OpenGL layer.
bool setup_opengl_context();
void dispose_opengl_context();
void create_opengl_window();
void dispose_opengl_window();
void platform_set_vsync_interval_opengl(int interval);
void copy_opengl_world_to_screen();

void display_device_set_gamma();
bool should_switch_resolutions();
bool is_windowed_mode();

// The screen less the bars the view does not show through: the 3-D view and the pointer use this frame.
void calculate_destination_frame(rectangle2d *frame);

} // namespace vesk
