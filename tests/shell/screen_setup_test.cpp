// screen_setup_test.cpp: display devices: mode lists from SDL's answers, probing under the dummy driver, the best and similar modes.

#include <gtest/gtest.h>

#include <SDL.h>

#include <utility>
#include <vector>

#include "render/hardware_rasterizers.h"
#include "shell/screen.h"
#include "shell/screen_setup.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using size_list = std::vector<std::pair<int, int>>;

// Reduces a device to its mode sizes, in order, so that tests can compare them with a plain list.
// Depth and flags are checked on the way; a mismatch there fails the test but still returns the
// sizes.
size_list modes_of(const device_info &device)
{
    size_list sizes;
    for (int i = 0; i < device.mode_count; ++i) {
        sizes.emplace_back(device.modes[i].width, device.modes[i].height);
        EXPECT_EQ(device.modes[i].bit_depth, 32);
        EXPECT_EQ(device.modes[i].flags, 0u);
    }
    return sizes;
}

// SDL's lists end with a null entry.
size_list modes_from_sdl_list(const size_list &listed)
{
    std::vector<SDL_Rect> rects;
    for (auto [w, h] : listed) rects.push_back({0, 0, Uint16(w), Uint16(h)});
    // The pointers are taken in a second pass, after the last rectangle is in place: growing the
    // vector could move the rectangles and leave earlier pointers dangling.
    std::vector<SDL_Rect *> list;
    for (SDL_Rect &rect : rects) list.push_back(&rect);
    list.push_back(nullptr);
    static device_info device;
    // The static device keeps its modes between calls, and modes are appended to those already
    // there.
    device = {};
    add_modes_from_list(&device, list.data());
    return modes_of(device);
}

TEST(screen_modes, a_listed_mode_set_is_kept_and_a_lone_mode_gains_the_standard_sizes_that_fit)
{
    // The expected lists hold the listed mode first, then the standard sizes in ascending order. A
    // size is added when the lone mode is at least 49 wider and no less tall. So 1280 x 1024 gains
    // 1024 x 768 but not 1280 x 800, which has the same width, and 1000 x 500 does not gain 800 x
    // 600, which is taller.
    struct {
        size_list listed;
        size_list expected;
    } const cases[] = {
        {{{1920, 1080}}, {{1920, 1080}, {640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1440, 900}, {1680, 1050}}},
        {{{1024, 768}}, {{1024, 768}, {640, 480}, {800, 600}}},
        // 689 exceeds 640 by 49: just enough; 688 is not.
        {{{689, 520}}, {{689, 520}, {640, 480}}},
        {{{688, 520}}, {{688, 520}}},
        // A tall-enough width alone does not offer a size taller than the mode.
        {{{1000, 500}}, {{1000, 500}, {640, 480}}},
        {{{1920, 1200}, {1280, 1024}}, {{1920, 1200}, {1280, 1024}}},
        // Too small and repeated sizes are dropped; what is left counts as the lone mode.
        {{{1280, 1024}, {320, 200}, {1280, 1024}, {640, 400}}, {{1280, 1024}, {640, 480}, {800, 600}, {1024, 768}}},
        {{{320, 240}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.listed));
        EXPECT_EQ(modes_from_sdl_list(c.listed), c.expected);
    }
}

TEST(screen_modes, no_list_gives_no_mode_and_any_size_gives_the_standard_sizes)
{
    static device_info device;
    device = {};
    add_modes_from_list(&device, nullptr);
    EXPECT_EQ(device.mode_count, 0);
    // SDL 1.2 answers with -1 in place of a list when any size will do. It must be recognised
    // before it is followed as a pointer. The device still has no modes from the call before, so
    // the standard sizes are all it gets.
    add_modes_from_list(&device, reinterpret_cast<SDL_Rect **>(-1));
    EXPECT_EQ(modes_of(device),
        (size_list{{640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1440, 900}, {1680, 1050}}));
}

TEST(screen_modes, valid_resolutions_start_at_640_by_480)
{
    // Both limits are inclusive, and falling short by one in either direction is enough to be
    // refused.
    EXPECT_TRUE(is_valid_resolution(640, 480));
    EXPECT_FALSE(is_valid_resolution(639, 480));
    EXPECT_FALSE(is_valid_resolution(640, 479));
}

device_info make_device(int16_t code, const char *name, const size_list &sizes)
{
    device_info device = {};
    device.rasterizer_code = code;
    strlcpy(device.name, name, sizeof(device.name));
    // The casts are needed because braces do not allow an int to be narrowed to int16_t.
    for (auto [w, h] : sizes) device.modes[device.mode_count++] = {0, int16_t(w), int16_t(h), 32, 0};
    return device;
}

TEST(screen_devices, a_ninth_device_is_ignored_and_devices_are_found_by_id_and_name)
{
    // The list is shared by the whole program; the indexes and the limit tested here need it to
    // start empty.
    forget_screen_devices();
    static device_info device;
    for (int i = 0; i < 9; ++i) {
        char name[16];
        slprintf(name, sizeof(name), "device %d", i);
        // Device 3 is the one OpenGL device among software ones, so a search has to look at the id
        // as well as the name.
        device = make_device(i == 3 ? _rasterizer_opengl : _rasterizer_software, name, {{640, 480}, {800, 600}});
        report_device(&device);
    }
    EXPECT_EQ(get_screen_device_count(), 8);
    // make_device sets just the rasterizer code, so these ids were derived from it by the device
    // list's own code.
    EXPECT_EQ(get_screen_device(0)->rasterizer_id, make_tag("soft"));
    EXPECT_EQ(get_screen_device(3)->rasterizer_id, make_tag("ogl\0"));

    int16_t index = NONE, mode = NONE;
    // Without a name the first device with the id is taken.
    EXPECT_TRUE(find_device(make_tag("soft"), nullptr, &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(find_device(make_tag("soft"), "device 5", &index));
    EXPECT_EQ(index, 5);
    // "device 3" exists, but under the other id; both have to match. "device 8" below was the
    // ninth and never got in.
    EXPECT_FALSE(find_device(make_tag("soft"), "device 3", &index));
    EXPECT_FALSE(find_device(make_tag("soft"), "device 8", &index));
    EXPECT_TRUE(find_device_and_mode(make_tag("ogl\0"), nullptr, 800, 600, &index, &mode));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(mode, 1);
    // The device is found but has no such mode, and this search does not settle for a similar one.
    EXPECT_FALSE(find_device_and_mode(make_tag("ogl\0"), nullptr, 1024, 768, &index, &mode));
    forget_screen_devices();
}

TEST(screen_devices, the_most_similar_mode_weighs_both_sizes_and_skips_invalid_modes)
{
    static device_info device;
    device = make_device(_rasterizer_software, "Software", {{640, 480}, {1024, 768}, {1280, 800}, {1920, 1080}});
    struct {
        // A depth of -1 rules nothing out: the device's modes are all 32-bit and are still found.
        int16_t width, height, bit_depth;
        int16_t expected;
    } const cases[] = {
        {1024, 768, -1, 1},
        {1280, 720, -1, 2},
        {1900, 1100, -1, 3},
        {100, 100, -1, 0},
    };
    for (const auto &c : cases) {
        device_mode_info wanted = {0, c.width, c.height, c.bit_depth, -1};
        int16_t mode = NONE;
        EXPECT_TRUE(find_mode_similar_to(&device, &wanted, &mode));
        EXPECT_EQ(mode, c.expected) << c.width << " x " << c.height;
    }
    // With the exact match ruled out, 1280 x 800 is off by 256 and 32, and 640 x 480 by 384 and
    // 288, so mode 2 is next.
    device.modes[1].flags = _device_mode_invalid_flag;
    device_mode_info wanted = {0, 1024, 768, -1, -1};
    int16_t mode = NONE;
    EXPECT_TRUE(find_mode_similar_to(&device, &wanted, &mode));
    EXPECT_EQ(mode, 2);
    for (int i = 0; i < device.mode_count; ++i) device.modes[i].flags = _device_mode_invalid_flag;
    EXPECT_FALSE(find_mode_similar_to(&device, &wanted, &mode));
}

TEST(screen_devices, the_best_mode_matches_the_original_screen_size_else_fits_under_it_else_is_the_first)
{
    forget_screen_devices();
    static device_info device;
    // Modes 2 and 3 have the same size and differ in refresh rate. The largest mode comes first,
    // so falling back to mode 0 cannot be mistaken for a fit.
    device = make_device(_rasterizer_software, "Software", {{1920, 1080}, {800, 600}, {1024, 768}, {1024, 768}});
    device.modes[2].refresh_rate = 75;
    report_device(&device);
    struct {
        int16_t original_width, original_height;
        int16_t expected;
    } const cases[] = {
        {1024, 768, 2}, // the exact size with the highest refresh rate
        {1100, 900, 1}, // the first that fits under the original size
        {0, 0, 0},      // this platform: nothing is known yet
        {640, 480, 0},
    };
    for (const auto &c : cases) {
        original_screen_width = c.original_width;
        original_screen_height = c.original_height;
        int16_t index = NONE, mode = NONE;
        select_best_device_found(&index, &mode);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(mode, c.expected) << c.original_width << " x " << c.original_height;
    }
    // These are globals, so they are put back for the tests that follow.
    original_screen_width = original_screen_height = 0;
    forget_screen_devices();
}

TEST(screen_devices, resolution_rows_sort_by_numbers_read_then_width_then_height)
{
    // The decoration around a row does not count, so a plain and a marked 1280 x 800 are equal.
    // Rows with fewer numbers come first: "Custom" has none, and "1280" has one and precedes "640
    // x 480" in spite of its larger width. Comparing numbers puts 800 before 1024, which comparing
    // text would not.
    struct {
        const char *first, *second;
        int sign;
    } const cases[] = {
        {"640 x 480", "800 x 600", -1},
        {"|i1920 x 1080|p", "1024 x 768", 1},
        {"1280 x 800", "1280 x 1024", -1},
        {"1280 x 800", "|i1280 x 800|p", 0},
        {"Custom", "640 x 480", -1},
        {"1280", "640 x 480", -1},
    };
    for (const auto &c : cases) {
        int result = resolution_list_sort_proc(c.first, c.second);
        // Reduces the result to -1, 0 or 1, since a comparison may return any number of the right
        // sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " vs " << c.second;
        // Swapping the rows must flip the sign; a sort needs both orders to agree.
        int reverse = resolution_list_sort_proc(c.second, c.first);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.second << " vs " << c.first;
    }
}

TEST(screen_devices, the_dummy_driver_offers_a_software_device_with_the_standard_sizes)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    // Created before the query, which writes the lines checked below.
    test::log_capture log;
    query_for_screen_devices();
    // Shut down before the first assertion that can end the test, so a failure there does not
    // leave SDL running. The device list stays readable afterwards.
    SDL_Quit();
    // Stops the test when nothing was found, because the next line reads the first entry of the
    // sorted indexes.
    ASSERT_GE(get_screen_device_count(), 1);
    const device_info *device = get_screen_device(get_priority_sorted_device_indexes()[0]);
    EXPECT_STREQ(device->name, "Software");
    EXPECT_EQ(device->rasterizer_id, make_tag("soft"));
    EXPECT_GE(device->mode_count, 1);
    EXPECT_TRUE(log.contains("Scanning for software devices...\n")) << log.text();
    EXPECT_TRUE(log.contains("\tFound 1 to use\n")) << log.text();
    EXPECT_TRUE(log.contains("Scanning for OpenGL devices...\n")) << log.text();
    forget_screen_devices();
}

} // namespace
} // namespace vesk
