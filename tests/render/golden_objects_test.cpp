// golden_objects_test.cpp: objects in the software frame at 555, 565 and 32 bits against reference frames: a tree
// standing in a shallow lake, split at the water line; the tower's reflection across the lake; a falling barrel and
// its smoke in flight. Each has probe pixels worked out from the camera by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "content/demo_projectiles.h"
#include "graphics/shapes.h"
#include "render/render_models.h"
#include "support/golden_lake_scenes.h"
#include "world/objects.h"

namespace vesk {
namespace {

// The lake a quarter as deep: a tree 60 units tall stands in it with its top out of the water.
content_map shallow_lake_map()
{
    content_map map = test::golden_lake_map();
    for (int16_t &height : map.heights) height = int16_t(height / 4);
    return map;
}

class golden_objects : public test::golden_frame_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void TearDown() override
    {
        if (models_started) dispose_models_from_old_map();
        test::golden_frame_fixture::TearDown();
    }
    // A sprite object of a collection's sequence, frame 0, at a point.
    static int16_t place(tag collection_tag, int16_t owner, int16_t sequence, world_point3d position, int16_t frame = 0)
    {
        int16_t collection = try_definition_tag_to_index(&collection_definitions, collection_tag, true, false);
        if (collection == NONE) return NONE;
        new_object_data data = {};
        data.type = NONE;
        data.owner = owner;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = position;
        data.collection_index = collection;
        int16_t index = new_object(&data);
        if (index == NONE) return NONE;
        // The sequence gives the object its height, which the media rules compare with the surface.
        set_object_shape(index, sequence, SHORT_FIXED_ONE, _transfer_mode_none, 0, _ignore_duplicate_sequences_flag,
            false);
        object_data *object = get_object_data(index);
        object->location.position = position;
        object->shape_frame_index = uint8_t(frame);
        object->geometry_index = NONE;
        return index;
    }
    // The frame with and without the objects (or models) the flag omits.
    void render_both(view_data view, uint32_t omit, test::bitmap_pointer *with, test::bitmap_pointer *without)
    {
        view.flags &= ~omit;
        *with = render_frame(view);
        view.flags |= omit;
        *without = render_frame(view);
    }
    bool is_entry_of(uint32_t pixel, const byte *table, int first, int count) const
    {
        int size = GetParam().bit_depth == 32 ? 4 : 2;
        for (int k = first; k < first + count; ++k) {
            uint32_t entry = 0;
            std::memcpy(&entry, table + k * size, size_t(size));
            if (pixel == entry) return true;
        }
        return false;
    }
    bool models_started = false;
};

TEST_P(golden_objects, a_tree_in_the_lake_is_split_at_the_water_line)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(shallow_lake_map(), test::golden_sprite_tags()));
    world_point2d foot = {4352, 10496};
    int16_t tree = place(DEMO_SCENERY_COLLECTION_TAG, _object_is_scenery, 0,
        {foot.x, foot.y, get_mesh_height(&foot, _land_height)});
    ASSERT_NE(tree, NONE);

    view_data view = test::golden_view({4352, 10496 - 600, 120}, 16384, 0, false);
    test::bitmap_pointer frame, bare;
    render_both(view, _render_view_omit_objects_flag, &frame, &bare);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("tree_half_in_the_lake_") + GetParam().name));

    // 600 units ahead at 640 / 600 pixels a unit, the eye 120 up: the water line (z 0) is row 240 + 120 x 16 / 15 =
    // 368. The tree (30 units wide, 60 tall) stands on the lake bed at about -28: columns 304..336, rows 334..398.
    // Above the line it is drawn opaque in its greens and browns; below it only faintly, over the water.
    const byte *shading = get_shading_table(get_object_data(tree)->shape_collection_index, 0, 0);
    ASSERT_NE(shading, nullptr);
    int32_t opaque_above = 0, faint_below = 0, opaque_below = 0, outside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            uint32_t pixel = test::frame_pixel(frame.get(), x, y);
            if (pixel == test::frame_pixel(bare.get(), x, y)) continue;
            if (x < 302 || x > 338 || y < 332 || y > 400) {
                ++outside;
                continue;
            }
            bool opaque = is_entry_of(pixel, shading, 1, BROWN + RAMP - 1);
            if (y < 367) opaque_above += opaque;
            if (y > 369) (opaque ? opaque_below : faint_below)++;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(opaque_above, 400);
    EXPECT_GT(faint_below, 50);
    EXPECT_EQ(opaque_below, 0);
    // Probes: the crown's middle above the line in green, the trunk below it faint, and the water beside the tree.
    EXPECT_TRUE(is_entry_of(test::frame_pixel(frame.get(), 320, 350), shading, GREEN, RAMP));
    EXPECT_NE(test::frame_pixel(frame.get(), 320, 385), test::frame_pixel(bare.get(), 320, 385));
    EXPECT_FALSE(is_entry_of(test::frame_pixel(frame.get(), 320, 385), shading, 1, BROWN + RAMP - 1));
    EXPECT_EQ(test::frame_pixel(frame.get(), 296, 385), test::frame_pixel(bare.get(), 296, 385));
}

TEST_P(golden_objects, the_tower_is_reflected_in_the_lake)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_lake_map(), test::golden_tower_tags()));
    test::initialize_models_once();
    initialize_models_for_new_map();
    models_started = true;
    ASSERT_NE(test::place_golden_tower(), NONE);
    // The lake reflects at half opacity, as the demo's water does.
    ASSERT_NE(map_media_definition(), nullptr);
    const_cast<media_definition *>(map_media_definition())->reflection_transparency = 0x8000;

    view_data view = test::golden_view({2304, 31 * 512, 600}, 49152, 0, false);
    test::bitmap_pointer frame, bare;
    render_both(view, _render_view_omit_models_flag, &frame, &bare);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("tower_reflected_in_the_lake_") + GetParam().name));

    // Looking south across the lake from 6656 units north of the tower's near face (640 / 6656 pixels a unit at
    // that face), the eye 600 up over x 2304, a quarter of the tower's width from its east side: its face spans rows
    // 240 - 300 x 0.096 = 211 to 240 + 600 x 0.096 = 298 and columns 295..394 (east to the left). Its reflection
    // hangs from the water line: the mirrored face's point 300 under the surface is at row 240 + 900 x 0.096 = 326.
    int16_t collection = get_model_permutations(get_model_definition(get_model(0)->type))[0].collection_index;
    const byte *stone = get_shading_table(collection, 0, 0);
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(is_entry_of(test::frame_pixel(frame.get(), 320, 250), stone, 1, 15));
    EXPECT_NE(test::frame_pixel(frame.get(), 320, 326), test::frame_pixel(bare.get(), 320, 326));
    // In the reflection the stone is blended half and half with the water, so no pixel there is a stone entry.
    int32_t reflected = 0, opaque = 0;
    for (int16_t y = 310; y < 360; ++y) {
        for (int16_t x = 300; x < 360; ++x) {
            uint32_t pixel = test::frame_pixel(frame.get(), x, y);
            if (pixel == test::frame_pixel(bare.get(), x, y)) continue;
            ++reflected;
            opaque += is_entry_of(pixel, stone, 1, 15);
        }
    }
    EXPECT_GT(reflected, 1000);
    EXPECT_EQ(opaque, 0);
    // Above the tower and beyond its reflection the frame is the bare one.
    EXPECT_EQ(test::frame_pixel(frame.get(), 320, 200), test::frame_pixel(bare.get(), 320, 200));
    EXPECT_EQ(test::frame_pixel(frame.get(), 320, 400), test::frame_pixel(bare.get(), 320, 400));
}

TEST_P(golden_objects, a_barrel_and_its_smoke_in_flight_are_sprites)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_lake_map(),
        {make_collection_tag(DEMO_PROJECTILE_COLLECTION_TAG, "projectiles", demo_projectile_collection())}));
    int16_t barrel = place(DEMO_PROJECTILE_COLLECTION_TAG, _object_is_projectile, _demo_barrel_sequence,
        {24 * 512, 8 * 512, 200});
    int16_t puff = place(DEMO_PROJECTILE_COLLECTION_TAG, _object_is_projectile, _demo_puff_sequence,
        {24 * 512 + 40, 8 * 512, 240}, 3);
    ASSERT_NE(barrel, NONE);
    ASSERT_NE(puff, NONE);
    get_object_data(barrel)->location.velocity = {0, 0, -8};

    view_data view = test::golden_view({24 * 512, 8 * 512 - 300, 200}, 16384, 0, false);
    test::bitmap_pointer frame, bare;
    render_both(view, _render_view_omit_objects_flag, &frame, &bare);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(matches_golden(frame.get(), std::string("projectile_in_flight_") + GetParam().name));

    // 300 units ahead at eye height, 32 / 15 pixels a unit. The barrel (15 x 20 units, its foot a unit above its
    // point) spans columns 304..336 and rows 202..242; the smoke, 40 units east and 40 up, is centred on column
    // 320 + 40 x 32 / 15 = 405 and row 240 - 40 x 32 / 15 = 155, 17 pixels in radius at its fourth frame.
    const byte *shading = get_shading_table(get_object_data(barrel)->shape_collection_index, 0, 0);
    ASSERT_NE(shading, nullptr);
    int32_t in_barrel = 0, in_puff = 0, outside = 0;
    for (int16_t y = 0; y < frame->height; ++y) {
        for (int16_t x = 0; x < frame->width; ++x) {
            uint32_t pixel = test::frame_pixel(frame.get(), x, y);
            if (pixel == test::frame_pixel(bare.get(), x, y)) continue;
            if (x >= 302 && x <= 338 && y >= 200 && y <= 244) {
                in_barrel += is_entry_of(pixel, shading, BROWN, 2 * RAMP);
            } else if (std::abs(x - 405) <= 19 && std::abs(y - 155) <= 19) {
                in_puff += is_entry_of(pixel, shading, GREY, RAMP - 1);
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(in_barrel, 600);
    EXPECT_GT(in_puff, 300);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(is_entry_of(test::frame_pixel(frame.get(), 320, 225), shading, BROWN, RAMP));
    EXPECT_TRUE(is_entry_of(test::frame_pixel(frame.get(), 405, 155), shading, GREY, RAMP - 1));
    EXPECT_EQ(test::frame_pixel(frame.get(), 360, 225), test::frame_pixel(bare.get(), 360, 225));
}

INSTANTIATE_TEST_SUITE_P(objects, golden_objects, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
