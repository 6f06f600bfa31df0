// golden_units_test.cpp: a selected soldier by the lake with its frames, bars and label, drawn in software at 555, 565
// and 32 bits, against reference frames. Probes work out by hand where the frames, bars and label fall and what they
// blend to.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "content/demo_interface.h"
#include "render/render_objects.h"
#include "support/golden_unit_scene.h"
#include "support/players_fixture.h"

namespace vesk {
namespace {

class golden_units : public test::golden_frame_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void SetUp() override
    {
        test::golden_frame_fixture::SetUp();
        saved_game = game_;
    }
    void TearDown() override
    {
        if (units_started) {
            dispose_font_definitions_from_old_map();
            dispose_overhead_text_from_old_map();
            dispose_monsters_from_old_map();
        }
        set_interface_collection(NONE, NONE);
        players.reset();
        game_ = saved_game;
        test::golden_frame_fixture::TearDown();
    }
    ::testing::AssertionResult start_unit_scene()
    {
        if (auto opened = open_screen(GetParam()); !opened) return opened;
        content_map map = test::golden_lake_map();
        test::add_team_palette_entries(&map, 2);
        if (auto loaded = load_scene(map, test::golden_unit_tags()); !loaded) return loaded;
        players.emplace();
        players->local_player_on(0, false);
        initialize_monsters();
        initialize_overhead_text();
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_monsters_for_new_map();
        initialize_overhead_text_for_new_map();
        initialize_font_definitions_for_new_map();
        units_started = true;
        if (!test::place_golden_unit(&unit)) return ::testing::AssertionFailure() << "the soldier was not placed";
        return ::testing::AssertionSuccess();
    }

    // A pixel's three 5-bit channels, and back, at the screen's format.
    struct channels {
        uint32_t red, green, blue;
    };
    channels split(uint32_t pixel) const
    {
        switch (GetParam().encoding) {
        case _16bit_555_encoding: return {(pixel >> 10) & 31, (pixel >> 5) & 31, pixel & 31};
        case _16bit_565_encoding: return {(pixel >> 11) & 31, (pixel >> 6) & 31, pixel & 31};
        default: return {(pixel >> 19) & 31, (pixel >> 11) & 31, (pixel >> 3) & 31};
        }
    }
    uint32_t pack(channels c) const
    {
        switch (GetParam().encoding) {
        case _16bit_555_encoding: return c.red << 10 | c.green << 5 | c.blue;
        case _16bit_565_encoding: return c.red << 11 | c.green << 6 | c.blue;
        default: return 0xFF000000u | c.red << 19 | c.green << 11 | c.blue << 3;
        }
    }
    // A colour over a pixel at a transparency: each 5-bit channel is (7 + t d + (15 - t) s) / 15 at level
    // t = transparency / 4096, d the pixel's channel and s the colour's top five bits.
    uint32_t blended(const rgb_color &color, uint32_t under, fixed_fraction transparency) const
    {
        uint32_t t = transparency >> 12;
        channels d = split(under);
        auto blend = [t](uint32_t s, uint32_t d) { return (7 + t * d + (15 - t) * s) / 15; };
        return pack(
            {blend(color.red >> 11, d.red), blend(color.green >> 11, d.green), blend(color.blue >> 11, d.blue)});
    }

    test::golden_unit unit;
    bool units_started = false;
    std::optional<test::players_scope> players;
    game_data saved_game = {};
};

TEST_P(golden_units, a_selected_unit_by_the_lake_matches_its_reference)
{
    ASSERT_TRUE(start_unit_scene());
    view_data view = test::golden_unit_view();
    test::bitmap_pointer frame = render_frame(view);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("unit_by_the_lake_") + GetParam().name));

    // The same frame without decorations: what the frames and bars are laid over.
    view.flags |= _render_view_omit_selections_flag;
    test::bitmap_pointer plain = render_frame(view);
    ASSERT_NE(plain, nullptr);

    // The box: the unit's radius (12) and height (32) about its point in viewer space, at its depth.
    view_data projected = view;
    view_bars none = {};
    update_view_data_with_bars(&projected, &none);
    world_point3d viewer;
    transform_world_point_to_viewer_space(&projected, &get_object_data(unit.object_index)->location.position, &viewer,
        false);
    float q = projected.fworld_to_screen / float(viewer.z);
    int16_t x0 = int16_t(projected.xk - q * float(viewer.x - 12)),
            x1 = int16_t(projected.xk - q * float(viewer.x + 12));
    int16_t y0 = int16_t(projected.yk + q * float(viewer.y + 32)), y1 = int16_t(projected.yk + q * float(viewer.y));
    ASSERT_GT(x1 - x0, 10);
    ASSERT_GT(y1 - y0, 20);
    auto at = [&](int16_t x, int16_t y) { return test::frame_pixel(frame.get(), x, y); };
    auto under = [&](int16_t x, int16_t y) { return test::frame_pixel(plain.get(), x, y); };

    // The cattle drive's orange frame, one pixel outside the box, opaque: red 31, green 15, blue 0.
    uint32_t orange = pack({31, 15, 0});
    EXPECT_EQ(at(int16_t(x0 - 1), int16_t(y0 - 1)), orange);
    EXPECT_EQ(at(x1, y1), orange);
    EXPECT_EQ(at(int16_t(x0 - 1), int16_t((y0 + y1) / 2)), orange);

    // The box's own frame at the selection's transparency (21845, level 5) in the friendly colour.
    std::vector<rgb_color> colors = demo_interface_colors();
    fixed_fraction t = SELECTION_SURFACE_TRANSPARENCY;
    EXPECT_EQ(at(x0, y0), blended(colors[_interface_color_friendly_unit], under(x0, y0), t));
    EXPECT_EQ(at(int16_t(x1 - 1), int16_t(y1 - 1)),
        blended(colors[_interface_color_friendly_unit], under(int16_t(x1 - 1), int16_t(y1 - 1)), t));

    // Vitality 600 of 1000: fraction 39321, shade 39321 x 21 >> 16 = 12; the room is the box height less 6.
    int32_t room = (y1 - y0) - 6, filled = (39321 * room) >> 16;
    int16_t bar = int16_t(x1 + 4);
    EXPECT_EQ(at(bar, int16_t(y1 - 1)),
        blended(colors[_interface_color_positive_vitality_bar_colors + 12], under(bar, int16_t(y1 - 1)), t));
    int16_t empty_row = int16_t(y1 - filled - 2 - 1);
    EXPECT_EQ(at(bar, empty_row),
        blended(colors[_interface_color_negative_vitality_bar_colors + 12], under(bar, empty_row), t));
    int16_t cap_row = int16_t(y1 - room - 4);
    EXPECT_EQ(at(bar, cap_row),
        blended(colors[_interface_color_positive_vitality_bar_colors + 12], under(bar, cap_row), t));
    EXPECT_EQ(at(bar, int16_t(cap_row - 1)), under(bar, int16_t(cap_row - 1)));

    // Mana 40 of 100: 26214 of the box width, in blue, six rows ending two above the box. (The label, drawn last,
    // covers the middle of the bar's upper rows: the probes keep to its left end and its bottom row.)
    int16_t mana_end = int16_t(x0 + ((26214 * (x1 - x0)) >> 16));
    const rgb_color blue = {0, 0, 0xFFFF, 0};
    EXPECT_EQ(at(x0, int16_t(y0 - 3)), blended(blue, under(x0, int16_t(y0 - 3)), t));
    EXPECT_EQ(at(x0, int16_t(y0 - 8)), blended(blue, under(x0, int16_t(y0 - 8)), t));
    EXPECT_EQ(at(int16_t(mana_end - 1), int16_t(y0 - 3)),
        blended(blue, under(int16_t(mana_end - 1), int16_t(y0 - 3)), t));
    EXPECT_EQ(at(mana_end, int16_t(y0 - 3)), under(mana_end, int16_t(y0 - 3)));
    // Between the bar and the orange frame's top row (y0 - 1), one row of plain ground.
    EXPECT_EQ(at(x0, int16_t(y0 - 2)), under(x0, int16_t(y0 - 2)));

    // Nothing else changes: the decorations stay within the box, its bar and its mana.
    int32_t outside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            bool near = x >= x0 - 1 && x < x1 + 8 && y >= y0 - 8 && y <= y1;
            if (!near && at(x, y) != under(x, y)) ++outside;
        }
    }
    EXPECT_EQ(outside, 0);

    // The label, "Hold" in interface font 1 (4 glyphs of 4 pixels, a line of 6 + 2), opaque white over everything:
    // its rectangle is 16 + 10 wide from x0 + (box width - 16) / 2, rows y0 - 4 - 8 to y0 - 4. Centred in it the text
    // starts 5 pixels in, on the baseline 6 rows down; the H's bar is its glyph's third row of five, y0 - 9, and the
    // bar's middle pixel one right of the pen.
    int16_t label_x0 = int16_t(x0 + (x1 - x0 - 16) / 2), label_y0 = int16_t(y0 - 12);
    int16_t pen = int16_t(label_x0 + 5), bar_row = int16_t(label_y0 + 6 - 5 + 2);
    const uint32_t colour_bits = frame->logical_bit_depth == 32 ? 0x00FFFFFFu : 0xFFFFu;
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    const uint32_t ink = rgb_color_to_pixel(frame.get(), &white, 0) & colour_bits;
    for (int16_t x : {pen, int16_t(pen + 1), int16_t(pen + 2)}) EXPECT_EQ(at(x, bar_row) & colour_bits, ink) << x;
    // Above the bar between the H's uprights only the edges of their ink.
    EXPECT_NE(at(int16_t(pen + 1), int16_t(bar_row - 2)) & colour_bits, ink);

    // Without the label only the label's rectangle changes.
    delete_overhead_text(get_monster_data(unit.monster_index)->current_overhead_text_index);
    view.flags &= ~uint32_t(_render_view_omit_selections_flag);
    test::bitmap_pointer unlabelled = render_frame(view);
    ASSERT_NE(unlabelled, nullptr);
    int32_t in_label = 0, beside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            if (at(x, y) == test::frame_pixel(unlabelled.get(), x, y)) continue;
            bool inside = x >= label_x0 && x < label_x0 + 26 && y >= label_y0 && y < label_y0 + 8;
            (inside ? in_label : beside)++;
        }
    }
    EXPECT_GT(in_label, 20);
    EXPECT_EQ(beside, 0);
}

INSTANTIATE_TEST_SUITE_P(units, golden_units, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
