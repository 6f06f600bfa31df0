// picture_controls_goldens_test.cpp: one dialog holding a banner on its second frame, a colour picker at a set
// colour, an icon popup, a prologue half-way and a snapshot, drawn at each screen encoding with the popup closed and
// open with a highlight, against reference frames.

#include <gtest/gtest.h>

#include <string>

#include "content/picture_controls_writer.h"
#include "dialogs/banner_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/prologue_control.h"
#include "dialogs/snapshot_control.h"
#include "interface/interface.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"
#include "world/world.h"

namespace vesk {
namespace {

// Builds a dialog of five picture controls, each brought to a fixed state, and compares whole
// rendered frames with golden files, once per screen encoding. The test sets the clock, steps the
// crawl and calls control handlers directly, so no real time or input affects the picture. Each
// frame is rendered to a fresh bitmap, written as a BMP, read back and compared. The closed popup
// has to be captured first, because the presses that follow leave its grid open for the second
// frame.
class picture_controls_goldens : public ::testing::TestWithParam<test::golden_screen>,
                                 public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        initialize_world(); // the wheel's arctangent reads the trigonometry tables
        start(GetParam().encoding, GetParam().bit_depth, false, {banner_collection_tag(), icon_collection_tag()});
    }
    void TearDown() override { stop(); }

    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        // The screen's name is part of the file name, so the encodings do not overwrite each
        // other's frames.
        std::string file = name + "_" + GetParam().name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }
    test::bitmap_pointer render()
    {
        test::bitmap_pointer frame(
            new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
        // Pixels outside the dialog are never drawn, so they need a known value to match the
        // reference.
        zero_bitmap_pixels(frame.get());
        // The bitmap is new each time, so every item must be drawn again, not just those changed
        // since the last frame.
        set_dialog_dirty(dialog);
        render_dialogs(frame.get());
        return frame;
    }
    intptr_t press(int16_t id, point2d where, bool down)
    {
        action_data action = {};
        action.pointer = where;
        // Zero could pass for a key, so both codes are set to NONE.
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
};

constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};
const char CRAWL[] = "Far to the north the old roads end in snow. The riders who went there did not come back, "
                     "and the lords of the valley closed the passes.\rNow the thaw has come.";

TEST_P(picture_controls_goldens, the_picture_kinds_in_one_dialog)
{
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    // The clock is set before the banner is added and again before its idle call, which makes the
    // elapsed time exactly 31 and brings up the second frame.
    game_.local_time = 1000;
    add(DIALOG_BANNER_TAG, 1, {20, 20, 20 + BANNER_HEIGHT, 20 + BANNER_WIDTH});
    game_.local_time = 1031;
    param_control_idle_verb idle = {0};
    find_control(dialog, 1)->handler(_control_idle_verb, dialog, 1, &idle);

    add(DIALOG_COLOR_PICKER_TAG, 2, {60, 20, 180, 140});
    const rgb_color orange = {0xF000, 0x9000, 0x2000, 0};
    set_color_picker_color(dialog, 2, &orange);

    const int16_t icons = try_definition_tag_to_index(&collection_definitions, ICON_COLLECTION_TAG, true, false);
    add(ICON_POPUP_CONTROL_TAG, 3, {60, 200, 84, 240});
    set_icon_popup_control_information(dialog, 3, icons, ICON_SEQUENCE_10, ICON_HIGHLIGHT_SEQUENCE, NONE, 3, 2);
    set_icon_popup_row_count(dialog, 3, 4);

    add(PROLOGUE_CONTROL_TAG, 4, {220, 20, 420, 300});
    rgb_color text_color;
    get_dialog_color(&text_color, _dialog_color_static_text);
    set_prologue_control_data(dialog, 4, 0, &text_color, get_interface_font_index(0), CRAWL);
    // A fixed number of direct updates puts the crawl at the same position on every run.
    for (int step = 0; step < 120; ++step) update_prologue_control(dialog, 4);

    add(DIALOG_SNAPSHOT_TAG, 5, {240, 380, 340, 500});
    // The pattern is made in the screen's own encoding and, at 160 by 120, is larger than the 120
    // by 100 item. The vector stays alive through both renders.
    const std::vector<byte> pixels = snapshot_pattern_pixels(GetParam().encoding, 160, 120);
    set_snapshot_item_data(dialog, 5, pixels.data(), 160, 120, GetParam().encoding);

    EXPECT_TRUE(matches(render().get(), "picture_controls"));
    // The popup open, the pointer over its fifth place.
    press(3, {205, 65}, true);
    const auto *popup = static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, 3));
    rectangle2d cell = icon_popup_cell_bounds(popup, 4);
    // Places count from zero, so 4 is the fifth. The casts are needed because the sums are int and
    // braces do not allow narrowing.
    press(3, {int16_t(cell.left + 4), int16_t(cell.top + 4)}, true);
    // Checked before the picture, so a wrong highlight is told apart from a drawing difference.
    EXPECT_EQ(popup->highlighted_icon_place, 4);
    EXPECT_TRUE(matches(render().get(), "picture_controls_open_popup"));
}

INSTANTIATE_TEST_SUITE_P(screens, picture_controls_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
