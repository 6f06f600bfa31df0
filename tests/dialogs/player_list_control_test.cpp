// player_list_control_test.cpp: the player lists: rows keyed by user id with a team row before each captain, the
// order (disabled rows after enabled ones at any count), the accessors, the version number texts and the buddy and
// order queries once a minute a kind.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/list_control.h"
#include "dialogs/player_list_buddy_control.h"
#include "dialogs/player_list_control.h"
#include "metaserver/metaserver_lib.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// Drives player list controls inside a real dialog: a test adds or changes rows by user id, reads
// copies of them back through rows(), and compares the sequence as one short string from order().
// The fixture builds a fresh dialog with one list for each test. Buddy statuses, query counts,
// query times and the tick source live outside that dialog, so the tests that use them reset them
// both before and after. The query test replaces the clock and sends idle verbs straight to the
// control handlers.
constexpr int16_t LIST = 1;

// By default the player has no team. Passing the player's own id as captain makes it a captain,
// and another id makes it a member of that captain's team. Names derive from the id, so id 5 gives
// "player 5" and "team of player 5". The red component is id * 1000 cut to 16 bits, so it wraps
// from id 66 on (66000 becomes 464).
new_player_data player(uint32_t id, uint32_t captain = NO_TEAM_CAPTAIN_IDENTIFIER, const char *name = nullptr)
{
    new_player_data data = {};
    data.unique_identifier = id;
    data.team_captain_identifier = captain;
    data.appearance.caste_bitmap_index = int16_t(NONE);
    std::string text = name ? name : "player " + std::to_string(id);
    strlcpy(data.appearance.name, text.c_str(), sizeof(data.appearance.name));
    strlcpy(data.appearance.team_name, ("team of " + text).c_str(), sizeof(data.appearance.team_name));
    data.appearance.primary_color = {uint16_t(id * 1000), 20000, 30000, 0};
    return data;
}

class player_list_control : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32);
        add(DIALOG_PLAYER_LIST_TAG, LIST, {0, 0, 200, 220});
    }
    void TearDown() override { stop(); }

    // Copies the rows out in display order. The length goes in by address as the buffer's size, so
    // it is set afresh for each row.
    std::vector<player_list_data> rows(int16_t id = LIST)
    {
        std::vector<player_list_data> out;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, id); ++row) {
            player_list_data data = {};
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, id, row, &data, &length);
            out.push_back(data);
        }
        return out;
    }
    // "T5" for the team row of uid 5, "5" for its player row, "5-" for a disabled player.
    std::string order()
    {
        // A captain's team row carries the captain's own uid, so the flag alone tells "T1" from
        // "1".
        std::string text;
        for (const player_list_data &row : rows()) {
            if (!text.empty()) text += " ";
            if (row.flags & _player_is_actually_team_flag) text += "T";
            text += std::to_string(row.uid);
            if (!(row.flags & _player_is_enabled_flag)) text += "-";
        }
        return text;
    }
    // The user id is passed a second time beside the data and is the key by which the other calls
    // find the row.
    void add_player(const new_player_data &data, bool enabled = true, int16_t show = _player_show_nothing)
    {
        add_player_to_list(dialog, LIST, &data, show, data.unique_identifier, 7, enabled);
    }
};

TEST_F(player_list_control, rows_follow_the_game_order_with_team_rows_before_captains)
{
    // Added out of order on purpose: 3 comes first but must end up behind 1 and 2.
    add_player(player(3));
    add_player(player(1, 1));
    add_player(player(2, 1));
    add_player(player(4, 4));
    EXPECT_EQ(order(), "T1 1 2 3 T4 4");
    // Re-adding replaces both rows of the uid, with the team row gone once it leads no more.
    add_player(player(1, 1));
    add_player(player(1, 1));
    EXPECT_EQ(order(), "T1 1 2 3 T4 4");
    // Player 4 comes back without a captain, so T4 must go while its player row stays.
    add_player(player(4));
    EXPECT_EQ(order(), "T1 1 2 3 4");
    for (const player_list_data &row : rows()) {
        if (row.flags & _player_is_actually_team_flag) {
            // Compared for equality, not masked: a team row may carry no flag beyond this set.
            EXPECT_EQ(row.flags, TEAM_ROW_FLAGS);
        }
    }
}

TEST_F(player_list_control, disabled_rows_follow_every_enabled_row_at_any_count)
{
    // With 3 players the expected uids are 3, 1, 2. The run with 650 checks that the sort value of
    // disabled rows still lies beyond that of a long run of enabled ones.
    for (int count : {3, 650}) {
        clear_player_list(dialog, LIST);
        // Disabled players hold the lowest identifiers, so the game's order alone would put them first.
        for (int id = 1; id <= count; ++id) add_player(player(uint32_t(id)), id > 2);
        std::vector<player_list_data> list = rows();
        ASSERT_EQ(int(list.size()), count);
        // Written as i + 2 < size because the size is unsigned and size - 2 would wrap for a list
        // shorter than two.
        for (size_t i = 0; i + 2 < list.size(); ++i) EXPECT_TRUE(list[i].flags & _player_is_enabled_flag) << i;
        EXPECT_EQ(list[size_t(count - 2)].uid, 1u) << count;
        EXPECT_EQ(list[size_t(count - 1)].uid, 2u) << count;
        // Compares the first disabled row with the last enabled one. The value must be strictly
        // greater, so the order doesn't rest on how ties fall.
        EXPECT_GT(list[size_t(count - 2)].sort_order, list[size_t(count - 3)].sort_order) << count;
    }
}

TEST_F(player_list_control, captains_gain_and_lose_their_team_rows)
{
    add_player(player(1));
    add_player(player(2, 1));
    EXPECT_EQ(order(), "1 2");
    new_player_data captain = player(1, 1);
    // Updates the existing row of uid 1. Since the player now names itself captain, a team row has
    // to be inserted before it, shifting the later rows by one.
    set_player_data_in_list(dialog, LIST, &captain, 0, 1);
    EXPECT_EQ(order(), "T1 1 2");
    strlcpy(captain.appearance.team_name, "Renamed", sizeof(captain.appearance.team_name));
    set_player_data_in_list(dialog, LIST, &captain, 0, 1);
    // Row 0 is the team row, so this shows that a change to the captain's data reaches both of its
    // rows.
    EXPECT_STREQ(rows()[0].player.appearance.team_name, "Renamed");
    new_player_data former = player(1);
    set_player_data_in_list(dialog, LIST, &former, 0, 1);
    EXPECT_EQ(order(), "1 2");
    delete_player_from_list_by_id(dialog, LIST, 1);
    EXPECT_EQ(order(), "2");
    EXPECT_FALSE(player_id_in_list(dialog, LIST, 1));
}

TEST_F(player_list_control, accessors_by_user_id)
{
    // Uid 0 with captain 0 is a valid captain, so zero can't stand for "no team" here.
    add_player(player(0, 0, "Host"));
    add_player(player(5, NO_TEAM_CAPTAIN_IDENTIFIER, "Guest"));
    ASSERT_EQ(order(), "T0 0 5");
    EXPECT_TRUE(rows()[1].flags & _player_is_host_flag);
    EXPECT_FALSE(rows()[2].flags & _player_is_host_flag);

    // Seeded with a value other than the expected 0, so the check below proves a write. The 77
    // further down proves the reverse: for a player row the output is left alone.
    uint16_t captain = 0xFFFF;
    EXPECT_EQ(player_list_item_is_team(dialog, LIST, 0, &captain), 2);
    EXPECT_EQ(captain, 0);
    captain = 77;
    EXPECT_EQ(player_list_item_is_team(dialog, LIST, 1, &captain), 0);
    EXPECT_EQ(captain, 77);
    EXPECT_EQ(get_player_list_item_id(dialog, LIST, 2), 5u);

    new_player_data read = {};
    EXPECT_TRUE(get_player_from_list_by_id(dialog, LIST, 5, &read));
    EXPECT_STREQ(read.appearance.name, "Guest");
    EXPECT_FALSE(get_player_from_list_by_id(dialog, LIST, 9, &read));
    // Starts from the stored appearance so that its primary colour survives the rename; the lookup
    // by name and colour below needs both to match.
    player_appearance_data appearance = read.appearance;
    strlcpy(appearance.name, "Renamed", sizeof(appearance.name));
    set_player_appearance_by_id(dialog, LIST, &appearance, 5);
    player_appearance_data back = {};
    EXPECT_TRUE(get_player_appearance_by_id(dialog, LIST, 5, &back));
    EXPECT_STREQ(back.name, "Renamed");

    player_list_data buffer;
    // A hit fills the caller's buffer and returns its address, a miss returns null. The name
    // compare is case sensitive: "renamed" doesn't find "Renamed".
    EXPECT_EQ(get_player_list_data_by_chat_appearance(dialog, LIST, "Renamed", &appearance.primary_color, &buffer),
        &buffer);
    EXPECT_EQ(buffer.uid, 5u);
    EXPECT_EQ(get_player_list_data_by_chat_appearance(dialog, LIST, "renamed", &appearance.primary_color, &buffer),
        nullptr);

    EXPECT_FALSE(player_is_gagged(dialog, LIST, 5));
    gag_player(dialog, LIST, 5, true);
    EXPECT_TRUE(player_is_gagged(dialog, LIST, 5));
    gag_player(dialog, LIST, 5, false);
    EXPECT_FALSE(player_is_gagged(dialog, LIST, 5));

    // The stored flag is the inverse of the argument: false sets it on all rows, the team row
    // included.
    player_list_show_ready_icons(dialog, LIST, false);
    for (const player_list_data &row : rows()) EXPECT_TRUE(row.flags & _player_dont_show_ready_icon_flag);
    player_list_show_ready_icons(dialog, LIST, true);
    for (const player_list_data &row : rows()) EXPECT_FALSE(row.flags & _player_dont_show_ready_icon_flag);
}

TEST_F(player_list_control, selection_and_buddy_status)
{
    // Buddy status is kept by user id outside the dialog, so one left by an earlier test could
    // show up here.
    reset_metaserver_lobby_queries();
    add_player(player(4));
    add_player(player(6));
    // No selection reads as user id 0, which is why the players of this test have other ids.
    EXPECT_EQ(get_selected_player_user_id(dialog, LIST), 0u);
    select_player_list_item_by_id(dialog, LIST, 6);
    EXPECT_EQ(get_selected_player_user_id(dialog, LIST), 6u);
    EXPECT_EQ(get_selected_player_buddy_status(dialog, LIST), INACTIVE);
    set_player_buddy_status(6, ACTIVE);
    EXPECT_EQ(get_selected_player_buddy_status(dialog, LIST), ACTIVE);
    // A disabled add clears the selection of the whole list.
    add_player(player(8), false);
    EXPECT_EQ(get_selected_player_user_id(dialog, LIST), 0u);
    EXPECT_EQ(get_selected_player_buddy_status(dialog, LIST), INACTIVE);
    reset_metaserver_lobby_queries();
}

TEST(player_version_number, texts)
{
    const struct {
        int16_t version, build;
        const char *text;
    } cases[] = {
        {2180, 428, ""},
        {2180, 427, "b427"},
        {2170, 428, "1.7.0"},
        {2130, 300, "1.3.0"},
        {999, 428, "  ????"},
    };
    for (const auto &c : cases) {
        // Prefilled so that the case expecting an empty text proves the buffer was written, not
        // merely left alone.
        char text[16] = "garbage";
        player_version_number_text(c.version, c.build, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.version << "/" << c.build;
    }
}

// The tick source is a function without arguments, so the time it reports sits at namespace scope,
// where the test can set it.
uint32_t fake_now = 0;
uint32_t fake_ticks()
{
    return fake_now;
}

TEST_F(player_list_control, buddy_and_order_lists_query_once_a_minute_a_kind)
{
    reset_metaserver_lobby_queries();
    reset_player_list_query_times();
    set_player_list_query_tick_source(fake_ticks);
    // Two buddy lists and one order list. The buddy pair shows that the minute is counted per kind
    // and not per control: both idle at each step, yet the buddy count rises by one.
    add(DIALOG_PLAYER_LIST_BUDDY_TAG, 2, {0, 230, 200, 450});
    add(DIALOG_PLAYER_LIST_BUDDY_TAG, 3, {210, 230, 400, 450});
    add(DIALOG_PLAYER_LIST_ORDER_TAG, 4, {210, 0, 400, 220});
    // Each control must first answer that it wants idle time; the idle verb that follows is what
    // may send a query.
    auto idle_all = [&] {
        for (int16_t id : {2, 3, 4}) {
            control_data *control = find_control(dialog, id);
            param_control_requires_idle_time_verb wants = {};
            EXPECT_EQ(control->handler(_control_requires_idle_time_verb, dialog, id, &wants), 1);
            param_control_idle_verb idle = {};
            control->handler(_control_idle_verb, dialog, id, &idle);
        }
    };
    const struct {
        uint32_t now;
        int32_t buddy, order;
    } steps[] = {{1000, 0, 0}, {60000, 0, 0}, {60001, 1, 1}, {100000, 1, 1}, {120001, 1, 1}, {120002, 2, 2}};
    for (const auto &step : steps) {
        fake_now = step.now;
        idle_all();
        metaserver_query_counts counts = get_metaserver_query_counts();
        EXPECT_EQ(counts.buddy_queries, step.buddy) << step.now;
        EXPECT_EQ(counts.order_queries, step.order) << step.now;
    }
    // The buddy list keeps the deselecting click of the player list out.
    EXPECT_FALSE(bitmap_get_list_flag(dialog, 2, _list_click_in_selected_row_deselects_not_double_flag));
    EXPECT_TRUE(bitmap_get_list_flag(dialog, LIST, _list_click_in_selected_row_deselects_not_double_flag));
    EXPECT_EQ(bitmap_get_list_line_height(dialog, 2), PLAYER_LIST_ROW_HEIGHT);
    // Takes the fake clock out again, so that no later test in this process runs on fake_now.
    set_player_list_query_tick_source(nullptr);
    reset_player_list_query_times();
    reset_metaserver_lobby_queries();
}

} // namespace
} // namespace vesk
