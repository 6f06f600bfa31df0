// presentation_action_procs.h: what a script shows and says; the overhead-text step is shared with unit control.
#pragma once

#include <cstdint>

#include "world/world.h"

namespace vesk {

// The local procedures of the table: each changes only what the local player sees and hears.
uint32_t ingame_fade_action_proc(int16_t action_index);
uint32_t local_projectile_group_action_proc(int16_t action_index);
uint32_t sound_action_proc(int16_t action_index);
uint32_t ambient_sound_action_proc(int16_t action_index);
uint32_t unit_indicators_action_proc(int16_t action_index);
uint32_t observer_movement_action_proc(int16_t action_index);

// A time in fixed seconds as game ticks, the fraction dropped.
inline int32_t fixed_seconds_to_ticks(fixed seconds)
{
    return int32_t((int64_t(seconds) * 30) >> 16);
}

// Applies the action's overhead-text parameters ("otxt", "otsi", "otft", "otim", "otcl", "otsh") to the units.
void overhead_text_action_proc(int16_t action_index, const int16_t *unit_indexes, int16_t unit_count);

// The scripted camera's movement, as the last "obmo" that moved it set it up. Zero at program start and kept
// across maps: after a movement has ended its per-tick step does nothing.
struct observer_action_globals_data {
    world_point2d origin;
    world_point2d destination;
    angle original_facing;
    angle final_facing;
    fixed origin_zoom_factor;
    fixed destination_zoom_factor;
    int16_t interpolant_count;
    int16_t current_interpolant; // interpolant_count + 1 once the movement is over
    boolean dont_return_control;
};
const observer_action_globals_data *get_observer_action_globals();
// Prepares a movement of the camera from where it is to the destination and facing, read with the action's "line",
// "angu", "time" and "maxz".
void setup_camera_movement(int16_t action_index, const world_point2d *destination, angle facing);

} // namespace vesk
