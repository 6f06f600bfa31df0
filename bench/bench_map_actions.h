// bench_map_actions.h: what the map-action benchmarks build their scripts on: an action made in the map's table from
// a writer's record, and units placed in clusters about random centres of the map's middle half.
#pragma once

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "content/map_action_writer.h"
#include "map_actions/map_actions.h"
#include "units/commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/random.h"

namespace vesk::bench {

// The action's index; NONE when the table or a parameter has no room.
inline int16_t make_map_action(const content_map_action &action)
{
    const int16_t index = new_map_action(NONE);
    if (index == NONE) return NONE;
    set_map_action_tag(index, action.tag);
    for (const content_map_action_parameter &row : action.parameters) {
        map_action_parameter parameter;
        if (!new_map_action_parameter(&parameter, index, row.field_name, row.type)) return NONE;
        const auto count = int16_t(row.elements.size() / size_t(get_parameter_size(row.type, 1, false)));
        if (count) set_map_action_parameter(&parameter, count, row.elements.data());
    }
    return index;
}

struct unit_clusters {
    std::vector<world_point2d> centers;
    std::vector<int16_t> slots; // cluster by cluster
};

// Clusters of bare units of the kind, four abreast 150 apart, of teams 0 and 1 in turn, drawn from the game's random
// numbers after the seed.
inline unit_clusters place_unit_clusters(int16_t type, int16_t collection_index, int32_t clusters, int32_t per_cluster,
    uint32_t seed)
{
    unit_clusters placed;
    set_random_seed(seed);
    const world_distance width = mesh_globals.mesh_width * WORLD_ONE;
    const world_distance height = mesh_globals.mesh_height * WORLD_ONE;
    for (int32_t c = 0; c < clusters; ++c) {
        const world_distance cx = width / 4 + vesk_random() % (width / 2);
        const world_distance cy = height / 4 + vesk_random() % (height / 2);
        placed.centers.push_back({cx, cy});
        for (int32_t k = 0; k < per_cluster; ++k) {
            world_location3d location = {};
            location.position = {cx + (k % 4) * 150, cy + (k / 4) * 150, 0};
            location.yaw = angle(vesk_random());
            const int16_t slot = place_bare_unit(type, collection_index, location);
            monster_data *monster = get_monster_data(slot);
            monster->owner_team_index = int8_t(c & 1);
            monster->owner_player_index = NONE;
            monster->deferred_target_index = NONE;
            placed.slots.push_back(slot);
        }
    }
    return placed;
}

// The demo unit map started in a folder of its own (its path), a melee kind of the given range made under the tag,
// the commands and map actions started for the map, and the clusters placed; false when the map or the kind did not
// load.
inline bool start_melee_clusters(char *pattern, tag kind, world_distance longest_range, int32_t clusters,
    int32_t per_cluster, uint32_t seed, std::string *path, unit_clusters *placed)
{
    bool loaded = false;
    *path = start_demo_unit_map(pattern, &loaded);
    if (!loaded) return false;
    monster_definition record = demo_scenery_unit_kind();
    record.monster_class = _monster_class_melee;
    record.combined_power = 10;
    record.longest_range = longest_range;
    const int16_t type = new_definition(&monster_definitions, kind, &record);
    if (type == NONE) return false;
    initialize_commands();
    initialize_commands_for_new_map();
    initialize_map_actions_for_new_map();
    *placed = place_unit_clusters(type, record.collection_index, clusters, per_cluster, seed);
    return true;
}

} // namespace vesk::bench
