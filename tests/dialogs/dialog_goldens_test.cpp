// dialog_goldens_test.cpp: a dialog on the bevelled background of the dialog elements collection, drawn whole into a
// 640 x 480 back buffer and again after one item changed, with its items' bounds framed for debugging, and a bar
// drawn see-through over a pattern, at each screen encoding, against reference frames.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "content/dialog_art_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/game_preferences.h"
#include "foundation/inifile.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "shell/screen.h"
#include "support/bitmap_fixtures.h"
#include "support/collection_fixture.h"
#include "support/control_kinds_fixture.h"
#include "support/golden_frames.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr tag SWATCH_KIND = make_tag("tswa");

// A kind that fills its bounds with the colour its refcon names (0xRRGGBB), framed by a darker line.
intptr_t swatch_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb != _control_draw_verb) return default_control_handler(verb, dialog, item_id, parameters);
    auto *draw = static_cast<param_control_draw_verb *>(parameters);
    const control_data *control = find_control(dialog, item_id);
    uint32_t rgb = uint32_t(control->refcon);
    rgb_color fill = {uint16_t(((rgb >> 16) & 0xFF) * 0x101), uint16_t(((rgb >> 8) & 0xFF) * 0x101),
        uint16_t((rgb & 0xFF) * 0x101), 0};
    rgb_color edge = {uint16_t(fill.red / 2), uint16_t(fill.green / 2), uint16_t(fill.blue / 2), 0};
    fill_rectangle_clipped(draw->dialog_bitmap, &fill, &control->bounds, nullptr, 0, nullptr);
    frame_rectangle_clipped(draw->dialog_bitmap, &edge, &control->bounds, nullptr, 0, nullptr);
    return 0;
}

class dialog_goldens : public test::collection_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void SetUp() override
    {
        saved_screen = active_screen;
        active_screen.encoding = GetParam().encoding;
        active_screen.bit_depth = GetParam().bit_depth;
        collection_fixture::SetUp();
        ASSERT_TRUE(register_control_handler(SWATCH_KIND, swatch_def_proc));
        reset_dialog_debug_preference();
    }
    void TearDown() override
    {
        set_bar_dialogs_for_tests(nullptr, nullptr);
        game_preferences.flags = saved_game_flags;
        reset_dialog_debug_preference();
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        collection_fixture::TearDown();
        active_screen = saved_screen;
    }

    test::bitmap_pointer new_frame()
    {
        test::bitmap_pointer frame(
            new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
        if (frame) zero_bitmap_pixels(frame.get());
        return frame;
    }

    // A 320 x 240 dialog on the bevel holding three swatches, the middle one reaching past its right edge.
    dialog_data *open_dialog(int16_t collection)
    {
        dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
        rectangle2d bounds = {120, 160, 360, 480};
        move_dialog(dialog, &bounds);
        set_dialog_background(dialog, collection, _dialog_elements_sequence_dialog_background);
        const struct {
            int16_t id;
            rectangle2d bounds;
            int32_t rgb;
        } items[] = {
            {1, {24, 24, 64, 144}, 0xD04020},
            {2, {88, 200, 152, 360}, 0x20A0D0},
            {3, {176, 24, 216, 296}, 0x40C040},
        };
        for (const auto &item : items) {
            new_unpressed_control(dialog, SWATCH_KIND, item.id, &item.bounds, "");
            set_dialog_item_refcon(dialog, item.id, item.rgb);
        }
        set_dialog_dirty(dialog);
        return dialog;
    }

    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        std::string file = name + "_" + GetParam().name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }

    active_color_environment saved_screen = {};
    uint32_t saved_game_flags = game_preferences.flags;
    test::registered_control_kinds kinds;
};

TEST_P(dialog_goldens, a_dialog_whole_and_after_one_dirty_item)
{
    int16_t collection = load(dialog_elements_collection());
    ASSERT_NE(collection, NONE);
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    dialog_data *dialog = open_dialog(collection);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "dialog_whole"));

    // A second frame with nothing changed draws nothing.
    test::bitmap_pointer before = new_frame();
    memcpy(before->row_addresses[0], frame->row_addresses[0], size_t(frame->bytes_per_row) * frame->height);
    render_dialogs(frame.get());
    EXPECT_TRUE(test::same_pixels(frame.get(), before.get()));

    set_dialog_item_refcon(dialog, 2, 0xE0E020);
    set_dialog_item_dirty(dialog, 2);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "dialog_after_dirty_item"));

    // Redrawing one item gives the frame a fresh drawing of the changed dialog gives.
    dispose_dialog(dialog);
    dialog = open_dialog(collection);
    set_dialog_item_refcon(dialog, 2, 0xE0E020);
    test::bitmap_pointer fresh = new_frame();
    render_dialogs(fresh.get());
    EXPECT_TRUE(test::same_pixels(frame.get(), fresh.get()));
}

// Red frames the items made in code, green the one from a definition, and a hidden item's frame at half.
TEST_P(dialog_goldens, a_dialog_with_its_items_bounds_framed)
{
    int16_t collection = load(dialog_elements_collection());
    ASSERT_NE(collection, NONE);
    ASSERT_EQ(mkdir("preferences", 0755), 0);
    test::write_file("preferences/poweruser.txt", "[UI]\nDebugControlBounds=1\n");
    inifile_load();
    dialog_data *dialog = open_dialog(collection);
    find_control(dialog, 1)->flags &= word(~_control_has_hardcoded_modifications_flag);
    bitmap_set_item_visible(dialog, 3, false);
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    render_dialogs(frame.get());
    inifile_free();
    EXPECT_TRUE(matches(frame.get(), "dialog_debug_control_bounds"));
}

// A bar over a striped frame at the bars' transparency: the stripes show through it, and only its area changes.
TEST_P(dialog_goldens, a_bar_drawn_see_through_over_the_frame)
{
    int16_t collection = load(dialog_elements_collection());
    ASSERT_NE(collection, NONE);
    test::bitmap_pointer frame = new_frame();
    ASSERT_NE(frame, nullptr);
    for (int16_t x = 0; x < test::GOLDEN_FRAME_WIDTH; x += 32) {
        rectangle2d stripe = {0, x, test::GOLDEN_FRAME_HEIGHT, int16_t(x + 16)};
        rgb_color color = {uint16_t(0x400 * (x / 8)), 0x8000, 0xFFFF, 0};
        fill_rectangle_clipped(frame.get(), &color, &stripe, nullptr, 0, nullptr);
    }
    test::bitmap_pointer striped = new_frame();
    memcpy(striped->row_addresses[0], frame->row_addresses[0], size_t(frame->bytes_per_row) * frame->height);

    dialog_data *bar = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
    rectangle2d bounds = {400, 0, 480, 640};
    move_dialog(bar, &bounds);
    set_dialog_background(bar, collection, _dialog_elements_sequence_dialog_background);
    rectangle2d item = {16, 24, 64, 200};
    new_unpressed_control(bar, SWATCH_KIND, 1, &item, "");
    set_dialog_item_refcon(bar, 1, 0xD04020);
    set_bar_dialogs_for_tests(nullptr, bar);
    game_preferences.flags |= _game_pref_use_transparency_flag;
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), "dialog_bar_see_through"));

    // Above the bar the frame is untouched; within it neither the stripes nor the bar alone are left.
    EXPECT_EQ(test::frame_pixel(frame.get(), 8, 399), test::frame_pixel(striped.get(), 8, 399));
    EXPECT_NE(test::frame_pixel(frame.get(), 8, 440), test::frame_pixel(striped.get(), 8, 440));
    ASSERT_NE(bar->internal_bitmap, nullptr);
    EXPECT_NE(test::frame_pixel(frame.get(), 8, 440), test::frame_pixel(bar->internal_bitmap, 8, 40));
}

INSTANTIATE_TEST_SUITE_P(screens, dialog_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
