// sprite_scene_fixture.h: object sprites on a loaded flat map with the demo scenery collection: a 640 x 480 view
// looking east along the middle row, the whole mesh as its region, and the surfaces and shadows one frame built.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "graphics/shapes.h"
#include "support/object_fixture.h"
#include "support/object_scene.h"

namespace vesk::test {

class sprite_scene_fixture : public object_fixture {
protected:
    // The map's tags beside the demo scenery collection.
    virtual std::vector<content_tag> more_map_tags() const { return {}; }
    void SetUp() override
    {
        object_fixture::SetUp();
        std::vector<content_tag> tags = more_map_tags();
        tags.push_back(make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "scenery", demo_scenery_collection()));
        ASSERT_TRUE(start_map(current_gameplay_version, flat_map(1, 1), tags));
        collection = try_definition_tag_to_index(&collection_definitions, DEMO_SCENERY_COLLECTION_TAG, true, false);
        ASSERT_NE(collection, NONE);
        ASSERT_TRUE(scene.start());
    }
    void TearDown() override
    {
        scene.end();
        object_fixture::TearDown();
    }
    // Looking east along y = 16 cells from x = 4 cells, 600 up and a little down, or level from any other height.
    void build(uint32_t flags = 0, world_point3d eye = {4 * 512, 16 * 512, 600})
    {
        world_location3d location = {};
        location.position = eye;
        location.pitch = eye.z == 600 ? angle(65536 - 2000) : angle(0);
        view = build_object_scene(scene.screen, flags, location, &scene.region, &list);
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
        return surfaces_of<record>(list, subtype);
    }
    std::vector<render_rectangle *> rectangles() const
    {
        return surfaces<render_rectangle>(_surface_subtype_object_rectangle);
    }
    int overlays() const { return count_overlays(view.shadow_map_overlays); }

    int16_t collection = NONE;
    object_scene_setting scene;
    render_surface_list list = {};
    view_data view = {};
};

} // namespace vesk::test
