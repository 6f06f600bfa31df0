// main_menu_goldens_test.cpp: the front door's dialogs drawn over their written art at each screen encoding and
// compared with their reference frames: the static and the live main menu, the networking warning and the film
// manager listing two films.

#include <gtest/gtest.h>

#include <string>

#include "content/main_menu_writer.h"
#include "content/string_list_writer.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_files.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/game_states.h"
#include "shell/main_menu.h"
#include "shell/recording.h"
#include "shell/replay_manager.h"
#include "shell/vesk.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// What the modal step saw: the golden's verdict, taken while the dialog was open.
test::golden_screen shown_screen;
std::string shown_name;
::testing::AssertionResult shown_verdict = ::testing::AssertionFailure() << "never shown";

int16_t capture_then(dialog_data *dialog, int16_t answer)
{
    shown_verdict = test::dialogs_match_golden(dialog, shown_screen, shown_name);
    return answer;
}

class main_menu_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_preferences = game_preferences;
        std::vector<content_tag> tags = main_menu_tags();
        for (const content_tag &strings : networking_string_lists()) tags.push_back(strings);
        start(GetParam().encoding, GetParam().bit_depth, false, tags, true);
        dispose_dialog(dialog);
        dialog = nullptr;
        for (tag collection : {MAIN_MENU_COLLECTION_TAG, REPLAY_DIALOG_BACKGROUND_TAG}) {
            ASSERT_NE(try_definition_tag_to_index(&collection_definitions, collection, true, false), NONE);
        }
        game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
        shown_screen = GetParam();
        shown_verdict = ::testing::AssertionFailure() << "never shown";
    }
    void TearDown() override
    {
        set_main_menu_modal_step_for_tests(nullptr);
        set_replay_manager_modal_step_for_tests(nullptr);
        reset_replay_manager_for_tests();
        // Closing the menu as the shell does would end the map state too, which the fixture owns.
        if (main_globals.dialog) dispose_dialog(main_globals.dialog);
        main_globals.dialog = nullptr;
        main_globals.main_collection_index = NONE;
        stop();
        game_preferences = saved_preferences;
    }
    game_preferences_data saved_preferences = {};
};

TEST_P(main_menu_goldens, the_static_menu)
{
    game_preferences.flags |= _game_pref_static_main_menu_flag;
    build_main_menu_dialog();
    ASSERT_NE(main_globals.dialog, nullptr);
    EXPECT_TRUE(test::dialogs_match_golden(main_globals.dialog, GetParam(), "main_menu_static"));
}

// The frame alone: the game shows through its middle when the shell draws the world first.
TEST_P(main_menu_goldens, the_live_menu)
{
    game_preferences.flags &= ~uint32_t(_game_pref_static_main_menu_flag);
    build_main_menu_dialog();
    ASSERT_NE(main_globals.dialog, nullptr);
    EXPECT_TRUE(test::dialogs_match_golden(main_globals.dialog, GetParam(), "main_menu_live"));
}

TEST_P(main_menu_goldens, the_networking_warning)
{
    game_preferences.flags |= _game_pref_warn_on_network_failure_flag;
    shown_name = "networking_warning";
    set_main_menu_modal_step_for_tests(
        [](dialog_data *dialog) { return capture_then(dialog, iNETWORKING_WARNING_OK); });
    warn_no_networking(true);
    EXPECT_TRUE(shown_verdict);
}

TEST_P(main_menu_goldens, the_film_manager_listing_two_films)
{
    new_game_data game = {};
    game.player_count = 1;
    game.players[0].type = _player_is_human;
    game.parameters.type = _game_type_local;
    game.parameters.version = CURRENT_GAMEPLAY_VERSION;
    for (const char *name : {"Demo Film 1", "Demo Film 2"}) {
        int32_t film = tag_file_new(RECORDING_GROUP_TAG, name, 1);
        ASSERT_NE(film, NONE);
        ASSERT_TRUE(write_recording_header(&film, _normal_recording_type, &game, 900, 0, 0, 0));
    }
    shown_name = "film_manager";
    set_replay_manager_modal_step_for_tests([](dialog_data *dialog) { return capture_then(dialog, iCANCEL_REPLAY); });
    new_game_data data = {};
    EXPECT_FALSE(replay_manager(&data));
    EXPECT_TRUE(shown_verdict);
}

INSTANTIATE_TEST_SUITE_P(screens, main_menu_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
