// opengl_setup.h: the OpenGL back end's settings forced against the device, the device query and small utilities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/inifile.h"

namespace vesk {

struct bitmap_data;
struct device_info_opengl;
struct rectangle2d;
struct active_screen_preferences;

// The settings in force, read by the whole back end; valid from the first SetupOpenGLContext of a map on.
extern opengl_preferences gl_prefs;
// What textures asking for anisotropic filtering receive; 0 with it off.
extern float max_anisotropy;

inline constexpr int MAXIMUM_OPENGL_SETUP_LOG_LINES = 8;
inline constexpr int OPENGL_SETUP_LOG_LINE_SIZE = 160;

// What the set-up decides before it touches the context, with the lines it logs for that, in order.
struct opengl_forced_settings {
    opengl_preferences prefs;
    bool disable_extended_zoom; // for the rest of the process
    int log_count;
    char log[MAXIMUM_OPENGL_SETUP_LOG_LINES][OPENGL_SETUP_LOG_LINE_SIZE];
};

// The defaults of the section for this device (a zeroed record for none).
void compute_opengl_default_preferences(const device_info_opengl *device, opengl_preferences *defaults);
// The forcing rules that need no context, applied to the section's values. extended_zoom_allowed is whether
// extended zoom may be used before the set-up runs.
void force_opengl_preferences(const device_info_opengl *device, const opengl_preferences *section,
    const active_screen_preferences *screen, bool extended_zoom_allowed, opengl_forced_settings *result);

// Reads and forces the settings and prepares the context, once per map. False when the platform's context set-up
// fails; the program ends with status -1 when a required OpenGL 2.0 entry point is missing.
bool SetupOpenGLContext();

// Fills the record from the current context; false (record untouched) when the device cannot serve.
bool get_opengl_device_info(device_info_opengl *device);

void set_clear_color_opengl(uint32_t color);
void clear_opengl_backbuffer();
// A new 32-bit bitmap of the bounds of the rendered frame, top row first; the caller frees it. Null when none could
// be made.
bitmap_data *copy_bits_from_opengl_render_buffer(const rectangle2d *bounds);
// -1: from the screen preferences.
void set_vsync_interval_opengl(int interval);
void my_opengl_shutdown();

// Diagnostics.
int32_t getOpenGLVersion();
bool poorManCheckExtension(const char *name);
size_t copy_gl_string(char *destination, size_t size, unsigned name);
void gl_debug(const char *function_name, const char *file, int line);

// Whether name stands in the space-separated list as a whole word; false for no list.
bool extension_list_contains(const char *extensions, const char *name);

} // namespace vesk
