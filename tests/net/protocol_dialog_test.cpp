// protocol_dialog_test.cpp: the protocol dialog 'nesp' run by a script of modal steps: the radios the machine's
// flags allow and the mode it starts in, OK's name and the anonymous flag following the login, the saved password
// dropped with a new login, the appearance box checked once, what OK stores, and the server switch.

#include "net/protocol_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dialogs/button_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/inifile.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "game/new_game_data.h"
#include "interface/plugin_components.h"
#include "support/log_capture.h"
#include "support/network_dialogs_fixture.h"

namespace vesk {
namespace {

using test::button_name;
using test::edit_text;
using test::the_dialog_script;

// The values are distinctive, so a field the dialog should leave alone, such as the coat of arms 4
// or the team name, can be recognized after the run.
player_appearance_data sample_appearance()
{
    player_appearance_data appearance = {};
    appearance.coat_of_arms_bitmap_index = 4;
    strlcpy(appearance.name, "Ilsa", sizeof(appearance.name));
    strlcpy(appearance.team_name, "Ilsa's Team", sizeof(appearance.team_name));
    appearance.primary_color = {0x8000, 0x1000, 0x2000, 0};
    appearance.secondary_color = {0x1000, 0x9000, 0x3000, 0};
    return appearance;
}

// A test fills the_dialog_script with steps, then calls run. Each time the dialog waits for input
// it gets the next step, which may read or change controls and returns the item that was hit. The
// dialog handles that item before the following step runs, so the effect of one step is visible
// only in the next. A script has to end with an item that closes the dialog.
class protocol_dialog : public ::testing::Test, public test::network_dialogs_fixture {
protected:
    void SetUp() override
    {
        start_network_dialogs();
        set_protocol_dialog_modal_step_for_tests(test::scripted_dialog_step);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the dialog lets go of the scripted step
        // before the fixture behind it is stopped.
        set_protocol_dialog_modal_step_for_tests(nullptr);
        stop_network_dialogs();
    }

    // Runs the dialog over the script; what it answered.
    int16_t run(uint32_t *flags, const char *login_in = "", const char *password_in = "")
    {
        // Both buffers are refilled for every run, as the dialog writes its results into them. The
        // appearance and protocol carry over between runs, so a test that loops and checks them
        // resets them itself.
        strlcpy(login, login_in, sizeof(login));
        strlcpy(password, password_in, sizeof(password));
        return net_select_protocol(&appearance, &protocol, flags, login, password);
    }

    player_appearance_data appearance = sample_appearance();
    uint32_t protocol = 0;
    char login[PROTOCOL_LOGIN_LENGTH] = "";
    char password[PROTOCOL_PASSWORD_LENGTH] = "";
};

// The machine's flags outrank the mode asked for. With only the local network allowed, a request
// for the metaserver ends in network mode and its flag is cleared, giving 0. The login is empty in
// all rows, but "Guest" and the anonymous flag appear only in metaserver mode; otherwise the
// button says "OK".
TEST_F(protocol_dialog, the_machines_flags_decide_the_radios_and_the_starting_mode)
{
    const struct {
        word main_flags;
        uint32_t flags;
        bool radio8, radio9, lobby_mode;
        const char *ok_name;
        uint32_t flags_after;
    } cases[] = {
        {0, _use_metaserver_flag, true, true, true, "Guest", _use_metaserver_flag | _login_anonymous_flag},
        {0, 0, true, true, false, "OK", 0},
        {_metaserver_only_flag, _use_metaserver_flag, true, false, true, "Guest",
            _use_metaserver_flag | _login_anonymous_flag},
        {_local_network_only_flag, _use_metaserver_flag, false, true, false, "OK", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "main flags " << c.main_flags << " flags " << c.flags);
        main_globals.flags = c.main_flags;
        // The visibility of the third radio starts as true, the opposite of what is expected, so
        // the test fails if the script step never ran.
        bool radio8 = false, radio9 = false, radio10_visible = true, lobby_items = false, list_visible = false;
        bool server = false;
        std::string ok;
        // The controls are read inside the step, where the dialog is at hand, and compared after
        // run has returned.
        the_dialog_script() = {{[&](dialog_data *dialog) {
            radio8 = bitmap_get_item_enabled(dialog, iUSE_METASERVER_RADIO);
            radio9 = bitmap_get_item_enabled(dialog, iUSE_NETWORK_OPTIONS_RADIO);
            radio10_visible = bitmap_get_item_visible(dialog, iUSE_TEN_RADIO);
            lobby_items = bitmap_get_item_visible(dialog, iLOGIN_EDITTEXT)
                && bitmap_get_item_visible(dialog, iPASSWORD_EDITTEXT);
            list_visible = bitmap_get_item_visible(dialog, iPROTOCOL_LIST);
            server = bitmap_get_item_enabled(dialog, iSERVER);
            ok = button_name(dialog, iPROTOCOL_OK);
            return int16_t(iPROTOCOL_CANCEL);
        }}};
        uint32_t flags = c.flags;
        EXPECT_EQ(run(&flags), _select_protocol_cancelled);
        EXPECT_EQ(radio8, c.radio8);
        EXPECT_EQ(radio9, c.radio9);
        EXPECT_FALSE(radio10_visible);
        EXPECT_EQ(lobby_items, c.lobby_mode);
        EXPECT_EQ(list_visible, !c.lobby_mode);
        EXPECT_EQ(server, c.lobby_mode);
        EXPECT_EQ(ok, c.ok_name);
        EXPECT_EQ(flags, c.flags_after) << "Cancel hands back the working flags";
    }
}

TEST_F(protocol_dialog, the_login_names_ok_and_sets_the_anonymous_flag)
{
    // The first row types an empty login over "someone", so the name goes from "Log In" to
    // "Guest". The second goes from empty to "hero" and back to "Log In", and the third undoes
    // that. Both directions are covered, as is a dialog opened with either kind of login.
    const struct {
        const char *typed;
        const char *ok_name;
        uint32_t anonymous;
    } cases[] = {{"", "Guest", _login_anonymous_flag}, {"hero", "Log In", 0}, {"", "Guest", _login_anonymous_flag}};
    // The rows run one after the other from the login the last one typed.
    std::string login_in = "someone";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        std::string before, after;
        the_dialog_script() = {{
            [&](dialog_data *dialog) {
                before = button_name(dialog, iPROTOCOL_OK);
                set_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, c.typed);
                // Setting the text does not tell the dialog anything by itself. Returning the item
                // is what makes it look at the login again and rename the button.
                return int16_t(iLOGIN_EDITTEXT);
            },
            [&](dialog_data *dialog) {
                after = button_name(dialog, iPROTOCOL_OK);
                return int16_t(iPROTOCOL_CANCEL);
            },
        }};
        uint32_t flags = _use_metaserver_flag;
        run(&flags, login_in.c_str());
        EXPECT_EQ(before, login_in.empty() ? "Guest" : "Log In");
        EXPECT_EQ(after, c.ok_name);
        // Checked after a cancel: the working flags are handed back at that exit too.
        EXPECT_EQ(flags & _login_anonymous_flag, c.anonymous);
        login_in = c.typed;
    }
}

// The password belongs to the login it was saved with, so a different login clears the field, the
// checkbox and the flag together. The second row passes "secret" without the save flag, and the
// field starts out empty.
TEST_F(protocol_dialog, editing_the_login_drops_a_saved_password)
{
    const struct {
        uint32_t flags;
        const char *shown_before;
    } cases[] = {{_use_metaserver_flag | _save_password_flag, "secret"}, {_use_metaserver_flag, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        std::string before, after;
        // Starts as true so that a step that did not run cannot pass for an unchecked box.
        bool save_box_after = true;
        the_dialog_script() = {{
            [&](dialog_data *dialog) {
                before = edit_text(dialog, iPASSWORD_EDITTEXT);
                set_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, "another");
                return int16_t(iLOGIN_EDITTEXT);
            },
            [&](dialog_data *dialog) {
                after = edit_text(dialog, iPASSWORD_EDITTEXT);
                save_box_after = get_checkbox_state(dialog, iSAVE_PASSWORD_CHECKBOX);
                return int16_t(iPROTOCOL_CANCEL);
            },
        }};
        uint32_t flags = c.flags;
        run(&flags, "someone", "secret");
        EXPECT_EQ(before, c.shown_before);
        EXPECT_EQ(after, "");
        EXPECT_FALSE(save_box_after);
        EXPECT_EQ(flags & _save_password_flag, 0u);
    }
}

// The script goes through the life of the box: a hit on the name without a change leaves it
// unchecked, the new team name checks it, the user unchecks it, and a new colour then has no
// effect on it. The dialog must therefore remember that it has already checked the box once, and
// not only compare the appearance.
TEST_F(protocol_dialog, the_first_change_of_the_appearance_checks_the_box_once)
{
    // The second value starts as true, so it becomes false only if the last step was reached.
    bool checked_without_change = false, checked_after_second_change = true;
    the_dialog_script() = {{
        [](dialog_data *) { return int16_t(iPLAYER_NAME); }, // no change yet
        [&](dialog_data *dialog) {
            checked_without_change = get_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA);
            set_bitmap_dialog_edit_item_text(dialog, iTEAM_NAME, "Red Hand");
            return int16_t(iTEAM_NAME);
        },
        [&](dialog_data *dialog) {
            EXPECT_TRUE(get_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA));
            set_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA, false);
            return int16_t(iMATCH_METASERVER_TO_DATA);
        },
        [&](dialog_data *dialog) {
            const rgb_color blue = {0, 0, 0xFFFF, 0};
            set_color_picker_color(dialog, iPRIMARY_COLOR, &blue);
            return int16_t(iPRIMARY_COLOR);
        },
        [&](dialog_data *dialog) {
            checked_after_second_change = get_checkbox_state(dialog, iMATCH_METASERVER_TO_DATA);
            return int16_t(iPROTOCOL_CANCEL);
        },
    }};
    uint32_t flags = _use_metaserver_flag;
    run(&flags, "someone");
    EXPECT_FALSE(checked_without_change) << "an unchanged appearance leaves the box alone";
    EXPECT_FALSE(checked_after_second_change) << "unchecking it is kept";
    // The flag follows the final state of the box, not the fact that it was checked for a while.
    EXPECT_EQ(flags & _reset_client_data_flag, 0u);
}

// An empty login in metaserver mode stores "guest" for both login and password, and the typed
// "pass1" is discarded. In network mode the login and password are stored all the same, although
// that mode does not show their fields.
TEST_F(protocol_dialog, ok_stores_the_appearance_the_login_and_the_chosen_protocol)
{
    const struct {
        uint32_t flags;
        const char *login;
        const char *stored_login, *stored_password;
    } cases[] = {
        {_use_metaserver_flag, "hero", "hero", "pass1"},
        {_use_metaserver_flag, "", "guest", "guest"},
        {0, "hero", "hero", "pass1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        // The previous row's run stored its changes here, so the sample is put back for each row.
        appearance = sample_appearance();
        // Created before the run, so that it covers everything the dialog logs while handling the
        // password.
        test::log_capture log;
        the_dialog_script() = {{[&](dialog_data *dialog) {
            set_bitmap_dialog_edit_item_text(dialog, iPLAYER_NAME, "Brannoc");
            set_bitmap_dialog_edit_item_text(dialog, iLOGIN_EDITTEXT, c.login);
            set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_EDITTEXT, "pass1");
            const rgb_color green = {0, 0xFFFF, 0, 0};
            set_color_picker_color(dialog, iSECONDARY_COLOR, &green);
            return int16_t(iPROTOCOL_OK);
        }}};
        uint32_t flags = c.flags;
        protocol = 0;
        EXPECT_EQ(run(&flags), _select_protocol_succeeded);
        EXPECT_STREQ(appearance.name, "Brannoc");
        // The team name and coat of arms were not edited and must come back unchanged alongside
        // the new name and colour.
        EXPECT_STREQ(appearance.team_name, "Ilsa's Team");
        EXPECT_EQ(appearance.secondary_color.green, 0xFFFF);
        EXPECT_EQ(appearance.coat_of_arms_bitmap_index, 4);
        EXPECT_STREQ(login, c.stored_login);
        EXPECT_STREQ(password, c.stored_password);
        EXPECT_EQ(protocol, kTCPIPProtocol);
        EXPECT_FALSE(log.contains("pass1")) << "the password is never logged";
        EXPECT_FALSE(log.contains(c.stored_password)) << log.text();
    }
}

// The run starts with an empty login, so OK takes the anonymous pair. Here it is read from the
// settings file and replaces the built-in "guest".
TEST_F(protocol_dialog, the_anonymous_login_comes_from_the_settings_file)
{
    mkdir("preferences", 0777);
    test::write_file("preferences/poweruser.txt",
        "[Net.Metaserver]\nAnonymousLogin = visit\nAnonymousPassword = doors\n");
    // The file has to be written before this call; the dialog takes its settings from what was
    // loaded.
    inifile_load();
    the_dialog_script() = {{[](dialog_data *) { return int16_t(iPROTOCOL_OK); }}};
    uint32_t flags = _use_metaserver_flag;
    EXPECT_EQ(run(&flags), _select_protocol_succeeded);
    EXPECT_STREQ(login, "visit");
    EXPECT_STREQ(password, "doors");
    // The file is removed before the reload, so the settings fall back to the defaults and later
    // tests do not see "visit". The last check confirms it.
    unlink("preferences/poweruser.txt");
    inifile_free();
    inifile_load();
    EXPECT_STREQ(anonymous_metaserver_login(), "guest");
}

// The button opens the plugin chooser. Picking the plugin already in use returns to the dialog,
// where the next step cancels; picking another ends the dialog at once with a retry and logs the
// switch.
TEST_F(protocol_dialog, the_server_switch_retries_only_when_the_lobby_plugin_changed)
{
    char kept[sizeof(plugin_components[0].chosen_plugin)];
    // The chosen plugin is global state, so the name is saved here and put back at the end.
    strlcpy(kept, plugin_components[_metaserver_plugin_component].chosen_plugin, sizeof(kept));
    // Adds an entry of the metaserver type, which gives the chooser something to select. Its index
    // serves as the identifier in the list.
    const int16_t lobby = plugin_datum_new();
    plugin_datum *datum = get_plugin_data(lobby);
    datum->type = _tag_file_type_metaserver;
    datum->cached_mono_index = NONE;
    strlcpy(datum->name, "Lobby A", sizeof(datum->name));
    // Static, so the chooser's step can read it without a capture and can be given as a plain
    // function.
    static int32_t pick;
    set_plugin_component_modal_step_for_tests([](dialog_data *chooser) {
        select_string_list_by_identifier(chooser, iSERVER_SWITCH_LIST, pick);
        return int16_t(iSERVER_SWITCH_OK);
    });

    // Both rows pick "Lobby A" in the chooser. Only the second starts from a different choice, an
    // empty one, and so counts as a change.
    const struct {
        const char *chosen_before;
        bool changes;
    } cases[] = {{"Lobby A", false}, {"", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen_before);
        strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, c.chosen_before, 32);
        pick = lobby;
        test::log_capture log;
        // The cancel is there for the row without a change. After a switch the dialog has already
        // returned its retry, and the step is not used.
        the_dialog_script() = {{[](dialog_data *) { return int16_t(iSERVER); }}, iPROTOCOL_CANCEL};
        uint32_t flags = _use_metaserver_flag | _save_password_flag;
        EXPECT_EQ(run(&flags, "someone"), c.changes ? _select_protocol_retry : _select_protocol_cancelled);
        EXPECT_EQ(log.contains("Switching to Lobby A..."), c.changes) << log.text();
        EXPECT_EQ(log.contains("Server switch complete."), c.changes);
        EXPECT_STREQ(plugin_components[_metaserver_plugin_component].chosen_plugin, "Lobby A");
        EXPECT_EQ(flags, uint32_t(_use_metaserver_flag | _save_password_flag)) << "the flags are stored at every exit";
    }
    set_plugin_component_modal_step_for_tests(nullptr);
    strlcpy(plugin_components[_metaserver_plugin_component].chosen_plugin, kept, sizeof(kept));
}

} // namespace
} // namespace vesk
