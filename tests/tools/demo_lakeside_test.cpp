// demo_lakeside_test.cpp: the demo map's pool in the main menu's first view: what stands by it is reflected, the
// tree in its shallows stands half in the water, the torch and the cart turn like units, the torch lights the ground
// and the cart shades it, the torch's glow pulses.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_lakeside.h"
#include "content/demo_scenery.h"
#include "graphics/shapes.h"
#include "support/scenery_fixture.h"
#include "world/models.h"

namespace vesk {
namespace {

// Starts the demo map before each test and checks the scenery round its pool. The setup writes the
// map's tags first and then starts the map from them; if either assertion fails, the test body
// does not run. The tests find scenery through one shared helper, which goes from markers to the
// objects placed from them, and then follow those objects to mesh cells, sequences, shadow maps
// and bitmaps. They compare flags, heights and indexes in the loaded data, not drawn pixels, and
// none relies on what another test found.
class demo_lakeside : public test::scenery_fixture {
protected:
    void SetUp() override
    {
        scenery_fixture::SetUp();
        ASSERT_TRUE(write_tags_alone(test::demo_map_and_collection_tags()));
        ASSERT_TRUE(start_written(true, DEMO_MAP_TAG));
    }
    // The objects placed from the scenery markers of a definition, in marker order.
    static std::vector<object_data *> placed(tag scenery_tag)
    {
        std::vector<object_data *> objects;
        // The loop stops at the first index for which scenery_marker gives null, so no count is
        // taken beforehand.
        for (int32_t i = 0; marker_data *marker = scenery_marker(i); ++i) {
            const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
            // The tag is on the palette entry, so each marker is matched through its palette
            // index. A marker whose data_index is NONE has no object to look up and is left out,
            // which makes the sizes checked by the tests counts of placed objects, not of markers.
            if (entry && entry->tag == scenery_tag && marker->data_index != NONE)
                objects.push_back(get_object_data(marker->data_index));
        }
        return objects;
    }
};

TEST_F(demo_lakeside, the_pool_reflects_the_tower_on_its_shore_and_a_tree_stands_half_in_it)
{
    // Counts the water cells in the square of 9 by 9 cells centred on the pool; dry cells in it
    // are skipped, not failed.
    int32_t water = 0;
    for (int32_t y = DEMO_POOL_Y - 4; y <= DEMO_POOL_Y + 4; ++y) {
        for (int32_t x = DEMO_POOL_X - 4; x <= DEMO_POOL_X + 4; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            // Any one bit of the mask is enough to count the cell as water.
            if (!(cell->flags & _mesh_cell_triangles_are_media_flags)) continue;
            ++water;
            EXPECT_TRUE(cell->flags & _mesh_cell_has_reflection_flag) << x << ", " << y;
            EXPECT_EQ(cell->media_height, 200);
        }
    }
    // Without this minimum the checks inside the loop would pass on a map with no water at all.
    EXPECT_GE(water, 12);
    // A cell away from the pool must lack the flag, or a map that marked every cell as reflecting
    // would pass too.
    EXPECT_FALSE(get_mesh_cell(8, 8)->flags & _mesh_cell_has_reflection_flag);

    // The tower is reflected; the building, far from any reflecting cell, is not.
    int16_t tower = get_model_index_from_mesh_cell(DEMO_LAKESIDE_TOWER_X, DEMO_LAKESIDE_TOWER_Y);
    ASSERT_NE(tower, NONE);
    EXPECT_TRUE(get_model(tower)->flags & _model_has_reflection_flag);
    int16_t building = get_model_index_from_mesh_cell(28, 21);
    ASSERT_NE(building, NONE);
    // Two different models are needed here: the same one could not both have the reflection flag
    // and lack it.
    EXPECT_NE(building, tower);
    EXPECT_FALSE(get_model(building)->flags & _model_has_reflection_flag);

    // One of the lakeside's trees stands in a water cell with its foot under the water line and its top above it.
    int32_t half_in = 0;
    for (const object_data *tree : placed(DEMO_LAKESIDE_TREE_SCENERY_TAG)) {
        const world_point3d &p = tree->location.position;
        // Dividing by WORLD_ONE turns a world position into the column and row of the cell that
        // holds it.
        const mesh_cell *cell = get_mesh_cell(p.x / WORLD_ONE, p.y / WORLD_ONE);
        if (!(cell->flags & _mesh_cell_triangles_are_media_flags)) continue;
        EXPECT_LT(p.z, cell->media_height);
        EXPECT_GT(p.z + tree->height1, cell->media_height);
        ++half_in;
    }
    // Exactly one: a second tree in the water fails the test just as none does.
    EXPECT_EQ(half_in, 1);
}

TEST_F(demo_lakeside, its_scenery_stands_on_its_ground_on_reflecting_cells_drawn_large_enough_to_read_by_the_tower)
{
    struct row {
        tag scenery;
        size_t count;
    } rows[] = {{DEMO_LAKESIDE_TREE_SCENERY_TAG, 5}, {DEMO_TORCH_SCENERY_TAG, 1}, {DEMO_TORCH_GLOW_SCENERY_TAG, 1},
        {DEMO_CART_SCENERY_TAG, 1}};
    for (const row &r : rows) {
        std::vector<object_data *> objects = placed(r.scenery);
        // A wrong count ends the test here, which also keeps the [0] lookups further down from
        // reading an empty list.
        ASSERT_EQ(objects.size(), r.count);
        for (const object_data *object : objects) {
            const world_point3d &p = object->location.position;
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            EXPECT_EQ(object->scale, DEMO_LAKESIDE_SCALE);
            const world_point2d foot = {p.x, p.y};
            // The height is compared with the land, not the water surface: the tree in the pool
            // has its foot below the water line and must still pass. One unit of difference is
            // allowed.
            EXPECT_NEAR(p.z, get_mesh_height(&foot, _land_height), 1);
            EXPECT_TRUE(get_mesh_cell(p.x / WORLD_ONE, p.y / WORLD_ONE)->flags & _mesh_cell_has_reflection_flag);
        }
    }
    // The trees stand a good part of the tower's height; the glow hangs on its torch.
    for (const object_data *tree : placed(DEMO_LAKESIDE_TREE_SCENERY_TAG)) {
        EXPECT_GE(tree->height1, DEMO_LAKESIDE_TOWER_HEIGHT / 2);
        EXPECT_LT(tree->height1, DEMO_LAKESIDE_TOWER_HEIGHT);
    }
    // Taking the first of each is enough, as the table above has already required exactly one
    // torch and one glow.
    const object_data *torch = placed(DEMO_TORCH_SCENERY_TAG)[0], *glow = placed(DEMO_TORCH_GLOW_SCENERY_TAG)[0];
    EXPECT_EQ(glow->location.position.x, torch->location.position.x);
    EXPECT_EQ(glow->location.position.y, torch->location.position.y);
    EXPECT_EQ(glow->location.position.z, torch->location.position.z);
    EXPECT_EQ(glow->scale, torch->scale);
}

TEST_F(demo_lakeside, the_torch_and_the_cart_turn_like_units_the_torch_lighting_the_ground_the_cart_shading_it)
{
    struct row {
        tag scenery;
        int16_t sequence, frames;
        bool light;
    } rows[] = {{DEMO_TORCH_SCENERY_TAG, DEMO_TORCH_SEQUENCE, 2, true},
        {DEMO_CART_SCENERY_TAG, DEMO_CART_SEQUENCE, 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.sequence);
        std::vector<object_data *> objects = placed(r.scenery);
        ASSERT_EQ(objects.size(), 1u);
        const object_data *object = objects[0];
        int16_t collection = object->shape_collection_index;
        sequence_data *sequence = get_sequence(collection, object->shape_sequence_index);
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(object->shape_sequence_index, r.sequence);
        EXPECT_EQ(sequence->number_of_views, 8);
        EXPECT_FALSE(sequence->flags & _sequence_has_no_rotation_flag);
        // Fatal on a mismatch, because r.frames bounds the loop below and a shorter sequence would
        // be asked for frames it does not have.
        ASSERT_EQ(sequence->frames_per_view, r.frames);
        for (int16_t f = 0; f < r.frames; ++f) {
            sequence_frame_data *frame = get_sequence_frame(sequence, collection, r.sequence, f);
            ASSERT_NE(frame, nullptr);
            shadow_map_data *map = get_shadow_map(collection, frame->shadow_map_index);
            ASSERT_NE(map, nullptr);
            // The masked value is the flag's own bit, which need not equal 1, so it is made a bool
            // before it is compared with r.light.
            EXPECT_EQ(bool(map->flags & _shadow_is_light_map_flag), r.light);
            // Views 5 to 7 show views 3 to 1 mirrored.
            for (int16_t view = 5; view < 8; ++view) {
                // The partner of a view is 8 minus its number: 5 pairs with 3, 6 with 2 and 7 with
                // 1. Views 0 and 4 have no partner and are not compared. Equal bitmap indexes show
                // that a pair shares one picture; the mirroring itself is not checked here.
                EXPECT_EQ(get_sequence_bitmap_index(collection, r.sequence, view, f),
                    get_sequence_bitmap_index(collection, r.sequence, int16_t(8 - view), f));
            }
        }
    }
}

TEST_F(demo_lakeside, the_torch_s_glow_is_a_transparent_halo_whose_transparency_cycles)
{
    std::vector<object_data *> glows = placed(DEMO_TORCH_GLOW_SCENERY_TAG);
    ASSERT_EQ(glows.size(), 1u);
    const object_data *glow = glows[0];
    EXPECT_EQ(glow->transfer_mode, _transfer_mode_transparent_cycle);
    // The mode is set on the object along with a period, and both are checked, the period having
    // to be above zero.
    EXPECT_GT(glow->transfer_period, 0);
    sequence_data *sequence = get_sequence(glow->shape_collection_index, glow->shape_sequence_index);
    ASSERT_NE(sequence, nullptr);
    sequence_frame_data *frame = get_sequence_frame(sequence, glow->shape_collection_index, glow->shape_sequence_index,
        0);
    ASSERT_NE(frame, nullptr);
    // The frame leads to its picture through a list of indexes, one for each view; the first view
    // of frame 0 stands for the whole glow here.
    bitmap_instance_data *halo = get_bitmap_instance(glow->shape_collection_index,
        sequence_frame_view_indexes(frame)[0]);
    ASSERT_NE(halo, nullptr);
    EXPECT_TRUE(halo->flags & _bitmap_instance_transparent_flag);
}

} // namespace
} // namespace vesk
