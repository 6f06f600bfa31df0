// sniffing.cpp: the tutorial watch: a "snif" action names the one input or command the player must give next; the
// watch lets that through and reports success to the action, swallows anything else and, after a grace period,
// reports errors to it at intervals.
//
// What the watch sees is the local player's own input and commands before they are recorded: no film and no peer
// carries them, and its reports and its draws from vesk_random change the game. So it runs only in a local game
// that is not being recorded (the training map); in every other game "snif" still reads its fields and answers
// as it would, but starts nothing, and input and commands pass untouched.

#include "map_actions/sniffing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/overhead_map.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "units/commands.h"
#include "units/formations.h"
#include "units/monster_commands.h"
#include "world/random.h"

namespace vesk {

namespace {

// Runs one test at a time on what the local player does next. sniffer_action_proc turns an
// action's fields into a new_sniffing_data, and toggle_sniffing copies that into sniffing_globals,
// the state the rest of the code shares. From then on handle_action_sniffing judges input and
// handle_command_sniffing judges commands; the range of test_case decides which of the two is
// awake. Their verdicts go through sniffing_success and sniffing_error, which report to the action
// and move the watch's flags and timer. initialize_sniffing_for_new_map has to come before any
// command test, for it supplies the buffer that commands are decoded in.
constexpr field_tag _sniffer_field_name_test_case = make_tag("case");
constexpr field_tag _sniffer_field_name_time_between_errors = make_tag("time");
constexpr field_tag _sniffer_field_name_delay_before_errors = make_tag("inde");
constexpr field_tag _sniffer_field_name_dont_clear_after_success = make_tag("nclr");
constexpr field_tag _sniffer_field_name_keep_reporting_errors_after_initial_success = make_tag("keep");

// The camera bits, the overhead map and pause: input without any of these and without a key is no answer.
constexpr uint32_t valid_action_flags = 0x3FFu | (1u << _toggle_overhead_map_bit) | (1u << _pause_game_bit);
constexpr int16_t MAXIMUM_INVALID_KEY_CODE = 15;

// There is one record for the whole program, so starting a second test overwrites the first, whose
// action then gets no more reports.
struct {
    uint32_t flags;
    vesk::command_header *command_header; // a private copy of the command under test, MAXIMUM_COMMAND_SIZE bytes
    int16_t internal_action_identifier;
    // Values outside 50 to 55 and 100 to 162 leave both handlers idle.
    int16_t test_case;
    int32_t next_possible_error_time; // NONE: at once
    int32_t time_between_errors_min;
    int32_t time_between_errors_delta;
} sniffing_globals;

int16_t sniffer_action_index()
{
    return action_identifier_to_action_index(sniffing_globals.internal_action_identifier);
}

// The already-successful flag is read before it is set at the end, so the action hears of its
// success once, even when "nclr" keeps the test running and more matches follow.
void sniffing_success()
{
    uint32_t &flags = sniffing_globals.flags;
    if (!(flags & _sniffing_already_successful_flag)) set_map_action_success(sniffer_action_index());
    if (flags & _sniffing_clear_after_success_flag) sniffing_globals.test_case = _no_test;
    // Without "keep" the errors end with the first success. A test that is still running goes on
    // swallowing wrong answers, but silently.
    if (!(flags & _sniffing_keep_reporting_errors_after_initial_success_flag)) flags &= ~_sniffing_report_errors_flag;
    flags |= _sniffing_already_successful_flag;
}

void sniffing_error()
{
    set_map_action_error(sniffer_action_index());
    // The wait is counted from this error. With the defaults of 150 and 0, an error at tick 1000
    // sets the time to 1150, and as the handlers compare strictly, the next can come at tick 1151.
    sniffing_globals.next_possible_error_time = game_.game_time + sniffing_globals.time_between_errors_min
        + vesk_random_share(sniffing_globals.time_between_errors_delta);
}

// The bits of the input that answer an input test.
uint32_t action_test_bits(int16_t test)
{
    // Each camera test takes two neighbouring bits, and either one is an answer: 3u << 4 is 0x30,
    // bits 4 and 5. The default of 0 matches no input.
    switch (test) {
    case _test_action_bring_up_overhead_map: return 1u << _toggle_overhead_map_bit;
    case _test_action_orbiting_camera: return 3u << 0;
    case _test_action_moving_camera_forwards_and_backwards: return 3u << 2;
    case _test_action_rotating_camera: return 3u << 4;
    case _test_action_panning_camera: return 3u << 6;
    case _test_action_zooming_camera: return 3u << 8;
    default: return 0;
    }
}

// Compares place by place, so the same units in another order count as different. {4, 7, 9}
// against {4, 7} is equal, as two places are compared, and an empty list equals any other.
bool identifier_lists_equal(const decoded_command &order)
{
    const int16_t count = std::min(order.monster_count, order.target_count);
    for (int16_t k = 0; k < count; ++k)
        if (order.monster_identifiers[k] != order.target_identifiers[k]) return false;
    return true;
}

bool special_ability_target(const decoded_command &order)
{
    if (order.header->verb != _command_target || !order.record) return false;
    const auto *record = static_cast<const command_target_data *>(order.record);
    return record->flags & (1 << _command_target_special_ability_bit);
}

int16_t general_type(const decoded_command &order)
{
    if (order.header->verb != _command_general || !order.record) return NONE;
    return static_cast<const command_general_data *>(order.record)->type;
}

// The formation of a movement order in formation, NONE for any other command.
int16_t movement_formation(const decoded_command &order)
{
    if (order.header->verb != _command_movement || !order.record) return NONE;
    const auto *record = static_cast<const command_movement_data *>(order.record);
    return (record->flags & (1 << _command_movement_formation_bit)) ? record->formation_index : int16_t(NONE);
}

bool command_meets_test(const decoded_command &order, int16_t test)
{
    const int8_t verb = order.header->verb;
    switch (test) {
    case _test_command_stop:
    case _test_command_scatter:
    case _test_command_retreat:
    case _test_command_special_ability:
    // Rests on the five tests standing in the same order as the general command types: test 102
    // asks for type 2. A value inserted into either enum would shift the match.
    case _test_command_guard: return general_type(order) == test - _test_command_stop;
    case _test_command_movement: return verb == _command_movement;
    case _test_command_target: return verb == _command_target;
    case _test_command_attack_location: return verb == _command_attack_location;
    case _test_command_pick_up: return verb == _command_pick_up;
    case _test_command_attacking:
        // Wider than the target test: a movement or a stop order is accepted as well.
        return verb == _command_target || verb == _command_movement || general_type(order) == _command_general_stop;
    case _test_command_special_ability_attack_reflexive:
        return special_ability_target(order) && identifier_lists_equal(order);
    case _test_command_special_ability_attack_nonreflexive:
        return special_ability_target(order) && !identifier_lists_equal(order);
    case _test_command_special_ability_attack_vs_anyone: return special_ability_target(order);
    case _test_command_movement_formation_loose_line: return movement_formation(order) == _formation_loose_line;
    case _test_command_movement_formation_vanguard: return movement_formation(order) == _formation_vanguard;
    case _test_command_movement_formation_any: return movement_formation(order) != NONE;
    default: return false;
    }
}

// A private copy of the command, bounded by its checked size and the buffer; the queued command is never decoded
// in place.
command_header *copy_command(const command_header *command, command_header *buffer)
{
    // A size below the header's is raised to it and one above the buffer's is cut. The copy is
    // given the corrected size, so the decoder works from the clamped number.
    const int32_t size = std::clamp<int32_t>(command->size, int32_t(sizeof(command_header)), MAXIMUM_COMMAND_SIZE);
    memcpy(buffer, command, size_t(size));
    buffer->size = int16_t(size);
    return buffer;
}

} // namespace

bool sniffing_allowed()
{
    return game_.type == _game_type_local && !game_is_being_recorded();
}

// A buffer that was not disposed of is reused. If the allocation fails the pointer stays null, and
// handle_command_sniffing then lets commands through unjudged.
void initialize_sniffing_for_new_map()
{
    sniffing_globals.test_case = _no_test;
    sniffing_globals.flags = 0;
    if (sniffing_globals.command_header) return;
    sniffing_globals.command_header = static_cast<command_header *>(malloc(MAXIMUM_COMMAND_SIZE));
    if (!sniffing_globals.command_header) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for command header",
            int(MAXIMUM_COMMAND_SIZE));
    }
}

void dispose_sniffing_from_old_map()
{
    free(sniffing_globals.command_header);
    sniffing_globals.command_header = nullptr;
    sniffing_globals.test_case = _no_test;
}

// The result is true only for case 1 with the map shown. Starting a watch also returns false,
// because its success comes later, through sniffing_success.
bool toggle_sniffing(const new_sniffing_data *data)
{
    if (!sniffing_allowed()) return false;
    // Answered before anything is stored, so a watch already running keeps its test.
    if (data->test_case == _test_overhead_map_is_visible) return get_overhead_map_state();
    sniffing_globals.test_case = data->test_case;
    sniffing_globals.internal_action_identifier = data->action_identifier;
    sniffing_globals.time_between_errors_min = data->time_between_errors_min;
    sniffing_globals.time_between_errors_delta = data->time_between_errors_delta;
    // Assigned, not merged: an already-successful flag left over from the previous test would keep
    // this action from being told of its success.
    sniffing_globals.flags = data->flags | _sniffing_report_errors_flag;
    sniffing_globals.next_possible_error_time = game_.game_time + data->initial_delay_before_errors;
    return false;
}

uint32_t sniffer_action_proc(int16_t action_index)
{
    int32_t test;
    if (!get_indexed_long_integer_parameter(action_index, _sniffer_field_name_test_case, _parameter_integer, &test,
            0)) {
        map_action_debug(action_index, "missing test case");
        return 0;
    }
    new_sniffing_data data = {0, get_map_action_identifier(action_index), int16_t(test),
        DEFAULT_INITIAL_DELAY_BEFORE_ERRORS, DEFAULT_TIME_BETWEEN_ERRORS_MIN, DEFAULT_TIME_BETWEEN_ERRORS_DELTA};
    // Both numbers are taken or neither: unless "time" holds exactly two values, the defaults of
    // 150 and 0 stand.
    map_action_parameter times;
    if (get_map_action_parameter(&times, action_index, 0, _sniffer_field_name_time_between_errors, _parameter_integer)
        && times.count == 2) {
        get_indexed_long_integer_parameter(action_index, _sniffer_field_name_time_between_errors, _parameter_integer,
            &data.time_between_errors_min, 0);
        get_indexed_long_integer_parameter(action_index, _sniffer_field_name_time_between_errors, _parameter_integer,
            &data.time_between_errors_delta, 1);
    }
    get_indexed_long_integer_parameter(action_index, _sniffer_field_name_delay_before_errors, _parameter_integer,
        &data.initial_delay_before_errors, 0);
    if (!map_action_has_flag(action_index, _sniffer_field_name_dont_clear_after_success))
        data.flags |= _sniffing_clear_after_success_flag;
    if (map_action_has_flag(action_index, _sniffer_field_name_keep_reporting_errors_after_initial_success))
        data.flags |= _sniffing_keep_reporting_errors_after_initial_success_flag;
    return toggle_sniffing(&data) ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
}

void handle_action_sniffing(action_data *action)
{
    const int16_t test = sniffing_globals.test_case;
    if (test < FIRST_ACTION_TEST || test >= LAST_ACTION_TEST || !sniffing_allowed()) return;
    const uint32_t bits = action->flags[0];
    const bool key = action->key_code != NONE
        && !(action->key_code >= 0 && action->key_code <= MAXIMUM_INVALID_KEY_CODE);
    // Input that says nothing is passed on and draws no error, so a player who does nothing is not
    // reported.
    if (!(bits & valid_action_flags) && !key) return;
    // One matching bit is enough, and the whole input then goes through, other bits included.
    if (bits & action_test_bits(test)) {
        sniffing_success();
        return;
    }
    if ((sniffing_globals.flags & _sniffing_report_errors_flag)
        && game_.game_time > sniffing_globals.next_possible_error_time) {
        sniffing_error();
    }
    // Done even when the error itself was held back by the grace period or the interval. The key
    // fields are then set to NONE, because the zeros memset leaves do not mean "no key".
    memset(action, 0, sizeof(*action));
    action->ascii_code = NONE;
    action->key_code = NONE;
}

// Returns true when the command may go on and false when it is swallowed. The command itself is
// not changed.
bool handle_command_sniffing(command_header *command)
{
    const int16_t test = sniffing_globals.test_case;
    if (test < FIRST_COMMAND_TEST || test >= LAST_COMMAND_TEST || !sniffing_allowed()) return true;
    if (!sniffing_globals.command_header) return true;
    command_header *copy = copy_command(command, sniffing_globals.command_header);
    // These two pass unjudged, so they neither meet a test nor count as errors.
    if (copy->verb == _command_null || copy->verb == _command_sync) return true;
    decoded_command order;
    // A command that cannot be decoded is treated like a wrong answer.
    if (decode_monster_command(copy, &order) && command_meets_test(order, test)) {
        sniffing_success();
        return true;
    }
    const int32_t next = sniffing_globals.next_possible_error_time;
    if ((sniffing_globals.flags & _sniffing_report_errors_flag) && (next == NONE || next < game_.game_time))
        sniffing_error();
    return false;
}

// Decodes in a buffer of its own, so it works without a running watch and leaves the watch's copy
// alone. A command that is not a special-ability target gives false, whichever value of reflexive
// is asked for.
bool test_special_ability_target_command(const command_header *header, bool reflexive)
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *copy = copy_command(header, reinterpret_cast<command_header *>(buffer));
    decoded_command order;
    if (!decode_monster_command(copy, &order) || !special_ability_target(order)) return false;
    return identifier_lists_equal(order) == reflexive;
}

int16_t get_sniffing_test_case()
{
    return sniffing_globals.test_case;
}

uint32_t get_sniffing_flags()
{
    return sniffing_globals.flags;
}

int32_t get_sniffing_next_possible_error_time()
{
    return sniffing_globals.next_possible_error_time;
}

} // namespace vesk
