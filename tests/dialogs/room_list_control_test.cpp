// room_list_control_test.cpp: the room list under a kind of the test's own: its rows follow the room table after
// each reported change (added, recounted, deleted, never past the number of occupied rooms), the selection by room,
// and how a row is drawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/list_control.h"
#include "dialogs/room_list_control.h"
#include "interface/interface.h"
#include "metaserver/metaserver_lib.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

using test::bitmap_pointer;

// Changes the room table, sends the list an idle call and reads its rows back, or draws the list
// and compares pixels. The control looks at the table only during idle and only after a reported
// change, so a test that expects new rows must change the table first, then call idle(), then
// read. The handler is registered under the test's own tag before the item is added, since the
// item finds its handler by that tag.
constexpr tag TEST_ROOM_LIST_TAG = make_tag("trli");
constexpr int16_t LIST_ITEM = 3;

struct shown_row {
    std::string name;
    int16_t room_id, players, games;
    bool operator==(const shown_row &) const = default;
};

// GoogleTest finds this through the namespace of the type and prints readable rows when a
// comparison fails, such as "Room 0 0 4 1".
std::ostream &operator<<(std::ostream &out, const shown_row &row)
{
    return out << row.name << " " << row.room_id << " " << row.players << " " << row.games;
}

class room_list : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32);
        reset_metaserver_lobby_queries();
        register_control_handler(TEST_ROOM_LIST_TAG, room_list_control_def_proc);
        add(TEST_ROOM_LIST_TAG, LIST_ITEM, {0, 0, 120, 200});
    }
    void TearDown() override
    {
        reset_metaserver_lobby_queries();
        stop();
    }
    static void put_room(int16_t room_id, int16_t players, int16_t games)
    {
        metaserver_room_entry entry = {true, players, games, 0, 0, _unranked_room, 0};
        set_metaserver_room_entry(room_id, &entry);
    }
    intptr_t idle() { return find_control(dialog, LIST_ITEM)->handler(_control_idle_verb, dialog, LIST_ITEM, nullptr); }
    // Reads the rows in list order, which need not be the order of room ids.
    std::vector<shown_row> rows()
    {
        std::vector<shown_row> shown;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, LIST_ITEM); ++row) {
            room_list_data data = {};
            // Goes in as the size of the buffer and comes back as the length of the row's data,
            // which must be exactly one room_list_data.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, LIST_ITEM, row, &data, &length);
            EXPECT_EQ(length, int16_t(sizeof(data)));
            EXPECT_TRUE(bitmap_list_item_enabled(dialog, LIST_ITEM, row));
            shown.push_back({data.room_name, data.room_id, data.player_count, data.game_count});
        }
        return shown;
    }
};

TEST_F(room_list, is_set_up_as_a_shaded_list_that_keeps_its_selection_and_wants_idle_time)
{
    control_data *control = find_control(dialog, LIST_ITEM);
    // Without idle time the rows would never follow the table.
    EXPECT_EQ(control->handler(_control_requires_idle_time_verb, dialog, LIST_ITEM, nullptr), 1);
    for (word flag :
        {_list_has_shaded_background_flag, _list_scrollbars_have_background_flag, _list_cant_lose_selection_flag}) {
        EXPECT_TRUE(bitmap_get_list_flag(dialog, LIST_ITEM, flag)) << flag;
    }
    EXPECT_EQ(bitmap_get_list_line_height(dialog, LIST_ITEM), get_font_line_height(get_interface_font_index(0)));
}

TEST_F(room_list, rows_follow_the_room_table_after_each_reported_change)
{
    using rows_t = std::vector<shown_row>;
    struct step {
        const char *what;
        // A plain function pointer is enough, because the lambdas below capture nothing and
        // put_room is static.
        void (*change)();
        rows_t expected;
    };
    // The steps build on one another. New rooms are taken only from ids below the number of
    // occupied rooms: with 0, 2 and 7 occupied that number is 3, so room 7 stays out. Adding room
    // 1 and then room 3 raises it to 5, still too low for 7. Room 2 keeps its row even when only
    // two rooms are occupied, because it was already listed. New rows go to the end, so room 1
    // comes back after room 2.
    const step steps[] = {
        {"three rooms", [] { put_room(0, 4, 1), put_room(1, 0, 0), put_room(2, 9, 3); },
            {{"Room 0", 0, 4, 1}, {"Room 1", 1, 0, 0}, {"Room 2", 2, 9, 3}}},
        {"counts change", [] { put_room(1, 2, 0), put_room(2, 9, 4); },
            {{"Room 0", 0, 4, 1}, {"Room 1", 1, 2, 0}, {"Room 2", 2, 9, 4}}},
        {"a room goes", [] { set_metaserver_room_entry(1, nullptr); }, {{"Room 0", 0, 4, 1}, {"Room 2", 2, 9, 4}}},
        {"a room past the occupied count is not listed", [] { put_room(7, 1, 1); },
            {{"Room 0", 0, 4, 1}, {"Room 2", 2, 9, 4}}},
        {"the gap fills", [] { put_room(1, 5, 5); }, {{"Room 0", 0, 4, 1}, {"Room 2", 2, 9, 4}, {"Room 1", 1, 5, 5}}},
        {"ids below the count come in", [] { put_room(3, 0, 2); },
            {{"Room 0", 0, 4, 1}, {"Room 2", 2, 9, 4}, {"Room 1", 1, 5, 5}, {"Room 3", 3, 0, 2}}},
    };
    for (const step &s : steps) {
        s.change();
        EXPECT_EQ(idle(), 0) << s.what;
        EXPECT_EQ(rows(), s.expected) << s.what;
    }
}

TEST_F(room_list, rows_are_only_compared_with_the_table_after_a_change)
{
    put_room(0, 1, 1);
    put_room(1, 1, 1);
    idle();
    ASSERT_EQ(rows().size(), 2u);
    // Takes the row out of the list without touching the table, so the two disagree and no change
    // has been reported.
    bitmap_delete_listbox_row(dialog, LIST_ITEM, 0);
    idle();
    EXPECT_EQ(rows(), (std::vector<shown_row>{{"Room 1", 1, 1, 1}})) << "no change reported";
    // A new count for room 1 makes the next idle compare the whole table, which also brings back
    // room 0, now after room 1.
    put_room(1, 2, 1);
    idle();
    EXPECT_EQ(rows(), (std::vector<shown_row>{{"Room 1", 1, 2, 1}, {"Room 0", 0, 1, 1}}));
}

TEST_F(room_list, the_selection_reads_and_is_set_by_room_id)
{
    EXPECT_EQ(get_selected_room_identifier(dialog, LIST_ITEM), NONE);
    for (int16_t id = 0; id < 4; ++id) put_room(id, 0, 0);
    idle();
    struct row {
        int16_t select;
        int32_t selected;
    };
    // Rooms 9 and -1 have no row, so the selection stays with the room chosen before: 0 after 9,
    // and 3 after -1.
    const row rows[] = {{2, 2}, {0, 0}, {9, 0}, {3, 3}, {-1, 3}};
    for (const row &r : rows) {
        select_room_by_identifier(dialog, LIST_ITEM, r.select);
        EXPECT_EQ(get_selected_room_identifier(dialog, LIST_ITEM), r.selected) << r.select;
    }
}

TEST_F(room_list, a_selected_row_is_highlighted_and_every_row_shows_its_counts)
{
    put_room(0, 12, 3);
    put_room(1, 0, 0);
    idle();
    // Drawn before anything is selected, as the picture to compare the highlighted one with.
    bitmap_pointer plain = draw(LIST_ITEM);
    select_room_by_identifier(dialog, LIST_ITEM, 1);
    bitmap_pointer selected = draw(LIST_ITEM);
    const int16_t line = bitmap_get_list_line_height(dialog, LIST_ITEM);
    // Past the text, where only the background shows.
    const uint32_t background = pixel(plain.get(), 150, int16_t(line / 2));
    int inked = 0;
    for (int16_t y = 0; y < line; ++y) {
        for (int16_t x = 0; x < 100; ++x) inked += pixel(plain.get(), x, y) != background;
    }
    EXPECT_GT(inked, 20) << "Room 0 12 3";
    // The highlight fills the whole of the selected row, past its text.
    EXPECT_NE(pixel(selected.get(), 150, int16_t(line + line / 2)), pixel(plain.get(), 150, int16_t(line + line / 2)));
    // The first row is not selected and must look the same in both pictures, so the highlight
    // stays within its own row.
    EXPECT_EQ(pixel(selected.get(), 150, int16_t(line / 2)), pixel(plain.get(), 150, int16_t(line / 2)));
}

TEST_F(room_list, a_row_of_another_length_is_not_drawn)
{
    const char stray[] = "not a room";
    // The text is 11 bytes long with its terminator, not the size of a room_list_data. It goes
    // straight into the list, with no idle call between.
    bitmap_add_data_to_list(dialog, LIST_ITEM, stray, int16_t(sizeof(stray)), 0, true);
    // Must exist before the list is drawn, since the message is logged during drawing.
    test::log_capture log;
    bitmap_pointer drawn = draw(LIST_ITEM);
    EXPECT_TRUE(log.contains("length==sizeof(struct room_list_data)"));
    // Clears the error raised by the failed check, so that it does not carry over into later
    // tests.
    reset_error_state();
}

} // namespace
} // namespace vesk
