// effects_fixture.h: a map with the object table, local projectiles, mesh effects and lightning, the effects
// collection and its reference; a trip-wire on the synchronised generator; a view of the map
// for the frame paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/effect_writer.h"
#include "content/local_projectile_writer.h"
#include "graphics/bitmaps.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_scene.h"
#include "support/object_fixture.h"
#include "world/lightning.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/mesh_effects.h"
#include "world/random.h"

namespace vesk::test {

inline constexpr tag EFFECTS_COLLECTION_TAG = make_tag("fxc0");
inline constexpr tag EFFECTS_REFERENCE_TAG = make_tag("fxr0");

// Counts the draws of vesk_random while it lives; a frame path must leave the count at 0.
class vesk_random_trip_wire {
public:
    vesk_random_trip_wire()
    {
        draws() = 0;
        set_vesk_random_draw_hook([] { ++draws(); });
    }
    ~vesk_random_trip_wire() { set_vesk_random_draw_hook(nullptr); }
    int32_t count() const { return draws(); }

private:
    static int32_t &draws()
    {
        static int32_t count = 0;
        return count;
    }
};


class effects_fixture : public object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        initialize_objects_once();
        screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override
    {
        std::free(screen);
        object_fixture::TearDown();
    }

    // The map with the effects collection and any extra tags, the three effect modules started on it.
    ::testing::AssertionResult start(std::vector<content_tag> extra = {}, const content_map &map = flat_map(1, 1),
        int32_t version = GAMEPLAY_VERSION_180)
    {
        extra.push_back(make_collection_tag(EFFECTS_COLLECTION_TAG, "effects", effects_collection()));
        extra.push_back(make_collection_reference_tag(EFFECTS_REFERENCE_TAG, "effects", EFFECTS_COLLECTION_TAG));
        // The mesh fixture's load starts the effects with the local projectiles, before the mesh.
        return start_map(version, map, std::move(extra));
    }

    static int16_t index_of(definition_globals *kind, tag subgroup)
    {
        return try_definition_tag_to_index(kind, subgroup, true, false);
    }

    // A view of the fixture's 640 by 480 screen from a point looking along yaw, pitched by pitch.
    view_data view_from(world_point3d position, angle yaw, angle pitch)
    {
        view_data view = {};
        view.screen = screen;
        view.resolution_width = 640;
        view.resolution_height = 480;
        view.half_resolution_width = 320;
        view.half_resolution_height = 240;
        view.tan_half_fov = 0.5f;
        view.location.position = position;
        view.location.yaw = yaw;
        view.location.pitch = pitch;
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
        return view;
    }

    // One frame's scene: the region, then every builder in the scene's order into the fixture's list.
    void draw_frame(view_data *view)
    {
        clear_scene_surfaces();
        view->region = build_mesh_region(view);
        new_surface_list(&list);
        build_scene(view, &list);
    }
    // The sprite rectangles in the list.
    std::vector<const render_rectangle *> rectangles() const
    {
        std::vector<const render_rectangle *> found;
        for (const render_surface *surface = list.first_surface; surface; surface = surface->next_surface) {
            if (surface->type == _surface_type_rectangle && surface->subtype == _surface_subtype_object_rectangle)
                found.push_back(reinterpret_cast<const render_rectangle *>(surface));
        }
        return found;
    }

    static std::vector<scene_surface> surfaces_of_kind(int16_t kind)
    {
        std::vector<scene_surface> found;
        for (int32_t i = 0; i < get_scene_surface_count(); ++i) {
            if (get_scene_surface(i)->kind == kind) found.push_back(*get_scene_surface(i));
        }
        return found;
    }

    bitmap_data *screen = nullptr;
    render_surface_list list = {};
};

} // namespace vesk::test
