// golden_models_test.cpp: a textured model standing by a lake, drawn in software with the terrain at 555, 565 and
// 32 bits, against reference frames; the model's pixels are its texture's shading-table entries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/shapes.h"
#include "support/golden_lake_scenes.h"

namespace vesk {
namespace {

class golden_models : public test::golden_frame_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void TearDown() override
    {
        if (models_started) dispose_models_from_old_map();
        test::golden_frame_fixture::TearDown();
    }
    bool models_started = false;
};

TEST_P(golden_models, a_model_by_the_lake_matches_its_reference)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_lake_map(), test::golden_tower_tags()));
    test::initialize_models_once();
    initialize_models_for_new_map();
    models_started = true;
    int16_t model_index = test::place_golden_tower();
    ASSERT_NE(model_index, NONE);

    view_data view = test::golden_lake_view();
    view.flags &= ~uint32_t(_render_view_omit_models_flag);
    test::bitmap_pointer frame = render_frame(view);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("model_by_the_lake_") + GetParam().name));

    // Without the model the frame is the terrain's alone; where they differ the pixels are the stone's.
    view.flags |= _render_view_omit_models_flag;
    test::bitmap_pointer bare = render_frame(view);
    ASSERT_NE(bare, nullptr);
    int16_t collection = get_model_permutations(get_model_definition(get_model(model_index)->type))[0].collection_index;
    const byte *shading = get_shading_table(collection, 0, 0);
    ASSERT_NE(shading, nullptr);
    int32_t differing = 0, stone = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            uint32_t pixel = test::frame_pixel(frame.get(), x, y);
            if (pixel == test::frame_pixel(bare.get(), x, y)) continue;
            ++differing;
            for (int k = 1; k < 16; ++k) {
                uint32_t entry = 0;
                int size = GetParam().bit_depth == 32 ? 4 : 2;
                std::memcpy(&entry, shading + k * size, size_t(size)); // the stone greys, indexes 1 to 15
                if (pixel == entry) {
                    ++stone;
                    break;
                }
            }
        }
    }
    EXPECT_GT(differing, 500);
    EXPECT_EQ(stone, differing);
}

TEST_P(golden_models, a_local_sprite_by_the_lake_matches_its_reference)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_lake_map(), test::golden_sprite_tags()));
    ASSERT_TRUE(test::place_golden_local_sprite());

    view_data view = test::golden_lake_view();
    view.flags &= ~uint32_t(_render_view_omit_objects_flag);
    test::bitmap_pointer frame = render_frame(view);
    initialize_local_sprites_for_new_map();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("local_sprite_by_the_lake_") + GetParam().name));

    // The tree is small at this distance: it changes the frame only in its box on the centre line, 318..320 by
    // 224..230 (24 x 48 pixels at an eighth of a world unit each, 4851 units ahead).
    view.flags |= _render_view_omit_objects_flag;
    test::bitmap_pointer bare = render_frame(view);
    ASSERT_NE(bare, nullptr);
    int32_t inside = 0, outside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            if (test::frame_pixel(frame.get(), x, y) == test::frame_pixel(bare.get(), x, y)) continue;
            bool in_box = x >= 318 && x < 321 && y >= 224 && y < 231;
            (in_box ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 5);
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(models, golden_models, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
