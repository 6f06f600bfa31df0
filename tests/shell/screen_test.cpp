// screen_test.cpp: the active screen under SDL's dummy driver: switching, the back buffer, present; the frame-rate sampler.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "foundation/game_preferences.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

namespace vesk {
namespace {

using test::screen_under_dummy_driver;

// The back buffer is a view into the window's own pixels, not a copy. The test proves it by
// writing through a bitmap and reading the byte back from the SDL surface, so pitch, offsets and
// clipping all have to agree between the two.
TEST_F(screen_under_dummy_driver, a_mode_opens_a_window_whose_pixels_the_back_buffer_wraps)
{
    open_mode(0);
    const device_mode_info &mode = get_screen_device(software)->modes[0];
    SDL_Surface *surface = get_screen_surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, mode.width);
    EXPECT_EQ(surface->h, mode.height);
    char *title = nullptr;
    // SDL hands back a pointer to its own title string, so nothing is freed here; the null second
    // argument skips the icon title.
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_STREQ(title, "VESK");

    rectangle2d bounds;
    get_screen_bounds(&bounds);
    EXPECT_EQ(bounds.bottom, mode.height);
    EXPECT_EQ(bounds.right, mode.width);
    // The order is top, left, bottom, right: rows 10 to 29 and columns 20 to 59, hence 40 wide and
    // 20 high below.
    rectangle2d corner = {10, 20, 30, 60};
    bitmap_data *bitmap = get_render_destination(&corner);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 40);
    EXPECT_EQ(bitmap->height, 20);
    // Rows are a whole surface pitch apart, not 40 pixels' worth of bytes, because each row of the
    // area sits inside a full window row.
    EXPECT_EQ(bitmap->bytes_per_row, surface->pitch);
    int bytes_per_pixel = surface->format->BytesPerPixel;
    EXPECT_EQ(bitmap->row_addresses[0],
        static_cast<byte *>(surface->pixels) + 10 * surface->pitch + 20 * bytes_per_pixel);
    EXPECT_EQ(bitmap->row_addresses[19], bitmap->row_addresses[0] + 19 * surface->pitch);
    // Row 19 of the area is row 10 + 19 = 29 of the window, which is where the surface is read
    // below.
    bitmap->row_addresses[19][0] = 0x7F;
    release_render_destination(bitmap);
    EXPECT_EQ(static_cast<byte *>(surface->pixels)[29 * surface->pitch + 20 * bytes_per_pixel], 0x7F);

    // An area reaching past the window is cut to it, and presenting it is safe.
    rectangle2d beyond = {int16_t(mode.height - 5), 0, int16_t(mode.height + 100), int16_t(mode.width + 100)};
    // The area asks for 105 rows starting 5 above the bottom edge, so 5 remain after the cut.
    bitmap = get_render_destination(&beyond);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->height, 5);
    release_render_destination(bitmap);
    display_backbuffer(&beyond);
    display_backbuffer(nullptr);

    clear_backbuffer();
    // This is the byte set to 0x7F above, so a zero here can only come from the clearing.
    EXPECT_EQ(static_cast<byte *>(surface->pixels)[29 * surface->pitch + 20 * bytes_per_pixel], 0);
}

TEST_F(screen_under_dummy_driver, the_menu_screen_is_640_by_480_on_the_software_device)
{
    open_mode(1);
    // With both indices wiped, the check on device_index below passes only if the call itself
    // fills it in; the value left by open_mode cannot satisfy it.
    active_screen.device_index = NONE;
    active_screen.mode_index = NONE;
    set_screen_parameters(software, 1);
    EXPECT_EQ(active_screen.device_index, software);
    EXPECT_EQ(active_screen.width, 640);
    EXPECT_EQ(active_screen.height, 480);
    ASSERT_NE(get_screen_surface(), nullptr);
    EXPECT_EQ(get_screen_surface()->w, 640);
}

// The address of the offscreen header serves as the window's identity: an unchanged pointer after
// the second open_mode(0) means nothing was rebuilt.
TEST_F(screen_under_dummy_driver, the_same_device_and_mode_keep_the_window)
{
    open_mode(0);
    bitmap_data *header = active_screen.offscreen_pixels_structure;
    ASSERT_NE(header, nullptr);
    open_mode(0);
    EXPECT_EQ(active_screen.offscreen_pixels_structure, header);
    open_mode(1);
    // Only presence is checked after the switch, since a new header could land at the old address;
    // the surface's width shows that the mode changed.
    EXPECT_NE(active_screen.offscreen_pixels_structure, nullptr);
    EXPECT_EQ(get_screen_surface()->w, get_screen_device(software)->modes[1].width);
}

TEST_F(screen_under_dummy_driver, leaving_a_game_for_the_menus_in_the_same_mode_keeps_the_window)
{
    int16_t menu_device = NONE, menu_mode = NONE;
    ASSERT_TRUE(find_device_and_mode(make_tag("soft"), nullptr, 640, 480, &menu_device, &menu_mode));
    // The preferences choose the game's mode. Pointing them at the 640 by 480 mode the menus use
    // makes game and menu agree, so leaving the game has no reason to reopen the window.
    prefs.device_index = menu_device;
    prefs.mode_index = menu_mode;
    test::log_capture log;
    set_screen_for_game_state(true, 3);
    EXPECT_TRUE(active_screen.in_game);
    EXPECT_EQ(active_screen.in_game_type, 3);
    EXPECT_TRUE(log.contains("Running Software at 640 x 480\n")) << log.text();
    bitmap_data *header = active_screen.offscreen_pixels_structure;
    SDL_Surface *surface = get_screen_surface();
    ASSERT_NE(header, nullptr);

    set_screen_for_game_state(false, 0);
    EXPECT_FALSE(active_screen.in_game);
    // The cast makes the check hold whether the field is signed or not: -1 and 255 are the same
    // byte.
    EXPECT_EQ(uint8_t(active_screen.in_game_type), 255);
    EXPECT_EQ(active_screen.device_index, menu_device);
    // Header and surface must both be the very objects the game used; matching sizes alone would
    // also pass after a needless reopening.
    EXPECT_EQ(active_screen.offscreen_pixels_structure, header);
    EXPECT_EQ(get_screen_surface(), surface);

    // A game in another mode does switch.
    prefs.mode_index = int16_t(menu_mode == 0 ? 1 : 0);
    // The preferences now name mode 1 if the menu uses mode 0, and mode 0 otherwise, so the
    // requested mode always differs from the current one.
    set_screen_for_game_state(true, 3);
    EXPECT_EQ(get_screen_surface()->w, get_screen_device(menu_device)->modes[prefs.mode_index].width);
}

TEST_F(screen_under_dummy_driver, a_mode_that_fails_goes_back_to_the_mode_that_worked)
{
    open_mode(0);
    // A size no driver accepts.
    device_info *device = get_screen_device(software);
    device->modes[device->mode_count++] = {0, -1, -1, 32, 0};
    test::log_capture log;
    // The appended entry is the last one: with n modes before, it sits at index n and the count is
    // now n + 1.
    open_mode(int16_t(device->mode_count - 1));
    EXPECT_TRUE(log.contains("SDL_SetVideoMode() failed: ")) << log.text();
    SDL_Surface *surface = get_screen_surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, device->modes[0].width);
    // The record has to fall back together with the surface. If it kept the failed size, the
    // bounds and the bitmap taken from them below would not fit the window.
    EXPECT_EQ(active_screen.width, device->modes[0].width);
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *bitmap = get_render_destination(&bounds);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->height, device->modes[0].height);
    release_render_destination(bitmap);
    display_backbuffer(nullptr);
}

TEST(screen_bounds, the_interface_overlaps_the_view_with_transparency_or_on_3dfx)
{
    struct {
        bool transparency;
        int16_t rasterizer_code;
        bool expected;
    } const cases[] = {{false, _rasterizer_software, false}, {true, _rasterizer_software, true},
        {false, _rasterizer_3dfx, true}, {false, _rasterizer_opengl, false}};
    // The flags are global, so they are saved here and put back after the loop; each case sets or
    // clears just the transparency bit and leaves the other preferences alone.
    uint32_t flags = game_preferences.flags;
    for (const auto &c : cases) {
        game_preferences.flags = c.transparency ? flags | _game_pref_use_transparency_flag
                                                : flags & ~uint32_t(_game_pref_use_transparency_flag);
        active_screen.rasterizer_code = c.rasterizer_code;
        EXPECT_EQ(gui_overlaps_screen_bitmap(), c.expected) << c.transparency << " " << c.rasterizer_code;
    }
    game_preferences.flags = flags;
    active_screen.rasterizer_code = _rasterizer_software;
}

// Time is cut into 125 ms periods, eight to the second, and the period still running is left out.
// Eight frames in each finished period therefore read as 8 * 8 = 64, one frame as 8, and a single
// unfinished period as 0.
TEST(screen_frame_rate, counts_the_frames_of_the_finished_periods_of_the_last_second)
{
    struct {
        const char *what;
        uint32_t frames_per_period; // frames in each 125 ms period
        uint32_t periods;
        float expected;
    } const cases[] = {
        {"60 a second", 60 / 8 + 1, 16, 64.0f}, // 8 frames per 125 ms
        {"one frame a period", 1, 16, 8.0f},
        {"nothing finished yet", 10, 1, 0.0f},
    };
    for (const auto &c : cases) {
        frame_rate_sample_data sampler = {};
        uint32_t t = 10000;
        // Sixteen periods cover two seconds, so old periods have to drop out of the count. The
        // integer step keeps frames inside their period: with 8 frames it is 15 ms, and the last
        // falls at 105 ms.
        for (uint32_t period = 0; period < c.periods; ++period)
            for (uint32_t frame = 0; frame < c.frames_per_period; ++frame)
                sample_frame_rate(&sampler, t + period * 125 + frame * (125 / c.frames_per_period));
        EXPECT_FLOAT_EQ(sampler.current_fps, c.expected) << c.what;
    }
    // A frame after more than a second's pause has no finished period behind it: the read-out shows "--".
    frame_rate_sample_data sampler = {};
    sample_frame_rate(&sampler, 10000);
    sample_frame_rate(&sampler, 10900);
    // One finished period with one frame gives 8, so the empty periods between 10000 and 10900 are
    // not averaged in.
    EXPECT_FLOAT_EQ(sampler.current_fps, 8.0f);
    sample_frame_rate(&sampler, 12000);
    EXPECT_FLOAT_EQ(sampler.current_fps, 0.0f);
}

// The rate comes before the ping and each line ends in a carriage return. A rate of 0.5 shows as
// dashes, a latency of 0xFFFF as the byte 0xB0, and a latency of -1 drops the ping line
// altogether.
TEST(screen_frame_rate, the_read_out_shows_the_rate_and_the_ping)
{
    struct {
        int flags;
        float fps;
        int32_t latency;
        const char *expected;
    } const cases[] = {
        {0, 30, 40, ""}, {_display_fps_flag, 0.5f, -1, "fps: --\r"}, {_display_fps_flag, 59.94f, -1, "fps: 59.9\r"},
        {_display_fps_flag | _display_ping_flag, 30, 40, "fps: 30.0\rping: 40 ms\r"},
        {_display_ping_flag, 30, 0xFFFF, "ping: \xB0\r"},
        {_display_ping_flag, 30, -1, ""}, // not a network game that answers pings
    };
    for (const auto &c : cases) {
        char text[64];
        build_fps_display_text(text, sizeof(text), c.flags, c.fps, c.latency);
        EXPECT_EQ(std::string(text), c.expected);
    }
}

TEST(screen_frame_rate, the_global_key_flips_both_read_outs)
{
    int before = get_frame_rate_sampler()->display_flags;
    toggle_fps_display();
    // Exclusive or flips each bit by itself, so if just one read-out was on, the other is on
    // afterwards. The second toggle leaves the shared sampler as it was found.
    EXPECT_EQ(get_frame_rate_sampler()->display_flags, before ^ (_display_fps_flag | _display_ping_flag));
    toggle_fps_display();
    EXPECT_EQ(get_frame_rate_sampler()->display_flags, before);
}

} // namespace
} // namespace vesk
