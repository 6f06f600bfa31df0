// path.h: path finding over the mesh cells near a unit, and the steering of each tick around the solid objects
// near the point it walks to.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_PATHS = 400;
inline constexpr int16_t PATH_MUST_BE_RECOMPUTED = -2;

enum : uint16_t {
    _partial_path_flag = 1, // the path ends short of the goal
    NUMBER_OF_PATH_FLAGS = 1,
};

struct postprocessed_path_data {
    int16_t identifier;
    uint16_t flags;
    world_point2d waypoint; // the next point to walk to
    int32_t monster_index;
};

// A unit's request; new_path clamps both points into the mesh and fills in their cells.
struct path_variables {
    uint16_t flags;
    uint16_t terrain_impassability_flags; // bit t: terrain type t is impassable
    int32_t owner_object_index;
    world_point2d p0, p1;
    int16_t x0, y0, x1, y1;
};

extern datum_globals path_data_globals;

inline postprocessed_path_data *get_path_data(int32_t index)
{
    return static_cast<postprocessed_path_data *>(get_datum(&path_data_globals, index));
}

void initialize_pathfinding();
void initialize_pathfinding_for_new_map();
void dispose_pathfinding_from_old_map();

// A path index, NONE when the table is full, or PATH_MUST_BE_RECOMPUTED (with p1 reset to p0) when none exists.
// On success the unit's path destination is the path's waypoint.
int16_t new_path(int32_t monster_index, path_variables *variables);
void delete_path(int16_t *path_index);

// Turns the unit's path waypoint into this tick's path destination around the solid objects near it.
void adjust_path_destination_for_obstacles(int32_t monster_index);

enum : int32_t { _finding_leftmost, _finding_rightmost };
// Whether an obstacle of the last gathering blocks the straight way to end; records the tangent point found.
bool find_avoidance_point(const world_point2d *end, int32_t state, int32_t object_index_last_avoided,
    int32_t iteration_depth);

// Test seams: compiled in for the tests and benchmarks, not used by the game.
// Whether a burning cell counts as burning; the fire module's answer unless a test stands in for it.
using cell_is_on_fire_proc = bool (*)(int16_t x, int16_t y);
void set_pathfinding_fire_test(cell_is_on_fire_proc proc); // null: the fire module's own
// The nodes the last search made, the start node included.
int32_t get_last_path_search_node_count();

} // namespace vesk
