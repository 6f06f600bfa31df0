// hardware_dialogs_test.cpp: dialogs under the OpenGL rasteriser: drawn into bitmaps of their own and composited in
// z-order over the frame, the bars see-through at the game preference's transparency and drawn into a map's first
// hardware frame; on Mesa under Xvfb the composite shows what the software frame shows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "graphics/bitmap_drawing.h"
#include "interface/interface.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_drawing.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/render.h"
#include "shell/screen.h"
#include "shell/vesk.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/opengl_display.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"
#include "support/opengl_state.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr rectangle2d EMPTY = {0x7FFF, 0x7FFF, -32768, -32768};

// Dialogs of a plain colour each, and the screen, bars and transparency preference put back afterwards.
class hardware_dialogs_base {
protected:
    hardware_dialogs_base() : saved_screen_(active_screen), saved_game_flags_(game_preferences.flags)
    {
        reset_dialog_debug_preference();
    }
    ~hardware_dialogs_base()
    {
        set_bar_dialogs_for_tests(nullptr, nullptr);
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        game_preferences.flags = saved_game_flags_;
        active_screen = saved_screen_;
    }

    static dialog_data *open(rectangle2d bounds, rgb_color color, uint32_t flags = 0)
    {
        dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE,
            flags | _dialog_has_no_background_flag);
        if (!dialog) return nullptr;
        move_dialog(dialog, &bounds);
        set_dialog_background_color(dialog, &color);
        return dialog;
    }

    active_color_environment saved_screen_;
    uint32_t saved_game_flags_;
};

// ---- on the recording table

class hardware_dialogs : public ::testing::Test, protected hardware_dialogs_base {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<test::scoped_opengl_drawing_state>();
        active_screen.rasterizer_code = _rasterizer_opengl;
        active_screen.encoding = _32bit_encoding;
        active_screen.width = 640;
        active_screen.height = 480;
        active_screen.screen_initialized = true;
        reset_hardware_drawing_record();
        fake_.calls.clear();
    }
    void TearDown() override { state_.reset(); }

    // The dialogs whose pixels were uploaded, in upload order: each upload is known by its first pixel.
    std::vector<const dialog_data *> uploaded(const std::vector<const dialog_data *> &dialogs) const
    {
        std::vector<const dialog_data *> order;
        for (const test::gl_call &call : fake_.calls) {
            if (call.bytes.size() < 4) continue;
            for (const dialog_data *dialog : dialogs) {
                bool same = dialog->internal_bitmap
                    && !memcmp(call.bytes.data(), dialog->internal_bitmap->row_addresses[0], 4);
                // A wide dialog goes up in several tiles.
                if (same && (order.empty() || order.back() != dialog)) order.push_back(dialog);
            }
        }
        return order;
    }

    test::opengl_fake fake_;
    std::unique_ptr<test::scoped_opengl_drawing_state> state_;
};

TEST_F(hardware_dialogs, the_frame_draws_each_dialog_into_its_bitmap_and_composites_the_shown_ones_bottom_up)
{
    dialog_data *a = open({10, 10, 110, 210}, {0xFFFF, 0, 0, 0});
    dialog_data *hidden = open({20, 20, 60, 60}, {0, 0, 0xFFFF, 0});
    dialog_data *c = open({50, 100, 150, 300}, {0, 0xFFFF, 0, 0});
    // Drawn once, so that it holds a bitmap, then hidden: it keeps the bitmap and is not shown.
    draw_dialog_hardware(hidden);
    ASSERT_NE(hidden->internal_bitmap, nullptr);
    set_dialog_visible(hidden, false);

    rectangle2d dirty = EMPTY;
    draw_vesk_dialogs(&dirty);
    ASSERT_NE(a->internal_bitmap, nullptr);
    ASSERT_NE(c->internal_bitmap, nullptr);
    EXPECT_EQ(a->internal_bitmap->encoding, _32bit_encoding);
    EXPECT_EQ(uploaded({a, hidden, c}), (std::vector<const dialog_data *>{a, c}));
    const hardware_drawing_record *record = get_hardware_drawing_record();
    EXPECT_EQ(record->operation, _hardware_drawing_bitmap);
    EXPECT_EQ(record->source, c->internal_bitmap);
    EXPECT_EQ(record->destination_rectangle.left, 100);
    EXPECT_EQ(record->destination_rectangle.bottom, 150);
    EXPECT_EQ(record->transparency, 0);
    // What the dialogs redrew joins the frame's dirty rectangle.
    EXPECT_EQ(dirty.top, 10);
    EXPECT_EQ(dirty.left, 10);
    EXPECT_EQ(dirty.bottom, 150);
    EXPECT_EQ(dirty.right, 300);

    // Nothing changed: the bitmaps are composited again from the texture cache, nothing is drawn into them.
    fake_.calls.clear();
    int32_t calls_before = record->call_count;
    dirty = EMPTY;
    draw_vesk_dialogs(&dirty);
    EXPECT_EQ(record->call_count - calls_before, 2);
    EXPECT_TRUE(uploaded({a, c}).empty());
    EXPECT_GT(dirty.top, dirty.bottom);
}

TEST_F(hardware_dialogs, a_transparent_dialog_is_cleared_before_it_is_drawn_again)
{
    dialog_data *dialog = open({0, 0, 20, 20}, {0xFFFF, 0xFFFF, 0xFFFF, 0}, _dialog_is_transparent_flag);
    draw_dialog_hardware(dialog);
    ASSERT_NE(dialog->internal_bitmap, nullptr);
    // The background is not drawn any more: what the bitmap held before must not show through.
    set_dialog_background_transparency(dialog, DIALOG_BACKGROUND_NOT_DRAWN);
    set_dialog_dirty(dialog);
    draw_dialog_hardware(dialog);
    uint32_t pixel;
    memcpy(&pixel, dialog->internal_bitmap->row_addresses[5] + 4 * 5, 4);
    EXPECT_EQ(pixel, 0u);
}

TEST_F(hardware_dialogs, bars_are_drawn_only_while_shown_and_see_through_when_the_preferences_ask)
{
    const struct {
        const char *name;
        bool transparency_preference;
        bool shown;
        int32_t bar_draws;
        fixed_fraction transparency;
    } cases[] = {
        {"opaque", false, true, 1, 0},
        {"see-through", true, true, 1, DIALOG_BAR_TRANSPARENCY},
        {"hidden", true, false, 0, 0},
    };
    for (const auto &row : cases) {
        dialog_data *bar = open({440, 0, 480, 640}, {0x8000, 0x8000, 0, 0});
        set_bar_dialogs_for_tests(nullptr, bar);
        game_preferences.flags = row.transparency_preference ? uint32_t(_game_pref_use_transparency_flag) : 0u;
        if (!row.shown) {
            draw_dialog_hardware(bar);
            set_dialog_visible(bar, false);
        }
        reset_hardware_drawing_record();
        rectangle2d dirty = EMPTY;
        draw_vesk_dialogs(&dirty);
        const hardware_drawing_record *record = get_hardware_drawing_record();
        EXPECT_EQ(record->call_count, row.bar_draws) << row.name;
        if (row.bar_draws) {
            EXPECT_EQ(record->source, bar->internal_bitmap) << row.name;
            EXPECT_EQ(record->transparency, row.transparency) << row.name;
        }
        set_bar_dialogs_for_tests(nullptr, nullptr);
        dispose_dialog(bar);
    }
}

TEST_F(hardware_dialogs, the_bars_go_into_the_frame_buffer_on_the_first_hardware_frame_of_each_map)
{
    dialog_data *status = open({0, 0, 20, 640}, {0, 0x8000, 0x8000, 0});
    dialog_data *control = open({440, 0, 480, 640}, {0x8000, 0x8000, 0, 0});
    set_bar_dialogs_for_tests(status, control);
    game_preferences.flags = _game_pref_use_transparency_flag;
    test::log_capture log;
    // The map start is given by the layer's own call; the OpenGL set-up it would run is not wanted here.
    active_screen.rasterizer_code = _rasterizer_software;
    initialize_hardware_rasterizer_for_new_map();
    active_screen.rasterizer_code = _rasterizer_opengl;
    EXPECT_FALSE(status_bars_downloaded_hardware());

    // A view without a frame-buffer destination reaches no scene, only the bars.
    view_data view = {};
    std::vector<const bitmap_data *> drawn;
    for (int frame = 0; frame < 2; ++frame) {
        reset_hardware_drawing_record();
        fake_.calls.clear();
        rasterize_scene_hardware(&view, nullptr);
        if (frame == 0) {
            EXPECT_EQ(get_hardware_drawing_record()->call_count, 2);
            EXPECT_EQ(get_hardware_drawing_record()->source, control->internal_bitmap);
            EXPECT_EQ(get_hardware_drawing_record()->transparency, DIALOG_BAR_TRANSPARENCY);
            EXPECT_EQ(uploaded({status, control}), (std::vector<const dialog_data *>{status, control}));
        } else {
            EXPECT_EQ(get_hardware_drawing_record()->call_count, 0) << "once per map";
        }
        EXPECT_TRUE(status_bars_downloaded_hardware());
    }
}

// ---- on Mesa under Xvfb

TEST(hardware_dialogs_display, the_composite_equals_the_software_frame_at_probes_on_mesa)
{
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("hardware_dialogs_display_child.DISABLED_*");
}

class hardware_dialogs_display_child : public ::testing::Test, protected hardware_dialogs_base {};

TEST_F(hardware_dialogs_display_child, DISABLED_overlapping_dialogs_and_a_see_through_bar)
{
    test::temporary_working_folder folder;
    constexpr int16_t W = 160, H = 120;
    ASSERT_TRUE(test::open_opengl_test_window(W, H));
    active_screen.width = W;
    active_screen.height = H;
    active_screen.encoding = _32bit_encoding;
    active_screen.screen_initialized = true;
    device_info_opengl opengl;
    ASSERT_TRUE(get_opengl_device_info(&opengl));
    test::opengl_test_screen screen(opengl, 64, _screen_pref_32bit_flag);
    mkdir("preferences", 0777);
    test::write_file("preferences/poweruser.txt", "[Renderer.OpenGL]\nUseShaders=1\n");
    inifile_load();
    ASSERT_TRUE(initialize_opengl_rasterizer_for_new_map());
    resize_opengl_screen(W, H);

    open({8, 8, 72, 96}, {0xC000, 0x2000, 0x2000, 0});
    open({40, 60, 100, 150}, {0x2000, 0x9000, 0xE000, 0});
    dialog_data *bar = open({100, 0, 120, 160}, {0xE000, 0xE000, 0x4000, 0});
    set_bar_dialogs_for_tests(nullptr, bar);
    game_preferences.flags = 0;

    // The software frame: the dialogs drawn into a black screen of the same size.
    active_screen.rasterizer_code = _rasterizer_software;
    test::bitmap_pointer software(new_bitmap(W, H, 0, _32bit_encoding, 0));
    ASSERT_NE(software, nullptr);
    zero_bitmap_pixels(software.get());
    render_dialogs(software.get());

    // The composite, over a frame cleared to black.
    active_screen.rasterizer_code = _rasterizer_opengl;
    auto composite_frame = [&]() -> bitmap_data * {
        set_all_dialogs_dirty();
        set_clear_color_opengl(0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        rectangle2d dirty = EMPTY;
        draw_vesk_dialogs(&dirty);
        glFinish();
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        rectangle2d all = {0, 0, H, W};
        return copy_bits_from_opengl_render_buffer(&all);
    };
    bitmap_data *composite = composite_frame();
    ASSERT_NE(composite, nullptr);

    const struct {
        const char *name;
        int16_t x, y;
    } probes[] = {
        {"outside every dialog", 150, 4},
        {"the bottom dialog", 20, 20},
        {"the upper dialog over the bottom one", 70, 50},
        {"the upper dialog alone", 140, 90},
        {"the bar", 4, 110},
        {"the bar's top left corner", 0, 100},
        {"the bar's bottom right corner", 159, 119},
    };
    for (const auto &probe : probes) {
        uint32_t expected = test::rgb_at(software.get(), probe.x, probe.y),
                 got = test::rgb_at(composite, probe.x, probe.y);
        EXPECT_EQ(got, expected) << probe.name << ": software " << std::hex << expected << ", composite " << got;
    }
    free(composite);

    // See-through, the bar over black keeps three tenths of its colour.
    game_preferences.flags = _game_pref_use_transparency_flag;
    composite = composite_frame();
    ASSERT_NE(composite, nullptr);
    uint32_t own = test::rgb_at(bar->internal_bitmap, 4, 10), seen = test::rgb_at(composite, 4, 110);
    uint32_t expected = 0;
    for (int shift = 0; shift < 24; shift += 8) expected |= (((own >> shift) & 0xFF) * 0x4CCC / 0x10000) << shift;
    // Within a step per channel: the see-through bar is blended by the software table and by OpenGL.
    EXPECT_TRUE(test::near_rgb(seen, expected, 3)) << std::hex << seen << " for " << expected;
    EXPECT_EQ(test::rgb_at(composite, 20, 20), test::rgb_at(software.get(), 20, 20)) << "the other dialogs stay opaque";
    free(composite);
    set_bar_dialogs_for_tests(nullptr, nullptr);
    while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
    dispose_opengl_rasterizer_from_old_map();
    inifile_free();
    test::close_opengl_test_window();
}

} // namespace
} // namespace vesk
