// motion_interpolation.cpp: each object as it was before the last game tick a frame ran, and the copies drawn
// between that state and the live one. The simulation never reads these copies, so floats are allowed here.

#include "world/motion_interpolation.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/linux_utilities.h"
#include "game/game.h"
#include "game/upcalls.h"

namespace vesk {

namespace {

// Keeps three versions of every object and local projectile slot: the live record, the past copy
// taken by the record functions, and the present copy that frames draw.
// begin_motion_interpolated_frame turns the clock into one shared fraction, the interpolate
// functions blend past and live by it into present, and the get_drawn functions hand the result
// out. Recording must come before the live records change, and the fraction must be set before
// blending, which only reads it. A null interpolation_globals switches all of this off, and
// drawing falls back on the live records.
struct motion_interpolation_globals {
    uint8_t object_history_valid_index[MAXIMUM_OBJECTS_PER_MAP];
    object_data object_past[MAXIMUM_OBJECTS_PER_MAP];
    object_data object_present[MAXIMUM_OBJECTS_PER_MAP];
    uint8_t local_projectile_history_valid_index[MAXIMUM_LOCAL_PROJECTILES_PER_MAP];
    local_projectile_data local_projectile_past[MAXIMUM_LOCAL_PROJECTILES_PER_MAP];
    local_projectile_data local_projectile_present[MAXIMUM_LOCAL_PROJECTILES_PER_MAP];
};

// The pointer doubles as the on/off switch. The clock outlives a map: neither initialization nor
// disposal resets it.
struct interpolation_module_globals {
    motion_interpolation_globals *interpolation_globals;
    lerp_logic_state frame_state;
    fixed current_frame_lerp_fraction;
    lerp_clock_proc clock;
};

interpolation_module_globals interpolation;

uint32_t read_clock()
{
    return interpolation.clock ? interpolation.clock() : machine_tick_count();
}

// The product is taken in 64 bits and the shift rounds down, also for falling values: 10 to 7 at f
// = 16384 gives -49152 >> 16 = -1, so 9. At 65536 the result is exactly the live value.
int16_t lerp16(int32_t past, int32_t live, fixed f)
{
    return int16_t(past + ((int64_t(f) * (live - past)) >> 16));
}

} // namespace

void initialize_motion_interpolation_for_new_map()
{
    // Each map's block must be disposed before the next is made, or the pointer to the old one
    // would be lost.
    vesk_assert(!interpolation.interpolation_globals);
    interpolation.current_frame_lerp_fraction = 0;
    interpolation.frame_state = {};
    // NONE differs from a running game time, so the first frame opens a new interval instead of
    // continuing the last map's.
    interpolation.frame_state.state_identifier = NONE;
    // The preference is read only here, so changing it takes effect when the next map is
    // initialized.
    if (!(game_preferences.flags & _game_pref_motion_interpolation_flag)) return;
    size_t size = sizeof(motion_interpolation_globals);
    // Zeroed memory marks every history slot invalid, so nothing is blended from a past that was
    // never recorded.
    auto *globals = static_cast<motion_interpolation_globals *>(std::calloc(1, size));
    // Running out of memory isn't fatal: the pointer stays null and the map is played without
    // interpolation.
    if (!globals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate %d bytes for motion interpolation data", int(size));
        return;
    }
    interpolation.interpolation_globals = globals;
}

void dispose_motion_interpolation_from_old_map()
{
    std::free(interpolation.interpolation_globals);
    interpolation.interpolation_globals = nullptr;
    interpolation.current_frame_lerp_fraction = 0;
}

bool motion_interpolation_enabled()
{
    return interpolation.interpolation_globals != nullptr;
}

// Until the next recording, the slot's present copy is then a plain copy of the live record. The
// index isn't checked here, so it must be a real object slot.
void clear_object_history_valid(int32_t object_index)
{
    if (interpolation.interpolation_globals)
        interpolation.interpolation_globals->object_history_valid_index[object_index] = 0;
}

bool valid_object(const object_data *object)
{
    return !(object->flags & _object_is_invisible_flag);
}

void record_object_history()
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    if (!globals) return;
    for (int32_t index = 0; index < object_data_globals.count; ++index) {
        const object_data *object = try_and_get_object_data(index);
        bool valid = object && valid_object(object);
        // The flag is written for empty and invisible slots too, so an old past copy is never
        // blended into whatever appears there later.
        globals->object_history_valid_index[index] = valid;
        if (valid) globals->object_past[index] = *object;
    }
}

void set_motion_interpolation_clock(lerp_clock_proc clock)
{
    interpolation.clock = clock;
}

float game_speed_aware_lerp_logic(lerp_logic_state *state, int32_t current_interval_identifier,
    float current_interval_length_in_ticks)
{
    short_fixed speed = get_game_speed();
    // Speed divides the length of a tick in milliseconds: at 256 one tick lasts 33.33, at 512 it
    // lasts 16.67. Speed 0 gives a zero duration instead of a division by zero.
    float duration = speed ? current_interval_length_in_ticks * 8533.333f / float(speed) : 0.0f;
    uint32_t now = read_clock();
    if (current_interval_identifier != state->state_identifier) {
        state->lerp_begin_time = now;
        state->lerp_end_time = now + uint32_t(duration);
        state->lerp_start = 0.0f;
        state->lerp_fraction = 0.0f;
    } else {
        float fraction = state->lerp_start;
        // Equal times mean an interval of no length, as at speed 0. The fraction then stays at
        // lerp_start, which freezes the picture where it was.
        if (state->lerp_begin_time != state->lerp_end_time) {
            // Covers what was left after lerp_start: from 0.4, 10 ms into a 20 ms interval gives
            // 0.4 + 0.6 * 0.5 = 0.7. Unsigned subtraction keeps the elapsed time right when the
            // clock wraps.
            fraction += (1.0f - state->lerp_start) * float(now - state->lerp_begin_time)
                / float(state->lerp_end_time - state->lerp_begin_time);
        }
        // When the next tick is late the fraction holds at 1, the live state, rather than running
        // past it.
        fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
        state->lerp_fraction = fraction;
        // A speed change restarts the timing from the fraction already reached, so nothing jumps.
        // Changing to 256 at fraction 0.5 leaves 16 ms for the rest.
        if (speed != state->speed) {
            state->lerp_begin_time = now;
            state->lerp_start = fraction;
            state->lerp_end_time = now + uint32_t(duration * (1.0f - fraction));
        }
    }
    state->speed = speed;
    state->state_identifier = current_interval_identifier;
    return state->lerp_fraction;
}

void begin_motion_interpolated_frame()
{
    if (!interpolation.interpolation_globals) {
        interpolation.current_frame_lerp_fraction = 0;
        return;
    }
    // Game time is the interval's identifier, so each new tick starts again from fraction 0.
    float fraction = game_speed_aware_lerp_logic(&interpolation.frame_state, game_.game_time, 1.0f);
    interpolation.current_frame_lerp_fraction = fixed(fraction * 65536.0f);
}

fixed get_current_frame_lerp_fraction()
{
    return interpolation.current_frame_lerp_fraction;
}

// Starts from a full copy of live, so fields not blended below keep their live values. The result
// must not be the past record, which is read after that copy.
void interpolate_object_record(const object_data *past, const object_data *live, fixed f, object_data *result)
{
    *result = *live;
    if (f >= 65536) return;
    const world_location3d &p = past->location, &q = live->location;
    world_location3d &r = result->location;
    auto lerp_position = [f](world_distance a, world_distance b) {
        // The difference is widened before multiplying, as a long distance times the fraction
        // would overflow 32 bits. From 1000 to 1100 at 16384 gives 1025.
        return world_distance(a + ((int64_t(b) - a) * f >> 16));
    };
    r.position.x = lerp_position(p.position.x, q.position.x);
    r.position.y = lerp_position(p.position.y, q.position.y);
    r.position.z = lerp_position(p.position.z, q.position.z);
    r.velocity.i = lerp16(p.velocity.i, q.velocity.i, f);
    r.velocity.j = lerp16(p.velocity.j, q.velocity.j, f);
    r.velocity.k = lerp16(p.velocity.k, q.velocity.k, f);
    r.height = lerp16(p.height, q.height, f);
    result->scale = lerp16(past->scale, live->scale, f);
    result->radius = lerp16(past->radius, live->radius, f);
    result->height0 = lerp16(past->height0, live->height0, f);
    result->height1 = lerp16(past->height1, live->height1, f);
    result->vitality = lerp16(past->vitality, live->vitality, f);
    result->maximum_vitality = lerp16(past->maximum_vitality, live->maximum_vitality, f);
    // A plain blend of two angles on either side of the wrap to zero would swing the long way
    // round, so the signed difference is scaled instead.
    r.yaw = angle(p.yaw + ((int64_t(f) * signed_angular_difference(p.yaw, q.yaw)) >> 16));
    r.pitch = angle(p.pitch + ((int64_t(f) * signed_angular_difference(p.pitch, q.pitch)) >> 16));
    // Shape fields can't be blended, so they switch together at the halfway point: 32767 still
    // shows the past, 32768 the live shape. Switching them apart could pair a frame index with the
    // wrong sequence.
    if (f <= 32767) {
        result->shape_collection_index = past->shape_collection_index;
        result->shape_sequence_index = past->shape_sequence_index;
        result->color_table_index = past->color_table_index;
        result->color_table_permutation = past->color_table_permutation;
        result->shape_frame_index = past->shape_frame_index;
        result->shape_phase = past->shape_phase;
        result->shape_ticks_per_frame = past->shape_ticks_per_frame;
        result->shape_view_index = past->shape_view_index;
    }
}

void interpolate_object_history()
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    if (!globals) return;
    fixed f = interpolation.current_frame_lerp_fraction;
    for (int32_t index = 0; index < object_data_globals.count; ++index) {
        const object_data *object = try_and_get_object_data(index);
        if (!object) continue;
        if (globals->object_history_valid_index[index]) {
            interpolate_object_record(&globals->object_past[index], object, f, &globals->object_present[index]);
        } else {
            // Without a valid past the object is drawn at its live place.
            globals->object_present[index] = *object;
        }
    }
}

bool valid_local_projectile(const local_projectile_data *projectile)
{
    return projectile->flags & _local_projectile_fully_initialized_flag;
}

// Unlike its object counterpart, this ignores an index outside the table.
void clear_local_projectile_history_valid(int32_t projectile_index)
{
    if (interpolation.interpolation_globals && projectile_index >= 0
        && projectile_index < MAXIMUM_LOCAL_PROJECTILES_PER_MAP)
        interpolation.interpolation_globals->local_projectile_history_valid_index[projectile_index] = 0;
}

void record_local_projectile_history()
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    if (!globals || local_projectile_data_globals.count == NONE) return;
    for (int32_t index = 0; index < local_projectile_data_globals.count; ++index) {
        const local_projectile_data *projectile = get_local_projectile(index);
        bool valid = projectile && valid_local_projectile(projectile);
        globals->local_projectile_history_valid_index[index] = valid;
        if (valid) globals->local_projectile_past[index] = *projectile;
    }
}

void interpolate_local_projectile_record(const local_projectile_data *past, const local_projectile_data *live, fixed f,
    local_projectile_data *result)
{
    *result = *live;
    if (f >= 65536) return;
    auto lerp_position = [f](world_distance a, world_distance b) {
        return world_distance(a + ((int64_t(b) - a) * f >> 16));
    };
    const world_point3d &p = past->location.position, &q = live->location.position;
    result->location.position = {lerp_position(p.x, q.x), lerp_position(p.y, q.y), lerp_position(p.z, q.z)};
    result->yaw = angle(past->yaw + ((int64_t(f) * signed_angular_difference(past->yaw, live->yaw)) >> 16));
    result->scale = lerp16(past->scale, live->scale, f);
    // The flags change over at the halfway point with the animation fields, so the drawn state
    // belongs wholly to one side.
    if (f <= 32767) {
        result->sequence_index = past->sequence_index;
        result->frame_index = past->frame_index;
        result->phase = past->phase;
        result->ticks_per_frame = past->ticks_per_frame;
        result->view_index = past->view_index;
        result->flags = past->flags;
        result->permutation_index = past->permutation_index;
        result->ticks_elapsed = past->ticks_elapsed;
    }
}

void interpolate_local_projectile_history()
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    if (!globals || local_projectile_data_globals.count == NONE) return;
    fixed f = interpolation.current_frame_lerp_fraction;
    for (int32_t index = 0; index < local_projectile_data_globals.count; ++index) {
        const local_projectile_data *projectile = get_local_projectile(index);
        if (!projectile) continue;
        if (globals->local_projectile_history_valid_index[index]) {
            interpolate_local_projectile_record(&globals->local_projectile_past[index], projectile, f,
                &globals->local_projectile_present[index]);
        } else {
            globals->local_projectile_present[index] = *projectile;
        }
    }
}

const local_projectile_data *get_drawn_local_projectile(int32_t projectile_index)
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    // An index outside the table goes to get_local_projectile, so the present array is never read
    // out of bounds.
    if (!globals || projectile_index < 0 || projectile_index >= MAXIMUM_LOCAL_PROJECTILES_PER_MAP)
        return get_local_projectile(projectile_index);
    return &globals->local_projectile_present[projectile_index];
}

// With interpolation on, the copy is as fresh as the last interpolate_object_history, which skips
// empty slots, so ask only for slots in use.
const object_data *get_drawn_object_data(int32_t object_index)
{
    motion_interpolation_globals *globals = interpolation.interpolation_globals;
    return globals ? &globals->object_present[object_index] : get_object_data(object_index);
}

} // namespace vesk
