// monster_targeting.h: which unit a unit attacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Search modes of closest_most_appropriate_target.
enum : int16_t {
    _closest_most_appropriate_target_periodic_scan,
    _closest_most_appropriate_target_target_died_scan,
    _closest_most_appropriate_target_second_target_died_scan,
    _closest_most_appropriate_target_becoming_idle_scan,
};

// Flags of try_and_switch_target_indexes.
enum : uint16_t {
    _switch_target_command_override_flag = 1,
    _switch_target_activate_adjacents_flag = 2,
    _switch_target_close_range_flag = 4,
    _switch_target_suppress_melee_attacks_flag = 8,
};

// The best target for a unit in one of four search modes, NONE for none.
int16_t closest_most_appropriate_target(int16_t monster_index, int16_t mode);
// Whether the unit now has the possible target (newly or already).
bool try_and_switch_target_indexes(int16_t monster_index, int16_t possible_target_monster_index, uint16_t flags);

} // namespace vesk
