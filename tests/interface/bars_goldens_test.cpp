// bars_goldens_test.cpp: the status bar and the control bar over their written art, drawn together on a screen just
// tall enough for both (the control bar right below the status bar) at 640 and 1024 pixels and at each encoding,
// and compared with their reference frames: a network game and a local game with nothing selected (the scoring
// line), the control bar's inventory row, and one unit of the local player selected (its portrait, name, type,
// experience, ammunition, item and description).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/control_bar_writer.h"
#include "content/demo_collections.h"
#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/status_bar_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "dialogs/static_text_control.h"
#include "foundation/game_preferences.h"
#include "game/new_game_data.h"
#include "interface/control_bar.h"
#include "interface/overhead_map.h"
#include "interface/selection.h"
#include "interface/status_bar.h"
#include "shell/input_definitions.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "units/items_fixture.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using namespace test;

// Starts the status bar and the control bar on a bare screen, draws them into a bitmap and
// compares it with a stored frame, for each entry of GOLDEN_SCREENS. A fixture first loads the
// tags of bars_tags and keeps copies of the globals it will change. The players and teams must
// then exist before open_bars_over_players sets the game and screen globals, starts both bars and
// lets their presses run out. After that bars_match_golden renders, and close_bars disposes of the
// bars so that the next width starts afresh.
constexpr int16_t BARS_HEIGHT = STATUS_BAR_HEIGHT + CONTROL_BAR_HEIGHT;

// Both bars' art and layouts, with the difficulty and scoring names their texts use.
std::vector<content_tag> bars_tags()
{
    std::vector<content_tag> tags = status_bar_tags();
    const std::vector<content_tag> control = control_bar_tags();
    tags.insert(tags.end(), control.begin(), control.end());
    tags.push_back(
        make_string_list_tag(make_tag("indl"), "difficulty names", {"Timid", "Easy", "Normal", "Heroic", "Legendary"}));
    // bars_goldens looks this list up by its tag and makes it the scoring names; the fixture with
    // a unit loads it too but leaves that index at NONE.
    tags.push_back(make_string_list_tag(make_tag("bgsn"), "scoring names", {"Body Count", "Steal the Bacon"}));
    return tags;
}

// Both bars of a map of that game type on a screen that wide, over the players already made, their presses run to
// their end.
void open_bars_over_players(int16_t game_type, int16_t width)
{
    // The game and screen globals are written before the bars are initialized, so both start with
    // this game type and width already in place.
    game_.type = game_type;
    // Assigned, not or-ed, so no other option carries over from an earlier test.
    game_.option_flags = _game_option_allow_overhead_map_flag;
    game_.difficulty_level = _difficulty_normal;
    game_.scoring = 0;
    active_screen.screen_initialized = true;
    active_screen.width = width;
    active_screen.height = BARS_HEIGHT;
    initialize_status_bar_for_new_map();
    initialize_control_bar_for_new_map();
    // ASSERT_ macros return without a value, so this helper must stay void. They leave only this
    // function: the calling test goes on with its next line.
    ASSERT_NE(get_status_bar_dialog(), nullptr);
    ASSERT_NE(get_control_bar_dialog(), nullptr);
    set_status_bar_visibility(true);
    set_control_bar_visibility(1);
    update_status_bar();
    update_control_bar();
    for (dialog_data *bar : {get_status_bar_dialog(), get_control_bar_dialog()}) {
        // A press may still be under way after the updates, and a frame drawn in the middle of it
        // would depend on timing. Each pass advances the bar by one tick and stops as soon as
        // item_clicked is NONE; the limit of 16 turns a press that doesn't end into a failure
        // instead of a hang.
        for (int ticks = 0; ticks < 16 && bar->item_clicked != NONE; ++ticks) {
            action_data action = {};
            action.time_delta = 1;
            advance_dialog_press(bar, &action);
        }
        ASSERT_EQ(bar->item_clicked, NONE);
    }
}

// The bars go in the reverse of the order they were started in. The fixtures' TearDown disposes of
// them again after a test has already closed them, so both dispose calls must accept bars that are
// gone.
void close_bars()
{
    dispose_control_bar_from_old_map();
    dispose_status_bar_from_old_map();
    reset_status_bar_positions_for_tests();
}

::testing::AssertionResult bars_match_golden(const std::string &name, const golden_screen &screen)
{
    // The width is read from active_screen, so this must run while the bars are open at the width
    // under test.
    bitmap_pointer frame(new_bitmap(active_screen.width, BARS_HEIGHT, 0, screen.encoding, 0));
    if (!frame) return ::testing::AssertionFailure() << "no frame";
    // Pixels that neither bar covers have to be the same in every run for the comparison to hold.
    zero_bitmap_pixels(frame.get());
    // The bitmap is new and holds nothing the bars drew earlier, so both are marked for drawing.
    set_dialog_dirty(get_status_bar_dialog());
    set_dialog_dirty(get_control_bar_dialog());
    render_dialogs(frame.get());
    // The frame's name joins the case, the width and the screen: "bars_local_640" is followed by
    // an underscore and the name of the encoding.
    return matches_golden_bitmap(frame.get(), name + "_" + screen.name, INTERFACE_GOLDEN_FOLDER);
}

// Fixture for the tests without a unit. It builds teams but no map, and its TearDown also covers
// tests that stop at an ASSERT_ or leave their bars open.
class bars_goldens : public ::testing::TestWithParam<golden_screen>, public generic_controls_fixture {
protected:
    void SetUp() override
    {
        // The copies are taken before start() and before anything below is changed.
        saved_game = game_;
        saved_preferences = game_preferences;
        saved_players = player_globals;
        saved_names_list = statistics_globals.netgame_names_string_list_index;
        saved_rules_list = statistics_globals.netgame_rules_string_list_index;
        saved_header = mesh_globals.header;
        initialize_input_definition();
        // Copied after the initialization, so TearDown puts back a freshly initialized definition,
        // not the one found on entry.
        saved_input = *get_input_definition();
        start(GetParam().encoding, GetParam().bit_depth, false, bars_tags(), true);
        // render_dialogs is given only a bitmap, not a dialog, so the fixture's own dialog must
        // not stay open beside the bars. The pointer is cleared so that nothing uses it after the
        // disposal.
        dispose_dialog(dialog);
        dialog = nullptr;
        // The lookup needs the tags that start() has just loaded.
        statistics_globals.netgame_names_string_list_index = string_list_tag_to_string_index(make_tag("bgsn"));
        statistics_globals.netgame_rules_string_list_index = NONE;
        // No map: the overhead map opens at the start.
        mesh_globals.header = nullptr;
        reset_status_bar_positions_for_tests();
        initialize_overhead_map_for_new_game();
        dispose_selection_from_old_map();
        initialize_selection_for_new_map();
    }
    void TearDown() override
    {
        // The bars go first, while the selection, the players and the loaded tags they draw from
        // still exist.
        dispose_control_bar_from_old_map();
        dispose_status_bar_from_old_map();
        dispose_selection_from_old_map();
        set_selection_inventory_for_tests(0, NONE);
        reset_status_bar_positions_for_tests();
        initialize_overhead_map_for_new_game();
        dispose_players_from_old_map();
        stop();
        *get_input_definition() = saved_input;
        // The globals are restored only after stop(), so the whole shutdown runs with the values
        // the test used.
        mesh_globals.header = saved_header;
        statistics_globals.netgame_names_string_list_index = saved_names_list;
        statistics_globals.netgame_rules_string_list_index = saved_rules_list;
        player_globals = saved_players;
        game_preferences = saved_preferences;
        static_cast<game_map_data &>(game_) = saved_game;
    }
    // Two teams of two players, the local player on the first: the chat button whispers, ally is offered only with
    // more teams.
    static void make_teams()
    {
        // Starts the player and team data over, since open_bars calls this once per width. Only
        // team entries are created; the counts are filled in by hand and no player entry is made.
        initialize_players();
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        for (int team = 0; team < 2; ++team) {
            team_data *data = get_team_data(new_datum(&team_data_globals));
            data->number_of_players = data->original_number_of_players = 2;
        }
        player_globals.actual_number_of_teams = 2;
        player_globals.local_player_team_index = 0;
    }
    void open_bars(int16_t game_type, int16_t width)
    {
        make_teams();
        open_bars_over_players(game_type, width);
    }
    ::testing::AssertionResult bars_match_golden(const std::string &name)
    {
        // The qualification is needed: this member hides the free function of the same name, and
        // an unqualified call would find only the one-argument version.
        return vesk::bars_match_golden(name, GetParam());
    }
    game_data saved_game = {};
    game_preferences_data saved_preferences = {};
    player_globals_data saved_players = {};
    input_definition saved_input = {};
    int16_t saved_names_list = NONE, saved_rules_list = NONE;
    mesh_header *saved_header = nullptr;
};

TEST_P(bars_goldens, a_network_game_with_nothing_selected_at_640_and_1024)
{
    for (int16_t width : {640, 1024}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        open_bars(_game_type_networked, width);
        // These checks make sure the bars are in the state the frame is meant to show before any
        // pixels are compared.
        ASSERT_TRUE(bitmap_get_item_visible(get_status_bar_dialog(), _game_scoring_item));
        ASSERT_TRUE(bitmap_get_item_visible(get_control_bar_dialog(), _button_chat));
        // EXPECT rather than ASSERT, so a mismatch at 640 still lets 1024 be compared.
        EXPECT_TRUE(bars_match_golden("bars_network_" + std::to_string(width)));
        close_bars();
    }
}

TEST_P(bars_goldens, a_local_game_with_nothing_selected_at_640_and_1024)
{
    for (int16_t width : {640, 1024}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        open_bars(_game_type_local, width);
        ASSERT_FALSE(bitmap_get_item_visible(get_status_bar_dialog(), _sketch_item));
        ASSERT_FALSE(bitmap_get_item_visible(get_control_bar_dialog(), _button_chat));
        EXPECT_TRUE(bars_match_golden("bars_local_" + std::to_string(width)));
        close_bars();
    }
}

TEST_P(bars_goldens, the_inventory_row_of_three_kinds_with_the_second_chosen)
{
    // Set before the bars open; TearDown puts the saved definition back, so the flag doesn't reach
    // other tests.
    get_input_definition()->flags |= _input_definition_control_bar_inventory_flag;
    // Three kinds with index 1 chosen, which is the second as indexes start at 0.
    set_selection_inventory_for_tests(3, 1);
    open_bars(_game_type_local, 640);
    // open_bars leaves the control bar at visibility 1; the toggle takes it to 2, which is checked
    // before the frame is drawn.
    toggle_control_bar_inventory();
    ASSERT_EQ(control_bar_visible(nullptr), 2);
    EXPECT_TRUE(bars_match_golden("bars_inventory_640"));
}

INSTANTIATE_TEST_SUITE_P(screens, bars_goldens, ::testing::ValuesIn(GOLDEN_SCREENS), golden_screen_name);

// One unit of the local player selected, on a map of two units of a kind with the demo soldier's head shot and
// ammunition icon, a name, a spelling and a description, carrying an item of three charges.
class bars_goldens_with_a_unit : public items_fixture, public ::testing::WithParamInterface<golden_screen> {
protected:
    static constexpr tag NAMES_TAG = make_tag("tbn0"), SPELLING_TAG = make_tag("tbs0"), FLAVOR_TAG = make_tag("tbf0");
    void SetUp() override
    {
        saved_screen = active_screen;
        // Encoding and depth are set before the base fixture's SetUp, so whatever it starts
        // already sees them.
        active_screen.encoding = GetParam().encoding;
        active_screen.bit_depth = GetParam().bit_depth;
        items_fixture::SetUp();
        saved_statistics = statistics_globals;
        initialize_input_definition();
        saved_input = *get_input_definition();
        std::vector<content_tag> extra = bars_tags();
        for (content_tag &font : demo_font_tags()) extra.push_back(std::move(font));
        extra.push_back(demo_text_conventions_tag());
        extra.push_back(dialog_elements_collection_tag());
        extra.push_back(make_string_list_tag(NAMES_TAG, "names", {"Harrow", "Quill", "Tamsin", "Oswin"}));
        extra.push_back(make_string_list_tag(SPELLING_TAG, "spelling", {"Pikeman", "Pikemen"}));
        extra.push_back(make_string_list_tag(FLAVOR_TAG, "flavor", {"Holds the ford with a long pike."}));
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, pikeman(), {}, std::move(extra)));
        // The definitions outlive a single test, so they are initialized only if no earlier test
        // has done so; the call for the new map is made each time.
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_started = true;
        statistics_globals.netgame_names_string_list_index = NONE;
        statistics_globals.netgame_rules_string_list_index = NONE;
        reset_status_bar_positions_for_tests();
        initialize_overhead_map_for_new_game();
        dispose_selection_from_old_map();
        initialize_selection_for_new_map();

        // Starts from the fixture's stock artifact and replaces only its picture, with an item
        // sequence of the demo projectile collection.
        artifact_definition charges = artifact_of(0);
        charges.collection_index = try_definition_tag_to_index(&collection_definitions, DEMO_PROJECTILE_COLLECTION_TAG,
            true, false);
        charges.sequence_indexes[0] = _demo_item_sequence;
        lay_artifact(ITEM_A, charges);
        give({ITEM_A});
        monster_data *monster = get_monster_data(subject);
        // Without the item in hand the frame would lack part of what it is meant to show, so the
        // setup stops here.
        ASSERT_NE(monster->carrying_object_index, NONE);
        monster->experience = 3;
        monster->battles_survived = 2;
        monster->ammunition_count = 4;
        // Selected last, once the unit has its item and its numbers.
        add_monster_index_to_current_selection(subject);
    }
    void TearDown() override
    {
        close_bars();
        dispose_selection_from_old_map();
        initialize_overhead_map_for_new_game();
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        // GoogleTest runs TearDown even when SetUp stopped at a failed ASSERT_, so the fonts are
        // disposed of only if they were started.
        if (fonts_started) dispose_font_definitions_from_old_map();
        items_fixture::TearDown();
        *get_input_definition() = saved_input;
        statistics_globals = saved_statistics;
        active_screen = saved_screen;
    }
    static monster_definition pikeman()
    {
        monster_definition kind = carrier_kind();
        kind.sequence_indexes[_monster_sequence_head_shots] = DEMO_UNIT_HEAD_SHOT_SEQUENCE;
        kind.sequence_indexes[_monster_sequence_ammunition_icon] = DEMO_UNIT_AMMUNITION_ICON_SEQUENCE;
        // The kind names its texts by tag; SetUp adds string lists under the same three tags.
        kind.names_string_list_tag = NAMES_TAG;
        kind.spelling_string_list_tag = SPELLING_TAG;
        kind.flavor_string_list_tag = FLAVOR_TAG;
        return kind;
    }
    // As a member it is constructed before SetUp runs and destroyed after TearDown.
    registered_control_kinds kinds;
    active_color_environment saved_screen = {};
    statistics_globals_data saved_statistics = {};
    input_definition saved_input = {};
    bool fonts_started = false;
};

TEST_P(bars_goldens_with_a_unit, both_bars_at_640_and_1024)
{
    for (int16_t width : {640, 1024}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        // Goes straight to the shared helper: make_teams belongs to the other fixture, and the
        // players here come from the base fixture's setup.
        open_bars_over_players(_game_type_local, width);
        dialog_data *status = get_status_bar_dialog();
        ASSERT_TRUE(bitmap_get_item_visible(status, _portrait_frame_item));
        ASSERT_TRUE(bitmap_get_item_visible(status, _name_item));
        // With a unit selected its portrait and name are shown and the scoring line is hidden.
        ASSERT_FALSE(bitmap_get_item_visible(status, _game_scoring_item));
        char text[128];
        get_bitmap_dialog_static_item_text(status, _description_item, text, sizeof(text));
        EXPECT_EQ(std::string(text), "Holds the ford with a long pike.");
        EXPECT_TRUE(bars_match_golden("bars_selected_" + std::to_string(width), GetParam()));
        close_bars();
    }
}

INSTANTIATE_TEST_SUITE_P(screens, bars_goldens_with_a_unit, ::testing::ValuesIn(GOLDEN_SCREENS), golden_screen_name);

} // namespace
} // namespace vesk
