// sprite_scene_fixture.h: object sprites on a loaded flat map with the demo scenery collection: a 640 x 480 view
// looking east along the middle row, the whole mesh as its region, and the surfaces and shadows one frame built.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "support/object_fixture.h"

namespace vesk::test {

class sprite_scene_fixture : public object_fixture {
protected:
    // The map's tags beside the demo scenery collection.
    virtual std::vector<content_tag> more_map_tags() const
    {
        return {};
    }
    void SetUp() override
    {
        object_fixture::SetUp();
        std::vector<content_tag> tags = more_map_tags();
        tags.push_back(make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "scenery", demo_scenery_collection()));
        ASSERT_TRUE(start_map(current_gameplay_version, flat_map(1, 1), tags));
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
        screen = nullptr;
        object_fixture::TearDown();
    }
    // Looking east along y = 16 cells from x = 4 cells, 600 up and a little down, or level from any other height.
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
    // A demo tree's sprite, sequence 0 and frame 0.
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
    // The frame's surfaces of one subtype, in list order.
    template <typename record> std::vector<record *> surfaces(uint16_t subtype) const
    {
        std::vector<record *> result;
        for (render_surface *s = list.first_surface; s; s = s->next_surface) {
            if (s->subtype == subtype) result.push_back(reinterpret_cast<record *>(s));
        }
        return result;
    }
    std::vector<render_rectangle *> rectangles() const
    {
        return surfaces<render_rectangle>(_surface_subtype_object_rectangle);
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

} // namespace vesk::test
