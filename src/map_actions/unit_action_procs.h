// unit_action_procs.h: the procedures through which a script orders, tests, queries and finds units.
#pragma once

#include <cstdint>

#include "map_actions/map_actions.h"

namespace vesk {

// The attack's flag that has the attackers use their special ability (the four characters s, p, e, c).
inline constexpr field_tag ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME = 0x73706563;

// Orders: attack, a general command, movement, picking up.
uint32_t attack_command_action_proc(int16_t action_index);
uint32_t general_command_action_proc(int16_t action_index);
uint32_t movement_command_action_proc(int16_t action_index);
uint32_t pick_up_object_action_proc(int16_t action_index);
// Tests and queries of units.
uint32_t test_units_action_proc(int16_t action_index);
uint32_t query_units_action_proc(int16_t action_index);
// Who stands where: the geometry filter.
uint32_t geometry_filter_action_proc(int16_t action_index);

} // namespace vesk
