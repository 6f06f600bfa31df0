// game_list_control_test.cpp: the game lists: the latency and time texts, the order of states and pings, the 32 ping
// slots, replies counted once a sequence number and dropped after dispose, the countdown, the preferred list's
// query, and the ping table shared with a reply thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content/lobby_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/game_list_control.h"
#include "dialogs/game_list_pref_control.h"
#include "dialogs/list_control.h"
#include "foundation/string_definitions.h"
#include "metaserver/metaserver_lib.h"
#include "net/network_preferences.h"
#include "net/ping_service.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Drives the two game list controls of one dialog through their idle handler on a faked clock, and
// checks the rows, their order and the ping table behind them. A test adds game records, calls
// idle() with a chosen time so that due pings go out, plays the network by handing in replies
// through answer(), and idles again to see the measured times reach the rows. The clock is a
// global that open_lists() sets back to zero, which the times in the tests count from. The last
// test has a thread deliver the replies instead.
constexpr int16_t GAMES = 1;
constexpr int16_t PREFERRED = 2;

uint32_t fake_now = 0;
uint32_t fake_ticks()
{
    return fake_now;
}

// Builds a valid record whose unset parts are zero. A game id of 0 means "use the host", so
// game(10, 0, 120) has id 10, while game(11, 0, 120, 2) has id 2 and can test the tie-break.
net_game_description game(uint32_t host, uint16_t flags = 0, int32_t ping = 0, uint32_t game_id = 0)
{
    net_game_description data = {};
    slprintf(data.name, sizeof(data.name), "game %u", host);
    strlcpy(data.map_name, "Map", sizeof(data.map_name));
    data.host = host;
    data.flags = flags;
    data.ping_time = ping;
    data.game_id = game_id ? game_id : host;
    data.parameters.type = 1;
    data.parameters.maximum_players = 8;
    // Minus one stands for a game without a time limit; zero would be a timed game that has run
    // out.
    data.game_seconds_remaining = -1;
    return data;
}

class game_list_fixture : public test::generic_controls_fixture {
protected:
    void open_lists()
    {
        start(_32bit_encoding, 32, false, {make_game_options_tag(), game_rules_string_lists()[0]}, true);
        // The clock is zeroed and installed before the lists are added, so that intervals measured
        // from their creation start at 0, as a first ping by 1501 assumes.
        fake_now = 0;
        set_game_list_tick_source(fake_ticks);
        reset_metaserver_lobby_queries();
        reset_pref_game_list_query_time();
        add(GAME_LIST_CONTROL_TAG, GAMES, {0, 0, 200, 300});
        add(GAME_LIST_PREF_CONTROL_TAG, PREFERRED, {0, 310, 200, 620});
    }
    void close_lists()
    {
        // The reply thread is stopped before the dialog goes, so no reply arrives while the lists
        // are being torn down.
        stop_ping_reply_thread();
        stop();
        set_game_list_tick_source(nullptr);
        // The forced failure is a global setting, so it is cleared here or it would carry over
        // into the next test.
        set_ping_service_fails_to_open(false);
        close_ping_service();
        reset_metaserver_lobby_queries();
    }
    // Runs one idle pass at the given time by calling the control's handler directly. No event
    // loop takes part, so a test decides exactly how many passes there are and what time each one
    // sees.
    void idle(int16_t id, uint32_t now)
    {
        fake_now = now;
        control_data *control = find_control(dialog, id);
        param_control_idle_verb parameters = {};
        control->handler(_control_idle_verb, dialog, id, &parameters);
    }
    std::vector<net_game_description> rows(int16_t id = GAMES)
    {
        std::vector<net_game_description> out;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, id); ++row) {
            net_game_description data = {};
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, id, row, &data, &length);
            out.push_back(data);
        }
        return out;
    }
    // Joins the hosts in row order, as in "23 21 22", so one string comparison checks both which
    // rows exist and how they are sorted.
    std::string hosts(int16_t id = GAMES)
    {
        std::string text;
        for (const net_game_description &row : rows(id)) text += (text.empty() ? "" : " ") + std::to_string(row.host);
        return text;
    }
    net_game_description row_of(uint32_t host, int16_t id = GAMES)
    {
        for (const net_game_description &row : rows(id)) {
            if (row.host == host) return row;
        }
        ADD_FAILURE() << "no row of host " << host;
        return {};
    }
    // Answers each ping sent so far to the host with the round trip.
    static int answer(uint32_t host, int32_t round_trip, int16_t pings)
    {
        int answered = 0;
        // Sequence numbers start at 0 for each host. The sum is the number of replies accepted, so
        // a repeated or unknown one lowers the result instead of failing here.
        for (int16_t sequence = 0; sequence < pings; ++sequence)
            answered += deliver_ping_reply(host, sequence, round_trip);
        return answered;
    }
    static const ping_data *slot_of(uint32_t host)
    {
        // The lock covers the search alone and is not recursive, so a caller must not already hold
        // it. The slot is read after the lock is released, which suits tests that run no reply
        // thread.
        std::lock_guard<std::mutex> guard(ping_table_lock());
        for (int slot = 0; slot < GAME_LIST_PING_SLOTS; ++slot) {
            const ping_data &ping = get_global_ping_data()[slot];
            if (ping.used && ping.host == host) return &ping;
        }
        return nullptr;
    }
};

class game_list_control : public ::testing::Test, public game_list_fixture {
protected:
    void SetUp() override { open_lists(); }
    void TearDown() override { close_lists(); }
};

TEST_F(game_list_control, status_texts)
{
    const struct {
        uint16_t flags;
        int32_t ping;
        int16_t seconds;
        const char *text;
    } cases[] = {
        {0, 0, -1, "--"},
        {0, 2147483647, -1, "--"},
        {0, 999, -1, "999 ms"},
        {0, 1500, -1, "1.5 sec"},
        {_net_game_in_progress_flag, 50, -1, "Untimed"},
        {_net_game_in_progress_flag, 50, 61, "1 minutes left"},
        {_net_game_in_progress_flag, 50, 60, "1 minute left"},
        {_net_game_in_progress_flag, 50, 600, "10 minutes left"},
    };
    // Both 0 and the largest int32 count as unmeasured and give "--". For a game in progress the
    // ping of 50 is ignored in favour of the time: 61 seconds is cut to 1 but takes the plural,
    // while exactly 60 takes the singular.
    for (const auto &c : cases) {
        net_game_description data = game(1, c.flags, c.ping);
        data.game_seconds_remaining = c.seconds;
        char text[64];
        game_row_status_text(&data, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.ping << " " << c.seconds;
    }
}

TEST_F(game_list_control, states_then_times_then_measured_pings_then_game_ids)
{
    net_game_description in_progress_long = game(1, _net_game_in_progress_flag, 0);
    in_progress_long.game_seconds_remaining = 500;
    net_game_description in_progress_short = game(2, _net_game_in_progress_flag, 0);
    in_progress_short.game_seconds_remaining = 100;
    const net_game_description added[] = {
        game(3, _net_game_invalid_flag | _net_game_in_progress_flag, 10), in_progress_long,
        game(5, _net_game_invalid_flag, 10), game(6, 0, 0, 1), // unmeasured: after every measured open game
        game(7, 0, 300), game(8, _net_game_is_closed_flag, 20), game(9, 0, 2147483647), game(10, 0, 120),
        in_progress_short, game(11, 0, 120, 2), // the same ping as host 10: the lower game id first
    };
    for (const net_game_description &data : added) add_game_to_list(dialog, GAMES, &data);
    bitmap_sort_list(dialog, GAMES);
    // Open games lead: 11 and 10 at 120 (ids 2 and 10), 7 at 300, then the unmeasured 6 and 9 by
    // ids 1 and 9. Closed 8 follows despite its ping of 20, then the games in progress by time
    // left, 2 with 100 seconds before 1 with 500, then invalid 5 and last 3, invalid and in
    // progress.
    EXPECT_EQ(hosts(), "11 10 7 6 9 8 2 1 5 3");
    EXPECT_EQ(game_row_state(&added[0]), _invalid_in_progress_game);
    EXPECT_EQ(game_row_state(&added[5]), _closed_available_game);
    // Rows with a disabled flag are disabled.
    std::vector<net_game_description> list = rows();
    for (int16_t row = 0; row < int16_t(list.size()); ++row) {
        EXPECT_EQ(bool(bitmap_list_item_enabled(dialog, GAMES, row)),
            !(list[size_t(row)].flags & _net_game_disabled_flags))
            << list[size_t(row)].host;
    }
}

TEST_F(game_list_control, pings_measure_each_game_once_per_sequence_number_and_sort_on_the_redraw_step)
{
    ASSERT_TRUE(send_game_list_pinging());
    EXPECT_EQ(get_ping_data_count(), MAXIMUM_PINGED_ENTITIES);
    for (uint32_t host : {21u, 22u, 23u}) {
        net_game_description data = game(host);
        add_game_to_list(dialog, GAMES, &data);
    }
    // Sends are compared with this starting count, so pings sent earlier do not matter.
    const int32_t sent_before = get_ping_service_sent_count();
    idle(GAMES, 1000); // not yet 1500 ms since the slot's last ping (0)
    EXPECT_EQ(get_ping_service_sent_count(), sent_before);
    idle(GAMES, 1501);
    EXPECT_EQ(get_ping_service_sent_count(), sent_before + 3);
    // Host 23 answers fast, twice for the same ping: the second is not counted.
    EXPECT_EQ(answer(23, 40, 1), 1);
    EXPECT_EQ(answer(23, 40, 1), 0);
    EXPECT_EQ(answer(21, 300, 1), 1);
    idle(GAMES, 1600);
    EXPECT_EQ(slot_of(23)->ping_packets_received, 1);
    // Measured, but not yet re-sorted: the redraw step runs 2000 ms after the last.
    EXPECT_EQ(hosts(), "21 22 23");
    idle(GAMES, 2100);
    // The pass at 1600 fell inside the 2000 ms redraw interval; 2100 is past it. Host 23 at 40 now
    // leads 21 at 300, and the unanswered 22 goes last.
    EXPECT_EQ(hosts(), "23 21 22");
    // Ten pings a game at most, one per 1500 ms.
    for (uint32_t now = 3200; now < 40000; now += 1501) idle(GAMES, now);
    EXPECT_EQ(slot_of(22)->ping_packets_sent, MAXIMUM_PINGS_PER_GAME);
    // Sequence 0 of host 21 was already answered with 300, so nine of these ten replies count.
    EXPECT_EQ(answer(21, 500, MAXIMUM_PINGS_PER_GAME), MAXIMUM_PINGS_PER_GAME - 1);
    idle(GAMES, 40000);
    EXPECT_EQ(rows()[1].host, 21u);
    // The row shows the mean of all counted replies: 300 once and 500 nine times gives 4800 / 10 =
    // 480, still between host 23 at 40 and the unmeasured 22.
    EXPECT_EQ(rows()[1].ping_time, (300 + 9 * 500) / 10);
}

TEST_F(game_list_control, the_thirty_third_game_gets_no_slot_and_stays_unmeasured)
{
    ASSERT_TRUE(send_game_list_pinging());
    // Hosts 100 to 132 make 33 games for 32 slots. Slots are handed out in order of adding, so 131
    // gets the last one and 132 none.
    for (uint32_t host = 100; host < 133; ++host) {
        net_game_description data = game(host);
        add_game_to_list(dialog, GAMES, &data);
    }
    EXPECT_NE(slot_of(131), nullptr);
    EXPECT_EQ(slot_of(132), nullptr);
    idle(GAMES, 2000);
    EXPECT_EQ(answer(132, 10, 1), 0);
    EXPECT_EQ(answer(131, 10, 1), 1);
    // The pass at 2000 sent the first pings; this one comes 2100 ms later, so the redraw step has
    // run and the measured time can be read from the rows.
    idle(GAMES, 4100);
    EXPECT_EQ(row_of(132).ping_time, 0);
    EXPECT_EQ(row_of(131).ping_time, 10);
    // A deleted game frees its slot for the next one; clearing frees all.
    delete_game_by_host(dialog, GAMES, 100);
    EXPECT_EQ(slot_of(100), nullptr);
    net_game_description late = game(140);
    add_game_to_list(dialog, GAMES, &late);
    // One slot was freed and host 140 has it, so host 132, still listed without one, did not move
    // into the gap.
    EXPECT_NE(slot_of(140), nullptr);
    clear_game_list(dialog, GAMES);
    EXPECT_EQ(bitmap_get_listbox_row_count(dialog, GAMES), 0);
    EXPECT_EQ(slot_of(140), nullptr);
}

TEST_F(game_list_control, a_changed_game_keeps_its_measured_ping_and_the_selection_reads_back)
{
    net_game_description first = game(31, 0, 77);
    add_game_to_list(dialog, GAMES, &first);
    net_game_description changed = game(31, _net_game_in_progress_flag, 5000);
    strlcpy(changed.name, "renamed", sizeof(changed.name));
    change_game_in_list(dialog, GAMES, &changed);
    // The call writes back into the record it is given: the 5000 passed in is replaced by the 77
    // the row already held.
    EXPECT_EQ(changed.ping_time, 77);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_STREQ(rows()[0].name, "renamed");
    EXPECT_EQ(rows()[0].ping_time, 77);
    EXPECT_FALSE(bitmap_list_item_enabled(dialog, GAMES, 0));
    net_game_description absent = game(99);
    // Changing a host that is not in the list does nothing; it must not add a row.
    change_game_in_list(dialog, GAMES, &absent);
    EXPECT_EQ(rows().size(), 1u);

    net_game_description selected = {};
    EXPECT_FALSE(get_game_list_selection(dialog, GAMES, &selected));
    // The row is disabled by its in-progress flag, yet selecting it by host still works.
    select_game_by_host(dialog, GAMES, 31);
    EXPECT_TRUE(get_game_list_selection(dialog, GAMES, &selected));
    EXPECT_EQ(selected.host, 31u);
}

TEST_F(game_list_control, timed_games_in_progress_count_down_once_a_second)
{
    net_game_description timed = game(41, _net_game_in_progress_flag);
    timed.game_seconds_remaining = 2;
    net_game_description untimed = game(42, _net_game_in_progress_flag);
    net_game_description open = game(43);
    open.game_seconds_remaining = 30;
    for (const net_game_description *data : {&timed, &untimed, &open}) add_game_to_list(dialog, GAMES, data);
    const struct {
        uint32_t now;
        int16_t timed;
    } steps[] = {{1000, 2}, {1001, 1}, {2001, 1}, {2002, 0}, {9000, 0}};
    for (const auto &step : steps) {
        idle(GAMES, step.now);
        EXPECT_EQ(row_of(41).game_seconds_remaining, step.timed) << step.now;
        EXPECT_EQ(row_of(42).game_seconds_remaining, -1);
        EXPECT_EQ(row_of(43).game_seconds_remaining, 30);
    }
}

TEST_F(game_list_control, replies_after_the_game_list_is_disposed_are_ignored)
{
    ASSERT_TRUE(send_game_list_pinging());
    net_game_description data = game(51);
    add_game_to_list(dialog, GAMES, &data);
    // This pass sends a ping, so sequence 0 is outstanding when the dialogs go. Without it, a
    // refused reply would prove nothing about disposal.
    idle(GAMES, 1600);
    while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
    EXPECT_EQ(get_ping_data_count(), 0);
    EXPECT_EQ(answer(51, 10, 1), 0);
    // Even a reply the service still hands over walks no slot.
    std::lock_guard<std::mutex> guard(ping_table_lock());
    for (int slot = 0; slot < MAXIMUM_PINGED_ENTITIES; ++slot) EXPECT_EQ(get_global_ping_data()[slot].running_rtt, 0);
}

TEST_F(game_list_control, a_ping_service_that_fails_to_open_leaves_the_slots_alone)
{
    net_game_description data = game(61);
    // The game is added before pinging is started, and its slot must outlive the failed attempt to
    // open the service.
    add_game_to_list(dialog, GAMES, &data);
    set_ping_service_fails_to_open(true);
    EXPECT_FALSE(send_game_list_pinging());
    EXPECT_NE(slot_of(61), nullptr);
}

TEST_F(game_list_control, the_preferred_list_stores_its_query_and_resends_it_every_ten_seconds)
{
    const game_search_query *query = get_preferred_game_query();
    EXPECT_EQ(query->s_game_type, -1);
    EXPECT_EQ(query->s_game_scoring, 5);
    EXPECT_EQ(query->veterans + query->unit_trading + query->teams + query->alliances + query->enemy_visibility, 5);
    // Taken once the list exists, so the steps below count just the queries sent by idle passes.
    // As with the countdown, the interval must be exceeded: 10001 sends, 20001 is exactly 10000
    // later and does not, 20002 does.
    const int32_t stored = get_metaserver_query_counts().preferred_queries_sent;
    const struct {
        uint32_t now;
        int32_t sent;
    } steps[] = {{5000, 0}, {10000, 0}, {10001, 1}, {20001, 1}, {20002, 2}};
    for (const auto &step : steps) {
        idle(PREFERRED, step.now);
        EXPECT_EQ(get_metaserver_query_counts().preferred_queries_sent - stored, step.sent) << step.now;
    }
    // Its order has no game-id tie-break, and a measured ping sorts at once after the pass.
    ASSERT_TRUE(send_game_list_pinging());
    for (uint32_t host : {71u, 72u}) {
        net_game_description data = game(host);
        add_game_to_pref_list(dialog, PREFERRED, &data);
    }
    idle(PREFERRED, 30000);
    EXPECT_EQ(answer(72, 30, 1), 1);
    // One millisecond after the pings went out the order has already changed; the other list would
    // have waited for its redraw step.
    idle(PREFERRED, 30001);
    EXPECT_EQ(hosts(PREFERRED), "72 71");
    EXPECT_EQ(rows(PREFERRED)[0].ping_time, 30);
}

// The reply thread adds to the table while the main thread pings, reads and clears it; ThreadSanitizer watches.
TEST(ping_table, a_reply_thread_and_the_main_thread_share_the_table)
{
    // A plain TEST has no fixture, so this local type borrows the helpers. ASSERT_ macros return
    // from the enclosing function, which is why run() returns void.
    struct fixture : game_list_fixture {
        void run()
        {
            open_lists();
            ASSERT_TRUE(send_game_list_pinging());
            ASSERT_TRUE(start_ping_reply_thread(25));
            uint32_t now = 2000;
            for (int round = 0; round < 40; ++round) {
                for (uint32_t host = 1; host <= 8; ++host) {
                    net_game_description data = game(host);
                    add_game_to_list(dialog, GAMES, &data);
                }
                for (int step = 0; step < 12; ++step) {
                    // Steps past the 1500 ms ping interval, so every pass has pings due until a
                    // game has used up its ten; twelve passes cover that.
                    now += 1501;
                    idle(GAMES, now);
                    // The faked clock takes no real time, so a real pause is needed to let the
                    // reply thread run between passes.
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                // Rounds take turns between deleting game by game and clearing at once, so both
                // ways of freeing slots meet replies in flight. Either way the list is empty when
                // the next round adds its eight hosts.
                if (round % 2) {
                    clear_game_list(dialog, GAMES);
                } else {
                    for (uint32_t host = 1; host <= 8; ++host) delete_game_by_host(dialog, GAMES, host);
                }
            }
            net_game_description data = game(9);
            add_game_to_list(dialog, GAMES, &data);
            // Host 9 is the single row here, so row 0 exists. The bound of 200 passes makes a lost
            // reply fail the check below rather than hang the test.
            for (int step = 0; step < 200 && rows()[0].ping_time == 0; ++step) {
                now += 1501;
                idle(GAMES, now);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Each reply carries 25, so the mean is 25 however many have arrived.
            EXPECT_EQ(rows()[0].ping_time, 25);
            close_lists();
        }
    } test_case;
    test_case.run();
}

} // namespace
} // namespace vesk
