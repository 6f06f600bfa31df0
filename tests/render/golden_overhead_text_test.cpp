// golden_overhead_text_test.cpp: a unit standing by the lake with its overhead label, drawn in software at 555, 565
// and 32 bits against reference frames, with the label's ink found where it was worked out by hand.

#include <gtest/gtest.h>

#include <string>

#include "content/font_writer.h"
#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "interface/overhead_text.h"
#include "support/golden_lake_scenes.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {
namespace {

constexpr tag GOLDEN_LABELS_TAG = make_tag("otx2");
constexpr rgb_color LABEL_COLOUR = {0xFFFF, 0xFFFF, 0, 0};

class golden_overhead_text : public test::golden_frame_fixture,
                             public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void TearDown() override
    {
        if (units_started) {
            dispose_font_definitions_from_old_map();
            dispose_overhead_text_from_old_map();
            dispose_monsters_from_old_map();
        }
        test::golden_frame_fixture::TearDown();
    }
    void start_units()
    {
        static bool initialized = false;
        if (!initialized) {
            initialized = true;
            initialize_monsters();
            initialize_overhead_text();
            if (!font_definitions.subgroup_tags) initialize_font_definitions();
        }
        initialize_monsters_for_new_map();
        initialize_overhead_text_for_new_map();
        initialize_font_definitions_for_new_map();
        units_started = true;
    }
    // A demo soldier on the lake's south shore, radius 8 and 40 high, labelled "Hold" in interface font 4, centred
    // with a shadow, in yellow. NONE when something is missing.
    int16_t place_labelled_unit()
    {
        int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_UNIT_COLLECTION_TAG, true, false);
        int16_t labels = string_list_tag_to_string_index(GOLDEN_LABELS_TAG);
        int16_t font = get_interface_font_index(4);
        if (collection == NONE || labels == NONE || font == NONE) return NONE;
        new_object_data data = {};
        data.type = NONE;
        data.owner = _object_is_scenery;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {4096, 9216, 0};
        data.collection_index = collection;
        int16_t object_index = new_object(&data);
        if (object_index == NONE) return NONE;
        int16_t monster_index = int16_t(new_datum(&monster_data_globals));
        monster_data *monster = get_monster_data(monster_index);
        monster->object_index = object_index;
        object_data *object = get_object_data(object_index);
        object->owner = _object_is_monster;
        object->owner_index = monster_index;
        object->shape_sequence_index = 0;
        object->shape_frame_index = 0;
        object->geometry_index = NONE;
        object->radius = 8;
        object->height0 = 0;
        object->height1 = 40;

        overhead_text_data label = {};
        label.monster_index = monster_index;
        label.string_list_index = labels;
        label.string_index = 0;
        label.font_index = font;
        label.style = NONE;
        label.color = LABEL_COLOUR;
        label.text_flags = _draw_string_center_horizontal_flag | _draw_string_shadow_flag;
        label.timer = 300;
        monster->current_overhead_text_index = new_overhead_text(&label);
        return monster->current_overhead_text_index == NONE ? int16_t(NONE) : object_index;
    }
    bool units_started = false;
};

TEST_P(golden_overhead_text, a_unit_with_its_label_by_the_lake_matches_its_reference)
{
    ASSERT_TRUE(open_screen(GetParam()));
    std::vector<content_tag> tags = demo_font_tags();
    tags.push_back(make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "units", demo_unit_collection()));
    tags.push_back(make_string_list_tag(GOLDEN_LABELS_TAG, "labels", {"Hold"}));
    ASSERT_TRUE(load_scene(test::golden_lake_map(), tags));
    start_units();
    int16_t object_index = place_labelled_unit();
    ASSERT_NE(object_index, NONE);

    // Level, 400 up, 2048 south of the unit, looking north over it up the lake.
    view_data view = test::golden_view({4096, 7168, 400}, 16384, 0, false);
    view.flags &= ~uint32_t(_render_view_omit_objects_flag);
    test::bitmap_pointer frame = render_frame(view);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("unit_with_text_by_the_lake_") + GetParam().name));

    // By hand: the unit is 2048 ahead on the centre line and 400 below the eye, so a world unit there is
    // 640 / 2048 = 0.3125 pixels. Its radius box spans x 320 -+ 2.5, truncated 317..322, and its top is at
    // 240 + (400 - 40) x 0.3125, row 352. "Hold" in font 4 is 4 glyphs of 8 pixels in a line of 11 + 3: the rectangle
    // is x 317 + (5 - 32) / 2 = 304 to 304 + 32 + 10, rows 348 - 14 = 334 to 348. Centred in its 42 pixels the text
    // starts at 309, on the baseline 334 + 11 = 345; the H's bar (its third row of five, two pixels a row) is rows 339
    // and 340, its middle column x 311 and 312.
    const uint32_t colour_bits = frame->logical_bit_depth == 32 ? 0x00FFFFFFu : 0xFFFFu;
    const uint32_t yellow = rgb_color_to_pixel(frame.get(), &LABEL_COLOUR, 0) & colour_bits;
    for (test::screen_point p : {test::screen_point{311, 339}, test::screen_point{312, 340}})
        EXPECT_EQ(test::frame_pixel(frame.get(), p.x, p.y) & colour_bits, yellow) << p.x << "," << p.y;
    // Above the bar, between the H's two uprights: no ink of the label.
    EXPECT_NE(test::frame_pixel(frame.get(), 311, 336) & colour_bits, yellow);

    // Without the label the frame differs only inside the label's rectangle and its shadow's pixel beyond.
    int16_t monster_index = get_object_data(object_index)->owner_index;
    delete_overhead_text(get_monster_data(monster_index)->current_overhead_text_index);
    test::bitmap_pointer bare = render_frame(view);
    ASSERT_NE(bare, nullptr);
    int32_t inside = 0, outside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            if (test::frame_pixel(frame.get(), x, y) == test::frame_pixel(bare.get(), x, y)) continue;
            bool in_rectangle = x >= 304 && x < 347 && y >= 334 && y < 349;
            (in_rectangle ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(overhead_text, golden_overhead_text, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
