// scenery_fixture.h: maps with the demo scenery, models, animations and connectors, built with the content writer
// and started in the shell's order: the tables for the map, the mesh, then the markers and the saved connectors.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_scenery.h"
#include "content/model_writer.h"
#include "content/object_writer.h"
#include "content/scenery_writer.h"
#include "map_actions/map_actions.h"
#include "shell/vesk.h"
#include "support/model_fixture.h"
#include "support/object_fixture.h"
#include "units/damage.h"
#include "world/connectors.h"
#include "world/markers.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/scenery.h"

namespace vesk::test {

inline void initialize_scenery_once()
{
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    initialize_objects_once();
    initialize_models_once();
    initialize_scenery();
    initialize_model_animations();
    initialize_model_effects();
}

// Every tag the demo scenery stands on, without the demo map itself.
// The demo map's tags with the demo's sprite collections and object definitions, as the demo folder holds them.
inline std::vector<content_tag> demo_map_and_collection_tags()
{
    std::vector<content_tag> tags = demo_map_tags();
    for (content_tag &t : demo_collection_tags()) tags.push_back(std::move(t));
    for (content_tag &t : demo_object_definition_tags()) tags.push_back(std::move(t));
    return tags;
}

inline std::vector<content_tag> scenery_support_tags()
{
    std::vector<content_tag> tags = demo_scenery_tags();
    for (content_tag &t : demo_object_definition_tags()) tags.push_back(std::move(t));
    for (content_tag &t : demo_collection_tags()) tags.push_back(std::move(t));
    for (content_tag &t : standard_model_tags()) tags.push_back(std::move(t));
    tags.push_back(
        make_collection_reference_tag(DEMO_BUILDINGS_COLLECTION_REFERENCE_TAG, "buildings", DEMO_LANDSCAPE_TAG));
    return tags;
}

using cell_set = std::set<std::pair<int32_t, int32_t>>;

class scenery_fixture : public mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        initialize_scenery_once();
        saved_game = game_;
        game_.difficulty_level = 2;
        game_.scoring = 0;
    }
    void TearDown() override
    {
        end_map();
        mesh_fixture::TearDown();
        static_cast<game_map_data &>(game_) = static_cast<game_map_data &>(saved_game);
    }

    // Writes the map with the scenery's support and any extra tags, starts it and places its markers.
    ::testing::AssertionResult start(const content_map &map, std::vector<content_tag> extra = {},
        int32_t version = GAMEPLAY_VERSION_180, bool place_markers = true)
    {
        end_map();
        current_gameplay_version = version;
        std::vector<content_tag> tags = scenery_support_tags();
        for (content_tag &t : extra) tags.push_back(std::move(t));
        if (auto written = write_map(map, tags); !written) return written;
        return start_written(place_markers);
    }
    ::testing::AssertionResult start_written(bool place_markers = true, tag mesh_tag = TEST_MAP_TAG)
    {
        end_map();
        initialize_models_for_new_map();
        initialize_model_animations_for_new_map();
        initialize_map_actions_for_new_map();
        // The objects start with the mesh (load), as the shell starts them before it.
        initialize_scenery_for_new_map();
        initialize_model_effects_for_new_map();
        started = true;
        if (!load(mesh_tag)) return ::testing::AssertionFailure() << "the map did not load";
        if (place_markers) {
            add_markers_to_new_map();
            create_connectors_for_new_map();
        }
        return ::testing::AssertionSuccess();
    }
    void end_map()
    {
        if (!started) return;
        started = false;
        dispose_model_effects_from_old_map();
        dispose_scenery_from_old_map();
        dispose_model_animations_from_old_map();
        dispose_models_from_old_map();
        dispose_map_actions_from_old_map();
        unload();
    }

    // One tick of the modules built here, in the tick's order.
    static void tick()
    {
        update_model_effects();
        update_connectors();
        update_animating_scenery();
        update_model_animations();
    }

    static content_map map_with_scenery(const std::vector<std::pair<tag, world_point2d>> &placed,
        content_map map = flat_map(1, 1))
    {
        for (const auto &[scenery_tag, p] : placed) {
            int16_t index = NONE;
            int16_t typed = 0;
            for (const marker_palette_entry &entry : map.palette) {
                if (entry.type != _marker_scenery) continue;
                if (entry.tag == scenery_tag) index = typed;
                ++typed;
            }
            if (index == NONE) {
                map.palette.push_back(content_palette_entry(_marker_scenery, scenery_tag));
                index = typed;
            }
            map.markers.push_back(content_marker(_marker_scenery, index, {p.x, p.y, 0}));
        }
        return map;
    }

    // The i-th scenery marker in map order and the object it placed, NONE when none.
    static marker_data *scenery_marker(int32_t i)
    {
        scan_markers_state state;
        new_scan_markers_state(&state, _marker_scenery, NONE, NONE);
        marker_data *marker = scan_markers(&state);
        for (int32_t k = 0; k < i && marker; ++k) marker = scan_markers(&state);
        return marker;
    }
    static int16_t scenery_object(int32_t i)
    {
        marker_data *marker = scenery_marker(i);
        return marker ? marker->data_index : int16_t(NONE);
    }

    static uint16_t terrain(int32_t x, int32_t y) { return get_mesh_cell(x, y)->flags & CELL_TERRAIN_MASK; }
    static cell_set cells_with_terrain(uint16_t value)
    {
        cell_set cells;
        for (int32_t y = 0; y < mesh_globals.mesh_height; ++y) {
            for (int32_t x = 0; x < mesh_globals.mesh_width; ++x) {
                if (terrain(x, y) == value) cells.insert({x, y});
            }
        }
        return cells;
    }

    static void destroy(int16_t object_index, int16_t type = _damage_explosion, int16_t amount = 20000)
    {
        damage_definition definition = {};
        definition.type = type;
        damage_data damage = {};
        damage.damage = amount;
        damage.detonation_projectile_group_type = NONE;
        damage.epicenter = get_object_data(object_index)->location.position;
        accelerate_scenery(&definition, &damage, object_index);
    }

    game_data saved_game = {};
    bool started = false;
};

} // namespace vesk::test
