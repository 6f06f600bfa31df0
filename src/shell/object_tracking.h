// object_tracking.h: camera tracking: the camera follows what is happening. Presentation only: it draws only
// local_random and writes no game record.
#pragma once

#include <cstdint>

#include "game/upcalls.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

inline constexpr int MAXIMUM_NUMBER_OF_TRACKED_ITEMS = 5;
inline constexpr int32_t TRACKING_TIME_LOWER_BOUND = 120;
inline constexpr int32_t TRACKING_TIME_DELTA = 120;
inline constexpr int32_t PROJECTILE_TRACKING_TIME = 30;
inline constexpr int32_t ORBIT_TIME_LOWER_BOUND = 60;
inline constexpr int32_t ORBIT_TIME_DELTA = 30;
inline constexpr int32_t TIME_BEFORE_ORBITING_AGAIN_LOWER_BOUND = 300;
inline constexpr int32_t TIME_BEFORE_ORBITING_AGAIN_DELTA = 300;
inline constexpr int16_t MAXIMUM_ORBIT_VELOCITY = 256;
inline constexpr int16_t ORBIT_ACCELERATION = 16;
inline constexpr int32_t MAXIMUM_ANGULAR_DELTA = 16384;
inline constexpr world_distance MINIMUM_DISTANCE_BEFORE_SWITCHING = 5120;
inline constexpr int16_t NUMBER_OF_INTERPOLANT_STEPS = 30;
inline constexpr int16_t MINIMUM_TRACKED_OBJECT_VELOCITY = 5;

enum : int16_t {
    _not_orbiting,
    _orbiting_left,
    _orbiting_right,
};

enum : int16_t {
    _entry_is_monster,
    _entry_is_projectile,
};

// Importance levels objects carry as their tracking priority, between _not_important and _extremely_important.
enum : uint8_t {
    _barely_important = 25,
    _slightly_important = 75,
    _mildly_important = 100,
};

// One candidate; index and identifier NONE for a free entry.
struct tracking_list_entry {
    int16_t type;
    int16_t object_index, object_identifier;
    int16_t priority;
    int32_t duration; // game ticks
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
void initialize_camera_to_first_tracked_object();
void dispose_object_tracking_from_old_map();

bool object_can_be_tracked(int16_t object_index);
// Once per game tick while tracking drives the camera: ages the offers and chooses what to follow.
void update_object_tracking();
// Once per frame while tracking drives the camera: aims at the followed object.
void track_object();

tracking_globals *get_tracking_data();
// The five candidates, for tests and the benchmark.
tracking_list_entry *get_tracking_list();
// The blend from the old focus and angle to the target's, at a step of 0 .. 30.
void location_and_angle_from_interpolant_index(int16_t step, world_point3d *location, angle *viewing_angle);
// The per-frame orbit: the velocity eases toward its maximum while orbiting and back to rest otherwise.
void update_tracking_orbit();

} // namespace vesk
