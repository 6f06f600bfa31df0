// generic_controls_goldens_test.cpp: one dialog holding every button art unpressed and pressed, checkboxes and radio
// buttons in both states, a disabled pair, tabs with one disabled, static texts wrapped, shadowed and right-justified
// and a captioned picture half-way through a fade, drawn at each screen encoding against reference frames.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tabbed_button_control.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

// Lays out one dialog with every generic control in fixed states, draws it into an off-screen
// bitmap and compares that with a stored reference, once for each screen encoding. SetUp() starts
// the fixture at the parameter's encoding and depth, and the test gives its bitmap the same
// encoding. matches() then writes the frame to a BMP and hands the bytes read back to the golden
// comparison. shows_color() is a second check that needs no reference: it looks for the exact text
// colour inside a control's rectangle.
class generic_controls_goldens : public ::testing::TestWithParam<test::golden_screen>,
                                 public test::generic_controls_fixture {
protected:
    void SetUp() override { start(GetParam().encoding, GetParam().bit_depth); }
    void TearDown() override { stop(); }

    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        // The screen's name is part of both the written file and the reference, so each encoding
        // has its own pair, and the written frame can be looked at after a failure.
        std::string file = name + "_" + GetParam().name + ".bmp";
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }

    // Whether a pixel of the colour lies in the rectangle (screen coordinates).
    static bool shows_color(const bitmap_data *frame, const rgb_color &color, rectangle2d where)
    {
        // The colour is first turned into the frame's own pixel format, since the encodings store
        // it differently. The match is exact, so a pixel blended with the background does not
        // count.
        const uint32_t wanted = rgb_color_to_pixel(frame, &color, 0);
        for (int16_t y = where.top; y < where.bottom; ++y) {
            for (int16_t x = where.left; x < where.right; ++x) {
                if (test::frame_pixel(frame, x, y) == wanted) return true;
            }
        }
        return false;
    }
};

constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};
const char WRAPPED[] = "A static text long enough to wrap onto a second line and a third";
const char CAPTION[] = "Caption";

TEST_P(generic_controls_goldens, every_generic_kind_in_one_dialog)
{
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    const int16_t widths[] = {60, 80, 128};
    for (int16_t i = 0; i < 3; ++i) {
        // The columns start at 20, 170 and 320, so even the widest button, ending at 448, stays
        // inside the 600-pixel dialog. Ids 1 to 3 are unpressed and 4 to 6 pressed.
        int16_t left = int16_t(20 + 150 * i);
        add(DIALOG_BUTTON_TAG, int16_t(1 + i), {20, left, 40, int16_t(left + widths[i])}, "Up");
        add(DIALOG_BUTTON_TAG, int16_t(4 + i), {50, left, 70, int16_t(left + widths[i])}, "Down");
        // The state is set directly, as no mouse takes part in this test.
        find_control(dialog, int16_t(4 + i))->state = _control_pressed;
    }
    add(DIALOG_CHECKBOX_BUTTON_TAG, 7, {90, 20, 104, 140}, "Check off");
    add(DIALOG_CHECKBOX_BUTTON_TAG, 8, {110, 20, 124, 140}, "Check on");
    set_checkbox_state(dialog, 8, 1);
    add(DIALOG_RADIO_BUTTON_TAG, 9, {90, 170, 104, 290}, "Radio off");
    add(DIALOG_RADIO_BUTTON_TAG, 10, {110, 170, 124, 290}, "Radio on");
    set_radio_button_state(dialog, 10, 1);
    add(DIALOG_CHECKBOX_BUTTON_TAG, 11, {90, 320, 104, 440}, "Disabled");
    add(DIALOG_RADIO_BUTTON_TAG, 12, {110, 320, 124, 440}, "Disabled");
    // Both disabled controls are also switched on, so the frame shows the disabled look together
    // with the mark.
    set_checkbox_state(dialog, 11, 1);
    set_radio_button_state(dialog, 12, 1);
    bitmap_set_item_enabled(dialog, 11, false);
    bitmap_set_item_enabled(dialog, 12, false);

    add(DIALOG_TABBED_BUTTON_TAG, 13, {140, 20, 164, 300});
    set_number_of_tabs(dialog, 13, 3);
    const char *tabs[] = {"First", "Second", "Third"};
    for (int16_t i = 0; i < 3; ++i) set_tab_name(dialog, 13, i, tabs[i]);
    // Tabs are numbered from 0: "Second" is selected and "Third" disabled.
    set_selected_tab(dialog, 13, 1);
    set_tab_enabled(dialog, 13, 2, false);

    // This rectangle is 60 pixels high, leaving room for wrapped lines; the two texts below get
    // 16, enough for one.
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 14, {180, 20, 240, 180}, WRAPPED);
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 15, {250, 20, 266, 300}, "Right-justified, no shadow");
    set_dialog_static_item_text_appearance(dialog, 15, -1, NONE, nullptr, _draw_string_right_justified_flag);
    add(DIALOG_STATIC_TEXT_ITEM_TAG, 16, {270, 20, 286, 300}, "Shadowed on one line");
    set_dialog_static_item_text_appearance(dialog, 16, -1, NONE, nullptr, _draw_string_shadow_flag);

    add(DIALOG_BITMAP_TAG, 17, {180, 360, 260, 520});
    // The clock is set before the picture gets its art, because the fade is timed from then.
    // Moving it to 2015 before drawing catches the fade at the same half-way point on every run.
    game_.local_time = 2000;
    set_dialog_bitmap_art(dialog, 17, art, test::PICTURE_SEQUENCE, 1);
    set_dialog_bitmap_drawing_flags(dialog, 17,
        _draw_bitmap_respect_registration_point_flag | _draw_bitmap_crossfade_flag);
    rgb_color caption_color;
    get_dialog_color(&caption_color, _dialog_color_static_text);
    set_dialog_bitmap_caption(dialog, 17, get_interface_font_index(0), &caption_color, CAPTION,
        _draw_string_center_horizontal_flag | _draw_string_shadow_flag);
    game_.local_time = 2015;

    test::bitmap_pointer frame(
        new_bitmap(test::GOLDEN_FRAME_WIDTH, test::GOLDEN_FRAME_HEIGHT, 0, GetParam().encoding, 0));
    ASSERT_NE(frame, nullptr);
    // The comparison takes in the whole frame, and the dialog starts at 20, 20, so the area around
    // it needs a known value.
    zero_bitmap_pixels(frame.get());
    set_dialog_dirty(dialog);
    render_dialogs(frame.get());
    // A mismatch does not end the test, so the colour probes below still report.
    EXPECT_TRUE(matches(frame.get(), "generic_controls"));

    // The names in their kinds' colours: buttons 2, checkboxes 10, radio buttons 11.
    const struct {
        int16_t id, color;
    } probes[] = {{1, _dialog_color_button_text}, {7, _dialog_color_checkbox_text}, {9, _dialog_color_radio_text}};
    for (const auto &probe : probes) {
        rgb_color color;
        get_dialog_color(&color, probe.color);
        rectangle2d where;
        get_dialog_item_bounds(dialog, probe.id, &where);
        // Item bounds are relative to the dialog while the frame uses screen coordinates. Button
        // 1, with its top at 20, is therefore searched from row 40.
        offset_rectangle2d(&where, DIALOG_BOUNDS.left, DIALOG_BOUNDS.top);
        EXPECT_TRUE(shows_color(frame.get(), color, where)) << "item " << probe.id;
    }
}

// The screen's name becomes the test's suffix, so a failing test points at its reference file.
// GoogleTest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(screens, generic_controls_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
