// game_statistics_test.cpp: the carnage report dialog over its written definition: one dialog however often it is
// opened, the pause, OK, the buttons enabled by the data the game has, and switching between tables and graphs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "content/carnage_dialog_writer.h"
#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/carnage_graph_control.h"
#include "dialogs/carnage_header_control.h"
#include "dialogs/carnage_stats_list_control.h"
#include "dialogs/list_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "graphics/shapes.h"
#include "sound/sound_manager.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "units/game_statistics.h"

namespace vesk {
namespace {

// Fixture that writes real tag files into a temporary folder and starts the systems the dialog
// draws on. Each test calls open_with once, with or without the dialog's definition, and then
// drives the report through its open, handler and close functions. The pause lives in the global
// game_, so the whole structure is saved and restored around each test.
class carnage_dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        saved_game = game_;
        // A replay of a scoring type other than cattle drive is the starting point: the score and
        // units buttons have no data, the other five do.
        game_.type = _game_type_replay;
        game_.scoring = _game_scoring_attrition;
        game_.flags = 0;
    }
    void TearDown() override
    {
        // Closed before game_ is restored, because closing a report changes the pause flag in
        // game_, and while the shapes and strings it uses still exist.
        close_postgame_carnage_report_dialog();
        game_ = saved_game;
        // Stays false if open_with stopped at a failed check, and the systems are then not
        // disposed of here.
        if (!opened) return;
        dispose_shapes_from_old_map();
        dispose_sound_manager_from_old_map();
        dispose_string_definitions_from_old_map();
        tag_files_close();
        reset_error_state();
    }
    // The dialog elements with two-state art in the carnage buttons' sequence, so that a button can show its press.
    static content_tag dialog_elements_with_carnage_buttons()
    {
        content_collection art = dialog_elements_collection();
        // Only this copy of the collection is changed. The carnage buttons borrow the medium
        // button's sequence, which has art for both the released and the pressed state.
        art.sequences[CARNAGE_BUTTON_SEQUENCE_INDEX] = art.sequences[DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE];
        return make_collection_tag(INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, "dialog elements", art);
    }
    void open_with(std::vector<content_tag> tags)
    {
        // The path is relative to the temporary working folder. A second call in the same test
        // would fail here, because the folder already exists.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        tags.push_back(dialog_elements_with_carnage_buttons());
        // Tags are sorted into one list per foundation file, by the file index each carries. Files
        // that get no tag keep an empty list.
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        // The tag files must be open before the string, sound and shape systems start for the map,
        // since those load their definitions from them.
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        static bool strings_started = false;
        if (!strings_started) initialize_string_definitions();
        strings_started = true;
        initialize_string_definitions_for_new_map();
        // Shapes may already have been initialized by an earlier test in the same process, so this
        // asks the collection table itself and not a local flag.
        if (!collection_definitions.definitions) initialize_shapes();
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        initialize_shapes_for_new_map(false);
        opened = true;
    }
    static bool paused() { return game_.flags & _game_is_paused_flag; }
    // Walks the linked list of open dialogs. Tests compare the result with a count taken
    // beforehand, so the number already open does not matter.
    static int dialogs_open()
    {
        int count = 0;
        for (dialog_data *dialog = get_first_dialog(); dialog; dialog = dialog->next) ++count;
        return count;
    }
    // The buttons pressed, 5 to 11.
    static std::vector<int16_t> pressed(dialog_data *dialog)
    {
        // Items are collected in ascending order. The switching test expects exactly one entry,
        // which also proves that pressing a button releases the one before it.
        std::vector<int16_t> items;
        for (int16_t item = iCARNAGE_BUTTON_1; item <= iCARNAGE_BUTTON_7; ++item)
            if (get_button_control_state(dialog, item)) items.push_back(item);
        return items;
    }

    // Declared first, so it is destroyed last: the folder is still there while the other members
    // go.
    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    game_data saved_game = {};
    bool opened = false;
};

TEST_F(carnage_dialog, opening_twice_keeps_one_dialog_and_pauses_once_and_ok_closes_it_and_unpauses)
{
    open_with({make_carnage_dialog_tag()});
    const int before = dialogs_open();
    dialog_data *dialog = open_postgame_carnage_report_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(paused());
    EXPECT_EQ(dialogs_open(), before + 1);
    EXPECT_EQ(dialog->default_item, iOK);

    clear_game_flags(_game_is_paused_flag); // the player ran the game on: a second opening does not pause it again
    EXPECT_EQ(open_postgame_carnage_report_dialog(), dialog);
    EXPECT_FALSE(paused());
    EXPECT_EQ(dialogs_open(), before + 1);

    // The pause was lifted by hand above. It is raised again so that OK has something to clear.
    raise_game_flags(_game_is_paused_flag);
    carnage_dialog_handler_proc(dialog, iOK, nullptr);
    EXPECT_EQ(get_postgame_carnage_report_dialog(), nullptr);
    EXPECT_FALSE(paused());
    EXPECT_EQ(dialogs_open(), before);
    close_postgame_carnage_report_dialog(); // none open: nothing to do, and the game stays as it is
    EXPECT_FALSE(paused());
}

TEST_F(carnage_dialog, a_report_disposed_of_elsewhere_is_not_disposed_of_again)
{
    open_with({make_carnage_dialog_tag()});
    const int before = dialogs_open();
    dialog_data *dialog = open_postgame_carnage_report_dialog();
    ASSERT_NE(dialog, nullptr);
    // Goes round the report's own close function, yet the getter must return null straight away
    // and not a pointer to the freed dialog.
    dispose_dialog(dialog);
    EXPECT_EQ(get_postgame_carnage_report_dialog(), nullptr);
    close_postgame_carnage_report_dialog(); // the map's end afterwards: no second disposal
    EXPECT_FALSE(paused());
    dialog_data *again = open_postgame_carnage_report_dialog();
    ASSERT_NE(again, nullptr) << "a new report opens";
    EXPECT_EQ(dialogs_open(), before + 1);
}

TEST_F(carnage_dialog, a_game_folder_without_the_definition_opens_nothing_and_runs_on)
{
    // open_with still adds the dialog elements collection, so only the report's definition is
    // absent. A failed opening must not leave the game paused with no dialog to end it.
    open_with({});
    EXPECT_EQ(open_postgame_carnage_report_dialog(), nullptr);
    EXPECT_FALSE(paused());
}

TEST_F(carnage_dialog, the_buttons_are_enabled_by_the_data_the_game_has)
{
    open_with({make_carnage_dialog_tag()});
    struct row {
        const char *what;
        int16_t type, scoring;
        // The rows differ in two places: the permanent rankings are off in a local game, and the
        // score is on only in cattle drive. The units button is off in all four.
        bool enabled[7]; // buttons 5 to 11: the rankings, the permanent rankings, score, kills, damage, units, players
    } rows[] = {
        {"a replay", _game_type_replay, _game_scoring_attrition, {true, true, false, true, true, false, true}},
        {"a network game", _game_type_networked, _game_scoring_attrition, {true, true, false, true, true, false, true}},
        {"a local game", _game_type_local, _game_scoring_attrition, {true, false, false, true, true, false, true}},
        {"cattle drive", _game_type_replay, _game_scoring_cattle_drive, {true, true, true, true, true, false, true}},
    };
    for (const row &r : rows) {
        game_.type = r.type;
        game_.scoring = r.scoring;
        dialog_data *dialog = open_postgame_carnage_report_dialog();
        ASSERT_NE(dialog, nullptr) << r.what;
        for (int16_t i = 0; i < 7; ++i) {
            EXPECT_EQ(bool(bitmap_get_item_enabled(dialog, int16_t(iCARNAGE_BUTTON_1 + i))), r.enabled[i])
                << r.what << ", button " << iCARNAGE_BUTTON_1 + i;
            // The locking flag is expected on all seven buttons, the disabled ones included.
            EXPECT_EQ(get_button_control_flags(dialog, int16_t(iCARNAGE_BUTTON_1 + i)), _button_control_locks_flag);
        }
        // Needed before the next row: an open report would be handed back as it is, with the
        // buttons still set for the previous game.
        close_postgame_carnage_report_dialog();
    }
}

TEST_F(carnage_dialog, the_buttons_switch_between_tables_and_graphs_and_one_without_data_changes_nothing)
{
    open_with({make_carnage_dialog_tag()});
    dialog_data *dialog = open_postgame_carnage_report_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(bitmap_get_list_flag(dialog, iSTATS, _list_has_shaded_background_flag));
    // The statistics list is a list item: its rows 21 high, never focused, its scroll bar on a background.
    EXPECT_EQ(bitmap_get_list_line_height(dialog, iSTATS), 21);
    EXPECT_FALSE(bitmap_get_list_flag(dialog, iSTATS, _list_can_be_focused_flag));
    EXPECT_TRUE(bitmap_get_list_flag(dialog, iSTATS, _list_scrollbars_have_background_flag));
    EXPECT_EQ(bitmap_get_listbox_refcon(dialog, iSTATS), _stats_player_or_team_rankings);

    // The steps build on one another in the same dialog, so their order matters. The hidden
    // control keeps its last type: going back to the rankings leaves the graph at the players'
    // kills, and a graph leaves the list's type alone.
    struct step {
        const char *what;
        int16_t press;
        bool list_shown;
        int16_t stats_type, graph_type, header_type;
        bool header_is_graph;
        int16_t pressed;
    } steps[] = {
        {"as opened", NONE, true, 0, 0, 0, false, iCARNAGE_BUTTON_1},
        {"the damage graph", iCARNAGE_BUTTON_5, false, 0, _total_damage_vs_time, 2, true, iCARNAGE_BUTTON_5},
        {"the units graph, which has no data", iCARNAGE_BUTTON_6, false, 0, _total_damage_vs_time, 2, true,
            iCARNAGE_BUTTON_5},
        {"the score graph outside cattle drive", iCARNAGE_BUTTON_3, false, 0, _total_damage_vs_time, 2, true,
            iCARNAGE_BUTTON_5},
        {"the permanent rankings", iCARNAGE_BUTTON_2, true, 1, _total_damage_vs_time, 1, false, iCARNAGE_BUTTON_2},
        {"the players' kills", iCARNAGE_BUTTON_7, false, 1, _player_kills_vs_time, 4, true, iCARNAGE_BUTTON_7},
        {"the rankings", iCARNAGE_BUTTON_1, true, 0, _player_kills_vs_time, 0, false, iCARNAGE_BUTTON_1},
    };
    for (const step &s : steps) {
        // The handler is called directly, even for disabled buttons, so it must itself refuse one
        // without data. The units and score steps therefore expect the damage graph and its
        // pressed button unchanged.
        if (s.press != NONE) carnage_dialog_handler_proc(dialog, s.press, nullptr);
        ASSERT_EQ(get_postgame_carnage_report_dialog(), dialog) << s.what;
        EXPECT_EQ(bool(bitmap_get_item_visible(dialog, iSTATS)), s.list_shown) << s.what;
        EXPECT_EQ(bool(bitmap_get_item_visible(dialog, iGRAPHS)), !s.list_shown) << s.what;
        EXPECT_EQ(get_carnage_stats_type(dialog, iSTATS), s.stats_type) << s.what;
        EXPECT_EQ(get_carnage_graph_type(dialog, iGRAPHS), s.graph_type) << s.what;
        bool is_graph = false;
        EXPECT_EQ(get_carnage_header_type(dialog, iHEADER, &is_graph), s.header_type) << s.what;
        EXPECT_EQ(is_graph, s.header_is_graph) << s.what;
        EXPECT_EQ(pressed(dialog), std::vector<int16_t>{s.pressed}) << s.what;
        EXPECT_TRUE(paused()) << s.what;
    }
}

} // namespace
} // namespace vesk
