// golden_lake_scenes.h: the lake map of the model and sprite golden frames and what stands on it (a textured tower,
// a demo tree as a local sprite), shared by the software references and the OpenGL comparison of the same scenes.
#pragma once

#include <cmath>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_collections.h"
#include "content/model_writer.h"
#include "foundation/definitions.h"
#include "render/render_objects.h"
#include "support/golden_frames.h"
#include "support/model_fixture.h"
#include "world/models.h"

namespace vesk::test {

inline constexpr tag GOLDEN_TEXTURES_REFERENCE_TAG = make_tag("tex0");
inline constexpr tag GOLDEN_TOWER_TAG = make_tag("towr");

// 32 x 32 flat cells with a round lake around cell (8, 24).
inline content_map golden_lake_map()
{
    content_map map = flat_map(1, 1);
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

// The tower's tags: the demo model textures, a reference to them, a 2 x 2-cell box 900 high faced with stone.
inline std::vector<content_tag> golden_tower_tags()
{
    content_geometry tower = content_box_geometry(2, 2, 900, GOLDEN_TEXTURES_REFERENCE_TAG);
    tower.materials = {{"stone", DEMO_STONE_SEQUENCE}};
    content_model model = content_model_over_cells(GOLDEN_TOWER_TAG, 2, 2, _mesh_cell_is_impassable_walking_flag);
    model.permutations[0].permutations[0] = 0;
    return {make_collection_tag(DEMO_MODEL_TEXTURE_COLLECTION_TAG, "model textures", demo_model_texture_collection()),
        make_collection_reference_tag(GOLDEN_TEXTURES_REFERENCE_TAG, "model textures",
            DEMO_MODEL_TEXTURE_COLLECTION_TAG),
        make_geometry_tag(GOLDEN_TOWER_TAG, "tower", tower), make_model_tag(GOLDEN_TOWER_TAG, "tower", model)};
}

// The tower placed by the lake on a loaded map whose models have started; NONE if it could not be.
inline int16_t place_golden_tower()
{
    new_model_data data = {get_model_definition_index(GOLDEN_TOWER_TAG), 0, {3 * 512, 16 * 512, 0}, IDENTITY_YAW,
        UPRIGHT_PITCH, NONE};
    int16_t model_index = new_model(&data);
    if (model_index != NONE) get_model(model_index)->flags |= _model_has_reflection_flag;
    return model_index;
}

inline std::vector<content_tag> golden_sprite_tags()
{
    return {make_collection_tag(DEMO_SCENERY_COLLECTION_TAG, "scenery", demo_scenery_collection())};
}

// The first demo tree as a local sprite 4096 units north of the camera; false if the scenery is missing.
inline bool place_golden_local_sprite()
{
    int16_t collection = try_definition_tag_to_index(&collection_definitions, DEMO_SCENERY_COLLECTION_TAG, true, false);
    if (collection == NONE) return false;
    initialize_local_sprites_for_new_map();
    world_location3d location = {};
    location.position = {4096, 6144, 0};
    new_local_sprite(&location, collection, 0);
    return true;
}

// The camera on the lake's south shore looking north, shared by both scenes.
inline view_data golden_lake_view()
{
    return golden_view({4096, 2048, 2600}, 16384, 59500, false);
}

} // namespace vesk::test
