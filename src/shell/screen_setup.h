// screen_setup.h: display devices and modes, the window, and the screen preferences.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/upcalls.h"

struct SDL_Rect;
struct SDL_Surface;

namespace vesk {

inline constexpr int MAXIMUM_DISPLAY_DEVICE_COUNT = 8;
inline constexpr int16_t DESIRED_BIT_DEPTH = 32;
inline constexpr int ICON_WIDTH = 128;
inline constexpr int ICON_HEIGHT = 128;


// Start-up: SDL, the icon, the devices.
void initialize_drawing_manager();
void restore_world_device();
// Writes the record in use back to the preference file.
void save_screen_parameters();

// Devices and modes, probed once at start-up.
void query_for_screen_devices();
void query_software_device();
void query_opengl_devices();
void display_device_query_and_report_modes(int16_t rasterizer_code, const char *name, void *extra_data);
// Fills the device's modes from an SDL full-screen mode list (null: none; (SDL_Rect **)-1: any size).
void add_modes_from_list(device_info *device, SDL_Rect **modes);
bool is_valid_resolution(int32_t width, int32_t height);
void report_device(const device_info *device);
int16_t get_screen_device_count();
device_info *get_screen_device(int16_t device_index);
const uint8_t *get_priority_sorted_device_indexes();
bool find_device(int32_t rasterizer_id, const char *name, int16_t *device_index);
bool find_device_and_mode(int32_t rasterizer_id, const char *name, int16_t width, int16_t height, int16_t *device_index,
    int16_t *mode_index);
void select_best_device_found(int16_t *device_index, int16_t *mode_index);
bool find_mode_similar_to(const device_info *device, const device_mode_info *wanted, int16_t *mode_index);
// The screen panel's lists.
struct dialog_data;
void add_screen_devices_to_list(dialog_data *dialog, int16_t item_id);
void add_screen_resolutions_to_list(dialog_data *dialog, int16_t item_id, int16_t device_index);
// Orders resolution rows ("1024 x 768", "|i1920 x 1080|p") by size.
int resolution_list_sort_proc(const char *first, const char *second);

// The screen panel of the preferences dialog: its items, the handler every panel has, and the controls shown from
// the record in use.
enum : int16_t {
    iHIGH_RESOLUTION = 12,
    iLANDSCAPE_FILTERING = 13,
    iVSYNC = 14,
    iFOG = 15,
    iWINDOW = 16,
    iMAX_FPS_CHECKBOX = 17,
    iMAX_FPS = 18,
    iTEXTURE_CACHE_TEXT = 19,
    iTEXTURE_CACHE_SIZE = 20,
    iRASTERIZER_LIST = 22,
    iRESOLUTION_LIST = 24,
    iGAMMA_STATIC_TEXT = 25,
    iGAMMA = 26,
    i32BIT = 38,
    iHIGHRES_SPRITES = 39,
};
// screen_preferences_panel_handler and the panels' verbs are in game/upcalls.h.
void synchronize_controls_with_data(dialog_data *dialog, const screen_parameters *parameters);

// The window.
int16_t allocate_drawing_buffers(int16_t device_index, int16_t mode_index);
void dispose_drawing_buffers();
bool create_sdl_window(int32_t width, int32_t height, uint32_t sdl_flags);
void set_x11_window_properties();
SDL_Surface *get_screen_surface();
void toggle_windowed_mode();
void set_sdl_windowed_mode(bool windowed);
// The icon's pixels, 128 x 128, R, G, B, A bytes.
const byte *get_window_icon_pixels();

// Test seams: compiled in for the tests, not used by the game.
// Tests start from no device.
void forget_screen_devices();

} // namespace vesk
