// ingame_dialog_goldens_test.cpp: the quit dialog of a local game and of a network originator, and the hints dialog,
// drawn over their written art at each screen encoding and compared with their reference frames.

#include <gtest/gtest.h>

#include "content/ingame_dialogs_writer.h"
#include "content/string_list_writer.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "interface/game_hints.h"
#include "interface/quit_dialog.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"
#include "units/player_statistics.h"

namespace vesk {
namespace {

bool is_originator()
{
    return true;
}

void no_endgame(int16_t)
{
}

class ingame_dialog_goldens : public ::testing::TestWithParam<test::golden_screen>,
                              public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_game = game_;
        saved_preferences = game_preferences;
        saved_version = current_gameplay_version;
        saved_rules_list = statistics_globals.netgame_rules_string_list_index;
        // No map and no rules list: the hints dialog's objectives box shows the empty rules text, whatever list an
        // earlier test of the process left loaded.
        statistics_globals.netgame_rules_string_list_index = NONE;
        start(GetParam().encoding, GetParam().bit_depth, false, ingame_dialog_tags(), true);
        // The fixture's own empty dialog is not part of these pictures.
        dispose_dialog(dialog);
        dialog = nullptr;
        game_.flags = 0;
        game_.endgame_state = _endgame_unresolved;
        set_quit_dialog_network_for_tests(is_originator, no_endgame);
    }
    void TearDown() override
    {
        dispose_quit_dialog();
        close_game_hints_dialog();
        set_quit_dialog_network_for_tests(nullptr, nullptr);
        stop();
        game_ = saved_game;
        game_preferences = saved_preferences;
        current_gameplay_version = saved_version;
        statistics_globals.netgame_rules_string_list_index = saved_rules_list;
    }
    game_data saved_game = {};
    game_preferences_data saved_preferences = {};
    int32_t saved_version = 0;
    int16_t saved_rules_list = NONE;
};

TEST_P(ingame_dialog_goldens, the_quit_dialog_of_a_local_game_and_of_a_network_originator)
{
    game_.type = _game_type_local;
    open_quit_dialog();
    ASSERT_NE(get_quit_dialog(), nullptr);
    EXPECT_TRUE(test::dialogs_match_golden(get_quit_dialog(), GetParam(), "quit_dialog_local"));
    dispose_quit_dialog();

    game_.type = _game_type_networked;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    open_quit_dialog();
    ASSERT_NE(get_quit_dialog(), nullptr);
    EXPECT_TRUE(test::dialogs_match_golden(get_quit_dialog(), GetParam(), "quit_dialog_originator"));
}

TEST_P(ingame_dialog_goldens, the_hints_dialog_on_its_general_tips_after_one_step)
{
    game_.type = _game_type_local;
    game_preferences.current_tip_index = 1;
    game_preferences.flags |= _game_pref_show_mission_objectives_dialog_flag;
    open_game_hints_dialog(false);
    dialog_data *hints = get_game_hints_dialog();
    ASSERT_NE(hints, nullptr);
    game_hints_dialog_handler_proc(hints, game_hints_items::iNEXT_TIP, nullptr);
    EXPECT_TRUE(test::dialogs_match_golden(hints, GetParam(), "game_hints_general_tips"));
}

INSTANTIATE_TEST_SUITE_P(screens, ingame_dialog_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    test::golden_screen_name);

} // namespace
} // namespace vesk
