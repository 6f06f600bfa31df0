// ambient_life.cpp: the behaviours of animals and peasants that live on a map.
//
// A unit whose definition names a behaviour gets, at its creation, a map action of its own that runs it, and a few
// bytes of state in a per-map pool. The pool hands blocks out from the front and never frees one by one; from 1721
// it is compacted when it runs short, so the blocks of units gone are reclaimed. Its size is counted in the stored
// records' sizes and differs by gameplay version, so the same units go without a block on every machine. The
// behaviours order their units through the script's command builders and draw only from vesk_random.

#include "map_actions/ambient_life.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/errors.h"
#include "map_actions/map_actions.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

namespace {

// Drives the wandering, fleeing, attacking and gliding of ambient units. Each action proc goes
// through ambient_action_proc, which turns the action's subjects into units and runs one behaviour
// on each. The behaviour finds its state through block_of, may scan the cells around the unit,
// counts down a timer, and on expiry orders a move and sets the timer again from the travel time.
// The pool must be reset for a new map before that map's units are created. A later creation may
// compact it and move the blocks, so a block pointer must not be kept across one.
constexpr int32_t MAP_ACTION_MEMORY_POOL_SIZE = 8192;
constexpr int32_t MAP_ACTION_MEMORY_POOL_SIZE_172 = 4096;
constexpr int32_t MAXIMUM_ACTION_DATA_SIZE = 20;
constexpr int16_t AMBIENT_COMMAND_IDENTIFIER = -2;
constexpr field_tag _field_name_subject = make_tag("subj");

// Widths count cells on each side of the unit's own, so 6 scans a square of 13 by 13 cells and 3
// one of 7 by 7.
constexpr int32_t THREAT_SCAN_WIDTH = 6;
constexpr int32_t CHICKEN_THREAT_SCAN_WIDTH = 3;
constexpr world_distance RETREAT_FROM_ATTACKER_RADIUS = 7680;
// Subtracted from a timer at each call, so timers keep true time only if the action runs every 30
// ticks. A timer of 150 takes five calls to reach zero.
constexpr int32_t TICKS_PER_CALL = 30;
constexpr world_distance HEIGHT_LOWER_BOUNDS = 1280;

enum : uint32_t { _was_previously_retreating_flag = 1 };

// The stored sizes of the blocks: the pool's limits are counted in them.
struct bear_action_data {
    uint32_t flags;
    // Zero or less means that a move is due.
    int32_t ticks_until_next_movement;
    world_point2d original_position;
    // The lowest vitality noticed so far; healing does not raise it. After a drop from 10 to 6 and
    // a recovery to 9, a hit down to 7 starts no new flight.
    short_fixed last_vitality;
    int16_t pad;
};
static_assert(sizeof(bear_action_data) == 20);
using deer_action_data = bear_action_data;

struct chicken_action_data {
    int32_t ticks_until_next_movement;
    world_point2d original_position;
};
static_assert(sizeof(chicken_action_data) == 12);
using peasant_action_data = chicken_action_data;

struct soaring_action_data {
    int32_t ticks_until_next_movement;
    int32_t ticks_until_glide_transition;
};
static_assert(sizeof(soaring_action_data) == 8);

static_assert(MAXIMUM_ACTION_DATA_SIZE == sizeof(bear_action_data));

// Blocks lie back to back from the start, and the free space is the tail. The sizes 20, 12 and 8
// are multiples of four, which keeps the 32-bit fields aligned. pool_size may be half of the
// array.
struct {
    alignas(8) byte pool[MAP_ACTION_MEMORY_POOL_SIZE];
    int32_t pool_size;
    int32_t free_space_left_in_pool;
} pool_globals = {{}, MAP_ACTION_MEMORY_POOL_SIZE_172, MAP_ACTION_MEMORY_POOL_SIZE_172};

// The count goes on rising after the array is full: 70 requests give a count of 70 and 64 stored
// indexes.
struct {
    int16_t monster_indexes[64];
    int32_t count;
} requests;

int32_t block_size(tag behaviour_tag)
{
    switch (behaviour_tag) {
    case make_tag("bear"):
    case make_tag("deer"): return sizeof(bear_action_data);
    case make_tag("chic"):
    case make_tag("peas"): return sizeof(chicken_action_data);
    case make_tag("soar"): return sizeof(soaring_action_data);
    default: return 0;
    }
}

// Creation is given the tag as an argument, while compaction looks it up here in the definition.
// Both must name the same behaviour, or a block would be copied at the wrong length.
int32_t monster_block_size(const monster_data *monster)
{
    const monster_definition *definition = get_monster_definition(monster->type);
    return definition ? block_size(definition->map_action_tag) : 0;
}

object_data *body_of(const monster_data *monster)
{
    return get_object_data(monster->object_index);
}

world_point2d position_of(const monster_data *monster)
{
    const object_data *object = body_of(monster);
    return {object->location.position.x, object->location.position.y};
}

// lower + a draw of 0..delta-1, as every range of the behaviours is drawn.
int32_t random_range(int32_t lower, int32_t delta)
{
    // Only the low 16 bits of the draw are used. With lower 150 and delta 60, a draw of 32768
    // gives 180 and the highest, 65535, gives 209. The 64-bit product cannot overflow.
    return lower + int32_t((int64_t(delta) * uint16_t(vesk_random())) >> 16);
}

int32_t clamp_to_mesh(int32_t value, int32_t cells)
{
    // The upper bound is one unit short of the far edge, so a clamped point still falls in the
    // last cell. It needs at least one cell.
    return std::clamp(value, 0, cells * WORLD_ONE - 1);
}

world_point2d point_at(world_point2d from, angle theta, world_distance radius, bool clamped)
{
    // The table values are fixed point, and the shift takes the scale out again: a radius of 5120
    // at a cosine of one half gives 2560.
    world_point2d point = {from.x + ((radius * table_cosine(theta)) >> TRIG_SHIFT),
        from.y + ((radius * table_sine(theta)) >> TRIG_SHIFT)};
    if (clamped) {
        point.x = clamp_to_mesh(point.x, mesh_globals.mesh_width);
        point.y = clamp_to_mesh(point.y, mesh_globals.mesh_height);
    }
    return point;
}

void order_move(int16_t monster_index, world_point2d destination, int16_t flags = 0)
{
    command_movement_data command = {};
    command.flags = flags;
    handle_movement_command(AMBIENT_COMMAND_IDENTIFIER, &command, 1, &monster_index, 1, &destination);
}

int32_t travel_time(const monster_data *monster, world_point2d destination)
{
    const world_point2d position = position_of(monster);
    // Straight-line distance over speed, rounded down: 5120 at speed 40 is 128. A unit with no
    // speed gives 0 instead of a division by zero.
    return monster->base_movement_speed ? distance2d(&position, &destination) / monster->base_movement_speed : 0;
}

// A wander move round home: one draw for the angle, one for the radius. The destination ordered.
world_point2d wander(int16_t monster_index, world_point2d home, int32_t radius_lower, int32_t radius_delta)
{
    // The angle must be drawn before the radius; the other order would give different destinations
    // from the same random sequence.
    angle theta = angle(vesk_random());
    int32_t radius = random_range(radius_lower, radius_delta);
    world_point2d destination = point_at(home, theta, radius, true);
    order_move(monster_index, destination);
    return destination;
}

// Each visible unit of another kind, not magically hidden, in the square of cells `width` round the unit, row by
// row and each cell's objects in order, until the visit returns true.
template <typename visit> void scan_for_other_kinds(int16_t monster_index, int32_t width, visit &&found)
{
    const monster_data *monster = get_monster_data(monster_index);
    const world_point2d position = position_of(monster);
    const int32_t cx = position.x >> WORLD_FRACTIONAL_BITS, cy = position.y >> WORLD_FRACTIONAL_BITS;
    const int32_t x0 = std::max(0, cx - width), x1 = std::min(mesh_globals.mesh_width - 1, cx + width);
    const int32_t y0 = std::max(0, cy - width), y1 = std::min(mesh_globals.mesh_height - 1, cy + width);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            for (int16_t index = cell ? cell->first_object_index : int16_t(NONE); index != NONE;) {
                const object_data *object = try_and_get_object_data(index);
                if (!object) break;
                // The next index is taken before the filters, so that each continue below still
                // moves along the chain.
                index = object->next_object_index;
                if ((object->flags & _object_is_invisible_flag) || object->owner != _object_is_monster) continue;
                const monster_data *other = try_and_get_monster_data(object->owner_index);
                // Comparing types also leaves out the scanning unit itself.
                if (!other || other->type == monster->type || (other->extra_flags & _monster_is_invisible_extra_flag))
                    continue;
                if (found(object->owner_index, other, object)) return;
            }
        }
    }
}

// The first unit in the scan square that a bear or deer sees as a threat (ambient life is none), NONE for none.
int16_t find_threat(int16_t monster_index)
{
    int16_t threat = NONE;
    scan_for_other_kinds(monster_index, THREAT_SCAN_WIDTH,
        [&](int16_t other_index, const monster_data *other, const object_data *) {
            const monster_definition *definition = get_monster_definition(other->type);
            if (definition && definition->monster_class == _monster_class_ambient_life) return false;
            // The scan stops at the first match, which need not be the nearest: a unit in a lower
            // row is chosen over a closer one in a later row.
            threat = other_index;
            return true;
        });
    return threat;
}

// The nearest unit of another kind in the chicken's square (ambient life included), NONE for none.
int16_t find_nearest_threat(int16_t monster_index)
{
    const world_point2d position = position_of(get_monster_data(monster_index));
    int16_t nearest = NONE;
    world_distance nearest_distance = 0;
    scan_for_other_kinds(monster_index, CHICKEN_THREAT_SCAN_WIDTH,
        [&](int16_t other_index, const monster_data *, const object_data *object) {
            const world_point2d at = {object->location.position.x, object->location.position.y};
            world_distance distance = distance2d(&position, &at);
            // The strict comparison keeps the first unit found when two are equally far.
            if (nearest == NONE || distance < nearest_distance) {
                nearest = other_index;
                nearest_distance = distance;
            }
            return false;
        });
    return nearest;
}

// A hurt bear or deer runs from whoever hurt it, 7680 from home straight away from the attacker.
void flee_from_attacker(int16_t monster_index, bear_action_data *data)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = body_of(monster);
    if (object->vitality >= data->last_vitality) return;
    // Recorded before the attacker is looked up, so a loss of vitality without a known attacker is
    // used up and cannot start a flight on a later call.
    data->last_vitality = object->vitality;
    const monster_data *aggressor = monster->aggressor_monster_index == NONE
        ? nullptr
        : try_and_get_monster_data(monster->aggressor_monster_index);
    if (!aggressor) return;
    const world_point2d from = position_of(monster), attacker = position_of(aggressor);
    // The difference runs from attacker to unit, so the angle points away: a unit at x 400 with
    // its attacker at x 100 gives +300 and flees towards higher x.
    angle theta = angle(arctangent(from.x - attacker.x, from.y - attacker.y));
    order_move(monster_index, point_at(data->original_position, theta, RETREAT_FROM_ATTACKER_RADIUS, true),
        int16_t(1 << _command_movement_run_bit));
    data->flags |= _was_previously_retreating_flag;
    data->ticks_until_next_movement = random_range(150, 60);
}

// The wander of a bear or deer: a retreat's end is the new home.
world_point2d wander_from_home(int16_t monster_index, bear_action_data *data, int32_t radius_delta)
{
    if (data->flags & _was_previously_retreating_flag) {
        data->flags &= ~_was_previously_retreating_flag;
        // Home has to move before the wander below, which picks its destination round it.
        data->original_position = position_of(get_monster_data(monster_index));
    }
    world_point2d destination = wander(monster_index, data->original_position, 512, radius_delta);
    // Also ends the running animation that a deer was given when it retreated.
    set_monster_movement_animation(monster_index, _monster_action_permutation_walking);
    return destination;
}

template <typename record> record *block_of(int16_t monster_index)
{
    // The cast is unchecked: the unit must have a block, and record must be the type its behaviour
    // uses. ambient_action_proc skips units without a block before a behaviour gets here.
    return static_cast<record *>(get_monster_data(monster_index)->monster_map_action_data);
}

// Attacks a threat on sight and leaves the timer alone while it does. Once hurt by a known
// attacker it runs instead, and the retreating flag then suppresses the threat scan until the
// timer expires and wander_from_home clears it.
void bear_action(int16_t monster_index)
{
    bear_action_data *data = block_of<bear_action_data>(monster_index);
    // 1.
    if (!(data->flags & _was_previously_retreating_flag)) {
        int16_t threat = find_threat(monster_index);
        if (threat != NONE) {
            command_target_data command = {0};
            handle_target_command(AMBIENT_COMMAND_IDENTIFIER, &command, 1, &monster_index, 1, &threat);
            return;
        }
    }
    // 2.
    flee_from_attacker(monster_index, data);
    // 3.
    if (data->ticks_until_next_movement > 0) {
        data->ticks_until_next_movement -= TICKS_PER_CALL;
        return;
    }
    // 4.
    world_point2d destination = wander_from_home(monster_index, data, 5120);
    data->ticks_until_next_movement = travel_time(get_monster_data(monster_index), destination) + random_range(0, 240);
}

// Unlike the bear, retreats from a threat and does not return at once. The scan is repeated on
// each call, so the timer is renewed to at least 150 while a threat stays in the square, and the
// wander waits until it has gone.
void deer_action(int16_t monster_index)
{
    deer_action_data *data = block_of<deer_action_data>(monster_index);
    // 1.
    if (find_threat(monster_index) != NONE) {
        command_general_data command = {0, _command_general_retreat};
        handle_general_command(AMBIENT_COMMAND_IDENTIFIER, &command, 1, &monster_index);
        data->ticks_until_next_movement = random_range(150, 60);
        set_monster_movement_animation(monster_index, _monster_action_permutation_running);
        data->flags |= _was_previously_retreating_flag;
    }
    // 2.
    flee_from_attacker(monster_index, data);
    // 3.
    if (data->ticks_until_next_movement > 0) {
        data->ticks_until_next_movement -= TICKS_PER_CALL;
        return;
    }
    // 4.
    world_point2d destination = wander_from_home(monster_index, data, 2560);
    // Comes to the travel time plus 540 to 1139, so a trip of 100 ticks sets a timer between 640
    // and 1239.
    data->ticks_until_next_movement = travel_time(get_monster_data(monster_index), destination) - 60 + 600
        + random_range(0, 600);
}

void chicken_action(int16_t monster_index)
{
    chicken_action_data *data = block_of<chicken_action_data>(monster_index);
    const monster_data *monster = get_monster_data(monster_index);
    // 1. The flight is not held to the mesh.
    world_point2d destination = {};
    bool fled = false;
    int16_t threat = find_nearest_threat(monster_index);
    if (threat != NONE) {
        const world_point2d from = position_of(monster), danger = position_of(get_monster_data(threat));
        angle theta = angle(arctangent(from.x - danger.x, from.y - danger.y));
        destination = point_at(data->original_position, theta, random_range(1536, 3072), false);
        order_move(monster_index, destination);
        fled = true;
    }
    // 2.
    if (data->ticks_until_next_movement <= 0) {
        // When a move is due, this order follows a flight ordered above, and its destination
        // replaces the flight's in the travel time below.
        destination = wander(monster_index, data->original_position, 0, 2560);
    } else {
        data->ticks_until_next_movement -= TICKS_PER_CALL;
        // A flight before the timer has expired goes on to step 3, so that the timer is set from
        // the flight's own destination.
        if (!fled) return;
    }
    // 3.
    data->ticks_until_next_movement = travel_time(monster, destination) - 60 + random_range(0, 150);
}

// Never looks for threats: it only wanders, 5120 to 10239 from the place where it was created.
void peasant_action(int16_t monster_index)
{
    peasant_action_data *data = block_of<peasant_action_data>(monster_index);
    if (data->ticks_until_next_movement > 0) {
        data->ticks_until_next_movement -= TICKS_PER_CALL;
        return;
    }
    world_point2d destination = wander(monster_index, data->original_position, 5120, 5120);
    data->ticks_until_next_movement = travel_time(get_monster_data(monster_index), destination) - 60
        + random_range(0, 300);
}

void soaring_action(int16_t monster_index)
{
    soaring_action_data *data = block_of<soaring_action_data>(monster_index);
    const monster_data *monster = get_monster_data(monster_index);
    // 1.
    if (data->ticks_until_glide_transition > 0) {
        data->ticks_until_glide_transition -= TICKS_PER_CALL;
    } else {
        // Swaps between the gliding and walking animations every 90 to 119 ticks, independently of
        // the movement timer.
        data->ticks_until_glide_transition = random_range(90, 30);
        set_monster_movement_animation(monster_index,
            monster->action_permutation == _monster_action_permutation_gliding ? _monster_action_permutation_walking
                                                                               : _monster_action_permutation_gliding);
    }
    // 2.
    const world_vector3d &velocity = body_of(monster)->location.velocity;
    // A unit that has stopped, or is doing something other than moving, gets a new destination at
    // once, whatever its timer says.
    bool moving = monster->action == _monster_action_moving && (velocity.i || velocity.j || velocity.k);
    if (moving && data->ticks_until_next_movement > 0) {
        data->ticks_until_next_movement -= TICKS_PER_CALL;
        return;
    }
    if (!moving) data->ticks_until_next_movement = 0;
    // 3.
    auto coordinate = [](int32_t cells) {
        // Picks a cell from 0 to cells - 2, so a mesh 64 cells wide gives 0 to 62. The offset
        // within the cell, 0 to 510, is a second draw.
        int32_t cell = int32_t((int64_t(cells - 1) * uint16_t(vesk_random())) >> 16);
        return cell * WORLD_ONE + int32_t((511 * int32_t(uint16_t(vesk_random()))) >> 16);
    };
    world_point2d destination;
    destination.x = coordinate(mesh_globals.mesh_width);
    destination.y = coordinate(mesh_globals.mesh_height);
    order_move(monster_index, destination);
    // The next order falls due about two calls before the straight-line arrival; a short trip
    // gives a negative timer, and so a new order on the next call.
    data->ticks_until_next_movement = travel_time(monster, destination) - 60;
}

void initialize_with_home(int16_t monster_index, chicken_action_data *data)
{
    data->ticks_until_next_movement = NONE;
    data->original_position = position_of(get_monster_data(monster_index));
}

using ambient_behaviour = void (*)(int16_t monster_index);

uint32_t ambient_action_proc(int16_t action_index, ambient_behaviour behaviour)
{
    // Shared by all the ambient actions, so a behaviour must not run another ambient action from
    // inside the loop: that would overwrite the list being walked.
    static int16_t identifiers[MAXIMUM_MONSTERS_PER_MAP], units[MAXIMUM_MONSTERS_PER_MAP];
    int32_t maximum = gameplay_version_above(GAMEPLAY_VERSION_130) ? 126 : 30;
    int32_t count = get_combined_map_action_parameter(action_index, _field_name_subject, _parameter_monster_identifier,
        identifiers, maximum);
    if (count <= 0) return 0;
    // From here on count is the number of units resolved, not of identifiers read.
    count = monster_identifiers_to_monster_indexes(identifiers, units, count);
    for (int32_t i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(units[i]);
        if (!monster->monster_map_action_data || monster->action == _monster_action_paralyzed) continue;
        // A range test over the action enumerators, so it depends on their order: whatever lies
        // between these two is skipped as well.
        if (gameplay_version_above(GAMEPLAY_VERSION_151) && monster->action >= _monster_action_being_healed
            && monster->action <= _monster_action_stoned)
            continue;
        if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA2) && (monster->flags & _monster_has_left_the_mesh_flag))
            continue;
        behaviour(units[i]);
    }
    // The succeeded flag is never returned. The actions are created to deactivate on successful
    // execution, so a run does not end them.
    return 0;
}

} // namespace

// The block must already be assigned and the unit's body in place, since home and vitality are
// read from the body.
void initialize_bear_action_data_to_default(int16_t monster_index)
{
    bear_action_data *data = block_of<bear_action_data>(monster_index);
    const monster_data *monster = get_monster_data(monster_index);
    *data = {0, NONE, position_of(monster), body_of(monster)->vitality, 0};
}

void initialize_deer_action_data_to_default(int16_t monster_index)
{
    initialize_bear_action_data_to_default(monster_index);
}

void initialize_chicken_action_data_to_default(int16_t monster_index)
{
    initialize_with_home(monster_index, block_of<chicken_action_data>(monster_index));
}

void initialize_peasant_action_data_to_default(int16_t monster_index)
{
    initialize_with_home(monster_index, block_of<peasant_action_data>(monster_index));
}

void initialize_soaring_action_data_to_default(int16_t monster_index)
{
    soaring_action_data *data = block_of<soaring_action_data>(monster_index);
    *data = {NONE, NONE};
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = body_of(monster);
    const world_point2d position = position_of(monster);
    const int32_t ground = get_mesh_height(&position, _true_height);
    object->location.position.z = ground + HEIGHT_LOWER_BOUNDS + uint16_t(vesk_random()) / 128;
    // Kept in step with the z just set. With ground at 300 and a draw of 12800, z is 300 + 1280 +
    // 100 = 1680 and the height over the mesh 1380.
    monster->height_over_mesh = short_world_distance(object->location.position.z - ground);
}

void initialize_monster_map_action_memory_pool_for_new_map()
{
    pool_globals.pool_size = gameplay_version_above(GAMEPLAY_VERSION_172) ? MAP_ACTION_MEMORY_POOL_SIZE
                                                                          : MAP_ACTION_MEMORY_POOL_SIZE_172;
    // Frees everything at once without clearing old pointers, so units of the last map must not
    // use their blocks afterwards. At 4096 bytes there is room for 204 bears and none for the
    // 205th.
    pool_globals.free_space_left_in_pool = pool_globals.pool_size;
}

void compact_map_action_memory_pool()
{
    // Blocks are gathered in order of unit index, which may differ from their order in the pool,
    // so copying in place could overwrite one not yet read.
    static byte scratch[MAP_ACTION_MEMORY_POOL_SIZE];
    int32_t offset = 0;
    for (int32_t i = 0; i < monster_data_globals.count; ++i) {
        monster_data *monster = try_and_get_monster_data(int16_t(i));
        if (!monster || !monster->monster_map_action_data) continue;
        int32_t size = monster_block_size(monster);
        // A block that would pass the limit is dropped: its unit gets a null pointer and is no
        // longer run.
        if (offset + size > pool_globals.pool_size) size = 0;
        memcpy(scratch + offset, monster->monster_map_action_data, size_t(size));
        // Already the final address, although the bytes only arrive there with the copy after the
        // loop.
        monster->monster_map_action_data = size ? pool_globals.pool + offset : nullptr;
        offset += size;
    }
    memcpy(pool_globals.pool, scratch, size_t(offset));
    pool_globals.free_space_left_in_pool = pool_globals.pool_size - offset;
    VESK_CHECK(_assertion_plain, pool_globals.free_space_left_in_pool >= 0, "free_space_left_in_pool >= 0", nullptr);
}

int32_t get_map_action_memory_pool_free_space()
{
    return pool_globals.free_space_left_in_pool;
}

int16_t create_map_action_for_monster(int16_t monster_index, tag behaviour_tag)
{
    if (requests.count < 64) requests.monster_indexes[requests.count] = monster_index;
    ++requests.count;
    monster_data *monster = get_monster_data(monster_index);
    // Must be cleared before the compaction below, which would otherwise take a stale pointer for
    // a live block.
    monster->monster_map_action_data = nullptr;

    // 1.
    int16_t action_index = new_map_action(NONE);
    if (action_index == NONE) {
        map_action_debug(NONE, "no map action left for monster %d", int(monster_index));
        return NONE;
    }
    // 2.
    char name[MAXIMUM_MAP_ACTION_NAME_LENGTH + 1];
    snprintf(name, sizeof(name), "monster %d ambient action", int(monster_index));
    set_map_action_name(action_index, name);
    map_action *action = get_map_action(action_index);
    action->flags |= _map_action_initially_active_flag;
    action->deactivation_mode = _map_action_deactivates_on_successful_execution;
    set_map_action_tag(action_index, behaviour_tag);
    map_action_parameter subjects;
    if (new_map_action_parameter(&subjects, action_index, _field_name_subject, _parameter_monster_identifier))
        append_to_map_action_parameter(&subjects, 1, &monster->identifier);

    // 3. to 5.
    int32_t size = block_size(behaviour_tag);
    if (size > 0) {
        // Later versions compact before giving up; earlier ones leave the unit without a block,
        // and that difference has to stay for their games to play out alike.
        if (gameplay_version_above(GAMEPLAY_VERSION_172) && pool_globals.free_space_left_in_pool < size) {
            compact_map_action_memory_pool();
            VESK_CHECK(_assertion_plain, size <= pool_globals.free_space_left_in_pool,
                "size <= free_space_left_in_pool", nullptr);
        }
        // The action is still linked and returned; the unit simply has no state, and
        // ambient_action_proc passes over it.
        if (pool_globals.free_space_left_in_pool < size) {
            map_action_debug(NONE, "no ambient memory left for monster %d", int(monster_index));
        } else {
            // The first free byte: with a pool of 4096 and 4056 free, the block starts at offset
            // 40.
            byte *block = pool_globals.pool + pool_globals.pool_size - pool_globals.free_space_left_in_pool;
            memset(block, 0, size_t(size));
            // Set before the initializers run, because they reach the block through the unit.
            monster->monster_map_action_data = block;
            pool_globals.free_space_left_in_pool -= size;
            switch (behaviour_tag) {
            case make_tag("bear"): initialize_bear_action_data_to_default(monster_index); break;
            case make_tag("deer"): initialize_deer_action_data_to_default(monster_index); break;
            case make_tag("chic"): initialize_chicken_action_data_to_default(monster_index); break;
            case make_tag("peas"): initialize_peasant_action_data_to_default(monster_index); break;
            case make_tag("soar"): initialize_soaring_action_data_to_default(monster_index); break;
            default: break;
            }
        }
    }

    // 6.
    monster->map_action_index = action_index;
    // Comes last, so that the subject, the block and the link to the unit are in place when the
    // action is activated.
    if (gameplay_version_above(GAMEPLAY_VERSION_172)) belated_initial_activation(action_index);
    return action_index;
}

uint32_t bear_action_proc(int16_t action_index)
{
    return ambient_action_proc(action_index, bear_action);
}

uint32_t chicken_action_proc(int16_t action_index)
{
    return ambient_action_proc(action_index, chicken_action);
}

uint32_t deer_action_proc(int16_t action_index)
{
    return ambient_action_proc(action_index, deer_action);
}

uint32_t peasant_action_proc(int16_t action_index)
{
    return ambient_action_proc(action_index, peasant_action);
}

uint32_t soaring_action_proc(int16_t action_index)
{
    return ambient_action_proc(action_index, soaring_action);
}

// Gives out the live array and not a copy, so later requests show through the pointer.
int32_t get_recorded_map_action_requests(const int16_t **monster_indexes)
{
    *monster_indexes = requests.monster_indexes;
    return requests.count;
}

void reset_recorded_map_action_requests()
{
    requests.count = 0;
}

} // namespace vesk
