// damage.h: damage and explosions.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

void initialize_explosions();
void initialize_explosions_for_new_map();
void dispose_explosions_from_old_map();
// Grows every expanding explosion by a tick and damages what it reaches.
void update_explosions();
// The explosions' died procedure: an explosion forgets a unit that is gone.
void orphan_monster_explosions(int16_t monster_index, uint16_t monster_died_flags);

enum : int16_t {
    _damage_explosion,
    _damage_magical,
    _damage_hold,
    _damage_healing,
    _damage_kinetic,
    _damage_steel_slashing,
    _damage_stoning,
    _damage_claws_slashing,
    _damage_explosive_electricity,
    _damage_fire,
    _damage_gas,
    _damage_charm,
    NUMBER_OF_DAMAGE_TYPES
};

enum : uint16_t {
    _damage_proportional_to_velocity_flag = 1u << 0,
    _damage_area_of_effect_flag = 1u << 1,
    _damage_does_not_interrupt_events_flag = 1u << 2,
    _damage_is_long_range_flag = 1u << 3,
    _damage_can_cause_paralysis_flag = 1u << 4,
    _damage_can_stun_flag = 1u << 5,
    _damage_cannot_be_blocked_flag = 1u << 6,
    _damage_cannot_be_healed_flag = 1u << 7,
    _damage_does_not_effect_monsters_flag = 1u << 8,
    _damage_detonates_explosives_immediately_flag = 1u << 9,
    _damage_proportional_to_mana_flag = 1u << 10,
    _damage_can_destroy_large_object_flag = 1u << 11,
    _damage_instantaneous_flag = 1u << 12,
    _damage_cannot_hurt_owner_flag = 1u << 13,
    _damage_does_not_make_monsters_flinch_flag = 1u << 14,
    _damage_can_cause_confusion_flag = 1u << 15,
};

// Stored inside the tags of its users, 16 bytes.
struct damage_definition {
    int16_t type;
    uint16_t flags;
    short_fixed damage_lower_bound;
    short_fixed damage_delta;
    int16_t radius_lower_bound;
    int16_t radius_delta;
    int16_t rate_of_expansion;
    short_fixed damage_to_velocity;
};
static_assert(sizeof(damage_definition) == 16);
// Stored big-endian inside the tags that embed it: eight 16-bit fields.
inline constexpr byte_swap_code damage_definition_byte_swapping_data[] = {_begin_bs_array, 8, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(damage_definition_byte_swapping_data, sizeof(damage_definition)));

enum : uint16_t {
    _detonation_projectile_group_handled_by_obstacle_flag = 1,
    _damage_caused_constantly_flag = 2,
};

// One application of damage.
struct damage_data {
    int16_t owner_unit_index;
    int16_t owner_monster_index;
    int16_t owner_monster_identifier;
    int16_t detonation_projectile_group_type;
    world_point3d epicenter;
    world_vector3d vector;
    short_fixed scale;
    short_world_distance velocity;
    short_fixed damage;
    uint16_t flags;
    short_fixed mana_used;
    float mana_proportion;
};

inline constexpr int32_t MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION = 88;
inline constexpr short_world_distance MAXIMUM_EXPLOSION_RADIUS = 4096;
inline constexpr short_world_distance MAXIMUM_VELOCITY_DUE_TO_EXPLOSION = 256;
inline constexpr int32_t MAXIMUM_EXPLOSIONS_PER_MAP_13 = 16;
inline constexpr int32_t MAXIMUM_EXPLOSIONS_PER_MAP_15 = 24;
inline constexpr int32_t MAXIMUM_EXPLOSIONS_PER_MAP = 64;
// The owner kinds damage can reach, as bits of _object_is_...: scenery, units, projectiles (both) and flags.
inline constexpr uint32_t ACCELERATEABLE_OBJECT_OWNER_FLAGS = 94;
// The reference radius of an object the front has already passed.
inline constexpr short_world_distance EXPLOSION_REFERENCE_HIT = 32767;

struct explosion_object_reference {
    int16_t object_index;
    int16_t object_identifier;
    short_world_distance radius; // the object's distance from the epicenter
};

// An expanding explosion: its front grows each tick and hits each recorded object once as it passes it.
struct explosion_data {
    int16_t identifier; // 0 for a free slot
    int16_t object_reference_count;
    short_world_distance current_radius;
    short_world_distance maximum_radius;
    damage_definition definition;
    damage_data damage;
    explosion_object_reference object_references[MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION];
};

extern datum_globals explosion_data_globals;

inline explosion_data *try_and_get_explosion_data(int32_t index)
{
    return static_cast<explosion_data *>(try_and_get_datum(&explosion_data_globals, index));
}

// Damage from the data's epicenter: instantaneous damage to everything within its radius, area damage as an
// explosion, otherwise to the object given.
void cause_damage(int16_t object_index, const damage_definition *definition, damage_data *data);
// Draws the damage (and its impulse) the object takes and hands it to the object's owner kind.
void accelerate_object(int16_t object_index, const damage_definition *definition, damage_data *data);

// Test seams: the hits accelerate_object handed on since the last reset (the first 256 kept), with what the
// receiver was given.
struct recorded_damage_hit {
    int16_t object_index;
    short_fixed damage;
    short_fixed scale;
    short_world_distance velocity;
};
int32_t get_recorded_damage_hits(recorded_damage_hit *hits, int32_t maximum);
void reset_recorded_damage_hits();

} // namespace vesk
