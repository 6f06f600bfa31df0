// observer.cpp: the camera. Presentation only: it reads the game and draws only local_random.

#include "shell/observer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "foundation/upcalls.h"
#include "game/new_game_data.h"
#include "interface/overhead_map.h"
#include "interface/selection.h"
#include "map_actions/map_actions.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/object_tracking.h"
#include "shell/screen.h"
#include "shell/vesk.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/angles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/random.h"

namespace vesk {

namespace {

// Maxima and rates are whole numbers in each quantity's own units: world units for movement,
// 65536ths of a turn for angles and 65536ths of a zoom step. update_observer_physics_variable
// multiplies them by a scale, so the stored velocities end up in cells, radians and zoom per
// thirtieth of a second.
observer_physics_constants make_default_observer_physics_constants()
{
    observer_physics_constants constants = {};
    // The braces fill the entry by position, so the order here must follow the field order of the
    // struct. Both directions get the same limits.
    auto both = [](observer_physics_constant &entry, int32_t maximum, int32_t acceleration, int32_t deceleration) {
        entry.negative = {maximum, acceleration, deceleration};
        entry.positive = entry.negative;
    };
    both(constants.parallel_velocity, 42, 4, 4);
    both(constants.orthogonal_velocity, 42, 4, 4);
    both(constants.yaw_velocity, 68, 4, 4);
    // Rates apply per update call, not per unit of time. At full axis an orbit reaches 546 after
    // seven calls (7 * 78) and stops after six more (6 * 91).
    both(constants.orbit_velocity, 546, 78, 91);
    both(constants.vertical_velocity, 8, 2, 2);
    both(constants.pitch_velocity, 34, 34, 34);
    both(constants.zoom_velocity, 10922, 1560, 1560);
    return constants;
}

const observer_physics_constants default_observer_physics_constants = make_default_observer_physics_constants();

// Zero flags mean the player's input moves the camera. A set flag hands it to object tracking or
// to map actions, and handle_camera_control branches on that.
struct camera_control_globals_data {
    int16_t flags;
};

camera_control_globals_data camera_control_globals;

// State shared by the whole camera. camera_history is a ring whose write index keeps counting up
// and is reduced modulo the ring size on use, so the newest sample sits at index - 1.
// listener_location is the storage that sound_listener_proc returns a pointer to.
struct observer_globals_data {
    observer_data observer;
    camera_position_sample camera_history[MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    uint32_t camera_history_write_index;
    real observer_mesh_filter[FILTER_DIAMETER][FILTER_DIAMETER];
    bool extended_zoom_disabled;
    world_location3d listener_location;
    int16_t constants_index;
    lerp_logic_state camera_lerp_state;
};

observer_globals_data observer_globals;

// A full turn is 65536 units, so 16384 becomes a quarter turn. The argument is 32 bits wide, and
// callers holding a stored angle pass it through uint16_t first to land between zero and two pi
// instead of below zero.
constexpr real angle_to_radians(int32_t value)
{
    return real(value) * real(2.0 * 3.14159265358979323846) / real(65536);
}

// The cast drops the fraction, so an angle converted to radians and back may come out one unit
// lower.
angle radians_to_angle(real value)
{
    return angle(int32_t(value / _2pi * real(65536)));
}

uint32_t game_time_now()
{
    return uint32_t(game_.game_time);
}

// Both the caller and the player's preference must ask for smoothing. If either does not,
// camera_sample places the camera at once.
bool interpolation_wanted(bool interpolate)
{
    return interpolate && (game_preferences.flags & _game_pref_motion_interpolation_flag);
}

int32_t mesh_width()
{
    return mesh_globals.mesh_width;
}
int32_t mesh_height()
{
    return mesh_globals.mesh_height;
}

// A cell's height, the cell clamped into the mesh: maps are outside input.
real clamped_cell_height(int32_t x, int32_t y)
{
    // An empty mesh has to leave before the clamps: with a width of zero the range would run from
    // 0 to -1, and std::clamp is undefined when its bounds are reversed.
    if (!mesh_globals.mesh_cells || mesh_width() <= 0 || mesh_height() <= 0) return 0;
    x = std::clamp<int32_t>(x, 0, mesh_width() - 1);
    y = std::clamp<int32_t>(y, 0, mesh_height() - 1);
    // Cells are stored row by row, so y is multiplied by the width and x is added.
    return real(mesh_globals.mesh_cells[y * mesh_width() + x].height);
}

// Takes a position in cells but returns a height in world units, which is why build_observer_view
// divides the result by WORLD_ONE. Positions off the map are read at the nearest edge.
real ground_height_under(real x, real y)
{
    if (!mesh_globals.mesh_cells) return 0;
    world_point2d point = {world_distance(x * WORLD_ONE), world_distance(y * WORLD_ONE)};
    point.x = std::clamp<world_distance>(point.x, 0, (mesh_width() - 1) * WORLD_ONE);
    point.y = std::clamp<world_distance>(point.y, 0, (mesh_height() - 1) * WORLD_ONE);
    return real(get_mesh_height(&point, _true_height));
}

// Zeroed samples have valid == false, so interpolate_observer does nothing until three new ones
// have been written. The write index is left alone, and the lerp state goes too because it belongs
// to the samples just dropped.
void clear_camera_history()
{
    std::memset(observer_globals.camera_history, 0, sizeof(observer_globals.camera_history));
    observer_globals.camera_lerp_state = {};
}

bool rasterizer_supports_extended_zoom()
{
    const device_info_opengl *device = get_active_opengl_device();
    return device && device->opengl2_device;
}

// The wider zoom range is for those who watch: replays, or a network game in which the local
// player has no team. It also needs the renderer's support and is withheld while a saved game is
// being restored.
bool extended_zoom_allowed()
{
    return !observer_globals.extended_zoom_disabled && rasterizer_supports_extended_zoom()
        && !restoring_from_saved_game()
        && (game_.type == _game_type_replay
            || (game_.type == _game_type_networked && local_player_team_index() == NONE));
}

} // namespace

definition_globals observer_physics_constants_definitions = {"observer physics constants",
    OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG, OBSERVER_PHYSICS_CONSTANTS_VERSION, 1, OBSERVER_PHYSICS_CONSTANTS_SIZE,
    nullptr, nullptr, nullptr, &default_observer_physics_constants, observer_physics_constants_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

const observer_physics_constants *get_default_observer_physics_constants()
{
    return &default_observer_physics_constants;
}

uint32_t get_observer_physics_constants_tag_header_user_data()
{
    return uint32_t(NONE);
}

// The definitions must be set up for the map before the tag can be looked up. On failure the index
// stays NONE, so get_observer_physics_constants still hands out the defaults, but the error is
// reported and the caller is told to stop.
bool initialize_observer_physics_constants_for_new_map(tag physics_constants)
{
    initialize_definitions_for_new_map(&observer_physics_constants_definitions);
    observer_globals.constants_index = try_definition_tag_to_index(&observer_physics_constants_definitions,
        physics_constants, false, false);
    if (observer_globals.constants_index == NONE) {
        error_message(_error_data_missing, __FILE__, __LINE__, "observer physics constants missing.");
        return false;
    }
    return true;
}

// The result is not null on any path: a missing index, unloaded definitions or a failed lookup all
// end at the built-in defaults. Callers use it without a check.
const observer_physics_constants *get_observer_physics_constants()
{
    if (observer_globals.constants_index != NONE && observer_physics_constants_definitions.count != NONE) {
        auto *constants = static_cast<const observer_physics_constants *>(
            try_and_get_definition(&observer_physics_constants_definitions, observer_globals.constants_index));
        if (constants) return constants;
    }
    return &default_observer_physics_constants;
}

void initialize_observer()
{
    observer_globals.constants_index = NONE;
    initialize_definitions(&observer_physics_constants_definitions);
    // Each weight is a Gaussian of the distance from the window's centre: 1 at the centre and
    // about 0.61, exp(-0.5), at GAUSSIAN_RADIUS cells away. The weights are not normalised to sum
    // to one, because the height filter takes a maximum of weighted heights and not an average.
    for (int i = 0; i < FILTER_DIAMETER; ++i) {
        for (int j = 0; j < FILTER_DIAMETER; ++j) {
            real d2 = real((i - FILTER_RADIUS) * (i - FILTER_RADIUS) + (j - FILTER_RADIUS) * (j - FILTER_RADIUS));
            observer_globals.observer_mesh_filter[i][j] = std::exp(-d2 / real(2 * GAUSSIAN_RADIUS * GAUSSIAN_RADIUS));
        }
    }
}

// Neither index is checked; both must lie from 0 to FILTER_DIAMETER - 1.
real observer_mesh_filter_weight(int i, int j)
{
    return observer_globals.observer_mesh_filter[i][j];
}

observer_data *get_observer()
{
    return &observer_globals.observer;
}

// Hands out the live ring, not a copy. The index is the place of the next write before reduction,
// so the newest sample is at (index - 1) modulo the ring size, and its valid field must be
// checked. A null write_index is allowed.
const camera_position_sample *get_camera_history(uint32_t *write_index)
{
    if (write_index) *write_index = observer_globals.camera_history_write_index;
    return observer_globals.camera_history;
}

void new_observer_palette_entry(marker_palette_entry * /*entry*/)
{
}

int16_t get_camera_control_flags()
{
    return camera_control_globals.flags;
}

void set_camera_control_flags(int16_t flags)
{
    camera_control_globals.flags = flags;
}

bool extended_zoom_enabled()
{
    return extended_zoom_allowed();
}

// Returns whether the extended zoom was still available until this call, so a caller can tell a
// real change from a repeat. The answer has to be read before the latch is set, since the latch
// itself makes extended_zoom_allowed false. dispose_observer_from_old_map releases it.
bool perma_disable_extended_zoom()
{
    if (observer_globals.extended_zoom_disabled) return false;
    bool allowed = extended_zoom_allowed();
    observer_globals.extended_zoom_disabled = true;
    return allowed;
}

// ---- map start

bool initialize_observer_for_new_map(tag physics_constants)
{
    observer_data &observer = observer_globals.observer;
    // Everything from the last map goes first, including velocities, axes and a running shake. The
    // steps below rely on starting from zero and fill in only what differs.
    observer = {};
    observer.flags = _observer_filtering_flag | _observer_bounded_flag;
    observer_globals.camera_history_write_index = 0;
    clear_camera_history();
    // A failure leaves here before the camera is placed and before the selection is initialised,
    // so the map must not be started on a false result.
    if (!initialize_observer_physics_constants_for_new_map(physics_constants)) return false;

    // The start is the middle of the map unless a marker replaces it. Halving WORLD_ONE and not
    // the width keeps the half cell of an odd size: 65 cells give 32.5.
    world_point2d position = {mesh_width() * (WORLD_ONE / 2), mesh_height() * (WORLD_ONE / 2)};
    angle yaw = 0;
    const marker_data *fallback = nullptr;
    const marker_data *chosen = nullptr;
    int16_t local_team = local_player_team_index();
    scan_markers_state state;
    new_scan_markers_state(&state, _marker_team, NONE, NONE);
    // A player with a team starts at that team's first marker. Without a team, the first marker of
    // a team that has players is taken. The first marker with any team is remembered as a
    // fallback, and if there is none the camera stays at the middle with yaw 0.
    for (marker_data *marker = scan_markers(&state); marker; marker = scan_markers(&state)) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_team, marker->palette_index);
        if (!entry) continue;
        if (entry->team_index == local_team && local_team != NONE) {
            chosen = marker;
            break;
        }
        if (local_team == NONE && entry->team_index != NONE && number_of_players_on_team(entry->team_index) != 0) {
            chosen = marker;
            break;
        }
        if (!fallback && entry->team_index != NONE) fallback = marker;
    }
    if (!chosen) chosen = fallback;
    if (chosen) {
        position = {chosen->location.position.x, chosen->location.position.y};
        yaw = chosen->location.yaw;
    }

    // This limit is fixed once at map start, after the observer was cleared, and later bounds
    // manual zooming, the zoom stops and alter_zoom_factor.
    observer.physics.minimum_zoom_factor = extended_zoom_allowed() ? real(MINIMUM_EXTENDED_ZOOM_FACTOR) / 65536
                                                                   : real(MINIMUM_ZOOM_FACTOR) / 65536;
    // Passing false for interpolation takes the immediate branch of camera_sample, which writes
    // the position straight into the physics state and clears the velocities.
    camera_sample(real(position.x) / WORLD_ONE, real(position.y) / WORLD_ONE,
        real(DESIRED_HEIGHT_ABOVE_MESH) / WORLD_ONE, angle_to_radians(uint16_t(yaw)),
        angle_to_radians(DEFAULT_PITCH_ANGLE), 0, _sample_all, false);
    // The cleared state would read as heights of zero already cached for cell (0, 0). Minus one
    // makes the first view that follows the terrain compute real heights.
    observer.focus_height_filter_state.last_x = -1;
    observer.focus_height_filter_state.last_y = -1;
    initialize_selection_for_new_map();
    return true;
}

// The zoom latch is cleared here, so a call to perma_disable_extended_zoom lasts for the rest of
// one map and not into the next.
void dispose_observer_from_old_map()
{
    dispose_definitions_from_old_map(&observer_physics_constants_definitions);
    observer_globals.constants_index = NONE;
    dispose_selection_from_old_map();
    observer_globals.extended_zoom_disabled = false;
}

void initialize_camera_control_for_new_map()
{
    camera_control_globals.flags = (game_.option_flags & _game_option_camera_tracking_initially_on_flag)
        ? _camera_controlled_by_object_tracking_flag
        : 0;
    initialize_object_tracking_for_new_map();
}

void dispose_camera_control_from_old_map()
{
    camera_control_globals.flags = 0;
}

void update_camera_tracking()
{
    if (camera_control_globals.flags & _camera_controlled_by_object_tracking_flag) update_object_tracking();
}

void handle_map_action_camera_control()
{
    if (camera_control_globals.flags & _camera_controlled_by_map_actions_flag) handle_observer_movement_actions();
}

// Chooses who moves the camera each frame. With no control flags, input velocities are integrated
// against the observer clock. Otherwise tracking adds a sample only when game ticks have passed,
// while the blend between samples runs every frame, so motion stays smooth between ticks.
void handle_camera_control(int32_t game_ticks)
{
    if (!camera_control_globals.flags) {
        update_observer_physics_variables();
        return;
    }
    if (game_ticks && (camera_control_globals.flags & _camera_controlled_by_object_tracking_flag)) track_object();
    interpolate_observer();
}

// ---- placement

void camera_sample(real x, real y, real z, real yaw, real pitch, real zoom, int fields, bool interpolate)
{
    observer_data &observer = observer_globals.observer;
    observer_physics_variables &physics = observer.physics;
    uint32_t &index = observer_globals.camera_history_write_index;
    // The index is unsigned, so index - 1 wraps at zero instead of going negative. The slot it
    // then names is invalid after a clear, and the current camera state is used in its place.
    camera_position_sample *previous =
        &observer_globals.camera_history[(index - 1) % MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    camera_position_sample current = {false, 0, 0, physics.location.position.x, physics.location.position.y,
        physics.location.height, physics.location.pitch, physics.location.yaw, physics.zoom_factor};
    // Fields left out of the mask are carried over from the newest sample and not from the physics
    // state, because with interpolation on that state lags behind the samples.
    const camera_position_sample &before = previous->valid ? *previous : current;
    if (!(fields & _sample_x)) x = before.x;
    if (!(fields & _sample_y)) y = before.y;
    if (!(fields & _sample_z)) z = before.z;
    if (!(fields & _sample_yaw)) yaw = before.yaw;
    if (!(fields & _sample_pitch)) pitch = before.pitch;
    if (!(fields & _sample_zoom)) zoom = before.zoom;

    real dx = x - before.x, dy = y - before.y, dz = z - before.z;
    // A jump of two cells or more is shown as a cut and not as a glide. The test compares squares:
    // a move of 1 on each axis gives 3 and is blended, while a move of 2 along one axis gives 4
    // and snaps.
    if (!interpolation_wanted(interpolate) || dx * dx + dy * dy + dz * dz >= 4) {
        physics.location.position.x = x;
        physics.location.position.y = y;
        physics.location.height = z;
        physics.location.yaw = yaw;
        physics.location.pitch = pitch;
        physics.zoom_factor = zoom;
        ++index;
        // Old samples must go, or interpolate_observer would pull the camera back toward where it
        // was before the cut. Velocities and pending gesture deltas are dropped below so that no
        // leftover motion drifts away from the new place.
        clear_camera_history();
        physics.parallel_velocity.velocity = physics.orthogonal_velocity.velocity = 0;
        physics.vertical_velocity.velocity = physics.pitch_velocity.velocity = 0;
        physics.yaw_velocity.velocity = physics.orbit_velocity.velocity = 0;
        physics.orbit_delta = physics.zoom_factor_delta = physics.parallel_delta = physics.orthogonal_delta = 0;
        return;
    }
    uint32_t now = game_time_now();
    // A camera that stands still stretches its last sample instead of filling the ring with
    // copies. A sample begun at tick 10 and repeated at 11 and 12 ends at 13 and still uses one
    // slot. The longer span then counts in the timing of the blend.
    if (previous->valid && previous->start_time < now && previous->x == x && previous->y == y && previous->z == z
        && previous->yaw == yaw && previous->pitch == pitch && previous->zoom == zoom) {
        previous->end_time = now + 1;
        return;
    }
    camera_position_sample &slot = observer_globals.camera_history[index % MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    ++index;
    slot = {true, now, now + 1, x, y, z, pitch, yaw, zoom};
}

// Blends between the two samples before the newest, so the picture runs slightly behind. The
// newest one, c, is not drawn; it has to exist because only the newest sample can still have its
// end time stretched, so its presence shows that b is final.
void interpolate_observer()
{
    if (!(game_preferences.flags & _game_pref_motion_interpolation_flag)) return;
    uint32_t index = observer_globals.camera_history_write_index;
    const camera_position_sample &a =
        observer_globals.camera_history[(index - 3) % MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    const camera_position_sample &b =
        observer_globals.camera_history[(index - 2) % MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    const camera_position_sample &c =
        observer_globals.camera_history[(index - 1) % MAXIMUM_NUMBER_OF_CAMERA_POSITION_SAMPLES];
    // Start times must rise strictly. Two samples written in the same tick give no usable span, so
    // the camera stays where it is until later samples arrive.
    if (!a.valid || !b.valid || !c.valid || !(a.start_time < b.start_time && b.start_time < c.start_time)) return;
    // The span runs from the middle of one sample to the middle of the next. With a covering 10 to
    // 11 and b covering 11 to 14, that is (25 - 21) / 2 = 2 ticks.
    int32_t duration = int32_t(((b.start_time + b.end_time) - (a.start_time + a.end_time)) / 2);
    real f = game_speed_aware_lerp_logic(&observer_globals.camera_lerp_state, int32_t(a.start_time), float(duration));
    observer_physics_variables &physics = observer_globals.observer.physics;
    physics.location.position.x = a.x + f * (b.x - a.x);
    physics.location.position.y = a.y + f * (b.y - a.y);
    physics.location.height = a.z + f * (b.z - a.z);
    physics.zoom_factor = a.zoom + f * (b.zoom - a.zoom);
    // Angles add a part of the signed difference and not of b - a. Between yaws of 6.2 and 0.1
    // radians a plain subtraction would sweep back through almost a full turn instead of crossing
    // zero.
    physics.location.pitch = real_angle_normalize(a.pitch + f * real_signed_angular_difference(a.pitch, b.pitch));
    physics.location.yaw = real_angle_normalize(a.yaw + f * real_signed_angular_difference(a.yaw, b.yaw));
}

// Gives the rectangle, in cells, in which the camera itself may stand for one yaw. The limits
// shift with the yaw so that the point it looks at, DISTANCE_TO_FOCUS_OF_ATTENTION ahead, meets
// the same border whichever way the camera faces.
void compute_observer_bounds_for_yaw(real yaw, real_rectangle2d *bounds)
{
    const mesh_header *header = mesh_globals.header;
    rectangle2d zones = header ? header->edge_of_mesh_buffer_zones : rectangle2d{0, 0, 0, 0};
    auto margin = [yaw](int32_t z, real toward) {
        if (z <= ABSOLUTE_EDGE_OF_MESH_IMPASSABILITY_BORDER) return real(z);
        // Facing the edge, the cosine is 1 and the whole zone width applies. Side on, the margin
        // shrinks by one focus distance, and facing away by two, so the camera may back closer to
        // the edge behind it. It does not shrink below the impassability border.
        real pulled = real(z)
            - (1 - std::cos(real_angular_difference(yaw, toward))) * real(DISTANCE_TO_FOCUS_OF_ATTENTION) / WORLD_ONE;
        return std::max(real(ABSOLUTE_EDGE_OF_MESH_IMPASSABILITY_BORDER), pulled);
    };
    // Each edge is paired with the yaw that faces it: pi for left, zero for right, three quarters
    // of a turn for top and one quarter for bottom, as y grows downward.
    bounds->left = margin(zones.left, _pi);
    bounds->right = real(mesh_width() - 1) - margin(zones.right, 0);
    bounds->top = margin(zones.top, 3 * _pi / 2);
    bounds->bottom = real(mesh_height() - 1) - margin(zones.bottom, _pi / 2);
}

void set_observer_location(const observer_location *location)
{
    // The location names the point to look at and not where the camera stands. The camera goes one
    // focus distance behind it, turned as little as possible from the wanted yaw to stay inside
    // the bounds.
    real px = real(location->position.x), py = real(location->position.y);
    real facing = 0;
    real cx = 0, cy = 0;
    bool found = false;
    // The search widens from the wanted yaw to both sides: 0, -1, +1, -2, +2 steps, out to half a
    // turn each way. Step zero is tried once, since its two signs name the same yaw.
    for (int32_t step = 0; step <= 32768 / SET_OBSERVER_LOCATION_YAW_DELTA_STEP && !found; ++step) {
        for (int sign : {-1, 1}) {
            if (step == 0 && sign == 1) break;
            int32_t delta = sign * step * SET_OBSERVER_LOCATION_YAW_DELTA_STEP;
            real yaw = real_angle_normalize(angle_to_radians(int32_t(uint16_t(location->yaw)) + delta));
            real x = (px - real(DISTANCE_TO_FOCUS_OF_ATTENTION) * std::cos(yaw)) / WORLD_ONE;
            real y = (py - real(DISTANCE_TO_FOCUS_OF_ATTENTION) * std::sin(yaw)) / WORLD_ONE;
            real_rectangle2d bounds;
            // The bounds depend on the yaw, so they have to be worked out again for each
            // candidate.
            compute_observer_bounds_for_yaw(yaw, &bounds);
            if (x > bounds.left && x < bounds.right && y > bounds.top && y < bounds.bottom) {
                facing = yaw;
                cx = x;
                cy = y;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        const mesh_header *header = mesh_globals.header;
        rectangle2d zones = header ? header->edge_of_mesh_buffer_zones : rectangle2d{0, 0, 0, 0};
        // With no yaw that fits, the camera stands on the point itself, moved inside the buffer
        // zones, and faces the original point. The std::max keeps the upper limit from falling
        // below the lower when the two zones overlap on a small map.
        world_distance x = std::clamp<world_distance>(location->position.x, zones.left * WORLD_ONE,
            std::max<world_distance>(zones.left * WORLD_ONE, (mesh_width() - zones.right) * WORLD_ONE));
        world_distance y = std::clamp<world_distance>(location->position.y, zones.top * WORLD_ONE,
            std::max<world_distance>(zones.top * WORLD_ONE, (mesh_height() - zones.bottom) * WORLD_ONE));
        facing = angle_to_radians(arctangent(location->position.x - x, location->position.y - y));
        cx = real(x) / WORLD_ONE;
        cy = real(y) / WORLD_ONE;
    }
    camera_sample(cx, cy, real(DESIRED_HEIGHT_ABOVE_MESH) / WORLD_ONE, facing, angle_to_radians(DEFAULT_PITCH_ANGLE),
        observer_globals.observer.physics.zoom_factor, _sample_all, false);
}

// Unlike set_observer_location, the given position is that of the camera itself, and neither it
// nor the zoom is clamped. Height and pitch are reset to their defaults.
void set_actual_observer_location_and_zoom(const observer_location *location, real zoom, bool interpolate)
{
    camera_sample(real(location->position.x) / WORLD_ONE, real(location->position.y) / WORLD_ONE,
        real(DESIRED_HEIGHT_ABOVE_MESH) / WORLD_ONE, angle_to_radians(uint16_t(location->yaw)),
        angle_to_radians(DEFAULT_PITCH_ANGLE), zoom, _sample_all, interpolate);
}

// Puts the camera on the side of the focus given by viewing_angle and turns it round to look back,
// hence the half turn added to the yaw. Height, pitch and zoom stay as they were, because the mask
// leaves them out and the zeros passed for them are ignored.
void set_observer_focus(const world_point3d *focus, angle viewing_angle)
{
    vassert(get_camera_control_flags() & _camera_controlled_by_object_tracking_flag, "tracking is off");
    const observer_physics_variables &physics = observer_globals.observer.physics;
    real pitch = angle_to_radians(uint16_t(physics.true_location.pitch));
    // Downward pitches lie just below a full turn, so two pi minus the pitch is the angle below
    // the horizon. From 5 cells above the focus at 45 degrees down, the camera stands 5 / 1 = 5
    // cells back. The pitch comes from the last view built, so it includes the tilt of zooming
    // out.
    real d = (physics.location.height - real(focus->z) / WORLD_ONE) / std::tan(real_angle_normalize(_2pi - pitch));
    real view = angle_to_radians(uint16_t(viewing_angle));
    real x = std::clamp(real(focus->x) / WORLD_ONE + d * std::cos(view), real(0), real(std::max(0, mesh_width() - 1)));
    real y = std::clamp(real(focus->y) / WORLD_ONE + d * std::sin(view), real(0), real(std::max(0, mesh_height() - 1)));
    camera_sample(x, y, 0, real_angle_normalize(view + _pi), 0, 0, _sample_x | _sample_y | _sample_yaw, true);
}

// Fills the horizontal position and the yaw; height, pitch and zoom are not part of the result.
// Coordinates are cut to whole world units.
void get_observer_location(observer_location *location)
{
    const observer_physics_variables &physics = observer_globals.observer.physics;
    location->position.x = world_distance(physics.location.position.x * WORLD_ONE);
    location->position.y = world_distance(physics.location.position.y * WORLD_ONE);
    location->yaw = radians_to_angle(physics.location.yaw);
    location->pad = 0;
}

// Fixed-point values carry 16 fractional bits, so a zoom of -0.5 is returned as -32768.
fixed get_observer_zoom_factor()
{
    return fixed(observer_globals.observer.physics.zoom_factor * 65536);
}

// Stores the value as given, without the limits that alter_zoom_factor applies.
void set_observer_zoom_factor(fixed zoom)
{
    observer_globals.observer.physics.zoom_factor = real(zoom) / 65536;
}

// Zooming in raises the factor and zooming out lowers it. A granularity of 16384 moves it by 0.25,
// held between the map's minimum and the common maximum.
void alter_zoom_factor(bool zooming_in, fixed granularity)
{
    observer_physics_variables &physics = observer_globals.observer.physics;
    real step = real(granularity) / 65536;
    physics.zoom_factor = std::clamp(physics.zoom_factor + (zooming_in ? step : -step), physics.minimum_zoom_factor,
        real(MAXIMUM_ZOOM_FACTOR) / 65536);
}

bool get_observer_bounded_status()
{
    return observer_globals.observer.flags & _observer_bounded_flag;
}

void set_observer_bounded_status(bool bounded)
{
    if (bounded) observer_globals.observer.flags |= _observer_bounded_flag;
    else observer_globals.observer.flags &= ~uint32_t(_observer_bounded_flag);
}

void get_observer_axis_values(real *yaw, real *parallel, real *orthogonal, real *orbit, real *zoom)
{
    const observer_data &o = observer_globals.observer;
    *yaw = o.yaw_axis;
    *parallel = o.parallel_axis;
    *orthogonal = o.orthogonal_axis;
    *orbit = o.orbit_axis;
    *zoom = o.zoom_axis;
}

// The values act as speed limits for the next velocity update. They last until
// update_observer_physics_variables_for_action reads an action while no control flag is set, which
// replaces them with the player's input.
void set_observer_axis_values(real yaw, real parallel, real orthogonal, real orbit, real zoom)
{
    observer_data &o = observer_globals.observer;
    o.yaw_axis = yaw;
    o.parallel_axis = parallel;
    o.orthogonal_axis = orthogonal;
    o.orbit_axis = orbit;
    o.zoom_axis = zoom;
}

void reset_observer_velocity_to_zero()
{
    observer_physics_variables &physics = observer_globals.observer.physics;
    physics.vertical_velocity.velocity = physics.pitch_velocity.velocity = physics.parallel_velocity.velocity = 0;
    physics.orthogonal_velocity.velocity = physics.yaw_velocity.velocity = physics.orbit_velocity.velocity = 0;
    physics.orbit_delta = physics.zoom_factor_delta = physics.parallel_delta = physics.orthogonal_delta = 0;
}

// Starting a shake replaces one already running. NONE asks for a default: an earthquake for the
// type, and that type's own amount and duration for the rest. For other types NONE keeps the
// amount or duration left by the previous shake.
void set_observer_shaking(int16_t type, world_distance amount, int32_t duration)
{
    observer_data &o = observer_globals.observer;
    o.flags |= _observer_shaking_flag;
    o.shake_start_time = game_time_now();
    if (type == NONE) type = _camera_shaking_earthquake;
    o.shake_type = type;
    if (type == _camera_shaking_earthquake) {
        if (amount == NONE) amount = DEFAULT_SHAKE_AMOUNT_EARTHQUAKE;
        if (duration == NONE) duration = DEFAULT_SHAKE_DURATION_EARTHQUAKE;
    } else if (type == _camera_shaking_explosion) {
        if (amount == NONE) amount = DEFAULT_SHAKE_AMOUNT_EXPLOSION;
        if (duration == NONE) duration = DEFAULT_SHAKE_DURATION_EXPLOSION;
    }
    if (amount != NONE) o.shake_amount = amount;
    if (duration != NONE) o.shake_duration = uint32_t(duration);
}

real observer_shake_intensity(uint32_t elapsed)
{
    const observer_data &o = observer_globals.observer;
    uint32_t duration = o.shake_duration;
    // The elapsed time is tested first because the subtractions below are unsigned and would wrap
    // to huge values past the end.
    if (!duration || elapsed > duration) return 0;
    switch (o.shake_type) {
    case _camera_shaking_earthquake: {
        uint32_t half = duration / 2;
        if (!half) return 0;
        // An earthquake swells and fades. With a duration of 60 it is at 0.5 after 15 ticks, 1
        // after 30 and 0.5 again after 45. An explosion starts at full strength and falls evenly:
        // 0.75 after 15 of 60.
        return elapsed <= half ? real(elapsed) / real(half) : real(duration - elapsed) / real(half);
    }
    case _camera_shaking_explosion: return real(duration - elapsed) / real(duration);
    default: halt(); return 0; // drawn unshaken
    }
}

// Where the observer is, in world units, as the view and the listener take it.
static void build_world_location_from_real_location(world_location3d *world, const real_location3d *location)
{
    world->position.x = world_distance(location->position.x * WORLD_ONE);
    world->position.y = world_distance(location->position.y * WORLD_ONE);
    world->position.z = world_distance(location->position.z * WORLD_ONE);
    world->velocity.i = short_world_distance(location->velocity.i * WORLD_ONE);
    world->velocity.j = short_world_distance(location->velocity.j * WORLD_ONE);
    world->velocity.k = short_world_distance(location->velocity.k * WORLD_ONE);
    world->height = short_world_distance(location->height * WORLD_ONE);
    world->yaw = radians_to_angle(location->yaw);
    world->pitch = radians_to_angle(location->pitch);
}

// Returns a pointer to one shared location that the next call overwrites, or null while the game
// is disabled. It starts from the camera's own state, without the zoom offset or shake of the
// drawn view, and shifts it along the facing direction.
world_location3d *sound_listener_proc()
{
    if (game_.flags & _game_is_disabled_flag) return nullptr;
    world_location3d &listener = observer_globals.listener_location;
    build_world_location_from_real_location(&listener, &observer_globals.observer.physics.location);
    real yaw = observer_globals.observer.physics.location.yaw;
    listener.position.x += world_distance(real(LISTENER_LOCATION_TRANSLATION) * std::cos(yaw));
    listener.position.y += world_distance(real(LISTENER_LOCATION_TRANSLATION) * std::sin(yaw));
    return &listener;
}

// Takes the highest weighted height in the window, so a ridge lifts the camera before it is
// reached. A neighbour 200 high with weight 0.5 counts as 100 and wins over a centre of 80.
real observer_height_filter_get_single_height(int32_t x, int32_t y)
{
    vassert(mesh_width() > FILTER_DIAMETER, "mesh_width>FILTER_DIAMETER");
    vassert(mesh_height() > FILTER_DIAMETER, "mesh_height>FILTER_DIAMETER");
    // Near an edge the window is pushed back inside the map, so its centre weight no longer falls
    // on the requested cell. At x = 0 it lands on cell FILTER_RADIUS. Starting the maximum from
    // the cell's own height keeps the result from falling below it.
    int32_t x0 = std::clamp<int32_t>(x - FILTER_RADIUS, 0, std::max(0, mesh_width() - FILTER_DIAMETER));
    int32_t y0 = std::clamp<int32_t>(y - FILTER_RADIUS, 0, std::max(0, mesh_height() - FILTER_DIAMETER));
    real result = clamped_cell_height(x, y);
    for (int i = 0; i < FILTER_DIAMETER; ++i) {
        for (int j = 0; j < FILTER_DIAMETER; ++j) {
            // A mesh smaller than the window repeats its edge cells rather than reading past them.
            result = std::max(result,
                clamped_cell_height(x0 + i, y0 + j) * observer_globals.observer_mesh_filter[i][j]);
        }
    }
    return result;
}

void build_observer_view(view_data *view, int32_t /*ticks_advanced*/, int32_t width, int32_t height)
{
    // Besides filling the view, a call updates the height cache, ends a finished shake, consumes
    // the tick count and stores true_location, so it is not a plain read of the camera.
    observer_data &o = observer_globals.observer;
    view->flags = 0;
    if (o.flags & _observer_filtering_flag) view->flags |= _render_view_filtering_flag;
    if (game_.type == _game_type_demo) view->flags |= _render_view_omit_rasterization_effects_flag;
    view->resolution_width = int16_t(width);
    view->resolution_height = int16_t(height);
    view->half_resolution_width = int16_t(width / 2);
    view->half_resolution_height = int16_t(height / 2);

    // Works on a copy. Zoom offset, terrain height and shake are applied afresh for each view and
    // must not be added to the physics state, where they would pile up.
    real_location3d location = o.physics.location;
    real zoom = o.physics.zoom_factor;
    // Zooming out also tilts the view, in proportion down to a zoom of -1: -0.5 gives half the
    // tilt, and -3 gives no more than -1. It has to come before the zoom offset below, which uses
    // the tilted pitch.
    if (zoom < 0) location.pitch += std::clamp(zoom, real(-1), real(1)) * angle_to_radians(ZOOMED_OUT_PITCH_DELTA);

    const mesh_header *header = mesh_globals.header;
    if (header && (header->flags & _mesh_has_terrain_following_camera_flag) && mesh_globals.mesh_cells) {
        // Height follows the ground at the point being looked at, one focus distance ahead, and
        // not the ground under the camera.
        real focus_x = (location.position.x + std::cos(location.yaw) * real(DISTANCE_TO_FOCUS_OF_ATTENTION) / WORLD_ONE)
            * WORLD_ONE;
        real focus_y = (location.position.y + std::sin(location.yaw) * real(DISTANCE_TO_FOCUS_OF_ATTENTION) / WORLD_ONE)
            * WORLD_ONE;
        int32_t wx = int32_t(focus_x), wy = int32_t(focus_y);
        // The shift rounds down and the mask keeps the remainder, so the two agree left of zero as
        // well: world unit -1 is cell -1 with a fraction just under one.
        int32_t cx = wx >> WORLD_FRACTIONAL_BITS, cy = wy >> WORLD_FRACTIONAL_BITS;
        real fx = real(wx & (WORLD_ONE - 1)) / WORLD_ONE, fy = real(wy & (WORLD_ONE - 1)) / WORLD_ONE;
        observer_height_filter_state &cache = o.focus_height_filter_state;
        // Each corner height scans a whole filter window, so the four are kept until the focus
        // enters another cell. In the names the first digit is the step in x and the second the
        // step in y.
        if (cx != cache.last_x || cy != cache.last_y) {
            cache.last_x = int16_t(cx);
            cache.last_y = int16_t(cy);
            cache.height00 = observer_height_filter_get_single_height(cx, cy);
            cache.height01 = observer_height_filter_get_single_height(cx, cy + 1);
            cache.height10 = observer_height_filter_get_single_height(cx + 1, cy);
            cache.height11 = observer_height_filter_get_single_height(cx + 1, cy + 1);
        }
        // Blends the four corners so that the height does not jump at cell borders. With corners
        // of 100 and 200 along x, fx = 0.25 and fy = 0, the result is 125.
        real blended = (cache.height00 * (1 - fx) + cache.height10 * fx) * (1 - fy)
            + (cache.height01 * (1 - fx) + cache.height11 * fx) * fy;
        location.height = (blended + real(DESIRED_HEIGHT_ABOVE_MESH)) / WORLD_ONE;
    }

    real_vector3d back;
    build_real_vector3d(&back, zoom * real(ZOOM_DISTANCE) / WORLD_ONE, location.yaw, location.pitch);
    location.position.x += back.i;
    location.position.y += back.j;
    location.height += back.k;
    location.position.x = std::clamp(location.position.x, real(0), real(std::max(0, mesh_width() - 1)));
    location.position.y = std::clamp(location.position.y, real(0), real(std::max(0, mesh_height() - 1)));
    // The floor is measured under the final position, so it must follow both the zoom offset and
    // the clamp to the map. It lifts the camera over ground that the offset would otherwise carry
    // it into.
    location.height = std::max(location.height,
        ground_height_under(location.position.x, location.position.y) / WORLD_ONE
            + real(MINIMUM_OBSERVER_HEIGHT_ABOVE_MESH) / WORLD_ONE);

    // The shake comes after the clamps, so its offsets are not trimmed by them.
    if (o.flags & _observer_shaking_flag) {
        uint32_t elapsed = game_time_now() - o.shake_start_time;
        if (elapsed > o.shake_duration) {
            // A shake ends here, when a view is built after its time has run out; nothing else in
            // the update path clears the flag.
            o.flags &= ~uint32_t(_observer_shaking_flag);
        } else {
            int32_t a = int32_t(real(o.shake_amount) * observer_shake_intensity(elapsed));
            if (a >= 1) {
                location.position.x += real(((int32_t(local_random()) * a) >> 16) - a) / WORLD_ONE;
                location.position.y += real(((int32_t(local_random()) * a) >> 16) - a) / WORLD_ONE;
                location.height += real(((int32_t(local_random()) * a) >> 16) - a) / WORLD_ONE;
            } else if (a < 0) {
                // A negative amount gives a steady shift without random numbers. Subtracting a =
                // -3 moves the camera 3 world units up each axis.
                location.position.x -= real(a) / WORLD_ONE;
                location.position.y -= real(a) / WORLD_ONE;
                location.height -= real(a) / WORLD_ONE;
            }
        }
    }

    // The camera keeps its height apart from its position; the view is placed at that height.
    location.position.z = location.height;
    build_world_location_from_real_location(&view->location, &location);
    view->tick_count = game_.local_time;
    view->game_ticks_elapsed = int16_t(game_.game_ticks_since_last_frame);
    // The ticks are handed to one view and then reset, so a second view built before the game adds
    // more would report none.
    game_.game_ticks_since_last_frame = 0;

    if (header && header->media_tag != tag(NONE) && media_definitions.count != NONE) {
        int16_t index = try_definition_tag_to_index(&media_definitions, header->media_tag, false, false);
        auto *media = index == NONE
            ? nullptr
            : static_cast<const media_definition *>(try_and_get_definition(&media_definitions, index));
        if (media && (media->flags & _media_does_not_reflect_flag)) view->flags |= _render_view_omit_reflections_flag;
    }
    // Keeps the location as drawn, with tilt, zoom offset and shake included. set_observer_focus
    // reads its pitch.
    o.physics.true_location = view->location;
    // The factor is 1 at a ratio of four to three, which gives a half angle of 25 degrees. At 1920
    // by 1080 it is 1.333, so a wider picture shows more to the sides. The height must not be
    // zero.
    view->tan_half_fov = std::tan(25.0f * _deg2rad) * (real(width) * 0.75f / real(height));
    view->horizontal_offset = 0;
    view->vertical_offset = -0.14285715f;
    view->rasterizer_code = 0;
}

// ---- motion from input

namespace {

// Equals two pi / 65536, which turns a speed in angle units into radians.
constexpr real ANGLE_SCALE = real(0.0000958738);
// The stops must stay in rising order: the searches return the first match from one end, and the
// downward one starts at index 4.
constexpr real ZOOM_STOPS[] = {-5.0f, -3.29534f, -2.02165f, -1.0f, 0.0f};

uint32_t (*observer_clock)() = machine_tick_count;
uint32_t last_update;

// The comparison is strict, so a zoom resting on a stop moves on to the next: -1 goes to 0. At the
// last stop or above, the value comes back unchanged.
real zoom_stop_up(real zoom)
{
    for (real stop : ZOOM_STOPS) {
        if (stop > zoom) return stop;
    }
    return zoom;
}

real zoom_stop_down(real zoom)
{
    for (int i = 4; i >= 0; --i) {
        if (ZOOM_STOPS[i] < zoom) return ZOOM_STOPS[i];
    }
    return zoom;
}

// Pressing both directions toggles between -1 and -2.02165. Values between -3.29534 and -1 go to
// -2.02165 first, and outer values are brought inward one stop. The equality test works because
// the zoom was set from this very constant.
real zoom_stop_both(real zoom)
{
    if (zoom < -5) return -5;
    if (zoom > 0) return 0;
    if (zoom < -3.29534f) return -3.29534f;
    if (zoom > -1) return -1;
    if (zoom == -2.02165f) return -1;
    return -2.02165f;
}

} // namespace

edge_contribution observer_edge_movement(const action_data *action, const mouse_control_data *mouse,
    const rectangle2d &screen)
{
    edge_contribution result = {};
    real left = screen.left, right = screen.right, top = screen.top, bottom = screen.bottom;
    real x = action->pointer.x, y = action->pointer.y;
    int32_t inset = POINTER_MOVEMENT_THRESHOLD;
    // A pointer further than the threshold from all four edges moves nothing. The code below can
    // therefore assume it is near at least one edge.
    if (x > left + inset && x < right - inset && y > top + inset && y < bottom - inset) return result;
    real w8 = real((screen.right - screen.left) / 8);
    // A height of zero means that the corners on that side have no special role. The tests on ht
    // and hb further down depend on it.
    real ht = (mouse->flags & _mouse_control_top_corners_turn_camera_flag) ? real((screen.bottom - screen.top) / 8) : 0;
    real hb = (mouse->flags & _mouse_control_bottom_corners_orbit_camera_flag) ? real((screen.bottom - screen.top) / 8)
                                                                               : 0;
    real threshold = real(inset);

    real vertical = 0, vertical_strength = 0;
    if (y <= top + threshold) {
        // Strength is 1 on the edge and falls to 0 at the threshold: 4 pixels in from an edge with
        // a threshold of 10 gives 0.6. Beyond the edge it exceeds 1, and the caller clamps the
        // total.
        vertical = 1;
        vertical_strength = std::max(real(0), 1 - (y - top) / threshold);
    } else if (y >= bottom - threshold) {
        vertical = -1;
        vertical_strength = std::max(real(0), 1 - (bottom - y) / threshold);
    }
    real horizontal = 0, m = vertical_strength;
    if (x <= left + threshold) {
        horizontal = -1;
        m = std::max(vertical_strength, 1 - (x - left) / threshold);
    } else if (x >= right - threshold) {
        horizontal = 1;
        m = std::max(vertical_strength, 1 - (right - x) / threshold);
    }
    // Sideways movement fades toward active corners so that it gives way to turning or orbiting.
    // With a corner height of 60 and the pointer 15 below the top, a quarter of it remains.
    real e = 1;
    if (ht != 0 && y - top < ht) e = (y - top) / ht;
    if (hb != 0 && bottom - y < hb) e = (bottom - y) / hb;
    real c = e * m * horizontal;
    real t = 0, turn = 0, orbit = 0;
    if (vertical > 0 && ht == 0) {
        t = m;
    } else if (vertical < 0 && hb == 0) {
        t = -m;
    } else {
        real factor = 1;
        bool at_left = x <= left + w8, at_right = x >= right - w8;
        if (at_left || at_right) {
            switch (get_horizontal_action(mouse)) {
            case 0:
                c = 0;
                factor = 0;
                break;
            // Forward or backward movement fades toward the side of the screen: with an eighth of
            // 80 pixels and the pointer 20 from the left, the factor is 0.25.
            case 1: factor = at_left ? (x - left) / w8 : (right - x) / w8; break;
            case 2: {
                real n = at_left ? real(0.4) * (1 - (right - x) / w8) : real(0.4) * (1 - (x - left) / w8);
                factor = n;
                turn = (at_left ? real(0.375) : real(-0.375)) * m * n;
                break;
            }
            case 3: {
                real n = at_left ? real(0.4) * (1 - (right - x) / w8) : real(0.4) * (1 - (x - left) / w8);
                factor = n;
                orbit = (at_left ? real(0.75) : real(-0.75)) * m * n;
                break;
            }
            default: break;
            }
        }
        t = factor * m * vertical;
    }
    if (ht != 0) {
        real g = 1, sign = turn;
        bool in_row = y <= top + ht;
        if (in_row && x <= left + w8) {
            // Strongest in the very corner and zero at the border of the corner box. In a box of
            // 80 by 60, a pointer 20 across and 30 down gives 1 - max(0.25, 0.5) = 0.5. The bottom
            // corners work the same way for orbiting.
            g = 1 - std::max((x - left) / w8, (y - top) / ht);
            sign = -1;
        } else if (in_row && x >= right - w8) {
            g = 1 - std::max((right - x) / w8, (y - top) / ht);
            sign = 1;
        }
        turn = sign * g * real(0.75) * m;
    }
    if (hb != 0) {
        real g = 1, sign = orbit;
        bool in_row = y >= bottom - hb;
        if (in_row && x >= right - w8) {
            g = 1 - std::max((right - x) / w8, (bottom - y) / hb);
            sign = 1;
        } else if (in_row && x <= left + w8) {
            g = 1 - std::max((x - left) / w8, (bottom - y) / hb);
            sign = -1;
        }
        orbit = sign * g * real(0.75) * m;
    }
    // Reversing affects sideways movement, turning and orbiting; forward and backward keep their
    // sense.
    if (mouse->flags & _mouse_control_reversed_left_right_flag) {
        c = -c;
        turn = -turn;
        orbit = -orbit;
    }
    return {t, c, turn, orbit};
}

namespace {

// A null action counts as no buttons held, which lets the velocity updates run and slow the camera
// without input.
bool flag(const action_data *action, int16_t bit)
{
    return action && test_action_flag(action, bit);
}

} // namespace

void update_observer_physics_variable(observer_physics_variable *variable, const observer_physics_constant *constant,
    bool positive, bool negative, real magnitude, real scale)
{
    real &v = variable->velocity;
    // Neither or both directions held means braking. The min and max stop the speed exactly at
    // zero, so it cannot overshoot and creep the other way.
    if (positive == negative) {
        if (v < 0) v = std::min(real(0), v + scale * real(constant->negative.deceleration));
        else v = std::max(real(0), v - scale * real(constant->positive.deceleration));
    } else if (positive) {
        // The magnitude limits the top speed and not the acceleration. Forward from rest grows 4 a
        // call up to a cap of 42 at full axis, or 21 at half. A speed above a newly lowered cap
        // drops to it at once.
        v = std::min(v + scale * real(constant->positive.acceleration),
            scale * magnitude * real(constant->positive.maximum_velocity));
    } else {
        v = std::max(v - scale * real(constant->negative.acceleration),
            -(scale * magnitude * real(constant->negative.maximum_velocity)));
    }
}

// Turns one action into velocities and pending deltas; update_observer_physics_variables later
// moves the camera with them. It may set or clear bits in the action, so code that reads the
// action afterwards sees the changed flags. The result is false on every path.
bool update_observer_physics_variables_for_action(action_data *action)
{
    observer_data &o = observer_globals.observer;
    observer_physics_variables &physics = o.physics;
    const observer_physics_constants *constants = get_observer_physics_constants();
    const mouse_control_data *mouse = get_mouse_controls();
    if (!mouse) mouse = &default_mouse_controls;
    bool shift = flag(action, _shift_down_bit);
    real factor = 1;
    bool wheel_zoom = false;
    real parallel_magnitude = std::fabs(o.parallel_axis);
    if (action) {
        if (action->wheel_delta != 0) {
            if (mouse->flags & _mouse_control_wheel_moves_flag) factor = 4;
            else if (mouse->flags & _mouse_control_wheel_zooms_flag) wheel_zoom = true;
        }
        if (mouse->flags & _mouse_control_wheel_zooms_flag) {
            // One wheel notch holds the zoom bit for ten calls, counted down one per call, which
            // spreads it into a smooth zoom. With shift the hold is a single call, so a notch
            // moves by one zoom stop.
            if (action->wheel_delta > 0) o.zoom_hold = shift ? 1 : 10;
            else if (action->wheel_delta < 0) o.zoom_hold = shift ? -1 : -10;
            if (o.zoom_hold < 0) {
                ++o.zoom_hold;
                set_action_flag(action, _zoom_in_bit);
            } else if (o.zoom_hold > 0) {
                --o.zoom_hold;
                set_action_flag(action, _zoom_out_bit);
            }
        } else if ((mouse->flags & _mouse_control_wheel_moves_flag) && action->multitouch_pan_delta_x == 0
            && action->multitouch_pan_delta_y == 0) {
            // The horizontal wheel wins over the vertical one, and a multitouch pan suppresses
            // both, so that one gesture is not counted twice.
            if (action->xwheel_delta < 0) set_action_flag(action, _move_left_bit);
            else if (action->xwheel_delta > 0) set_action_flag(action, _move_right_bit);
            else if (action->wheel_delta > 0) set_action_flag(action, _move_backward_bit);
            else if (action->wheel_delta < 0) set_action_flag(action, _move_forward_bit);
        }
        if (camera_control_globals.flags) {
            // While something else controls the camera, its input bits are wiped, including those
            // the wheel has just set. The velocity updates below then see no keys and brake.
            action->flags[0] &= ~uint32_t(CAMERA_FLAGS_MASK);
        } else {
            // Opposite keys cancel to zero, and the pointer's edge movement is added on top, so
            // keys and mouse can be combined.
            real orbit = real(flag(action, _orbit_right_bit)) - real(flag(action, _orbit_left_bit));
            real parallel = real(flag(action, _move_forward_bit)) - real(flag(action, _move_backward_bit));
            real yaw = real(flag(action, _yaw_right_bit)) - real(flag(action, _yaw_left_bit));
            real orthogonal = real(flag(action, _move_right_bit)) - real(flag(action, _move_left_bit));
            real zoom = real(flag(action, _zoom_in_bit)) - real(flag(action, _zoom_out_bit));
            if ((mouse->flags & _mouse_control_enabled_flag) && !flag(action, _left_mouse_down_bit)
                && flag(action, _action_pointer_valid_bit)) {
                rectangle2d screen, frame;
                get_screen_bounds(&screen);
                calculate_destination_frame(&frame);
                // Shifts the screen bounds to the destination frame's origin before the pointer is
                // compared with them.
                screen.left -= frame.left;
                screen.right -= frame.left;
                screen.top -= frame.top;
                screen.bottom -= frame.top;
                edge_contribution edge = observer_edge_movement(action, mouse, screen);
                parallel += edge.forward;
                orthogonal += edge.sideways;
                yaw += edge.turn;
                orbit += edge.orbit;
            }
            bool parallel_clamped = std::fabs(parallel) > 1;
            // Besides clamping the sum, this sets the matching action bit. The velocity updates
            // below take their direction from the bits, so without it pointer movement alone would
            // have a magnitude but no direction.
            auto axis = [action](real value, int16_t positive_bit, int16_t negative_bit) {
                value = std::clamp(value, real(-1), real(1));
                if (value > 0) set_action_flag(action, positive_bit);
                else if (value < 0) set_action_flag(action, negative_bit);
                return value;
            };
            o.yaw_axis = axis(yaw, _yaw_right_bit, _yaw_left_bit);
            o.parallel_axis = axis(parallel, _move_forward_bit, _move_backward_bit);
            o.orthogonal_axis = axis(orthogonal, _move_right_bit, _move_left_bit);
            o.orbit_axis = axis(orbit, _orbit_right_bit, _orbit_left_bit);
            o.zoom_axis = axis(zoom, _zoom_in_bit, _zoom_out_bit);
            parallel_magnitude = parallel_clamped ? 1 : std::fabs(parallel);
        }
        if (camera_control_globals.flags) parallel_magnitude = std::fabs(o.parallel_axis);
    }
    real translation = factor / WORLD_ONE;
    update_observer_physics_variable(&physics.parallel_velocity, &constants->parallel_velocity,
        flag(action, _move_forward_bit), flag(action, _move_backward_bit), parallel_magnitude, translation);
    // For sideways movement and turning the positive velocity is left, while the stored axes count
    // right as positive. This works because only the axis's absolute value is passed and the bits
    // choose the sign.
    update_observer_physics_variable(&physics.orthogonal_velocity, &constants->orthogonal_velocity,
        flag(action, _move_left_bit), flag(action, _move_right_bit), std::fabs(o.orthogonal_axis), translation);
    update_observer_physics_variable(&physics.yaw_velocity, &constants->yaw_velocity, flag(action, _yaw_left_bit),
        flag(action, _yaw_right_bit), std::fabs(o.yaw_axis), ANGLE_SCALE);
    update_observer_physics_variable(&physics.orbit_velocity, &constants->orbit_velocity,
        flag(action, _orbit_right_bit), flag(action, _orbit_left_bit), std::fabs(o.orbit_axis), ANGLE_SCALE);
    update_observer_physics_variable(&physics.zoom_velocity, &constants->zoom_velocity, flag(action, _zoom_in_bit),
        flag(action, _zoom_out_bit), std::fabs(o.zoom_axis), real(1) / 65536);

    // With shift held the zoom jumps between fixed stops. Its velocity is zeroed afterwards, or
    // the smooth zoom just computed above would carry it off the stop.
    if (shift) {
        bool in = flag(action, wheel_zoom ? _zoom_in_bit : _latched_zoom_in_bit);
        bool out = flag(action, wheel_zoom ? _zoom_out_bit : _latched_zoom_out_bit);
        real zoom = physics.zoom_factor;
        if (in && out) zoom = zoom_stop_both(zoom);
        else if (in) zoom = zoom_stop_up(zoom);
        else if (out) zoom = zoom_stop_down(zoom);
        if (in || out) {
            physics.zoom_factor = std::clamp(zoom, physics.minimum_zoom_factor, real(MAXIMUM_ZOOM_FACTOR) / 65536);
        }
        physics.zoom_velocity.velocity = 0;
    }
    if (action) {
        // Gesture movements are distances and not speeds. They add up here until the next position
        // update uses and clears them.
        physics.orthogonal_delta += action->multitouch_pan_delta_x * real(0.05);
        physics.parallel_delta += action->multitouch_pan_delta_y * real(0.05);
        physics.zoom_factor_delta += action->multitouch_zoom_delta * real(0.0075);
        physics.orbit_delta -= 2 * action->multitouch_rotation_delta;
    }
    return false;
}

// Null restores the machine clock. Times from two clocks cannot be compared, so the last time is
// reset; the first step afterwards may look long but is capped in
// update_observer_physics_variables.
void set_observer_clock(uint32_t (*clock)())
{
    observer_clock = clock ? clock : machine_tick_count;
    last_update = 0;
}

// On maps of limited terrain visibility the camera may not go where its view would show only unexplored ground.
static bool move_shows_explored_ground(real x, real y, real yaw)
{
    if (!mesh_globals.header || !(mesh_globals.header->flags & _mesh_has_limited_terrain_visibility_flag)) return true;
    world_point2d corners[4];
    get_overhead_map_view_projection_corners({world_distance(x * WORLD_ONE), world_distance(y * WORLD_ONE)},
        radians_to_angle(yaw), corners);
    // One explored corner of the projected view is enough to allow the move; it is refused when
    // all four are unexplored.
    for (const world_point2d &corner : corners) {
        if (get_local_cell_permanent_visibility(corner.x >> WORLD_FRACTIONAL_BITS, corner.y >> WORLD_FRACTIONAL_BITS)
            & _close_visibility_flag) {
            return true;
        }
    }
    return false;
}

void update_observer_physics_variables()
{
    observer_data &o = observer_globals.observer;
    observer_physics_variables &physics = o.physics;
    real_location3d &location = physics.location;
    real_rectangle2d bounds;
    compute_observer_bounds_for_yaw(location.yaw, &bounds);
    uint32_t now = observer_clock();
    // Time is counted in thirtieths of a second, the unit of the velocities: 500 milliseconds give
    // 15. A clock that steps back gives zero, and a long pause counts as one second at most, so
    // the camera does not leap.
    real dt = std::clamp(real(int32_t((now - last_update) * 30u)) / 1000, real(0), real(30));
    last_update = now;
    // Motion from input is not sampled. Dropping the history makes the next camera_sample start
    // from the present position.
    clear_camera_history();

    // Movement and orbit are taken in separate passes, each checked against the bounds and the
    // explored ground. A blocked move can therefore still leave room to orbit.
    for (int pass = 0; pass < 2; ++pass) {
        real c = std::cos(location.yaw), s = std::sin(location.yaw);
        real dx = 0, dy = 0, dz = 0, turn = 0;
        if (pass == 0) {
            real P = physics.parallel_velocity.velocity, O = physics.orthogonal_velocity.velocity;
            // Velocities are multiplied by the elapsed time and gesture deltas are not, since
            // those are already distances. Both are turned from the camera's axes into map axes by
            // its yaw.
            dx = (P * c - O * s) * dt + (physics.parallel_delta * c - physics.orthogonal_delta * s);
            dy = (O * c + P * s) * dt + (physics.orthogonal_delta * c + physics.parallel_delta * s);
            physics.parallel_delta = physics.orthogonal_delta = 0;
            dz = physics.vertical_velocity.velocity * dt;
        } else {
            if (physics.orbit_velocity.velocity == 0 && physics.orbit_delta == 0) continue;
            real d = physics.orbit_velocity.velocity * dt + physics.orbit_delta;
            physics.orbit_delta = 0;
            turn = d;
            real distance = real(DISTANCE_TO_FOCUS_OF_ATTENTION) / WORLD_ONE;
            // Moves the camera on a circle around the point it looks at, which stays put. At yaw 0
            // with a quarter turn, dx is one focus distance and dy is minus one, so the same point
            // is again straight ahead.
            dx = distance * (c - std::cos(location.yaw + d));
            dy = distance * (s - std::sin(location.yaw + d));
        }
        if (o.flags & _observer_bounded_flag) {
            // Slows a move in the last cell before the border it heads for. With a limit of 50 and
            // a position of 49.6, 0.4 of the step is kept, and none at the limit. A camera already
            // outside, as after a turn narrowed the bounds, is pulled back even when standing
            // still.
            auto proximity = [](real &v, real d, real low, real high, bool &slow) {
                slow = false;
                if (d >= 0 && v > high - 1) {
                    v = std::min(v, high);
                    slow = true;
                    return high - v;
                }
                if (d <= 0 && v < low + 1) {
                    v = std::max(v, low);
                    slow = true;
                    return v - low;
                }
                return real(1);
            };
            bool slow_x, slow_y;
            real sx = proximity(location.position.x, dx, bounds.left, bounds.right, slow_x);
            real sy = proximity(location.position.y, dy, bounds.top, bounds.bottom, slow_y);
            if (pass == 0) {
                dx *= sx;
                dy *= sy;
            } else {
                // The smaller factor cuts the turn along with the movement, so the yaw does not
                // run ahead of a camera held back by a border.
                real m = std::min(sx, sy);
                dx *= m;
                turn *= m;
                dy *= slow_y ? sy : m;
            }
        }
        // Tests the place and yaw the camera would have after this pass. A refusal drops the step
        // but keeps the velocity, so movement resumes as soon as a step is allowed.
        if (!move_shows_explored_ground(location.position.x + dx, location.position.y + dy, location.yaw + turn)) {
            dx = dy = dz = 0;
            turn = 0;
        }
        location.position.x += dx;
        location.position.y += dy;
        location.height += dz;
        location.yaw += turn;
    }
    location.yaw = real_angle_normalize(location.yaw + physics.yaw_velocity.velocity * dt);
    // The constant named maximum is the lower bound, because looking further down means a
    // numerically smaller pitch. Swapping the two would reverse the range std::clamp needs.
    location.pitch = std::clamp(location.pitch + physics.pitch_velocity.velocity * dt,
        angle_to_radians(MAXIMUM_ALLOWED_PITCH_ANGLE), angle_to_radians(MINIMUM_ALLOWED_PITCH_ANGLE));
    physics.zoom_factor += physics.zoom_velocity.velocity * dt + physics.zoom_factor_delta;
    physics.zoom_factor_delta = 0;
    real maximum = real(MAXIMUM_ZOOM_FACTOR) / 65536;
    if (physics.zoom_factor < physics.minimum_zoom_factor || physics.zoom_factor > maximum) {
        physics.zoom_factor = std::clamp(physics.zoom_factor, physics.minimum_zoom_factor, maximum);
        // Stopping at the limit keeps leftover zoom speed from pushing against it on later
        // updates.
        physics.zoom_velocity.velocity = 0;
    }
    o.flags |= _observer_filtering_flag;
}

} // namespace vesk
