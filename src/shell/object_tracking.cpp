// object_tracking.cpp: camera tracking.

#include "shell/object_tracking.h"

#include "shell/vesk.h"

namespace vesk {

namespace {

tracking_globals tracking_data;

} // namespace

tracking_globals *get_tracking_data()
{
    return &tracking_data;
}

void initialize_object_tracking_for_new_map()
{
    tracking_data = {};
    tracking_data.list_index = NONE;
    tracking_data.object_index = tracking_data.object_identifier = NONE;
    tracking_data.orbit_state = _not_orbiting;
    tracking_data.time_last_orbited = game_.game_time;
    tracking_data.tracked_first_object = false;
    tracking_data.step_index = NONE;
}

// Least version: there is no object table yet, so no object is offered, followed or aged.
void update_object_tracking()
{
}

void update_tracking_orbit()
{
    int16_t &velocity = tracking_data.orbit_velocity;
    if (tracking_data.orbit_state == _not_orbiting) {
        velocity = velocity < ORBIT_ACCELERATION ? int16_t(0) : int16_t(velocity - ORBIT_ACCELERATION);
        return;
    }
    velocity = velocity > MAXIMUM_ORBIT_VELOCITY - ORBIT_ACCELERATION ? MAXIMUM_ORBIT_VELOCITY
                                                                      : int16_t(velocity + ORBIT_ACCELERATION);
    if (tracking_data.orbit_state == _orbiting_left)
        tracking_data.viewing_angle = angle(tracking_data.viewing_angle - velocity);
    else tracking_data.viewing_angle = angle(tracking_data.viewing_angle + velocity);
}

void track_object()
{
    if (!tracking_data.tracked_first_object) return;
    update_tracking_orbit();
    // Least version: there is no object table yet, so the followed object never exists and the camera is not aimed.
}

void location_and_angle_from_interpolant_index(int16_t step, world_point3d *location, angle *viewing_angle)
{
    int32_t f = (int32_t(step) * 256) / NUMBER_OF_INTERPOLANT_STEPS;
    const world_point3d &from = tracking_data.old_location, &to = tracking_data.target_location;
    location->x = from.x + (((to.x - from.x) * f) >> 8);
    location->y = from.y + (((to.y - from.y) * f) >> 8);
    location->z = from.z + (((to.z - from.z) * f) >> 8);
    int32_t a = tracking_data.old_viewing_angle, b = tracking_data.viewing_angle;
    int32_t d = (angular_difference(a, b) * f) >> 8;
    int32_t up = (b - a) & 0xFFFF; // how far b lies above a, the positive way round
    if (up == 0) *viewing_angle = angle(a);
    // Exactly half a turn apart turns the positive way.
    else if (up <= 32768) *viewing_angle = angle(a + d);
    else *viewing_angle = angle(a - d);
}

} // namespace vesk
