// observer.h: the camera.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "game/upcalls.h"
#include "shell/object_tracking.h"
#include "world/real_world.h"
#include "world/world.h"

namespace vesk {

struct action_data;
struct marker_data;

enum : uint32_t {
    _observer_filtering_flag = 1,
    _observer_bounded_flag = 2,
    _observer_shaking_flag = 4,
};

enum : int16_t {
    _camera_shaking_earthquake,
    _camera_shaking_explosion,
    NUMBER_OF_CAMERA_SHAKING_TYPES,
};

enum : int32_t {
    DEFAULT_PITCH_ANGLE = 60620,
    MAXIMUM_ALLOWED_PITCH_ANGLE = 60108,
    MINIMUM_ALLOWED_PITCH_ANGLE = 60876,
    ZOOMED_OUT_PITCH_DELTA = 1638,
    DESIRED_HEIGHT_ABOVE_MESH = 4096,
    MINIMUM_OBSERVER_HEIGHT_ABOVE_MESH = 1024,
    DISTANCE_TO_FOCUS_OF_ATTENTION = 6272,
    ZOOM_DISTANCE = 5120,
    DEFAULT_ZOOM_FACTOR = 0,
    MINIMUM_ZOOM_FACTOR = -65535,
    MINIMUM_EXTENDED_ZOOM_FACTOR = -327680,
    MAXIMUM_ZOOM_FACTOR = 65535,
    ABSOLUTE_EDGE_OF_MESH_IMPASSABILITY_BORDER = 4,
    EDGE_OF_MESH_SLOW_BORDER = 1,
    SET_OBSERVER_LOCATION_YAW_DELTA_STEP = 2048,
    DEFAULT_SHAKE_AMOUNT_EARTHQUAKE = 256,
    DEFAULT_SHAKE_AMOUNT_EXPLOSION = 128,
    DEFAULT_SHAKE_DURATION_EARTHQUAKE = 240,
    DEFAULT_SHAKE_DURATION_EXPLOSION = 120,
    POINTER_MOVEMENT_THRESHOLD = 5,
    CAMERA_FLAGS_MASK = 1023,
    LISTENER_LOCATION_TRANSLATION = 3072,
};

// ---- the stored constants ('obpc')

inline constexpr tag OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG = make_tag("obpc");
inline constexpr int32_t OBSERVER_PHYSICS_CONSTANTS_VERSION = 1;
inline constexpr int16_t OBSERVER_PHYSICS_CONSTANTS_SIZE = 256;

struct half_observer_physics_constant {
    int32_t maximum_velocity, acceleration, deceleration;
};

struct observer_physics_constant {
    half_observer_physics_constant negative, positive;
};

struct observer_physics_constants {
    observer_physics_constant parallel_velocity;
    observer_physics_constant orthogonal_velocity;
    observer_physics_constant yaw_velocity;
    observer_physics_constant orbit_velocity;
    observer_physics_constant vertical_velocity;
    observer_physics_constant pitch_velocity;
    observer_physics_constant zoom_velocity;
    int16_t unused[44];
};
static_assert(sizeof(observer_physics_constants) == OBSERVER_PHYSICS_CONSTANTS_SIZE);
static_assert(offsetof(observer_physics_constants, zoom_velocity) == 144);
static_assert(offsetof(observer_physics_constants, unused) == 168);
inline constexpr byte_swap_code observer_physics_constants_bs_data[] = {_begin_bs_array, 1, _begin_bs_array, 42, _4byte,
    _end_bs_array, 88, _end_bs_array};
static_assert(byte_swap_codes_measure(observer_physics_constants_bs_data, sizeof(observer_physics_constants)));

extern definition_globals observer_physics_constants_definitions;

const observer_physics_constants *get_default_observer_physics_constants();
uint32_t get_observer_physics_constants_tag_header_user_data();
bool initialize_observer_physics_constants_for_new_map(tag physics_constants);
// The map's constants, or the built-in ones while no map has its own.
const observer_physics_constants *get_observer_physics_constants();

// ---- the observer

struct observer_physics_variable {
    real velocity;
};

struct observer_physics_variables {
    real_location3d location;
    real zoom_factor;
    observer_physics_variable vertical_velocity, pitch_velocity, parallel_velocity, orthogonal_velocity, yaw_velocity,
        orbit_velocity, zoom_velocity;
    real orbit_delta, zoom_factor_delta, parallel_delta, orthogonal_delta;
    world_location3d true_location;
    real minimum_zoom_factor;
};

struct observer_height_filter_state {
    int16_t last_x, last_y;
    real height00, height10, height01, height11;
};

struct observer_data {
    uint32_t flags;
    observer_physics_variables physics;
    observer_height_filter_state focus_height_filter_state;
    real yaw_axis, parallel_axis, orthogonal_axis, orbit_axis, zoom_axis;
    int16_t shake_type;
    world_distance shake_amount;
    uint32_t shake_duration, shake_start_time;
    int zoom_hold;
};

enum : int {
    _sample_x = 1,
    _sample_y = 2,
    _sample_z = 4,
    _sample_yaw = 8,
    _sample_pitch = 16,
    _sample_zoom = 32,
    _sample_all = 63,
};

inline constexpr int MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES = 4;

struct camera_position_sample {
    bool valid;
    uint32_t start_time, end_time;
    real x, y, z, pitch, yaw, zoom;
};

inline constexpr int FILTER_RADIUS = 6;
inline constexpr int FILTER_DIAMETER = 13;
inline constexpr int GAUSSIAN_RADIUS = 4;

void initialize_observer();

// Per map: the observer and the camera control flags; per game tick the tracking and map-action hooks; per frame
// the camera control and the view.
bool initialize_observer_for_new_map(tag physics_constants);
void dispose_observer_from_old_map();
void initialize_camera_control_for_new_map();
void dispose_camera_control_from_old_map();
void handle_camera_control(int32_t game_ticks);
void update_camera_tracking();
void handle_map_action_camera_control();

int16_t get_camera_control_flags();
void set_camera_control_flags(int16_t flags);
// Every action processed in a game ends here; null when an earlier stage consumed it.
bool update_observer_physics_variables_for_action(action_data *action);

// Placement: the one routine every move passes through; interpolated moves are recorded as samples.
void camera_sample(real x, real y, real z, real yaw, real pitch, real zoom, int fields, bool interpolate);
void interpolate_observer();
// Once per frame while the user drives the camera: integrates the velocities over the real time elapsed.
void update_observer_physics_variables();
// One velocity step toward the requested direction, or toward rest.
void update_observer_physics_variable(observer_physics_variable *variable, const observer_physics_constant *constant,
    bool positive, bool negative, real magnitude, real scale);
struct mouse_control_data;
struct rectangle2d;
// What the pointer at the screen's edges asks of the axes; the screen rectangle is relative to the frame.
struct edge_contribution {
    real forward, sideways, turn, orbit;
};
edge_contribution observer_edge_movement(const action_data *action, const mouse_control_data *mouse,
    const rectangle2d &screen);
void set_observer_location(const observer_location *location);
void set_observer_focus(const world_point3d *focus, angle viewing_angle);

void set_observer_zoom_factor(fixed zoom);
void alter_zoom_factor(bool zooming_in, fixed granularity);
bool get_observer_bounded_status();
void set_observer_bounded_status(bool bounded);
void get_observer_axis_values(real *yaw, real *parallel, real *orthogonal, real *orbit, real *zoom);
void set_observer_axis_values(real yaw, real parallel, real orthogonal, real orbit, real zoom);
void reset_observer_velocity_to_zero();

// Facing-dependent bounds of the camera position, in cells.
struct real_rectangle2d {
    real left, top, right, bottom;
};
void compute_observer_bounds_for_yaw(real yaw, real_rectangle2d *bounds);

// Read-outs for tests and the modules that follow the camera.
observer_data *get_observer();
const camera_position_sample *get_camera_history(uint32_t *write_index);
real observer_mesh_filter_weight(int i, int j);
// The weighted maximum of the 13 × 13 window about a cell, world units; the window stays inside the mesh.
real observer_height_filter_get_single_height(int32_t x, int32_t y);
// Intensity of the current shake at elapsed ticks, 0 .. 1.
real observer_shake_intensity(uint32_t elapsed);

// Whether extended zoom may be used now; false for good once switched off.
bool extended_zoom_enabled();
// Switches extended zoom off until the program ends; whether it had been allowed just before (false when it was
// already off).
bool perma_disable_extended_zoom();

// Test seams: compiled in for the tests, not used by the game.
// The millisecond clock the integration reads; tests put their own in its place (null restores the machine's).
void set_observer_clock(uint32_t (*clock)());

} // namespace vesk
