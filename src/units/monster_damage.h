// monster_damage.h: how units take damage: blocking, stone, paralysis, charm, flinching, and what the dying drop.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct monster_definition;
struct new_projectile_group_data;

struct damage_definition;
struct damage_data;

// Damage reaching a unit: blocking, stone, healing, paralysis, charm, confusion, flinching, propulsion, death.
void accelerate_monster(const damage_definition *definition, damage_data *data, int16_t monster_index);
// The stoned action's procedure.
void monster_stoned(int16_t monster_index);
// Drops a dying unit's ammunition into the death group; whether dropping was allowed.
bool drop_monster_ammunition(const monster_definition *definition, int16_t ammunition_projectile_type,
    int16_t ammunition_count, boolean artifact_ammo, const new_projectile_group_data *group_data);
// Drops a carried object into the death group; true when the object was consumed instead.
bool drop_carried_object(int16_t unit_type, int16_t object_index, const new_projectile_group_data *group_data);

// Test seams: the push a thrown unit gets, in 1/65536, from its kind's damage_to_propulsion, the damage it took,
// the damage type and the blow's velocity.
int32_t monster_propulsion_modifier(uint16_t damage_to_propulsion, int32_t damage, int16_t damage_type,
    int16_t velocity);

} // namespace vesk
