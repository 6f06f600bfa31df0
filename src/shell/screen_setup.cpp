// screen_setup.cpp: display devices and modes, the window, and the screen preferences.

#include "shell/screen_setup.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/list_control.h"
#include "dialogs/private_lists.h"
#include "dialogs/slider_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "game/keyboard.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_setup.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/sdl_input.h"

// SDL's compatibility layer keeps records of each video mode past SDL_Quit; leak checks must not blame the program.
extern "C" const char *__lsan_default_suppressions();
// LeakSanitizer looks this function up by its exact name at start-up, so it needs C linkage and
// must stay outside the namespace. The string is in the sanitizer's own suppression format: a leak
// is dropped when a frame of its allocation stack matches the text after "leak:". In a build
// without the sanitizer it is an ordinary function that nothing here calls.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libSDL2\n";
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. That test sits in a
// nested #if because a preprocessor without __has_feature could not parse the call, even behind a
// defined() check on the same line.
#define VESK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_LEAK_CHECKED 1
#endif
#endif
#ifdef VESK_LEAK_CHECKED
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace vesk {

namespace {

// State shared by the window code. The icon surface is created and freed here, while the screen
// surface belongs to SDL and is just pointed at. A desktop size of 0 means SDL gave no video
// information; no mode is then smaller than the desktop, so allocate_drawing_buffers asks for full
// screen.
struct screen_setup_globals {
    SDL_Surface *icon;
    SDL_Surface *screen;
    bool main_menu_fullscreen;
    int desktop_width;
    int desktop_height;
};

screen_setup_globals screen_globals;
// Entries below device_count are valid, in the order the scan reported them. A device index used
// elsewhere in this code is a position in this table, so the records must not be reordered.
device_info devices[MAXIMUM_DISPLAY_DEVICE_COUNT];
int16_t device_count;
// The display order is kept as a separate list of indexes into devices, so sorting it leaves
// stored device indexes pointing at the same records.
uint8_t priority_sorted_device_indexes[MAXIMUM_DISPLAY_DEVICE_COUNT];
// The OpenGL entry in devices points here through extra_data, so this record has to outlive the
// scan that fills it.
device_info_opengl opengl_device;
// Four bytes a pixel in the order red, green, blue, alpha. The SDL icon, the X11 icon property and
// get_window_icon_pixels all read this one copy.
byte icon_pixels[ICON_WIDTH * ICON_HEIGHT * 4];

struct standard_size {
    int16_t width, height;
};
// Keep the widths ascending: add_modes_from_list stops at the first one that comes too close to
// the native width.
constexpr standard_size standard_sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1440, 900},
    {1680, 1050}};
// A lone mode must exceed a standard width by more than this for the standard size to be offered in it.
constexpr int STANDARD_SIZE_MARGIN = 48;

// The icon: a gold chevron on a dark blue shield with a light rim, drawn once at start-up.
void draw_window_icon()
{
    for (int y = 0; y < ICON_HEIGHT; ++y) {
        for (int x = 0; x < ICON_WIDTH; ++x) {
            byte *pixel = icon_pixels + (y * ICON_WIDTH + x) * 4;
            int dx = x - ICON_WIDTH / 2, dy = y - ICON_HEIGHT / 2;
            int distance_squared = dx * dx + dy * dy;
            byte red = 0, green = 0, blue = 0, alpha = 0;
            // The squared distance from the centre picks the layer without a square root: under 60
            // pixels is the blue body, from 60 up to 64 the light rim, and anything farther out
            // keeps alpha 0 and is transparent.
            if (distance_squared < 60 * 60) {
                red = 20, green = 32, blue = 84, alpha = 255;
                // Two strokes meeting at the bottom: |dx| grows with the height above the point.
                int stroke = (ICON_HEIGHT - 30 - y) / 2 - (dx < 0 ? -dx : dx);
                // Gold covers the pixels within 6 of the stroke's centre line. On the lowest row,
                // y = ICON_HEIGHT - 30, the height term is 0, so |dx| from 0 to 6 is gold and the
                // tip is 13 pixels wide. Twenty rows higher the term is 10, so |dx| from 4 to 16
                // is gold and the two arms stand apart.
                if (y >= 26 && y <= ICON_HEIGHT - 30 && stroke >= -6 && stroke <= 6) red = 232, green = 184, blue = 48;
            } else if (distance_squared < 64 * 64) {
                red = 200, green = 208, blue = 224, alpha = 255;
            }
            pixel[0] = red, pixel[1] = green, pixel[2] = blue, pixel[3] = alpha;
        }
    }
}

bool mode_present(const device_info *device, int32_t width, int32_t height)
{
    for (int16_t i = 0; i < device->mode_count; ++i)
        if (device->modes[i].width == width && device->modes[i].height == height) return true;
    return false;
}

void add_mode(device_info *device, int32_t width, int32_t height)
{
    // A full table drops further modes silently, which keeps the write below inside the array.
    if (device->mode_count >= MAXIMUM_DISPLAY_MODE_COUNT) return;
    device->modes[device->mode_count++] = {0, int16_t(width), int16_t(height), DESIRED_BIT_DEPTH, 0};
}

// Sort callback for priority_sorted_device_indexes: the arguments point at one-byte indexes, not
// at device records. Modern devices come first, and devices alike in that respect follow in strcmp
// order of their names. The modern field must therefore be filled in before the sort runs.
int compare_device_priority(const void *a, const void *b)
{
    const device_info *first = &devices[*static_cast<const uint8_t *>(a)];
    const device_info *second = &devices[*static_cast<const uint8_t *>(b)];
    if (first->modern != second->modern) return first->modern ? -1 : 1;
    return strcmp(first->name, second->name);
}

bool window_is_fullscreen()
{
    // The answer comes from the flags of SDL's surface rather than from a flag kept here, so it
    // also reflects a toggle that did not take effect. Without a window it is false.
    return screen_globals.screen && (screen_globals.screen->flags & SDL_FULLSCREEN);
}

} // namespace

void initialize_drawing_manager()
{
    // The last argument of 1 overwrites a value already in the environment. Both variables have to
    // be set before SDL creates a window, which the device scan at the end of this function can
    // already do.
    setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
    setenv("SDL_VIDEO_CENTERED", "1", 1);
    // Without the parachute SDL installs no handlers for fatal signals, so a crash reaches the
    // program's own handling or the system's.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        vquit(.status = 1, .reason = log_text("Couldn't initialize SDL: %s", SDL_GetError()));
    }
    // SDL reports the desktop's size here just until the first video mode is set; after that the
    // same fields describe the current mode. This must therefore stay ahead of
    // query_for_screen_devices, whose OpenGL probe sets a 640 by 480 mode.
    const SDL_VideoInfo *video = SDL_GetVideoInfo();
    screen_globals.desktop_width = video ? video->current_w : 0;
    screen_globals.desktop_height = video ? video->current_h : 0;

    draw_window_icon();
    // The masks put red in the lowest byte and alpha in the highest, which on a little-endian
    // machine is the byte order of icon_pixels, so rows can be copied unchanged.
    screen_globals.icon = SDL_CreateRGBSurface(SDL_SWSURFACE, ICON_WIDTH, ICON_HEIGHT, 32, 0xFF, 0xFF00, 0xFF0000,
        0xFF000000);
    if (screen_globals.icon) {
        SDL_LockSurface(screen_globals.icon);
        // Copied row by row because the surface's pitch may be larger than ICON_WIDTH * 4.
        for (int row = 0; row < ICON_HEIGHT; ++row)
            memcpy(static_cast<byte *>(screen_globals.icon->pixels) + row * screen_globals.icon->pitch,
                icon_pixels + row * ICON_WIDTH * 4, ICON_WIDTH * 4);
        SDL_UnlockSurface(screen_globals.icon);
    }
    // Registered before the scan, so that a process exit during or after it still leaves full
    // screen and shuts SDL down.
    atexit(restore_world_device);
    query_for_screen_devices();
}

// Undoes initialize_drawing_manager and runs at process exit. Full screen is left while the window
// still exists, and the icon is freed before SDL_Quit. The screen pointer is cleared, not freed,
// because SDL_Quit releases that surface itself. A second call finds both pointers null and goes
// straight to SDL_Quit.
void restore_world_device()
{
    if (window_is_fullscreen()) SDL_WM_ToggleFullScreen(screen_globals.screen);
    screen_globals.screen = nullptr;
    if (screen_globals.icon) SDL_FreeSurface(screen_globals.icon);
    screen_globals.icon = nullptr;
    SDL_Quit();
}

void save_screen_parameters()
{
    // Does nothing until preferences are attached to the active screen; otherwise it passes them
    // to the overload that takes a parameter block.
    if (active_screen.prefs) save_screen_parameters(active_screen.prefs);
}

// Hands out the shared array itself, not a copy. It holds zeros until initialize_drawing_manager
// has drawn the icon.
const byte *get_window_icon_pixels()
{
    return icon_pixels;
}

// ---------- devices and modes

void query_for_screen_devices()
{
    // Resetting the count starts the table afresh, so a repeated scan overwrites old records
    // instead of adding to them.
    device_count = 0;
    struct {
        const char *name;
        void (*query)();
    } const kinds[] = {{"software", query_software_device}, {"OpenGL", query_opengl_devices}};
    for (const auto &kind : kinds) {
        log_message(__FILE__, __LINE__, "Scanning for %s devices...", kind.name);
        // The query functions return nothing, so the number found is worked out from how far
        // device_count moved.
        int16_t before = device_count;
        kind.query();
        log_message(__FILE__, __LINE__, "\tFound %d to use", device_count - before);
    }
    for (int16_t i = 0; i < device_count; ++i) {
        // Just OpenGL records carry a device_info_opengl behind extra_data, so the rasterizer code
        // has to be checked before the cast below.
        if (devices[i].rasterizer_code != _rasterizer_opengl || !devices[i].extra_data) continue;
        const device_info_opengl *record = static_cast<const device_info_opengl *>(devices[i].extra_data);
        log_message(__FILE__, __LINE__, "\t%s | %s | %s", record->renderer, record->vendor, record->name);
    }
    if (device_count == 0) {
        vquit(.status = -1, .reason = "No valid screen devices were found!");
    }
    // Works out what the sort depends on: whether a device is modern, which holds for DX11 and for
    // OpenGL with opengl2_device set, and a starting order in which entry i names device i.
    for (int16_t i = 0; i < device_count; ++i) {
        device_info *device = &devices[i];
        device->modern = device->rasterizer_code == _rasterizer_dx11
            || (device->rasterizer_code == _rasterizer_opengl && device->extra_data
                && static_cast<const device_info_opengl *>(device->extra_data)->opengl2_device);
        priority_sorted_device_indexes[i] = uint8_t(i);
    }
    // The element size is 1 because the entries are uint8_t, and the sort covers the first
    // device_count entries.
    qsort_private(priority_sorted_device_indexes, size_t(device_count), 1, compare_device_priority);
}

// The leak check runs after the OpenGL driver is unloaded, when the driver's own allocations no longer name a library
// and would be blamed on the program; in a leak-checked build the driver stays loaded, so the suppressions name it.
static void keep_opengl_drivers_loaded()
{
#ifdef VESK_LEAK_CHECKED
    // The names are gathered first and the libraries opened afterwards, because dlopen inside the
    // callback would run while the loader is still walking its own list.
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && strstr(info->dlpi_name, "/dri/"))
                static_cast<std::vector<std::string> *>(data)->push_back(info->dlpi_name);
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD finds a library that is already in memory without loading a new one, and
    // RTLD_NODELETE then keeps it mapped after its last close. The handle can be ignored because
    // the flag stays with the library.
    for (const std::string &driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

void query_software_device()
{
    display_device_query_and_report_modes(_rasterizer_software, "Software", nullptr);
}

void query_opengl_devices()
{
    // The driver can be questioned just while an OpenGL context is current, so a small window is
    // opened for the purpose. Depth 0 asks for the display's own depth. If this fails, no OpenGL
    // device is reported and the scan carries on with what it has.
    if (!SDL_SetVideoMode(640, 480, 0, SDL_OPENGL)) return;
    // Has to follow the mode set, which is what loads the driver, and comes before the next return
    // so that a driver that fails the query is kept as well.
    keep_opengl_drivers_loaded();
    if (!get_opengl_device_info(&opengl_device)) return;
    display_device_query_and_report_modes(_rasterizer_opengl, opengl_device.name, &opengl_device);
}

// Builds one device record and reports it if it has at least one usable mode. The name is cut to
// fit the record. The extra_data pointer is stored as it is, so what it points at must live as
// long as the device table.
void display_device_query_and_report_modes(int16_t rasterizer_code, const char *name, void *extra_data)
{
    static device_info device; // 3 KB: kept off the stack
    // The record is static and still holds the previous device, so it is cleared first; otherwise
    // that device's modes would stay in the list.
    device = {};
    device.rasterizer_code = rasterizer_code;
    strlcpy(device.name, name, sizeof(device.name));
    device.extra_data = extra_data;
    uint32_t flags = SDL_FULLSCREEN | (rasterizer_code == _rasterizer_opengl ? SDL_OPENGL : 0);
    add_modes_from_list(&device, SDL_ListModes(nullptr, flags));
    if (device.mode_count > 0) report_device(&device);
}

void add_modes_from_list(device_info *device, SDL_Rect **modes)
{
    // SDL returns null when no mode suits the flags. The device then keeps a mode count of 0 and
    // its caller leaves it out.
    if (!modes) return;
    // Any size possible (SDL's dummy driver says so): the standard sizes are the modes, not none.
    if (modes == reinterpret_cast<SDL_Rect **>(-1)) {
        for (const standard_size &size : standard_sizes) add_mode(device, size.width, size.height);
        return;
    }
    // SDL's list ends with a null pointer. Sizes below 640 by 480 and sizes already stored are
    // skipped, as SDL can list one size more than once.
    for (int i = 0; modes[i] && device->mode_count < MAXIMUM_DISPLAY_MODE_COUNT; ++i) {
        int32_t width = modes[i]->w, height = modes[i]->h;
        if (!is_valid_resolution(width, height) || mode_present(device, width, height)) continue;
        add_mode(device, width, height);
    }
    // A lone mode (a single monitor's native size) also offers the standard sizes that fit well inside it.
    if (device->mode_count == 1 && device->modes[0].width >= 640 + STANDARD_SIZE_MARGIN + 1) {
        // The native size is copied out first and stays at index 0. For 1366 by 768 the loop adds
        // 640 x 480, 800 x 600 and 1024 x 768, skips 1280 x 800 because 800 is more than 768, and
        // stops at 1440. For 1920 by 1080 all six standard sizes are added.
        int32_t width = device->modes[0].width, height = device->modes[0].height;
        for (const standard_size &size : standard_sizes) {
            // Later sizes are wider still, so none of them could pass once this one fails. The
            // test agrees with the condition around the loop: 689 - 640 is 49, just over the
            // margin, so the narrowest width let in gains at least a candidate.
            if (width - size.width <= STANDARD_SIZE_MARGIN) break;
            if (size.height <= height && !mode_present(device, size.width, size.height))
                add_mode(device, size.width, size.height);
        }
    }
}

bool is_valid_resolution(int32_t width, int32_t height)
{
    return width >= 640 && height >= 480;
}

// Appends a copy of the record, so the caller may reuse its own. The rasterizer id is worked out
// from the code here and set on the copy. Once the table is full, further devices are dropped.
void report_device(const device_info *device)
{
    if (device_count >= MAXIMUM_DISPLAY_DEVICE_COUNT) return;
    devices[device_count] = *device;
    devices[device_count].rasterizer_id = rasterizer_code_to_id(device->rasterizer_code);
    device_count += 1;
}

int16_t get_screen_device_count()
{
    return device_count;
}

// The pointer leads into the device table itself, so a new scan can change what it shows. An index
// out of range gives null, which callers in this code check for before using the result.
device_info *get_screen_device(int16_t device_index)
{
    vassert(device_count > 0, "No devices found!");
    if (!vassert_true(device_index >= 0 && device_index < device_count,
            "device_index >= 0 && device_index < device_count")) {
        return nullptr;
    }
    return &devices[device_index];
}

// The first get_screen_device_count() entries are the ones to read. Each is an index to pass to
// get_screen_device, best device first.
const uint8_t *get_priority_sorted_device_indexes()
{
    return priority_sorted_device_indexes;
}

// Setting the count to 0 is what empties the table. The old records stay in memory, but lookups
// bounded by the count no longer reach them.
void forget_screen_devices()
{
    device_count = 0;
    for (int i = 0; i < MAXIMUM_DISPLAY_DEVICE_COUNT; ++i) priority_sorted_device_indexes[i] = uint8_t(i);
}

// A null name accepts the first device with the rasterizer id, in scan order rather than priority
// order. When nothing matches, *device_index is left untouched.
bool find_device(int32_t rasterizer_id, const char *name, int16_t *device_index)
{
    for (int16_t i = 0; i < device_count; ++i) {
        if (devices[i].rasterizer_id != rasterizer_id) continue;
        if (name && strncmp(name, devices[i].name, sizeof(devices[i].name)) != 0) continue;
        *device_index = i;
        return true;
    }
    return false;
}

// Searches the modes of the one device find_device picks and needs an exact size. The two results
// are written together or not at all, so a caller's earlier values survive a failure.
bool find_device_and_mode(int32_t rasterizer_id, const char *name, int16_t width, int16_t height, int16_t *device_index,
    int16_t *mode_index)
{
    int16_t found;
    if (!find_device(rasterizer_id, name, &found)) return false;
    const device_info *device = &devices[found];
    for (int16_t i = 0; i < device->mode_count; ++i) {
        if (device->modes[i].width == width && device->modes[i].height == height) {
            *device_index = found;
            *mode_index = i;
            return true;
        }
    }
    return false;
}

void select_best_device_found(int16_t *device_index, int16_t *mode_index)
{
    if (device_count == 0) {
        vquit(.status = -1, .box_first = "No valid screen device found.", .box_second = "Good bye.");
    }
    *device_index = priority_sorted_device_indexes[0];
    const device_info *device = &devices[*device_index];
    // The first pass looks for modes of exactly the original screen size and keeps the one with
    // the highest refresh rate. With >= a later mode wins a tie, so where the rates are equal the
    // last match is taken.
    int16_t best = NONE;
    for (int16_t i = 0; i < device->mode_count; ++i) {
        const device_mode_info *mode = &device->modes[i];
        if ((mode->flags & _device_mode_invalid_flag) || mode->width != original_screen_width
            || mode->height != original_screen_height)
            continue;
        if (best == NONE || mode->refresh_rate >= device->modes[best].refresh_rate) best = i;
    }
    if (best == NONE) {
        // The second pass accepts a mode above these minimums and no larger than the original
        // size. The comparison is strict, so with an original width of 800 a 640-wide mode is
        // refused. With an original width of 640 the minimum drops to 0, since nothing could be
        // both above 640 and at most 640. The first mode that fits is taken, and if none does the
        // result is mode 0.
        int32_t minimum_width = original_screen_width == 640 ? 0 : 640;
        int32_t minimum_height = original_screen_height == 480 ? 0 : 480;
        for (int16_t i = 0; i < device->mode_count && best == NONE; ++i) {
            const device_mode_info *mode = &device->modes[i];
            if (mode->width > minimum_width && mode->width <= original_screen_width && mode->height > minimum_height
                && mode->height <= original_screen_height)
                best = i;
        }
    }
    *mode_index = best == NONE ? 0 : best;
}

bool find_mode_similar_to(const device_info *device, const device_mode_info *wanted, int16_t *mode_index)
{
    // Gives the smaller value over the larger, so being too big and too small count alike: 1 for
    // equal sizes, less the further apart they are. The check on high avoids dividing by zero.
    auto ratio = [](int32_t a, int32_t b) {
        int32_t low = a < b ? a : b, high = a < b ? b : a;
        return high > 0 ? double(low) / double(high) : 0.0;
    };
    // The best score wins, and a tie keeps the earlier mode. Width and height add up to 1 each.
    // For a wanted 1024 x 768, 800 x 600 scores about 0.78 + 0.78 = 1.56 and 1280 x 800 scores
    // 0.80 + 0.96 = 1.76, so the larger mode is chosen.
    double best_score = 0;
    int16_t best = NONE;
    for (int16_t i = 0; i < device->mode_count; ++i) {
        const device_mode_info *mode = &device->modes[i];
        if (mode->flags & _device_mode_invalid_flag) continue;
        double score = ratio(mode->width, wanted->width) + ratio(mode->height, wanted->height);
        // A matching bit depth or refresh rate adds a whole point, as much as a perfect width, so
        // it can outweigh a closer size. A wanted value of -1 means no preference.
        if (wanted->bit_depth != -1 && wanted->bit_depth == mode->bit_depth) score += 1;
        if (wanted->refresh_rate != -1 && wanted->refresh_rate == mode->refresh_rate) score += 1;
        if (score > best_score) best_score = score, best = i;
    }
    // Reached with NONE when the device has no valid mode; *mode_index then keeps the caller's
    // value.
    if (best == NONE) return false;
    *mode_index = best;
    return true;
}

// ---------- the screen panel's lists

void add_screen_devices_to_list(dialog_data *dialog, int16_t item_id)
{
    // Rows are added in priority order, but the identifier given to a row is the device's index in
    // the table. Reading the selection back therefore yields a device index, not a row number.
    for (int16_t i = 0; i < device_count; ++i) {
        int16_t index = priority_sorted_device_indexes[i];
        const device_info *device = &devices[index];
        char text[MAXIMUM_STRING_LIST_STRING_LENGTH + 1];
        strlcpy(text, device->name, sizeof(text));
        if (device->modern) {
            // A modern device is marked as recommended when at least one of its modes is valid.
            // Without one it is still listed, under its plain name, and the log says why.
            bool has_valid_mode = false;
            for (int16_t m = 0; m < device->mode_count && !has_valid_mode; ++m)
                has_valid_mode = !(device->modes[m].flags & _device_mode_invalid_flag);
            if (has_valid_mode) slprintf(text, 82, "%s  |i(Recommended)", device->name);
            else log_message(__FILE__, __LINE__, "Couldn't find any switchable modes for %s.", device->name);
        }
        add_string_to_list(dialog, item_id, text, index, true);
    }
}

void add_screen_resolutions_to_list(dialog_data *dialog, int16_t item_id, int16_t device_index)
{
    const device_info *device = get_screen_device(device_index);
    if (!device) return;
    for (int16_t i = 0; i < device->mode_count; ++i) {
        const device_mode_info *mode = &device->modes[i];
        // Invalid modes get no row. The identifier passed below is the mode's own index, so the
        // gaps do not shift the modes that follow.
        if (mode->flags & _device_mode_invalid_flag) continue;
        char size[32], text[MAXIMUM_STRING_LIST_STRING_LENGTH + 1];
        slprintf(size, sizeof(size), "%d x %d", mode->width, mode->height);
        if (mode->flags & _device_mode_preferred_flag) slprintf(text, sizeof(text), "|i%s|p", size);
        else strlcpy(text, size, sizeof(text));
        add_string_to_list(dialog, item_id, text, i, true);
    }
}

// Orders rows by number, because as text "1024 x 768" would come before "800 x 600". Rows are
// compared first by how many numbers could be read, then by width, then by height, so text without
// a size sorts ahead of real sizes.
int resolution_list_sort_proc(const char *first, const char *second)
{
    int width[2] = {0, 0}, height[2] = {0, 0}, count[2];
    const char *texts[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const char *text = texts[i];
        // Without this skip a preferred row such as "|i800 x 600|p" would yield no numbers. The
        // closing mark-up does no harm, since reading ends after the height.
        if (text[0] == '|' && text[1]) text += 2; // mark-up such as "|i"
        count[i] = sscanf(text, "%i x %i", &width[i], &height[i]);
        // sscanf returns -1 for an empty string; treating that as 0 puts it level with text that
        // holds no number.
        if (count[i] < 0) count[i] = 0;
    }
    if (count[0] != count[1]) return count[0] - count[1];
    if (width[0] != width[1]) return width[0] - width[1];
    return height[0] - height[1];
}

// ---------- the screen panel

namespace {

// Adapts the text comparison to the list control, whose callback receives row data instead of
// strings.
int resolution_rows_sort_proc(const void *a, int16_t, const void *b, int16_t)
{
    return resolution_list_sort_proc(static_cast<const string_list_data *>(a)->string,
        static_cast<const string_list_data *>(b)->string);
}

constexpr double_arrow_delta max_fps_deltas[] = {{45, 1}, {100, 5}, {300, 10}};
constexpr double_arrow_delta tex_cache_deltas[] = {{32, 2}, {64, 8}, {128, 16}, {256, 32}, {512, 64}};
// The choices that survive a change of device in choose_new_device; the other flags are replaced
// by the new device's defaults.
constexpr uint16_t device_independent_screen_flags = _screen_pref_fog_enabled_flag | _screen_pref_windowed_flag
    | _screen_pref_fullscreen_windowed_flag;

// Decides what the shared checkboxes stand for: with texture options iLANDSCAPE_FILTERING means
// anisotropic filtering, without them landscape filtering. Reading and showing the controls both
// ask this function, so the two directions agree.
bool has_texture_options(const device_info *device)
{
    return device->rasterizer_code == _rasterizer_opengl || device->rasterizer_code == _rasterizer_dx11;
}

// What a device chosen in the panel starts with: its defaults less the window choice, which stays the user's.
uint16_t new_device_flags(const device_info *device)
{
    switch (device->rasterizer_code) {
    case _rasterizer_opengl: {
        const auto *record = static_cast<const device_info_opengl *>(device->extra_data);
        // A missing record counts as a device without opengl2_device. The numbers are whole flag
        // words, which choose_new_device combines with the flags it keeps.
        return record && record->opengl2_device ? 235 : 3;
    }
    case _rasterizer_dx11: return 234;
    default: return 2;
    }
}

int16_t clamp16(int32_t value, int32_t minimum, int32_t maximum)
{
    return int16_t(value < minimum ? minimum : value > maximum ? maximum : value);
}

void set_screen_flag(screen_parameters *parameters, uint16_t flag, bool on)
{
    parameters->flags = on ? uint16_t(parameters->flags | flag) : uint16_t(parameters->flags & ~flag);
}

void fill_resolution_list(dialog_data *dialog, int16_t device_index)
{
    // Emptied first because the call below appends rows. The selection goes with the old rows, so
    // callers select a mode again afterwards.
    bitmap_empty_list(dialog, iRESOLUTION_LIST);
    add_screen_resolutions_to_list(dialog, iRESOLUTION_LIST, device_index);
}

// Copies the panel's controls into the preferences, the reverse of synchronize_controls_with_data.
// The controls must already match the chosen device, because their states are stored as that
// device's flags.
void rebuild_screen_parameters_from_controls(dialog_data *dialog, screen_parameters *parameters)
{
    const int32_t device_index = get_string_list_selected_identifier(dialog, iRASTERIZER_LIST);
    const int32_t mode_index = get_string_list_selected_identifier(dialog, iRESOLUTION_LIST);
    // The device is settled before the mode, since a mode index has meaning just within its
    // device. A selection out of range leaves the stored value alone.
    if (device_index >= 0 && device_index < device_count) parameters->device_index = int16_t(device_index);
    const device_info *device = get_screen_device(parameters->device_index);
    if (!device) return;
    if (mode_index >= 0 && mode_index < device->mode_count) {
        parameters->mode_index = int16_t(mode_index);
        parameters->width = uint16_t(device->modes[mode_index].width);
        parameters->height = uint16_t(device->modes[mode_index].height);
    }
    strlcpy(parameters->device_name, device->name, sizeof(parameters->device_name));
    parameters->rasterizer_id = device->rasterizer_id;
    if (has_texture_options(device)) {
        set_screen_flag(parameters, _screen_pref_landscape_textures_flag, get_checkbox_state(dialog, iHIGH_RESOLUTION));
        set_screen_flag(parameters, _screen_pref_anisotropic_filtering_flag,
            get_checkbox_state(dialog, iLANDSCAPE_FILTERING));
    } else {
        set_screen_flag(parameters, _screen_pref_landscape_filtering_flag,
            get_checkbox_state(dialog, iLANDSCAPE_FILTERING));
    }
    set_screen_flag(parameters, _screen_pref_vsync_enabled_flag, get_checkbox_state(dialog, iVSYNC));
    set_screen_flag(parameters, _screen_pref_fog_enabled_flag, get_checkbox_state(dialog, iFOG));
    set_screen_flag(parameters, _screen_pref_32bit_flag, get_checkbox_state(dialog, i32BIT));
    set_screen_flag(parameters, _screen_pref_highres_sprites_flag, get_checkbox_state(dialog, iHIGHRES_SPRITES));
    // The slider runs at twice the gamma value, so it is halved here and doubled when shown: a
    // slider at 2 * DEFAULT_GAMMA stores DEFAULT_GAMMA.
    parameters->gamma = short_fixed(get_slider_value(dialog, iGAMMA) / 2);
    const int32_t max_fps = get_double_arrow_control_value(dialog, iMAX_FPS);
    // The sign holds the checkbox and the size holds the number: 60 is a cap in force, -60 a cap
    // that is off but remembered. Unticking the box therefore does not lose the value.
    parameters->max_fps = int16_t(get_checkbox_state(dialog, iMAX_FPS_CHECKBOX) ? max_fps : -max_fps);
    parameters->texture_cache_size = uint16_t(get_double_arrow_control_value(dialog, iTEXTURE_CACHE_SIZE));
    const bool windowed_device = device->rasterizer_code == _rasterizer_software
        || device->rasterizer_code == _rasterizer_opengl;
    // On rasterizers other than software and OpenGL the windowed flag is cleared, whatever the
    // checkbox shows.
    set_screen_flag(parameters, _screen_pref_windowed_flag, windowed_device && get_checkbox_state(dialog, iWINDOW));
}

// Moves the preferences to the newly selected device: picks a mode close to the old one, swaps the
// device's default flags in and refills the resolution list. It ends by refreshing the controls,
// because the panel handler then reads the preferences back from them and would otherwise store
// the old device's settings.
void choose_new_device(dialog_data *dialog, screen_parameters *parameters)
{
    const int32_t chosen = get_string_list_selected_identifier(dialog, iRASTERIZER_LIST);
    // Clicking the device already in use stops here, so the user's settings are not reset to
    // defaults.
    if (chosen < 0 || chosen >= device_count || chosen == parameters->device_index) return;
    const device_info *old_device = get_screen_device(parameters->device_index);
    const device_info *device = &devices[chosen];
    int16_t mode_index = NONE;
    if (old_device && parameters->mode_index >= 0 && parameters->mode_index < old_device->mode_count
        && !(old_device->modes[parameters->mode_index].flags & _device_mode_invalid_flag)) {
        if (!find_mode_similar_to(device, &old_device->modes[parameters->mode_index], &mode_index)) mode_index = NONE;
    }
    parameters->flags = uint16_t((parameters->flags & device_independent_screen_flags) | new_device_flags(device));
    // A device that syncs to the display needs no cap: the cap is turned off, its value kept for later.
    if ((parameters->flags & _screen_pref_vsync_enabled_flag) && parameters->max_fps > 0)
        parameters->max_fps = int16_t(-parameters->max_fps);
    fill_resolution_list(dialog, int16_t(chosen));
    // With no similar mode, the first one that is neither invalid nor marked nonswitching is used.
    // If there is none, mode_index stays NONE and the new device is stored without a mode.
    if (mode_index == NONE || (device->modes[mode_index].flags & _device_mode_invalid_flag)) {
        mode_index = NONE;
        for (int16_t i = 0; i < device->mode_count && mode_index == NONE; ++i)
            if (!(device->modes[i].flags & (_device_mode_invalid_flag | _device_mode_nonswitching_flag)))
                mode_index = i;
    }
    select_string_list_by_identifier(dialog, iRESOLUTION_LIST, mode_index);
    parameters->device_index = int16_t(chosen);
    parameters->mode_index = mode_index;
    synchronize_controls_with_data(dialog, parameters);
}

} // namespace

// Shows the preferences in the panel and greys out what the device cannot do, without changing the
// preferences. The panel handler later reads the checkboxes back, so a state forced here also ends
// up in the stored settings.
void synchronize_controls_with_data(dialog_data *dialog, const screen_parameters *parameters)
{
    const device_info *device = get_screen_device(parameters->device_index);
    if (!device) return;
    // Widened before the sign is dropped, since the positive form of -32768 does not fit in 16
    // bits.
    const int32_t max_fps = parameters->max_fps < 0 ? -int32_t(parameters->max_fps) : parameters->max_fps;
    set_double_arrow_control_delta(dialog, iMAX_FPS, int16_t(std::size(max_fps_deltas)), max_fps_deltas);
    set_double_arrow_control_value(dialog, iMAX_FPS, MINIMUM_MAX_FPS, MAXIMUM_MAX_FPS,
        clamp16(max_fps, MINIMUM_MAX_FPS, MAXIMUM_MAX_FPS));
    // A cap of 0 or below counts as off: the number is still shown, raised to the minimum if need
    // be, but cannot be edited.
    bitmap_set_item_enabled(dialog, iMAX_FPS, parameters->max_fps > 0);
    set_checkbox_state(dialog, iMAX_FPS_CHECKBOX, parameters->max_fps > 0);

    const bool texture_options = has_texture_options(device);
    set_double_arrow_control_delta(dialog, iTEXTURE_CACHE_SIZE, int16_t(std::size(tex_cache_deltas)), tex_cache_deltas);
    set_double_arrow_control_value(dialog, iTEXTURE_CACHE_SIZE, MINIMUM_TEXTURE_CACHE_SIZE, MAXIMUM_TEXTURE_CACHE_SIZE,
        clamp16(parameters->texture_cache_size, MINIMUM_TEXTURE_CACHE_SIZE, MAXIMUM_TEXTURE_CACHE_SIZE));
    bitmap_set_item_enabled(dialog, iTEXTURE_CACHE_TEXT, texture_options);
    bitmap_set_item_enabled(dialog, iTEXTURE_CACHE_SIZE, texture_options);

    set_checkbox_state(dialog, iWINDOW, (parameters->flags & _screen_pref_windowed_flag) != 0);
    set_button_control_name(dialog, iHIGH_RESOLUTION, "Landscape Textures");
    if (texture_options) {
        bitmap_set_item_enabled(dialog, iHIGH_RESOLUTION, true);
        set_checkbox_state(dialog, iHIGH_RESOLUTION, (parameters->flags & _screen_pref_landscape_textures_flag) != 0);
        bitmap_set_item_enabled(dialog, iLANDSCAPE_FILTERING, true);
        set_button_control_name(dialog, iLANDSCAPE_FILTERING, "Anisotropic Filtering");
        set_checkbox_state(dialog, iLANDSCAPE_FILTERING,
            (parameters->flags & _screen_pref_anisotropic_filtering_flag) != 0);
    } else {
        bitmap_set_item_enabled(dialog, iHIGH_RESOLUTION, false);
        // Among devices without texture options, software is the one that can use landscape
        // filtering.
        bitmap_set_item_enabled(dialog, iLANDSCAPE_FILTERING, device->rasterizer_code == _rasterizer_software);
        set_button_control_name(dialog, iLANDSCAPE_FILTERING, "Landscape Filtering");
        set_checkbox_state(dialog, iLANDSCAPE_FILTERING,
            (parameters->flags & _screen_pref_landscape_filtering_flag) != 0);
    }
    bitmap_set_item_enabled(dialog, iFOG, rasterizer_supports_fog(device));
    set_checkbox_state(dialog, iFOG, (parameters->flags & _screen_pref_fog_enabled_flag) != 0);
    bitmap_set_item_enabled(dialog, iVSYNC, rasterizer_supports_vsync(device->rasterizer_code));
    set_checkbox_state(dialog, iVSYNC, (parameters->flags & _screen_pref_vsync_enabled_flag) != 0);

    set_slider_value(dialog, iGAMMA, parameters->gamma * 2);
    const bool gamma = rasterizer_supports_gamma(device);
    bitmap_set_item_enabled(dialog, iGAMMA_STATIC_TEXT, gamma);
    bitmap_set_item_enabled(dialog, iGAMMA, gamma);

    boolean requires_32bit = false;
    const bool supports_32bit = rasterizer_supports_32bit(device, &requires_32bit);
    bitmap_set_item_enabled(dialog, i32BIT, supports_32bit && !requires_32bit);
    // When the device insists on 32 bits the box is ticked and, by the line above, locked. The
    // next read of the controls then stores the flag as set.
    set_checkbox_state(dialog, i32BIT, (parameters->flags & _screen_pref_32bit_flag) || requires_32bit);
    const bool highres = rasterizer_supports_highres(device);
    bitmap_set_item_enabled(dialog, iHIGHRES_SPRITES, highres);
    // A device without high-resolution sprites shows the box unticked, so the next read of the
    // controls clears the flag.
    set_checkbox_state(dialog, iHIGHRES_SPRITES, highres && (parameters->flags & _screen_pref_highres_sprites_flag));
    set_dialog_dirty(dialog);
}

boolean screen_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter)
{
    // The panel edits the live preferences directly, not a working copy. That is why discarding
    // has to load them again instead of just closing.
    screen_parameters *parameters = active_screen.prefs;
    if (verb > _discard_verb || verb < _setup_verb) {
        halt();
        return true;
    }
    if (!vassert_true(parameters, "active_screen.prefs")) return true;
    switch (verb) {
    case _setup_verb: {
        // The added flag for staying checked while disabled goes with devices that require 32
        // bits, whose box is ticked and greyed out together.
        set_button_control_flags(dialog, i32BIT,
            get_button_control_flags(dialog, i32BIT) | _button_control_draw_side_by_side_flag
                | _button_control_stays_checked_when_disabled_flag);
        set_button_control_flags(dialog, iWINDOW,
            get_button_control_flags(dialog, iWINDOW) | _button_control_draw_side_by_side_flag);
        const int16_t elements = dialog_elements_collection_for_controls();
        if (elements != NONE) set_button_control_shape(dialog, iWINDOW, elements, _dialog_elements_sequence_checkbox);
        set_button_control_name(dialog, iWINDOW, "Windowed");
        bitmap_set_list_flag(dialog, iRASTERIZER_LIST, _list_cant_lose_selection_flag, true);
        // Sorting is turned off so that the rows keep the priority order in which they are added,
        // with the best device at the top.
        set_string_list_sorted(dialog, iRASTERIZER_LIST, false);
        add_screen_devices_to_list(dialog, iRASTERIZER_LIST);
        select_string_list_by_identifier(dialog, iRASTERIZER_LIST, parameters->device_index);
        bitmap_set_list_flag(dialog, iRESOLUTION_LIST, _list_cant_lose_selection_flag, true);
        // The sort procedure is installed before the list is filled, and the selection follows the
        // filling because it needs the rows to exist.
        bitmap_set_list_sort_proc(dialog, iRESOLUTION_LIST, resolution_rows_sort_proc);
        fill_resolution_list(dialog, parameters->device_index);
        select_string_list_by_identifier(dialog, iRESOLUTION_LIST, parameters->mode_index);
        set_slider_extrema(dialog, iGAMMA, 2 * MINIMUM_GAMMA, 2 * MAXIMUM_GAMMA);
        set_slider_default_value(dialog, iGAMMA, 2 * DEFAULT_GAMMA);
        // The hidden checkbox still carries its flag: it is set from the preferences and read back
        // like the visible ones.
        bitmap_set_item_visible(dialog, iHIGHRES_SPRITES, false);
        synchronize_controls_with_data(dialog, parameters);
        break;
    }
    case _handle_itemhit_verb:
        switch (parameter) {
        case iVSYNC:
            // Vertical sync and the frame cap each limit the frame rate, so ticking one unticks
            // the other. Holding shift allows both. The boxes are changed before the rebuild
            // below, which then stores the result.
            if (get_checkbox_state(dialog, iVSYNC) && !key_down(_key_shift))
                set_checkbox_state(dialog, iMAX_FPS_CHECKBOX, false);
            break;
        case iMAX_FPS_CHECKBOX:
            if (get_checkbox_state(dialog, iMAX_FPS_CHECKBOX) && !key_down(_key_shift))
                set_checkbox_state(dialog, iVSYNC, false);
            break;
        case iRASTERIZER_LIST: choose_new_device(dialog, parameters); break;
        case iRESOLUTION_LIST: {
            const int32_t mode = get_string_list_selected_identifier(dialog, iRESOLUTION_LIST);
            if (mode != NONE) parameters->mode_index = int16_t(mode);
            break;
        }
        default: break;
        }
        // The order matters: the click is first taken from the controls into the preferences, then
        // the controls are redrawn from them. The other way round, the redraw would undo the
        // click.
        rebuild_screen_parameters_from_controls(dialog, parameters);
        synchronize_controls_with_data(dialog, parameters);
        break;
    // Saved only: the screen changes at the next game-state change, never inside the dialog.
    case _commit_verb: save_screen_parameters(parameters); break;
    case _discard_verb: load_screen_parameters(parameters); break;
    default: break;
    }
    return true;
}

// ---------- the window

int16_t allocate_drawing_buffers(int16_t device_index, int16_t mode_index)
{
    uint32_t flags = SDL_FULLSCREEN;
    // A window is considered just when the mode is smaller than the desktop both ways; a mode as
    // wide or as high as the desktop goes full screen. Outside a game the window is used
    // regardless of the preference, and in a game the windowed flag decides.
    if (active_screen.width < screen_globals.desktop_width && active_screen.height < screen_globals.desktop_height) {
        bool windowed = !active_screen.in_game
            || (active_screen.prefs && (active_screen.prefs->flags & _screen_pref_windowed_flag));
        if (windowed) flags = 0;
    }
    if (active_screen.rasterizer_code == _rasterizer_opengl) {
        flags |= SDL_OPENGL;
        // SDL reads these attributes when it creates the context, so they have to be set before
        // the video mode.
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        log_message(__FILE__, __LINE__, "SDL INIT: Original SDL_GL_DEPTH_SIZE=%d", opengl_uses_depth_test() ? 24 : 0);
        log_message(__FILE__, __LINE__, "SDL INIT: Forcing SDL_GL_DEPTH_SIZE=24");
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    }
    // The size passed on below and the bit depth that create_sdl_window reads come from
    // active_screen, so this call goes first.
    set_active_screen(device_index, mode_index);
    if (!create_sdl_window(active_screen.width, active_screen.height, flags)) {
        log_message(__FILE__, __LINE__, "SDL_SetVideoMode() failed: %s", SDL_GetError());
        return -1;
    }
    // A device or mode of NONE goes back to full screen if the player had last switched to it
    // outside a game, which toggle_windowed_mode remembers.
    if ((device_index == NONE || mode_index == NONE) && screen_globals.main_menu_fullscreen && !window_is_fullscreen())
        set_sdl_windowed_mode(false);
    return 0;
}

void dispose_drawing_buffers()
{
    // The window surface belongs to SDL: the next video mode replaces it.
}

// Sets the video mode and brings everything tied to the window in line with it: icon, input grab,
// pointer, caption and X11 properties. On failure the grab and the pointer are put back, and the
// stored surface is whatever SDL still has, which may be null.
bool create_sdl_window(int32_t width, int32_t height, uint32_t sdl_flags)
{
    // SDL 1.2 expects the icon before the video mode that opens the window.
    if (screen_globals.icon) SDL_WM_SetIcon(screen_globals.icon, nullptr);
    int depth = (sdl_flags & SDL_OPENGL) ? 32 : active_screen.bit_depth;
    // A hidden pointer over grabbed input is relative mouse mode under SDL, and a mode set in it can leave that mode
    // on over the new window while SDL 1.2's calls report the pointer shown and free: no motion then reaches the
    // program, whose pointer stays where it was (the menu's dialogs after a film's full screen took no click where
    // they showed). The mode is left over the old window, and the pointer's visibility put back over the new one.
    const int cursor_shown = SDL_ShowCursor(SDL_QUERY);
    const SDL_GrabMode grabbed = SDL_WM_GrabInput(SDL_GRAB_QUERY);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Surface *surface = SDL_SetVideoMode(width, height, depth, sdl_flags);
    // A second call settles a window's placement.
    if (surface && !(sdl_flags & SDL_FULLSCREEN)) surface = SDL_SetVideoMode(width, height, depth, sdl_flags);
    if (!surface) {
        // A failed mode change may or may not have kept the old window; only SDL knows which.
        screen_globals.screen = SDL_GetVideoSurface();
        SDL_WM_GrabInput(grabbed);
        SDL_ShowCursor(cursor_shown);
        return false;
    }
    // Setting the mode may have loaded the driver anew, so it is pinned again here.
    if (sdl_flags & SDL_OPENGL) keep_opengl_drivers_loaded();
    // Full screen holds the input outright; a window goes back to the grab mode the input code has
    // on record.
    if (sdl_flags & SDL_FULLSCREEN) SDL_WM_GrabInput(SDL_GRAB_ON);
    else set_sdl_grab_mode(get_sdl_grab_mode());
    SDL_ShowCursor(cursor_shown);
    SDL_WM_SetCaption("VESK", "VESK");
    // Setting a mode can invalidate the previous surface, so the stored pointer is replaced on
    // success and failure alike.
    screen_globals.screen = surface;
    // Repeated after each successful mode set, because SDL may have made a new X window that lacks
    // the properties.
    set_x11_window_properties();
    return true;
}

void set_x11_window_properties()
{
    SDL_SysWMinfo info;
    // SDL checks this version to learn the layout of the structure, so it must be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return;
    Display *display = info.info.x11.display;
    // The properties are meant for the window manager, so they go on the outer window it manages,
    // or on the drawing window if there is no outer one.
    Window window = info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
    if (!display || !window) return;
    // SDL may use the same X connection from another thread, so the Xlib calls below run under its
    // lock, when it provides one.
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    if (const char *desktop_file = getenv("GIO_LAUNCHED_DESKTOP_FILE")) {
        // The length includes the terminating zero.
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP_FILE", False), XA_STRING, 8,
            PropModeReplace, reinterpret_cast<const unsigned char *>(desktop_file), int(strlen(desktop_file) + 1));
    }
    // Format-32 properties are arrays of long, whatever its width.
    static long icon_property[2 + ICON_WIDTH * ICON_HEIGHT];
    // The property starts with width and height, followed by one value a pixel, row by row from
    // the top.
    icon_property[0] = ICON_WIDTH;
    icon_property[1] = ICON_HEIGHT;
    for (int i = 0; i < ICON_WIDTH * ICON_HEIGHT; ++i) {
        const byte *pixel = icon_pixels + i * 4;
        // Reorders the bytes from red, green, blue, alpha to alpha on top, then red, green and
        // blue. A rim pixel of 200, 208, 224 with alpha 255 becomes 0xFFC8D0E0.
        icon_property[2 + i] = long(
            (uint32_t(pixel[3]) << 24) | (uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | uint32_t(pixel[2]));
    }
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char *>(icon_property), 2 + ICON_WIDTH * ICON_HEIGHT);
    // Sends the queued requests now, while the lock is still held, instead of leaving them until
    // the next X call.
    XFlush(display);
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
}

SDL_Surface *get_screen_surface()
{
    return screen_globals.screen;
}

void toggle_windowed_mode()
{
    if (!screen_globals.screen) return;
    SDL_WM_ToggleFullScreen(screen_globals.screen);
    // The new state is read back from the surface, so a toggle that failed is not recorded as
    // done. Toggles during a game leave the menu's choice alone.
    if (!active_screen.in_game) screen_globals.main_menu_fullscreen = window_is_fullscreen();
}

void set_sdl_windowed_mode(bool windowed)
{
    // The two values being equal means the window is in the opposite state to the one wanted:
    // asking for a window while full screen gives true and true, so it toggles. When the state is
    // already right, nothing happens.
    if (screen_globals.screen && windowed == window_is_fullscreen()) toggle_windowed_mode();
}

} // namespace vesk
