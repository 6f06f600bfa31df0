// unit_trading_test.cpp: the unit trading dialog over its written layout on a map with two teams: who gets it, the
// limits the points left allow, Revert, and the one unit-adjustment command it sends.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/ingame_dialogs_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/static_text_control.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "graphics/bitmap_text.h"
#include "interface/unit_trading.h"
#include "support/control_kinds_fixture.h"
#include "support/dialog_goldens.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/commands.h"
#include "units/monster_commands.h"

namespace vesk {
namespace {

using namespace unit_trading_items;

// Marks a record as open to trading. Every placement record in these tests carries it.
constexpr uint32_t T = _placement_can_be_traded_flag;

// cost 2, cost 3 with one kept, free, cost 1 and none placed: 3 * 2 + 2 * 3 + 0 + 0 = 12 points.
const monster_placement four_types[] = {
    {T, 0, 0, 3, 0, 10, 2},
    {T, 1, 0, 2, 1, 6, 3},
    {T, 2, 0, 1, 0, 5, 0},
    {T, 3, 0, 0, 0, 8, 1},
};

// Puts the game into the one state in which the dialog opens: networked, trading allowed, before
// the start. Tests then change single conditions from there. The game and screen globals are saved
// and put back, because tests write to them directly.
class unit_trading : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        start({});
    }
    // Loads a flat map with two teams and the dialog's tags. A tag in replacing takes the place of
    // the one with the same group and subgroup; one that matches nothing is dropped. Tests may
    // call this again after SetUp to start over with other tags or with fonts.
    void start(std::vector<content_tag> replacing, bool fonts = false)
    {
        std::vector<content_tag> tags = ingame_dialog_tags();
        if (fonts) {
            tags.push_back(demo_text_conventions_tag());
            for (content_tag &font : demo_font_tags()) tags.push_back(font);
        }
        for (const content_tag &r : replacing)
            for (content_tag &t : tags)
                if (t.group_tag == r.group_tag && t.subgroup_tag == r.subgroup_tag) t = r;
        tags.push_back(dialog_elements_collection_tag());
        content_map map = test::flat_map(1, 1);
        test::add_team_palette_entries(&map, 2);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, tags));
        if (fonts) {
            // The general font set-up runs only when no definitions exist yet, while the per-map
            // part runs on each start. fonts_started then tells TearDown that there are fonts to
            // dispose of.
            if (!font_definitions.subgroup_tags) initialize_font_definitions();
            initialize_font_definitions_for_new_map();
            fonts_started = true;
        }
        game_.type = _game_type_networked;
        game_.option_flags = _game_option_allow_unit_trading_flag;
        game_.time_state = _game_time_pregame;
        initialize_commands();
        // start can run more than once in a test, so what belongs to the old map is disposed of
        // before the new map's commands are set up.
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
    }
    void TearDown() override
    {
        // The dialog goes first, while the players, commands and map it was opened with are still
        // there. The globals are put back before the base fixture ends.
        dispose_unit_trading_dialog();
        set_unit_trading_placements_for_tests(nullptr, 0);
        dispose_commands_from_old_map();
        players.reset();
        game_ = saved_game;
        if (fonts_started) dispose_font_definitions_from_old_map();
        active_screen = saved_screen;
        object_fixture::TearDown();
    }
    // Sets the local player up as captain and installs the placements before opening, since both
    // decide whether the dialog opens and what it shows. Emplacing ends an earlier players scope
    // first, so a test can call this twice. The result is null if no dialog opened.
    dialog_data *open_as_captain(const monster_placement *placements, int16_t count)
    {
        players.emplace();
        players->local_player_on(0, true);
        set_unit_trading_placements_for_tests(placements, count);
        open_unit_trading_dialog();
        return get_unit_trading_dialog_for_tests();
    }
    // Reads the control's own data, so that tests see the value and the upper limit the control
    // really holds. The row must have a control in the layout, because the lookup is used
    // directly.
    static const double_arrow_control_data *counter(dialog_data *dialog, int16_t row)
    {
        return static_cast<const double_arrow_control_data *>(find_control(dialog, count_item(row))->extra_data);
    }
    // The upper limits of rows 0 to 3.
    static std::vector<int32_t> limits(dialog_data *dialog)
    {
        std::vector<int32_t> upper;
        for (int16_t row = 0; row < 4; ++row) upper.push_back(counter(dialog, row)->maximum);
        return upper;
    }
    // Setting the value does not by itself recompute the dialog. The update call does what a click
    // on the arrows would lead to: new points left and new limits for the rows.
    static void set_count(dialog_data *dialog, int16_t row, int32_t value)
    {
        set_double_arrow_control_value(dialog, count_item(row), -1, -1, value);
        update_unit_trading_dialog(dialog, count_item(row));
    }
    static std::string text(dialog_data *dialog, int16_t item)
    {
        char buffer[256];
        get_bitmap_dialog_static_item_text(dialog, item, buffer, sizeof(buffer));
        return buffer;
    }
    // The counts of the one command queued, read by hand: a host-order header, then the body in network order
    // (flags, the count, the counts).
    static std::vector<int16_t> sent_counts()
    {
        command_header *command = dequeue_outgoing_command();
        if (!command) return {};
        EXPECT_EQ(command->verb, _command_unit_adjustment);
        const byte *bytes = reinterpret_cast<const byte *>(command);
        // High byte first: the bytes 1 and 2 give 1 * 256 + 2 = 258.
        auto big_endian = [&](int offset) { return int16_t(uint16_t(bytes[offset] << 8 | bytes[offset + 1])); };
        const int16_t count = big_endian(10);
        EXPECT_EQ(big_endian(8), 0);
        EXPECT_EQ(command->size, 12 + 2 * count);
        std::vector<int16_t> counts;
        // Bounded by the size as well as by the count, so a wrong count cannot lead the reading
        // past the end of the command.
        for (int16_t i = 0; i < count && 12 + 2 * i < command->size; ++i) counts.push_back(big_endian(12 + 2 * i));
        // The queue must be empty afterwards, which shows that only one command was sent.
        EXPECT_EQ(dequeue_outgoing_command(), nullptr);
        return counts;
    }

    // Built with the fixture, so it exists before SetUp loads any tags and lasts until after
    // TearDown.
    test::registered_control_kinds kinds;
    game_data saved_game = {};
    active_color_environment saved_screen = active_screen;
    bool fonts_started = false;
    // Optional so that a test can end the scope and begin another in the middle of its run.
    std::optional<test::players_scope> players;
};

// Each row after the first changes a single condition, so a dialog that opens wrongly points to
// the check that let it through. Players and dialog are dropped after each row to keep the rows
// independent.
TEST_F(unit_trading, only_the_captain_of_a_trading_game_in_its_pregame_gets_the_dialog)
{
    struct row {
        const char *what;
        bool captain;
        uint32_t options;
        int16_t time_state;
        bool opens;
    } rows[] = {
        {"the captain", true, _game_option_allow_unit_trading_flag, _game_time_pregame, true},
        {"a member under a captain", false, _game_option_allow_unit_trading_flag, _game_time_pregame, false},
        {"no trading", true, 0, _game_time_pregame, false},
        {"after the pregame", true, _game_option_allow_unit_trading_flag, _game_time_countdown, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.option_flags = r.options;
        game_.time_state = r.time_state;
        players.emplace();
        players->local_player_on(0, r.captain);
        set_unit_trading_placements_for_tests(four_types, 4);
        open_unit_trading_dialog();
        EXPECT_EQ(unit_trading_dialog_visible(nullptr), r.opens);
        dispose_unit_trading_dialog();
        players.reset();
    }
}

// A row's upper limit is its count plus the points left divided by its cost, rounded down and
// capped at the type's maximum. A free type goes straight to its maximum.
TEST_F(unit_trading, counts_keep_the_points_left_at_or_above_zero_and_a_free_type_reaches_its_maximum)
{
    dialog_data *dialog = open_as_captain(four_types, 4);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, _item_points_remaining), "Points left: 0");
    EXPECT_EQ(limits(dialog), (std::vector<int32_t>{3, 2, 5, 0}));
    // The smaller number is the one unit that must be kept, the larger the type's maximum. The
    // limit the points allow, 2 here, is not part of this text.
    EXPECT_EQ(text(dialog, limits_item(1)), "1/6");
    EXPECT_EQ(text(dialog, cost_item(1)), "3");

    set_count(dialog, 0, 1); // 4 points freed
    EXPECT_EQ(text(dialog, _item_points_remaining), "Points left: 4");
    // With 4 points left: row 0 gets 1 + 4 / 2 = 3, row 1 gets 2 + 4 / 3 = 3, and row 3 gets 0 + 4
    // / 1 = 4.
    EXPECT_EQ(limits(dialog), (std::vector<int32_t>{3, 3, 5, 4}));
    set_count(dialog, 3, 4); // spent again on the cheapest
    EXPECT_EQ(text(dialog, _item_points_remaining), "Points left: 0");
    // With no points left each costed row is held at its present count, so row 0 can no longer
    // return to 3 until something else is given up.
    EXPECT_EQ(limits(dialog), (std::vector<int32_t>{1, 2, 5, 4}));
    set_count(dialog, 2, 5); // the free type costs nothing
    EXPECT_EQ(text(dialog, _item_points_remaining), "Points left: 0");
    EXPECT_EQ(counter(dialog, 2)->value, 5);

    // Revert must restore the counts and also recompute the limits and the points text that depend
    // on them.
    unit_trading_dialog_handler_proc(dialog, _item_revert, nullptr);
    for (int16_t row = 0; row < 4; ++row) EXPECT_EQ(counter(dialog, row)->value, four_types[row].count);
    EXPECT_EQ(limits(dialog), (std::vector<int32_t>{3, 2, 5, 0}));
    EXPECT_EQ(text(dialog, _item_points_remaining), "Points left: 0");
    // Rows past the records are hidden.
    EXPECT_FALSE(bitmap_get_item_visible(dialog, count_item(4)));
    EXPECT_TRUE(bitmap_get_item_visible(dialog, count_item(3)));
}

// The command carries all four counts, not just the changed ones: rows 1 and 2 go out as placed.
// The trade spends the full 12 points again, 2 + 6 + 0 + 4. Cancel has to drop a changed count
// without queueing anything.
TEST_F(unit_trading, ok_sends_the_counts_shown_and_cancel_sends_nothing)
{
    dialog_data *dialog = open_as_captain(four_types, 4);
    ASSERT_NE(dialog, nullptr);
    set_count(dialog, 0, 1);
    set_count(dialog, 3, 4);
    unit_trading_dialog_handler_proc(dialog, _item_ok, nullptr);
    EXPECT_FALSE(unit_trading_dialog_visible(nullptr));
    EXPECT_EQ(sent_counts(), (std::vector<int16_t>{1, 2, 1, 4}));

    dialog = open_as_captain(four_types, 4);
    ASSERT_NE(dialog, nullptr);
    set_count(dialog, 0, 1);
    unit_trading_dialog_handler_proc(dialog, _item_cancel, nullptr);
    EXPECT_FALSE(unit_trading_dialog_visible(nullptr));
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
}

// The placed counts run 1, 2, 3 and repeat. Row 0 is lowered to 0, and the last two numbers sent,
// 3 and 1, belong to the records that have no row. Closing the dialog sends the counts just as OK
// does.
TEST_F(unit_trading, ten_records_get_eight_rows_and_the_two_without_a_row_send_their_placed_counts)
{
    monster_placement ten[10];
    for (int16_t i = 0; i < 10; ++i) ten[i] = {T, i, 0, int16_t(i % 3 + 1), 0, 9, 1};
    dialog_data *dialog = open_as_captain(ten, 10);
    ASSERT_NE(dialog, nullptr);
    for (int16_t row = 0; row < NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES; ++row)
        EXPECT_TRUE(bitmap_get_item_visible(dialog, count_item(row)));
    set_count(dialog, 0, 0);
    close_unit_trading_dialog(); // the planning time ran out
    EXPECT_EQ(sent_counts(), (std::vector<int16_t>{0, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
}

// A text with "%s" must not be used as a format for a number. It is shown as it stands, with the
// points added after a space.
TEST_F(unit_trading, a_points_text_that_is_not_a_one_integer_format_shows_as_text)
{
    start({make_string_list_tag(UNIT_TRADING_STRING_LIST_TAG, "unit trading", {"%s left"})});
    dialog_data *dialog = open_as_captain(four_types, 4);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, _item_points_remaining), "%s left 0");
}

TEST_F(unit_trading, the_dialog_sits_centred_at_the_top_and_reports_its_bounds)
{
    active_screen.screen_initialized = true;
    active_screen.width = 800;
    active_screen.height = 600;
    dialog_data *dialog = open_as_captain(four_types, 4);
    ASSERT_NE(dialog, nullptr);
    rectangle2d bounds;
    ASSERT_TRUE(unit_trading_dialog_visible(&bounds));
    EXPECT_EQ(bounds.top, 0);
    // Half of the 400 spare pixels goes to the left, so the dialog spans 200 to 600.
    EXPECT_EQ(bounds.left, (800 - 400) / 2); // the layout is 400 wide
    EXPECT_EQ(bounds.right, bounds.left + 400);
    dispose_unit_trading_dialog();
    EXPECT_FALSE(unit_trading_dialog_visible(&bounds));
    EXPECT_FALSE(unit_trading_dialog_visible(nullptr));
}

// Four rows, one raised so that the limits moved, at each screen encoding; the art is loaded for each encoding.
TEST_F(unit_trading, golden_four_rows_after_a_trade)
{
    for (const test::golden_screen &screen : test::GOLDEN_SCREENS) {
        SCOPED_TRACE(screen.name);
        active_screen.encoding = screen.encoding;
        active_screen.bit_depth = screen.bit_depth;
        active_screen.screen_initialized = true;
        active_screen.width = test::GOLDEN_FRAME_WIDTH;
        active_screen.height = test::GOLDEN_FRAME_HEIGHT;
        // On later passes the fonts of the previous map are released, and the players with them,
        // before start loads the next map. On the first pass no fonts have been loaded.
        if (fonts_started) dispose_font_definitions_from_old_map();
        players.reset();
        start({}, true);
        dialog_data *dialog = open_as_captain(four_types, 4);
        ASSERT_NE(dialog, nullptr);
        // Going from 3 to 1 frees 4 points, so the picture shows raised limits in rows 1 and 3.
        set_count(dialog, 0, 1);
        EXPECT_TRUE(test::dialogs_match_golden(dialog, screen, "unit_trading_four_rows"));
        dispose_unit_trading_dialog();
    }
}

} // namespace
} // namespace vesk
