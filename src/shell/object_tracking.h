// object_tracking.h: camera tracking: the camera follows what is happening. Presentation only: it draws only
// local_random and writes no game record.
#pragma once

#include <cstdint>

#include "world/angles.h"
#include "world/world.h"

namespace vesk {

inline constexpr int MAXIMUM_NUMBER_OF_TRACKED_ITEMS = 5;
inline constexpr int16_t MAXIMUM_ORBIT_VELOCITY = 256;
inline constexpr int16_t ORBIT_ACCELERATION = 16;
inline constexpr int16_t NUMBER_OF_INTERPOLANT_STEPS = 30;

enum : int16_t {
    _not_orbiting,
    _orbiting_left,
    _orbiting_right,
};

struct tracking_globals {
    int16_t list_index;
    int16_t object_index, object_identifier;
    angle viewing_angle;
    world_point3d target_location;
    int16_t priority;
    int16_t orbit_state;
    int32_t time_last_orbited, orbit_finish_time;
    int16_t orbit_velocity;
    bool tracked_first_object;
    world_point3d old_location;
    angle old_viewing_angle;
    int16_t step_index;
};

void initialize_object_tracking_for_new_map();
// Once per game tick while tracking drives the camera: ages the offers and chooses what to follow.
void update_object_tracking();
// Once per frame while tracking drives the camera: aims at the followed object.
void track_object();

tracking_globals *get_tracking_data();
// The blend from the old focus and angle to the target's, at a step of 0 .. 30.
void location_and_angle_from_interpolant_index(int16_t step, world_point3d *location, angle *viewing_angle);
// The per-frame orbit: the velocity eases toward its maximum while orbiting and back to rest otherwise.
void update_tracking_orbit();

} // namespace vesk
