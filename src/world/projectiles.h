// projectiles.h: projectiles: the table of everything that flies, falls or bursts, each paired with an object; their
// creation, bursts of projectile groups, marker projectiles, fades, and the per-tick update that detonates, promotes
// or puts them to sleep as items lying on the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/projectile_definitions.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct damage_definition;
struct damage_data;

inline constexpr int32_t MAXIMUM_PROJECTILES_PER_MAP = 1024;
inline constexpr int32_t PROJECTILE_GOT_TIME_MASK = 31;
inline constexpr int32_t GUIDED_PROJECTILE_MASK = 7;
inline constexpr int32_t GUIDED_PROJECTILE_MASK_COUNT = 8;
inline constexpr int32_t GUIDED_PROJECTILE_MASK_BITS = 3;
inline constexpr world_distance GUIDED_PROJECTILE_THRESHOLD_DISTANCE = 64;
inline constexpr int32_t PROJECTILE_GROUP_DELAY_DELTA = 30;
inline constexpr world_distance MINIMUM_BOUNCE_STAIN_SEPARATION = 64;
inline constexpr world_distance MAXIMUM_STAIN_HEIGHT = 1536;
inline constexpr int32_t MINIMUM_VELOCITY_FOR_KINETIC_DAMAGE = 16;
inline constexpr int32_t MAXIMUM_PROMOTION_RECURSION_DEPTH = 256;
inline constexpr int16_t NEARBY_TARGET_MONSTER_RADIUS = 4;
// Live projectiles above which blood and media surface effects, then purely decorative ones, are refused.
inline constexpr int32_t PROJECTILE_COUNT_LIMIT_FOR_BLOOD = 924;
inline constexpr int32_t PROJECTILE_COUNT_LIMIT_FOR_DECORATION = 984;

enum : uint16_t {
    _projectile_detonates_immediately_flag = 1,
    _projectile_cannot_detonate_flag = 2,
    _projectile_is_masonary_flag = 4,
    _projectile_is_smoking_flag = 8,
    _projectile_has_valid_target_location_flag = 16,
    _projectile_originated_from_uncontrollable_monster_flag = 32,
    _projectile_originated_from_ambient_life_monster_flag = 64,
    _projectile_originated_from_monster_with_no_visibility_flag = 128,
    _projectile_has_no_lifespan_flag = 256,
    NUMBER_OF_PROJECTILE_DATA_FLAGS = 9,
    _projectile_origin_flags = 32 | 64 | 128,
};
// The origin flags sit five bits higher in a projectile than in a dormant projectile's object.
inline constexpr int32_t PROJECTILE_ORIGIN_FLAGS_SHIFT = 5;

struct projectile_data {
    int16_t identifier;
    uint16_t flags;
    int16_t type;
    int16_t object_index;
    int16_t target_monster_index;
    int16_t owner_unit_index;
    int16_t owner_monster_index;
    short_fixed damage_scale;
    int16_t ticks_since_last_contrail;
    int16_t contrail_count;
    int16_t lifespan;
    fixed_fraction contrail_frequency;
    fixed_fraction particle_system_density;
    int16_t delay;
    world_point2d last_bounce_stain_position;
    int16_t lightning_index, lightning_identifier;
    world_point3d target_location;
    int16_t visible_projectile_group_type;
    int16_t original_owner_player_index;
    world_distance guided_speed;
    world_distance last_distance_to_target;
    int16_t local_projectile_group_index;
    int16_t pad2;
};
// The table's documented record size, which saved games count in.
static_assert(sizeof(projectile_data) == 68);

extern datum_globals projectile_data_globals;

inline projectile_data *get_projectile_data(int32_t index)
{
    return static_cast<projectile_data *>(get_datum(&projectile_data_globals, index));
}
inline projectile_data *try_and_get_projectile_data(int32_t index)
{
    return static_cast<projectile_data *>(try_and_get_datum(&projectile_data_globals, index));
}

struct new_projectile_data {
    int16_t type;
    uint16_t flags;
    world_location3d location;
    short_fixed damage_scale;
    int16_t owner_monster_index;
    int16_t owner_projectile_index;
    int16_t owner_object_index;
    int16_t target_monster_index;
    int16_t padding;
    world_point3d target_location;
};

enum : uint32_t {
    _new_projectile_group_uses_vector_flag = 1,
    _new_projectile_group_uses_epicenter_as_origin_flag = 2,
    _new_projectile_group_has_masonary_source_flag = 4,
    _new_projectile_group_has_smoking_source_flag = 8,
    _new_projectile_group_cannot_detonate_flag = 16,
    _new_projectile_group_detonate_explosives_flag = 32,
    _new_projectile_group_central_flag = 64,
    _new_projectile_group_delayed_flag = 128,
    _new_projectile_group_no_blood_flag = 256,
    NUMBER_OF_NEW_PROJECTILE_GROUP_FLAGS = 9,
};

struct new_projectile_group_data {
    uint32_t flags;
    int16_t type;
    int16_t owner_object_index;
    int16_t bounds_object_index;
    int16_t owner_monster_index;
    world_point3d epicenter;
    world_distance velocity;
    world_vector3d vector;
    int16_t padding;
};

enum : int16_t { _internal_projectile_masonary_dust, _internal_projectile_smoke_trail, NUMBER_OF_INTERNAL_PROJECTILES };
inline constexpr tag INTERNAL_MASONARY_DUST_PROJECTILE_TAG = make_tag("indc");
inline constexpr tag INTERNAL_SMOKE_TRAIL_PROJECTILE_TAG = make_tag("inst");

// ---- lifecycle

void initialize_projectiles();
void initialize_projectiles_for_new_map();
void dispose_projectiles_from_old_map();
void initialize_internal_projectiles_for_new_map();
// The type of an internal projectile for this map, NONE when it has none.
int16_t get_internal_projectile_type(int16_t which);

// ---- creation

// The slot, or NONE; the request's target (nearby target) and position (centred on target) may change.
int16_t new_projectile(new_projectile_data *data);
void new_projectile_group(const new_projectile_group_data *data);
int16_t new_projectile_group_part(const new_projectile_group_data *data, short_fixed position_lower_bound,
    short_fixed position_delta, int32_t projectile_type, uint32_t part_flags, boolean dont_create_blood);
void new_projectile_palette_entry(marker_palette_entry *entry);
int16_t new_projectile_from_marker(marker_data *marker);
int16_t fade_object(boolean out, int16_t object_index, int16_t delay_ticks, int16_t fade_ticks);
void orphan_monster_projectiles(int16_t monster_index, uint16_t monster_died_flags);

// ---- the tick

void update_projectiles();
void sleep_projectile(int32_t projectile_index);
// The damage hand-off for objects owned by a projectile or a dormant projectile.
void accelerate_projectile(const damage_definition *definition, damage_data *damage, int32_t object_index);

// The definition flags of a projectile in flight.
uint32_t get_projectile_definition_flags(int16_t projectile_index);
// Forgets the unit a projectile in flight aims at.
void clear_projectile_target(int16_t projectile_index);

// The number of live projectiles.
int32_t get_projectile_count();

} // namespace vesk
