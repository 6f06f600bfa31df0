// damage.cpp: damage and explosions.
//
// Every hurt goes through cause_damage in one of three ways: instantly to everything within a drawn radius, as an
// explosion whose front grows a little each tick and hits each recorded object as it passes, or to one object.
// Either way each hit is rolled and scaled once (accelerate_object) and handed to the owner kind of the object.
// The draws are simulation state: the radius when the damage is caused, then one damage roll per hit, in hit order.

#include "units/damage.h"

#include <algorithm>

#include "foundation/errors.h"
#include "units/game_flags.h"
#include "units/monster_damage.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/scenery.h"

namespace vesk {

// Turns a damage definition and a damage_data into hits on objects, at once or spread over ticks.
// The instantaneous path gathers its objects in globals and strikes them before it returns; the
// area path copies definition and damage into a slot of this table and leaves the hits to
// update_explosions. Both end in accelerate_object, which writes the results into the damage_data
// that the receiver is given. initialize_explosions comes first, then
// initialize_explosions_for_new_map for a map. A hit can cause further damage before it returns,
// so code behind a hit checks again what it holds.
datum_globals explosion_data_globals = claim_datum_table(_datum_table_explosion, sizeof(explosion_data), 0);

namespace {

// Instantaneous damage gathers what it reaches before hitting any of it: a hit object may detonate and change the
// cell lists under the walk. Nested damage (a chain of detonations) takes the pool above its caller's share.
inline constexpr int32_t MAXIMUM_GATHERED_OBJECTS = 8192;
// Identifier and distance are taken while gathering: the first shows later whether the slot still
// holds the same object, the second keeps the scale independent of what earlier hits have moved.
struct gathered_object {
    int16_t index;
    int16_t identifier;
    world_distance distance;
};
struct damage_globals {
    gathered_object gathered[MAXIMUM_GATHERED_OBJECTS];
    // The first free entry of gathered, used as a stack: 0 while no instantaneous damage is
    // running.
    int32_t gathered_top;
    recorded_damage_hit recorded_hits[256];
    int32_t recorded_hit_count;
};
damage_globals globals;

// The range test comes first because a shift by a negative count or by 32 and more is undefined.
// The mask 94 has bits 1, 2, 3, 4 and 6 set, so owner 5 fails with it.
bool owner_kind_is_accelerateable(int32_t owner, uint32_t kinds)
{
    return owner >= 0 && owner < 32 && (kinds & (1u << owner));
}

// The bounds are inclusive and tested from old to new: a version of exactly 130 gets 16 slots, one
// of exactly 171 gets 24. With the tests swapped, 130 would get 24.
int32_t explosion_maximum_for_version()
{
    if (!gameplay_version_above(GAMEPLAY_VERSION_130)) return MAXIMUM_EXPLOSIONS_PER_MAP_13;
    if (!gameplay_version_above(GAMEPLAY_VERSION_171)) return MAXIMUM_EXPLOSIONS_PER_MAP_15;
    return MAXIMUM_EXPLOSIONS_PER_MAP;
}

// The cells under the damage's square: rows both ends included, columns stopping one short of the far end (films
// of every version depend on it).
struct cell_box {
    // x_end is excluded and y1 included, so the loops over a box use < for columns and <= for
    // rows.
    int32_t x0, x_end, y0, y1;
};
// The low edges round down and the high edges round up to whole cells. An epicenter at 2.5 cells
// with a radius of 1 cell spans 1.5 to 3.5, giving 1 and 4: rows 1 to 4 but columns 1 to 3.
// Clipping x_end to the width less one also leaves the last column of the mesh unscanned.
cell_box damage_cell_box(const world_point3d &epicenter, int32_t radius)
{
    cell_box box;
    box.y0 = std::max(0, (epicenter.y - radius) >> WORLD_FRACTIONAL_BITS);
    box.y1 = std::min<int32_t>(mesh_globals.mesh_height - 1,
        (epicenter.y + radius + WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
    box.x0 = std::max(0, (epicenter.x - radius) >> WORLD_FRACTIONAL_BITS);
    box.x_end = std::min<int32_t>(mesh_globals.mesh_width - 1,
        (epicenter.x + radius + WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
    return box;
}

// Cells lie row after row, hence y * width + x. The check proves the address to be inside the
// array; on failure the callers skip the cell and go on.
mesh_cell *scanned_cell(int32_t x, int32_t y)
{
    mesh_cell *cell = mesh_globals.mesh_cells + y * mesh_globals.mesh_width + x;
    mesh_cell *mesh_cells = mesh_globals.mesh_cells;
    const int32_t mesh_width = mesh_globals.mesh_width, mesh_height = mesh_globals.mesh_height;
    if (!vassert_true(cell >= mesh_cells && cell < mesh_cells + mesh_width * mesh_height,
            "cell>=mesh_cells && cell<mesh_cells + mesh_width*mesh_height"))
        return nullptr;
    return cell;
}

// Whether the object is the unit the damage came from, by slot and identifier (the slot may hold a newcomer).
bool object_is_damage_owner(const object_data *object, const damage_data *data)
{
    if (object->owner != _object_is_monster || data->owner_monster_index == NONE) return false;
    if (object->owner_index != data->owner_monster_index) return false;
    const monster_data *monster = try_and_get_monster_data(data->owner_monster_index);
    return monster && monster->identifier == data->owner_monster_identifier;
}

// 256 at the epicenter falling to 64 at the edge.
int32_t scale_at_distance(int32_t distance, int32_t radius)
{
    // Three quarters of the distance count against the radius. Distance 100 in radius 200: 100 -
    // 25 = 75, 75 * 256 / 200 = 96, scale 160; at 200 it is 256 - 192 = 64. The radius must not be
    // 0, and a distance well past it would give a negative scale.
    return SHORT_FIXED_ONE - int32_t(uint32_t(distance - (distance >> 2)) * uint32_t(SHORT_FIXED_ONE)) / radius;
}

// Works in two passes, gathering and then hitting. Objects are hit in the order of the scan (rows,
// columns, then the cell's list), and as each hit draws its own roll, another scan order would
// change the simulation.
void cause_instantaneous_damage(const damage_definition *definition, damage_data *data)
{
    const int32_t radius = definition->radius_lower_bound + vesk_random_share(definition->radius_delta);
    // The clamped reach decides who is hit and how hard, while the cell box below is laid out from
    // the unclamped radius. A reach of 0 gathers nothing, since the distance test is strict.
    const int32_t reach = std::clamp<int32_t>(radius, 0, MAXIMUM_EXPLOSION_RADIUS);
    const world_point3d epicenter = data->epicenter;
    const cell_box box = damage_cell_box(epicenter, radius);
    // Gas is narrowed to units; other types may reach all the kinds in the mask.
    const uint32_t kinds = definition->type == _damage_gas ? (1u << _object_is_monster)
                                                           : ACCELERATEABLE_OBJECT_OWNER_FLAGS;
    // Fire spares flags here above version 130, but in cause_area_of_effect_damage only above 140;
    // the two bounds are separate.
    const bool spares_flags = definition->type == _damage_fire && gameplay_version_above(GAMEPLAY_VERSION_130);

    const int32_t base = globals.gathered_top;
    int32_t count = 0;
    for (int32_t y = box.y0; y <= box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x_end; ++x) {
            mesh_cell *cell = scanned_cell(x, y);
            if (!cell) continue;
            for (int16_t i = cell->first_object_index; i != NONE;) {
                object_data *object = get_object_data(i);
                const int16_t next = object->next_object_index;
                if (spares_flags && (object->flags & _object_is_flag_flag)) {
                    i = next;
                    continue;
                }
                if (object->flags & (_object_is_invisible_flag | _object_cannot_be_accelerated_flag)) {
                    i = next;
                    continue;
                }
                if (!owner_kind_is_accelerateable(object->owner, kinds)) {
                    i = next;
                    continue;
                }
                if ((definition->flags & _damage_cannot_hurt_owner_flag) && object_is_damage_owner(object, data)) {
                    i = next;
                    continue;
                }
                const world_distance distance = distance3d(&epicenter, &object->location.position);
                // An object exactly at the reach is left out. Once the pool is full, further
                // objects are passed over without a message.
                if (distance < reach && base + count < MAXIMUM_GATHERED_OBJECTS) {
                    globals.gathered[base + count++] = {i, object->identifier, distance};
                }
                i = next;
            }
        }
    }
    // Must be raised before the first hit, so that nested damage gathers behind this share. With
    // base 0 and count 5, a nested call starts at entry 5 and puts the top back to 5 when done.
    globals.gathered_top = base + count;
    for (int32_t n = 0; n < count; ++n) {
        const gathered_object hit = globals.gathered[base + n];
        // An earlier hit of this loop may have removed the object or given its slot to another;
        // the identifier tells them apart.
        if (!object_exists(hit.index, hit.identifier)) continue;
        // Set anew for each hit, because accelerate_object may overwrite the scale when damage is
        // proportional to velocity.
        data->scale = short_fixed(scale_at_distance(hit.distance, reach));
        accelerate_object(hit.index, definition, data);
    }
    globals.gathered_top = base;
}

// The live explosion nearest to finishing, the lowest slot among equals; NONE for none.
int32_t most_expanded_explosion()
{
    int32_t best = NONE;
    int32_t best_fraction = -1;
    for (int32_t i = 0; i < explosion_data_globals.count; ++i) {
        const explosion_data *explosion = try_and_get_explosion_data(i);
        if (!explosion) continue;
        // The fraction is in 65536ths: a radius of 100 out of 400 gives 16384. The largest
        // product, 32767 * 65536, still fits 32 bits. A maximum of 0 must not be divided by and
        // counts as no progress.
        const int32_t fraction = explosion->maximum_radius == 0
            ? 0
            : int32_t(uint32_t(explosion->current_radius) * 65536u) / explosion->maximum_radius;
        if (fraction > best_fraction) {
            best = i;
            best_fraction = fraction;
        }
    }
    return best;
}

// Hits nothing itself: it records who is in range and at what distance, and the front deals the
// damage in later calls of update_explosions. Definition and damage are stored as copies, so the
// caller's need not outlive the call.
void cause_area_of_effect_damage(const damage_definition *definition, const damage_data *data)
{
    int32_t explosion_index = new_datum(&explosion_data_globals);
    if (explosion_index == NONE) {
        // With the table full, the explosion nearest its end gives up its slot; objects its front
        // had not yet passed are then never hit by it. If no slot can be won, the new damage is
        // dropped before its radius is drawn.
        const int32_t evicted = most_expanded_explosion();
        if (evicted == NONE) return;
        delete_datum(&explosion_data_globals, evicted);
        explosion_index = new_datum(&explosion_data_globals);
        if (explosion_index == NONE) return;
    }
    explosion_data *explosion = try_and_get_explosion_data(explosion_index);

    // Clamped before the box is laid out, unlike in the instantaneous path. No recorded distance
    // can therefore reach 4096, and each fits its 16-bit field.
    const int32_t radius = std::clamp<int32_t>(definition->radius_lower_bound
            + vesk_random_share(definition->radius_delta),
        0, MAXIMUM_EXPLOSION_RADIUS);
    const world_point3d epicenter = data->epicenter;
    const cell_box box = damage_cell_box(epicenter, radius);
    const bool spares_flags = definition->type == _damage_fire && gameplay_version_above(GAMEPLAY_VERSION_140);
    const bool respects_definitions = gameplay_version_above(GAMEPLAY_VERSION_150);

    int32_t count = 0;
    // Moves only forward, so slots in front of it are settled. If slots 0 and 1 hold objects that
    // must be included and slot 2 does not, the first late object that must be included takes slot
    // 2 and the cursor goes to 3. At 88 nothing more can be replaced.
    int32_t replace_cursor = 0;
    for (int32_t y = box.y0; y <= box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x_end; ++x) {
            mesh_cell *cell = scanned_cell(x, y);
            if (!cell) continue;
            // The list can be followed directly, without gathering first, because no object is hit
            // during this walk.
            for (int16_t i = cell->first_object_index; i != NONE; i = get_object_data(i)->next_object_index) {
                const object_data *object = get_object_data(i);
                if (spares_flags && (object->flags & _object_is_flag_flag)) continue;
                if (object->flags & (_object_is_invisible_flag | _object_cannot_be_accelerated_flag)) continue;
                if (!owner_kind_is_accelerateable(object->owner, ACCELERATEABLE_OBJECT_OWNER_FLAGS)) continue;
                if ((definition->flags & _damage_cannot_hurt_owner_flag) && object_is_damage_owner(object, data))
                    continue;
                if (respects_definitions
                    && (get_object_definition(object->type)->flags & _object_ignores_area_of_effect_damage_flag)) {
                    continue;
                }
                const world_distance distance = distance3d(&epicenter, &object->location.position);
                if (distance >= radius) continue;

                int32_t slot = NONE;
                if (count < MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION) {
                    slot = count++;
                } else if (object->flags & _object_must_be_included_in_explosions_flag) {
                    // What must be included pushes out, from the front, what need not be.
                    for (; replace_cursor < MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION; ++replace_cursor) {
                        const int16_t held = explosion->object_references[replace_cursor].object_index;
                        if (!(get_object_data(held)->flags & _object_must_be_included_in_explosions_flag)) break;
                    }
                    if (replace_cursor < MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION) {
                        const int32_t object_reference_index = replace_cursor++;
                        if (vassert_true(object_reference_index >= 0
                                && object_reference_index < MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION,
                                "object_reference_index>=0 && "
                                "object_reference_index<MAXIMUM_OBJECT_REFERENCES_PER_EXPLOSION")) {
                            slot = object_reference_index;
                        }
                    }
                }
                if (slot == NONE) continue;
                explosion->object_references[slot] = {i, object->identifier, short_world_distance(distance)};
            }
        }
    }
    explosion->current_radius = 0;
    explosion->maximum_radius = short_world_distance(radius);
    // A replacement reuses a slot and leaves the count alone, so it stays at 88 at most.
    explosion->object_reference_count = int16_t(count);
    explosion->definition = *definition;
    explosion->damage = *data;
}

} // namespace

// Registering the died procedure here is what clears a dead unit from the explosions it caused.
void initialize_explosions()
{
    initialize_data(&explosion_data_globals);
    register_monster_died_proc(orphan_monster_explosions);
}

// The gameplay version must be settled before this call, as it sets the number of slots.
void initialize_explosions_for_new_map()
{
    initialize_data_for_new_map_with_adjusted_maximum(&explosion_data_globals, explosion_maximum_for_version());
    globals.gathered_top = 0;
    globals.recorded_hit_count = 0;
}

void dispose_explosions_from_old_map()
{
    dispose_data_from_old_map(&explosion_data_globals);
}

// The count is read again on each pass, so an explosion started by a hit in a later slot already
// grows in this tick, while one in an earlier slot waits for the next.
void update_explosions()
{
    if (explosion_data_globals.count == NONE) return;
    for (int32_t i = 0; i < explosion_data_globals.count; ++i) {
        explosion_data *explosion = try_and_get_explosion_data(i);
        if (!explosion) continue;
        const int16_t identifier = explosion->identifier;
        // Held within the 16-bit range: a rate of 0 or less stands until evicted, never wrapping round to a finish.
        explosion->current_radius = short_world_distance(
            std::clamp<int32_t>(explosion->current_radius + explosion->definition.rate_of_expansion, -32768, 32767));
        bool ended = false;
        for (int32_t r = 0; r < explosion->object_reference_count; ++r) {
            explosion_object_reference &reference = explosion->object_references[r];
            // The front must be strictly past the object. At a rate of 50, an object at distance
            // 100 is missed at radius 50 and 100 and hit at 150.
            if (reference.radius >= explosion->current_radius) continue;
            const object_data *object = object_exists(reference.object_index, reference.object_identifier)
                ? get_object_data(reference.object_index)
                : nullptr;
            // The object's present position is not looked at: one that has moved away is still hit
            // by its recorded distance. Above version 171 an invisible object takes no damage, yet
            // is marked as passed below.
            if (object
                && !(gameplay_version_above(GAMEPLAY_VERSION_171) && (object->flags & _object_is_invisible_flag))) {
                const int32_t maximum = explosion->maximum_radius;
                explosion->damage.scale = short_fixed(
                    maximum == 0 ? SHORT_FIXED_ONE : std::max(0, scale_at_distance(reference.radius, maximum)));
                accelerate_object(reference.object_index, &explosion->definition, &explosion->damage);
                const explosion_data *after = try_and_get_explosion_data(i);
                // The hit may have started explosions that evicted this one. The slot is then free
                // or another's, and marking the reference or deleting the slot would harm the
                // newcomer.
                if (!after || after->identifier != identifier) {
                    ended = true;
                    break;
                }
            }
            // Also set when the object is gone. The current radius is held to 32767 at most, so a
            // marked reference never again lies below it.
            reference.radius = EXPLOSION_REFERENCE_HIT;
        }
        // Comes after the references: each was recorded below the maximum radius, so a front that
        // has reached the maximum has already passed them all.
        if (!ended && explosion->current_radius >= explosion->maximum_radius) delete_datum(&explosion_data_globals, i);
    }
}

// Hits still to come then carry no owner, instead of pointing at a slot that a new unit may take.
// Up to version 160 the owner is left as it was.
void orphan_monster_explosions(int16_t monster_index, uint16_t /*monster_died_flags*/)
{
    if (!gameplay_version_above(GAMEPLAY_VERSION_160) || explosion_data_globals.count == NONE) return;
    for (int32_t i = 0; i < explosion_data_globals.count; ++i) {
        explosion_data *explosion = try_and_get_explosion_data(i);
        if (!explosion || explosion->damage.owner_monster_index != monster_index) continue;
        explosion->damage.owner_monster_index = NONE;
        explosion->damage.owner_monster_identifier = NONE;
    }
}

// The instantaneous flag wins when both flags are set. The object index matters in the last branch
// alone, where NONE, a missing object or an invisible one ends the call without a roll.
void cause_damage(int16_t object_index, const damage_definition *definition, damage_data *data)
{
    if (definition->flags & _damage_instantaneous_flag) {
        cause_instantaneous_damage(definition, data);
    } else if (definition->flags & _damage_area_of_effect_flag) {
        cause_area_of_effect_damage(definition, data);
    } else {
        const object_data *object = object_index == NONE ? nullptr : try_and_get_object_data(object_index);
        if (!object || (object->flags & _object_is_invisible_flag)) return;
        data->scale = SHORT_FIXED_ONE;
        accelerate_object(object_index, definition, data);
    }
}

// The object must exist, and data->scale must be set by the caller. Damage is rolled, scaled by
// mana and then by distance or speed, stored and recorded before the owner kind is looked at, so a
// hit its receiver ignores still uses its roll.
void accelerate_object(int16_t object_index, const damage_definition *definition, damage_data *data)
{
    object_data *object = get_object_data(object_index);
    int32_t amount = definition->damage_lower_bound + vesk_random_share(definition->damage_delta);
    // A proportion of 0 means that mana plays no part, not that the damage is nil.
    if (amount != 0 && data->mana_proportion != 0.0f && gameplay_version_above(GAMEPLAY_VERSION_130)) {
        amount = int32_t(float(amount) * data->mana_proportion);
    }
    int32_t scale = data->scale;
    if (definition->flags & _damage_proportional_to_velocity_flag) {
        scale = int32_t(uint32_t(world_magnitude3d(&data->vector)) * uint32_t(scale)) >> 8;
        // Stored in 16 bits and read back, so the damage is computed with the very scale the
        // receiver sees. A vector of length 512 with scale 128 gives 65536 >> 8 = 256.
        data->scale = short_fixed(scale);
        scale = data->scale;
    }
    // A scale of 256 leaves the amount unchanged; 300 at scale 160 gives 48000 >> 8 = 187. The
    // shift rounds down, so -300 gives -188.
    amount = int32_t(uint32_t(amount) * uint32_t(scale)) >> 8;
    if (!gameplay_version_above(GAMEPLAY_VERSION_130) && amount < 0) amount = 0;
    data->damage = short_fixed(amount);
    // Instantaneous damage keeps the velocity its caller put in. Otherwise damage 512 with a
    // factor of 1024 gives 524288 >> 12 = 128, and a factor of 4096 would give 512, cut to 256.
    if (!(definition->flags & _damage_instantaneous_flag)) {
        const int32_t velocity = int32_t(uint32_t(data->damage) * uint32_t(definition->damage_to_velocity)) >> 12;
        data->velocity = short_world_distance(std::min<int32_t>(velocity, MAXIMUM_VELOCITY_DUE_TO_EXPLOSION));
    }
    if (globals.recorded_hit_count < int32_t(std::size(globals.recorded_hits))) {
        globals.recorded_hits[globals.recorded_hit_count++] = {object_index, data->damage, data->scale, data->velocity};
    }

    // Scenery and projectiles are addressed by object index, units and flags by the index of their
    // owner.
    switch (object->owner) {
    case _object_is_scenery: accelerate_scenery(definition, data, object_index); break;
    case _object_is_monster:
        if (!(definition->flags & _damage_does_not_effect_monsters_flag))
            accelerate_monster(definition, data, object->owner_index);
        break;
    case _object_is_projectile:
    case _object_is_dormant_projectile: accelerate_projectile(definition, data, object_index); break;
    case _object_is_flag: accelerate_flag(definition, data, object->owner_index); break;
    default: break;
    }
}

// hits needs room for maximum entries; the record itself is left standing until it is reset.
int32_t get_recorded_damage_hits(recorded_damage_hit *hits, int32_t maximum)
{
    const int32_t count = std::min(maximum, globals.recorded_hit_count);
    std::copy_n(globals.recorded_hits, count, hits);
    return count;
}

void reset_recorded_damage_hits()
{
    globals.recorded_hit_count = 0;
}

} // namespace vesk
