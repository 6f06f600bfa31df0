// entry_point_list_control_test.cpp: the map list over the entry point cache: the campaign's progress enabling
// levels, the prefixes, hidden and training maps, shift with all maps allowed, the default and the lowest, the
// plugin restriction, rows kept whole over a rebuilt cache, and the list drawn at each screen encoding.

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/chooser_maps_writer.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/list_control.h"
#include "foundation/entry_points.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "shell/input.h"
#include "shell/sdl_input.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "support/plugin_fixtures.h"
#include "support/shift_key.h"

namespace vesk {
namespace {

// The tests fill a map list control from two plugin files written for each run, then read it back
// through the control's getters as plain rows that compare as a whole. What a fill yields depends
// on global state at the moment of the call: the visited levels in game_preferences and whether
// shift is held. A test therefore sets any state it needs before it fills, and end() puts the
// preferences and the key back. The golden suite uses the same setup at each screen encoding.
constexpr int16_t LIST = 1;
constexpr rectangle2d LIST_BOUNDS = {20, 20, 200, 260};
constexpr uint32_t SOLO = _mesh_is_single_player_entry_point_flag;
constexpr uint32_t MULTIPLAYER = _mesh_is_complete_flag;

using test::press_shift;

// One row as the getters report it. Comparing two lists of these also checks the order and the
// number of rows.
struct listed {
    std::string name;
    bool enabled;
    int32_t prefix;
    bool operator==(const listed &) const = default;
};
std::ostream &operator<<(std::ostream &out, const listed &row)
{
    return out << "{" << row.name << (row.enabled ? ", enabled, " : ", disabled, ") << row.prefix << "}";
}
using rows_list = std::vector<listed>;

class entry_point_fixture : public test::generic_controls_fixture {
protected:
    // Both plugin files must be on disk before start() runs, as their indexes are looked up
    // straight after it. If a lookup fails, the ASSERT leaves before the list is added and
    // GoogleTest skips the test body.
    void begin(int16_t encoding, int16_t bit_depth)
    {
        saved_preferences = game_preferences;
        game_preferences.number_of_solo_levels_visited = 0;
        std::filesystem::create_directories("plugins");
        write_plugin("Campaign Maps", chooser_maps_file(_tag_file_type_plugin, chooser_campaign_maps()));
        write_plugin("Skirmish Maps", chooser_maps_file(_tag_file_type_plugin, chooser_multiplayer_maps()));
        start(encoding, bit_depth);
        campaign = test::registered_plugin("Campaign Maps");
        skirmish = test::registered_plugin("Skirmish Maps");
        ASSERT_NE(campaign, NONE);
        ASSERT_NE(skirmish, NONE);
        add(DIALOG_MAP_LIST_TAG, LIST, LIST_BOUNDS);
    }
    // Shift is released here as well as in the tests, because a fatal failure may leave a test
    // before its own release.
    void end()
    {
        press_shift(false);
        stop();
        game_preferences = saved_preferences;
    }
    static void write_plugin(const char *name, const content_monolithic_file &contents)
    {
        file_reference file = content_file_reference("plugins", name);
        ASSERT_TRUE(write_content_monolithic_file(&file, contents));
    }
    // Adds to the levels already recorded rather than replacing them; a caller that wants a fresh
    // campaign sets the count to zero first. Needs begin() to have found the campaign plugin,
    // whose checksum is stored beside each tag.
    void visit(std::initializer_list<tag> tags)
    {
        for (tag mesh : tags) {
            int16_t &count = game_preferences.number_of_solo_levels_visited;
            game_preferences.solo_levels_visited[count] = mesh;
            game_preferences.solo_levels_visited_plugin_checksum[count] = get_plugin_data(campaign)->checksum;
            ++count;
        }
    }
    // Walks the control from row 0 to its reported count. The name buffer is cleared for each row,
    // so a failed lookup gives an empty name and not the one before. EXPECT is used because ASSERT
    // cannot return from a function with a result.
    rows_list rows()
    {
        rows_list result;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, LIST); ++row) {
            char name[64] = {};
            EXPECT_TRUE(get_entry_point_list_item_name(dialog, LIST, row, name));
            result.push_back({name, bool(bitmap_list_item_enabled(dialog, LIST, row)),
                get_entry_point_list_item_prefix(dialog, LIST, row)});
        }
        return result;
    }
    // Passing NONE as the row asks for the selected one. An empty string stands for no selection.
    std::string selected()
    {
        char name[64] = {};
        if (!get_entry_point_list_item_name(dialog, LIST, int16_t(NONE), name)) return "";
        return name;
    }

    game_preferences_data saved_preferences = {};
    int16_t campaign = NONE, skirmish = NONE;
};

// The shared setup does not derive from ::testing::Test, which lets this plain fixture and the
// parameterized golden one both build on it without a second Test base.
class entry_point_list : public ::testing::Test, public entry_point_fixture {
protected:
    void SetUp() override { begin(_32bit_encoding, 32); }
    void TearDown() override { end(); }
};

constexpr int32_t ON = ENABLED_SOLO_LEVEL_PREFIX, OFF = DISABLED_SOLO_LEVEL_PREFIX;

// Shift is up throughout, so allowing all maps has no effect and progress alone decides. With
// 01ca, 02ca and 03ca visited, the first three levels are enabled and The Ridge stays off; with
// nothing visited The Landing is still on. The hidden map 21md adds a sixth row once visited. A
// default that is not enabled falls back to The Landing.
TEST_F(entry_point_list, the_campaign_progress_enables_levels_and_picks_the_selection)
{
    const struct {
        const char *what;
        std::vector<tag> visited;
        tag default_scenario;
        rows_list rows;
        std::string selected;
    } cases[] = {
        {"nothing visited: the first level and every xx01", {}, tag(NONE),
            {{"The Landing", true, ON}, {"The Ford", false, OFF}, {"The Mill", false, OFF}, {"The Ridge", false, OFF},
                {"The Keep", false, OFF}},
            "The Landing"},
        {"levels 101 to 103 visited", {make_tag("01ca"), make_tag("02ca"), make_tag("03ca")}, tag(NONE),
            {{"The Landing", true, ON}, {"The Ford", true, ON}, {"The Mill", true, ON}, {"The Ridge", false, OFF},
                {"The Keep", false, OFF}},
            "The Landing"},
        {"a visited default is selected", {make_tag("01ca"), make_tag("02ca"), make_tag("03ca")}, make_tag("03ca"),
            {{"The Landing", true, ON}, {"The Ford", true, ON}, {"The Mill", true, ON}, {"The Ridge", false, OFF},
                {"The Keep", false, OFF}},
            "The Mill"},
        {"a default never visited leaves the lowest selected", {make_tag("01ca")}, make_tag("05ca"),
            {{"The Landing", true, ON}, {"The Ford", false, OFF}, {"The Mill", false, OFF}, {"The Ridge", false, OFF},
                {"The Keep", false, OFF}},
            "The Landing"},
        {"the hidden map once visited", {make_tag("01ca"), make_tag("21md")}, make_tag("nope"),
            {{"The Landing", true, ON}, {"The Ford", false, OFF}, {"The Mill", false, OFF}, {"The Ridge", false, OFF},
                {"The Keep", false, OFF}, {"The Hollow", true, ON}},
            "The Landing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game_preferences.number_of_solo_levels_visited = 0;
        visit({});
        for (tag mesh : c.visited) visit({mesh});
        // Every case fills the same control, and the expected rows leave no room for leftovers, so
        // the test also relies on a fill replacing what was there before.
        append_entry_points_to_list(dialog, LIST, SOLO, c.default_scenario, true);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(selected(), c.selected);
    }
}

TEST_F(entry_point_list, shift_with_all_maps_allowed_shows_and_enables_everything_but_training_in_net_mode)
{
    // Drill Yard is the training map and comes first; it and Unfinished are the two rows that do
    // not show without shift.
    const rows_list all_solo = {{"Drill Yard", true, ON}, {"The Landing", true, ON}, {"The Ford", true, ON},
        {"The Mill", true, ON}, {"The Ridge", true, ON}, {"The Keep", true, ON}, {"Unfinished", true, ON}};
    press_shift(true);
    append_entry_points_to_list(dialog, LIST, SOLO, tag(NONE), true);
    EXPECT_EQ(rows(), all_solo);
    EXPECT_EQ(selected(), "The Landing"); // the lowest is never a training map

    populate_map_list_plugin_restricted(dialog, LIST, SOLO, tag(NONE), campaign, true);
    rows_list without_training(all_solo.begin() + 1, all_solo.end());
    EXPECT_EQ(rows(), without_training);

    // Without leave to show all, shift changes nothing.
    append_entry_points_to_list(dialog, LIST, SOLO, tag(NONE), false);
    // Shift is still down here, so getting five rows instead of seven comes from the false
    // argument alone.
    EXPECT_EQ(rows().size(), 5u);
    press_shift(false);
}

// No level is marked visited here, yet both rows come out enabled. The default m2ca is the second
// row, so finding Marsh Fight selected shows that the default was used and not simply the first
// row.
TEST_F(entry_point_list, multiplayer_lists_enable_every_complete_map_without_prefix)
{
    rows_list expected = {{"Crossing", true, NO_PREFIX}, {"Marsh Fight", true, NO_PREFIX}};
    populate_map_list_plugin_restricted(dialog, LIST, MULTIPLAYER, make_tag("m2ca"), skirmish, false);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(selected(), "Marsh Fight");
    // NONE reads the selected row, Marsh Fight, while the two checks below read row 0, Crossing.
    EXPECT_EQ(get_entry_point_list_item_value(dialog, LIST, NONE), make_tag("m2ca"));
    EXPECT_EQ(get_entry_point_list_item_plugin_index(dialog, LIST, 0), skirmish);
    EXPECT_EQ(get_entry_point_list_item_mesh_flags(dialog, LIST, 0), MULTIPLAYER_MAP_FLAGS);
}

TEST_F(entry_point_list, nothing_listed_selects_nothing)
{
    int16_t no_maps = plugin_datum_new();
    populate_map_list_plugin_restricted(dialog, LIST, SOLO, tag(NONE), no_maps, false);
    EXPECT_EQ(bitmap_get_listbox_row_count(dialog, LIST), 0);
    full_entry_point ep = {};
    EXPECT_FALSE(get_entry_point_list_item_data(dialog, LIST, NONE, &ep));
    EXPECT_EQ(get_entry_point_list_item_value(dialog, LIST, NONE), tag(NONE));
    EXPECT_EQ(get_entry_point_list_item_plugin_index(dialog, LIST, NONE), -1);
    // The failure value has every bit set, so a caller must compare against it before testing
    // single flags, or each of them would seem present.
    EXPECT_EQ(get_entry_point_list_item_mesh_flags(dialog, LIST, NONE), uint32_t(-1));
    char name[64] = "kept";
    EXPECT_FALSE(get_entry_point_list_item_name(dialog, LIST, NONE, name));
}

TEST_F(entry_point_list, rows_stay_whole_when_the_cache_is_rebuilt_under_them)
{
    visit({make_tag("01ca"), make_tag("02ca")});
    append_entry_points_to_list(dialog, LIST, SOLO, make_tag("02ca"), false);
    rows_list before = rows();
    // A map change or a preview rebuilds the cache: the old records are freed and others take their place.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    int32_t total = 0;
    get_cached_entry_points(nullptr, nullptr, &total);
    ASSERT_GT(total, 0);
    EXPECT_EQ(rows(), before);
    full_entry_point ep = {};
    ASSERT_TRUE(get_entry_point_list_item_data(dialog, LIST, NONE, &ep));
    EXPECT_EQ(ep.subgroup_tag, make_tag("02ca"));
    EXPECT_EQ(ep.level, 102);
    // Drawing reads the copies too.
    draw(LIST);
}

class entry_point_goldens : public ::testing::TestWithParam<test::golden_screen>, public entry_point_fixture {
protected:
    void SetUp() override { begin(GetParam().encoding, GetParam().bit_depth); }
    void TearDown() override { end(); }
};

// A campaign two levels in (enabled and two-thirds rows, the prefixes, the selection), and every multiplayer map.
TEST_P(entry_point_goldens, a_campaign_part_way_through_and_the_multiplayer_maps)
{
    constexpr rectangle2d DIALOG_BOUNDS = {20, 20, 460, 620};
    move_dialog(dialog, &DIALOG_BOUNDS);
    set_dialog_background(dialog, elements, _dialog_elements_sequence_dialog_background);
    visit({make_tag("01ca"), make_tag("02ca"), make_tag("21md")});
    append_entry_points_to_list(dialog, LIST, SOLO, make_tag("02ca"), false);
    add(DIALOG_MAP_LIST_TAG, LIST + 1, {20, 300, 200, 540});
    // Shift counts while the list is filled, so it can be released again before the dialog is
    // drawn.
    press_shift(true); // the training map too
    populate_map_list_plugin_restricted(dialog, LIST + 1, MULTIPLAYER, tag(NONE), skirmish, false);
    press_shift(false);

    EXPECT_TRUE(test::dialogs_match_golden(dialog, GetParam(), "entry_point_lists"));
}

INSTANTIATE_TEST_SUITE_P(screens, entry_point_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
