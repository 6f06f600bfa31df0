// room_graphic_control_test.cpp: the room graphic over the icon popup: which rooms are dimmed and drawn with a red
// count, the badges by room type and flags, which rooms can be chosen, what a choice asks of the lobby and what the
// popup shows after, and when the shared counts mark the item dirty.

#include <gtest/gtest.h>

#include "content/lobby_writer.h"
#include "dialogs/icon_popup_control.h"
#include "dialogs/room_graphic_control.h"
#include "metaserver/metaserver_lib.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

using test::bitmap_pointer;

// Tests the room graphic in two ways: by drawing single icons straight through its draw procedure
// and sampling their pixels, and by sending clicks to a whole popup through its control handler.
// Both ways read the same room table and the same current room, which outlive a single dialog item
// and are therefore reset between tests. Tests of the popup fill the table before they make the
// item, because the popup gathers its rooms when it is made and again when it is pressed.
constexpr int16_t ROOM_ITEM = 1;
constexpr int16_t PICTURE_WIDTH = 120, PICTURE_HEIGHT = 34;

struct rgb8 {
    int r, g, b;
};

// Takes the pixel as red, green and blue from the high byte down and ignores the top eight bits:
// 0x00FF8010 gives 255, 128, 16.
rgb8 split(uint32_t pixel)
{
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

class room_graphic : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        start(_32bit_encoding, 32, false, {make_room_graphics_tag()});
        // The draw procedure takes the collection's index and not its tag, so the tag is looked up
        // once here; NONE would mean the graphics were not found, and no icon could be drawn.
        rooms = try_definition_tag_to_index(&collection_definitions, ROOM_GRAPHICS_TAG, true, false);
        ASSERT_NE(rooms, NONE);
        reset_metaserver_lobby_queries();
    }
    void TearDown() override
    {
        // The current room is shared by every room graphic: the next test starts without one.
        if (!find_control(dialog, ROOM_ITEM)) add(DIALOG_ROOM_GRAPHIC_TAG, ROOM_ITEM, {10, 10, 20, 20});
        set_current_room_counts(dialog, ROOM_ITEM, NONE, 0, 0);
        reset_metaserver_lobby_queries();
        stop();
    }
    static void put_room(int16_t room_id, int16_t players, int16_t games = 0, int16_t type = _unranked_room,
        word flags = 0)
    {
        // A server per room, so that one room's server can refuse alone.
        metaserver_room_entry entry = {true, players, games, 0x7F000001u, uint16_t(6321 + room_id), type, flags};
        set_metaserver_room_entry(room_id, &entry);
    }
    // One icon drawn on black at (0, 0), opaque.
    bitmap_pointer draw_icon(int16_t room_id, bool tracking = true, bool highlighted = false)
    {
        bitmap_pointer bitmap(new_bitmap(PICTURE_WIDTH, PICTURE_HEIGHT, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(bitmap.get());
        const rectangle2d cell = {0, 0, PICTURE_HEIGHT, PICTURE_WIDTH};
        // The cell is as large as the bitmap, so positions in the picture are also positions in
        // the bitmap. With tracking set the icon is drawn as in the open grid, without it as in
        // the closed popup.
        room_graphic_draw_icon(bitmap.get(), rooms, _sequence_room_graphics, room_id, &cell, &cell, nullptr, 0,
            tracking, highlighted);
        return bitmap;
    }
    // A pixel of the picture that neither the counts nor the badges cover.
    static rgb8 picture_pixel(const bitmap_data *bitmap) { return split(pixel(bitmap, 5, PICTURE_HEIGHT - 5)); }
    // Whether the player count's text box holds a pixel well redder than it is green.
    static bool red_count(const bitmap_data *bitmap)
    {
        for (int16_t y = OFFSET_FROM_TOP; y < OFFSET_FROM_TOP + ROOM_STATS_TEXT_HEIGHT; ++y) {
            // The box runs from just right of the player badge up to x = 96. Grey or white text
            // has equal red and green and so never passes the margin of 40 below.
            for (int16_t x = PICTURE_WIDTH - 58 + ROOM_ICON_SEPARATION; x < PICTURE_WIDTH - 23; ++x) {
                rgb8 c = split(pixel(bitmap, x, y));
                if (c.r > c.g + 40) return true;
            }
        }
        return false;
    }
    icon_popup_control_data *make(int16_t id = ROOM_ITEM)
    {
        add(DIALOG_ROOM_GRAPHIC_TAG, id, {10, 10, 20, 20});
        return static_cast<icon_popup_control_data *>(get_dialog_item_extra_data(dialog, id));
    }
    // Calls the item's handler directly, so the position of other items does not matter. With down
    // false the same click verb means that the button was let go; the handler's result is passed
    // on, because choose() needs it.
    intptr_t press(point2d where, bool down, int16_t id = ROOM_ITEM)
    {
        action_data action = {};
        action.pointer = where;
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
    // Opens the grid, holds the button over the room's cell (when it shows) and lets go there.
    intptr_t choose(int16_t id, icon_popup_control_data *data, int16_t room_id)
    {
        const rectangle2d idle = data->idle_bounds;
        press({int16_t(idle.left + 3), int16_t(idle.top + 3)}, true, id);
        // A room that is not in the grid leaves the pointer here, outside the cells, so letting go
        // chooses nothing.
        point2d where = {-100, -100};
        for (int16_t place = 0; place < data->visible_icon_count; ++place) {
            // Three numberings meet here: the place of a cell on the screen, the position in the
            // list of visible icons, and the room id stored at that position. They must not be
            // mixed, since a missing room shifts the positions after it.
            if (data->visible_icon_indexes[icon_popup_visible_position_at_place(data, place)] != room_id) continue;
            rectangle2d cell = icon_popup_cell_bounds(data, place);
            where = {int16_t((cell.left + cell.right) / 2), int16_t((cell.top + cell.bottom) / 2)};
        }
        press(where, true, id);
        // Only letting go makes the choice, so this result, not that of the two presses before it,
        // tells whether the lobby was asked.
        return press(where, false, id);
    }

    int16_t rooms = NONE;
};

TEST_F(room_graphic, full_or_missing_rooms_are_dimmed_with_a_red_count_except_the_current_one)
{
    // With a limit of 10 the rows try both sides of it: 9 players leave space, while 10 and 12
    // both count as full.
    set_maximum_players_per_metaserver_room(10);
    struct row {
        const char *what;
        int16_t current_room;
        int16_t players; // NONE: no such room
        bool highlighted;
        bool dimmed, red;
    };
    // Dimming and the red count are separate: a highlighted room is dimmed without a red count,
    // and a missing room is dimmed but has no count to colour. Being the current room lifts both,
    // even at 10 of 10 players.
    const row rows[] = {
        {"room with space", 0, 9, false, false, false},
        {"full room", 0, 10, false, true, true},
        {"overfull room", 0, 12, false, true, true},
        {"full current room", 3, 10, false, false, false},
        {"missing room", 0, NONE, false, true, false},
        {"highlighted room with space", 0, 2, true, true, false},
    };
    put_room(3, 0);
    set_current_room_counts(dialog, ROOM_ITEM, 3, 0, 0);
    // Drawn as the current room with no players, so it is undimmed and its blue serves as the full
    // brightness for the rows.
    bitmap_pointer reference = draw_icon(3);
    const rgb8 full = picture_pixel(reference.get());
    // Half brightness must be clearly apart from full brightness: a blue of 61 dims to 30, give or
    // take 3, which cannot be taken for 61. On a black picture both checks would agree.
    ASSERT_GT(full.b, 60) << "the picture shows";
    for (const row &r : rows) {
        // Emptied first, so that the row with NONE players really finds no room left over from the
        // row before.
        set_metaserver_room_entry(3, nullptr);
        if (r.players != NONE) put_room(3, r.players);
        set_current_room_counts(dialog, ROOM_ITEM, r.current_room, 0, 0);
        bitmap_pointer drawn = draw_icon(3, true, r.highlighted);
        const rgb8 seen = picture_pixel(drawn.get());
        if (r.dimmed) {
            EXPECT_NEAR(seen.b, full.b / 2, 3) << r.what;
        } else {
            EXPECT_EQ(seen.b, full.b) << r.what;
        }
        EXPECT_EQ(red_count(drawn.get()), r.red) << r.what;
        EXPECT_EQ(split(pixel(drawn.get(), 0, 0)).r, 0) << r.what << ": framed in black";
    }
}

TEST_F(room_graphic, badges_follow_the_room_type_and_both_stream_flags)
{
    const word both = _room_supports_recording_stream_flag | _room_requires_recording_stream_flag;
    struct row {
        const char *what;
        bool present;
        int16_t type;
        word flags;
        bool bottom_badge, top_badge;
        bool counts;
    };
    // The films badge needs both stream flags; one alone shows nothing. The last row has a type
    // and flags that would earn both badges, but no such room is put in the table, so nothing may
    // be drawn over the picture.
    const row rows[] = {
        {"unranked", true, _unranked_room, 0, false, false, true},
        {"ranked", true, _ranked_room, 0, true, false, true},
        {"tournament with films", true, _tournament_room, both, true, true, true},
        {"one stream flag only", true, _unranked_room, _room_supports_recording_stream_flag, false, false, true},
        {"gone", false, _ranked_room, both, false, false, false},
    };
    for (const row &r : rows) {
        set_metaserver_room_entry(2, nullptr);
        if (r.present) put_room(2, 7, 1, r.type, r.flags);
        bitmap_pointer drawn = draw_icon(2);
        const rgb8 bottom = split(pixel(drawn.get(), PICTURE_WIDTH - 4, PICTURE_HEIGHT - 4));
        const rgb8 top = split(pixel(drawn.get(), PICTURE_WIDTH - 4, 4));
        const rgb8 picture = picture_pixel(drawn.get());
        // A badge is recognised by its corner differing from the plain picture in red or green, so
        // the picture must have the same colour at the sampled spots when no badge is there.
        EXPECT_EQ(bottom.r != picture.r || bottom.g != picture.g, r.bottom_badge) << r.what;
        EXPECT_EQ(top.r != picture.r || top.g != picture.g, r.top_badge) << r.what;
        int inked_in_stats = 0;
        // Counts the pixels that differ from the picture in the box of both count lines, x from 62
        // to 96. An absent room must leave exactly none.
        for (int16_t y = OFFSET_FROM_TOP; y < OFFSET_FROM_TOP + 2 * ROOM_ICON_SEPARATION; ++y) {
            for (int16_t x = PICTURE_WIDTH - 58; x < PICTURE_WIDTH - 23; ++x) {
                const rgb8 c = split(pixel(drawn.get(), x, y));
                inked_in_stats += c.r != picture.r || c.g != picture.g || c.b != picture.b;
            }
        }
        if (!r.counts) {
            EXPECT_EQ(inked_in_stats, 0) << r.what;
        } else {
            EXPECT_GT(inked_in_stats, 40) << r.what << ": two badges and two numbers";
        }
        if (r.bottom_badge) {
            const bool tournament = r.type == _tournament_room;
            EXPECT_EQ(bottom.r > bottom.g + 40, tournament) << r.what << ": orange for tournaments, green for ranked";
        }
    }
}

TEST_F(room_graphic, the_closed_popup_shows_its_mark_and_the_open_grid_does_not)
{
    put_room(1, 0);
    bitmap_pointer closed = draw_icon(1, false);
    bitmap_pointer open = draw_icon(1, true);
    // The mark is right-justified in the cell shortened by 10, centred in its height shortened by 3.
    const int16_t x = PICTURE_WIDTH - 10 - 5, y = (PICTURE_HEIGHT - 3) / 2;
    // x is 105, five pixels inside the mark's right edge at 110, and y is 15. The second check, at
    // a spot away from the mark, shows that the rest of the picture does not change with it.
    EXPECT_NE(pixel(closed.get(), x, y), pixel(open.get(), x, y));
    EXPECT_EQ(pixel(closed.get(), 5, 5), pixel(open.get(), 5, 5));
}

TEST_F(room_graphic, the_popup_holds_the_rooms_of_the_table_in_two_columns)
{
    for (int16_t id = 0; id < 6; ++id) put_room(id, 0);
    // Room 2 is missing when the popup is made, so the visible icons skip from 1 to 3 and
    // positions no longer equal room ids.
    set_metaserver_room_entry(2, nullptr);
    icon_popup_control_data *data = make();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->initialized);
    EXPECT_EQ(get_icon_popup_maximum_count(dialog, ROOM_ITEM), 24);
    EXPECT_EQ(data->column_count, ROOM_GRAPHIC_COLUMNS);
    EXPECT_EQ(data->row_count, ROOM_GRAPHIC_ROWS);
    EXPECT_TRUE(data->is_metaserver_room_list);
    EXPECT_EQ(data->highlight_sequence_index, _sequence_highlight);
    EXPECT_EQ(data->icon_width, PICTURE_WIDTH);
    std::vector<int16_t> shown(data->visible_icon_indexes, data->visible_icon_indexes + data->visible_icon_count);
    EXPECT_EQ(shown, (std::vector<int16_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(data->draw_proc, room_graphic_draw_icon);
    // A room that appears later shows on the next press.
    put_room(2, 0);
    // A press inside the item gathers the rooms again, and letting go far outside closes it
    // without a choice. Room 2 then stands in id order, not at the end.
    press({12, 12}, true);
    press({-50, -50}, false);
    shown.assign(data->visible_icon_indexes, data->visible_icon_indexes + data->visible_icon_count);
    EXPECT_EQ(shown, (std::vector<int16_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(room_graphic, a_choice_asks_the_lobby_and_the_popup_shows_the_room_entered)
{
    set_maximum_players_per_metaserver_room(10);
    struct row {
        const char *what;
        int16_t chosen;
        int16_t unreachable; // NONE: every room reachable
        bool asked;
        int16_t value_after;
    };
    // The popup starts on room 0. Room 2 has 10 of 10 players, so it is refused without a request
    // and the value stays 0. Room 3 cannot be reached, so the search goes up to room 4; from room
    // 5 it runs past the last room and wraps to room 0, which has space with 3 players.
    const row rows[] = {
        {"room with space", 1, NONE, true, 1},
        {"full room", 2, NONE, false, 0},
        {"unreachable, the next one entered", 3, 3, true, 4},
        {"unreachable, the search wraps to the first room", 5, 5, true, 0},
    };
    int16_t id = 10;
    for (const row &r : rows) {
        // The request count and the unreachable rooms would otherwise carry over from the row
        // before. The limit is set again after this reset.
        reset_metaserver_lobby_queries();
        set_maximum_players_per_metaserver_room(10);
        put_room(0, 3);
        put_room(1, 9);
        put_room(2, 10);
        put_room(3, 0);
        put_room(4, 0);
        put_room(5, 0);
        if (r.unreachable != NONE) set_metaserver_room_reachable(r.unreachable, false);
        // Each row gets a new popup, 11 to 14, so its value starts at room 0 whatever the row
        // before chose.
        ++id;
        icon_popup_control_data *data = make(id);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(get_current_room_graphic_id(dialog, id), 0);
        const intptr_t chose = choose(id, data, r.chosen);
        const metaserver_room_change_request request = get_metaserver_room_change_request();
        EXPECT_EQ(chose != 0, r.asked) << r.what;
        EXPECT_EQ(request.count, r.asked ? 1 : 0) << r.what;
        if (r.asked) {
            // The request keeps the room that was clicked, not the one entered: for room 3 it says
            // 3 although the popup ends on 4. Direction 1 is the upward search.
            EXPECT_EQ(request.room_id, r.chosen) << r.what;
            EXPECT_EQ(request.direction, 1) << r.what;
        }
        EXPECT_EQ(get_current_room_graphic_id(dialog, id), r.value_after) << r.what;
        if (r.unreachable != NONE) {
            // Failing to reach a room also makes it unavailable in the table.
            EXPECT_FALSE(metaserver_room_available(r.unreachable)) << r.what;
        }
    }
}

TEST_F(room_graphic, the_shared_counts_mark_the_item_dirty_only_when_they_change)
{
    put_room(0, 0);
    put_room(1, 0);
    make();
    set_current_room_counts(dialog, ROOM_ITEM, 2, 5, 1);
    // Clears the mark left by making the item and by the first counts, so that each row below sees
    // only its own effect.
    dirty_then_clean(ROOM_ITEM);
    struct row {
        int16_t room, players, games;
        bool dirty;
    };
    // After an unchanged repeat, one value changes at a time: room, then players, then games. This
    // shows that each of them alone marks the item, and the last row that a repeat does not.
    const row rows[] = {{2, 5, 1, false}, {3, 5, 1, true}, {3, 6, 1, true}, {3, 6, 2, true}, {3, 6, 2, false}};
    for (const row &r : rows) {
        set_current_room_counts(dialog, ROOM_ITEM, r.room, r.players, r.games);
        EXPECT_EQ(dirty_then_clean(ROOM_ITEM), r.dirty) << r.room << " " << r.players << " " << r.games;
    }
    set_room_graphic_bitmap(dialog, ROOM_ITEM, 1);
    EXPECT_EQ(get_current_room_graphic_id(dialog, ROOM_ITEM), 1);
    EXPECT_TRUE(dirty_then_clean(ROOM_ITEM));
}

} // namespace
} // namespace vesk
