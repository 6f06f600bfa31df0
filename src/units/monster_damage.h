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

} // namespace vesk
