// mirror_groups.h: a local projectile group's particles shown again elsewhere: the flames and smoke of every
// burning cell, and the burn marks they leave.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_MIRROR_GROUPS_PER_MAP = 256;
inline constexpr int16_t MAXIMUM_STAINS_PER_MIRROR_GROUP = 7;

enum : int16_t {
    _mirror_state_starting_up,
    _mirror_state_running,
    _mirror_state_ending,
};

enum : uint16_t {
    // The parent is gone: nothing is drawn or stamped under it, but the states run on to their end.
    _mirror_group_detached_flag = 1,
    // Its end puts out the fire of the cell under its centre; fixed when it is made, so the end does not hang on
    // a presentation-side group still being alive.
    _mirror_group_extinguishes_cell_flag = 2,
};

// The states are simulation: they advance in the tick and draw nothing random. The parent is presentation, known
// by index and identifier, and only read while it is alive.
struct mirror_group_data {
    int16_t identifier;
    int16_t parent_projectile_group_index;
    world_point3d center;
    int32_t duration; // -1: no end
    int16_t startup_transition_time, ending_transition_time;
    int16_t stains_left;
    fixed_fraction opacity;
    int16_t state;
    int16_t transition_ticks_elapsed;
    int16_t parent_projectile_group_identifier;
    uint16_t flags;
};

struct new_mirror_group_data {
    int16_t parent_projectile_group_index;
    int16_t parent_projectile_group_identifier; // NONE or stale: the group starts detached
    world_point3d center;
    int32_t duration;
    int16_t startup_transition_time, ending_transition_time;
    uint16_t flags; // _mirror_group_extinguishes_cell_flag
};

extern datum_globals mirror_group_globals;

inline mirror_group_data *try_and_get_mirror_group(int32_t index)
{
    return static_cast<mirror_group_data *>(try_and_get_datum(&mirror_group_globals, index));
}

void initialize_mirror_groups();
void initialize_mirror_groups_for_new_map();
void dispose_mirror_groups_from_old_map();

// NONE when all 256 are in use.
int16_t new_mirror_group(const new_mirror_group_data *data);
void turn_mirror_group_off(int16_t index);
void update_mirror_groups();
// A new particle of an internal fire group: each of its mirror groups stamps a burn mark, at most seven in its life.
void handle_new_mirrored_projectile(int16_t parent_group_index, const world_point2d *offset);
// The parent group is being deleted: its mirror groups are detached, not freed, so the fire's clock does not depend
// on when presentation drops a group.
void delete_mirrors_for_projectile_group(int16_t group_index);

struct view_data;
struct mesh_region;
// Per frame: the parents' current particles drawn again around each mirror group, with its opacity.
void build_mirror_groups_surface_list(view_data *view, mesh_region *region);

// The stable view of the states for checksums: the records of the live groups in slot order.
uint32_t checksum_mirror_groups();

} // namespace vesk
