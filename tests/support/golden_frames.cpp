// golden_frames.cpp: the golden-frame harness.

#include "support/golden_frames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/render_scene.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/test_support.h"

namespace vesk::test {

// 32 x 32 cells: flat grass in the north-west, flat desert in the north-east, marsh round a lake in the south-west,
// a rocky hill in the south-east.
content_map golden_terrain_map()
{
    // The heights vector is written by index further down but not resized here, so the map from
    // flat_map must already hold at least 32 x 32 heights.
    content_map map = flat_map(1, 1);
    const int32_t width = 32;
    map.terrain.assign(32 * 32, 0x66);
    map.media_heights.assign(32 * 32, 0);
    map.media_triangles.assign(32 * 32, 0);
    for (int32_t y = 0; y < width; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y * width + x);
            // A bell-shaped hill centred on cell (24, 24): 1500 at the top, 708 three cells away
            // along an axis and 395 at four. It has faded to 0 by the time it reaches the lake, so
            // replacing the height there loses nothing.
            double hill = 1500.0 * std::exp(-((x - 24) * (x - 24) + (y - 24) * (y - 24)) / 12.0);
            double lake = std::sqrt(double((x - 8) * (x - 8) + (y - 24) * (y - 24)));
            int32_t h = int32_t(hill);
            // The bed is a cone, 400 below zero at cell (8, 24) and 160 below at three cells out.
            // From five cells on the ground keeps the hill's height.
            if (lake < 5.0) h = -int32_t((5.0 - lake) * 80.0);
            map.heights[i] = int16_t(h);
            // The south-east quarter takes its terrain from the height. With a threshold of 600,
            // the cell three away from the peak (708) is 0x88 and the one four away (395) is 0x44.
            if (y < 16) map.terrain[i] = x < 16 ? 0x66 : 0x77;
            else if (x < 16) map.terrain[i] = 0x99;
            else map.terrain[i] = h > 600 ? 0x88 : 0x44;
        }
    }
    // This needs a pass of its own because each cell looks at neighbours to the east and south,
    // whose heights must be final. Stopping one short of both edges keeps i + 33 inside the map.
    for (int32_t y = 0; y + 1 < width; ++y) {
        for (int32_t x = 0; x + 1 < width; ++x) {
            size_t i = size_t(y * width + x);
            // Both triangles get media only when all four corners lie below the media height of 0.
            // The 32 and 33 are one row down, so they must follow width if it changes.
            if (map.heights[i] < 0 && map.heights[i + 1] < 0 && map.heights[i + 32] < 0 && map.heights[i + 33] < 0)
                map.media_triangles[i] = _content_first_triangle_media | _content_second_triangle_media;
        }
    }
    set_content_map_lighting(&map.header);
    return map;
}


// Leaves view.screen null, since the destination exists only while a frame is drawn; render_frame
// sets it in its own copy.
view_data golden_view(world_point3d position, angle yaw, angle pitch, bool filtered)
{
    view_data view = {};
    view.flags = _render_view_omit_rasterization_effects_flag | _render_view_omit_objects_flag
        | _render_view_omit_models_flag | (filtered ? uint32_t(_render_view_filtering_flag) : 0u);
    view.resolution_width = GOLDEN_FRAME_WIDTH;
    view.resolution_height = GOLDEN_FRAME_HEIGHT;
    view.half_resolution_width = GOLDEN_FRAME_WIDTH / 2;
    view.half_resolution_height = GOLDEN_FRAME_HEIGHT / 2;
    view.tan_half_fov = 0.5f;
    view.vertical_offset = 0;
    view.horizontal_offset = 0;
    view.location.position = position;
    view.location.yaw = yaw;
    view.location.pitch = pitch;
    view.tick_count = 1;
    view.rasterizer_code = _rasterizer_software;
    return view;
}

// Reads the raw pixel value from either row layout: a table of row pointers, or a single base
// address with rows bytes_per_row apart. Any depth other than 32 is read as 16 bits, and x and y
// must lie inside the bitmap.
uint32_t frame_pixel(const bitmap_data *frame, int16_t x, int16_t y)
{
    const byte *row = frame->flags & _no_row_address_table_flag
        ? frame->row_addresses[0] + int32_t(y) * frame->bytes_per_row
        : frame->row_addresses[y];
    return frame->logical_bit_depth == 32 ? load32(row + 4 * x) : load16(row + 2 * x);
}

// Null on either side counts as different, even when both are null, so two failed renders never
// pass as equal.
bool same_pixels(const bitmap_data *a, const bitmap_data *b)
{
    if (!a || !b || a->width != b->width || a->height != b->height || a->encoding != b->encoding) return false;
    for (int16_t y = 0; y < a->height; ++y) {
        for (int16_t x = 0; x < a->width; ++x) {
            if (frame_pixel(a, x, y) != frame_pixel(b, x, y)) return false;
        }
    }
    return true;
}

void golden_frame_fixture::TearDown()
{
    unload();
    if (sdl_started) {
        // The structure must be freed before active_screen is cleared, as the pointer to it is
        // held there. Clearing also drops the pointer to prefs that open_screen stored.
        free(active_screen.offscreen_pixels_structure);
        active_screen = {};
        // Ends SDL and forgets its window, which a later test would otherwise draw into.
        restore_world_device();
        forget_screen_devices();
        sdl_started = false;
    }
    mesh_fixture::TearDown();
}

::testing::AssertionResult golden_frame_fixture::open_screen(const golden_screen &screen)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0)
        return ::testing::AssertionFailure() << "SDL_Init: " << SDL_GetError();
    // Set as soon as SDL is up, so that TearDown still shuts it down when a later step here fails.
    sdl_started = true;
    query_for_screen_devices();
    int16_t software = NONE;
    if (!find_device(make_tag("soft"), nullptr, &software))
        return ::testing::AssertionFailure() << "no software device";
    default_screen_parameters(&prefs);
    active_screen = {};
    active_screen.prefs = &prefs;
    active_screen.screen_initialized = true;
    device_info *device = get_screen_device(software);
    // Mode 0 of the software device is overwritten with the golden size and the wanted depth, then
    // selected, so the frame size does not depend on the modes the device listed.
    device->modes[0].width = GOLDEN_FRAME_WIDTH;
    device->modes[0].height = GOLDEN_FRAME_HEIGHT;
    device->modes[0].bit_depth = screen.bit_depth;
    int16_t old_device = active_screen.device_index, old_mode = active_screen.mode_index;
    active_screen.device_index = software;
    active_screen.mode_index = 0;
    set_screen_parameters(old_device, old_mode);
    // set_screen_parameters is not asked for a result; the outcome is read back from active_screen
    // instead.
    if (active_screen.width != GOLDEN_FRAME_WIDTH || active_screen.height != GOLDEN_FRAME_HEIGHT
        || active_screen.bit_depth != screen.bit_depth) {
        return ::testing::AssertionFailure() << "the screen is " << active_screen.width << "x" << active_screen.height
                                             << " at " << active_screen.bit_depth;
    }
    // Set after the mode change because the depth alone does not settle the encoding: 16-bit
    // pixels can divide their bits among the channels in more than one way.
    active_screen.encoding = screen.encoding;
    current_screen = screen;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult golden_frame_fixture::load_scene(const content_map &map, std::vector<content_tag> extra)
{
    ::testing::AssertionResult written = write_map(map, std::move(extra));
    if (!written) return written;
    // The volatile maps double as the sign that rendering has been initialized, so a second scene
    // reuses them. They must exist before the clearing below.
    if (!volatile_color_map) initialize_render();
    if (!load()) return ::testing::AssertionFailure() << "the map did not load";
    // Texels outside the view's spans keep what earlier frames left; a frame of its own starts from none.
    const size_t map_bytes = size_t(VOLATILE_MAP_WIDTH) * VOLATILE_MAP_WIDTH;
    memset(volatile_color_map, 0, map_bytes);
    memset(volatile_shadow_map, 0, map_bytes);
    return ::testing::AssertionSuccess();
}

// The view is taken by value, so the caller's copy keeps its own screen pointer and can be used
// for another frame. The destination is zeroed before drawing and released before the screenshot
// is captured. Returns null when there is no destination, which matches_golden_bitmap reports as a
// missing frame.
bitmap_pointer golden_frame_fixture::render_frame(view_data view)
{
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    view.screen = get_render_destination(&bounds);
    if (!view.screen) return nullptr;
    zero_bitmap_pixels(view.screen);
    render_scene(&view);
    release_render_destination(view.screen);
    return bitmap_pointer(capture_screenshot());
}

namespace {

std::string golden_path(const std::string &folder, const std::string &name)
{
    return folder + "/" + name + ".bmp";
}

} // namespace

::testing::AssertionResult golden_frame_fixture::matches_golden(const bitmap_data *frame, const std::string &name,
    const std::string &folder)
{
    return matches_golden_bitmap(frame, name, folder);
}

::testing::AssertionResult matches_golden_bitmap(const bitmap_data *frame, const std::string &name,
    const std::string &folder)
{
    if (!frame) return ::testing::AssertionFailure() << "no frame";
    std::string file = name + ".bmp";
    std::error_code ignored;
    std::filesystem::create_directories("frames", ignored);
    if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
        return ::testing::AssertionFailure() << "the BMP writer failed";
    // The frame is compared as the bytes of the written BMP, read back from the working directory,
    // so the header counts as well as the pixels.
    return matches_golden_file(read_file("frames/" + file), name, folder);
}

::testing::AssertionResult matches_golden_file(const std::string &written, const std::string &name,
    const std::string &folder)
{
    std::string file = name + ".bmp";
    if (written.empty()) return ::testing::AssertionFailure() << "no frame was written for " << name;
    // Only the exact value 1 updates. The reference is then replaced without comparison and the
    // check passes; the empty case was refused above, so an empty file cannot become a reference.
    if (const char *update = getenv("VESK_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(folder);
        write_file(golden_path(folder, name), written);
        return ::testing::AssertionSuccess();
    }
    if (!file_exists(golden_path(folder, name)))
        return ::testing::AssertionFailure()
            << golden_path(folder, name) << " is missing (VESK_UPDATE_GOLDEN=1 writes it)";
    std::string golden = read_file(golden_path(folder, name));
    if (golden == written) return ::testing::AssertionSuccess();
    std::string beside = std::string(VESK_TEST_OUTPUT_DIR) + "/" + file;
    std::filesystem::create_directories(VESK_TEST_OUTPUT_DIR);
    write_file(beside, written);
    // Finds the first differing byte. If one file is the beginning of the other, this is the
    // shorter length: 90 for a 90-byte frame that matches the start of a 100-byte reference.
    size_t first = 0;
    while (first < golden.size() && first < written.size() && golden[first] == written[first]) ++first;
    return ::testing::AssertionFailure() << name << " differs from its reference from byte " << first
                                         << "; the frame is in " << beside;
}

// Looks up what a colour index becomes in the last shading row used here, for the depth
// open_screen was given. Index 10 is entry 255 * 256 + 10 = 65290 at 32 bits, byte offset 261160,
// and entry 63 * 256 + 10 = 16138 otherwise, byte offset 32276. Without a table the result is 0.
uint32_t golden_frame_fixture::full_light_pixel(byte color) const
{
    const byte *table = volatile_color_map_shading_table;
    if (!table) return 0;
    if (current_screen.bit_depth == 32) return load32(table + 4 * (255 * 256 + color));
    return load16(table + 2 * (63 * 256 + color));
}

} // namespace vesk::test
