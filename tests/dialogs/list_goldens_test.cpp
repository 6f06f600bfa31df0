// list_goldens_test.cpp: lists drawn at each screen encoding against reference frames: a scrolled string list with
// a selection and disabled rows, one too short to scroll, a focused list with its box, a tag list and a list drawn
// from the bottom; once with the proportional thumb and once with the fixed one.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/tag_files.h"
#include "graphics/bitmaps.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};
constexpr tag TAG_GROUP = make_tag("reco");

struct list_golden_case {
    test::golden_screen screen;
    bool fixed_thumb;
};

void PrintTo(const list_golden_case &c, std::ostream *out)
{
    *out << c.screen.name << (c.fixed_thumb ? " with the fixed thumb" : "");
}

class list_goldens : public ::testing::TestWithParam<list_golden_case>, public test::generic_controls_fixture {
protected:
    void SetUp() override { start(GetParam().screen.encoding, GetParam().screen.bit_depth, GetParam().fixed_thumb); }
    void TearDown() override { stop(); }

    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        std::string file = name + "_" + GetParam().screen.name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().screen.name,
            test::DIALOG_GOLDEN_FOLDER);
    }
    void add_rows(int16_t id, int count, const char *prefix)
    {
        for (int i = 0; i < count; ++i) {
            add_string_to_list(dialog, id, (std::string(prefix) + " " + std::to_string(i)).c_str(), i, true);
        }
    }
};

TEST_P(list_goldens, string_lists_a_tag_list_and_a_list_from_the_bottom)
{
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);

    // Scrolled to row 20, selected and centred, between rows 18 and 22, disabled.
    add(DIALOG_STRING_LIST_TAG, 1, {20, 20, 140, 180});
    add_rows(1, 40, "Row");
    set_string_list_sorted(dialog, 1, false);
    bitmap_set_row_enabled(dialog, 1, 18, false);
    bitmap_set_row_enabled(dialog, 1, 22, false);
    bitmap_select_list_item(dialog, 1, 20);
    bitmap_focus_on_list_item(dialog, 1, 20);

    // Three rows in a window that holds them all: no thumb to drag.
    add(DIALOG_STRING_LIST_TAG, 2, {20, 220, 140, 380});
    add_rows(2, 3, "Short");
    bitmap_select_list_item(dialog, 2, 1);

    // Focused, with its box.
    add(DIALOG_STRING_LIST_TAG, 3, {20, 420, 140, 580});
    add_rows(3, 12, "Focused");
    bitmap_set_list_flag(dialog, 3, _list_draw_focus_box_flag, true);
    bitmap_select_list_item(dialog, 3, 0);
    set_dialog_focus(dialog, 3);

    // Tags of a group by name.
    for (const char *name : {"golden charlie", "golden alpha", "golden bravo"}) {
        int32_t index = tag_file_new(TAG_GROUP, name, 1);
        ASSERT_NE(index, NONE);
        int32_t value = 1;
        ASSERT_TRUE(tag_file_write(&index, 0, sizeof(value), &value));
    }
    add(DIALOG_TAG_LIST_TAG, 4, {180, 20, 300, 180});
    append_tags_to_tag_list(dialog, 4, TAG_GROUP, nullptr, 0, true);

    // Drawn from the bottom up: the few rows sit at the window's foot.
    add(DIALOG_STRING_LIST_TAG, 5, {180, 220, 300, 380});
    bitmap_set_list_flag(dialog, 5, _list_draws_from_bottom_flag, true);
    add_rows(5, 4, "Bottom");
    bitmap_select_list_item(dialog, 5, 3);

    test::bitmap_pointer frame(
        new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().screen.encoding, 0));
    ASSERT_NE(frame, nullptr);
    zero_bitmap_pixels(frame.get());
    set_dialog_dirty(dialog);
    render_dialogs(frame.get());
    EXPECT_TRUE(matches(frame.get(), GetParam().fixed_thumb ? "lists_fixed_thumb" : "lists"));
}

std::vector<list_golden_case> cases()
{
    std::vector<list_golden_case> result;
    for (bool fixed : {false, true}) {
        for (const test::golden_screen &screen : test::GOLDEN_SCREENS) result.push_back({screen, fixed});
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(screens, list_goldens, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<list_golden_case> &info) {
        return std::string(info.param.fixed_thumb ? "fixed_thumb_" : "") + info.param.screen.name;
    });

} // namespace
} // namespace vesk
