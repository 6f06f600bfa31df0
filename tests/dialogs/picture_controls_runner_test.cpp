// picture_controls_runner_test.cpp: an icon popup and a colour picker of a dialog definition run modally by the
// shell under Xvfb with real pointer events: a press on the popup opens its grid and the release over another icon
// chooses it; a drag across the wheel turns the grey colour into a saturated one; OK ends the run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "content/dialog_writer.h"
#include "content/local_tag_writer.h"
#include "content/picture_controls_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/tag_files.h"
#include "support/demo_folder_fixture.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr rectangle2d DIALOG_BOUNDS = {120, 160, 360, 560};
constexpr rectangle2d OK_BOUNDS = {200, 300, 220, 380}, POPUP_BOUNDS = {20, 20, 44, 44},
                      PICKER_BOUNDS = {60, 200, 220, 360};

// The definition and the icon collection written into the folder's local tags; the definition's tag as text, empty
// when they could not be written.
std::string write_fixture(const std::string &folder)
{
    std::string definition;
    char previous[4096];
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return definition;
    tag_files_initialize();
    if (tag_files_open(_local_folder_enabled, nullptr, 0, NONE, _tag_files_rescan_all)) {
        content_dialog dialog = {DIALOG_BOUNDS, {}};
        dialog.items.push_back({DIALOG_BUTTON_TAG, 1, OK_BOUNDS, "OK"});
        dialog.items.push_back({ICON_POPUP_CONTROL_TAG, 2, POPUP_BOUNDS, ""});
        dialog.items.push_back({DIALOG_COLOR_PICKER_TAG, 3, PICKER_BOUNDS, ""});
        const int32_t icons = write_content_local_tag(icon_collection_tag());
        const int32_t index = write_content_local_tag(make_dialog_definition_tag(make_tag("dpic"), "dpic", dialog));
        if (icons != NONE && index != NONE) definition = tag_to_string(tag_file_get_header_subgroup(index));
        tag_files_close();
    }
    if (chdir(previous) != 0) definition.clear();
    return definition;
}

using picture_controls_runner = test::dialog_runner_folder_fixture;

TEST_F(picture_controls_runner, a_release_over_the_popups_grid_chooses_an_icon_and_a_drag_on_the_wheel_a_colour)
{
    const std::string definition = write_fixture(game);
    ASSERT_FALSE(definition.empty());

    auto on_screen = [](int x, int y) { return std::pair<int, int>{DIALOG_BOUNDS.left + x, DIALOG_BOUNDS.top + y}; };
    const auto popup = on_screen((POPUP_BOUNDS.left + POPUP_BOUNDS.right) / 2,
        (POPUP_BOUNDS.top + POPUP_BOUNDS.bottom) / 2);
    // Ten icons open in three columns of 20-pixel cells 3 apart: two cells right and one down lies on the grid.
    const auto icon = std::pair<int, int>{popup.first + 46, popup.second + 23};
    // The wheel fills the picker's square less the slider's strip: both points lie on it, away from its centre.
    const auto wheel_from = on_screen(PICKER_BOUNDS.left + 30, PICKER_BOUNDS.top + 40);
    const auto wheel_to = on_screen(PICKER_BOUNDS.left + 25, PICKER_BOUNDS.top + 30);
    const auto ok = on_screen((OK_BOUNDS.left + OK_BOUNDS.right) / 2, (OK_BOUNDS.top + OK_BOUNDS.bottom) / 2);
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "40", "controls"},
        {test::pause_for(1.5), test::drag_from_to(popup.first, popup.second, icon.first, icon.second),
            test::pause_for(0.5),
            test::drag_from_to(wheel_from.first, wheel_from.second, wheel_to.first, wheel_to.second),
            test::pause_for(0.5), test::click_at(ok.first, ok.second)},
        20, "1024x768x24", 90);
    const std::string &printed = run.result.output;
    ASSERT_TRUE(run.result.exited) << printed;
    EXPECT_TRUE(run.ended_by_itself) << printed;
    EXPECT_EQ(run.exit_status, 0) << printed;
    EXPECT_NE(printed.find("item hit: 1"), std::string::npos) << printed;

    int value = -1;
    const size_t at = printed.find("icon popup 2 value ");
    ASSERT_NE(at, std::string::npos) << printed;
    ASSERT_EQ(std::sscanf(printed.c_str() + at, "icon popup 2 value %d", &value), 1);
    // The grid opens at the popup's corner inside a 2-pixel border, three columns of 20-pixel cells 3 apart; the
    // chosen icon was the first, so the place released over is the icon chosen.
    const int column = (icon.first - (DIALOG_BOUNDS.left + POPUP_BOUNDS.left + 2)) / 23,
              row = (icon.second - (DIALOG_BOUNDS.top + POPUP_BOUNDS.top + 2)) / 23;
    EXPECT_EQ(value, row * 3 + column) << printed;
    EXPECT_NE(value, 0) << printed;

    unsigned red = 0, green = 0, blue = 0;
    const size_t colour = printed.find("color picker 3 color ");
    ASSERT_NE(colour, std::string::npos) << printed;
    ASSERT_EQ(std::sscanf(printed.c_str() + colour, "color picker 3 color %x %x %x", &red, &green, &blue), 3);
    const unsigned high = std::max({red, green, blue}), low = std::min({red, green, blue});
    EXPECT_GT(high - low, 0x2000u) << "the grey took a hue: " << printed;
}

} // namespace
} // namespace vesk
