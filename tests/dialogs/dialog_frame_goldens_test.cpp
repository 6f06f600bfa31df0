// dialog_frame_goldens_test.cpp: the frame's own steps on the shell's screen at 640 x 480 in each encoding: the view
// drawn, then the dialogs over it through the back buffer, against reference frames; the dialogs are drawn again
// over every later view, and a dialog asking for a black backdrop clears and presents the whole screen.

#include <gtest/gtest.h>

#include <string>

#include "content/dialog_art_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "shell/screen.h"
#include "shell/vesk.h"
#include "support/control_kinds_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

constexpr tag PLAIN_KIND = make_tag("tpla");
constexpr rectangle2d EMPTY = {0x7FFF, 0x7FFF, -32768, -32768};

// Fills its bounds in the colour its refcon names (0xRRGGBB).
intptr_t plain_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb != _control_draw_verb) return default_control_handler(verb, dialog, item_id, parameters);
    auto *draw = static_cast<param_control_draw_verb *>(parameters);
    const control_data *control = find_control(dialog, item_id);
    uint32_t rgb = uint32_t(control->refcon);
    rgb_color fill = {uint16_t(((rgb >> 16) & 0xFF) * 0x101), uint16_t(((rgb >> 8) & 0xFF) * 0x101),
        uint16_t((rgb & 0xFF) * 0x101), 0};
    fill_rectangle_clipped(draw->dialog_bitmap, &fill, &control->bounds, nullptr, 0, nullptr);
    return 0;
}

class dialog_frame_goldens : public test::golden_frame_fixture,
                             public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void SetUp() override
    {
        golden_frame_fixture::SetUp();
        ASSERT_TRUE(register_control_handler(PLAIN_KIND, plain_def_proc));
        reset_dialog_debug_preference();
    }
    void TearDown() override
    {
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        golden_frame_fixture::TearDown();
    }

    // The frame as the shell draws it: the view, then the dialogs; what was redrawn.
    rectangle2d draw_frame(view_data view)
    {
        rectangle2d bounds, dirty = EMPTY;
        get_screen_bounds(&bounds);
        draw_vesk_view(&view, &bounds, &dirty);
        draw_vesk_dialogs(&dirty);
        return dirty;
    }

    dialog_data *open_dialog(rectangle2d bounds, uint32_t flags = 0)
    {
        dialog_data *dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, flags);
        if (!dialog) return nullptr;
        move_dialog(dialog, &bounds);
        const struct {
            int16_t id;
            rectangle2d bounds;
            int32_t rgb;
        } items[] = {
            {1, {24, 24, 64, 144}, 0xD04020},
            {2, {88, 120, 152, 280}, 0x20A0D0},
        };
        for (const auto &item : items) {
            new_unpressed_control(dialog, PLAIN_KIND, item.id, &item.bounds, "");
            set_dialog_item_refcon(dialog, item.id, item.rgb);
        }
        set_dialog_dirty(dialog);
        return dialog;
    }

    test::registered_control_kinds kinds;
};

const view_data lake_view()
{
    return test::golden_view({4096, 3072, 1800}, 16384, 60000, false);
}

TEST_P(dialog_frame_goldens, a_dialog_over_the_view_is_drawn_again_over_every_frame)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_terrain_map(), {dialog_elements_collection_tag()}));
    dialog_data *dialog = open_dialog({120, 160, 320, 480});
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->background_collection_index, NONE);

    rectangle2d dirty = draw_frame(lake_view());
    EXPECT_EQ(dirty.top, 0);
    EXPECT_EQ(dirty.right, test::GOLDEN_FRAME_WIDTH);
    test::bitmap_pointer first(capture_screenshot());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(matches_golden(first.get(), std::string("dialog_over_the_view_") + GetParam().name,
        test::DIALOG_GOLDEN_FOLDER));

    // The next frames draw the view over the dialog's area again: the dialog comes back over it each time.
    for (int frame = 1; frame <= 2; ++frame) {
        view_data view = lake_view();
        view.tick_count += frame;
        draw_frame(view);
        test::bitmap_pointer again(capture_screenshot());
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(test::same_pixels(first.get(), again.get())) << "frame " << frame;
    }
}

TEST_P(dialog_frame_goldens, a_black_backdrop_clears_and_presents_the_whole_screen)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_terrain_map(), {dialog_elements_collection_tag()}));
    // The view drawn alone first leaves the terrain on the screen.
    draw_frame(lake_view());
    open_dialog({120, 160, 320, 480}, _dialog_draws_black_backdrop_flag);

    // A frame without the view, as in a menu: the terrain is cleared and the whole screen presented.
    rectangle2d dirty = EMPTY;
    draw_vesk_dialogs(&dirty);
    EXPECT_EQ(dirty.top, 0);
    EXPECT_EQ(dirty.left, 0);
    EXPECT_EQ(dirty.bottom, test::GOLDEN_FRAME_HEIGHT);
    EXPECT_EQ(dirty.right, test::GOLDEN_FRAME_WIDTH);
    test::bitmap_pointer frame(capture_screenshot());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(test::frame_pixel(frame.get(), 320, 400), 0u) << "below the dialog";
    EXPECT_EQ(test::frame_pixel(frame.get(), 10, 10), 0u) << "above and left of it";
    EXPECT_NE(test::frame_pixel(frame.get(), 200, 160), 0u) << "the dialog's first item";
}

INSTANTIATE_TEST_SUITE_P(screens, dialog_frame_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
