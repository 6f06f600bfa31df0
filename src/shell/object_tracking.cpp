// object_tracking.cpp: camera tracking.

#include "shell/object_tracking.h"

#include "foundation/datum_arrays.h"
#include "shell/observer.h"
#include "shell/vesk.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

namespace {

// Chooses which object on the map the camera should watch and turns that choice into a focus point
// and viewing angle for the observer. Objects offered through add_tracking_object wait in a small
// candidate list. Each tick update_object_tracking ages the list, may switch to a more important
// candidate, refreshes the target point and schedules orbits. Each frame track_object turns the
// orbit, blends from the old view to the new one where a switch was short, and hands over the
// result. Both work on one shared state, which initialize_object_tracking_for_new_map must reset
// before a map's first offer.
struct object_tracking_globals {
    tracking_globals tracking_data;
    tracking_list_entry tracking_list[MAXIMUM_NUMBER_OF_TRACKED_ITEMS];
};

object_tracking_globals object_tracking;
tracking_globals &tracking_data = object_tracking.tracking_data;
tracking_list_entry (&tracking_list)[MAXIMUM_NUMBER_OF_TRACKED_ITEMS] = object_tracking.tracking_list;

int32_t random_span(int32_t lower_bound, int32_t delta)
{
    return lower_bound + local_random_share(delta);
}

// An object index of NONE is what marks a slot as free; the type is left as it was and means
// nothing until the slot is filled again.
void free_entry(tracking_list_entry &entry)
{
    entry.object_index = entry.object_identifier = NONE;
    entry.duration = 0;
    entry.priority = 0;
}

bool entry_is_free(const tracking_list_entry &entry)
{
    return entry.object_index == NONE;
}

// Matched by identifier as well as index, so an index since reused by another object doesn't pass
// for the one offered. Callers must expect null.
object_data *entry_object(const tracking_list_entry &entry)
{
    return static_cast<object_data *>(
        get_datum_by_identifier(&object_data_globals, entry.object_index, entry.object_identifier));
}

// Looks up the copy kept in the tracking state, not the list entry, so the object can still be
// found after its entry has been dropped.
object_data *followed_object()
{
    return static_cast<object_data *>(
        get_datum_by_identifier(&object_data_globals, tracking_data.object_index, tracking_data.object_identifier));
}

// The focus point of an object: its position raised by its height.
world_point3d object_target(const object_data *object)
{
    world_point3d point = object->location.position;
    point.z += object->height1 - object->height0;
    return point;
}

// Frees an entry, and forgets it as the followed one.
void drop_entry(int index)
{
    free_entry(tracking_list[index]);
    if (tracking_data.list_index == index) tracking_data.list_index = NONE;
}

// Run before choose_entry, so that a slot freed here clears the followed index and a successor can
// be picked in the same tick. Monsters lose time only while followed; projectiles lose it only
// while they can't be tracked.
void age_entries()
{
    int occupied = 0;
    for (const tracking_list_entry &entry : tracking_list) occupied += !entry_is_free(entry);

    for (int i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) {
        tracking_list_entry &entry = tracking_list[i];
        if (entry_is_free(entry)) continue;
        // The identifier is checked first because object_can_be_tracked sees only the index and
        // would accept a newer object in the same place.
        bool trackable = entry_object(entry) && object_can_be_tracked(entry.object_index);
        bool followed = tracking_data.list_index == i;
        if (entry.type == _entry_is_monster) {
            if (!trackable) drop_entry(i);
            else if (followed && --entry.duration <= 0) {
                // A lone unit is followed on rather than leaving the camera with nothing.
                if (occupied > 1) drop_entry(i);
                else entry.duration = random_span(TRACKING_TIME_LOWER_BOUND, TRACKING_TIME_DELTA);
            }
        } else if (!trackable) {
            // A followed projectile is watched a little after it leaves view; others go at once.
            if (--entry.duration <= 0 || !followed) drop_entry(i);
        }
    }
}

// The followed entry keeps its place until another has a strictly higher priority than the one
// recorded when it was chosen: at 75, a rival at 75 changes nothing and one at 100 takes over.
// With nothing followed, the first live entry starts the comparison whatever its priority, and the
// lower slot wins a tie.
void choose_entry()
{
    int16_t choice = tracking_data.list_index;
    int16_t choice_priority = tracking_data.priority;
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) {
        tracking_list_entry &entry = tracking_list[i];
        object_data *object = entry_is_free(entry) ? nullptr : entry_object(entry);
        if (!object) continue;
        entry.priority = object->tracking_priority;
        if (choice == NONE || entry.priority > choice_priority) {
            choice = i;
            choice_priority = entry.priority;
        }
    }
    if (choice == NONE || choice == tracking_data.list_index) return;

    const tracking_list_entry &entry = tracking_list[choice];
    // Not null here: a choice that differs from the followed slot was set in the loop, after its
    // object had been found.
    object_data *object = entry_object(entry);
    tracking_data.object_index = entry.object_index;
    tracking_data.object_identifier = entry.object_identifier;
    tracking_data.priority = entry.priority;
    tracking_data.list_index = choice;

    world_point3d target = object_target(object);
    world_point2d from = {tracking_data.target_location.x, tracking_data.target_location.y}, to = {target.x, target.y};
    // Only a short move across the map is blended; height isn't measured. The first object and
    // distant ones are cut to at once, with no step running.
    if (tracking_data.tracked_first_object && distance2d(&from, &to) < MINIMUM_DISTANCE_BEFORE_SWITCHING) {
        if (tracking_data.step_index == NONE) {
            tracking_data.old_location = tracking_data.target_location;
            tracking_data.old_viewing_angle = tracking_data.viewing_angle;
        } else {
            // A switch in mid-blend starts from the point the camera has reached, not from the
            // target it was heading for, which would make it jump. This must come before the
            // target and angle are overwritten below, since the interpolation reads both.
            world_point3d location;
            angle viewing_angle;
            location_and_angle_from_interpolant_index(tracking_data.step_index, &location, &viewing_angle);
            tracking_data.old_location = location;
            tracking_data.old_viewing_angle = viewing_angle;
        }
        tracking_data.step_index = 0;
    } else {
        tracking_data.step_index = NONE;
    }
    tracking_data.tracked_first_object = true;
    tracking_data.target_location = target;
    // Picks a new angle around the present one: a draw of 0 turns it back by 16384, a quarter
    // turn, and a draw of 32768 leaves it unchanged.
    tracking_data.viewing_angle = angle(tracking_data.viewing_angle - MAXIMUM_ANGULAR_DELTA + local_random() / 2);
    // A switch ends a running orbit and restarts the wait for the next.
    tracking_data.orbit_state = _not_orbiting;
    tracking_data.time_last_orbited = game_.game_time;
}

void schedule_orbit()
{
    int32_t now = game_.game_time;
    if (tracking_data.orbit_state == _not_orbiting) {
        // The wait is drawn afresh on each call, so no orbit starts in the first 300 ticks and the
        // odds then rise as time passes.
        if (now > tracking_data.time_last_orbited
                + random_span(TIME_BEFORE_ORBITING_AGAIN_LOWER_BOUND, TIME_BEFORE_ORBITING_AGAIN_DELTA)) {
            tracking_data.orbit_state = (local_random() & 1) ? _orbiting_right : _orbiting_left;
            tracking_data.orbit_finish_time = now + random_span(ORBIT_TIME_LOWER_BOUND, ORBIT_TIME_DELTA);
        }
    } else if (now > tracking_data.orbit_finish_time) {
        tracking_data.orbit_state = _not_orbiting;
        tracking_data.time_last_orbited = now;
    }
}

} // namespace

tracking_globals *get_tracking_data()
{
    return &tracking_data;
}

tracking_list_entry *get_tracking_list()
{
    return tracking_list;
}

// Zero is a valid slot and a valid blend step, so the cleared state still needs NONE set in those
// fields. With tracked_first_object false, the first choice is a cut and track_object does nothing
// until then.
void initialize_object_tracking_for_new_map()
{
    tracking_data = {};
    tracking_data.list_index = NONE;
    tracking_data.object_index = tracking_data.object_identifier = NONE;
    tracking_data.priority = 0;
    tracking_data.orbit_state = _not_orbiting;
    tracking_data.time_last_orbited = game_.game_time;
    tracking_data.tracked_first_object = false;
    tracking_data.step_index = NONE;
    for (tracking_list_entry &entry : tracking_list) {
        entry.type = _entry_is_monster;
        free_entry(entry);
    }
}

// The first object is chosen by the ticks, so nothing is done at the start.
void initialize_camera_to_first_tracked_object()
{
}

void dispose_object_tracking_from_old_map()
{
}

// Used both to admit an offer and to keep an entry, so a candidate that turns invisible or leaves
// close visibility loses its claim later too.
bool object_can_be_tracked(int16_t object_index)
{
    const object_data *object = try_and_get_object_data(object_index);
    if (!object || (object->flags & _object_is_invisible_flag)) return false;
    // Outside the mesh the visibility answers none.
    const world_point3d &position = object->location.position;
    if (!(get_local_cell_visibility(position.x >> WORLD_FRACTIONAL_BITS, position.y >> WORLD_FRACTIONAL_BITS)
            & _close_visibility_flag)) {
        return false;
    }
    if (object->owner == _object_is_monster) {
        return get_monster_definition_class(object->owner_index) != _monster_class_ambient_life;
    }
    const world_vector3d &velocity = object->location.velocity;
    return velocity.i >= MINIMUM_TRACKED_OBJECT_VELOCITY || velocity.j >= MINIMUM_TRACKED_OBJECT_VELOCITY
        || velocity.k >= MINIMUM_TRACKED_OBJECT_VELOCITY;
}

void add_tracking_object(int16_t object_index)
{
    if (!(get_camera_control_flags() & _camera_controlled_by_object_tracking_flag)) return;
    if (!object_can_be_tracked(object_index)) return;
    const object_data *object = get_object_data(object_index);

    int free_index = NONE, lowest = NONE;
    // Goes through the whole list even after finding a free slot, since the object may already be
    // listed further on; a repeated offer leaves its entry and remaining time untouched. With
    // several free slots the last is used.
    for (int i = 0; i < MAXIMUM_NUMBER_OF_TRACKED_ITEMS; ++i) {
        const tracking_list_entry &entry = tracking_list[i];
        if (entry_is_free(entry)) {
            free_index = i;
            continue;
        }
        if (entry.object_index == object_index && entry.object_identifier == object->identifier) return;
        if (lowest == NONE || entry.priority < tracking_list[lowest].priority) lowest = i;
    }
    int chosen = free_index;
    if (chosen == NONE) {
        // A full list gives way only to a strictly higher priority. With 75, 25, 100, 25, 75
        // listed, a newcomer at 25 is turned away and one at 75 replaces slot 1, the first of the
        // lowest.
        if (lowest == NONE || object->tracking_priority <= tracking_list[lowest].priority) return;
        chosen = lowest;
    }

    tracking_list_entry &entry = tracking_list[chosen];
    entry.object_index = object_index;
    entry.object_identifier = object->identifier;
    entry.priority = object->tracking_priority;
    if (object->owner == _object_is_projectile) {
        entry.type = _entry_is_projectile;
        entry.duration = PROJECTILE_TRACKING_TIME;
    } else {
        entry.type = _entry_is_monster;
        entry.duration = random_span(TRACKING_TIME_LOWER_BOUND, TRACKING_TIME_DELTA);
    }
}

void update_object_tracking()
{
    age_entries();
    choose_entry();
    // Once the followed entry is dropped with no successor, the target stays where it was, even if
    // the object still exists and moves.
    if (object_data *object = followed_object(); object && tracking_data.list_index != NONE) {
        tracking_data.target_location = object_target(object);
    }
    schedule_orbit();
}

void update_tracking_orbit()
{
    int16_t &velocity = tracking_data.orbit_velocity;
    if (tracking_data.orbit_state == _not_orbiting) {
        // Slows by 16 a frame and stops at zero; the viewing angle isn't turned on this path.
        velocity = velocity < ORBIT_ACCELERATION ? int16_t(0) : int16_t(velocity - ORBIT_ACCELERATION);
        return;
    }
    // Tested against the maximum less one step so the sum can't pass 256: 240 still goes to 256,
    // and 256 stays there. From rest, full speed takes 16 frames.
    velocity = velocity > MAXIMUM_ORBIT_VELOCITY - ORBIT_ACCELERATION ? MAXIMUM_ORBIT_VELOCITY
                                                                      : int16_t(velocity + ORBIT_ACCELERATION);
    if (tracking_data.orbit_state == _orbiting_left)
        tracking_data.viewing_angle = angle(tracking_data.viewing_angle - velocity);
    else tracking_data.viewing_angle = angle(tracking_data.viewing_angle + velocity);
}

void track_object()
{
    if (!tracking_data.tracked_first_object) return;
    // Ahead of the checks below, so the orbit also advances in frames that leave the observer's
    // focus alone.
    update_tracking_orbit();
    if (!followed_object() || (game_.flags & _game_is_paused_flag)) return;

    world_point3d focus = tracking_data.target_location;
    angle viewing_angle = tracking_data.viewing_angle;
    if (tracking_data.step_index != NONE) {
        location_and_angle_from_interpolant_index(tracking_data.step_index, &focus, &viewing_angle);
        // Steps 0 to 30 are all shown: step 0 is the old view, step 30 exactly the target, and the
        // next increment ends the blend.
        if (++tracking_data.step_index > NUMBER_OF_INTERPOLANT_STEPS) tracking_data.step_index = NONE;
    }
    set_observer_focus(&focus, viewing_angle);
}

// The end point is read live, so a blend toward a moving object still lands on it.
void location_and_angle_from_interpolant_index(int16_t step, world_point3d *location, angle *viewing_angle)
{
    // The fraction in 256ths: step 10 gives 85, step 15 gives 128 and step 30 gives 256, the full
    // distance.
    int32_t f = (int32_t(step) * 256) / NUMBER_OF_INTERPOLANT_STEPS;
    const world_point3d &from = tracking_data.old_location, &to = tracking_data.target_location;
    location->x = from.x + (((to.x - from.x) * f) >> 8);
    location->y = from.y + (((to.y - from.y) * f) >> 8);
    location->z = from.z + (((to.z - from.z) * f) >> 8);
    int32_t a = tracking_data.old_viewing_angle, b = tracking_data.viewing_angle;
    int32_t d = (angular_difference(a, b) * f) >> 8;
    // The mask wraps the difference to one turn, which picks the shorter way. From 60000 to 1000
    // it is 6536, so the angle rises through zero; from 1000 to 60000 it is 59000, over half a
    // turn, so the angle falls instead.
    int32_t up = (b - a) & 0xFFFF; // how far b lies above a, the positive way round
    if (up == 0) *viewing_angle = angle(a);
    // Exactly half a turn apart turns the positive way.
    else if (up <= 32768) *viewing_angle = angle(a + d);
    else *viewing_angle = angle(a - d);
}

} // namespace vesk
