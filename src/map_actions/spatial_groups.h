// spatial_groups.h: the units of the map gathered into groups by where they stand, rebuilt before each script pass.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

// The budget is counted in the records' stored sizes, never in sizeof, so every machine drops the same groups at
// the same limits: a group 48 bytes and 2 per member, a supergroup 32.
inline constexpr int32_t MAXIMUM_SPATIAL_GROUPS_BUFFER_SIZE = 24576;
inline constexpr int32_t SPATIAL_GROUP_RECORD_SIZE = 48;
inline constexpr int32_t SPATIAL_SUPERGROUP_RECORD_SIZE = 32;
inline constexpr int32_t MAXIMUM_SPATIAL_GROUP_SIZE = SPATIAL_GROUP_RECORD_SIZE + 2 * 400; // 848
inline constexpr int32_t MAXIMUM_COMBINED_GROUPS = 16;
inline constexpr world_distance SUPERGROUP_SEPARATION_DISTANCE = 2048;
inline constexpr int32_t MINIMUM_OBSTRUCTION_ANGLE = 8192;

enum : uint16_t {
    _spatial_group_in_supergroup_bit,
    NUMBER_OF_SPATIAL_GROUP_FLAGS,
    _spatial_group_in_supergroup_flag = 1u << _spatial_group_in_supergroup_bit,
};

struct spatial_supergroup;

struct spatial_group_attacker_entry {
    int16_t monster_index;
    spatial_group_attacker_entry *next_attacker;
};

struct spatial_group {
    uint16_t flags;
    int16_t team_index;
    int16_t monster_type;
    int16_t monster_count;
    world_point2d center;
    short_world_distance radius;
    angle facing;
    int16_t power; // kept to 16 bits
    short_world_distance range;
    world_vector2d velocity;
    // Written by the attack AI; zero after a build.
    int16_t attacker_power;
    fixed power_ratio;
    spatial_group_attacker_entry *first_attacker;
    spatial_group *next_group;
    spatial_supergroup *owner_supergroup;
    // Followed by monster_count unit slot indexes, in the order they were found.
};

inline int16_t *spatial_group_monster_indexes(spatial_group *group)
{
    return reinterpret_cast<int16_t *>(group + 1);
}
inline const int16_t *spatial_group_monster_indexes(const spatial_group *group)
{
    return reinterpret_cast<const int16_t *>(group + 1);
}

struct spatial_supergroup {
    int16_t team_index;
    int16_t monster_index; // the first member of the group that started it
    world_point2d center;
    short_world_distance radius;
    angle facing;
    int16_t power;
    int16_t monster_count;
    short_world_distance range;
    world_vector2d velocity;
    spatial_supergroup *next;
};

// Valid until the next build; none when the map has no units to group.
extern spatial_group *first_spatial_group;
extern spatial_supergroup *first_spatial_supergroup;

void initialize_spatial_groups();
void initialize_spatial_groups_for_new_map();
void dispose_spatial_groups_from_old_map();
// Rebuilds both lists from the unit table; the first step of every script pass.
void build_spatial_groups();

// The first enemy melee group of the target's team standing between origin and the target group, or null.
spatial_group *obstructing_group(world_point2d origin, const spatial_group *target_group, int16_t friendly_team_index);

// The stored-size bytes the last build used.
int32_t spatial_groups_buffer_used();
// Every field of the built lists but their links, in list order: what every machine must agree on.
uint32_t spatial_groups_checksum();

} // namespace vesk
