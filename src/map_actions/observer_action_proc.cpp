// observer_action_proc.cpp: the scripted camera: "obmo" takes the camera, flies it to a point or to look at a unit,
// gives it back, and shakes it.
//
// The camera is the local machine's own. In a replay the viewer keeps it: the procedure still reads and checks its
// parameters and returns what it returned when the film was recorded, so that the script's lists run the same, but
// it leaves the camera and its control flags alone.

#include <algorithm>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/presentation_action_procs.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Turns a scripted camera order into a flight that is played out step by step. The action
// procedure checks the parameters, takes control and has setup_camera_movement store both ends of
// the flight and its number of steps in observer_action_globals. Each call of
// handle_observer_movement_actions then places the camera one step further along, and the last one
// hands control back unless the script asked to keep it. Only one flight is held, so a new set-up
// replaces one still under way.
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

constexpr field_tag _observer_mode = make_tag("mode");
constexpr field_tag _observer_dont_return_control = make_tag("drco");
constexpr field_tag _observer_subject = make_tag("subj");
constexpr field_tag _observer_destination = make_tag("dest");
constexpr field_tag _observer_facing = make_tag("faci");
constexpr field_tag _observer_linear_step = make_tag("line");
constexpr field_tag _observer_angular_step = make_tag("angu");
constexpr field_tag _observer_time = make_tag("time");
constexpr field_tag _observer_maximum_zoom = make_tag("maxz");
constexpr field_tag _observer_shake = make_tag("shak");
constexpr field_tag _observer_shake_duration = make_tag("dura");
constexpr field_tag _observer_shake_intensity = make_tag("inte");

constexpr world_distance DESIRED_CAMERA_DISTANCE = 5120;
constexpr world_distance DEFAULT_LINEAR_STEP_SIZE = 32;
constexpr int32_t DEFAULT_ANGULAR_STEP_SIZE = 512;
constexpr int32_t WORLD_DISTANCE_SHIFT_AMOUNT = 3;
// The limit of 15360 in eighths, 1920, to match the reduced distance it is compared with.
constexpr world_distance REDUCED_MAXIMUM_WORLD_DISTANCE = 15360 >> WORLD_DISTANCE_SHIFT_AMOUNT;

observer_action_globals_data observer_action_globals;

// Where the camera looks at the unit from: on the circle about it nearest the camera, kept over the mesh.
bool subject_destination(int16_t action_index, world_point2d *destination, angle *facing, bool *failed)
{
    int16_t identifiers[MAXIMUM_MONSTERS_PER_MAP];
    const int32_t listed = get_combined_map_action_parameter(action_index, _observer_subject,
        _parameter_monster_identifier, identifiers, MAXIMUM_MONSTERS_PER_MAP);
    *failed = false;
    // False sends the caller on to the explicit destination and facing.
    if (listed <= 0) return false;
    int16_t subjects[MAXIMUM_MONSTERS_PER_MAP];
    // True together with failed means that subjects were listed but did not come down to a single
    // monster. The caller then gives up instead of falling back to the destination parameter.
    if (monster_identifiers_to_monster_indexes(identifiers, subjects, listed) != 1) {
        *failed = true;
        return true;
    }
    const object_data *object = get_object_data(get_monster_data(subjects[0])->object_index);
    const world_point2d target = {object->location.position.x, object->location.position.y};
    observer_location camera;
    get_observer_location(&camera);
    // The nearest point of the circle lies on the line from the unit to the camera: a camera 10240
    // away along x ends 5120 away on the same side. That is why the facing can be taken from where
    // the camera stands now.
    closest_point_on_circle2d(&target, DESIRED_CAMERA_DISTANCE, &camera.position, destination);
    // The inner max keeps the upper bound from falling below 0 on a mesh without width, since
    // std::clamp needs its bounds in order.
    destination->x = std::clamp(destination->x, 0, std::max(0, mesh_globals.mesh_width * WORLD_ONE - 1));
    destination->y = std::clamp(destination->y, 0, std::max(0, mesh_globals.mesh_height * WORLD_ONE - 1));
    *facing = angle(arctangent(target.x - camera.position.x, target.y - camera.position.y));
    return true;
}

// The checks of the camera's take-over, made live and replayed alike; the camera is moved only when live.
uint32_t take_camera(int16_t action_index, bool live)
{
    // Control is taken before the destination and facing are checked, so each later failure has to
    // release it again. The 0 it returns lets a check release, log and leave in one statement.
    auto give_back = [live](int16_t action, const char *line) {
        if (live) set_camera_control_flags(0);
        map_action_debug(action, "%s", line);
        return uint32_t(0);
    };
    int32_t mode;
    if (!get_indexed_long_integer_parameter(action_index, _observer_mode, _parameter_integer, &mode, 0))
        return give_back(action_index, "missing camera mode");
    // The mode is a bit number, not a mask: 3 gives 8, and -1 gives no flags at all. The & 31
    // keeps the shift within the width of 32 bits.
    const int16_t flags = mode == -1 ? int16_t(0) : int16_t(1u << (uint32_t(mode) & 31));
    if (live) set_camera_control_flags(flags);
    // A mode that doesn't give the camera to map actions is complete once its flags are set, and
    // needs no destination.
    if (!(flags & _camera_controlled_by_map_actions_flag)) return SUCCEEDED;
    if (live)
        observer_action_globals.dont_return_control = map_action_has_flag(action_index, _observer_dont_return_control);

    world_point2d destination;
    angle facing;
    bool failed;
    // A listed subject takes precedence: the destination and facing parameters are then not read.
    if (subject_destination(action_index, &destination, &facing, &failed)) {
        if (failed) return give_back(action_index, "only works with 1 monster in subject list");
    } else {
        if (!get_indexed_world_point2d_parameter(action_index, _observer_destination, &destination, 0))
            return give_back(action_index, "missing destination");
        int16_t final_facing;
        if (!get_indexed_short_integer_parameter(action_index, _observer_facing, _parameter_angle, &final_facing, 0))
            return give_back(action_index, "missing facing");
        facing = angle(final_facing);
    }
    if (live) setup_camera_movement(action_index, &destination, facing);
    return SUCCEEDED;
}

} // namespace

uint32_t observer_movement_action_proc(int16_t action_index)
{
    // A failed take-over ends the action, so a bad camera parameter also cancels the shake. The
    // shake doesn't depend on live play: the call is made in a replay too.
    if (take_camera(action_index, game_.type != _game_type_replay) == 0) return 0;
    if (!map_action_has_flag(action_index, _observer_shake)) return SUCCEEDED;
    // A value the script leaves out is passed on as NONE.
    int32_t duration = NONE, intensity = NONE;
    if (get_indexed_long_integer_parameter(action_index, _observer_shake_duration, _parameter_fixed, &duration, 0))
        duration = fixed_seconds_to_ticks(duration);
    else duration = NONE;
    if (!get_indexed_long_integer_parameter(action_index, _observer_shake_intensity, _parameter_world_distance,
            &intensity, 0)) {
        intensity = NONE;
    }
    set_observer_shaking(NONE, intensity, duration);
    map_action_debug(action_index, "shaking camera");
    return SUCCEEDED;
}

const observer_action_globals_data *get_observer_action_globals()
{
    return &observer_action_globals;
}

// The slower of move and turn sets the length of the flight. 3200 units at the default step of 32
// take 100 steps and a turn of 16384 at 512 takes 32, so the flight gets 100 and the turn is
// spread over all of them.
void setup_camera_movement(int16_t action_index, const world_point2d *destination, angle facing)
{
    observer_action_globals_data &globals = observer_action_globals;
    // 1.
    observer_location camera;
    get_observer_location(&camera);
    globals.origin = camera.position;
    globals.original_facing = camera.yaw;
    globals.destination = *destination;
    globals.final_facing = facing;
    globals.origin_zoom_factor = get_observer_zoom_factor();
    globals.destination_zoom_factor = map_action_has_flag(action_index, _observer_maximum_zoom) ? -65535 : 0;
    // 2.
    world_distance distance = distance2d(&globals.origin, &globals.destination);
    const int32_t turn = angular_difference(globals.original_facing, globals.final_facing);
    // 3.
    int32_t linear_step;
    if (!get_indexed_long_integer_parameter(action_index, _observer_linear_step, _parameter_world_distance,
            &linear_step, 0)) {
        linear_step = DEFAULT_LINEAR_STEP_SIZE;
    }
    // 4. Far flights are measured in eighths so that the distance stays within the world's range.
    const world_point2d reduced_origin = {globals.origin.x >> WORLD_DISTANCE_SHIFT_AMOUNT,
        globals.origin.y >> WORLD_DISTANCE_SHIFT_AMOUNT};
    const world_point2d reduced_destination = {globals.destination.x >> WORLD_DISTANCE_SHIFT_AMOUNT,
        globals.destination.y >> WORLD_DISTANCE_SHIFT_AMOUNT};
    const world_distance reduced = distance2d(&reduced_origin, &reduced_destination);
    // Distance and step shrink together, so the count keeps its scale: 20000 units give 2500 / 4 =
    // 625 steps, the same as 20000 / 32.
    if (reduced > REDUCED_MAXIMUM_WORLD_DISTANCE) {
        distance = reduced;
        linear_step >>= WORLD_DISTANCE_SHIFT_AMOUNT;
    }
    // 5.
    int32_t angular_step = DEFAULT_ANGULAR_STEP_SIZE;
    // The script's step is counted in units of 64, so a setting of 8 equals the default of 512.
    if (get_indexed_long_integer_parameter(action_index, _observer_angular_step, _parameter_integer, &angular_step, 0))
        angular_step = uint16_t(angular_step * 64);
    // 6.
    const int32_t linear_count = linear_step ? distance / linear_step : 0;
    const uint16_t angular_count = angular_step ? uint16_t(uint16_t(turn) / uint16_t(angular_step)) : uint16_t(0);
    // 7.
    globals.interpolant_count = std::max(int16_t(angular_count), int16_t(linear_count > 0 ? linear_count : 1));
    // 8.
    int32_t time;
    if (get_indexed_long_integer_parameter(action_index, _observer_time, _parameter_fixed, &time, 0)) {
        const int32_t maximum_ticks = fixed_seconds_to_ticks(time);
        map_action_debug(action_index, "linear interp.= %d, angular interp.= %d, max. time= %d", int(linear_count),
            int(angular_count), int(maximum_ticks));
        // A flight longer than the allowed time isn't sped up to fit but cut to a single step: 100
        // steps against a limit of 60 ticks become 1, while a limit of 100 leaves them alone.
        if (maximum_ticks < globals.interpolant_count) globals.interpolant_count = 1;
    }
    // 9.
    globals.current_interpolant = 0;
}

void handle_observer_movement_actions()
{
    observer_action_globals_data &globals = observer_action_globals;
    // Both ends are shown, so a count of 4 takes five calls, with t at 0, 0.25, 0.5, 0.75 and 1.
    // Later calls return here until the next set-up puts current_interpolant back to 0.
    if (globals.current_interpolant > globals.interpolant_count) return;
    observer_location camera;
    get_observer_location(&camera);
    if (!vesk_assert_true(globals.interpolant_count > 0)) return;
    const double t = double(globals.current_interpolant) / double(globals.interpolant_count);
    camera.position.x = world_distance(globals.origin.x + t * (globals.destination.x - globals.origin.x));
    camera.position.y = world_distance(globals.origin.y + t * (globals.destination.y - globals.origin.y));
    const fixed zoom = fixed(globals.origin_zoom_factor
        + t * (double(globals.destination_zoom_factor) - double(globals.origin_zoom_factor)));
    const int32_t deviation = int32_t(angular_difference(globals.original_facing, globals.final_facing) * t);
    // Along the shorter turn; half a turn has no shorter side, so the yaw stays.
    const int32_t f0 = globals.original_facing, f1 = globals.final_facing;
    // The first half of each test is a turn within the range, the second a turn through 0. From
    // 1000 to 64000 the gap of 63000 is more than half a turn, so the yaw falls by 2536 in all,
    // and 1000 - 2536 wraps to 64000.
    if ((f0 > f1 && f0 - f1 <= 32767) || (f1 > f0 && f1 - f0 > 32768)) {
        camera.yaw = angle(f0 - deviation);
    } else if ((f1 > f0 && f1 - f0 < 32768) || (f0 > f1 && f0 - f1 > 32768)) {
        camera.yaw = angle(f0 + deviation);
    }
    globals.current_interpolant += 1;
    set_actual_observer_location_and_zoom(&camera, float(zoom) / 65536, true);
    // Control goes back only after the final position has been set, and only if take_camera didn't
    // record the script's wish to keep it.
    if (globals.current_interpolant > globals.interpolant_count && !globals.dont_return_control)
        set_camera_control_flags(0);
}

} // namespace vesk
