// ingame_dialogs_test.cpp: the quit dialog, the hints dialog and the gore filter's locks over their written layouts:
// what each game type is offered, the originator's endings, pausing, leafing through tips, and the lock's fields.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/ingame_dialogs_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "interface/console.h"
#include "interface/game_hints.h"
#include "interface/quit_dialog.h"
#include "shell/game_states.h"
#include "sound/sound_manager.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

// The tests play the user and the network: they set the game type and rules version, open a
// dialog, call its handler with an item number and read the outcome from the items, the pause
// flag, the console or the preferences. Two fakes replace the network, one answering whether the
// local player is the originator, the other recording the endings he forces. The password dialogs
// run modally, so a scripted step function feeds them typed text and hits. The hooks are plain
// functions that share their state with the tests through file-level variables, so the fixtures
// reset these before each test.
bool originator_answer = false;
// Endings in the order they were forced; an empty list means that nothing was sent.
std::vector<int16_t> forced_endings;

bool fake_originator()
{
    return originator_answer;
}

void fake_force(int16_t type)
{
    forced_endings.push_back(type);
}

class ingame_dialogs : public test::field_font_fixture {
protected:
    // Adds the dialogs' tags to the base fixture's files, each under its own file index. The files
    // must already have a slot for that index, because the subscript does not create one.
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = ingame_dialog_tags();
        tags.push_back(dialog_elements_collection_tag());
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    // The base fixture comes first because the shapes are initialized from the tags it loads. The
    // globals are copied before the lines below change them.
    void SetUp() override
    {
        field_font_fixture::SetUp();
        initialize_shapes_for_new_map(false);
        saved_game = game_;
        saved_preferences = game_preferences;
        saved_version = current_gameplay_version;
        saved_desired_state = main_globals.desired_state;
        game_.flags = 0;
        // Together with the cleared flags this makes a game that is still running, which rehosting
        // and restarting depend on.
        game_.endgame_state = _endgame_unresolved;
        originator_answer = false;
        forced_endings.clear();
        set_quit_dialog_network_for_tests(fake_originator, fake_force);
    }
    // The dialogs go first, while their shapes are still loaded and before game_ is restored:
    // closing one clears the pause flag, and the saved flags must have the last word. The base
    // fixture comes down last, after the shapes.
    void TearDown() override
    {
        dispose_quit_dialog();
        close_game_hints_dialog();
        set_quit_dialog_network_for_tests(nullptr, nullptr);
        // Only the gore lock tests set this hook, but clearing it here spares them a TearDown of
        // their own.
        set_no_blood_modal_step_for_tests(nullptr);
        game_ = saved_game;
        game_preferences = saved_preferences;
        current_gameplay_version = saved_version;
        main_globals.desired_state = saved_desired_state;
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }
    static bool paused() { return game_.flags & _game_is_paused_flag; }
    // The quit dialog's visible items, 1 to 9.
    static std::vector<int16_t> visible_items(dialog_data *dialog)
    {
        std::vector<int16_t> items;
        for (int16_t item = 1; item <= 9; ++item)
            if (bitmap_get_item_visible(dialog, item)) items.push_back(item);
        return items;
    }
    static std::string button_name(dialog_data *dialog, int16_t item)
    {
        char name[128];
        get_button_control_name(dialog, item, name, sizeof(name));
        return name;
    }
    static std::string static_text(dialog_data *dialog, int16_t item)
    {
        char text[256];
        get_bitmap_dialog_static_item_text(dialog, item, text, sizeof(text));
        return text;
    }
    // Looks for a whole line and not a part of one. Console lines end in a carriage return, so it
    // is added to the text before comparing.
    static bool console_shows(const char *text)
    {
        for (int16_t i = 0; i < get_console_line_count_for_tests(); ++i) {
            const char *line = nullptr;
            int16_t owner = 0;
            if (get_console_line_for_tests(i, &line, &owner) && line && line == std::string(text) + "\r") return true;
        }
        return false;
    }

    test::registered_control_kinds kinds;
    game_data saved_game = {};
    game_preferences_data saved_preferences = {};
    int32_t saved_version = 0;
    int saved_desired_state = 0;
};

// The fake originator answers no here, so the networked row is a joined player. Each row disposes
// of its dialog, since an open one would be kept by the next open call.
TEST_F(ingame_dialogs, each_game_type_sees_its_items_and_the_demo_game_no_dialog)
{
    struct row {
        int16_t type;
        std::vector<int16_t> visible; // empty: no dialog
    };
    const row rows[] = {
        {_game_type_replay, {1, 2, 9}},
        {_game_type_networked, {1, 2, 8, 9}}, // a joined player also reads the client warning
        {_game_type_local, {1, 2, 3, 4, 5, 7, 9}},
        {_game_type_demo, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        game_.type = r.type;
        open_quit_dialog();
        dialog_data *dialog = get_quit_dialog();
        // The demo row comes after the local one, which paused the game, so it also shows that
        // disposing of that dialog lifted the pause.
        if (r.visible.empty()) {
            EXPECT_EQ(dialog, nullptr);
            EXPECT_FALSE(paused());
            continue;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(visible_items(dialog), r.visible);
        dispose_quit_dialog();
    }
}

TEST_F(ingame_dialogs, a_local_game_without_a_saved_game_cannot_open_or_revert_to_one)
{
    game_.type = _game_type_local;
    open_quit_dialog();
    dialog_data *dialog = get_quit_dialog();
    ASSERT_NE(dialog, nullptr);
    // Both buttons stay visible in a local game and are merely disabled. Restarting needs no saved
    // game, so it remains open.
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, quit_dialog_items::iOPEN_SAVED_GAME));
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, quit_dialog_items::iREVERT_GAME));
    EXPECT_TRUE(bitmap_get_item_enabled(dialog, quit_dialog_items::iRESTART_GAME));
}

TEST_F(ingame_dialogs, the_originator_rehosts_and_restarts_only_on_rules_above_1720_of_a_game_still_running)
{
    using namespace quit_dialog_items;
    game_.type = _game_type_networked;
    originator_answer = true;

    // The limit is exclusive: version 172 itself still gives the originator the short set with
    // item 6, and 172 + 1 is the first to replace that item with 3, 4, 5 and 7.
    current_gameplay_version = GAMEPLAY_VERSION_172;
    open_quit_dialog();
    ASSERT_NE(get_quit_dialog(), nullptr);
    EXPECT_EQ(visible_items(get_quit_dialog()), (std::vector<int16_t>{1, 2, 6, 9}));
    dispose_quit_dialog();

    current_gameplay_version = GAMEPLAY_VERSION_172 + 1;
    open_quit_dialog();
    dialog_data *dialog = get_quit_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(visible_items(dialog), (std::vector<int16_t>{1, 2, 3, 4, 5, 7, 9}));
    EXPECT_TRUE(bitmap_get_item_enabled(dialog, iREVERT_GAME));
    EXPECT_TRUE(bitmap_get_item_enabled(dialog, iRESTART_GAME));
    // A network originator sees the same items as in a local game, but saving and opening a saved
    // game are shown disabled.
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, iSAVE_GAME));
    EXPECT_FALSE(bitmap_get_item_enabled(dialog, iOPEN_SAVED_GAME));
    // The revert button serves as the rehost button in a network game; the carriage return breaks
    // the name into two lines.
    EXPECT_EQ(button_name(dialog, iREVERT_GAME), "Rehost\rGame");
    EXPECT_EQ(button_name(dialog, iRESTART_GAME), "Restart\rGame");

    quit_dialog_handler_proc(dialog, iRESTART_GAME, nullptr);
    EXPECT_FALSE(quit_dialog_is_open());
    // Comparing the whole list shows that the restart was forced exactly once and no other ending
    // with it.
    EXPECT_EQ(forced_endings, std::vector<int16_t>{_forced_endgame_restart});
}

TEST_F(ingame_dialogs, rehost_or_restart_after_the_game_is_over_only_says_it_cannot)
{
    using namespace quit_dialog_items;
    game_.type = _game_type_networked;
    originator_answer = true;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    const struct {
        int16_t item;
        const char *message;
    } rows[] = {{iREVERT_GAME, "Cannot rehost at this time."}, {iRESTART_GAME, "Cannot restart at this time."}};
    // A fresh console makes the line count at the end exact.
    dispose_console_from_old_map();
    initialize_console_for_new_map();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.message);
        // The pass before left the game marked as over; without this reset the second dialog would
        // open on a finished game instead of seeing it end.
        game_.flags = 0;
        open_quit_dialog();
        dialog_data *dialog = get_quit_dialog();
        ASSERT_NE(dialog, nullptr);
        raise_game_flags(_game_is_over_flag); // the game ended while the dialog was open
        // Checked before the click as well, so the line found afterwards must come from the
        // handler.
        EXPECT_FALSE(console_shows(r.message));
        quit_dialog_handler_proc(dialog, r.item, nullptr);
        EXPECT_TRUE(console_shows(r.message));
        EXPECT_TRUE(forced_endings.empty());
        // The refusal closes the dialog all the same; the player is not left in it to try again.
        EXPECT_FALSE(quit_dialog_is_open());
    }
    EXPECT_EQ(get_console_line_count_for_tests(), 2); // the two refusals and nothing else
    dispose_console_from_old_map();
}

TEST_F(ingame_dialogs, opening_pauses_and_continue_closes_and_unpauses)
{
    game_.type = _game_type_local;
    open_quit_dialog();
    dialog_data *dialog = get_quit_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(paused());
    open_quit_dialog(); // a second press keeps the one dialog
    // The same pointer shows that the second call neither rebuilt the dialog nor stacked another
    // on it.
    EXPECT_EQ(get_quit_dialog(), dialog);
    quit_dialog_handler_proc(dialog, quit_dialog_items::iCONTINUE_GAME, nullptr);
    EXPECT_FALSE(quit_dialog_is_open());
    EXPECT_EQ(get_quit_dialog(), nullptr);
    EXPECT_FALSE(paused());
}

TEST_F(ingame_dialogs, quit_builds_the_standings_with_the_player_quit_or_after_a_console_error_the_server_loss)
{
    struct row {
        int16_t console_error;
        int16_t end_code;
    };
    // Without a console error the standings record code 2, the player quitting; after a disconnect
    // the same click records code 1, the loss of the server.
    for (const row &r : {row{NONE, 2}, row{_console_error_disconnected, 1}}) {
        SCOPED_TRACE(r.console_error);
        dispose_console_from_old_map();
        // The console is rebuilt for each row, so an error can only come from the row's own call
        // below.
        initialize_console_for_new_map();
        if (r.console_error != NONE) set_console_error(r.console_error);
        game_.type = _game_type_replay;
        // Cleared so that the main menu state found at the end is the handler's doing and not a
        // leftover.
        main_globals.desired_state = NONE;
        open_quit_dialog();
        dialog_data *dialog = get_quit_dialog();
        ASSERT_NE(dialog, nullptr);
        quit_dialog_handler_proc(dialog, quit_dialog_items::iQUIT_GAME, nullptr);
        EXPECT_FALSE(quit_dialog_is_open());
        EXPECT_FALSE(paused());
        ASSERT_NE(get_zorvex_net_game_standings(), nullptr);
        // The expected code differs between the rows, so standings kept from the first pass would
        // fail the second.
        EXPECT_EQ(get_zorvex_net_game_standings()->game_ended_code, r.end_code);
        EXPECT_EQ(main_globals.desired_state, _game_state_displaying_main_menu); // the replay is left
    }
    dispose_console_from_old_map();
}

TEST_F(ingame_dialogs, the_quit_and_hints_dialogs_never_lie_over_each_other)
{
    game_.type = _game_type_local;
    open_game_hints_dialog(false);
    ASSERT_TRUE(game_hints_dialog_is_open());
    // The call is dropped and not queued: once the hints are closed, the quit dialog has to be
    // asked for again.
    open_quit_dialog();
    EXPECT_FALSE(quit_dialog_is_open());
    close_game_hints_dialog();
    open_quit_dialog();
    ASSERT_TRUE(quit_dialog_is_open());
    open_game_hints_dialog(false);
    EXPECT_FALSE(game_hints_dialog_is_open());
}

// ---------- hints

class game_hints : public ingame_dialogs {
protected:
    // The stored index must be in place before the dialog opens, because the first tip is chosen
    // from it then. The dialog opens without pausing, and the result is null if it did not open.
    dialog_data *open_hints(int16_t stored_tip)
    {
        game_.type = _game_type_local;
        game_preferences.current_tip_index = stored_tip;
        open_game_hints_dialog(false);
        return get_game_hints_dialog();
    }
    static action_data press(bool shift)
    {
        action_data action = {};
        if (shift) set_action_flag(&action, _shift_down_bit);
        return action;
    }
    void next(dialog_data *dialog, bool shift)
    {
        action_data action = press(shift);
        game_hints_dialog_handler_proc(dialog, game_hints_items::iNEXT_TIP, &action);
    }
    // The string list begins with required strings that are not tips, so tip n lies that many
    // places further on. n counts from 0 and must be below the number of tips.
    static std::string tip(int16_t n) { return game_tip_strings()[size_t(n + NUMBER_OF_REQUIRED_GAME_TIP_STRINGS)]; }
};

TEST_F(game_hints, stored_indexes_clamp_into_the_tips_and_next_steps_and_wraps_both_ways)
{
    using game_hints_items::iTIP_COUNT;
    using game_hints_items::iTIPS;
    const int16_t count = int16_t(game_tip_strings().size() - NUMBER_OF_REQUIRED_GAME_TIP_STRINGS);
    const struct {
        // An index below the range shows the first tip, one above it the last, and one inside is
        // kept: -3 gives 0, 99 gives count - 1 and 2 stays 2.
        int16_t stored, shown;
    } clamps[] = {{-3, 0}, {2, 2}, {99, int16_t(count - 1)}};
    for (const auto &c : clamps) {
        SCOPED_TRACE(c.stored);
        dialog_data *dialog = open_hints(c.stored);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(static_text(dialog, iTIPS), tip(c.shown));
        // The counter is one-based, so index 2 reads as 3 followed by the number of tips.
        EXPECT_EQ(static_text(dialog, iTIP_COUNT), std::to_string(c.shown + 1) + " / " + std::to_string(count));
        close_game_hints_dialog();
    }

    dialog_data *dialog = open_hints(0);
    ASSERT_NE(dialog, nullptr);
    next(dialog, true); // Shift goes back: from the first to the last
    EXPECT_EQ(static_text(dialog, iTIPS), tip(int16_t(count - 1)));
    EXPECT_EQ(static_text(dialog, iTIP_COUNT), std::to_string(count) + " / " + std::to_string(count));
    next(dialog, false); // and on again from the last to the first
    EXPECT_EQ(static_text(dialog, iTIPS), tip(0));
    next(dialog, false);
    EXPECT_EQ(static_text(dialog, iTIPS), tip(1));
}

TEST_F(game_hints, ok_stores_the_tip_and_the_show_flag_and_closes)
{
    // The flag is the opposite of the checkbox. The second row starts with the flag cleared by the
    // first, which proves that OK also sets it again.
    const struct {
        bool dont_show;
        bool flag_after;
    } rows[] = {{true, false}, {false, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dont_show);
        dialog_data *dialog = open_hints(0);
        ASSERT_NE(dialog, nullptr);
        next(dialog, false);
        next(dialog, false);
        set_checkbox_state(dialog, game_hints_items::iDONT_SHOW_DIALOG_AGAIN, r.dont_show);
        game_hints_dialog_handler_proc(dialog, game_hints_items::iOK, nullptr);
        EXPECT_FALSE(game_hints_dialog_is_open());
        // The dialog opened on tip 0 and went two steps on, so 2 is stored: the zero-based index,
        // not the number shown in the counter.
        EXPECT_EQ(game_preferences.current_tip_index, 2);
        EXPECT_EQ(bool(game_preferences.flags & _game_pref_show_mission_objectives_dialog_flag), r.flag_after);
    }
}

TEST_F(game_hints, a_map_without_hints_disables_the_second_tab)
{
    dialog_data *dialog = open_hints(0);
    ASSERT_NE(dialog, nullptr);
    auto *tabs = static_cast<tabbed_button_control_data *>(
        find_control(dialog, game_hints_items::iTIPS_TAB)->extra_data);
    // The tab for the mission tips is kept and named even when there are none; it is only
    // disabled.
    ASSERT_EQ(tabs->number_of_tabs, 2);
    EXPECT_TRUE(tabs->tab_info[0].enabled);
    EXPECT_FALSE(tabs->tab_info[1].enabled);
    EXPECT_STREQ(tabs->tab_info[0].tab_name, "General Tips");
    EXPECT_STREQ(tabs->tab_info[1].tab_name, "Mission Tips");
}

TEST_F(game_hints, opening_pauses_only_when_asked_and_closing_unpauses)
{
    game_.type = _game_type_local;
    open_game_hints_dialog(true);
    ASSERT_TRUE(game_hints_dialog_is_open());
    EXPECT_TRUE(paused());
    close_game_hints_dialog();
    EXPECT_FALSE(paused());
    // The dialog opens again after the first one was closed, so the flag being clear shows that it
    // adds no pause when none is asked for.
    open_game_hints_dialog(false);
    EXPECT_FALSE(paused());
}

// ---------- the gore filter's locks

struct lock_step {
    int16_t hit;
    std::vector<std::pair<int16_t, std::string>> typed; // fields filled before the hit
};
std::vector<lock_step> lock_script;
// The next step to play. It must go back to 0 whenever a test replaces the script.
size_t lock_step_index = 0;
std::vector<std::vector<std::string>> fields_seen; // the lock's fields, read before each step

// Stands in for the user in the modal loop, which asks it for the next item hit. It reads the
// fields before typing, so each record shows what the previous hit left behind.
int16_t scripted_step(dialog_data *dialog)
{
    std::vector<std::string> seen;
    for (int16_t item = 3; item <= 4; ++item) {
        char text[64] = "";
        // A dialog that lacks one of the two fields gets an empty text in its place, so a record
        // has two entries in either case.
        if (find_control(dialog, item)) get_bitmap_dialog_edit_item_text(dialog, item, text, sizeof(text));
        seen.push_back(text);
    }
    fields_seen.push_back(seen);
    // A script that has run out cancels. This ends the loop when a dialog stays open longer than
    // the test expected.
    if (lock_step_index >= lock_script.size()) return no_blood_items::iCANCEL;
    const lock_step &step = lock_script[lock_step_index++];
    for (const auto &[item, text] : step.typed) set_bitmap_dialog_edit_item_text(dialog, item, text.c_str());
    return step.hit;
}

class gore_lock : public ingame_dialogs {
protected:
    // The base SetUp has already copied the preferences, so the password wiped here comes back in
    // TearDown. The base TearDown also removes the step hook.
    void SetUp() override
    {
        ingame_dialogs::SetUp();
        memset(game_preferences.no_blood_password, 0, sizeof(game_preferences.no_blood_password));
        lock_script.clear();
        lock_step_index = 0;
        fields_seen.clear();
        set_no_blood_modal_step_for_tests(scripted_step);
    }
};

TEST_F(gore_lock, different_entries_clear_both_fields_and_keep_the_dialog_then_equal_ones_lock)
{
    using namespace no_blood_items;
    // The first pair differs in one letter, so OK clears the fields and the dialog asks for
    // another step; the second pair agrees and ends it.
    lock_script = {
        {iOK, {{iLOCK_PASSWORD1, "kestrel"}, {iLOCK_PASSWORD2, "kestral"}}},
        {iOK, {{iLOCK_PASSWORD1, "kestrel"}, {iLOCK_PASSWORD2, "kestrel"}}},
    };
    EXPECT_TRUE(lock_no_blood_dialog());
    // One record per step: a third would mean that the equal entries had not closed the dialog.
    ASSERT_EQ(fields_seen.size(), 2u);
    EXPECT_EQ(fields_seen[1], (std::vector<std::string>{"", ""})); // cleared after the mismatch
    EXPECT_TRUE(no_blood_password_is_set());
    // The preferences must not hold the password as it was typed; it can only be checked through
    // the matching function.
    EXPECT_EQ(std::string(game_preferences.no_blood_password).find("kestrel"), std::string::npos);
    EXPECT_FALSE(no_blood_password_matches("kestral"));
    EXPECT_TRUE(no_blood_password_matches("kestrel"));
}

TEST_F(gore_lock, an_empty_password_twice_stores_nothing_and_locks)
{
    // Nothing is typed, so the two fields agree at once. The dialog reports success, although no
    // password counts as set afterwards.
    lock_script = {{no_blood_items::iOK, {}}};
    EXPECT_TRUE(lock_no_blood_dialog());
    EXPECT_FALSE(no_blood_password_is_set());
    EXPECT_EQ(game_preferences.no_blood_password[0], 0);
}

TEST_F(gore_lock, cancel_locks_nothing)
{
    // The text typed before the cancel is dropped with the dialog.
    lock_script = {{no_blood_items::iCANCEL, {{no_blood_items::iLOCK_PASSWORD1, "a"}}}};
    EXPECT_FALSE(lock_no_blood_dialog());
    EXPECT_FALSE(no_blood_password_is_set());
}

TEST_F(gore_lock, a_wrong_unlock_clears_its_field_and_the_right_one_opens)
{
    using namespace no_blood_items;
    // Stored directly, without going through the lock dialog, so this test depends only on
    // unlocking.
    set_no_blood_password("kestrel");
    lock_script = {
        {iOK, {{iUNLOCK_PASSWORD, "falcon"}}},
        {iOK, {{iUNLOCK_PASSWORD, "kestrel"}}},
    };
    EXPECT_TRUE(unlock_no_blood_dialog());
    ASSERT_EQ(fields_seen.size(), 2u);
    // Entry 0 of the second record is the unlock field after the wrong password, emptied for the
    // next try.
    EXPECT_EQ(fields_seen[1][0], "");

    lock_script = {{iOK, {{iUNLOCK_PASSWORD, "falcon"}}}};
    // The first script left the index at 2, past the end of this one-step script; without the
    // reset the dialog would be cancelled before the wrong password was tried.
    lock_step_index = 0;
    EXPECT_FALSE(unlock_no_blood_dialog()); // wrong, then cancelled
}

} // namespace
} // namespace vesk
