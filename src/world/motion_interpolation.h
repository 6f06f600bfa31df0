// motion_interpolation.h: the copies of objects that frames draw between game ticks, and the game-speed-aware
// interpolation clock. Presentation only: nothing here writes the live table.
#pragma once

#include <cstdint>

#include "world/local_projectiles.h"
#include "world/objects.h"

namespace vesk {

struct lerp_logic_state {
    int32_t state_identifier;
    float lerp_start;
    float lerp_fraction;
    uint32_t lerp_begin_time;
    uint32_t lerp_end_time;
    short_fixed speed;
    int16_t padding;
};

void initialize_motion_interpolation_for_new_map();
void dispose_motion_interpolation_from_old_map();
void record_object_history();
void begin_motion_interpolated_frame();
void interpolate_object_history();
float game_speed_aware_lerp_logic(lerp_logic_state *state, int32_t current_interval_identifier,
    float current_interval_length_in_ticks);
bool valid_object(const object_data *object);
// 0..65536 through the current tick; 0 without interpolation.
fixed get_current_frame_lerp_fraction();
// The copy to draw of a slot: the interpolated one when interpolation is on, else the live record.
const object_data *get_drawn_object_data(int32_t object_index);
bool motion_interpolation_enabled();
// A new occupant of a slot is never interpolated from the previous one.
void clear_object_history_valid(int32_t object_index);
// The same for local projectiles: recorded just before they advance in a frame, interpolated right after.
bool valid_local_projectile(const local_projectile_data *projectile);
void clear_local_projectile_history_valid(int32_t projectile_index);
void record_local_projectile_history();
void interpolate_local_projectile_history();
// The copy to draw of a local projectile slot.
const local_projectile_data *get_drawn_local_projectile(int32_t projectile_index);
void interpolate_local_projectile_record(const local_projectile_data *past, const local_projectile_data *live, fixed f,
    local_projectile_data *result);

// Test seams: compiled in for the tests, not used by the game.
// The millisecond clock the frame clock reads; tests put their own in its place (null restores the machine's).
using lerp_clock_proc = uint32_t (*)();
void set_motion_interpolation_clock(lerp_clock_proc clock);
// One step of interpolation between a past and a live record at fraction f (0..65536); exposed for tests.
void interpolate_object_record(const object_data *past, const object_data *live, fixed f, object_data *result);

} // namespace vesk
