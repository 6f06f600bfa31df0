// command_execution_test.cpp: what the executor does with each command at its tick: the planning phase, late
// ticks, sync checks, dropped players and their captains, chat and its privacy, sketches, trades, alliances,
// presets, forced ends, and which units a player's order reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_map.h"
#include "interface/selection.h"
#include "sound/game_sounds.h"
#include "support/log_capture.h"
#include "support/orders_fixture.h"
#include "units/alliances.h"
#include "units/unit_definitions.h"

namespace vesk {
namespace {

using test::joining_player;
using test::log_capture;

// Feeds commands to the executor and compares what they change in units, teams, console, sounds
// and sketches. A builder queues an outgoing command; the fixture's run takes it, stamps the
// sender and the tick on it, moves it to the incoming queue and executes that queue at a chosen
// tick. Drops and forced ends are built in a local buffer and enter the incoming queue directly.
// start_three must come first, since it fills the player indexes and hands out the four units.
// Tests freely overwrite the global game and player state.
int occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// Three players: the local one (identity 1) captains team 0 with a teammate (identity 3); identity 2 alone on team
// 1. Team 0 has two units of its captain and one of the teammate, team 1 one unit.
class command_execution : public test::orders_fixture {
protected:
    void SetUp() override
    {
        orders_fixture::SetUp();
        // Tests change the local player's index, team and captaincy directly, so the whole
        // structure is kept here and put back in TearDown.
        saved_players = player_globals;
        reset_queued_game_sounds();
        erase_sketch_points(false);
        // The console shows lines only while a map has started it.
        dispose_console_from_old_map();
        initialize_console_for_new_map();
    }
    void TearDown() override
    {
        dispose_console_from_old_map();
        player_globals = saved_players;
        orders_fixture::TearDown();
    }

    // Starts the map with three units on the first side and one on the second, then the players,
    // then the ownership. Tests may call it again to start over, or pass another gameplay version
    // to see rules that depend on it.
    void start_three(int32_t version = GAMEPLAY_VERSION_180)
    {
        ASSERT_TRUE(start_sides({{4096, 4096}, {5120, 4096}, {6144, 4096}}, {{8192, 8192}}, version));
        players->build({joining_player(1, 0), joining_player(2, 1), joining_player(3, 0, 1)}, 0);
        // Indexes are looked up by identity, so tests do not rely on the order in which the
        // players were given.
        captain = player_identifier_to_player_index(1);
        enemy = player_identifier_to_player_index(2);
        teammate = player_identifier_to_player_index(3);
        ASSERT_EQ(local_player_index(), captain);
        ASSERT_EQ(get_team_data(0)->captain_player_index, captain);
        ASSERT_EQ(get_player_data(teammate)->team_index, 0);
        // The teammate joined after the palette was resolved: it gets its own copy of the kind as a map start gives.
        ASSERT_NE(customize_unit_definition_for_player(test::unit_kind_tag(0), teammate), NONE);
        own(units[0], captain);
        own(units[1], captain);
        own(units[2], teammate);
        own(units[3], enemy);
    }
    // Sets the player and the team together, because the right to command a unit depends on both.
    // The team comes from the player's record, so the players must have been built before.
    static void own(int16_t slot, int16_t player_index)
    {
        unit(slot)->owner_player_index = int8_t(player_index);
        unit(slot)->owner_team_index = int8_t(get_player_data(player_index)->team_index);
    }
    // Runs what the last builder queued, as that player's, at that tick.
    static void run(int16_t player_index, int32_t time = 0, int32_t now = 0)
    {
        // Each call handles one command, so a builder must have queued one just before. If it
        // queued nothing, the null check fails here.
        command_header *command = dequeue_outgoing_command();
        ASSERT_NE(command, nullptr);
        // The sender and the tick are overwritten, which lets a test send as any player or as
        // NONE. A time below now makes the command late, and one above now makes it wait in the
        // queue.
        command->player_index = int8_t(player_index);
        command->time = time;
        ASSERT_TRUE(queue_incoming_command(command));
        execute_monster_commands(now);
    }
    // Sends the given units to a single target as one player's order. The units need not belong to
    // that player, which is how the tests probe who may command what.
    void order(int16_t player_index, std::vector<int16_t> slots)
    {
        world_point2d target = {7000, 7000};
        command_movement_data movement = {};
        handle_movement_command(NONE, &movement, int16_t(slots.size()), slots.data(), 1, &target);
        run(player_index);
    }
    void chat(int16_t player_index, const char *text, bool whisper)
    {
        // The flags field holds a mask, so the bit's number is shifted into place; an open message
        // has no flag set.
        command_chat_data data = {int16_t(whisper ? 1 << _command_chat_private_bit : 0)};
        queue_chat_command(&data, text);
        run(player_index);
    }
    // cprintf ends each line with a carriage return.
    static std::string without_carriage_return(std::string text)
    {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }
    static std::vector<std::string> console_lines()
    {
        cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
        int16_t count = 0;
        save_cached_console_text(lines, &count);
        std::vector<std::string> texts;
        for (int16_t i = 0; i < count; ++i) texts.emplace_back(without_carriage_return(lines[i].text));
        return texts;
    }
    // Compares whole lines, so a text that is only part of a longer line does not count.
    static bool console_has(const std::string &text)
    {
        for (const std::string &line : console_lines())
            if (line == text) return true;
        return false;
    }
    static std::vector<int16_t> sounds()
    {
        int16_t queued[64];
        int32_t count = get_queued_game_sounds(queued, 64);
        return {queued, queued + std::min(count, 64)};
    }
    // order gives one target, so a unit that obeyed has exactly one waypoint. The unit must have
    // had none before for this to prove anything.
    static bool ordered(int16_t slot) { return unit(slot)->waypoint_count == 1; }

    player_globals_data saved_players = {};
    int16_t captain = NONE, enemy = NONE, teammate = NONE;
};

TEST_F(command_execution, the_planning_phase_skips_orders_and_runs_chat_sketches_trades_and_alliances)
{
    start_three();
    game_.time_state = _game_time_pregame;
    game_.option_flags |= _game_option_allow_unit_trading_flag | _game_option_allow_alliances_flag;

    // The same order is repeated at the end with only the time state changed, which shows that the
    // phase alone held it back.
    order(captain, {units[0]});
    EXPECT_FALSE(ordered(units[0]));
    command_rotation_data rotation = {0, 16384, {0, 0}};
    handle_rotation_command(NONE, &rotation, 1, &units[0]);
    run(captain);
    EXPECT_EQ(unit(units[0])->waypoint_count, 0);

    chat(enemy, "ready", false);
    EXPECT_TRUE(console_has("ready"));
    command_sketch_data sketch = {int16_t(1 << _command_sketch_start_bit)};
    sketch_point2d points[] = {{1, 2}, {3, 4}};
    // The count of pushes is global and may not be zero, so it is read before the sketch and
    // compared with one more afterwards.
    int32_t pushes = get_overhead_map_button_pushes();
    queue_sketch_command(&sketch, 2, points);
    run(teammate);
    // The array that was sent also receives the points read back; the expected value is the number
    // of points shown.
    EXPECT_EQ(get_shown_sketch_points(points, 2), 2);
    EXPECT_EQ(get_overhead_map_button_pushes(), pushes + 1);
    command_unit_adjustment_data trade = {0};
    int16_t counts[] = {2, 0, 1};
    queue_unit_adjustment_command(&trade, 3, counts);
    run(captain);
    EXPECT_TRUE(get_team_data(0)->flags & _team_has_already_traded_units_flag);
    // The last two values are the team that allies and the team it allies with, here 0 with 1.
    command_ally_data ally = {0, 0, 0, 1};
    handle_ally_command(NONE, &ally);
    run(captain);
    EXPECT_TRUE(teams_are_allied(0, 1));

    // Once the game runs, orders are carried out.
    game_.time_state = _game_time_no_countdown;
    order(captain, {units[0]});
    EXPECT_TRUE(ordered(units[0]));
}

TEST_F(command_execution, a_trade_marks_the_team_only_from_its_captain)
{
    start_three();
    game_.option_flags |= _game_option_allow_unit_trading_flag;
    command_unit_adjustment_data trade = {0};
    int16_t counts[] = {1};
    // The teammate goes first. The captain's trade sets the flag, and after it a refused trade
    // could no longer be told from an accepted one.
    for (auto [sender, traded] : {std::pair{teammate, false}, {captain, true}}) {
        queue_unit_adjustment_command(&trade, 1, counts);
        run(sender);
        EXPECT_EQ(bool(get_team_data(0)->flags & _team_has_already_traded_units_flag), traded) << sender;
    }
}

TEST_F(command_execution, a_command_of_a_past_tick_runs_and_puts_the_game_out_of_sync)
{
    start_three();
    world_point2d target = {7000, 7000};
    command_movement_data movement = {};
    handle_movement_command(NONE, &movement, 1, &units[0], 1, &target);
    // The command is stamped for tick 3 but executed at tick 5. The order still reaches the unit,
    // and the lateness is recorded in the game's flag.
    run(captain, 3, 5);
    EXPECT_TRUE(game_.flags & _game_is_out_of_sync_flag);
    EXPECT_TRUE(ordered(units[0]));

    // A command of a later tick waits, and holds back the ones behind it.
    game_.flags &= ~uint32_t(_game_is_out_of_sync_flag);
    handle_movement_command(NONE, &movement, 1, &units[1], 1, &target);
    run(captain, 9, 5);
    EXPECT_FALSE(ordered(units[1]));
    // The command is already in the incoming queue, so the executor is called directly; run would
    // look for another outgoing one. At tick 9 the command is on time and leaves the flag clear.
    execute_monster_commands(9);
    EXPECT_TRUE(ordered(units[1]));
    EXPECT_FALSE(game_.flags & _game_is_out_of_sync_flag);
}

TEST_F(command_execution, a_sync_check_compares_only_the_same_checkpoint_and_goes_out_of_sync_once)
{
    start_three();
    struct row {
        const char *what;
        int32_t time;
        uint32_t seed;
        bool out_of_sync;
    };
    const row rows[] = {
        {"a checkpoint replaced since", 1024, 77, false},
        {"the same checkpoint and seed", 512, 77, false},
        {"another seed", 512, 78, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.flags &= ~uint32_t(_game_is_out_of_sync_flag);
        game_.last_synchronization_verification_time = 512;
        game_.last_synchronization_verification_seed = 77;
        // The command carries the checkpoint current when it is built, tick 512 with seed 77. The
        // globals are then replaced with the row's values, so that the executor compares the two.
        // Tick 1024 means another checkpoint and no verdict, while seed 78 at tick 512 is a
        // mismatch.
        queue_sync_command();
        game_.last_synchronization_verification_time = r.time;
        game_.last_synchronization_verification_seed = r.seed;
        log_capture log;
        // A sync check runs without a sender, although orders and chat from NONE are refused.
        run(NONE);
        EXPECT_EQ(bool(game_.flags & _game_is_out_of_sync_flag), r.out_of_sync);
        EXPECT_EQ(occurrences(log.text(), "OOS occurred"), r.out_of_sync ? 1 : 0) << log.text();
    }

    // Already out of sync, a second differing seed says nothing more.
    log_capture log;
    // The flag is still set from the last row, whose seed 78 goes into this command. Changing the
    // global seed to 79 makes a real mismatch, yet no second line may be logged.
    queue_sync_command();
    game_.last_synchronization_verification_seed = 79;
    run(NONE);
    EXPECT_EQ(occurrences(log.text(), "OOS occurred"), 0);
}

TEST_F(command_execution, a_dropped_captain_hands_its_units_and_the_captaincy_to_the_first_teammate)
{
    start_three();
    // The buffer is read as a command header, so it needs that type's alignment and not just that
    // of bytes.
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    // This does not use run, because the command is built in the buffer and never enters the
    // outgoing queue. The dropped player is given to the builder.
    auto drop = [&](int16_t player_index) {
        command_header *command = build_drop_player_command(buffer, player_index);
        command->time = 0;
        ASSERT_TRUE(queue_incoming_command(command));
        execute_monster_commands(0);
    };
    // The local player becomes the teammate and is marked as no captain, so the handover has to
    // set the local captaincy as well as the team's record.
    player_globals.local_player_index = teammate;
    player_globals.local_player_is_team_captain = false;
    drop(captain);
    EXPECT_EQ(unit(units[0])->owner_player_index, teammate);
    EXPECT_EQ(unit(units[1])->owner_player_index, teammate);
    EXPECT_EQ(get_team_data(0)->captain_player_index, teammate);
    // Team 0 had two players, the captain and the teammate, and one remains.
    EXPECT_EQ(get_team_data(0)->number_of_players, 1);
    EXPECT_TRUE(local_player_is_team_captain());
    EXPECT_TRUE(get_player_data(captain)->flags & _player_has_been_dropped_flag);
    EXPECT_EQ(get_player_data(captain)->team_index, NONE);

    // The last player of a team takes the team and its units with it; its count of players stays.
    drop(enemy);
    EXPECT_TRUE(team_has_been_eliminated(1));
    EXPECT_EQ(get_team_data(1)->number_of_players, 1);
    // The lookup gives null, so the unit itself is gone and not merely without an owner.
    EXPECT_EQ(unit(units[3]), nullptr);
}

TEST_F(command_execution, a_whisper_reaches_the_senders_team_and_those_of_no_team_with_its_own_sound)
{
    start_three();
    struct row {
        const char *what;
        int16_t local_team;
        int16_t game_type;
        bool shown;
        std::vector<int16_t> sounds;
    };
    // The sender is the teammate in every row; only the local player's team and the game type
    // change. A replay shows the whisper but plays no sound for it.
    const row rows[] = {
        {"a teammate", 0, _game_type_local, true, {_game_sound_incoming_whisper}},
        {"an enemy", 1, _game_type_local, false, {}},
        {"an observer", NONE, _game_type_local, true, {_game_sound_incoming_whisper}},
        {"a replay", NONE, _game_type_replay, true, {}},
    };
    int serial = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        player_globals.local_player_team_index = r.local_team;
        game_.type = r.game_type;
        reset_queued_game_sounds();
        // Earlier lines stay on the console, so each row needs its own text. With a shared one,
        // the enemy's row would find the line that the teammate's row had printed.
        std::string text = "psst " + std::to_string(serial++);
        chat(teammate, text.c_str(), true);
        EXPECT_EQ(console_has(text), r.shown);
        EXPECT_EQ(sounds(), r.sounds);
    }
    game_.type = _game_type_local;
    reset_queued_game_sounds();
    // The local player still has no team from the last row, and an open message from team 1
    // reaches it all the same, with the sound for ordinary messages.
    chat(enemy, "hello all", false);
    EXPECT_EQ(sounds(), (std::vector<int16_t>{_game_sound_incoming_message}));
    EXPECT_EQ(console_lines().back(), std::string("hello all"));
}

TEST_F(command_execution, a_players_order_reaches_its_own_units_and_its_teams_only_from_the_captain)
{
    start_three();
    // 40 is just a marker: a unit the order reaches loses it and gets NONE, and one the order
    // passes over keeps it.
    for (int16_t slot : units) unit(slot)->internal_command_identifier = 40;
    // The list mixes a unit of the captain, one of the sender and one of the enemy. Units are
    // judged one by one, so the sender's own still moves.
    order(teammate, {units[0], units[2], units[3]});
    EXPECT_FALSE(ordered(units[0]));
    EXPECT_TRUE(ordered(units[2]));
    // Units the sender may not command keep the script identifier they walk under.
    EXPECT_EQ(unit(units[0])->internal_command_identifier, 40);
    EXPECT_EQ(unit(units[2])->internal_command_identifier, NONE);
    EXPECT_EQ(unit(units[3])->internal_command_identifier, 40);

    // The captain may also command units[2], which belongs to its teammate, but units[3] of team 1
    // stays out of reach.
    order(captain, {units[1], units[2], units[3]});
    EXPECT_TRUE(ordered(units[1]));
    EXPECT_TRUE(unit(units[2])->flags & _monster_has_received_user_command_flag);
    EXPECT_FALSE(ordered(units[3]));
    EXPECT_FALSE(unit(units[3])->flags & _monster_has_received_user_command_flag);
}

TEST_F(command_execution, units_that_cannot_take_an_order_are_left_out_and_the_confused_still_marked)
{
    struct row {
        const char *what;
        int32_t version;
        uint32_t flags;
        uint32_t extra_flags;
        int8_t action;
        bool ordered;
        bool marked;
    };
    // The last two columns differ for confused and berserk units: they get no waypoint, yet they
    // are marked as having received a command. Having left the mesh blocks an order at version
    // 1710 but not at 1700.
    const row rows[] = {
        {"an ordinary unit", GAMEPLAY_VERSION_180, 0, 0, _monster_action_idle, true, true},
        {"paralysed", GAMEPLAY_VERSION_180, 0, 0, _monster_action_paralyzed, false, false},
        {"ignoring orders", GAMEPLAY_VERSION_180, _monster_ignores_user_commands_flag, 0, _monster_action_idle, false,
            false},
        {"off the map above 1700", GAMEPLAY_VERSION_171, _monster_has_left_the_mesh_flag, 0, _monster_action_idle,
            false, false},
        {"off the map at 1700", GAMEPLAY_VERSION_170, _monster_has_left_the_mesh_flag, 0, _monster_action_idle, true,
            true},
        {"confused", GAMEPLAY_VERSION_180, 0, _monster_is_confused_extra_flag, _monster_action_idle, false, true},
        {"berserk", GAMEPLAY_VERSION_180, 0, _monster_is_berserk_extra_flag, _monster_action_idle, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts the map again, so that its version takes effect and no flag or waypoint
        // is left from the row before. The unit's pointer is therefore fetched after this call.
        start_three(r.version);
        monster_data *monster = unit(units[0]);
        monster->flags |= r.flags;
        monster->extra_flags |= r.extra_flags;
        monster->action = r.action;
        order(captain, {units[0]});
        EXPECT_EQ(ordered(units[0]), r.ordered);
        EXPECT_EQ(bool(monster->flags & _monster_has_received_user_command_flag), r.marked);
    }
}

TEST_F(command_execution, commands_from_no_player_or_for_another_team_are_refused_with_their_line)
{
    start_three();
    game_.option_flags |= _game_option_allow_alliances_flag;
    struct row {
        const char *what;
        int16_t player_index;
        // Held as a function so that each command is queued only when its row runs. Built all at
        // once, they would stand in the outgoing queue together, while run takes just one.
        std::function<void()> build;
        const char *line;
    };
    std::vector<int16_t> mine = {units[0]};
    world_point2d target = {7000, 7000};
    command_movement_data movement = {};
    // This names team 1 as the one that allies, while the sender captains team 0, so the executor
    // must refuse it.
    command_ally_data ally = {0, 0, 1, 0};
    command_chat_data chat_data = {0};
    const row rows[] = {
        {"a move of no player", NONE, [&] { handle_movement_command(NONE, &movement, 1, mine.data(), 1, &target); },
            "#-1 is not a valid player_index"},
        {"a chat of no player", NONE, [&] { queue_chat_command(&chat_data, "who"); },
            "#-1 is not a valid player_index"},
        {"another team's alliance", captain, [&] { handle_ally_command(NONE, &ally); }, "may not ally team #1"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        r.build();
        // The capture starts after the command is built, so the expected line has to come from its
        // execution.
        log_capture log;
        run(r.player_index);
        EXPECT_TRUE(log.contains(r.line)) << log.text();
    }
    // The log lines alone would not show that the commands were stopped, so their effects are
    // checked too: no waypoint, no chat line and no alliance.
    EXPECT_FALSE(ordered(units[0]));
    EXPECT_FALSE(console_has("who"));
    EXPECT_FALSE(teams_are_allied(1, 0));
}

TEST_F(command_execution, a_sketch_is_shown_to_the_senders_teammates_and_in_the_replay_of_a_cooperative_game)
{
    start_three();
    struct row {
        const char *what;
        int16_t sender;
        int16_t game_type;
        uint32_t options;
        bool shown;
    };
    const row rows[] = {
        {"a teammate's", 2, _game_type_local, 0, true},
        {"the local player's own", 0, _game_type_local, 0, false},
        {"an enemy's", 1, _game_type_local, 0, false},
        {"an enemy's in a cooperative replay", 1, _game_type_replay, _game_option_cooperative_flag, true},
    };
    // A row's sender is a position in this array and not a player index: 0 is the local captain, 1
    // the enemy and 2 the teammate.
    const int16_t senders[] = {captain, enemy, teammate};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.type = r.game_type;
        game_.option_flags = r.options;
        // Points stay shown until they are erased, so each row starts from none; otherwise the
        // teammate's point would still count in the next row.
        erase_sketch_points(false);
        command_sketch_data sketch = {0};
        sketch_point2d point = {5, 6};
        queue_sketch_command(&sketch, 1, &point);
        run(senders[r.sender]);
        EXPECT_EQ(get_shown_sketch_points(&point, 1), r.shown ? 1 : 0);
    }
    // The erase flag clears what is shown.
    command_sketch_data erase = {int16_t(1 << _command_sketch_erase_bit)};
    // The last row left the enemy's point on show, so there is something to erase. The command
    // itself carries no points.
    queue_sketch_command(&erase, 0, nullptr);
    run(teammate);
    EXPECT_EQ(get_shown_sketch_points(nullptr, 0), 0);
}

TEST_F(command_execution, the_debug_print_names_an_order_of_selected_units_in_replays)
{
    start_three();
    game_.type = _game_type_replay;
    toggle_monster_command_debug_status();
    // Printing needs a selected unit among those ordered. The first order has none, so the
    // toggle's own line is still the last one.
    order(captain, {units[0]});
    EXPECT_EQ(console_lines().back(), std::string("monster command debug ON")); // none of its units selected
    // Selection is a flag on the unit's body object and not on its monster record, so it is set
    // there.
    body_of(units[0])->flags |= _object_is_selected_flag;
    order(captain, {units[0]});
    EXPECT_EQ(console_lines().back(), std::string("0 : 0000 #0 #3 #30 movement"));
    // The debug state outlives the test, and another test expects its first toggle to say ON, so
    // it is switched back here.
    toggle_monster_command_debug_status();
    body_of(units[0])->flags &= ~_object_is_selected_flag;
}

TEST_F(command_execution, presets_are_restored_only_in_replays_for_the_local_player)
{
    start_three();
    command_preset_selection_data preset = {0, 3};
    // A preset command names units by identifier, while get_preset_selection answers with slots.
    // The final check on slots[1] covers that conversion and the order of the units.
    int16_t identifiers[] = {unit(units[0])->identifier, unit(units[1])->identifier};
    int16_t slots[4];
    // The same command is sent three times. The first fails because the game is no replay, the
    // second because the enemy is not the local player, and only the third meets both conditions.
    queue_preset_selection_command(&preset, 2, identifiers);
    run(captain);
    EXPECT_EQ(get_preset_selection(3, slots, 4), 0);
    game_.type = _game_type_replay;
    queue_preset_selection_command(&preset, 2, identifiers);
    run(enemy);
    EXPECT_EQ(get_preset_selection(3, slots, 4), 0);
    queue_preset_selection_command(&preset, 2, identifiers);
    run(captain);
    ASSERT_EQ(get_preset_selection(3, slots, 4), 2);
    EXPECT_EQ(slots[1], units[1]);
    // Presets are kept outside the fixture, so preset 3 is emptied again for the tests that
    // follow.
    set_preset_selection_by_identifiers(3, 0, nullptr);
}

TEST_F(command_execution, a_forced_end_is_idle_at_1720_and_the_debug_toggle_says_its_state)
{
    start_three(GAMEPLAY_VERSION_172);
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_forced_endgame_data forced = {_forced_endgame_quit, 0};
    // The header is started in the buffer first and the data added behind it. state.header then
    // points at the finished command, which can be given a sender and queued.
    command_encode_new(&state, buffer, _command_forced_endgame);
    command_encode_data(&state, int32_t(sizeof(forced)), &forced, command_forced_endgame_data_bs_data);
    state.header->player_index = int8_t(captain);
    ASSERT_TRUE(queue_incoming_command(state.header));
    execute_monster_commands(0);
    // The queue accepts the command, but at this gameplay version executing it must leave the
    // forced end unset.
    EXPECT_EQ(game_.forced_endgame_type, _forced_endgame_none);

    // The first toggle must say ON, which relies on other tests leaving the state off. The second
    // one restores it and shows the other text.
    toggle_monster_command_debug_status();
    EXPECT_EQ(console_lines().back(), std::string("monster command debug ON"));
    toggle_monster_command_debug_status();
    EXPECT_EQ(console_lines().back(), std::string("monster command debug OFF"));
}

} // namespace
} // namespace vesk
