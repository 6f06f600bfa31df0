// sniffing_test.cpp: the tutorial watch: which input and commands pass each test, success reported once, the
// pacing of errors, and a watch that starts nothing outside a local game that is not recorded.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map_actions/sniffing.h"
#include "spatial_field_fixture.h"
#include "support/map_action_results.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Feeds input and commands to the tutorial watch and checks what it lets through. sniff() makes a
// "snif" action and runs its procedure, which sets the one current test; handle_action_sniffing
// and handle_command_sniffing then judge whatever is fed to them against it. The outcome shows in
// three places: the input or return value, the succeeded flag of the action, and the active flag
// of a watcher action that errors set off. Time moves only when a test changes game_.game_time,
// and draws of the random generator are counted from zero in each test.
constexpr world_distance CELL = 512;

// Owns a copy of one command, so the command outlives the queue entry it was taken from. The
// pointer from header() leads into the vector and holds only while the vector is neither resized
// nor destroyed.
struct command_bytes {
    std::vector<byte> bytes;
    command_header *header() { return reinterpret_cast<command_header *>(bytes.data()); }
};

// Global because the draw hook is a plain function without a context argument, so it cannot reach
// a member of the fixture.
int draws = 0;
void count_draw()
{
    ++draws;
}

class sniffing_tests : public test::spatial_field_fixture {
protected:
    // start_field sets the game time back to 0 and starts the map actions anew, so the local game
    // type, the time of 1000 and the watch itself have to come after it. The draw hook goes in
    // last, which leaves the draws made while placing the soldiers out of the count.
    void SetUp() override
    {
        spatial_field_fixture::SetUp();
        const std::vector<soldier_at> soldiers = {{0, 0, 4 * CELL, 4 * CELL}, {0, 0, 6 * CELL, 4 * CELL}};
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, soldiers));
        game_.type = _game_type_local;
        game_.game_time = 1000;
        get_map_action_engine_state()->debug = true;
        initialize_sniffing_for_new_map();
        draws = 0;
        set_vesk_random_draw_hook(count_draw);
    }
    // Undoes SetUp from its end: the hook first, then the watch, and the map beneath them last.
    void TearDown() override
    {
        set_vesk_random_draw_hook(nullptr);
        dispose_sniffing_from_old_map();
        spatial_field_fixture::TearDown();
    }
    // A "snif" of the case with the rows given, run; its slot (with a watcher of its errors).
    int16_t sniff(int32_t test, std::vector<content_map_action_parameter> rows = {})
    {
        // The test number goes in as the "case" row and the caller's rows follow it. The watcher
        // of errors is attached before the procedure runs, so no error can come before there is
        // something to record it. The procedure is called directly, without a script pass.
        content_map_action made;
        made.tag = make_tag("snif");
        made.parameters = {content_long_parameter(make_tag("case"), _parameter_integer, {test})};
        made.parameters.insert(made.parameters.end(), rows.begin(), rows.end());
        const int16_t action = make_action(made);
        test::watch_map_action_results(action);
        EXPECT_EQ(sniffer_action_proc(action), 0u);
        return action;
    }
    // Without a key both codes are NONE; with one, the character is 'a' whatever the key code, so
    // the rows differ by key code and bits alone.
    static action_data input(uint32_t bits, int16_t key_code = NONE)
    {
        action_data action = {};
        action.flags[0] = bits;
        action.ascii_code = key_code == NONE ? NONE : 'a';
        action.key_code = key_code;
        return action;
    }
    // Whether the input went through untouched.
    static bool passes(action_data action)
    {
        // The parameter is already a copy, so the caller's input can be used again; a swallowed
        // input shows as any changed byte of the structure.
        const action_data before = action;
        handle_action_sniffing(&action);
        return memcmp(&before, &action, sizeof(action)) == 0;
    }
    // The watcher stays active once an error has set it off. Until this clears it, error_raised()
    // would go on reporting the old error.
    static void clear_error(int16_t action)
    {
        get_map_action(test::map_action_error_watcher(action))->flags &= ~uint32_t(_map_action_is_active_flag);
    }
    static bool error_raised(int16_t action)
    {
        const map_action *watcher = get_map_action(test::map_action_error_watcher(action));
        return watcher && (watcher->flags & _map_action_is_active_flag);
    }
    static bool succeeded(int16_t action) { return get_map_action(action)->flags & _map_action_succeeded_flag; }

    // The command as the local player's feed would take it off the outgoing queue.
    static command_bytes take_outgoing()
    {
        // The queue hands back a pointer to its own entry, so the time and player are stamped
        // there first and then `size` bytes are copied out. On an empty queue the expectation
        // fails and the command comes back with no bytes.
        command_bytes command;
        command_header *queued = dequeue_outgoing_command();
        EXPECT_NE(queued, nullptr);
        if (!queued) return command;
        queued->time = game_.game_time;
        queued->player_index = 0;
        command.bytes.assign(reinterpret_cast<byte *>(queued), reinterpret_cast<byte *>(queued) + queued->size);
        return command;
    }
    // This helper and the next two go through the regular command handlers and take the result off
    // the queue at once, so the queue holds nothing of theirs when the next command is made.
    command_bytes general(int16_t type)
    {
        command_general_data data = {0, type};
        handle_general_command(NONE, &data, 1, &slots[0]);
        return take_outgoing();
    }
    // Both lists hold unit slots, not identifiers. Passing the same list twice makes units act on
    // themselves, and an empty target list is allowed.
    command_bytes target(int16_t flags, std::vector<int16_t> aggressors, std::vector<int16_t> targets)
    {
        command_target_data data = {flags};
        handle_target_command(NONE, &data, int16_t(aggressors.size()), aggressors.data(), int16_t(targets.size()),
            targets.data());
        return take_outgoing();
    }
    // Always one unit and one waypoint. The formation counts only with bit 3 of the flags: under
    // test 162, formation 8 passes with 1 << 3 and fails with flags 0.
    command_bytes movement(int16_t flags, int16_t formation)
    {
        command_movement_data data = {flags, formation, 0, 0};
        const world_point2d waypoint = {10 * CELL, 10 * CELL};
        handle_movement_command(NONE, &data, 1, &slots[0], 1, &waypoint);
        return take_outgoing();
    }
    // The builder writes into a buffer of the largest command size, which is then cut to the size
    // the header states. Shrinking a vector does not move its bytes, so the header stays readable.
    static command_bytes built(command_header *(*build)(void *))
    {
        command_bytes command;
        command.bytes.resize(MAXIMUM_COMMAND_SIZE);
        command_header *header = build(command.bytes.data());
        command.bytes.resize(size_t(header->size));
        return command;
    }
};

TEST_F(sniffing_tests, input_passes_when_it_answers_the_test_or_is_no_answer_at_all)
{
    const int16_t action = sniff(_test_action_rotating_camera);
    EXPECT_EQ(get_sniffing_test_case(), _test_action_rotating_camera);
    // The order matters: "yaw right" answers the test and clears it, so it has to stand last. Any
    // row after it would pass whatever its input. The rows before it show that passing is not the
    // same as succeeding, since the test is still running when they have gone through.
    struct row {
        const char *name;
        action_data input;
        bool passes;
    } rows[] = {
        {"nothing", input(0), true},
        {"key code 5, no bits", input(0, 5), true},
        {"key code 40, no bits", input(0, 40), false},
        {"orbit left", input(1u << 0), false},
        {"pause", input(1u << 31), false},
        {"a bit outside the watched ones", input(1u << 12), true},
        {"yaw right", input(1u << 5), true},
    };
    for (const row &r : rows) EXPECT_EQ(passes(r.input), r.passes) << r.name;
    EXPECT_TRUE(succeeded(action));
    EXPECT_EQ(get_sniffing_test_case(), _no_test) << "cleared after its success";

    // passes() changes only its own copy, so a separate input is needed to see which fields are
    // wiped. The watch is started again because the success above cleared it.
    action_data swallowed = input(0, 40);
    sniff(_test_action_rotating_camera);
    handle_action_sniffing(&swallowed);
    EXPECT_EQ(swallowed.key_code, NONE);
    EXPECT_EQ(swallowed.ascii_code, NONE);
    EXPECT_EQ(swallowed.flags[0], 0u);
}

TEST_F(sniffing_tests, a_zoom_succeeds_once_and_keep_goes_on_reporting_errors)
{
    const int16_t cleared = sniff(_test_action_zooming_camera);
    EXPECT_TRUE(passes(input(1u << 8)));
    EXPECT_TRUE(succeeded(cleared));
    EXPECT_TRUE(passes(input(1u << 0))) << "the test is over: input is free";

    // Opened after the first watch has succeeded, so that the count of "succeeded" below covers
    // the second watch alone.
    test::log_capture log;
    // With "nclr" the test stays current after its success, so the second right input is judged
    // too, yet it must not be reported again. With "keep" errors go on as well.
    const int16_t kept = sniff(_test_action_zooming_camera,
        {content_flag_parameter(make_tag("nclr")), content_flag_parameter(make_tag("keep"))});
    EXPECT_TRUE(passes(input(1u << 9)));
    EXPECT_TRUE(passes(input(1u << 8)));
    EXPECT_EQ(get_sniffing_test_case(), _test_action_zooming_camera);
    // No "inde" row is given here; 151 ticks after the start is late enough for a wrong input to
    // raise an error.
    game_.game_time += 151;
    EXPECT_FALSE(passes(input(1u << 0)));
    EXPECT_TRUE(error_raised(kept)) << "errors after the success, with keep";
    const std::string text = log.text();
    size_t successes = 0;
    for (size_t at = text.find("succeeded"); at != std::string::npos; at = text.find("succeeded", at + 1)) ++successes;
    EXPECT_EQ(successes, 1u);

    // Without keep the first success stops the errors.
    const int16_t quiet = sniff(_test_action_zooming_camera, {content_flag_parameter(make_tag("nclr"))});
    // The test is still current because of "nclr", so the wrong input below is swallowed, but even
    // 1000 ticks later it raises no error.
    EXPECT_TRUE(passes(input(1u << 8)));
    game_.game_time += 1000;
    EXPECT_FALSE(passes(input(1u << 0)));
    EXPECT_FALSE(error_raised(quiet));
}

TEST_F(sniffing_tests, errors_wait_for_the_initial_delay_and_are_spaced_by_time)
{
    const int16_t action = sniff(_test_action_panning_camera,
        {content_long_parameter(make_tag("inde"), _parameter_integer, {300}),
            content_long_parameter(make_tag("time"), _parameter_integer, {90, 60})});
    const int32_t start = game_.game_time;
    // The end of the delay still belongs to it: with "inde" at 300 and a start at 1000, a wrong
    // input at 1300 is swallowed in silence and 1301 is the first tick that can raise an error.
    for (int32_t t : {0, 150, 299, 300}) {
        game_.game_time = start + t;
        EXPECT_FALSE(passes(input(1u << 0)));
        EXPECT_FALSE(error_raised(action)) << t;
    }
    // Swallowing input during the delay takes no random number, so the count below starts from
    // zero.
    EXPECT_EQ(draws, 0);
    for (int k = 0; k < 20; ++k) {
        // Steps one tick at a time until the error comes. 200 steps are more than the longest gap
        // of 149, so running out of them means that the error failed to come.
        for (int t = 0; t < 200 && !error_raised(action); ++t) {
            game_.game_time += 1;
            ASSERT_FALSE(passes(input(1u << 0)));
        }
        ASSERT_TRUE(error_raised(action));
        // Read at the tick of the error, when the next time has just been chosen. "time" gives the
        // shortest gap and the width of the spread: 90 plus a draw from 0 to 59 makes 90 to 149.
        const int32_t gap = get_sniffing_next_possible_error_time() - game_.game_time;
        EXPECT_GE(gap, 90);
        EXPECT_LE(gap, 149);
        clear_error(action);
    }
    EXPECT_EQ(draws, 20) << "one draw per error";
}

TEST_F(sniffing_tests, commands_pass_when_they_meet_the_test)
{
    const std::vector<int16_t> one = {slots[0]}, other = {slots[1]};
    // The commands are made while the table is being filled, before any watch of this test starts,
    // so making them is not itself judged. Each name begins with the number of the test in force.
    // Target flag 2 marks the use of the special ability.
    struct row {
        const char *name;
        int16_t test;
        command_bytes command;
        bool passes;
    } rows[] = {
        {"150, ability on itself", _test_command_special_ability_attack_reflexive, target(2, one, one), true},
        {"151, ability on itself", _test_command_special_ability_attack_nonreflexive, target(2, one, one), false},
        {"151, ability on another", _test_command_special_ability_attack_nonreflexive, target(2, one, other), true},
        {"152, without the ability flag", _test_command_special_ability_attack_vs_anyone, target(0, one, other), false},
        {"109, stop", _test_command_attacking, general(_command_general_stop), true},
        {"109, scatter", _test_command_attacking, general(_command_general_scatter), false},
        {"109, movement", _test_command_attacking, movement(0, 0), true},
        {"101, scatter", _test_command_scatter, general(_command_general_scatter), true},
        {"160, loose line", _test_command_movement_formation_loose_line, movement(1 << 3, 2), true},
        {"161, loose line", _test_command_movement_formation_vanguard, movement(1 << 3, 2), false},
        {"162, no formation flag", _test_command_movement_formation_any, movement(0, 8), false},
        {"162, vanguard", _test_command_movement_formation_any, movement(1 << 3, 8), true},
        {"130, stop", 130, general(_command_general_stop), false},
        {"130, null", 130, built(build_null_command), true},
        {"130, sync", 130, built(build_sync_command), true},
    };
    // A row that passes may clear the test and one that fails leaves it current, so each row
    // starts its own watch.
    for (row &r : rows) {
        sniff(r.test);
        const std::vector<byte> before = r.command.bytes;
        EXPECT_EQ(handle_command_sniffing(r.command.header()), r.passes) << r.name;
        EXPECT_EQ(r.command.bytes, before) << r.name << ": the queued command is never decoded in place";
    }
    // Asks for the reflexive form directly, where the targets have to be the aggressors
    // themselves. The temporary command lives to the end of the full expression, so its header is
    // valid during the call.
    EXPECT_TRUE(test_special_ability_target_command(target(2, one, one).header(), true));
    EXPECT_FALSE(test_special_ability_target_command(target(2, one, other).header(), true));
    EXPECT_TRUE(test_special_ability_target_command(target(2, one, {}).header(), true)) << "an empty list equals";
}

TEST_F(sniffing_tests, no_test_starts_outside_an_unrecorded_local_game)
{
    for (int16_t type : {_game_type_networked, _game_type_replay, _game_type_demo}) {
        initialize_sniffing_for_new_map();
        game_.type = type;
        // A delay of 0 and the 500 ticks below rule out the initial wait as the reason for the
        // missing error; the game type alone is left.
        const int16_t action = sniff(_test_action_zooming_camera,
            {content_long_parameter(make_tag("inde"), _parameter_integer, {0})});
        EXPECT_EQ(get_sniffing_test_case(), _no_test) << type;
        game_.game_time += 500;
        EXPECT_TRUE(passes(input(1u << 0, 40))) << type;
        // A stop does not answer the scatter test, so it would be refused if that test had
        // started.
        command_bytes stop = general(_command_general_stop);
        sniff(_test_command_scatter);
        EXPECT_TRUE(handle_command_sniffing(stop.header())) << type;
        EXPECT_FALSE(error_raised(action)) << type;
        EXPECT_EQ(draws, 0) << type;
        // toggle_sniffing is called here without the action's procedure, and it must refuse by
        // itself in these game types.
        const new_sniffing_data overhead_map = {0, get_map_action_identifier(action), _test_overhead_map_is_visible, 0,
            0, 0};
        EXPECT_FALSE(toggle_sniffing(&overhead_map)) << type;
    }
}

} // namespace
} // namespace vesk
