// game_hints_map_test.cpp: the hints dialog on a loaded map: the map's own tips on the second tab, the objectives
// enabled from the current one, and no dialog on a training map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "content/ingame_dialogs_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "graphics/bitmap_text.h"
#include "interface/console_menu.h"
#include "interface/game_hints.h"
#include "support/control_kinds_fixture.h"
#include "support/dialog_goldens.h"
#include "support/object_fixture.h"

namespace vesk {
namespace {

using namespace game_hints_items;

// Each test writes a small flat map with its string lists through load(), opens the hints dialog
// on it and steers it by calling the dialog's handler with an item number, then reads the texts
// back from the items. Order matters: load() comes before the dialog is opened, and a test that
// needs a current mission sets it between the two. The fixture copies the global game, preferences
// and screen settings and puts them back afterwards, so a test may change them freely.
constexpr tag MAP_HINTS = make_tag("th01");
constexpr tag MAP_DESCRIPTION = make_tag("td01");
const std::vector<std::string> map_hints = {"First hint", "Second hint", "Third hint"};
// The first string is the map's title and not an objective: these four strings give three
// objective rows, and row r shows string r + 1.
const std::vector<std::string> map_description = {"The map", "Cross the river", "Burn the mill", "Hold the bridge"};

class hints_on_a_map : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        saved_preferences = game_preferences;
        game_.type = _game_type_local;
        game_.flags = 0;
    }
    // The dialog closes first, while the map and its tags are still loaded, and the base fixture
    // comes down last. Fonts are disposed of only if a load() started them.
    void TearDown() override
    {
        close_game_hints_dialog();
        dispose_console_mission_text_from_old_map();
        game_ = saved_game;
        game_preferences = saved_preferences;
        if (fonts_started) dispose_font_definitions_from_old_map();
        active_screen = saved_screen;
        object_fixture::TearDown();
    }
    // Builds the tag list and the map header together and then loads both. Without with_hints the
    // header keeps no hints list, which is what disables the second tab; mesh_flags are added to
    // the header's own flags.
    void load(bool with_hints, uint32_t mesh_flags = 0, bool fonts = false)
    {
        std::vector<content_tag> tags = ingame_dialog_tags();
        if (fonts) {
            tags.push_back(demo_text_conventions_tag());
            for (content_tag &font : demo_font_tags()) tags.push_back(font);
        }
        tags.push_back(dialog_elements_collection_tag());
        tags.push_back(make_string_list_tag(MAP_DESCRIPTION, "description", map_description));
        content_map map = test::flat_map(1, 1);
        map.header.map_description_string_list_tag = MAP_DESCRIPTION;
        map.header.flags |= mesh_flags;
        if (with_hints) {
            tags.push_back(make_string_list_tag(MAP_HINTS, "hints", map_hints));
            map.header.hints_string_list_tag = MAP_HINTS;
        }
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, tags));
        if (fonts) {
            // The general font setup runs only while no font tags are held, but the per-map step
            // runs on each load with fonts. A test that loads twice must therefore dispose of the
            // old map's fonts in between.
            if (!font_definitions.subgroup_tags) initialize_font_definitions();
            initialize_font_definitions_for_new_map();
            fonts_started = true;
        }
        // The mission text of an earlier load is dropped before the new map's description list is
        // read. Callers set the mission index after load().
        dispose_console_mission_text_from_old_map();
        initialize_console_mission_text_for_new_map();
    }
    static std::string text(dialog_data *dialog, int16_t item)
    {
        char buffer[256];
        get_bitmap_dialog_static_item_text(dialog, item, buffer, sizeof(buffer));
        return buffer;
    }
    // The cast holds only for the tab item, whose extra data is the tabbed button's own record.
    static const tabbed_button_control_data *tabs(dialog_data *dialog)
    {
        return static_cast<const tabbed_button_control_data *>(find_control(dialog, iTIPS_TAB)->extra_data);
    }
    // Steps one tip as a click on the button would; with the shift bit in the action the step goes
    // backwards.
    static void next(dialog_data *dialog, bool shift)
    {
        action_data action = {};
        if (shift) set_action_flag(&action, _shift_down_bit);
        game_hints_dialog_handler_proc(dialog, iNEXT_TIP, &action);
    }

    test::registered_control_kinds kinds;
    game_data saved_game = {};
    game_preferences_data saved_preferences = {};
    // Taken when the fixture is constructed, before a test body can change the encoding or depth.
    active_color_environment saved_screen = active_screen;
    bool fonts_started = false;
};

TEST_F(hints_on_a_map, the_second_tab_leafs_through_the_maps_tips_and_wraps_both_ways)
{
    load(true);
    open_game_hints_dialog(false);
    dialog_data *dialog = get_game_hints_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(tabs(dialog)->tab_info[1].enabled);
    set_selected_tab(dialog, iTIPS_TAB, _level_tips_tab);
    // Selecting a tab is followed by the handler call that a click on it would bring, and the
    // texts are read after that.
    game_hints_dialog_handler_proc(dialog, iTIPS_TAB, nullptr);
    EXPECT_EQ(text(dialog, iTIPS), "First hint");
    EXPECT_EQ(text(dialog, iTIP_COUNT), "1 / 3");
    // From index 0 the step back wraps to 2, shown as 3 / 3; two steps on go through 0 to 1, the
    // second hint.
    next(dialog, true);
    EXPECT_EQ(text(dialog, iTIPS), "Third hint");
    EXPECT_EQ(text(dialog, iTIP_COUNT), "3 / 3");
    next(dialog, false);
    next(dialog, false);
    EXPECT_EQ(text(dialog, iTIPS), "Second hint");

    // The general tip kept its place meanwhile.
    set_selected_tab(dialog, iTIPS_TAB, _general_tips_tab);
    game_hints_dialog_handler_proc(dialog, iTIPS_TAB, nullptr);
    // The map's tips stand at index 1 by now, so one index shared by both tabs would read 2 / 5
    // here.
    EXPECT_EQ(text(dialog, iTIP_COUNT), "1 / 5");
}

TEST_F(hints_on_a_map, objectives_are_bulleted_and_enabled_from_the_current_one_on)
{
    load(false);
    set_console_mission_index(1);
    open_game_hints_dialog(false);
    dialog_data *dialog = get_game_hints_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(tabs(dialog)->tab_info[1].enabled);
    ASSERT_EQ(bitmap_get_listbox_row_count(dialog, iMISSION_OBJECTIVES), 3);
    // With mission index 1, row 0 lies before the current objective and is disabled, while rows 1
    // and 2 are open.
    const bool enabled[] = {false, true, true};
    for (int16_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        string_list_data data = {};
        int16_t length = sizeof(data);
        bitmap_get_listbox_row_data(dialog, iMISSION_OBJECTIVES, row, &data, &length);
        EXPECT_EQ(std::string(data.string),
            std::string(1, MISSION_OBJECTIVE_BULLET) + " " + map_description[size_t(row + 1)]);
        EXPECT_EQ(data.identifier, row);
        EXPECT_EQ(bool(bitmap_list_item_enabled(dialog, iMISSION_OBJECTIVES, row)), enabled[row]);
    }
}

TEST_F(hints_on_a_map, a_training_map_opens_no_hints)
{
    // The map does have hints, so the refusal comes from the training flag alone. Opening asks for
    // a pause, which shows that a refused dialog leaves the game running too.
    load(true, _mesh_is_training_map_flag);
    open_game_hints_dialog(true);
    EXPECT_FALSE(game_hints_dialog_is_open());
    EXPECT_FALSE(game_.flags & _game_is_paused_flag);
}

// The map's tips on the second tab, one step on, below the objectives from the second one; the art is loaded for
// each encoding.
TEST_F(hints_on_a_map, golden_the_maps_tips_tab)
{
    for (const test::golden_screen &screen : test::GOLDEN_SCREENS) {
        SCOPED_TRACE(screen.name);
        close_game_hints_dialog();
        if (fonts_started) dispose_font_definitions_from_old_map();
        // The encoding and depth must be set before load(), or the art and fonts would be prepared
        // for the previous screen.
        active_screen.encoding = screen.encoding;
        active_screen.bit_depth = screen.bit_depth;
        load(true, 0, true);
        set_console_mission_index(1);
        // OK in this dialog rewrites this flag from its checkbox, so it is set here to keep the
        // picture independent of stored preferences.
        game_preferences.flags |= _game_pref_show_mission_objectives_dialog_flag;
        open_game_hints_dialog(false);
        dialog_data *dialog = get_game_hints_dialog();
        ASSERT_NE(dialog, nullptr);
        set_selected_tab(dialog, iTIPS_TAB, _level_tips_tab);
        next(dialog, false);
        EXPECT_TRUE(test::dialogs_match_golden(dialog, screen, "game_hints_map_tips"));
    }
}

} // namespace
} // namespace vesk
