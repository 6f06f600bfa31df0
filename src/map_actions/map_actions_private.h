// map_actions_private.h: what the map-action modules share among themselves.
#pragma once

#include <cstdint>

#include "map_actions/map_actions.h"
#include "world/random.h"

namespace vesk {

// The engine's part of the map's state, cleared at every map start with the rest of it.
struct map_action_engine_state {
    boolean debug;
    boolean initial_actions_activated;
    int16_t trigger_stack_size;
    int16_t trigger_stack[MAXIMUM_TRIGGER_STACK_SIZE];
};
// Null before the engine is started.
map_action_engine_state *get_map_action_engine_state();

// The script-logic procedures of the table.
uint32_t action_list_action_proc(int16_t action_index);
uint32_t delay_action_proc(int16_t action_index);
uint32_t lock_action_proc(int16_t action_index);
uint32_t mission_action_proc(int16_t action_index);
uint32_t endgame_action_proc(int16_t action_index);
uint32_t custom_endgame_action_proc(int16_t action_index);
uint32_t goal_action_proc(int16_t action_index);
uint32_t netgame_time_action_proc(int16_t action_index);
uint32_t game_type_action_proc(int16_t action_index);
uint32_t player_count_action_proc(int16_t action_index);
uint32_t custom_scoring_action_proc(int16_t action_index);
uint32_t math_action_proc(int16_t action_index);
uint32_t munger_action_proc(int16_t action_index);

// A chance roll of the logic procedures: one draw, passing below the chance's top byte (1.0 always passes).
inline bool roll_map_action_chance(int32_t chance, int32_t *roll)
{
    *roll = (vesk_random() >> 8) & 255;
    return *roll < int16_t(chance >> 8);
}

// Truncating division of map values, wrapping where the machine would trap: the least value over -1 is itself,
// its remainder 0. A divisor of 0 is the caller's to refuse first.
inline int64_t wrapping_quotient(int64_t dividend, int64_t divisor)
{
    return divisor == -1 ? int64_t(0 - uint64_t(dividend)) : dividend / divisor;
}
// The same in 32 bits, for the power ratios.
inline int32_t wrapping_quotient32(int32_t dividend, int32_t divisor)
{
    return int32_t(wrapping_quotient(dividend, divisor));
}
inline int64_t wrapping_remainder(int64_t dividend, int64_t divisor)
{
    return divisor == -1 ? 0 : dividend % divisor;
}

// Whether the action has the flag parameter (links followed, an empty one counts).
bool map_action_has_flag(int16_t action_index, field_tag field_name);

// Forgets the cached lookup: a new map starts game time and the change counter again at 0.
void reset_map_action_parameter_cache();

} // namespace vesk
