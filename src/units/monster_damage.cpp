// monster_damage.cpp: how units take damage: blocking, stone, paralysis, charm, flinching, and what the dying drop.

#include "units/monster_damage.h"

#include <algorithm>

#include "units/artifact_definitions.h"
#include "units/monster_definitions.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/objects.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// Where in the bounds object's height a dropped item starts, in 1/256: anywhere in its upper half.
inline constexpr short_fixed DROP_POSITION_LOWER_BOUND = 128;
inline constexpr short_fixed DROP_POSITION_DELTA = 128;

} // namespace

// Least version: stoning comes with the damage reaction, so a stoned unit only waits.
void monster_stoned(int16_t /*monster_index*/)
{
}

// A kind that keeps its ammunition still loses explosives to a blast that sets them off.
bool drop_monster_ammunition(const monster_definition *definition, int16_t ammunition_projectile_type,
    int16_t ammunition_count, boolean artifact_ammo, const new_projectile_group_data *group_data)
{
    if (ammunition_projectile_type == NONE) return false;
    const projectile_definition *projectile = get_projectile_definition(ammunition_projectile_type);
    if (!projectile) return false;
    if ((definition->flags & _monster_does_not_drop_ammo_when_dying_flag)
        && !((group_data->flags & _new_projectile_group_detonate_explosives_flag)
            && projectile_class_is_explosive(projectile->projectile_class))) {
        return false;
    }
    for (int16_t i = 0; i < ammunition_count; ++i) {
        int16_t dropped = new_projectile_group_part(group_data, DROP_POSITION_LOWER_BOUND, DROP_POSITION_DELTA,
            ammunition_projectile_type, 0, false);
        if (dropped == NONE || !artifact_ammo || projectile->artifact_index == NONE) continue;
        get_object_data(get_projectile_data(dropped)->object_index)->state = 1;
    }
    return true;
}

bool drop_carried_object(int16_t unit_type, int16_t object_index, const new_projectile_group_data *group_data)
{
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return false;
    // A held object's owner index is its projectile type.
    const int16_t projectile_type = object->owner_index;
    const projectile_definition *projectile = get_projectile_definition(projectile_type);
    if (!projectile) return false;
    if (const artifact_definition *artifact = get_artifact_definition(projectile->artifact_index)) {
        constexpr uint32_t charges_as_ammunition = _artifact_projectile_pickup_adds_charges_flag
            | _artifact_charges_drop_as_ammo_flag;
        if (gameplay_version_above(GAMEPLAY_VERSION_172)
            && (artifact->flags & charges_as_ammunition) == charges_as_ammunition) {
            const unit_definition *unit = get_unit_definition(unit_type);
            const monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
            if (definition) {
                drop_monster_ammunition(definition, artifact->projectile_types[0], std::max<int16_t>(object->state, 0),
                    true, group_data);
            }
            delete_object(object_index);
            return true;
        }
        if (artifact->flags & _artifact_dont_drop_on_death_flag) {
            delete_object(object_index);
            return true;
        }
    }
    // The carried object itself flies off as the part, so it keeps its slot and identifier.
    int16_t part = new_projectile_group_part(group_data, DROP_POSITION_LOWER_BOUND, DROP_POSITION_DELTA,
        projectile_type, 0, false);
    if (part == NONE) return false;
    projectile_data *dropped = get_projectile_data(part);
    const int16_t charges = get_object_data(object_index)->state;
    replace_object(object_index, dropped->object_index);
    dropped->object_index = object_index;
    const artifact_definition *artifact = get_artifact_definition(projectile->artifact_index);
    if (artifact && (artifact->flags & _artifact_keeps_charge_flag)) get_object_data(object_index)->state = charges;
    return false;
}

// Least version: damage reaction comes with combat; a unit takes no damage yet.
void accelerate_monster(const damage_definition * /*definition*/, damage_data * /*data*/, int16_t /*monster_index*/)
{
}

} // namespace vesk
