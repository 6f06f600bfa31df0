// golden_models_test.cpp: a textured model standing by a lake, drawn in software with the terrain at 555, 565 and
// 32 bits, against reference frames; the model's pixels are its texture's shading-table entries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/model_writer.h"
#include "foundation/definitions.h"
#include "graphics/shapes.h"
#include "render/render_objects.h"
#include "support/golden_frames.h"
#include "support/model_fixture.h"
#include "world/models.h"

namespace vesk {
namespace {

constexpr tag TEXTURES_REFERENCE_TAG = make_tag("tex0");
constexpr tag TOWER_TAG = make_tag("towr");

// 32 x 32 flat cells with a round lake around cell (8, 24).
content_map lake_map()
{
    content_map map = test::flat_map(1, 1);
    map.terrain.assign(32 * 32, 0x66);
    map.media_heights.assign(32 * 32, 0);
    map.media_triangles.assign(32 * 32, 0);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            double lake = std::sqrt(double((x - 8) * (x - 8) + (y - 24) * (y - 24)));
            if (lake < 5.0) map.heights[size_t(y * 32 + x)] = int16_t(-(5.0 - lake) * 80.0);
        }
    }
    for (int32_t y = 0; y + 1 < 32; ++y) {
        for (int32_t x = 0; x + 1 < 32; ++x) {
            size_t i = size_t(y * 32 + x);
            if (map.heights[i] < 0 && map.heights[i + 1] < 0 && map.heights[i + 32] < 0 && map.heights[i + 33] < 0)
                map.media_triangles[i] = _content_first_triangle_media | _content_second_triangle_media;
        }
    }
    set_content_map_lighting(&map.header);
    return map;
}

std::vector<content_tag> tower_tags()
{
    content_geometry tower = content_box_geometry(2, 2, 900, TEXTURES_REFERENCE_TAG);
    tower.materials = {{"stone", DEMO_STONE_SEQUENCE}};
    content_model model = content_model_over_cells(TOWER_TAG, 2, 2, _mesh_cell_is_impassable_walking_flag);
    model.permutations[0].permutations[0] = 0;
    return {make_collection_tag(DEMO_MODEL_TEXTURE_COLLECTION_TAG, "model textures", demo_model_texture_collection()),
        make_collection_reference_tag(TEXTURES_REFERENCE_TAG, "model textures", DEMO_MODEL_TEXTURE_COLLECTION_TAG),
        make_geometry_tag(TOWER_TAG, "tower", tower), make_model_tag(TOWER_TAG, "tower", model)};
}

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
    ASSERT_TRUE(load_scene(lake_map(), tower_tags()));
    test::initialize_models_once();
    initialize_models_for_new_map();
    models_started = true;
    new_model_data data = {get_model_definition_index(TOWER_TAG), 0, {3 * 512, 16 * 512, 0}, test::IDENTITY_YAW,
        test::UPRIGHT_PITCH, NONE};
    int16_t model_index = new_model(&data);
    ASSERT_NE(model_index, NONE);
    get_model(model_index)->flags |= _model_has_reflection_flag;

    view_data view = test::golden_view({4096, 2048, 2600}, 16384, 59500, false);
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
    std::vector<content_tag> tags = {
        make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "scenery", demo_scenery_collection())};
    ASSERT_TRUE(load_scene(lake_map(), tags));
    int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_SCENERY_COLLECTION_TAG, true, false);
    ASSERT_NE(collection, NONE);
    initialize_local_sprites_for_new_map();
    world_location3d location = {};
    location.position = {4096, 6144, 0};
    new_local_sprite(&location, collection, 0); // the first tree

    view_data view = test::golden_view({4096, 2048, 2600}, 16384, 59500, false);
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
