// render_objects_sprite_test.cpp: object sprites on a loaded map: the minimum distance, reflections and their shading
// permutations, media surface effects and shadows.

#include <gtest/gtest.h>

#include "shell/vesk.h"
#include "support/sprite_scene_fixture.h"

namespace vesk {
namespace {

class object_sprites : public test::sprite_scene_fixture {};

TEST_F(object_sprites, a_tree_in_front_is_one_sprite_with_a_shadow_and_none_within_34_units)
{
    int16_t index = tree(12 * 512, 16 * 512);
    build();
    auto sprites = rectangles();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->object_index, index);
    EXPECT_EQ(sprites[0]->collection_index, uint32_t(collection));
    EXPECT_EQ(sprites[0]->color_table_permutation, 0u);
    EXPECT_FALSE(sprites[0]->header.flags & _surface_reflection_flag);
    EXPECT_LT(sprites[0]->x0, 320);
    EXPECT_GT(sprites[0]->x1, 320);
    EXPECT_EQ(overlays(), 1);

    // 34 units or less in front of the viewer: nothing at all, shadow included.
    const world_point3d &p = get_object_data(index)->location.position;
    build(0, {p.x - 34, p.y, p.z});
    EXPECT_TRUE(rectangles().empty());
    EXPECT_EQ(overlays(), 0);
    build(0, {p.x - 40, p.y, p.z});
    EXPECT_EQ(rectangles().size(), 1u);
}

TEST_F(object_sprites, reflections_take_the_reflection_variant_of_the_permutation)
{
    int16_t index = tree(12 * 512, 16 * 512);
    get_mesh_cell(12, 16)->flags |= _mesh_cell_has_reflection_flag;
    struct row {
        uint8_t permutation;
        uint32_t reflected;
    } rows[] = {{0, 3}, {_shading_table_stone, 5}, {_shading_table_paralyzed, 6}};
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.permutation));
        get_object_data(index)->color_table_permutation = r.permutation;
        build();
        auto sprites = rectangles();
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_EQ(sprites[0]->color_table_permutation, r.permutation);
        EXPECT_TRUE(sprites[1]->header.flags & _surface_reflection_flag);
        EXPECT_EQ(sprites[1]->color_table_permutation, r.reflected);
        EXPECT_EQ(overlays(), 1); // a reflection casts no shadow of its own
    }
    build(_render_view_omit_reflections_flag);
    EXPECT_EQ(rectangles().size(), 1u);

    // A media surface effect shows only as a reflection, neither flipped nor tinted.
    get_object_data(index)->flags |= _object_is_media_surface_effect_flag;
    get_object_data(index)->color_table_permutation = 0;
    build();
    auto sprites = rectangles();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_TRUE(sprites[0]->header.flags & _surface_reflection_flag);
    EXPECT_EQ(sprites[0]->color_table_permutation, 0u);
}

TEST_F(object_sprites, local_sprites_draw_until_7_ticks_after_a_delayed_removal)
{
    world_location3d location = {};
    location.position = {12 * 512, 16 * 512, 0};
    new_local_sprite(&location, collection, 0);
    build();
    auto sprites = rectangles();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->object_index, NONE);
    // Fading out at phase 0 of a period of 1: through the table, at transparency 0.
    EXPECT_EQ(sprites[0]->header.transparency, 0);
    EXPECT_TRUE(sprites[0]->header.flags & _surface_transparent_flag);

    int32_t saved = game_.local_time;
    game_.local_time = 100;
    remove_local_sprites(_remove_local_sprites_delayed);
    game_.local_time = 108;
    build();
    EXPECT_TRUE(rectangles().empty());
    game_.local_time = saved;
    initialize_local_sprites_for_new_map();
}

} // namespace
} // namespace vesk
