// render_objects_sprite_test.cpp: object sprites on a loaded map: the minimum distance, reflections and their shading
// permutations, media surface effects and shadows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "shell/vesk.h"
#include "support/object_fixture.h"

namespace vesk {
namespace {

class object_sprites : public test::object_fixture {
protected:
    void SetUp() override
    {
        test::object_fixture::SetUp();
        ASSERT_TRUE(start_map(current_gameplay_version, test::flat_map(1, 1),
            {make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "scenery", demo_scenery_collection())}));
        collection = try_definition_tag_to_index(&collection_definitions, DEMO_SCENERY_COLLECTION_TAG, true, false);
        ASSERT_NE(collection, NONE);
        screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
        spans.assign(33, mesh_span{0, 32});
        region = {};
        region.y0 = 0;
        region.y1 = 32;
        region.spans = spans.data();
        saved_mode = global_maps_mode;
        global_maps_mode = _maps_mode_volatile;
        initialize_local_sprites_for_new_map();
    }
    void TearDown() override
    {
        global_maps_mode = saved_mode;
        std::free(screen);
        test::object_fixture::TearDown();
    }
    // Looking east along y = 16 cells from x = 4 cells, 600 up, a little down.
    void build(uint32_t flags = 0, world_point3d eye = {4 * 512, 16 * 512, 600})
    {
        view = {};
        view.screen = screen;
        view.flags = flags;
        view.resolution_width = 640;
        view.resolution_height = 480;
        view.half_resolution_width = 320;
        view.half_resolution_height = 240;
        view.tan_half_fov = 0.5f;
        view.location.position = eye;
        view.location.yaw = 0;
        view.location.pitch = eye.z == 600 ? angle(65536 - 2000) : angle(0);
        view.tick_count = 1;
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
        new_render_scene(0);
        new_surface_list(&list);
        view.main_surface_list = &list;
        build_objects_surface_list(&view, &region);
    }
    int16_t tree(world_distance x, world_distance y)
    {
        new_object_data data = at(x, y, 0);
        data.collection_index = collection;
        int16_t index = new_object(&data);
        object_data *object = get_object_data(index);
        object->shape_sequence_index = 0;
        object->shape_frame_index = 0;
        object->geometry_index = NONE;
        return index;
    }
    std::vector<render_rectangle *> rectangles() const
    {
        std::vector<render_rectangle *> result;
        for (render_surface *s = list.first_surface; s; s = s->next_surface) {
            if (s->subtype == _surface_subtype_object_rectangle)
                result.push_back(reinterpret_cast<render_rectangle *>(s));
        }
        return result;
    }
    int overlays() const
    {
        int count = 0;
        for (render_map_overlay *o = view.shadow_map_overlays; o; o = o->next_map_overlay) ++count;
        return count;
    }

    int16_t collection = NONE;
    bitmap_data *screen = nullptr;
    std::vector<mesh_span> spans;
    mesh_region region = {};
    render_surface_list list = {};
    view_data view = {};
    int16_t saved_mode = 0;
};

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
