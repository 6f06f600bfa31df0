// network_setup_test.cpp: the endgame of a network game on a session the test stands in for (who may go back to
// the lobby, the autohost's restart on the networking clock, the next map of a co-operative series), and the
// networking preferences, which never keep a game password.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "content/network_setup_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/preferences.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "metaserver/metaserver_game_hooks.h"
#include "metaserver/metaserver_login.h"
#include "net/autohost.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/network_setup.h"
#include "net/protocol_dialog.h"
#include "net/vesk_networking.h"
#include "shell/game_states.h"
#include "support/generic_controls_fixture.h"
#include "support/log_capture.h"
#include "support/tag_system_fixture.h"

namespace vesk {
namespace {

// What the stand-ins saw.
struct road_record {
    std::vector<std::function<int16_t(dialog_data *)>> script; // one entry per endgame step; then Leave
    int32_t steps = 0;
    int32_t unsyncs = 0;
    int32_t setdowns = 0;
    int32_t configures = 0;
    // What recorded_configure returns: true for a lobby that goes on to the next game, false for
    // one the player leaves.
    bool configure_answer = true;
    bool continuation = false, start_immediately = false;
    // The map in the description given to the latest configure call, which shows where a
    // co-operative series went.
    tag configured_map = TAG_NONE;
    bool escape_held = false;
    // The networking time that road_clock reports, in milliseconds: the autohost test adds 1000
    // for each second.
    uint32_t clock = 0;
    uint32_t clock_step = 0; // added at every endgame step
    std::vector<std::vector<byte>> sent;
};
road_record *road;

int16_t scripted_endgame_step(dialog_data *dialog)
{
    ++road->steps;
    // The clock moves before the scripted entry runs, so an entry sees the time of its own step:
    // starting at 1000 with steps of 1000, the first one reads 2000.
    road->clock += road->clock_step;
    // An exhausted script answers Leave, so a dialog that does not close as expected still ends.
    if (road->script.empty()) return iENDGAME_LEAVE_GAME;
    // Copied before the erase, which destroys the stored entry, and called afterwards.
    auto step = road->script.front();
    road->script.erase(road->script.begin());
    return step(dialog);
}
bool counted_unsync()
{
    ++road->unsyncs;
    return true;
}
void counted_setdown(bool, bool)
{
    ++road->setdowns;
}
boolean recorded_configure(new_game_data *, net_game_description *game, boolean continuation, boolean immediately)
{
    ++road->configures;
    road->continuation = continuation;
    road->start_immediately = immediately;
    // Taken from the description and not from the new game data, because the description is where
    // the tests expect the next map.
    road->configured_map = game->parameters.scenario_tag;
    return road->configure_answer;
}
boolean escape_as_set(int16_t key)
{
    // Every key but Escape reads as up, whatever the real keyboard does.
    return key == _key_escape && road->escape_held;
}
void no_network_work(int16_t)
{
}
uint32_t road_clock()
{
    return road->clock;
}
void capture(void *buffer)
{
    const byte *bytes = static_cast<const byte *>(buffer);
    // messageLen is counted from the start of the buffer, header included. The bytes are copied,
    // so the record does not depend on the sender's buffer after the call.
    road->sent.emplace_back(bytes, bytes + static_cast<const net_message_header *>(buffer)->messageLen);
}

std::string chat_text(dialog_data *dialog)
{
    std::string text;
    for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, iENDGAME_CHAT_LIST); ++row) {
        chat_list_data line = {};
        // Set again for each row because the call receives it by pointer and may change it.
        int16_t length = int16_t(sizeof(line));
        bitmap_get_listbox_row_data(dialog, iENDGAME_CHAT_LIST, row, &line, &length);
        text += line.message;
        text += '\n';
    }
    return text;
}

// Without a captain the player stands outside any team. The name follows from the id, so id 7 is
// "Player 7".
new_player_data listed_player(uint32_t id, uint32_t captain = NO_TEAM_CAPTAIN_IDENTIFIER)
{
    new_player_data player = {};
    player.unique_identifier = id;
    player.team_captain_identifier = captain;
    player.team_index = NONE;
    slprintf(player.appearance.name, sizeof(player.appearance.name), "Player %u", unsigned(id));
    return player;
}

// Runs the real handle_network_endgame with its surroundings replaced: scripts answer the dialog,
// and the barrier, the lobby and the closing of the session are only counted. The clock is the
// record's own, and packets are kept instead of sent.
class network_endgame : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = network_setup_tags();
        for (content_tag &list : networking_string_lists()) tags.push_back(list);
        start(_32bit_encoding, 32, false, tags, true);
        // Taken after start, so what TearDown puts back is the game state that start left. It does
        // so before stop.
        saved_game = game_;
        saved_flags = game_preferences.flags;
        game_preferences.flags &= ~uint32_t(_game_pref_autosave_films_flag);
        road = &record;
        network_setup_calls stand_ins = {};
        stand_ins.configure = recorded_configure;
        stand_ins.unsync = counted_unsync;
        stand_ins.endgame_step = scripted_endgame_step;
        stand_ins.key_held = escape_as_set;
        stand_ins.idle = no_network_work;
        stand_ins.setdown = counted_setdown;
        set_network_setup_calls_for_tests(&stand_ins);
        set_net_clock(road_clock);
        set_vesk_send_proc_for_test(capture);
        // The game begins on the first co-operative map, which gives the series test a map to go
        // on from.
        get_default_new_game_data(&data, _game_type_networked, COOPERATIVE_FIRST_MAP_TAG);
    }
    void TearDown() override
    {
        set_network_setup_calls_for_tests(nullptr);
        set_net_clock(nullptr);
        set_vesk_send_proc_for_test(nullptr);
        // Clears the pointer to the fixture's session while that member still exists.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        game_preferences.flags = saved_flags;
        game_ = saved_game;
        road = nullptr;
        stop();
    }
    // This machine in the session (the host is id 0), in the state the game leaves it, with the players listed.
    void join_as(int16_t local_id, std::vector<new_player_data> players)
    {
        session.client.local_player_id = local_id;
        // A server belongs to the host alone; for any other id it is null.
        session.server = local_id == 0 ? &server : nullptr;
        set_vesk_networking_session_for_test(&session, _net_game_in_progress);
        vesk_networking_globals *g = get_vesk_networking_globals();
        // Appends at player_count, so a test that calls this once per case counts on the session
        // call above to empty the list.
        for (const new_player_data &player : players) g->players[g->player_count++] = player;
        // The current description takes its parameters from the test's data, so the endgame finds
        // the same map and type that the game began with.
        g->current_game_description.parameters = data.parameters;
    }
    // The configuration packets' items sent, in order.
    std::vector<int16_t> configuration_items() const
    {
        std::vector<int16_t> items;
        for (const std::vector<byte> &bytes : record.sent) {
            const auto *packet = reinterpret_cast<const configuration_packet *>(bytes.data());
            // Only the header is read until the packet is known to be a configuration packet,
            // since other kinds need not have an item or be as long.
            if (packet->header.what == _configuration_packet) items.push_back(packet->item);
        }
        return items;
    }
    std::vector<std::string> chat_lines_sent() const
    {
        std::vector<std::string> lines;
        for (const std::vector<byte> &bytes : record.sent) {
            if (reinterpret_cast<const net_message_header *>(bytes.data())->what != _chat_packet) continue;
            std::vector<byte> whole = bytes;
            // The captured bytes end at messageLen. The copy is padded with zeros to the full
            // packet size, so the reader is handed a buffer as large as a packet can be.
            whole.resize(MAXIMUM_SINGLE_PACKET_SIZE);
            char text[256];
            read_chat_text(whole.data(), text, int32_t(sizeof(text)));
            lines.emplace_back(text);
        }
        return lines;
    }

    road_record record;
    net_game_data session = {};
    server_data server = {};
    new_game_data data = {};
    game_data saved_game = {};
    uint32_t saved_flags = 0;
};

// The unresolved endgame state is what stands for leaving early here. The dialog still opens, but
// it explains the departure in the chat and offers neither chat entry nor a way back.
TEST_F(network_endgame, a_player_who_left_early_sees_why_and_can_only_leave)
{
    join_as(1, {listed_player(0), listed_player(1)});
    struct seen {
        bool start, send, entry;
        std::string chat;
    } first = {};
    record.script = {[&](dialog_data *dialog) {
        // The state is read inside the step because the dialog no longer exists once
        // handle_network_endgame has returned.
        first = {bitmap_get_item_enabled(dialog, iENDGAME_START_GAME) != 0,
            bitmap_get_item_enabled(dialog, iENDGAME_SEND_BUTTON) != 0,
            bitmap_get_item_enabled(dialog, iENDGAME_CHAT_TEXT_ENTRY) != 0, chat_text(dialog)};
        return int16_t(iENDGAME_LEAVE_GAME);
    }};

    EXPECT_FALSE(handle_network_endgame(&data, _endgame_unresolved, _forced_endgame_none, false));

    EXPECT_FALSE(first.start);
    EXPECT_FALSE(first.send);
    EXPECT_FALSE(first.entry);
    EXPECT_NE(first.chat.find(get_networking_string(_prematurely_left_game_msg_0)), std::string::npos) << first.chat;
    EXPECT_NE(first.chat.find(get_networking_string(_prematurely_left_game_msg_1)), std::string::npos) << first.chat;
    EXPECT_EQ(record.configures, 0) << "no way back to the lobby";
    EXPECT_EQ(record.unsyncs, 0) << "no end barrier with a game already left";
    EXPECT_GE(record.setdowns, 1);
    EXPECT_EQ(get_the_modal_dialog(), nullptr);
    // The fixture's own dialog must be first in the list again, so the endgame dialog has not been
    // left behind.
    EXPECT_EQ(get_first_dialog(), dialog) << "the endgame dialog is disposed of";
}

// The forced restart skips the dialog but not the end barrier: no step runs, yet the players are
// unsynchronised once before the lobby is configured.
TEST_F(network_endgame, a_forced_restart_reopens_the_lobby_at_once_without_the_dialog)
{
    join_as(0, {listed_player(0), listed_player(1)});

    EXPECT_TRUE(handle_network_endgame(&data, _endgame_resolved, _forced_endgame_restart, false));

    EXPECT_EQ(record.steps, 0);
    EXPECT_EQ(record.unsyncs, 1);
    EXPECT_EQ(record.configures, 1);
    EXPECT_TRUE(record.continuation);
    EXPECT_TRUE(record.start_immediately) << "the host starts the next game at once";
    EXPECT_EQ(get_vesk_networking_globals()->state, _net_reenter_game);
    // The session has to stay open, because the next game runs on it.
    EXPECT_EQ(record.setdowns, 0);
}

// Start does not open the lobby by itself. The first step presses it, which sends the begin item;
// the second puts that item where a received signal goes, and only then does the endgame go on to
// the lobby.
TEST_F(network_endgame, the_host_goes_back_to_the_lobby_with_start_and_leaving_closes_the_session)
{
    struct road_case {
        const char *what;
        bool configure_answer;
        bool expected;
        // None when the next game runs on the same session, one when the lobby is left.
        int32_t expected_setdowns;
    };
    const road_case cases[] = {
        {"the lobby runs the next game", true, true, 0},
        {"the player leaves the lobby", false, false, 1},
    };
    for (const road_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the counters, the packets and any script left from the case before.
        record = {};
        record.configure_answer = c.configure_answer;
        // Needed in each case, since the one before has changed the session's state and player
        // list.
        join_as(0, {listed_player(0), listed_player(1)});
        record.script = {[](dialog_data *dialog) {
                             // An EXPECT is used because the lambda returns a value, and a gtest
                             // ASSERT returns without one and would not compile here.
                             EXPECT_TRUE(bitmap_get_item_enabled(dialog, iENDGAME_START_GAME));
                             return int16_t(iENDGAME_START_GAME);
                         },
            [](dialog_data *) {
                // The host's relay brings the begin signal back to every lobby, its own included.
                get_vesk_networking_globals()->item_hit_via_network = iENDGAME_BEGIN_GAME;
                // NONE reports no item hit in this step, so the endgame acts on the item that
                // arrived through the network.
                return int16_t(NONE);
            }};

        EXPECT_EQ(handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false), c.expected);

        // A single begin item: acting on the received signal must not send another.
        EXPECT_EQ(configuration_items(), std::vector<int16_t>{iENDGAME_BEGIN_GAME});
        EXPECT_EQ(record.configures, 1);
        EXPECT_TRUE(record.continuation);
        // Unlike after a forced restart, the players wait in the lobby before the next game.
        EXPECT_FALSE(record.start_immediately);
        EXPECT_EQ(record.setdowns, c.expected_setdowns);
        EXPECT_EQ(get_vesk_networking_globals()->originator_game_description, nullptr);
    }
}

// The game is resolved here, so the button is off because this machine has id 1, not because the
// player left early.
TEST_F(network_endgame, start_is_the_hosts_alone)
{
    join_as(1, {listed_player(0), listed_player(1)});
    // Starts as true so that the check fails if the step never runs.
    bool start_enabled = true;
    record.script = {[&](dialog_data *dialog) {
        start_enabled = bitmap_get_item_enabled(dialog, iENDGAME_START_GAME);
        return int16_t(iENDGAME_LEAVE_GAME);
    }};
    EXPECT_FALSE(handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false));
    EXPECT_FALSE(start_enabled);
}

// The clock starts at 1000 and moves 1000 per step, so the wait takes no real time. Both cases
// announce the restart, but a held Escape keeps it from being sent.
TEST_F(network_endgame, under_autohost_everyone_is_back_in_the_lobby_30_seconds_after_unless_escape_is_held)
{
    struct autohost_case {
        const char *what;
        bool escape_held;
        bool expected_start;
    };
    const autohost_case cases[] = {
        {"nobody holds Escape", false, true},
        {"the host holds Escape", true, false},
    };
    for (const autohost_case &c : cases) {
        SCOPED_TRACE(c.what);
        record = {};
        record.clock = 1000;
        record.clock_step = 1000;
        record.escape_held = c.escape_held;
        join_as(0, {listed_player(0), listed_player(1)});
        // Set after join_as, so that setting the session cannot undo it.
        get_vesk_networking_globals()->autohost_on = true;
        // Zero means that no begin item has been seen yet. It cannot be a real time, since the
        // first step already reads 2000.
        uint32_t started_at = 0;
        // Each step is a second; the relay brings the begin signal back once Start has been sent.
        for (int second = 0; second < 60; ++second) {
            // Sixty entries outlast the thirty-second wait. With Escape held no restart comes, the
            // script runs out and the Leave that follows ends the dialog.
            record.script.push_back([&](dialog_data *) {
                if (!started_at && !configuration_items().empty()) {
                    started_at = road->clock;
                    get_vesk_networking_globals()->item_hit_via_network = iENDGAME_BEGIN_GAME;
                }
                return int16_t(NONE);
            });
        }

        bool back = handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false);

        EXPECT_EQ(back, c.expected_start);
        // The announcement goes out exactly once in either case, however many steps pass.
        EXPECT_EQ(chat_lines_sent(), std::vector<std::string>{"Game will restart in 30 seconds."});
        if (c.expected_start) {
            EXPECT_EQ(configuration_items(), std::vector<int16_t>{iENDGAME_BEGIN_GAME});
            EXPECT_GE(started_at, 1000u + TIME_GAME_MUST_STAY_AT_ENDGAME);
            // Allows two steps of one second between the end of the wait and the step that first
            // finds the begin item among the sent packets.
            EXPECT_LE(started_at, 1000u + TIME_GAME_MUST_STAY_AT_ENDGAME + 2000u);
            EXPECT_TRUE(get_vesk_networking_globals()->change_settings) << "the lobby takes the next playlist entry";
        } else {
            EXPECT_TRUE(configuration_items().empty());
            EXPECT_FALSE(get_vesk_networking_globals()->autohost_on) << "Leave ends the autohost";
        }
    }
}

// A victory moves on to the second map and a failure repeats the first. The script answers with
// the begin item directly, without Start and the relay, because only the choice of map matters
// here.
TEST_F(network_endgame, a_cooperative_series_goes_on_with_the_map_named_for_success_or_failure)
{
    struct series_case {
        const char *what;
        int16_t endgame_state;
        tag expected_map;
    };
    const series_case cases[] = {
        {"a victory", _endgame_successful_victory, COOPERATIVE_SECOND_MAP_TAG},
        {"a defeat plays the map again", _endgame_failed_victory, COOPERATIVE_FIRST_MAP_TAG},
    };
    for (const series_case &c : cases) {
        SCOPED_TRACE(c.what);
        record = {};
        join_as(0, {listed_player(0), listed_player(1)});
        // The state is set in the game globals as well as passed as an argument, so the two agree.
        game_.endgame_state = c.endgame_state;
        record.script = {[](dialog_data *) { return int16_t(iENDGAME_BEGIN_GAME); }};

        EXPECT_TRUE(handle_network_endgame(&data, c.endgame_state, _forced_endgame_none, false));

        EXPECT_EQ(record.unsyncs, 1);
        EXPECT_EQ(record.configured_map, c.expected_map);
        // The choice is checked in the description given to the lobby and also in the networking
        // globals, which must not keep the old map.
        EXPECT_EQ(get_vesk_networking_globals()->current_game_description.parameters.scenario_tag, c.expected_map);
    }
}

// Players 0 and 1 share captain 0, and players 4 and 5 share captain 4, so both teams stay. Player
// 2 is a captain with no second member and player 3 names captain 9, who is not listed, so both
// lose their captain.
TEST_F(network_endgame, teams_keep_only_a_listed_captain_and_a_second_member)
{
    join_as(0,
        {listed_player(0, 0), listed_player(1, 0), listed_player(2, 2), listed_player(3, 9), listed_player(4, 4),
            listed_player(5, 4)});
    record.script = {[](dialog_data *) { return int16_t(iENDGAME_LEAVE_GAME); }};
    handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false);

    // The list can still be read after leaving because counted_setdown only counts and does not
    // close the session.
    const vesk_networking_globals *g = get_vesk_networking_globals();
    const uint32_t none = NO_TEAM_CAPTAIN_IDENTIFIER;
    const uint32_t expected[] = {0, 0, none, none, 4, 4};
    for (int16_t i = 0; i < 6; ++i) EXPECT_EQ(g->players[i].team_captain_identifier, expected[i]) << "player " << i;
}

TEST_F(network_endgame, an_error_or_a_lost_session_tears_everything_down_at_once)
{
    struct teardown_case {
        const char *what;
        bool with_session;
        bool error;
    };
    const teardown_case cases[] = {
        {"an error", true, true},
        {"no session left", false, false},
    };
    for (const teardown_case &c : cases) {
        SCOPED_TRACE(c.what);
        record = {};
        join_as(0, {listed_player(0)});
        // The state still says that a game is in progress, so the missing session alone must lead
        // to the teardown.
        if (!c.with_session) set_vesk_networking_session_for_test(nullptr, _net_game_in_progress);
        EXPECT_FALSE(handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, c.error));
        // No dialog and no end barrier, only the one teardown, whether the cause is the error or
        // the missing session.
        EXPECT_EQ(record.steps, 0);
        EXPECT_EQ(record.unsyncs, 0);
        EXPECT_EQ(record.setdowns, 1);
    }
}

TEST_F(network_endgame, an_autosaved_film_names_save_replay_and_a_saved_one_disables_it)
{
    struct save_case {
        const char *what;
        bool autosave;
        bool press_save;
        // A std::string, so that comparing it with the character array compares the text and not
        // two addresses.
        std::string expected_name;
        bool expected_enabled;
    };
    const save_case cases[] = {
        {"autosave on", true, false, "(Autosaved)", false},
        {"autosave off", false, false, "Save Replay", true},
        {"saved by hand", false, true, "Save Replay", false},
    };
    for (const save_case &c : cases) {
        SCOPED_TRACE(c.what);
        record = {};
        join_as(0, {listed_player(0)});
        // Set or cleared explicitly, because the case before leaves its own choice in the
        // preferences.
        if (c.autosave) game_preferences.flags |= _game_pref_autosave_films_flag;
        else game_preferences.flags &= ~uint32_t(_game_pref_autosave_films_flag);
        char name[64] = "";
        bool enabled = true;
        // The save is a step of its own, so the next entry sees the button as the save left it:
        // disabled, but with its name unchanged.
        if (c.press_save) record.script.push_back([](dialog_data *) { return int16_t(iENDGAME_SAVE_REPLAY); });
        record.script.push_back([&](dialog_data *dialog) {
            get_button_control_name(dialog, iENDGAME_SAVE_REPLAY, name, int(sizeof(name)));
            enabled = bitmap_get_item_enabled(dialog, iENDGAME_SAVE_REPLAY);
            return int16_t(iENDGAME_LEAVE_GAME);
        });
        handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false);
        EXPECT_EQ(name, c.expected_name);
        EXPECT_EQ(enabled, c.expected_enabled);
    }
}

// Each press is checked one step later. The first step presses button 7, the next six each record
// the states and press buttons 2 to 7, and the last records and leaves. That gives seven records
// for seven presses.
TEST_F(network_endgame, the_results_open_on_the_rankings_and_only_the_hit_carnage_button_stays_on)
{
    join_as(0, {listed_player(0)});
    std::vector<std::vector<int>> states; // after each button
    // Stores the states of the seven buttons in item order, so position 0 is button 1.
    auto look = [&](dialog_data *dialog) {
        std::vector<int> on;
        for (int16_t item = iENDGAME_CARNAGE_BUTTON_1; item <= iENDGAME_CARNAGE_BUTTON_7; ++item)
            on.push_back(get_button_control_state(dialog, item));
        states.push_back(on);
    };
    record.script.push_back([&](dialog_data *dialog) {
        // Art with states, which the fixture's dialog elements lack for these buttons.
        for (int16_t item = iENDGAME_CARNAGE_BUTTON_1; item <= iENDGAME_CARNAGE_BUTTON_7; ++item)
            set_button_control_shape(dialog, item, art, test::THREE_STATE_SEQUENCE);
        EXPECT_TRUE(bitmap_get_item_visible(dialog, iENDGAME_STATS));
        EXPECT_FALSE(bitmap_get_item_visible(dialog, iENDGAME_GRAPHS));
        EXPECT_FALSE(bitmap_get_item_visible(dialog, iENDGAME_TITLE_GRAPHIC));
        // Starting with the last button makes the following press of button 2 show that a distant
        // button is switched off as well.
        return int16_t(iENDGAME_CARNAGE_BUTTON_7);
    });
    for (int16_t item = iENDGAME_CARNAGE_BUTTON_1 + 1; item <= iENDGAME_CARNAGE_BUTTON_7; ++item) {
        // The item is captured by value because the entries run after the loop has ended; the rest
        // are locals of the test and still exist then.
        record.script.push_back([&, item](dialog_data *dialog) {
            look(dialog);
            return item;
        });
    }
    record.script.push_back([&](dialog_data *dialog) {
        look(dialog);
        return int16_t(iENDGAME_LEAVE_GAME);
    });
    handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false);

    // Buttons 7, 2, 3, ... 7 in turn, each alone.
    std::vector<std::vector<int>> expected;
    // Positions count from 0, so 6 is button 7 and 1 is button 2. In each row only the pressed
    // button is 1.
    for (int pressed : {6, 1, 2, 3, 4, 5, 6}) {
        std::vector<int> on(7, 0);
        on[size_t(pressed)] = 1;
        expected.push_back(on);
    }
    EXPECT_EQ(states, expected);
}

/* ---------- the networking preferences */

// Every byte the program left in the folder, for a text that must not be there.
bool folder_holds(const std::string &path, const std::string &text)
{
    DIR *directory = opendir(path.c_str());
    // A folder that cannot be opened counts as not holding the text, so a test should first find
    // something that it knows was written.
    if (!directory) return false;
    bool found = false;
    while (dirent *entry = readdir(directory)) {
        std::string name = entry->d_name;
        // These entries name the folder itself and its parent; following them would make the
        // recursion endless.
        if (name == "." || name == "..") continue;
        std::string full = path + "/" + name;
        struct stat status = {};
        if (stat(full.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            // Once the text is found the rest is skipped by the short circuit, but the loop still
            // runs to its end so that the directory is closed.
            found = found || folder_holds(full, text);
        } else {
            std::ifstream file(full, std::ios::binary);
            // Reads the whole file as raw bytes, so text next to zero bytes in a binary record is
            // found too. It finds the text only where it is stored as consecutive bytes.
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            found = found || bytes.find(text) != std::string::npos;
        }
    }
    closedir(directory);
    return found;
}

// Opens the tag system in a temporary working folder, so that saving and loading preferences uses
// real files there.
class netgame_preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        ASSERT_TRUE(test::open_tag_system_on_foundation_files());
    }
    void TearDown() override { tag_files_close(); }
    // As a member it is created before SetUp opens the files and removed after TearDown has closed
    // them.
    test::temporary_working_folder folder;
};

// Saves a record whose name and password are both easy to search for, looks for them in the
// folder's files, and loads the record back. A second save then gives only the protocol.
TEST_F(netgame_preferences, what_is_saved_is_loaded_back_and_never_a_password)
{
    net_game_description game = {};
    get_default_new_game_parameters(&game.parameters, _game_type_networked, make_tag("85gi"));
    strlcpy(game.name, "Saturday", sizeof(game.name));
    strlcpy(game.password, "s3cret-word", sizeof(game.password));
    new_player_data player = listed_player(7);
    strlcpy(player.appearance.name, "Ada", sizeof(player.appearance.name));
    player.appearance.primary_color = {1, 2, 3, 0};
    new_game_data data = {};
    data.parameters.plugin_count = 0;
    const uint32_t protocol = kTCPIPProtocol;

    save_netgame_preferences(&game, &player, &data, &protocol);
    // Must pass first: if nothing had been written, not finding the password would prove nothing.
    ASSERT_TRUE(folder_holds(".", "Saturday")) << "the record was not written";
    EXPECT_FALSE(folder_holds(".", "s3cret-word")) << "the password reached a file";

    net_game_description loaded_game = {};
    new_player_data loaded_player = {};
    new_game_data loaded_data = {};
    memset(loaded_data.parameters.plugin_data, 0xEE, sizeof(loaded_data.parameters.plugin_data));
    uint32_t loaded_protocol = 0;
    ASSERT_TRUE(load_netgame_preferences(&loaded_game, &loaded_player, &loaded_data, &loaded_protocol));
    EXPECT_STREQ(loaded_game.name, "Saturday");
    EXPECT_STREQ(loaded_game.password, "");
    EXPECT_STREQ(loaded_player.appearance.name, "Ada");
    EXPECT_EQ(loaded_player.appearance.primary_color.green, 2);
    EXPECT_EQ(loaded_protocol, protocol);
    EXPECT_EQ(loaded_data.parameters.plugin_count, 0);

    // A part not given is left as it was.
    const uint32_t other = make_tag("othr");
    // Null for a part means that it is not saved. The name and the player checked below must
    // survive a save that gives only the protocol.
    save_netgame_preferences(nullptr, nullptr, nullptr, &other);
    ASSERT_TRUE(load_netgame_preferences(&loaded_game, &loaded_player, nullptr, &loaded_protocol));
    EXPECT_STREQ(loaded_game.name, "Saturday");
    EXPECT_STREQ(loaded_player.appearance.name, "Ada");
    EXPECT_EQ(loaded_protocol, other);
}

// A damaged plugin list must not make the whole load fail. Loading still returns true, with a
// count of 0 and cleared data.
TEST_F(netgame_preferences, a_stored_plugin_list_that_does_not_decode_loads_as_none)
{
    new_game_data data = {};
    memset(data.parameters.plugin_data, 0xAB, sizeof(data.parameters.plugin_data));
    data.parameters.plugin_count = 5;
    save_netgame_preferences(nullptr, nullptr, &data, nullptr);

    new_game_data loaded = {};
    // The target starts with other bytes and a count of 3, so the zeros checked below can come
    // only from the load.
    memset(loaded.parameters.plugin_data, 0xEE, sizeof(loaded.parameters.plugin_data));
    loaded.parameters.plugin_count = 3;
    ASSERT_TRUE(load_netgame_preferences(nullptr, nullptr, &loaded, nullptr));
    EXPECT_EQ(loaded.parameters.plugin_count, 0);
    const byte zero[NEW_GAME_PLUGIN_DATA_SIZE] = {};
    EXPECT_EQ(memcmp(loaded.parameters.plugin_data, zero, sizeof(zero)), 0);
}

/* ---------- from the menu to the lobby */

struct setup_record {
    std::vector<int16_t> protocol_answers; // one per pass of the protocol dialog; then cancelled
    uint32_t protocol_flags = 0;           // what the dialog hands back
    std::vector<bool> join_answers;        // one per create-or-join dialog; then false
    // The id given to this machine in the session; 0 makes it the host.
    int16_t local_id = 0;
    int32_t protocol_dialogs = 0, sessions = 0, setdowns = 0, configures = 0;
    net_game_data session = {};
    server_data server = {};
    new_player_data joined_as = {}; // the record the create-or-join dialog was given
    std::string joined_name;
};
setup_record *setup;

int16_t scripted_protocol(player_appearance_data *, uint32_t *protocol, uint32_t *flags, char *, char *)
{
    ++setup->protocol_dialogs;
    *protocol = kTCPIPProtocol;
    *flags = setup->protocol_flags;
    // With no answers left the dialog is cancelled, which ends the loop that asks again after a
    // retry or a failed join.
    if (setup->protocol_answers.empty()) return _select_protocol_cancelled;
    int16_t answer = setup->protocol_answers.front();
    setup->protocol_answers.erase(setup->protocol_answers.begin());
    return answer;
}
bool stand_in_session(uint32_t)
{
    ++setup->sessions;
    setup->session.client.local_player_id = setup->local_id;
    setup->session.server = setup->local_id == 0 ? &setup->server : nullptr;
    // Installs the record's own session, so the code after it finds an idle session without
    // opening a network.
    set_vesk_networking_session_for_test(&setup->session, _net_idle);
    return true;
}
boolean scripted_join(uint32_t, net_game_data *, const char *player_name, char *game_name, char *password,
    void *player_data, int16_t player_data_size)
{
    // Copied only if the data is exactly one player record; otherwise joined_as stays zeroed and
    // the checks on it fail.
    if (player_data_size == int16_t(sizeof(setup->joined_as)))
        memcpy(&setup->joined_as, player_data, sizeof(setup->joined_as));
    setup->joined_name = player_name;
    // The name and password are handed back even when the join is to fail, so the tests can tell
    // whether a failed join saves them.
    strlcpy(game_name, "Typed Name", NETGAME_NAME_LENGTH);
    strlcpy(password, "hunter22", NETGAME_PASSWORD_LENGTH);
    if (setup->join_answers.empty()) return false;
    bool answer = setup->join_answers.front();
    setup->join_answers.erase(setup->join_answers.begin());
    return answer;
}
boolean lobby_starts(new_game_data *, net_game_description *, boolean, boolean)
{
    ++setup->configures;
    return true;
}
void counted_setup_setdown(bool, bool)
{
    ++setup->setdowns;
    set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
}

class network_setup_road : public netgame_preferences {
protected:
    void SetUp() override
    {
        netgame_preferences::SetUp();
        setup = &record;
        network_setup_calls stand_ins = {};
        stand_ins.select_protocol = scripted_protocol;
        stand_ins.allocate_session = stand_in_session;
        stand_ins.create_or_join = scripted_join;
        stand_ins.configure = lobby_starts;
        stand_ins.setdown = counted_setup_setdown;
        set_network_setup_calls_for_tests(&stand_ins);
    }
    void TearDown() override
    {
        set_network_setup_calls_for_tests(nullptr);
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        // The login flags are not part of the fixture, so they are set to a known value here for
        // the tests that follow.
        write_metaserver_login_flags(_login_anonymous_flag);
        dispose_game_server();
        setup = nullptr;
        netgame_preferences::TearDown();
    }
    setup_record record;
};

// After a failed join the script is empty, so the second protocol dialog cancels: two dialogs, one
// session, one teardown and a failure. Client 3 starts its lobby, but the name typed there is not
// saved, as it is for the host.
TEST_F(network_setup_road, from_the_protocol_dialog_to_a_started_lobby)
{
    struct road_case {
        const char *what;
        std::vector<int16_t> protocol_answers;
        uint32_t protocol_flags;
        std::vector<bool> join_answers;
        int16_t local_id;
        int16_t expected;
        int32_t expected_protocol_dialogs, expected_sessions, expected_setdowns;
        bool expected_name_saved;
    };
    const road_case cases[] = {
        {"cancelled", {}, 0, {}, 0, _setup_network_game_failure, 1, 0, 0, false},
        {"a retry asks again, then the host's lobby starts", {_select_protocol_retry, _select_protocol_succeeded}, 0,
            {true}, 0, _setup_network_game_success, 2, 1, 0, true},
        {"a failed join closes the session and asks again", {_select_protocol_succeeded}, 0, {false}, 0,
            _setup_network_game_failure, 2, 1, 1, false},
        {"a client keeps the host's description out of its record", {_select_protocol_succeeded}, 0, {true}, 3,
            _setup_network_game_success, 1, 1, 0, false},
        {"the online lobby: the login fails without a session", {_select_protocol_succeeded}, _use_metaserver_flag, {},
            0, _setup_network_game_failure, 1, 0, 0, false},
    };
    for (const road_case &c : cases) {
        SCOPED_TRACE(c.what);
        record = {};
        record.protocol_answers = c.protocol_answers;
        record.protocol_flags = c.protocol_flags;
        record.join_answers = c.join_answers;
        record.local_id = c.local_id;
        net_game_description before = {};
        // Loading first keeps the other stored fields. The known name then shows whether this
        // row's run replaced it.
        ASSERT_TRUE(load_netgame_preferences(&before, nullptr, nullptr, nullptr));
        strlcpy(before.name, "Before", sizeof(before.name));
        save_netgame_preferences(&before, nullptr, nullptr, nullptr);

        service_provider_data service = {0, 1};
        new_game_data data = {};
        EXPECT_EQ(setup_network_game(&service, &data), c.expected);

        EXPECT_EQ(record.protocol_dialogs, c.expected_protocol_dialogs);
        EXPECT_EQ(record.sessions, c.expected_sessions);
        EXPECT_EQ(record.setdowns, c.expected_setdowns);
        // The lobby is reached only on the way to success; no failing row may open it.
        EXPECT_EQ(record.configures, c.expected == _setup_network_game_success ? 1 : 0);
        net_game_description after = {};
        ASSERT_TRUE(load_netgame_preferences(&after, nullptr, nullptr, nullptr));
        EXPECT_STREQ(after.name, c.expected_name_saved ? "Typed Name" : "Before");
        EXPECT_FALSE(folder_holds(".", "hunter22")) << "the typed password reached a file";
        // The successful rows end without a teardown, so the session is removed here before the
        // next row.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    }
}

// Each value starts opposite to what is expected: the online lobby is on, the player is marked as
// a lobby player and the game has its own name. The checks therefore show what
// join_or_create_new_netgame_session changed.
TEST_F(network_setup_road, the_local_network_dialog_gets_the_player_in_network_order_as_no_lobby_player)
{
    set_current_game_uses_metaserver(true);
    // Called directly because setup_network_game, which would allocate the session, is not run
    // here.
    stand_in_session(kTCPIPProtocol);
    get_vesk_networking_globals()->autohost_on = true;
    record.join_answers = {true};
    net_game_description game = {};
    strlcpy(game.name, "Mine", sizeof(game.name));
    new_player_data player = listed_player(1);
    strlcpy(player.appearance.name, "Ada", sizeof(player.appearance.name));
    // The two bytes differ, so a swap is visible: on a little-endian machine 0x0102 reaches the
    // dialog as 0x0201.
    player.team_index = 0x0102;
    player.metaserver_player = 1;

    ASSERT_TRUE(join_or_create_new_netgame_session(&game, &player, kTCPIPProtocol, _use_ui));

    EXPECT_EQ(record.joined_name, "Ada");
    EXPECT_EQ(record.joined_as.team_index, 0x0201) << "the session carries the record in network order";
    EXPECT_EQ(record.joined_as.metaserver_player, 0);
    EXPECT_FALSE(current_game_uses_metaserver());
    EXPECT_STREQ(game.name, get_current_autohosted_game_description()->name) << "the autohost plays its playlist";
    EXPECT_EQ(player.team_index, 0x0102) << "the caller's record stays in host order";
    // The flag is global and would otherwise carry over to later tests.
    set_current_game_uses_metaserver(false);
}

// The halt is only logged here: the call returns false to its caller, which the test relies on to
// read the log afterwards.
TEST_F(network_setup_road, an_unknown_session_verb_is_reported_and_joins_nothing)
{
    test::log_capture log;
    net_game_description game = {};
    new_player_data player = listed_player(1);
    EXPECT_FALSE(join_or_create_new_netgame_session(&game, &player, kTCPIPProtocol, 7));
    EXPECT_TRUE(log.contains("halt: Unknown verb: 7")) << log.text();
}

} // namespace
} // namespace vesk
