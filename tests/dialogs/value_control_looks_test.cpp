// value_control_looks_test.cpp: the double arrow's bounds grown to hold its art, and edit fields and popups drawn
// disabled halfway on to invisible, as buttons are.

#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/double_arrow_control.h"
#include "dialogs/popup_control.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

class value_control_looks : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override { start(_32bit_encoding, 32); }
    void TearDown() override { stop(); }
};

// The art is 14 x 20 with its registration point at its centre, placed at the centre of the definition's bounds.
TEST_F(value_control_looks, a_double_arrow_grows_to_hold_its_art_centred_on_its_definition)
{
    const struct {
        rectangle2d original, grown;
    } cases[] = {
        {{100, 50, 110, 60}, {95, 48, 115, 62}},    // smaller than the art both ways
        {{100, 50, 108, 170}, {94, 50, 114, 170}},  // a read-out lower than the arrows
        {{100, 50, 140, 170}, {100, 50, 140, 170}}, // holds the art already
    };
    int16_t id = 1;
    for (const auto &c : cases) {
        add(DIALOG_DOUBLE_ARROW_TAG, id, c.original);
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, id, &bounds);
        EXPECT_EQ(bounds.top, c.grown.top) << id;
        EXPECT_EQ(bounds.left, c.grown.left) << id;
        EXPECT_EQ(bounds.bottom, c.grown.bottom) << id;
        EXPECT_EQ(bounds.right, c.grown.right) << id;
        ++id;
    }
}

// Over a black ground a disabled item's every pixel is half its enabled value, give or take the rounding of the
// transparency tables the blend goes through (white comes out 0x88).
constexpr int BLEND_ROUNDING = 12;
TEST_F(value_control_looks, disabled_fields_and_popups_draw_at_half_their_opacity)
{
    const struct {
        tag kind;
        rectangle2d bounds;
        const char *text;
    } cases[] = {
        {DIALOG_EDITTEXT_TAG, {20, 20, 36, 160}, "Disabled field"},
        {DIALOG_POPUP_TAG, {80, 20, 100, 160}, ""},
    };
    int16_t id = 1;
    for (const auto &c : cases) {
        add(c.kind, id, c.bounds, c.text);
        if (c.kind == DIALOG_POPUP_TAG) {
            append_string_to_popup(dialog, id, "First row");
            set_popup_value(dialog, id, 0);
        }
        test::bitmap_pointer enabled = draw(id);
        bitmap_set_item_enabled(dialog, id, false);
        test::bitmap_pointer disabled = draw(id);
        int inked = 0, off = 0;
        for (int16_t y = 0; y < enabled->height; ++y) {
            for (int16_t x = 0; x < enabled->width; ++x) {
                const uint32_t e = pixel(enabled.get(), x, y), d = pixel(disabled.get(), x, y);
                if (e) ++inked;
                for (int shift = 0; shift < 24; shift += 8) {
                    if (std::abs(int((d >> shift) & 0xFF) - int((e >> shift) & 0xFF) / 2) > BLEND_ROUNDING) ++off;
                }
            }
        }
        EXPECT_GT(inked, 100) << id;
        EXPECT_EQ(off, 0) << id;
        ++id;
    }
}

} // namespace
} // namespace vesk
