// damage.cpp: damage and explosions.

#include "units/damage.h"

#include <algorithm>

#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/scenery.h"

namespace vesk {

// Least version: explosions are not built yet, so only their died procedure is registered, third after the
// projectiles' and the unit module's own.
void initialize_explosions()
{
    register_monster_died_proc(orphan_monster_explosions);
}

// Least version: explosions are not built yet, so there is nothing to run or free.
void initialize_explosions_for_new_map()
{
}

void dispose_explosions_from_old_map()
{
}

void update_explosions()
{
}

// Least version: no explosion record exists yet, so none holds a unit's slot to be cleared.
void orphan_monster_explosions(int16_t /*monster_index*/, uint16_t /*monster_died_flags*/)
{
}

namespace {

inline constexpr int32_t MAXIMUM_INSTANTANEOUS_DAMAGE_RADIUS = 4096;
// Enough for every object a 4096 blast could reach on a crowded map; the rest of a larger crowd is left out.
inline constexpr int32_t MAXIMUM_OBJECTS_REACHED_PER_DAMAGE = 512;

} // namespace

// Least version: only instantaneous damage spreads (to the objects within its drawn radius around the epicentre);
// area damage explosions and the crediting of owners wait for the units, so other damage reaches the given object.
void cause_damage(int16_t object_index, const damage_definition *definition, damage_data *data)
{
    if (!(definition->flags & _damage_instantaneous_flag)) {
        if (object_index != NONE && try_and_get_object_data(object_index)) {
            accelerate_object(object_index, definition, data);
        }
        return;
    }
    int32_t radius = std::clamp(definition->radius_lower_bound + vesk_random_share(definition->radius_delta), 0,
        MAXIMUM_INSTANTANEOUS_DAMAGE_RADIUS);
    const world_point3d &epicenter = data->epicenter;
    int32_t x0 = std::max(0, (epicenter.x - radius) >> WORLD_FRACTIONAL_BITS);
    int32_t y0 = std::max(0, (epicenter.y - radius) >> WORLD_FRACTIONAL_BITS);
    int32_t x1 = std::min<int32_t>(mesh_globals.mesh_width - 1, (epicenter.x + radius) >> WORLD_FRACTIONAL_BITS);
    int32_t y1 = std::min<int32_t>(mesh_globals.mesh_height - 1, (epicenter.y + radius) >> WORLD_FRACTIONAL_BITS);

    // Gathered first: a reached object may detonate and change the cell lists under the walk.
    int16_t indexes[MAXIMUM_OBJECTS_REACHED_PER_DAMAGE];
    int16_t identifiers[MAXIMUM_OBJECTS_REACHED_PER_DAMAGE];
    int32_t count = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int16_t i = get_mesh_cell(x, y)->first_object_index; i != NONE;) {
                object_data *object = get_object_data(i);
                if (count < MAXIMUM_OBJECTS_REACHED_PER_DAMAGE
                    && distance3d(&epicenter, &object->location.position) <= radius) {
                    indexes[count] = i;
                    identifiers[count++] = object->identifier;
                }
                i = object->next_object_index;
            }
        }
    }
    for (int32_t n = 0; n < count; ++n) {
        object_data *object = try_and_get_object_data(indexes[n]);
        if (object && object->identifier == identifiers[n]) accelerate_object(indexes[n], definition, data);
    }
}

// Least version: units answer no damage yet and flags are not built, so only scenery and projectiles respond.
void accelerate_object(int16_t object_index, const damage_definition *definition, damage_data *data)
{
    object_data *object = get_object_data(object_index);
    int32_t damage = definition->damage_lower_bound + vesk_random_share(definition->damage_delta);
    if ((definition->flags & _damage_proportional_to_mana_flag) && data->mana_proportion != 0) {
        damage = int32_t(float(damage) * data->mana_proportion);
    }
    int32_t scale = data->scale;
    if (definition->flags & _damage_proportional_to_velocity_flag) scale *= world_magnitude3d(&data->vector);
    damage = int32_t((int64_t(damage) * scale) >> 8);
    data->damage = short_fixed(damage);
    if (!(definition->flags & _damage_instantaneous_flag)) {
        data->velocity = short_world_distance(std::min(256, (damage * definition->damage_to_velocity) >> 12));
    }
    switch (object->owner) {
    case _object_is_scenery: accelerate_scenery(definition, data, object_index); break;
    case _object_is_projectile:
    case _object_is_dormant_projectile: accelerate_projectile(definition, data, object_index); break;
    default: break;
    }
}

} // namespace vesk
