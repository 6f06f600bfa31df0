// model_fixture.h: maps with geometries and models, built with the content writer and loaded through the engine's
// own map start: the cube, the wall and the building the model tests stand on their maps.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/model_writer.h"
#include "support/mesh_fixture.h"
#include "world/geometry.h"
#include "world/model_collision.h"
#include "world/models.h"

namespace vesk::test {

// The facing that leaves geometry axes on world axes: forward (16384, 0, 0), up (0, 0, 16384).
inline constexpr angle IDENTITY_YAW = 16384;
inline constexpr angle UPRIGHT_PITCH = 49152;

inline constexpr tag CUBE_GEOMETRY_TAG = make_tag("cube");
inline constexpr tag CUBE_MODEL_TAG = make_tag("cube");
inline constexpr tag WALL_GEOMETRY_TAG = make_tag("wall");
inline constexpr tag WALL_MODEL_TAG = make_tag("wall");
inline constexpr tag BUILDING_GEOMETRY_TAG = make_tag("bldg");
inline constexpr tag BUILDING_MODEL_TAG = make_tag("bldg");

// A cube of one cell, 512 high, with its corner on the placement origin.
inline content_geometry unit_cube_geometry()
{
    return content_box_geometry(1, 1, 512, DEMO_MEDIA_COLLECTION_REFERENCE_TAG);
}

// A wall four cells long, one thick, 768 high.
inline content_geometry wall_geometry()
{
    return content_box_geometry(4, 1, 768, DEMO_MEDIA_COLLECTION_REFERENCE_TAG);
}

// A building of 2 × 2 cells whose ninth vertex, at (1024, 0, 300) in geometry space, deforms the mesh.
inline content_geometry building_geometry()
{
    content_geometry geometry = content_box_geometry(2, 2, 1024, DEMO_MEDIA_COLLECTION_REFERENCE_TAG);
    geometry.vertices.push_back({1024, 0, 300});
    return geometry;
}

inline content_model building_model()
{
    content_model model = content_model_over_cells(BUILDING_GEOMETRY_TAG, 2, 2, _model_mesh_cell_replaces_mesh_flag);
    model.vertex_flags.assign(9, 0);
    model.vertex_flags[8] = _vertex_deforms_mesh_flag;
    return model;
}

inline std::vector<content_tag> standard_model_tags()
{
    return {make_geometry_tag(CUBE_GEOMETRY_TAG, "cube", unit_cube_geometry()),
        make_model_tag(CUBE_MODEL_TAG, "cube",
            content_model_over_cells(CUBE_GEOMETRY_TAG, 1, 1, _mesh_cell_is_impassable_walking_flag)),
        make_geometry_tag(WALL_GEOMETRY_TAG, "wall", wall_geometry()),
        make_model_tag(WALL_MODEL_TAG, "wall",
            content_model_over_cells(WALL_GEOMETRY_TAG, 4, 1, _mesh_cell_is_impassable_flying_flag)),
        make_geometry_tag(BUILDING_GEOMETRY_TAG, "building", building_geometry()),
        make_model_tag(BUILDING_MODEL_TAG, "building", building_model())};
}

inline void initialize_models_once()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    initialize_world_subsystems_once();
    initialize_models();
}

class model_fixture : public mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        initialize_models_once();
    }
    void TearDown() override
    {
        unload_models();
        mesh_fixture::TearDown();
    }
    // A flat 32 × 32 map at height 0 with the standard models and any extra tags, loaded, with no model placed.
    bool load_models(content_map map = flat_map(1, 1), std::vector<content_tag> extra = {},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        current_gameplay_version = version;
        std::vector<content_tag> tags = standard_model_tags();
        for (content_tag &t : extra) tags.push_back(std::move(t));
        if (!write_map(map, tags)) return false;
        if (!load()) return false;
        initialize_models_for_new_map();
        models_loaded = true;
        return true;
    }
    void unload_models()
    {
        if (!models_loaded) return;
        dispose_models_from_old_map();
        models_loaded = false;
    }
    int16_t place(tag model_tag, world_point3d position, angle yaw = IDENTITY_YAW, angle pitch = UPRIGHT_PITCH)
    {
        new_model_data data = {get_model_definition_index(model_tag), 0, position, yaw, pitch, NONE};
        return new_model(&data);
    }

    bool models_loaded = false;
};

} // namespace vesk::test
