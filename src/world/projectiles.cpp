// projectiles.cpp: projectiles: the table of everything that flies, falls or bursts, each paired with an object; their
// creation, bursts of projectile groups, marker projectiles, fades, and the per-tick update that detonates, promotes
// or puts them to sleep as items lying on the map.
//
// All of this is lockstep simulation. Every random draw is vesk_random, one per roll, and the order of the draws is
// part of the game: creation draws scale, inertia, the three velocity components, lifespan, delay, animation rate,
// then the backwards and mirror coins; a burst draws each part's count and then, per projectile, the appearing roll
// before the part's position (y before x). A roll on a definition's chance f with the draw r succeeds when f >= r up
// to gameplay version 1720 and when f > r after it.
//
// Detonations and promotions nest: a detonation bursts a group whose projectiles may detonate at once, and so on.
// The recursion detector below bounds that nesting; when a chain runs too deep, everything still to come in it is
// dropped as it is reached, and one console line says so once the chain has unwound.

#include "world/projectiles.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "interface/console.h"
#include "units/damage.h"
#include "units/game_flags.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/particle_systems.h"
#include "world/random.h"
#include "world/wind.h"

namespace vesk {

// One slot per live projectile, holding its flight state while the paired object in the object
// table holds position, velocity and shape. new_projectile and fade_object fill slots.
// update_projectiles walks them once a tick, and delete_projectile or sleep_projectile empties
// them. A slot can be reused within a tick, so code that holds an index across a nested call
// compares the record's identifier before it goes on.
datum_globals projectile_data_globals = claim_datum_table(_datum_table_projectile, sizeof(projectile_data), 0);

namespace {

// The outcome of one projectile's tick, chosen step by step and acted on in the switch at the end
// of update_projectile. The null state must stay first: the update record is zeroed, so a
// projectile that meets no condition falls through as null and simply keeps flying.
enum : int16_t {
    _update_projectile_null,
    _update_projectile_detonate,
    _update_projectile_promote,
    _update_projectile_sleep,
};

// Pairs a fixed tag with the projectile type it resolves to on the current map. The type is NONE
// until the lookup has run or when the lookup finds nothing, and new_projectile turns a NONE type
// down quietly.
struct internal_projectile {
    tag subgroup;
    int16_t type;
};

struct projectile_globals {
    internal_projectile internal_projectiles[NUMBER_OF_INTERNAL_PROJECTILES];
    // How many group bursts and promotions are open on the call stack right now. It rises in
    // enter_recursion and falls in leave_recursion, so every successful enter must be matched by
    // one leave or the limit would creep closer for the rest of the map.
    int32_t recursion_depth;
    // Set when a chain hits the depth limit. While it is set, enter_recursion refuses everything,
    // including branches that would fit the limit again, until the outermost call leaves and
    // report_unwound_chain clears it.
    bool unwind;
};

projectile_globals globals = {{{INTERNAL_MASONARY_DUST_PROJECTILE_TAG, NONE},
                                  {INTERNAL_SMOKE_TRAIL_PROJECTILE_TAG, NONE}},
    0, false};

// ---- small rules shared by creation and the update

// NONE names no record here, without the table's complaint about an index out of range.
object_data *object_or_null(int32_t object_index)
{
    // The explicit NONE test lets callers pass optional links straight in. The result can still be
    // null for an index that is not NONE, so a caller has to test the pointer and not the index.
    return object_index == NONE ? nullptr : try_and_get_object_data(object_index);
}

projectile_data *projectile_or_null(int32_t projectile_index)
{
    return projectile_index == NONE ? nullptr : try_and_get_projectile_data(projectile_index);
}

// 0 for d <= 0 (no draw), else one draw scaled into [0, d).
int32_t random_up_to(int32_t d)
{
    // The product is taken in 64 bits because a large d times a 16-bit draw would not fit in 32.
    // With d = 10, a draw of 32768 gives 5 and the highest draw, 65535, gives 9, so d itself is
    // not reached. Since d <= 0 takes no draw, changing a definition's delta from 0 to 1 shifts
    // all later rolls even though the result stays 0.
    return d > 0 ? int32_t((int64_t(d) * vesk_random()) >> 16) : 0;
}

// Takes its draw even when the chance is 0, so a call may not be skipped as pointless. The version
// switch matters at the ends: chance 0 with draw 0 succeeds under the older rule and fails under
// the newer one, and chance 65535 with draw 65535 likewise. Where a roll stands last in an &&
// chain, the tests before it decide whether a draw is taken at all, so their order is part of the
// game too.
bool roll(fixed_fraction chance)
{
    uint16_t r = vesk_random();
    return current_gameplay_version > GAMEPLAY_VERSION_172 ? chance > r : chance >= r;
}

bool uses_krv()
{
    return (game_.option_flags & _game_option_uses_krv_flag) != 0;
}

bool censored()
{
    return (game_preferences.flags & _game_pref_censored_flag) != 0;
}

world_point2d point2d_of(const world_point3d &point)
{
    return {point.x, point.y};
}

// Brings x and y onto the mesh so that a cell or height lookup cannot run past its edges; z is
// left alone. The - 1 matters on the far side: on a mesh 64 cells wide the largest x still shifts
// down to column 63, where 64 * WORLD_ONE would give column 64.
world_point3d clamped_to_mesh(world_point3d point)
{
    point.x = std::clamp<world_distance>(point.x, 0, mesh_globals.mesh_width * WORLD_ONE - 1);
    point.y = std::clamp<world_distance>(point.y, 0, mesh_globals.mesh_height * WORLD_ONE - 1);
    return point;
}

mesh_cell *cell_under(const world_point3d &point)
{
    world_point3d on_mesh = clamped_to_mesh(point);
    return get_mesh_cell(on_mesh.x >> WORLD_FRACTIONAL_BITS, on_mesh.y >> WORLD_FRACTIONAL_BITS);
}

// Ends a projectile together with its object. The object goes first because its index is read from
// the record. An object that no longer exists is tolerated, but the projectile index itself must
// name a live record. To end the projectile and keep the object, use sleep_projectile instead.
void delete_projectile(int32_t projectile_index)
{
    projectile_data *projectile = get_projectile_data(projectile_index);
    if (object_or_null(projectile->object_index)) delete_object(projectile->object_index);
    delete_datum(&projectile_data_globals, projectile_index);
}

// The same projectile is still in this slot: a nested detonation may have ended it and another taken the slot.
bool projectile_still_exists(int32_t projectile_index, int16_t identifier)
{
    projectile_data *projectile = projectile_or_null(projectile_index);
    return projectile && projectile->identifier == identifier;
}

int16_t masonry_or_smoke_type(uint16_t projectile_flags, int16_t type)
{
    if (projectile_flags & _projectile_is_smoking_flag) {
        return globals.internal_projectiles[_internal_projectile_smoke_trail].type;
    }
    if (projectile_flags & _projectile_is_masonary_flag) {
        return globals.internal_projectiles[_internal_projectile_masonary_dust].type;
    }
    return type;
}

// ---- the recursion detector

bool enter_recursion()
{
    if (globals.unwind) return false;
    // At a depth equal to the maximum the next level is refused and the unwind flag goes up. The
    // depth is left as it is, because the levels already open will still count themselves down.
    if (globals.recursion_depth + 1 > MAXIMUM_PROMOTION_RECURSION_DEPTH) {
        globals.unwind = true;
        return false;
    }
    globals.recursion_depth++;
    return true;
}

void report_unwound_chain(int16_t type)
{
    // Speaks up only once the outermost level has closed, which gives one line for the whole chain
    // however many branches were dropped. Clearing the flag here is what allows the next,
    // unrelated chain to start.
    if (globals.recursion_depth != 0 || !globals.unwind) return;
    globals.unwind = false;
    const char *subgroup = tag_to_string(get_definition_subgroup(&projectile_definitions, type));
    const char *name = get_definition_name(&projectile_definitions, type);
    cprintf(false, "### projectile promotion failed on '%s' (%s): exceeded %d promotions", subgroup, name ? name : "",
        MAXIMUM_PROMOTION_RECURSION_DEPTH);
}

// The decrement has to come before the report, as the report looks for depth 0. The type passed in
// is that of the projectile whose level closes, so the console names the projectile that began the
// chain and not the one that hit the limit.
void leave_recursion(int16_t type)
{
    globals.recursion_depth--;
    report_unwound_chain(type);
}

// ---- creation

// The nearest visible unit not yet chosen in the window around the position, or NONE.
int16_t find_nearby_target(const projectile_definition *definition, const world_point3d &position)
{
    const int32_t version = current_gameplay_version;
    const int32_t mesh_width = mesh_globals.mesh_width, mesh_height = mesh_globals.mesh_height;
    int32_t exclusion = definition->exclude_nearby_target_radius;
    // Up to gameplay version GAMEPLAY_VERSION_151 the definition's exclusion radius is ignored,
    // and a negative value counts as none in any version.
    if (exclusion < 0 || version <= GAMEPLAY_VERSION_151) exclusion = 0;
    int32_t radius = definition->nearby_target_radius;
    if (radius <= 0) radius = NEARBY_TARGET_MONSTER_RADIUS;
    int32_t window_width = 2 * radius + 1, window_height = 2 * radius + 1;
    if (version > GAMEPLAY_VERSION_160) {
        window_width = std::min(window_width, mesh_width);
        window_height = std::min(window_height, mesh_height);
    }
    int32_t first_column = (position.x >> WORLD_FRACTIONAL_BITS) - radius;
    // At an edge the window slides inward and keeps its size. With radius 5 the window is 11 wide:
    // around column 2 the first column would be -3 and becomes 0, and around column 62 of a
    // 64-wide mesh it would be 57 and becomes 53, which covers 53 to 63. Targets farther than the
    // radius can therefore be found near an edge.
    first_column = first_column < 0 ? 0 : std::min(first_column, mesh_width - window_width);
    int32_t first_row = (position.y >> WORLD_FRACTIONAL_BITS) - radius;
    first_row = first_row < 0 ? 0 : std::min(first_row, mesh_height - window_height);
    const int32_t first_cell = first_column + first_row * mesh_width;
    const world_point2d from = point2d_of(position);

    int16_t winner = NONE;
    world_distance winner_distance = 0;
    for (int32_t row = 0; row < window_height; ++row) {
        for (int32_t column = 0; column < window_width; ++column) {
            if (exclusion > 0 && column >= radius - exclusion && column < radius + exclusion
                && row >= radius - exclusion && row < radius + exclusion) {
                continue;
            }
            // The window may be wider or taller than the mesh up to gameplay version 1600.
            int32_t cell = first_cell + column + row * mesh_width;
            if (!vesk_assert_true(cell >= 0 && cell < mesh_width * mesh_height)) continue;
            for (int16_t i = mesh_globals.mesh_cells[cell].first_object_index; i != NONE;) {
                object_data *object = get_object_data(i);
                if (object->owner == _object_is_monster
                    && !(object->flags & (_object_was_chosen_to_take_damage_flag | _object_is_invisible_flag))) {
                    world_point2d to = point2d_of(object->location.position);
                    world_distance distance = distance2d(&from, &to);
                    // The strict comparison keeps the first of two equally distant units. The
                    // winner of a tie thus depends on the scan order, rows, then columns, then the
                    // cell's object list, and changing that order would change the simulation.
                    if (winner == NONE || distance < winner_distance) {
                        winner = i;
                        winner_distance = distance;
                    }
                }
                i = object->next_object_index;
            }
        }
    }
    return winner;
}

// A decoration only: it ends by its own animation, hurts nothing, does not fall and leaves nothing behind.
bool projectile_is_decorative(const projectile_definition *definition, const object_definition *object_definition)
{
    return (definition->flags
               & (_projectile_detonates_when_animation_loops_flag | _projectile_detonates_when_transfer_loops_flag))
        && definition->damage.type == NONE && !(definition->flags & _projectile_is_bloody_do_not_draw_flag)
        && object_definition->gravity == 0 && definition->target_detonation_projectile_group_type == NONE
        && definition->detonation_projectile_group_type == NONE && definition->promotion_projectile_group_type == NONE
        && definition->promoted_projectile_type == NONE
        && (current_gameplay_version < GAMEPLAY_VERSION_171_BETA || definition->promotion_unit_tag == 0
            || definition->promotion_unit_tag == tag(NONE));
}

// Holds slots back for projectiles that matter as the table fills: blood and media surface effects
// are refused above one limit, decorations above another. A refusal comes before any of the
// creation draws, so the live count steers the random sequence and is itself part of the lockstep
// state.
bool projectile_count_allows(const projectile_definition *definition, const object_definition *object_definition)
{
    const int32_t count = projectile_data_globals.total_count;
    if (count > PROJECTILE_COUNT_LIMIT_FOR_BLOOD
        && (definition->flags & (_projectile_bloodies_landscape_flag | _projectile_is_media_surface_effect_flag))) {
        return false;
    }
    return !(count > PROJECTILE_COUNT_LIMIT_FOR_DECORATION && projectile_is_decorative(definition, object_definition));
}

} // namespace

// A null epicenter means the centre of the projectile's own object, and obstacle_object_index is
// NONE when nothing was struck. With remains_after_detonation the projectile survives and may
// detonate again later. The call may also return with nothing done or end in a promotion, so the
// caller must check projectile_still_exists before touching the record again.
void detonate_projectile(const world_point3d *epicenter, short_world_distance detonation_velocity,
    int32_t projectile_index, int32_t obstacle_object_index, boolean remains_after_detonation);
// Ends the projectile in every case, whether it is replaced by its promotion or dropped because
// the chain is too deep. The index must not be used afterwards.
void promote_projectile(int32_t projectile_index);
// Turns a dormant item back into a live projectile and returns its index, or NONE when none could
// be made. The object index the caller holds stays good: the new projectile is attached to the
// item's old object slot.
int16_t wake_projectile(int32_t object_index, int16_t new_owner_unit_index);

// ---- lifecycle

void initialize_projectiles()
{
    if (!projectile_data_globals.data) initialize_data(&projectile_data_globals);
    if (!projectile_definitions.definitions) initialize_definitions(&projectile_definitions);
    if (!projectile_group_definitions.definitions) initialize_definitions(&projectile_group_definitions);
    register_monster_died_proc(orphan_monster_projectiles);
}

// Clears the recursion state along with the tables, so a chain cut off in the old map cannot block
// promotions in the new one. The internal types are reset to NONE because type indexes belong to
// one map's definitions; initialize_internal_projectiles_for_new_map looks them up again and has
// to run after this function.
void initialize_projectiles_for_new_map()
{
    initialize_data_for_new_map(&projectile_data_globals);
    initialize_definitions_for_new_map(&projectile_definitions);
    initialize_definitions_for_new_map(&projectile_group_definitions);
    globals.recursion_depth = 0;
    globals.unwind = false;
    for (internal_projectile &internal : globals.internal_projectiles) internal.type = NONE;
}

// Releases in the reverse of the order in which initialize_projectiles_for_new_map sets up:
// groups, then definitions, then the live records.
void dispose_projectiles_from_old_map()
{
    dispose_definitions_from_old_map(&projectile_group_definitions);
    dispose_definitions_from_old_map(&projectile_definitions);
    dispose_data_from_old_map(&projectile_data_globals);
}

// A tag of NONE is left without a type and is not looked up. Until this has run, masonry debris
// and smoke trails resolve to NONE and produce no projectiles.
void initialize_internal_projectiles_for_new_map()
{
    for (internal_projectile &internal : globals.internal_projectiles) {
        internal.type = internal.subgroup == tag(NONE)
            ? int16_t(NONE)
            : try_definition_tag_to_index(&projectile_definitions, internal.subgroup, true, false);
    }
}

int16_t get_internal_projectile_type(int16_t which)
{
    return which >= 0 && which < NUMBER_OF_INTERNAL_PROJECTILES ? globals.internal_projectiles[which].type
                                                                : int16_t(NONE);
}

// Two counters are in play: total_count is the number of live projectiles, while count is the
// bound the loops in this module use to walk the slots. A count of NONE is read as a table that is
// not in use, hence the 0.
int32_t get_projectile_count()
{
    return projectile_data_globals.count == NONE ? 0 : projectile_data_globals.total_count;
}

// ---- creation

int16_t new_projectile(new_projectile_data *data)
{
    const int32_t version = current_gameplay_version;
    if (data->type == NONE) return NONE;
    const projectile_definition *definition = get_projectile_definition(data->type);
    if (!vassert_true(definition, "projectile type #%d is not loaded", int(data->type))) return NONE;
    const object_definition *object_definition = get_object_definition(definition->object_type);
    const uint32_t definition_flags = definition->flags;

    // The target is marked as chosen right away so that the next search skips it. Both outcomes
    // are written back into the caller's request: the monster found, or NONE together with a
    // refusal, since a projectile that picks its own target is not made without one.
    if (definition_flags & _projectile_chooses_nearby_target_flag) {
        int16_t winner = find_nearby_target(definition, data->location.position);
        if (winner == NONE) {
            data->target_monster_index = NONE;
            return NONE;
        }
        object_data *target = get_object_data(winner);
        target->flags |= _object_was_chosen_to_take_damage_flag;
        data->target_monster_index = target->owner_index;
    }
    // Moves the start point in the caller's request onto the target's centre. It has to follow the
    // search above, which may just have supplied the target.
    if ((definition_flags & _projectile_centered_on_target_flag) && data->target_monster_index != NONE) {
        int16_t target_object_index = get_monster_object_index(data->target_monster_index);
        if (target_object_index != NONE) {
            get_object_point(_object_center_point, target_object_index, &data->location.position);
        }
    }
    // Old and new versions refuse on different grounds. Up to GAMEPLAY_VERSION_130 the table
    // limits do not apply, but a burning projectile may not start below the media surface. Later
    // versions drop that test and use the limits instead.
    if (version <= GAMEPLAY_VERSION_130) {
        if (definition_flags & _projectile_is_on_fire_flag) {
            world_point2d point = point2d_of(clamped_to_mesh(data->location.position));
            if ((cell_under(data->location.position)->flags & _mesh_cell_triangles_are_media_flags)
                && data->location.position.z < get_mesh_height(&point, _media_height)) {
                return NONE;
            }
        }
    } else if (!projectile_count_allows(definition, object_definition)) {
        return NONE;
    }

    // The record comes before the object because the object's request needs the record's index as
    // its owner. From here on every failure has to give the slot back.
    int32_t projectile_index = new_datum(&projectile_data_globals);
    if (projectile_index == NONE) return NONE;

    new_object_data object_request = {};
    object_request.type = definition->object_type;
    object_request.owner = _object_is_projectile;
    object_request.owner_index = int16_t(projectile_index);
    object_request.tracking_priority = definition->tracking_priority;
    object_request.location = data->location;
    object_request.collection_index = definition->collection_index;
    object_request.color_table_index = definition->color_table_index;
    object_request.scale = short_fixed(
        object_definition->scale_lower_bound + random_up_to(object_definition->scale_delta));

    world_vector3d &velocity = object_request.location.velocity;
    int32_t inertia = definition->inertia_lower_bound + random_up_to(definition->inertia_delta);
    // Inertia scales the launch velocity with 256 standing for one: a component of 100 with
    // inertia 128 becomes 50, and with 256 it stays 100. Scatter and wind are added afterwards and
    // are not scaled.
    velocity.i = int16_t((velocity.i * inertia) >> 8);
    velocity.j = int16_t((velocity.j * inertia) >> 8);
    velocity.k = int16_t((velocity.k * inertia) >> 8);
    if (int32_t r = definition->random_initial_velocity; r > 0) {
        // Adds an even scatter from -r to r with both ends included. With r = 10 the factor is 21,
        // so draw 0 gives -10 and draw 65535 gives 20 - 10 = 10. When r is 0 or less, none of the
        // three draws is taken.
        velocity.i = int16_t(velocity.i + (((2 * r + 1) * vesk_random()) >> 16) - r);
        velocity.j = int16_t(velocity.j + (((2 * r + 1) * vesk_random()) >> 16) - r);
        velocity.k = int16_t(velocity.k + (((2 * r + 1) * vesk_random()) >> 16) - r);
    }
    if (definition_flags & _projectile_affected_by_wind_flag) {
        // The wind is held with 16 more fractional bits than a velocity, so the shift drops it to
        // velocity units. A wind below one unit adds 0 when positive. A null wind leaves the
        // velocity as it is.
        if (const fixed_vector3d *wind = get_wind_velocity()) {
            velocity.i = int16_t(velocity.i + (wind->i >> 16));
            velocity.j = int16_t(velocity.j + (wind->j >> 16));
            velocity.k = int16_t(velocity.k + (wind->k >> 16));
        }
    }
    // A surface effect starts exactly at the media height of its cell, whatever height was asked
    // for.
    if (definition_flags & _projectile_is_media_surface_effect_flag) {
        object_request.location.position.z = cell_under(object_request.location.position)->media_height;
    }

    int16_t object_index = new_object(&object_request);
    if (object_index == NONE) {
        // No object exists yet, so the bare record is released directly. The draws for scale,
        // inertia and scatter have been spent by then and stay spent.
        delete_datum(&projectile_data_globals, projectile_index);
        return NONE;
    }
    object_data *object = get_object_data(object_index);
    projectile_data *projectile = get_projectile_data(projectile_index);
    // The identifier is saved around the wipe because projectile_still_exists compares it to tell
    // this projectile from a later one in the same slot. The links set to NONE below need it for
    // the same reason as in a request: after the wipe they would read as index 0.
    int16_t identifier = projectile->identifier;
    std::memset(projectile, 0, sizeof(*projectile));
    projectile->identifier = identifier;
    projectile->flags = data->flags;
    projectile->object_index = object_index;
    projectile->type = data->type;
    projectile->lifespan = int16_t(definition->lifespan_lower_bound + random_up_to(definition->lifespan_delta));
    // Newer versions decide from the definition whether the projectile ages, and override whatever
    // the request's flags said. A definition with both lifespan fields at 0 lives until something
    // else ends it, since update_projectile skips the countdown when the flag is set.
    if (version > GAMEPLAY_VERSION_170) {
        if (definition->lifespan_lower_bound == 0 && definition->lifespan_delta == 0) {
            projectile->flags |= _projectile_has_no_lifespan_flag;
        } else {
            projectile->flags &= ~_projectile_has_no_lifespan_flag;
        }
    }
    projectile->delay = int16_t(definition->delay_lower_bound + random_up_to(definition->delay_delta));
    projectile->target_monster_index = data->target_monster_index;
    projectile->contrail_frequency = definition->initial_contrail_frequency;
    projectile->damage_scale = data->damage_scale;
    // Ownership starts out empty and is filled in further down, first from an owning monster and
    // then from an owning projectile.
    projectile->owner_unit_index = NONE;
    projectile->owner_monster_index = NONE;
    projectile->original_owner_player_index = NONE;
    projectile->visible_projectile_group_type = NONE;
    projectile->lightning_index = NONE;
    projectile->lightning_identifier = NONE;
    projectile->local_projectile_group_index = NONE;
    world_point2d here = point2d_of(object->location.position);
    projectile->particle_system_density = particle_system_intensity(&here);
    // -1 marks that no distance has been measured yet. move_projectile takes the first distance it
    // sees as the best so far instead of comparing it.
    projectile->last_distance_to_target = -1;
    if (definition_flags & _projectile_is_guided_flag) {
        const world_vector3d &v = object->location.velocity;
        // Records the horizontal launch speed after inertia, scatter and wind. guide_projectile
        // rebuilds the velocity from it on each turn, so steering neither gains nor loses speed;
        // the vertical part is not counted.
        projectile->guided_speed = world_distance(isqrt(uint32_t(v.i * v.i) + uint32_t(v.j * v.j)));
    }
    if (data->flags & _projectile_has_valid_target_location_flag) projectile->target_location = data->target_location;

    if (definition_flags & _projectile_passes_through_target_flag) object->flags |= _object_is_permeable_flag;
    if (definition_flags & _projectile_floats_flag) object->flags |= _object_floats_on_media_flag;
    if (definition_flags & _projectile_is_media_surface_effect_flag) {
        object->flags |= _object_is_media_surface_effect_flag | _object_respects_monster_visibility_flag;
    }
    // In censored mode a bloody projectile is still created and simulated but not rendered, so
    // censored and uncensored machines keep the same simulation. The assertions hold such
    // definitions to zero damage, as a hidden projectile must not hurt anyone.
    if (censored() && (definition_flags & _projectile_is_bloody_do_not_draw_flag)) {
        object->flags |= _object_is_not_rendered_flag;
        const char *name = get_definition_name(&projectile_definitions, data->type);
        vassert(definition->damage.type== NONE, "%s damage.type != NONE", name ? name : "");
        vassert(definition->damage.damage_lower_bound== 0 && definition->damage.damage_delta== 0,
            "%s damage= %d, %d", name ? name : "", int(definition->damage.damage_lower_bound),
            int(definition->damage.damage_delta));
    }
    if (definition_flags & _projectile_bloodies_landscape_flag) {
        object->flags &= ~(_object_partially_under_media_flag | _object_wholly_under_media_flag);
    }
    object->flags &= ~(_object_on_ground_flag | _object_at_rest_flag);

    int16_t animation_rate = int16_t(
        definition->animation_rate_lower_bound + random_up_to(definition->animation_rate_delta));
    uint16_t shape_flags = _random_view_flag;
    // A projectile that detonates when its animation loops must start at the beginning. With a
    // random frame or phase it would reach its last frame early and burst before its time.
    if (!(definition_flags & _projectile_detonates_when_animation_loops_flag)) {
        shape_flags |= _random_sequence_frame_flag | _random_sequence_phase_flag;
    }
    set_object_shape(object_index, definition->sequence_indexes[_projectile_sequence_in_flight], animation_rate,
        _transfer_mode_none, 0, shape_flags, false);
    // A delayed projectile exists from now on but stays hidden until update_projectile has counted
    // the delay down.
    if (projectile->delay) object->flags |= _object_is_invisible_flag;

    if ((definition_flags & _projectile_can_animate_backwards_flag) && (vesk_random() & 1)) {
        object->flags |= _object_animates_backwards_flag;
    }
    if (definition_flags & _projectile_can_be_mirrored_flag) {
        // The two mirror coins are independent, so a shape may be flipped both ways. The second
        // coin is not drawn at all for shapes that cannot be mirrored vertically.
        if (vesk_random() & 1) object->flags |= _object_is_horizontally_mirrored_flag;
        if (!(definition_flags & _projectile_cannot_be_mirrored_vertically_flag) && (vesk_random() & 1)) {
            object->flags |= _object_is_vertically_mirrored_flag;
        }
    }
    if (definition_flags & _projectile_cannot_be_accelerated_flag) object->flags |= _object_cannot_be_accelerated_flag;
    if (projectile_class_is_explosive(definition->projectile_class)) {
        object->flags |= _object_must_be_included_in_explosions_flag;
    }
    if (definition->geometry_index != NONE) object->geometry_index = int8_t(definition->geometry_index);

    // Takes the monster's unit type, player and origin flags into the record. They are copied so
    // that credit and promotion still work after the monster dies and its index has been cleared
    // from the projectile.
    if (data->owner_monster_index != NONE) {
        int16_t owner = data->owner_monster_index;
        projectile->owner_unit_index = get_monster_unit_type(owner);
        projectile->owner_monster_index = owner;
        projectile->original_owner_player_index = get_monster_owner_player_index(owner);
        object->transparent_object_index = get_monster_object_index(owner);
        projectile->flags |= get_monster_projectile_origin_flags(owner) & _projectile_origin_flags;
    }
    if (const object_data *owner_object = object_or_null(data->owner_object_index)) {
        // Both matches are needed because a color table index or a frame index means something
        // only within the same collection. The second block lets a projectile with its owner's
        // very sequence start on the frame and view the owner was showing, so that the one takes
        // over from the other without a jump.
        if ((definition_flags & _projectile_uses_owner_color_table_index_flag)
            && definition->collection_index == owner_object->shape_collection_index) {
            object->color_table_index = owner_object->color_table_index;
            object->color_table_permutation = owner_object->color_table_permutation;
        }
        if (object->shape_collection_index == owner_object->shape_collection_index
            && object->shape_sequence_index == owner_object->shape_sequence_index) {
            object->shape_frame_index = owner_object->shape_frame_index;
            object->shape_view_index = owner_object->shape_view_index;
        }
    }
    // Runs after the monster block and overrides it: a child of a projectile belongs to whoever
    // owned the parent. The damage scale is taken over too, so the value in the request counts
    // only for projectiles without a parent. The parent's target is passed on when the request
    // names none, while origin flags add to those already set.
    if (const projectile_data *owner = projectile_or_null(data->owner_projectile_index)) {
        projectile->damage_scale = owner->damage_scale;
        projectile->owner_unit_index = owner->owner_unit_index;
        projectile->owner_monster_index = owner->owner_monster_index;
        projectile->original_owner_player_index = owner->original_owner_player_index;
        projectile->flags |= owner->flags & _projectile_origin_flags;
        if (data->target_monster_index == NONE) projectile->target_monster_index = owner->target_monster_index;
    }
    // Stands after the inheritance above because the target may have come from the parent
    // projectile.
    if ((definition_flags & _projectile_marks_target_has_having_been_chosen_flag)
        && projectile->target_monster_index != NONE) {
        if (object_data *target = object_or_null(get_monster_object_index(projectile->target_monster_index))) {
            target->flags |= _object_was_chosen_to_take_damage_flag;
        }
    }
    // Marks the look of debris: permutation 1 for masonry and 4 for smoke, with smoke winning when
    // both flags are set. Permutation 1 has a second use, since wake_projectile reads it to tell
    // that a dormant item was masonry.
    if (data->flags & _projectile_is_masonary_flag) object->color_table_permutation = 1;
    if (data->flags & _projectile_is_smoking_flag) object->color_table_permutation = 4;
    // Already sitting on its target, the projectile is set to detonate on its first update.
    if (definition_flags & _projectile_centered_on_target_flag)
        projectile->flags |= _projectile_detonates_immediately_flag;

    // The failure is remembered and not returned at once. The steps below still run, and a
    // definition that detonates on creation does so even without its bolt; otherwise the
    // projectile is deleted at the end.
    bool lightning_failed = false;
    if (definition_flags & _projectile_is_lightning_flag) {
        new_lightning_data bolt = {};
        bolt.type = definition->lightning_index;
        bolt.source_object_index = projectile->owner_monster_index == NONE
            ? int16_t(NONE)
            : get_monster_object_index(projectile->owner_monster_index);
        bolt.target_object_index = projectile->target_monster_index == NONE
            ? int16_t(NONE)
            : get_monster_object_index(projectile->target_monster_index);
        // Both ends start at the projectile. With a target monster the bolt is given its object,
        // without one the far end is the target location, and with neither no bolt is requested,
        // which counts as a failure.
        bolt.p0 = bolt.p1 = object->location.position;
        bool requested = true;
        if (projectile->target_monster_index == NONE) {
            if (data->flags & _projectile_has_valid_target_location_flag) {
                bolt.p1 = data->target_location;
            } else {
                requested = false;
            }
        }
        int16_t bolt_index = requested ? new_lightning(&bolt) : int16_t(NONE);
        if (bolt_index == NONE) {
            lightning_failed = true;
        } else {
            projectile->lightning_index = bolt_index;
            // Index and identifier are kept as a pair so that follow_lightning can tell when the
            // bolt has ended and its slot has passed to another.
            projectile->lightning_identifier = get_lightning_identifier(bolt_index);
        }
    }
    if (definition->local_projectile_group_type != NONE) {
        new_local_projectile_group_data group = {};
        group.type = definition->local_projectile_group_type;
        group.center = object->location.position;
        group.central_object_index = object_index;
        group.central_object_identifier = object->identifier;
        group.yaw = object->location.yaw;
        projectile->local_projectile_group_index = new_local_projectile_group(&group);
    }
    if (definition->sound_indexes[_projectile_sound_flight] != NONE) {
        _play_object_sound(object_index, definition->sound_indexes[_projectile_sound_flight]);
    }

    // These projectiles never reach the tick. A melee attack without a target does nothing and is
    // removed, while the immediate kind detonates with or without one. detonate_projectile may
    // return early and leave the record in place, for instance when the projectile cannot
    // detonate, hence the check and deletion after it.
    if (definition_flags & (_projectile_is_melee_attack_flag | _projectile_definition_detonates_immediately_flag)) {
        bool detonates = (definition_flags & _projectile_definition_detonates_immediately_flag)
            || projectile->target_monster_index != NONE;
        if (detonates) {
            int16_t obstacle = projectile->target_monster_index == NONE
                ? int16_t(NONE)
                : get_monster_object_index(projectile->target_monster_index);
            detonate_projectile(nullptr, 0, projectile_index, obstacle, false);
        }
        if (projectile_still_exists(projectile_index, identifier)) delete_projectile(projectile_index);
        return NONE;
    }
    if (lightning_failed) {
        delete_projectile(projectile_index);
        return NONE;
    }
    return int16_t(projectile_index);
}

// Bursts a group out of the bounds object, whose position, radius and heights shape the spread.
// Both the definition and that object must exist, or nothing is done and no draw is taken.
// Projectiles made here may detonate inside the call, so a caller has to recheck its own
// projectile afterwards.
void new_projectile_group(const new_projectile_group_data *data)
{
    const projectile_group_definition *definition = get_projectile_group_definition(data->type);
    object_data *bounds = object_or_null(data->bounds_object_index);
    if (!vassert_true(definition && bounds, "projectile group #%d from object #%d", int(data->type),
            int(data->bounds_object_index))) {
        return;
    }
    // A burst that cannot detonate leaves out the mesh effect and the sound, but its local group
    // and its parts below still appear.
    if (!(data->flags & _new_projectile_group_cannot_detonate_flag)) {
        if (definition->mesh_effect_type != NONE) {
            new_mesh_effect_data effect = {0, definition->mesh_effect_type, point2d_of(bounds->location.position)};
            new_mesh_effect(&effect);
        }
        if (definition->sound_index != NONE) _play_object_sound(data->bounds_object_index, definition->sound_index);
    }
    if (definition->local_projectile_group_type != NONE) {
        const object_data *owner = object_or_null(data->owner_object_index);
        new_local_projectile_group_data group = {};
        group.type = definition->local_projectile_group_type;
        group.center = bounds->location.position;
        // Lifts the centre from the object's base to the middle of its height: with height0 = 0
        // and height1 = 200 it rises by 100.
        group.center.z += (bounds->height0 + bounds->height1) / 2;
        group.bounds_object_index = data->bounds_object_index;
        group.bounds_object_identifier = bounds->identifier;
        group.yaw = bounds->location.yaw;
        group.color_table_index = owner ? int16_t(owner->color_table_index) : int16_t(NONE);
        new_local_projectile_group(&group);
    }
    for (int16_t p = 0; p < definition->number_of_parts; ++p) {
        const projectile_group_part_definition &part = definition->parts[p];
        int32_t count = part.count_lower_bound + random_up_to(part.count_delta);
        for (int32_t n = 0; n < count; ++n) {
            // Kept as the original rule, without the roll's version switch.
            uint16_t r = vesk_random();
            // One draw chooses between two types and not merely between something and nothing.
            // With a fraction of 40000 a draw of 40000 gives the main type and 40001 the fail
            // type. Either may be NONE, which yields no projectile but has still used the draw.
            int16_t type = r > part.appearing_fraction ? part.fail_projectile_type : part.projectile_type;
            if (type == NONE) continue;
            new_projectile_group_part(data, part.position_lower_bound, part.position_delta, type, part.flags,
                (data->flags & _new_projectile_group_no_blood_flag) != 0);
        }
    }
}

// Makes one projectile of a burst. The group's flags decide where it starts, how it moves and what
// it inherits, and the rest is left to new_projectile. NONE covers refused blood, failed creation
// and projectiles that were used up on creation.
int16_t new_projectile_group_part(const new_projectile_group_data *data, short_fixed position_lower_bound,
    short_fixed position_delta, int32_t projectile_type, uint32_t part_flags, boolean dont_create_blood)
{
    const projectile_definition *definition = get_projectile_definition(int16_t(projectile_type));
    if (!definition) return NONE;
    if (dont_create_blood && (definition->flags & _projectile_bloodies_landscape_flag)) return NONE;
    // Drawn before the start point is known, so the roll is spent even when the part starts at the
    // epicenter or is central and the value goes unused.
    int32_t position = position_lower_bound + random_up_to(position_delta);
    object_data *bounds = get_object_data(data->bounds_object_index);

    new_projectile_data request = {};
    request.location = bounds->location;
    request.location.height = 0;
    world_point3d &start = request.location.position;
    if (data->flags & _new_projectile_group_uses_epicenter_as_origin_flag) {
        start = data->epicenter;
    } else {
        if (!(part_flags & _projectile_group_part_is_central_flag)) {
            int32_t radius = bounds->radius;
            if (radius > 0) {
                // Scatters over a square of the object's radius around its centre. With radius
                // 128, draw 0 gives -128 and draw 65535 gives 127.
                start.y += ((vesk_random() * 2 * radius) >> 16) - radius;
                start.x += ((vesk_random() * 2 * radius) >> 16) - radius;
            } else {
                start.x -= radius;
                start.y -= radius;
            }
            start.z += bounds->height0 + bounds->height0 + (((bounds->height1 - bounds->height0) * position) >> 8);
        }
        if (part_flags & _projectile_group_part_is_on_ground_flag) {
            // The lookup uses a clamped copy, so a start beyond the mesh takes the height at the
            // nearest edge while its own x and y stay where they were thrown.
            world_point2d ground = point2d_of(clamped_to_mesh(start));
            start.z = get_mesh_height(&ground, _land_height);
        }
    }
    // Promotions and splashes hand over a finished velocity that all parts share. Otherwise the
    // direction is worked out per part from its own start and the epicenter, which is why this has
    // to follow the placement above.
    if (data->flags & _new_projectile_group_uses_vector_flag) {
        request.location.velocity = data->vector;
    } else {
        line_segment_to_vector(&request.location.velocity, &start, &data->epicenter, data->velocity);
    }

    request.type = int16_t(projectile_type);
    // Debris from a masonry source is harmless: it cannot detonate and is swapped for the internal
    // dust type. Melee attacks and projectiles that can come to rest as items keep their own type,
    // so items survive as items.
    if (data->flags & _new_projectile_group_has_masonary_source_flag) {
        request.flags |= _projectile_cannot_detonate_flag | _projectile_is_masonary_flag;
        if (!(definition->flags & (_projectile_is_melee_attack_flag | _projectile_becomes_dormant_at_rest_flag))) {
            request.type = globals.internal_projectiles[_internal_projectile_masonary_dust].type;
        }
    }
    if (data->flags & _new_projectile_group_has_smoking_source_flag) request.flags |= _projectile_is_smoking_flag;
    if (data->flags & _new_projectile_group_cannot_detonate_flag) request.flags |= _projectile_cannot_detonate_flag;
    // The flag does not detonate the projectile here; it goes off when update_projectile next
    // reaches it.
    if ((data->flags & _new_projectile_group_detonate_explosives_flag)
        && projectile_class_is_explosive(definition->projectile_class)) {
        request.flags |= _projectile_detonates_immediately_flag;
    }

    request.damage_scale = SHORT_FIXED_ONE;
    request.owner_object_index = data->owner_object_index;
    request.owner_projectile_index = NONE;
    request.owner_monster_index = NONE;
    // The bounds object decides the parent. A projectile passes on its ownership and damage scale
    // through new_projectile, while a monster becomes the owner directly.
    if (bounds->owner == _object_is_projectile) {
        request.owner_projectile_index = bounds->owner_index;
    } else if (bounds->owner == _object_is_monster) {
        request.owner_monster_index = bounds->owner_index;
    }
    // Without the KRV option the group's recorded owner replaces the monster whose body burst, so
    // the kill credit goes to the attacker. With the option the bursting monster stays the owner.
    // When a parent projectile is set as well, its ownership still wins in new_projectile.
    if (!uses_krv() && data->owner_monster_index != NONE) request.owner_monster_index = data->owner_monster_index;
    request.target_monster_index = NONE;

    int16_t projectile_index = new_projectile(&request);
    if (projectile_index == NONE) return NONE;
    if (data->flags & _new_projectile_group_delayed_flag) {
        projectile_data *projectile = get_projectile_data(projectile_index);
        // Replaces the delay drawn from the definition, with a value below
        // PROJECTILE_GROUP_DELAY_DELTA. The draw comes after all those of the creation, including
        // any made by what the creation set off.
        projectile->delay = int16_t((vesk_random() * PROJECTILE_GROUP_DELAY_DELTA) >> 16);
        get_object_data(projectile->object_index)->flags |= _object_is_invisible_flag;
    }
    return projectile_index;
}

// Resolves the palette entry's tag once per map. An entry whose tag is not found keeps NONE, and
// new_projectile_from_marker then skips its markers.
void new_projectile_palette_entry(marker_palette_entry *entry)
{
    entry->tag_index = try_definition_tag_to_index(&projectile_definitions, entry->tag, true, false);
}

// Places a map marker's projectile and ties the two together through the object. Markers meant for
// a higher difficulty than the current one produce nothing.
int16_t new_projectile_from_marker(marker_data *marker)
{
    marker_palette_entry *entry = get_marker_palette_entry(_marker_projectile, marker->palette_index);
    if (!entry || entry->tag_index == NONE || game_.difficulty_level < marker->minimum_difficulty_level) return NONE;
    new_projectile_data request = {};
    request.type = entry->tag_index;
    request.location = marker->location;
    request.damage_scale = 0;
    request.owner_monster_index = NONE;
    request.owner_projectile_index = NONE;
    request.owner_object_index = NONE;
    request.target_monster_index = NONE;
    int16_t projectile_index = new_projectile(&request);
    if (projectile_index == NONE) return NONE;
    projectile_data *projectile = get_projectile_data(projectile_index);
    // Kept aside because sleep_projectile below frees the projectile record, while the marker
    // needs the object's index afterwards.
    int16_t object_index = projectile->object_index;
    // The object takes over the marker's identifier, so that references made through the marker
    // match the object. The identifier is read back below to fill the marker.
    set_datum_identifier(&object_data_globals, object_index, marker->identifier);
    if (marker->flags & _marker_detonates_immediately_flag) {
        // A marker with no vertical velocity is taken to be an item lying on the map and goes
        // dormant at once, so it costs no update. Projectiles that animate at rest must stay
        // awake, because dormant ones are not visited by the tick.
        projectile->flags |= _projectile_detonates_immediately_flag;
    } else if (marker->location.velocity.k == 0
        && !(get_projectile_definition(projectile->type)->flags & _projectile_animates_at_rest_flag)) {
        sleep_projectile(projectile_index);
    }
    marker->data_index = object_index;
    marker->data_identifier = get_object_data(object_index)->identifier;
    entry->count++;
    return projectile_index;
}

// Fades an object by giving it a projectile record of type NONE, whose update does nothing but run
// the transfer animation. The object's owner fields are overwritten, so until the fade ends the
// object belongs to this record and no longer to what owned it before.
int16_t fade_object(boolean out, int16_t object_index, int16_t delay_ticks, int16_t fade_ticks)
{
    const int32_t version = current_gameplay_version;
    object_data *object = get_object_data(object_index);
    // In versions after GAMEPLAY_VERSION_172_BETA2 there is nothing to fade out on an object that
    // is already hidden, and no slot is spent on it.
    if (version > GAMEPLAY_VERSION_172_BETA2 && out && (object->flags & _object_is_invisible_flag)) return NONE;
    int32_t projectile_index = new_datum(&projectile_data_globals);
    if (projectile_index == NONE) return NONE;
    projectile_data *projectile = get_projectile_data(projectile_index);
    int16_t identifier = projectile->identifier;
    std::memset(projectile, 0, sizeof(*projectile));
    projectile->identifier = identifier;
    projectile->object_index = object_index;
    projectile->owner_monster_index = NONE;
    projectile->delay = delay_ticks;
    projectile->type = NONE;
    projectile->target_monster_index = NONE;
    projectile->owner_unit_index = NONE;
    projectile->visible_projectile_group_type = NONE;
    projectile->original_owner_player_index = NONE;
    projectile->lightning_index = NONE;
    projectile->lightning_identifier = NONE;
    projectile->local_projectile_group_index = NONE;

    object->owner_index = int16_t(projectile_index);
    object->owner = _object_is_special_projectile;
    object->transfer_mode = out ? _transfer_mode_transparent_fade_out : _transfer_mode_transparent_fade_in;
    object->transfer_phase = 0;
    object->transfer_period = int8_t(fade_ticks);
    if (version > GAMEPLAY_VERSION_171 && version <= GAMEPLAY_VERSION_172_BETA2) {
        object->flags &= ~_object_is_invisible_flag;
    }
    // A delayed fade-in has to hide the object first, or it would stand there in full until the
    // fade begins. update_projectile clears the flag once the delay has run out.
    if (!out && delay_ticks) object->flags |= _object_is_invisible_flag;
    return int16_t(projectile_index);
}

// Runs when a monster dies, so that a later monster in the same slot neither gets credit for these
// projectiles nor becomes their target. Owner unit type and owning player stay in the record, as
// they do not depend on the monster still being there.
void orphan_monster_projectiles(int16_t monster_index, uint16_t /*monster_died_flags*/)
{
    if (projectile_data_globals.count == NONE) return;
    for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
        projectile_data *projectile = projectile_or_null(i);
        if (!projectile) continue;
        if (projectile->owner_monster_index == monster_index) projectile->owner_monster_index = NONE;
        if (projectile->target_monster_index == monster_index) projectile->target_monster_index = NONE;
    }
}

// ---- detonation, promotion, sleep and wake

void detonate_projectile(const world_point3d *epicenter, short_world_distance detonation_velocity,
    int32_t projectile_index, int32_t obstacle_object_index, boolean remains_after_detonation)
{
    projectile_data *projectile = get_projectile_data(projectile_index);
    // Identifier, type and object index are copied out because the calls below may end this
    // projectile and reuse its slot. After each such call the identifier is checked and both
    // pointers are fetched again.
    const int16_t identifier = projectile->identifier;
    const int16_t type = projectile->type;
    const projectile_definition *definition = get_projectile_definition(type);
    const int16_t object_index = projectile->object_index;
    object_data *object = get_object_data(object_index);

    // A projectile that cannot detonate is left untouched and alive, with no draw taken. Melee
    // attacks and blood pass through, but the same flag keeps them from staining and doing damage
    // further down, so what remains of them is the landscape effect and their group.
    if ((projectile->flags & _projectile_cannot_detonate_flag)
        && !(definition->flags & (_projectile_is_melee_attack_flag | _projectile_bloodies_landscape_flag))) {
        return;
    }
    // The promotion roll comes first and replaces the whole detonation: no stain, no damage, no
    // burst. It is drawn even for definitions that never promote.
    if (roll(definition->promotion_on_detonation_fraction)) {
        promote_projectile(projectile_index);
        return;
    }

    // Serves as a guard during the blast. accelerate_projectile skips a projectile with this flag,
    // so the blast cannot detonate its own source a second time.
    projectile->flags |= _projectile_detonates_immediately_flag;
    int16_t group_type = definition->detonation_projectile_group_type;
    world_point2d here = point2d_of(object->location.position);
    if ((definition->flags & _projectile_bloodies_landscape_flag)
        && !(censored() && (definition->flags & _projectile_is_bloody_do_not_draw_flag))) {
        bloody_mesh(&here);
    }

    bool handled_by_obstacle = false;
    if (!(projectile->flags & _projectile_cannot_detonate_flag)) {
        world_point2d ground = point2d_of(clamped_to_mesh(object->location.position));
        // The stain is left only by bursts close to the ground; the height is measured against the
        // land and not against the media surface.
        if (object->location.position.z - get_mesh_height(&ground, _land_height) < MAXIMUM_STAIN_HEIGHT
            && definition->sequence_indexes[_projectile_sequence_detonation_stain] != NONE) {
            stain_mesh(definition->collection_index,
                definition->sequence_indexes[_projectile_sequence_detonation_stain], &here);
        }
        if (definition->damage.type != NONE) {
            damage_data damage = {};
            damage.owner_unit_index = projectile->owner_unit_index;
            damage.owner_monster_index = projectile->owner_monster_index;
            damage.owner_monster_identifier = projectile->owner_monster_index == NONE
                ? int16_t(NONE)
                : get_monster_identifier(projectile->owner_monster_index);
            // The owner's whole mana goes into the blow; a definition that scales with it hits by the share of
            // the owner's maximum it had (a kind with no maximum has no share to give).
            monster_data *owner = projectile->owner_monster_index == NONE
                ? nullptr
                : try_and_get_monster_data(projectile->owner_monster_index);
            if ((definition->damage.flags & _damage_proportional_to_mana_flag) && owner) {
                damage.mana_used = owner->mana;
                const monster_definition *owner_definition = get_monster_definition(owner->type);
                if (damage.mana_used != 0 && (definition->flags & _projectile_damage_proportional_to_mana_flag)
                    && owner_definition && owner_definition->maximum_mana != 0) {
                    damage.mana_proportion = float(damage.mana_used) / float(owner_definition->maximum_mana);
                }
                // The mana is taken whether or not the damage scales with it. The proportion must
                // be worked out before this line: mana 30 of a maximum of 120 gives 0.25. A second
                // detonation by the same owner before its mana recovers finds 0 and gets no
                // proportion.
                owner->mana = 0;
            }
            damage.detonation_projectile_group_type = NONE;
            damage.epicenter = object->location.position;
            damage.vector = object->location.velocity;
            damage.scale = projectile->damage_scale;
            if (definition->flags & _projectile_continually_detonates_flag)
                damage.flags |= _damage_caused_constantly_flag;
            cause_damage(int16_t(obstacle_object_index), &definition->damage, &damage);
            // The struck object may answer with a burst of its own. It then replaces the
            // definition's group, even with NONE, and the burst below is owned by and centred on
            // the obstacle.
            if (damage.flags & _detonation_projectile_group_handled_by_obstacle_flag) {
                group_type = damage.detonation_projectile_group_type;
                handled_by_obstacle = true;
            }
            // The damage may have reached this projectile's own chain; what follows needs it alive.
            if (!projectile_still_exists(projectile_index, identifier)) return;
            projectile = get_projectile_data(projectile_index);
            object = get_object_data(object_index);
        }
    }

    if (group_type != NONE) {
        new_projectile_group_data group = {};
        group.type = group_type;
        if (projectile->flags & _projectile_cannot_detonate_flag)
            group.flags |= _new_projectile_group_cannot_detonate_flag;
        if (projectile->flags & _projectile_is_masonary_flag) {
            group.flags |= _new_projectile_group_has_masonary_source_flag;
        }
        // The stronger push wins: with 0 passed in and 40 in the definition the parts fly at 40,
        // and with 60 passed in they fly at 60. A projectile that cannot detonate adds no force of
        // its own, so its parts get just what hit it.
        group.velocity = (projectile->flags & _projectile_cannot_detonate_flag)
            ? detonation_velocity
            : std::max<world_distance>(detonation_velocity, definition->detonation_velocity);
        group.bounds_object_index = object_index;
        group.owner_monster_index = projectile->owner_monster_index;
        // The obstacle is looked up again because the damage just dealt may have removed it. In
        // that case the burst falls back to the projectile's own object. The bounds object is the
        // projectile in both cases, so parts start from the point of impact.
        if (handled_by_obstacle && object_or_null(obstacle_object_index)) {
            group.owner_object_index = int16_t(obstacle_object_index);
            get_object_point(_object_center_point, obstacle_object_index, &group.epicenter);
        } else {
            group.owner_object_index = object_index;
            if (epicenter) {
                group.epicenter = *epicenter;
            } else {
                get_object_point(_object_center_point, object_index, &group.epicenter);
            }
        }
        // When the chain is too deep only the burst is left out. The rest still runs, so fire may
        // start and the projectile is removed as usual.
        if (enter_recursion()) {
            new_projectile_group(&group);
            leave_recursion(type);
        } else {
            report_unwound_chain(type);
        }
        if (!projectile_still_exists(projectile_index, identifier)) return;
        projectile = get_projectile_data(projectile_index);
        object = get_object_data(object_index);
    }

    if ((get_mesh_header()->flags & _mesh_can_catch_fire_flag)
        && (definition->flags & _projectile_can_set_landscape_on_fire_flag)) {
        int16_t owner = projectile->owner_monster_index;
        try_to_start_fire(projectile->owner_unit_index, owner,
            owner == NONE ? int16_t(NONE) : get_monster_identifier(owner),
            int16_t(object->location.position.x >> WORLD_FRACTIONAL_BITS),
            int16_t(object->location.position.y >> WORLD_FRACTIONAL_BITS));
    }
    if ((definition->flags & _projectile_makes_owner_monster_visible_flag) && projectile->owner_monster_index != NONE) {
        finish_monster_entrance(projectile->owner_monster_index);
    }
    // Clearing the guard flag lets a surviving projectile be hit and detonated again. Left set, it
    // would make update_projectile detonate it on every following tick.
    if (remains_after_detonation) {
        projectile->flags &= ~_projectile_detonates_immediately_flag;
    } else {
        delete_projectile(projectile_index);
    }
}

// Replaces the projectile with what its definition names: a group, another projectile, a unit, or
// several of these in that order. Each can set off further promotions, so the projectile is looked
// up afresh before each next step.
void promote_projectile(int32_t projectile_index)
{
    projectile_data *projectile = get_projectile_data(projectile_index);
    const int16_t type = projectile->type;
    // Beyond the limit the projectile is removed without a successor. Keeping it would let it ask
    // for the same promotion again on the next tick.
    if (!enter_recursion()) {
        delete_projectile(projectile_index);
        report_unwound_chain(type);
        return;
    }
    const int16_t identifier = projectile->identifier;
    const projectile_definition *definition = get_projectile_definition(type);
    const int16_t object_index = projectile->object_index;
    object_data *object = get_object_data(object_index);

    if (definition->promotion_projectile_group_tag != tag(NONE)
        && definition->promotion_projectile_group_type != NONE) {
        new_projectile_group_data group = {};
        group.flags = _new_projectile_group_uses_vector_flag;
        group.type = definition->promotion_projectile_group_type;
        group.epicenter = object->location.position;
        group.velocity = world_magnitude3d(&object->location.velocity);
        // The group inherits the full velocity, so the parts carry on along the flight path
        // instead of bursting away from a centre.
        group.vector = object->location.velocity;
        group.owner_object_index = object_index;
        group.bounds_object_index = object_index;
        group.owner_monster_index = projectile->owner_monster_index;
        new_projectile_group(&group);
    }
    if (projectile_still_exists(projectile_index, identifier) && definition->promoted_projectile_tag != 0
        && definition->promoted_projectile_type != NONE) {
        projectile = get_projectile_data(projectile_index);
        object = get_object_data(object_index);
        new_projectile_data request = {};
        request.type = definition->promoted_projectile_type;
        request.location = object->location;
        request.location.height = 0;
        request.damage_scale = SHORT_FIXED_ONE;
        request.owner_monster_index = NONE;
        // Naming the old projectile as parent makes new_projectile copy owner, origin flags and
        // damage scale from it, so the SHORT_FIXED_ONE above is overwritten. The old record
        // therefore has to live until this call is done and is deleted last.
        request.owner_projectile_index = int16_t(projectile_index);
        request.owner_object_index = object_index;
        request.target_monster_index = projectile->target_monster_index;
        new_projectile(&request);
    }
    if (current_gameplay_version > GAMEPLAY_VERSION_160 && definition->promotion_unit_tag != 0
        && definition->promotion_unit_tag != tag(NONE) && projectile_still_exists(projectile_index, identifier)) {
        projectile = get_projectile_data(projectile_index);
        const int16_t owner = projectile->original_owner_player_index;
        // A unit has to belong to a player, so a projectile without a known original owner makes
        // none.
        if (owner != NONE) {
            uint32_t unit_flags = 0, unit_extra_flags = 0;
            // The origin flags were copied from the monster that started the chain. They turn back
            // into monster flags here, so a unit that was thrown and returns keeps ignoring
            // commands, counting as ambient life or being unable to see.
            if (projectile->flags & _projectile_originated_from_uncontrollable_monster_flag)
                unit_flags |= _monster_ignores_user_commands_flag;
            if (projectile->flags & _projectile_originated_from_ambient_life_monster_flag)
                unit_extra_flags |= _monster_is_ambient_life_extra_flag;
            if (projectile->flags & _projectile_originated_from_monster_with_no_visibility_flag)
                unit_extra_flags |= _monster_has_no_visibility_extra_flag;
            world_location3d location = get_object_data(object_index)->location;
            int16_t unit = new_monster_at_location(definition->promotion_unit_tag, &location, owner, unit_flags,
                unit_extra_flags);
            if (monster_data *monster = unit == NONE ? nullptr : get_monster_data(unit)) {
                // Up to 1695 the flags were added again once the unit stood.
                if (current_gameplay_version <= GAMEPLAY_VERSION_170_BETA2) {
                    monster->flags |= unit_flags;
                    monster->extra_flags |= unit_extra_flags;
                }
                const player_data *player = try_and_get_player_data(owner);
                object_data *unit_object = get_object_data(monster->object_index);
                object = get_object_data(object_index);
                // The projectile's color table is handed to the unit when both use the same
                // collection, since the index would mean another table elsewhere. Players with
                // appearance colors keep the unit's own table.
                if (player && !(player->flags & _player_uses_appearance_colors_flag)
                    && unit_object->shape_collection_index == object->shape_collection_index) {
                    unit_object->color_table_index = object->color_table_index;
                }
            }
        }
    }

    leave_recursion(type);
    if (projectile_still_exists(projectile_index, identifier)) delete_projectile(projectile_index);
}

// Turns a live projectile into a dormant item. The object stays on the map while the record is
// freed, which takes it out of the tick. Whatever wake_projectile needs later must be stored in
// the object before the record goes.
void sleep_projectile(int32_t projectile_index)
{
    projectile_data *projectile = get_projectile_data(projectile_index);
    object_data *object = get_object_data(projectile->object_index);
    object->owner = _object_is_dormant_projectile;
    // The meaning of owner_index changes here: for a dormant object it holds the projectile type
    // and not a slot in the projectile table. Code that reads it has to look at owner first.
    object->owner_index = projectile->type;
    object->original_owner_player_index = projectile->original_owner_player_index;
    // The origin flags are shifted down to fit a byte and shifted back up by the same amount in
    // wake_projectile, so the two must change together. The owning monster is not kept.
    object->dormant_proj_flags = uint8_t(
        (projectile->flags & _projectile_origin_flags) >> PROJECTILE_ORIGIN_FLAGS_SHIFT);
    if (object->flags & _object_is_flag_flag) reclaim_dormant_flag(projectile->object_index);
    object->flags |= _object_on_ground_flag | _object_at_rest_flag;
    delete_datum(&projectile_data_globals, projectile_index);
}

// Builds a fresh projectile from what sleep_projectile left in the object, then moves it into the
// item's object. All creation draws are taken again, so waking an item advances the random
// sequence.
int16_t wake_projectile(int32_t object_index, int16_t new_owner_unit_index)
{
    object_data *old_object = get_object_data(object_index);
    new_projectile_data request = {};
    request.type = old_object->owner_index;
    if (old_object->color_table_permutation == 1) {
        request.flags = _projectile_cannot_detonate_flag | _projectile_is_masonary_flag;
    }
    request.location = old_object->location;
    request.location.height = 0;
    request.damage_scale = SHORT_FIXED_ONE;
    request.owner_monster_index = NONE;
    request.owner_projectile_index = NONE;
    // The old item is named as owner object so that new_projectile can take its colors, frame and
    // view, which keeps the item looking the same.
    request.owner_object_index = int16_t(object_index);
    request.target_monster_index = NONE;
    int16_t projectile_index = new_projectile(&request);
    if (projectile_index == NONE) return NONE;

    projectile_data *projectile = get_projectile_data(projectile_index);
    old_object = get_object_data(object_index);
    object_data *new_object = get_object_data(projectile->object_index);
    // These flags belong to the individual item and not to its type, so new_projectile could not
    // set them.
    new_object->flags |= old_object->flags
        & (_object_is_flag_flag | _object_is_solid_flag | _object_respects_monster_visibility_flag);
    projectile->owner_unit_index = new_owner_unit_index;
    projectile->original_owner_player_index = old_object->original_owner_player_index;
    projectile->flags |= uint16_t(old_object->dormant_proj_flags << PROJECTILE_ORIGIN_FLAGS_SHIFT)
        & _projectile_origin_flags;
    // The item keeps its object slot and identifier: whatever refers to it still finds it.
    replace_object(object_index, projectile->object_index);
    // The record must follow the swap, or it would still point at the object slot that was made
    // during creation and has just been given up.
    projectile->object_index = int16_t(object_index);
    return projectile_index;
}

// Applies a blow or blast to a projectile or a lying item. Damage can detonate it outright, a push
// sets it moving, and a hard enough push can set it off. Healing and hidden objects are ignored
// after GAMEPLAY_VERSION_130.
void accelerate_projectile(const damage_definition *definition, damage_data *damage, int32_t object_index)
{
    const int32_t version = current_gameplay_version;
    object_data *object = get_object_data(object_index);
    if (version > GAMEPLAY_VERSION_130
        && (definition->type == _damage_healing || (object->flags & _object_is_invisible_flag))) {
        return;
    }
    // The projectile of the object: its own, or one woken from the item.
    auto find_projectile = [&]() -> int32_t {
        object_data *target = get_object_data(object_index);
        switch (target->owner) {
        case _object_is_projectile: return target->owner_index;
        case _object_is_dormant_projectile: return wake_projectile(object_index, damage->owner_unit_index);
        default:
            vhalt("accelerate_projectile() called with object %p (owner #%d)", static_cast<void *>(target),
                int(target->owner));
            return NONE;
        }
    };

    if (definition->flags & _damage_instantaneous_flag) {
        // Instantaneous damage does not push. Unless damage_object reports success the item is not
        // even woken.
        if (!damage_object(int16_t(object_index), definition, damage->damage, 0, nullptr, nullptr)) return;
        int32_t projectile_index = find_projectile();
        projectile_data *projectile = projectile_or_null(projectile_index);
        if (projectile && !(projectile->flags & _projectile_detonates_immediately_flag)) {
            detonate_projectile(&damage->epicenter, 0, projectile_index, NONE, false);
        }
        return;
    }
    if (damage->velocity == 0) return;
    int32_t projectile_index = find_projectile();
    projectile_data *projectile = projectile_or_null(projectile_index);
    // Skips a projectile that is in the middle of its own detonation, which would otherwise be hit
    // by its own blast and start over.
    if (!projectile || (projectile->flags & _projectile_detonates_immediately_flag)) return;

    object = get_object_data(projectile->object_index);
    if (!(version > GAMEPLAY_VERSION_170_BETA
            && (get_object_definition(object->type)->flags & _object_not_accelerated_by_damage_flag))) {
        world_point3d below = damage->epicenter;
        // The reference point is taken 128 units beneath the epicenter, so a blast at the same
        // height as the object still has a vertical part.
        below.z -= 128;
        world_vector3d impulse;
        line_segment_to_vector(&impulse, &object->location.position, &below, damage->velocity);
        world_vector3d &velocity = object->location.velocity;
        velocity.i = int16_t(velocity.i + impulse.i);
        velocity.j = int16_t(velocity.j + impulse.j);
        velocity.k = int16_t(velocity.k + impulse.k);
        // An object lying on the ground cannot be driven into it, so a downward push is turned
        // upward: -40 becomes 40. The rest flags are cleared next, as move_projectile is not run
        // for an object at rest.
        if ((object->flags & _object_at_rest_flag) && velocity.k < 0) velocity.k = int16_t(-velocity.k);
        object->flags &= ~(_object_on_ground_flag | _object_at_rest_flag);
    }
    const projectile_definition *projectile_definition = get_projectile_definition(projectile->type);
    if (damage_object(projectile->object_index, definition, damage->damage, 0, nullptr, nullptr)) {
        // The blast's own point and strength are passed on, so the parts of the burst fly
        // according to the blow that caused it.
        detonate_projectile(&damage->epicenter, damage->velocity, projectile_index, NONE, false);
    } else if (projectile_definition->use_accel == 1
        && damage->velocity > projectile_definition->maximum_safe_acceleration
        && roll(projectile_definition->acceleration_detonation_fraction)) {
        detonate_projectile(&damage->epicenter, damage->velocity, projectile_index, NONE, false);
    }
}

// ---- the tick

namespace {

// Working state of one projectile for one tick. The steps of update_projectile write their
// findings into it, and a later step may overwrite the state an earlier one chose. The pointers
// are good only while the projectile still exists, so they may not be used after a chain has ended
// it.
struct projectile_update_data {
    int32_t projectile_index;
    int16_t identifier;
    projectile_data *projectile;
    const projectile_definition *definition;
    int16_t object_index;
    object_data *object;
    uint32_t move_flags;
    int16_t obstacle_object_index;
    int16_t sound_index;
    int16_t state;
};

void burst_visible_group(projectile_data *projectile)
{
    object_data *object = get_object_data(projectile->object_index);
    new_projectile_group_data group = {};
    group.type = projectile->visible_projectile_group_type;
    group.owner_object_index = projectile->object_index;
    group.bounds_object_index = projectile->object_index;
    group.owner_monster_index = projectile->owner_monster_index;
    group.epicenter = {object->location.position.x, object->location.position.y, 0};
    new_projectile_group(&group);
}

void update_special_projectile(projectile_update_data *update)
{
    object_data *object = update->object;
    // A record of type NONE comes from fade_object, which also sets this owner kind, so the two
    // must agree.
    vesk_assert(object->owner==_object_is_special_projectile);
    animate_object(update->object_index);
    // The fade runs at the pace of the object's transfer period and the record simply waits for
    // its end, with no lifespan involved.
    if (!(object->flags & _object_animation_transfer_mode_finished_flag)) return;
    if (update->projectile->owner_monster_index != NONE)
        finish_monster_entrance(update->projectile->owner_monster_index);
    delete_projectile(update->projectile_index);
}

// Turns the horizontal velocity toward the target by at most a fixed angle and leaves the vertical
// part to gravity and collisions. A target whose object is gone leaves the course unchanged.
void guide_projectile(projectile_update_data *update)
{
    projectile_data *projectile = update->projectile;
    object_data *object = update->object;
    object_data *target = object_or_null(get_monster_object_index(projectile->target_monster_index));
    if (!target) return;
    world_vector3d &velocity = object->location.velocity;
    int32_t a = arctangent(velocity.i, velocity.j);
    int32_t b = arctangent(target->location.position.x - object->location.position.x,
        target->location.position.y - object->location.position.y);
    int32_t d = signed_angular_difference(a, b);
    if (d == 0) return;
    // The turning speed is multiplied by the mask count because this step does not run on each
    // tick. With a limit of 30, a heading of 100 and a target at 150 the new heading is 130; a
    // target at 120 is within reach and is faced exactly.
    int32_t most = update->definition->guided_turning_speed * GUIDED_PROJECTILE_MASK_COUNT;
    angle heading = std::abs(d) <= most ? angle(b) : angle(a + (d > 0 ? most : -most));
    velocity.i = int16_t((table_cosine(heading) * projectile->guided_speed) >> TRIG_SHIFT);
    velocity.j = int16_t((table_sine(heading) * projectile->guided_speed) >> TRIG_SHIFT);
}

// Leaves one contrail projectile when enough ticks have passed and the frequency roll succeeds.
void leave_contrail(projectile_update_data *update)
{
    projectile_data *projectile = update->projectile;
    const projectile_definition *definition = update->definition;
    int16_t t = projectile->ticks_since_last_contrail++;
    // The old value is compared while the counter goes up. With 3 ticks between contrails the
    // values 0 to 3 return, and the fifth call, with 4, goes on. A failed roll does not reset the
    // counter, so the next tick tries again at once.
    if (t <= definition->ticks_between_contrails) return;
    // A fixed comparison without the version switch of roll: a draw equal to the frequency passes
    // in all versions.
    if (vesk_random() > projectile->contrail_frequency) return;
    projectile->ticks_since_last_contrail = 0;
    // Counted before the creation and whether or not it succeeds, so refused contrails also use up
    // the definition's maximum.
    projectile->contrail_count++;
    new_projectile_data request = {};
    request.type = masonry_or_smoke_type(projectile->flags, definition->contrail_projectile_type);
    request.location = update->object->location;
    request.location.height = 0;
    // The parent link supplies owner, target and damage scale, which is why the request leaves the
    // scale at 0.
    request.owner_projectile_index = int16_t(update->projectile_index);
    request.owner_object_index = update->object_index;
    request.owner_monster_index = NONE;
    request.target_monster_index = NONE;
    new_projectile(&request);

    // The contrail may have set off a chain that ended this projectile.
    if (!projectile_still_exists(update->projectile_index, update->identifier)) return;
    if (int32_t step = definition->contrail_frequency_delta; step != 0) {
        int32_t final = definition->final_contrail_frequency, frequency = projectile->contrail_frequency;
        // Steps toward the final frequency from either side without passing it: from 1000 to 5000
        // by 1500 it goes 2500, 4000, 5000, and from 5000 to 1000 it goes 3500, 2000, 1000.
        frequency = frequency < final ? std::min(final, frequency + step) : std::max(final, frequency - step);
        projectile->contrail_frequency = fixed_fraction(frequency);
    }
}

// Throws up the media's group where a projectile crosses the surface. The first matching property
// decides, so a burning projectile makes steam even when it also floats or is bloody. A mesh
// without a group for that kind makes no splash.
void splash(projectile_update_data *update)
{
    const uint32_t flags = update->definition->flags;
    int16_t kind;
    if (flags & _projectile_is_on_fire_flag) {
        kind = _media_projectile_group_steam_splash;
    } else if (flags & _projectile_floats_flag) {
        kind = _media_projectile_group_floating_splash;
    } else if (flags & _projectile_bloodies_landscape_flag) {
        kind = _media_projectile_group_bloody_splash;
    } else if (int16_t type = update->definition->splash_or_rebound_effect_type; type >= 0 && type <= 2) {
        kind = type;
    } else {
        return;
    }
    int16_t group_type = get_mesh_media_projectile_group_type(kind);
    if (group_type == NONE) return;
    object_data *object = update->object;
    new_projectile_group_data group = {};
    group.flags = _new_projectile_group_uses_vector_flag | _new_projectile_group_uses_epicenter_as_origin_flag;
    group.type = group_type;
    group.owner_object_index = update->object_index;
    group.bounds_object_index = update->object_index;
    group.owner_monster_index = update->projectile->owner_monster_index;
    group.epicenter = {object->location.position.x, object->location.position.y,
        cell_under(object->location.position)->media_height};
    const world_vector3d &v = object->location.velocity;
    // The splash keeps the sideways motion and rises with twice the vertical speed, whether the
    // projectile was entering or leaving: a k of -50 gives 100.
    group.vector = {v.i, v.j, int16_t(2 * std::abs(int32_t(v.k)))};
    new_projectile_group(&group);
}

// The move and what it struck.
// The projectile of a live bolt moves to the bolt's tip; the bolt reaching its target, a unit met on the way or
// the ground ends the flight in a detonation.
void follow_lightning(projectile_update_data *update)
{
    projectile_data *projectile = update->projectile;
    object_data *object = update->object;
    update->obstacle_object_index = NONE;
    update->move_flags = 0;
    const lightning_data *bolt = get_lightning(projectile->lightning_index);
    // The identifier test catches a bolt that has ended and whose slot was reused. The projectile
    // then stays where it is, with any state already set by its animation left standing.
    if (!bolt || bolt->identifier != projectile->lightning_identifier) return;
    const lightning_definition *definition = get_lightning_definition(bolt->type);
    const uint32_t lightning_flags = definition ? definition->flags : 0;
    bool large = (game_.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag))
        || (lightning_flags & _lightning_has_krv_collision_radius_flag);
    // The body is resized on every tick because the collision test in move_object needs the bolt's
    // width and not that of the projectile's own definition.
    object->radius = large ? 192 : 128;
    object->height0 = large ? -96 : -64;
    object->height1 = large ? 96 : 64;
    // The velocity is the full distance to the tip, so a single move covers it and reports
    // whatever stands in between.
    object->location.velocity = {int16_t(bolt->tip.x - object->location.position.x),
        int16_t(bolt->tip.y - object->location.position.y), int16_t(bolt->tip.z - object->location.position.z)};
    object->flags &= ~_object_on_ground_flag;
    const uint32_t moved = move_object(update->object_index);
    update->move_flags = moved;
    // The bolt's target is the projectile's to change: the bolt module hands out its records read-only.
    lightning_data *changed = const_cast<lightning_data *>(bolt);
    if (bolt->state == _lightning_shocking_target) {
        // Mesh cells keep lists of the objects in them, so the object is taken out before its
        // position is written and put back afterwards. Writing the position alone would leave it
        // listed in the wrong cell.
        disconnect_object_from_mesh(update->object_index);
        object->location.position = bolt->end;
        reconnect_object_to_mesh(update->object_index);
        const object_data *target = object_or_null(bolt->target_object_index);
        // The bolt may outlive its target. If the identifier no longer matches, the detonation
        // happens at the end point without an obstacle.
        if (target && target->identifier == bolt->target_object_identifier)
            update->obstacle_object_index = bolt->target_object_index;
        update->state = _update_projectile_detonate;
        return;
    }
    if (moved & _object_struck_object_flag) {
        int16_t struck_index = move_object_struck_object_index(moved);
        const object_data *struck = object_or_null(struck_index);
        // Scenery and other objects do not stop a bolt; a monster does, and it replaces the target
        // originally aimed at.
        if (!struck || struck->owner != _object_is_monster) return;
        projectile->target_monster_index = struck->owner_index;
        changed->target_object_index = struck_index;
        changed->target_object_identifier = struck->identifier;
        update->obstacle_object_index = struck_index;
        update->state = _update_projectile_detonate;
        return;
    }
    if ((moved & _object_struck_ground_flag) && !(lightning_flags & _lightning_ignores_collisions_with_models_flag)) {
        changed->target_object_index = NONE;
        changed->target_object_identifier = NONE;
        // Copied out first because the call changes the record they are read from. The bolt now
        // ends where it met the ground and is no longer tied to its target.
        const world_point3d start = bolt->start, tip = bolt->tip;
        change_lightning_endpoints(projectile->lightning_index, &start, &tip);
        update->state = _update_projectile_detonate;
    }
}

// Moves the object and turns what happened on the way into a state. The blocks run in a fixed
// order, since several take draws and a later one may overwrite the state set by an earlier one.
void move_projectile(projectile_update_data *update)
{
    const int32_t version = current_gameplay_version;
    projectile_data *projectile = update->projectile;
    const projectile_definition *definition = update->definition;
    const int16_t identifier = projectile->identifier;
    uint32_t moved = move_object(update->object_index);
    update->move_flags = moved;
    object_data *object = update->object;

    if ((definition->flags & _projectile_is_guided_flag)
        && (projectile->flags & _projectile_has_valid_target_location_flag)) {
        world_point2d here = point2d_of(object->location.position), there = point2d_of(projectile->target_location);
        world_distance d = distance2d(&here, &there);
        // Tracks the smallest distance reached so far. Once the projectile is farther away than
        // that by more than the threshold it has flown past its target location, so it is stopped
        // and detonated there. Smaller increases are tolerated, which leaves room for a turn.
        if (projectile->last_distance_to_target == -1 || d < projectile->last_distance_to_target) {
            projectile->last_distance_to_target = d;
        } else if (d > projectile->last_distance_to_target + GUIDED_PROJECTILE_THRESHOLD_DISTANCE) {
            projectile->guided_speed = 0;
            object->location.velocity.i = 0;
            object->location.velocity.j = 0;
            update->state = _update_projectile_detonate;
        }
    }
    if (moved & (_object_entered_media_flag | _object_exited_media_flag)) {
        splash(update);
        if (!projectile_still_exists(update->projectile_index, identifier)) return;
        // Without the KRV option the media roll is taken here, before the collision rolls; with it
        // the same roll comes after them. The two places exclude each other, so there is one draw
        // per entry, and swapping them would change the order of the draws.
        if (!uses_krv() && (moved & _object_entered_media_flag) && roll(definition->media_detonation_frequency)) {
            update->state = _update_projectile_detonate;
        }
    }
    if (moved & (_object_struck_obstacle_flags | _object_struck_cell_flag)) {
        update->sound_index = definition->sound_indexes[_projectile_sound_rebound];
        int16_t candidate = NONE;
        if (moved & _object_struck_object_flag) {
            int16_t obstacle = move_object_struck_object_index(moved);
            update->obstacle_object_index = obstacle;
            // Recorded whether or not the projectile detonates, so a bounce off an object leaves
            // this link as well.
            object->transparent_object_index = obstacle;
            if (const object_data *struck = object_or_null(obstacle)) {
                if (version <= GAMEPLAY_VERSION_150) {
                    projectile->target_monster_index = struck->owner_index;
                } else if (struck->owner == _object_is_monster) {
                    if (version <= GAMEPLAY_VERSION_171) {
                        projectile->target_monster_index = struck->owner_index;
                    } else {
                        // After GAMEPLAY_VERSION_171 the struck monster is held back and becomes
                        // the target only if the hit leads to a detonation. A projectile that
                        // bounces off thus keeps its former target, where older versions switch at
                        // once.
                        candidate = struck->owner_index;
                    }
                }
            }
        }
        if (roll(definition->detonation_frequency)) {
            if (definition->damage.type == _damage_kinetic) {
                const world_vector3d &v = object->location.velocity;
                if (v.i >= MINIMUM_VELOCITY_FOR_KINETIC_DAMAGE || v.j >= MINIMUM_VELOCITY_FOR_KINETIC_DAMAGE
                    || v.k >= MINIMUM_VELOCITY_FOR_KINETIC_DAMAGE || uses_krv()) {
                    update->state = _update_projectile_detonate;
                } else if (version > GAMEPLAY_VERSION_150 && definition->use_accel == 1) {
                    update->state = _update_projectile_detonate;
                }
            } else {
                update->state = _update_projectile_detonate;
            }
            if (candidate != NONE) {
                if (update->state == _update_projectile_detonate) {
                    projectile->target_monster_index = candidate;
                } else {
                    update->state = _update_projectile_null;
                }
            }
        } else {
            int16_t stain = definition->sequence_indexes[_projectile_sequence_bounce_stain];
            world_point2d here = point2d_of(object->location.position);
            // Kept as the original rule: only within 63 of the last stain, which starts at (0, 0).
            if ((moved & _object_struck_ground_flag) && stain != NONE
                && distance2d(&here, &projectile->last_bounce_stain_position) < MINIMUM_BOUNCE_STAIN_SEPARATION) {
                stain_mesh(definition->collection_index, stain, &here);
                projectile->last_bounce_stain_position = here;
            }
        }
        if (definition->flags & _projectile_contrail_frequency_reset_after_bouncing_flag) {
            // Brings a fading contrail back to its starting strength after a bounce;
            // leave_contrail then steps it toward the final value again.
            projectile->contrail_frequency = definition->initial_contrail_frequency;
        }
        // A second way to go off on impact: a speed above three times the safe acceleration. With
        // a limit of 50 a speed of 150 passes without a roll and 151 takes one.
        if (definition->use_accel == 1
            && world_magnitude3d(&object->location.velocity) > 3 * definition->maximum_safe_acceleration
            && roll(definition->acceleration_detonation_fraction)) {
            update->state = _update_projectile_detonate;
        }
    }
    if (uses_krv() && (moved & _object_entered_media_flag) && roll(definition->media_detonation_frequency)) {
        update->state = _update_projectile_detonate;
    }
    if (object->flags & _object_at_rest_flag) {
        // Lying still settles the matter over what the collision chose, so an item that comes to
        // rest goes to sleep even if this same impact had called for a detonation. Sleep takes
        // precedence when a definition carries both flags.
        if (definition->flags & _projectile_becomes_dormant_at_rest_flag) {
            update->state = _update_projectile_sleep;
        } else if (definition->flags & _projectile_detonates_at_rest_flag) {
            update->state = _update_projectile_detonate;
        }
    }
}

void detonate_updated_projectile(projectile_update_data *update)
{
    const int32_t version = current_gameplay_version;
    const projectile_definition *definition = update->definition;
    projectile_data *projectile = update->projectile;
    if (definition->flags & _projectile_only_destroyed_by_lifespan_flag) {
        // Such a projectile goes off again and again and survives as long as its lifespan is
        // positive. The countdown runs before this call, so a lifespan that has just gone from 1
        // to 0 makes this the last detonation. No obstacle is passed, so what it touches gets no
        // say in the burst.
        detonate_projectile(nullptr, 0, update->projectile_index, NONE, projectile->lifespan > 0);
        return;
    }
    bool remains = (definition->flags & _projectile_remains_after_detonation_flag) != 0;
    // After a soft hit the projectile may fly on, and the versions differ on when. Up to
    // GAMEPLAY_VERSION_130 it does, later a definition with use_accel set does not, and after
    // GAMEPLAY_VERSION_172 guided projectiles and those centred on a target are used up as well.
    if (!remains && (update->move_flags & _object_struck_object_softly_flag)) {
        if (version <= GAMEPLAY_VERSION_130) {
            remains = true;
        } else if (definition->use_accel != 0) {
            remains = false;
        } else if (version <= GAMEPLAY_VERSION_172) {
            remains = true;
        } else {
            remains = !(definition->flags & (_projectile_is_guided_flag | _projectile_centered_on_target_flag));
        }
    }
    detonate_projectile(nullptr, 0, update->projectile_index, update->obstacle_object_index, remains);
}

// One projectile's tick: delay, steering, animation, contrail, movement, aging, and finally the
// chosen outcome. Steps that can burst something are followed by an existence check before the
// record is used again.
void update_projectile(int32_t projectile_index, int32_t game_time)
{
    const int32_t version = current_gameplay_version;
    projectile_update_data update = {};
    update.projectile_index = projectile_index;
    update.projectile = get_projectile_data(projectile_index);
    projectile_data *projectile = update.projectile;
    const int16_t identifier = projectile->identifier;
    update.identifier = identifier;
    update.object_index = projectile->object_index;
    update.object = get_object_data(update.object_index);
    update.obstacle_object_index = NONE;
    update.sound_index = NONE;
    object_data *object = update.object;

    if (projectile->delay != 0) {
        // A projectile with delay 3 returns on two ticks and goes on with its normal update on the
        // third. Nothing else runs while it waits, so neither its lifespan nor its animation
        // advances.
        if (--projectile->delay != 0) return;
        if (projectile->visible_projectile_group_type != NONE) {
            burst_visible_group(projectile);
            if (!projectile_still_exists(projectile_index, identifier)) return;
        }
        if (!(version <= GAMEPLAY_VERSION_171 && (object->flags & _object_animation_new_frame_flag))) {
            object->flags &= ~_object_is_invisible_flag;
        }
    }
    // Tested before the definition is fetched, since a fade has no projectile definition to look
    // up.
    if (projectile->type == NONE) {
        update_special_projectile(&update);
        return;
    }
    const projectile_definition *definition = update.definition = get_projectile_definition(projectile->type);
    const uint32_t definition_flags = definition->flags;

    // Steering happens only on ticks whose masked bits are all set. The test uses the shared game
    // time, so all guided projectiles turn on the same ticks.
    if ((game_time & GUIDED_PROJECTILE_MASK) == GUIDED_PROJECTILE_MASK && !(object->flags & _object_at_rest_flag)
        && (definition_flags & _projectile_is_guided_flag) && projectile->target_monster_index != NONE) {
        guide_projectile(&update);
    }

    // Objects at rest are not animated unless the definition asks for it or depends on the
    // animation to end; a projectile of that last kind would otherwise lie there forever.
    if (!(object->flags & _object_at_rest_flag)
        || (definition_flags
            & (_projectile_detonates_when_animation_loops_flag | _projectile_detonates_when_transfer_loops_flag
                | _projectile_animates_at_rest_flag))) {
        animate_object(update.object_index);
    }
    if (((object->flags & _object_animation_last_frame_flag)
            && (definition_flags & _projectile_detonates_when_animation_loops_flag))
        || ((object->flags & _object_animation_transfer_mode_finished_flag)
            && (definition_flags & _projectile_detonates_when_transfer_loops_flag))) {
        // The end of the animation must also finish projectiles that cannot detonate. With the
        // flag still set, detonate_projectile would return at once and leave them in place.
        projectile->flags &= ~_projectile_cannot_detonate_flag;
        update.state = _update_projectile_detonate;
    }

    // Nothing is trailed while the object is wholly under the media surface. Ticks spent there do
    // not count toward the next contrail, as the counter is raised inside leave_contrail.
    if (definition->contrail_projectile_tag != tag(NONE) && !(object->flags & _object_wholly_under_media_flag)
        && projectile->contrail_count < definition->maximum_contrail_count) {
        leave_contrail(&update);
    }
    // From 1721 on the rule. Before it a projectile ended by its own contrail's chain went on to move its freed
    // object and detonate its freed record, which no version may do here, so every version stops.
    if (!projectile_still_exists(projectile_index, identifier)) return;

    if ((definition_flags & _projectile_is_lightning_flag) && projectile->lightning_index != NONE) {
        // The bolt's update has moved its tip; the projectile rides it and says where the bolt strikes. With no
        // bolt left only the loop rules of the animation can end it, so it goes straight to the dispatch.
        follow_lightning(&update);
    } else {
        if (!(object->flags & _object_at_rest_flag)) {
            move_projectile(&update);
            if (!projectile_still_exists(projectile_index, identifier)) return;
        }
        if (definition_flags & _projectile_is_on_fire_flag) {
            if (object->flags & _object_partially_under_media_flag) {
                // Fire goes out on touching the media, and may also be put out by the density of
                // the particle system sampled at creation. Adding the projectile's index to the
                // time spreads these rolls over different ticks, and the draw is taken only on the
                // projectile's own tick.
                update.state = _update_projectile_promote;
            } else if (((projectile_index + game_time) & PROJECTILE_GOT_TIME_MASK) == 0
                && roll(projectile->particle_system_density)) {
                update.state = _update_projectile_promote;
            }
        }
        // The order of these tests sets their rank: the end of the lifespan overrides sleep and
        // extinguishing, and the immediate detonation below overrides all of them. The countdown
        // also runs for a projectile lying awake at rest.
        if (!(projectile->flags & _projectile_has_no_lifespan_flag) && --projectile->lifespan == 0) {
            update.state = (definition_flags & _projectile_is_promoted_at_end_of_lifespan_flag)
                ? _update_projectile_promote
                : _update_projectile_detonate;
        }
        if ((projectile->flags & _projectile_detonates_immediately_flag)
            || (definition_flags & _projectile_continually_detonates_flag)) {
            update.state = _update_projectile_detonate;
        }
        // The rebound sound is for a real rebound, so it is left out when the projectile goes off
        // on the same tick.
        if (update.sound_index != NONE && update.state != _update_projectile_detonate) {
            _play_object_sound(update.object_index, update.sound_index);
        }
    }

    // Nothing may use the record after this point, since all outcomes but null can free it.
    switch (update.state) {
    case _update_projectile_null: break;
    case _update_projectile_detonate: detonate_updated_projectile(&update); break;
    case _update_projectile_promote: promote_projectile(projectile_index); break;
    case _update_projectile_sleep: sleep_projectile(projectile_index); break;
    default: vpause("bad state #%d in update_projectiles()", int(update.state)); break;
    }
}

} // namespace

// Visits the slots in ascending order, which fixes the order of the draws between projectiles. The
// bound is read again on every pass because updates can make the table grow. Empty slots are
// skipped, including those emptied earlier in the same pass.
void update_projectiles()
{
    if (projectile_data_globals.count == NONE) return;
    const int32_t game_time = game_.game_time;
    // Projectiles made during the tick take slots of their own and are visited in this pass when they lie above.
    for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
        if (projectile_or_null(i)) update_projectile(i, game_time);
    }
}

// A projectile that no longer exists answers 0, so a caller testing for a flag needs no check of
// its own but cannot tell a missing projectile from one without flags.
uint32_t get_projectile_definition_flags(int16_t projectile_index)
{
    const projectile_data *projectile = projectile_or_null(projectile_index);
    if (!projectile) return 0;
    const projectile_definition *definition = get_projectile_definition(projectile->type);
    return definition ? definition->flags : 0;
}

// Drops the target so that guiding stops and the projectile flies on with its present velocity. An
// index that names no live projectile is ignored.
void clear_projectile_target(int16_t projectile_index)
{
    if (projectile_data *projectile = projectile_or_null(projectile_index)) {
        projectile->target_monster_index = NONE;
    }
}


} // namespace vesk
