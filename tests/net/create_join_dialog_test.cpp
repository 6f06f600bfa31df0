// create_join_dialog_test.cpp: the create-or-join dialog 'Inet' run by a script of modal steps over stand-in
// session calls: joining by address (the port, the remembered address and its stored bytes, malformed addresses),
// hosting (the playlist first with Shift, a failed create, a machine that may not host), a game that asks for a
// password, the list kept up to date by the enumeration, and the configuration string's tokens.

#include "net/create_join_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/button_control.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/preferences.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "metaserver/metaserver_dialogs.h"
#include "net/config_strings.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/vesk_networking.h"
#include "support/log_capture.h"
#include "support/network_dialogs_fixture.h"

namespace vesk {
namespace {

using test::button_name;
using test::the_dialog_script;

// What the stand-in session calls saw, and what they answer.
struct session_record {
    std::vector<std::string> joins; // "password|IPaddr|IPport|local"
    std::vector<std::string> creates;
    std::vector<std::string> errors; // "text [button]"
    int32_t processed = 0;
    int32_t playlists = 0;
    // Answers the dialog's question whether Shift is held, so a test picks the autohost path
    // without a keyboard.
    bool shift = false;
    bool playlist_answer = false;
    bool create_answer = true;
    // Copied into the caller's failure buffer on every create, a successful one included, so it
    // has to point at a string and never be null; empty means nothing to report.
    const char *create_failure = "";
    // Each join answers the next of these: empty joins, anything else refuses with that text.
    std::vector<std::string> join_answers;
};
session_record *record_ = nullptr;

// Reads one token's value back out of a built configuration, so a test can compare it as text. Two
// marks tell the failures apart: "?" when there is no configuration or its string can't be read,
// "-" when the string has no token of that label.
std::string token_text(PConfigRef config, const char *label)
{
    char string[MAXIMUM_CONFIG_LENGTH] = "";
    // A result other than zero counts as failure here, which is why the call stands bare in the
    // condition.
    if (!config || ProtocolGetConfigString(config, string, int16_t(sizeof(string)))) return "?";
    char value[MAXIMUM_TOKEN_VALUE_LENGTH + 1] = "";
    int32_t length = int32_t(sizeof(value));
    return get_token(string, label, _token_text, value, &length) ? value : "-";
}

// The entries are matched to the fields of create_join_calls by position alone: create, join,
// process the session, is Shift held, run the playlist dialog, show an error. Changing the order
// there means changing it here too.
const create_join_calls stand_in_calls = {
    [](net_game_data *, PConfigRef config, const char *password, bool advertise, char *failure) {
        record_->creates.push_back(
            std::string(password) + "|" + token_text(config, "gameName") + "|" + (advertise ? "advertised" : "quiet"));
        strlcpy(failure, record_->create_failure, NETWORK_MESSAGE_LENGTH + 1);
        return record_->create_answer;
    },
    [](net_game_data *, PConfigRef config, const char *, const char *password, const void *, int16_t, char *failure,
        bool local) {
        record_->joins.push_back(std::string(password) + "|" + token_text(config, "IPaddr") + "|"
            + token_text(config, "IPport") + "|" + (local ? "local" : "remote"));
        std::string answer;
        // Answers are used up from the front, one for each join. Once the list is empty the answer
        // stays empty, so further joins succeed; a test that wants two refusals must list two
        // texts.
        if (!record_->join_answers.empty()) {
            answer = record_->join_answers.front();
            record_->join_answers.erase(record_->join_answers.begin());
        }
        // The text is written on success too, which leaves the caller's buffer an empty string.
        // Success and an empty text are one and the same here.
        strlcpy(failure, answer.c_str(), NETWORK_MESSAGE_LENGTH + 1);
        return answer.empty();
    },
    [](net_game_data *) { ++record_->processed; },
    []() -> boolean { return record_->shift; },
    [](net_game_description *, int16_t) -> boolean {
        ++record_->playlists;
        return record_->playlist_answer;
    },
    [](const char *text, const char *button) { record_->errors.push_back(std::string(text) + " [" + button + "]"); },
};

// Supplies the session's message texts. The password test refuses a join with these same words:
// the first text makes the dialog ask for a password, while the second ends in an error box.
const char *session_message(int16_t index)
{
    return index == _game_requires_password_index ? "This game needs a password." : "Some other trouble.";
}

class create_join_dialog : public ::testing::Test, public test::network_dialogs_fixture {
protected:
    void SetUp() override
    {
        start_network_dialogs();
        // The record is a member of the fixture, so the pointer is good for one test only;
        // TearDown clears it again.
        record_ = &record;
        set_create_join_modal_step_for_tests(test::scripted_dialog_step);
        set_create_join_calls_for_tests(&stand_in_calls);
        // Null stands for a prompt that the player cancels, so a test that doesn't set a password
        // never joins with one from the prompt.
        set_metaserver_game_password_for_tests(nullptr);
        // The flag lives in the networking globals and outlasts the test, and a hosting run
        // changes it. The value found here is put back in TearDown, so the next test starts from
        // the same state.
        saved_autohost = get_vesk_networking_globals()->autohost_on;
        session.message_function = session_message;
    }
    void TearDown() override
    {
        get_vesk_networking_globals()->autohost_on = saved_autohost;
        set_metaserver_game_password_for_tests(nullptr);
        set_create_join_calls_for_tests(nullptr);
        set_create_join_modal_step_for_tests(nullptr);
        free_preferences(get_networking_preferences_globals());
        record_ = nullptr;
        stop_network_dialogs();
    }

    // Runs the dialog once to its end; true means that a game was joined, as a host or as a guest.
    // The name and password buffers belong to the fixture and the dialog writes the typed values
    // back into them, so a second run in the same test starts with what the first one left.
    boolean run()
    {
        return create_or_join_game(kTCPIPProtocol, &session, "Ilsa", game_name, password, player_data,
            int16_t(sizeof(player_data)));
    }

    // The steps that host a game of that name.
    static std::vector<test::dialog_step> host(const std::string &name)
    {
        // Three steps, each returning the item that counts as hit: choose hosting, type the name
        // and password, press the button. Tests insert a probe at begin() + 2, between the typing
        // and the press, so a step added before that point would shift their probes.
        return {
            [](dialog_data *) { return int16_t(iHOST_GAME_TCP_RADIO_BUTTON); },
            [name](dialog_data *dialog) {
                set_bitmap_dialog_edit_item_text(dialog, iGAME_NAME_TCP_EDIT_TEXT, name.c_str());
                set_bitmap_dialog_edit_item_text(dialog, iPASSWORD_TCP_EDIT_TEXT, "pw");
                // Returning the edit field reports it as hit, just as typing would, so the dialog
                // gets to react to the new text.
                return int16_t(iGAME_NAME_TCP_EDIT_TEXT);
            },
            [](dialog_data *) { return int16_t(iCREATE_JOIN_GAME_TCP_BUTTON); },
        };
    }

    session_record record;
    net_game_data session = {};
    char game_name[32] = "Ilsa's Game";
    char password[32] = "";
    byte player_data[16] = {};
    bool saved_autohost = false;
};

TEST_F(create_join_dialog, an_address_joins_its_port_or_the_usual_one_and_is_remembered)
{
    // IPaddr keeps the address as typed, port included, while IPport carries the number alone.
    // Without a port the usual 3453 is used. The check after the loop expects the last row's
    // address, so the order of rows matters.
    const struct {
        const char *address;
        const char *join;
    } cases[] = {
        {"127.0.0.1:4000", "|127.0.0.1:4000|4000|remote"},
        {"127.0.0.1", "|127.0.0.1|3453|remote"},
        {"game.example:6000", "|game.example:6000|6000|remote"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // Assigning in place empties the record but keeps its address, so record_ still points at
        // it.
        record = {};
        the_dialog_script() = {test::join_by_address(c.address)};
        EXPECT_TRUE(run());
        EXPECT_EQ(record.joins, std::vector<std::string>{c.join});
        EXPECT_TRUE(record.errors.empty());
        EXPECT_EQ(test::stored_last_host(), c.address);
    }
    // The next time the box is checked, the field shows the last address.
    std::string shown;
    the_dialog_script() = {{
        [](dialog_data *dialog) {
            set_checkbox_state(dialog, iJOIN_BY_ADDRESS_TCP_CHECKBOX, true);
            return int16_t(iJOIN_BY_ADDRESS_TCP_CHECKBOX);
        },
        [&](dialog_data *dialog) {
            shown = test::edit_text(dialog, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT);
            return int16_t(iCANCEL_TCP_BUTTON);
        },
    }};
    EXPECT_FALSE(run());
    EXPECT_EQ(shown, "game.example:6000");
}

TEST_F(create_join_dialog, a_malformed_address_is_refused_before_any_join)
{
    // One fault in each: a port above 65535, a colon with no port after it, a first part above
    // 255, five parts instead of four, and a letter after the port's digits.
    const char *cases[] = {"127.0.0.1:99999", "127.0.0.1:", "300.1.1.1", "1.2.3.4.5", "10.0.0.1:80x"};
    for (const char *address : cases) {
        SCOPED_TRACE(address);
        record = {};
        the_dialog_script() = {test::join_by_address(address)};
        EXPECT_FALSE(run()) << "the refused join goes back to the list, then the script cancels";
        EXPECT_TRUE(record.joins.empty());
        ASSERT_EQ(record.errors.size(), 1u);
        // A search that may only match at position 0 is a test for the prefix; what follows it is
        // left open.
        EXPECT_EQ(record.errors[0].rfind("Could not join the game: ", 0), 0u) << record.errors[0];
        EXPECT_EQ(test::stored_last_host(), "(none)") << "nothing remembered";
    }
}

TEST_F(create_join_dialog, a_game_with_a_password_asks_once_and_joins_again_with_it)
{
    // A refusal with the password text leads to one prompt and one more join. A second refusal, as
    // with "wrong", is shown as an error and not asked about again; a cancelled prompt shows no
    // error. The last row has a password ready, but its refusal is another text, so it isn't used.
    const struct {
        const char *given; // null: the prompt is cancelled
        std::vector<std::string> answers;
        bool joined;
        std::vector<std::string> joins;
        size_t errors;
    } cases[] = {
        {"letmein", {"This game needs a password.", ""}, true,
            {"|127.0.0.1|3453|remote", "letmein|127.0.0.1|3453|remote"}, 0},
        {nullptr, {"This game needs a password."}, false, {"|127.0.0.1|3453|remote"}, 0},
        {"wrong", {"This game needs a password.", "Wrong password."}, false,
            {"|127.0.0.1|3453|remote", "wrong|127.0.0.1|3453|remote"}, 1},
        {"unused", {"Some other trouble."}, false, {"|127.0.0.1|3453|remote"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? c.given : "cancelled");
        record = {};
        record.join_answers = c.answers;
        set_metaserver_game_password_for_tests(c.given);
        the_dialog_script() = {test::join_by_address("127.0.0.1")};
        EXPECT_EQ(run(), c.joined);
        // All rows share the fixture's password buffer, yet each first join is expected with an
        // empty password: one given at the prompt must not carry over into the next run.
        EXPECT_EQ(record.joins, c.joins);
        EXPECT_EQ(record.errors.size(), c.errors);
    }
}

TEST_F(create_join_dialog, hosting_with_shift_runs_the_playlist_first)
{
    // Without Shift the playlist is never opened and the game is created directly. With Shift the
    // playlist comes first, and its answer decides: refused means no create and no join, accepted
    // means one create with autohost left on.
    const struct {
        bool shift, playlist_answer;
        int32_t playlists;
        size_t creates;
        bool joined, autohost_after;
        const char *button;
    } cases[] = {
        {false, false, 0, 1, true, false, "Create"},
        {true, false, 1, 0, false, false, "Autohost"},
        {true, true, 1, 1, true, true, "Autohost"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << " playlist " << c.playlist_answer);
        record = {};
        record.shift = c.shift;
        record.playlist_answer = c.playlist_answer;
        std::string button;
        std::vector<test::dialog_step> steps = host("Sunday Game");
        // The probe returns NONE, meaning no item was hit, so the dialog carries on to the press.
        // It sits after the typing because the caption is to be read with hosting already chosen.
        steps.insert(steps.begin() + 2, [&](dialog_data *dialog) {
            button = button_name(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
            return int16_t(NONE);
        });
        the_dialog_script() = {steps};
        EXPECT_EQ(run(), c.joined);
        EXPECT_EQ(button, c.button);
        EXPECT_EQ(record.playlists, c.playlists);
        ASSERT_EQ(record.creates.size(), c.creates);
        if (c.creates) {
            EXPECT_EQ(record.creates[0], "pw|Sunday Game|advertised");
            // A host also joins its own game: through localhost on the usual port, with the typed
            // password and the local flag set.
            EXPECT_EQ(record.joins, std::vector<std::string>{"pw|localhost|3453|local"});
        }
        EXPECT_TRUE(record.errors.empty()) << "a cancelled playlist returns to the list silently";
        EXPECT_EQ(get_vesk_networking_globals()->autohost_on, c.autohost_after);
        EXPECT_STREQ(game_name, "Sunday Game");
        EXPECT_STREQ(password, "pw");
    }
}

TEST_F(create_join_dialog, a_failed_create_shows_the_error_and_returns_to_the_list)
{
    record.create_answer = false;
    record.create_failure = "Could not listen for players (error -5000).";
    int32_t steps_after = 0;
    std::vector<test::dialog_step> steps = host("Sunday Game");
    // The extra step follows the button press in the same list, so it is reached only if the
    // dialog comes up again after the failed create. It cancels, which ends the run with false.
    steps.push_back([&](dialog_data *) {
        ++steps_after;
        return int16_t(iCANCEL_TCP_BUTTON);
    });
    the_dialog_script() = {steps};
    EXPECT_FALSE(run());
    EXPECT_EQ(steps_after, 1) << "the next round runs the dialog again";
    EXPECT_TRUE(record.joins.empty());
    EXPECT_EQ(record.errors,
        std::vector<std::string>{"Could not create the game: Could not listen for players (error -5000). [OK]"});
}

TEST_F(create_join_dialog, a_machine_that_may_not_host_logs_and_starts_the_next_round)
{
    main_globals.flags = word(main_globals.flags | _network_client_only_flag);
    bool create_enabled = true;
    std::vector<test::dialog_step> steps = host("Sunday Game");
    // The script goes on to press the button although it is disabled: a step's return value counts
    // as a hit whatever the item's state. That is how the run gets to the logged refusal behind
    // the button.
    steps.insert(steps.begin() + 2, [&](dialog_data *dialog) {
        create_enabled = bitmap_get_item_enabled(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
        return int16_t(NONE);
    });
    int32_t steps_after = 0;
    steps.push_back([&](dialog_data *) {
        ++steps_after;
        return int16_t(iCANCEL_TCP_BUTTON);
    });
    the_dialog_script() = {steps};
    // Must exist before the run, as the message is logged while the dialog is running.
    test::log_capture log;
    EXPECT_FALSE(run());
    EXPECT_FALSE(create_enabled);
    EXPECT_TRUE(log.contains("Created game when shouldn't be able to do so.")) << log.text();
    EXPECT_TRUE(record.creates.empty());
    EXPECT_EQ(steps_after, 1) << "the program goes on with the next round";
}

TEST_F(create_join_dialog, the_host_radio_enables_create_for_the_default_name_at_once)
{
    bool create_enabled = false;
    // No step touches the name field, so the name offered is the "Ilsa's Game" handed to the run.
    // Choosing the host radio alone has to light the button.
    the_dialog_script() = {{
        [](dialog_data *) { return int16_t(iHOST_GAME_TCP_RADIO_BUTTON); },
        [&](dialog_data *dialog) {
            create_enabled = bitmap_get_item_enabled(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
            return int16_t(iCREATE_JOIN_GAME_TCP_BUTTON);
        },
    }};
    EXPECT_TRUE(run());
    EXPECT_TRUE(create_enabled) << "the name given is a valid one, untouched";
    ASSERT_EQ(record.creates.size(), 1u);
    EXPECT_EQ(record.joins.size(), 1u);
}

TEST_F(create_join_dialog, the_session_is_processed_after_every_return_hit_or_sleep)
{
    bool join_enabled = true;
    std::string button;
    // Two steps without a hit, one on a radio button and one that cancels: four returns, hence the
    // four processing calls expected below. The closing cancel counts as well.
    the_dialog_script() = {{
        [&](dialog_data *dialog) {
            join_enabled = bitmap_get_item_enabled(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
            button = button_name(dialog, iCREATE_JOIN_GAME_TCP_BUTTON);
            return int16_t(NONE);
        },
        [](dialog_data *) { return int16_t(NONE); },
        [](dialog_data *) { return int16_t(iJOIN_GAME_TCP_RADIO_BUTTON); },
        [](dialog_data *) { return int16_t(iCANCEL_TCP_BUTTON); },
    }};
    EXPECT_FALSE(run());
    EXPECT_EQ(record.processed, 4);
    EXPECT_FALSE(join_enabled) << "no row and no address yet";
    EXPECT_EQ(button, "Join");
}

// ---------- the list and the button, outside a run

class create_join_list : public ::testing::Test, public test::network_dialogs_fixture {
protected:
    void SetUp() override
    {
        start_network_dialogs();
        // The dialog is built but not run, so these tests change its items directly and call the
        // functions under test themselves.
        inet = new_dialog(INTERNET_DIALOG_TAG, nullptr, nullptr, NONE, 0);
        ASSERT_NE(inet, nullptr);
        // The middle of the three items is the one switched on, the outer two bound the family;
        // joining is chosen at the start.
        set_radio_button_family(inet, iJOIN_GAME_TCP_RADIO_BUTTON, iJOIN_GAME_TCP_RADIO_BUTTON,
            iHOST_GAME_TCP_RADIO_BUTTON);
        lookup = {inet, iGAMES_TCP_LIST_BOX, iCREATE_JOIN_GAME_TCP_BUTTON, kTCPIPProtocol};
    }
    void TearDown() override { stop_network_dialogs(); }

    // Plays one enumeration event to the callback. Clearing concerns no single game and passes a
    // null item; the other commands pass one whose name lives in a local buffer that ends with
    // this call.
    void tell(NMEnumerationCommand command, NMHostID id = 0, const char *name = "")
    {
        char text[32];
        strlcpy(text, name, sizeof(text));
        NMEnumerationItem item = {id, text, 0, nullptr};
        game_callback(&lookup, command, command == kNMEnumClear ? nullptr : &item);
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> texts;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(inet, iGAMES_TCP_LIST_BOX); ++row) {
            string_list_data data = {};
            // Set afresh for every row, since the call takes it by address.
            int16_t length = int16_t(sizeof(data));
            bitmap_get_listbox_row_data(inet, iGAMES_TCP_LIST_BOX, row, &data, &length);
            texts.push_back(data.string);
        }
        return texts;
    }
    int32_t selected()
    {
        // Asked first, so that the identifier is looked up only when a row is selected.
        if (bitmap_get_listbox_value(inet, iGAMES_TCP_LIST_BOX) == NONE) return NONE;
        return get_string_list_selected_identifier(inet, iGAMES_TCP_LIST_BOX);
    }

    dialog_data *inet = nullptr;
    lookup_data_for_callback lookup = {};
};

TEST_F(create_join_list, the_enumeration_adds_deletes_and_clears_rows_keeping_the_selection)
{
    tell(kNMEnumAdd, 0x7F000002, "Beta");
    tell(kNMEnumAdd, 0x7F000001, "Alpha");
    EXPECT_EQ(selected(), NONE) << "nothing is selected for the player";
    ASSERT_TRUE(select_string_list_by_identifier(inet, iGAMES_TCP_LIST_BOX, 0x7F000002));
    // Each step builds on the one before, so the rows go 2, 3, 2, 1, 2, 0. Beta stays selected
    // while other games come and go. Deleting it drops the selection and puts the button out, and
    // adding it again under the same identifier doesn't bring the selection back.
    const struct {
        NMEnumerationCommand command;
        NMHostID id;
        const char *name;
        size_t rows;
        int32_t selected;
        bool button;
    } steps[] = {
        {kNMEnumAdd, 0x7F000003, "Gamma", 3, 0x7F000002, true},
        {kNMEnumDelete, 0x7F000001, "", 2, 0x7F000002, true},
        {kNMEnumDelete, 0x7F000002, "", 1, NONE, false},
        {kNMEnumAdd, 0x7F000002, "Beta", 2, NONE, false},
        {kNMEnumClear, 0, "", 0, NONE, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << "command " << s.command << " id " << s.id);
        // Lit before the selected row goes, so that the row's going is seen to put it out again.
        if (s.selected == NONE && selected() != NONE) bitmap_set_item_enabled(inet, iCREATE_JOIN_GAME_TCP_BUTTON, true);
        tell(s.command, s.id, s.name);
        EXPECT_EQ(rows().size(), s.rows);
        EXPECT_EQ(selected(), s.selected);
        EXPECT_EQ(bool(bitmap_get_item_enabled(inet, iCREATE_JOIN_GAME_TCP_BUTTON)), s.button);
    }
}

TEST_F(create_join_list, the_button_follows_the_radio_the_row_the_address_box_and_the_name)
{
    add_string_to_list(inet, iGAMES_TCP_LIST_BOX, "Alpha", 0x7F000001, true);
    // When joining, either a selected row or the address box is enough. When hosting, the row
    // plays no part: the name must hold more than spaces, and a machine flagged as client only may
    // not create even with a good name.
    const struct {
        int16_t radio;
        bool row, by_address;
        const char *name;
        word main_flags;
        bool enabled;
    } cases[] = {
        {iJOIN_GAME_TCP_RADIO_BUTTON, false, false, "Game", 0, false},
        {iJOIN_GAME_TCP_RADIO_BUTTON, true, false, "Game", 0, true},
        {iJOIN_GAME_TCP_RADIO_BUTTON, false, true, "Game", 0, true},
        {iHOST_GAME_TCP_RADIO_BUTTON, false, false, "Game", 0, true},
        {iHOST_GAME_TCP_RADIO_BUTTON, true, false, "   ", 0, false},
        {iHOST_GAME_TCP_RADIO_BUTTON, false, false, "", 0, false},
        {iHOST_GAME_TCP_RADIO_BUTTON, false, false, "Game", _network_client_only_flag, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "radio " << c.radio << " row " << c.row << " address " << c.by_address
                                        << " name '" << c.name << "'");
        set_radio_button_family(inet, iJOIN_GAME_TCP_RADIO_BUTTON, c.radio, iHOST_GAME_TCP_RADIO_BUTTON);
        if (c.row) {
            select_string_list_by_identifier(inet, iGAMES_TCP_LIST_BOX, 0x7F000001);
        } else {
            // Needed because the dialog is shared by all cases: a row selected in an earlier one
            // would otherwise still count.
            bitmap_clear_selections(inet, iGAMES_TCP_LIST_BOX);
        }
        set_checkbox_state(inet, iJOIN_BY_ADDRESS_TCP_CHECKBOX, c.by_address);
        set_bitmap_dialog_edit_item_text(inet, iGAME_NAME_TCP_EDIT_TEXT, c.name);
        main_globals.flags = c.main_flags;
        EXPECT_EQ(bool(should_enable_create_join_button(inet, kTCPIPProtocol)), c.enabled);
    }
}

// ---------- the configuration string and the typed address

TEST(valid_join_address, a_typed_address_is_a_dotted_address_or_a_name_with_an_optional_port)
{
    // The two lengths lie on either side of the limit: 255 characters pass, 256 don't.
    const std::string longest(255, 'a'), too_long(256, 'a');
    // Ports run from 1 to 65535, so both 0 and 65536 fail. Tabs separate the tokens of the
    // configuration string, so "host\tmode=1" would bring in a token of its own and has to be
    // refused.
    const struct {
        std::string address;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:4000", true},
        {"host.example", true},
        {"host.example:65535", true},
        {longest, true},
        {too_long, false},
        {"", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.256", false},
        {"host\tmode=1", false},
        {"host\n", false},
        {"127.0.0.1:", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(valid_join_address(c.address.c_str()), c.valid);
    }
}

TEST(replace_keyword, only_a_token_named_exactly_the_label_takes_the_value)
{
    // The label must match a token's whole name: IPportal is passed over for IPport, and so is a
    // bare IPport without "=". A missing label still returns true, and repeated tokens all take
    // the value. Empty tokens vanish, so "a=1\t\tIPaddr=x\t" loses its doubled and its trailing
    // tab. A value with a tab or newline returns false and changes nothing.
    const struct {
        const char *before, *label, *value;
        bool replaced;
        const char *after;
    } cases[] = {
        {"type=1\tIPport=80\tmode=3", "IPport", "3453", true, "type=1\tIPport=3453\tmode=3"},
        {"IPportal=1\tIPport=80", "IPport", "9", true, "IPportal=1\tIPport=9"},
        {"IPportal=1\tIP=2", "IPport", "9", true, "IPportal=1\tIP=2"},
        {"a=1\t\tIPaddr=x\t", "IPaddr", "127.0.0.1", true, "a=1\tIPaddr=127.0.0.1"},
        {"IPport\tIPport=1", "IPport", "2", true, "IPport\tIPport=2"},
        {"", "IPport", "2", true, ""},
        {"IPaddr=a\tmode=3", "IPaddr", "b\tmode=1", false, "IPaddr=a\tmode=3"},
        {"IPaddr=a", "IPaddr", "b\nc", false, "IPaddr=a"},
        {"name=x\tname=y", "name", "z", true, "name=z\tname=z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        // A fresh buffer of the full size for each case, because the string is edited in place and
        // may grow.
        char string[CREATE_JOIN_CONFIG_LENGTH];
        strlcpy(string, c.before, sizeof(string));
        EXPECT_EQ(replace_keyword(string, c.label, c.value), c.replaced);
        EXPECT_STREQ(string, c.after);
    }
}

TEST(replace_keyword, a_result_that_would_not_fit_leaves_the_string_as_it_was)
{
    // The filler is 1004 characters and the token with its tab adds 9, so the string starts at
    // 1013. Forty letters would make it 1052, which is refused; two make it 1014, which fits.
    const std::string filler = "pad=" + std::string(1000, 'p');
    const std::string before = filler + "\tIPaddr=a";
    char string[CREATE_JOIN_CONFIG_LENGTH];
    strlcpy(string, before.c_str(), sizeof(string));
    EXPECT_FALSE(replace_keyword(string, "IPaddr", std::string(40, 'b').c_str()));
    EXPECT_EQ(std::string(string), before);
    // Works on the same buffer after the refusal, which shows that the string is still whole and
    // can be changed.
    EXPECT_TRUE(replace_keyword(string, "IPaddr", "bb"));
    EXPECT_EQ(std::string(string), filler + "\tIPaddr=bb");
}

} // namespace
} // namespace vesk
