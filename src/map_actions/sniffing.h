// sniffing.h: the tutorial watch: one expected input or command of the local player, reported to a "snif" action.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct command_header;

enum test_case : int16_t {
    _no_test = 0,
    _test_overhead_map_is_visible = 1,

    FIRST_ACTION_TEST = 50,
    _test_action_bring_up_overhead_map = FIRST_ACTION_TEST,
    _test_action_orbiting_camera,
    _test_action_moving_camera_forwards_and_backwards,
    _test_action_rotating_camera,
    _test_action_panning_camera,
    _test_action_zooming_camera,
    LAST_ACTION_TEST,

    FIRST_COMMAND_TEST = 100,
    _test_command_stop = FIRST_COMMAND_TEST,
    _test_command_scatter,
    _test_command_retreat,
    _test_command_special_ability,
    _test_command_guard,
    _test_command_movement,
    _test_command_target,
    _test_command_attack_location,
    _test_command_pick_up,
    _test_command_attacking,

    _test_command_special_ability_attack_reflexive = 150,
    _test_command_special_ability_attack_nonreflexive,
    _test_command_special_ability_attack_vs_anyone,

    _test_command_movement_formation_loose_line = 160,
    _test_command_movement_formation_vanguard,
    _test_command_movement_formation_any,
    LAST_COMMAND_TEST,
};
static_assert(LAST_ACTION_TEST == 56 && LAST_COMMAND_TEST == 163);

enum : uint32_t {
    _sniffing_clear_after_success_bit,
    _sniffing_keep_reporting_errors_after_initial_success_bit,
    _sniffing_already_successful_bit,
    _sniffing_report_errors_bit,
    NUMBER_OF_SNIFFING_FLAGS,

    _sniffing_clear_after_success_flag = 1u << _sniffing_clear_after_success_bit,
    _sniffing_keep_reporting_errors_after_initial_success_flag = 1u
        << _sniffing_keep_reporting_errors_after_initial_success_bit,
    _sniffing_already_successful_flag = 1u << _sniffing_already_successful_bit,
    _sniffing_report_errors_flag = 1u << _sniffing_report_errors_bit,
};

inline constexpr int32_t DEFAULT_INITIAL_DELAY_BEFORE_ERRORS = 150;
inline constexpr int32_t DEFAULT_TIME_BETWEEN_ERRORS_MIN = 150;
inline constexpr int32_t DEFAULT_TIME_BETWEEN_ERRORS_DELTA = 0;

struct new_sniffing_data {
    uint32_t flags;
    int16_t action_identifier;
    int16_t test_case;
    int32_t initial_delay_before_errors;
    int32_t time_between_errors_min;
    int32_t time_between_errors_delta;
};

// The watch reads the local player's input and commands, which no film or peer carries: it runs only in a local
// game that is not being recorded. Anywhere else no test starts, and input and commands pass untouched.
bool sniffing_allowed();

// Starts the test (case 0 stops the watch); for case 1 only answers whether the overhead map is fully shown.
bool toggle_sniffing(const new_sniffing_data *data);
uint32_t sniffer_action_proc(int16_t action_index);
// A target command with the special-ability flag whose aggressors equal its targets (reflexive) or differ; the
// lists are compared over the shorter one's length.
bool test_special_ability_target_command(const command_header *header, bool reflexive);

// Read-outs for tests.
int16_t get_sniffing_test_case();
uint32_t get_sniffing_flags();
int32_t get_sniffing_next_possible_error_time();

} // namespace vesk
