// netgame_validity_test.cpp: whether a described game can be played here (versions, plugins), the join-failed and
// missing-plugins dialogs driven step by step, the ranked-room player check, the listing flags and the hand-over
// from the lobby dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/choose_plugins_writer.h"
#include "content/netgame_validity_writer.h"
#include "content/progress_dialog_writer.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/plugins.h"
#include "interface/plugin_components.h"
#include "metaserver/metaserver_rooms.h"
#include "net/netgame_validity.h"
#include "net/network_setup.h"
#include "net/vesk_networking.h"
#include "support/generic_controls_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// An encoded plugin list naming plugins this folder does not have.
std::vector<byte> missing_plugin_list(const std::vector<std::string> &names)
{
    // The list starts with a zero byte and a count byte, which limits it to 255 names. Each entry
    // then has a four-byte checksum, the name and an address, both ended by a zero.
    std::vector<byte> bytes = {0, byte(names.size())};
    uint32_t checksum = 0x51A70000;
    for (const std::string &name : names) {
        ++checksum;
        // Most significant byte first: the first name's 0x51A70001 is written as 51 A7 00 01.
        // Raising the checksum for each name keeps the entries distinct.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(byte(checksum >> shift));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        const std::string url = "maps.example.org/" + name;
        bytes.insert(bytes.end(), url.begin(), url.end());
        bytes.push_back(0);
    }
    // Pads with zeros to the fixed size, or cuts a longer list, so described_game copies
    // NEW_GAME_PLUGIN_DATA_SIZE bytes whatever the names.
    bytes.resize(NEW_GAME_PLUGIN_DATA_SIZE, 0);
    return bytes;
}

// Builds a description from zeroed memory with only the fields these tests need. Without missing
// names the plugin count and data stay zero, so the verdict rests on version and build alone.
net_game_description described_game(int32_t version, int16_t buildnum, const std::vector<std::string> &missing = {})
{
    net_game_description game = {};
    strlcpy(game.name, "Hill Fight", sizeof(game.name));
    game.parameters.version = version;
    game.parameters.buildnum = buildnum;
    game.parameters.maximum_players = 8;
    if (!missing.empty()) {
        std::vector<byte> list = missing_plugin_list(missing);
        memcpy(game.parameters.plugin_data, list.data(), list.size());
        // The count is held here as well as inside the encoded list, and the two have to agree.
        game.parameters.plugin_count = int16_t(missing.size());
    }
    return game;
}

// The steps still to be played, front first. Each call of scripted_step uses up one. Their lambdas
// capture locals of the running test by reference, so none may outlive it.
std::vector<std::function<int16_t(dialog_data *, tag)>> script;
// The layout of each step in order, recorded even when the script has run out, so a dialog that
// ran too long shows in the size.
std::vector<tag> stepped_layouts;
// Stands in for one turn of a modal dialog. The returned item is what the dialog sees as hit: NONE
// keeps it open, an OK button ends it.
int16_t scripted_step(dialog_data *dialog, tag layout)
{
    stepped_layouts.push_back(layout);
    if (script.empty()) return 1; // OK in both dialogs: a test that runs out of steps still ends
    // Copied out and erased before the call: erasing would destroy a function still running, and a
    // step that calls a dialog itself must not be handed the same step again.
    auto step = script.front();
    script.erase(script.begin());
    return step(dialog, layout);
}

// Walks the list of open dialogs. The fixture keeps one of its own open, so 1 means that the
// dialog under test was disposed of.
int open_dialog_count()
{
    int count = 0;
    for (dialog_data *d = get_first_dialog(); d; d = d->next) ++count;
    return count;
}

std::string static_text(dialog_data *dialog, int16_t item)
{
    char text[1024] = "";
    get_bitmap_dialog_static_item_text(dialog, item, text, sizeof(text));
    return text;
}

// Puts the layouts of all the dialogs used here into one set of tags and replaces the modal loop's
// input with scripted_step, so the dialogs run without a user.
class netgame_validity : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        std::vector<content_tag> tags = choose_plugins_dialog_tags();
        for (content_tag &t : netgame_validity_dialog_tags()) tags.push_back(t);
        for (content_tag &t : progress_dialog_tags()) tags.push_back(t);
        start(_32bit_encoding, 32, false, tags, true);
        // The networking globals are shared by all tests in the process, so each one begins with
        // no session and the network down.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        set_network_dialog_modal_step_for_tests(scripted_step);
    }
    void TearDown() override
    {
        set_network_dialog_modal_step_for_tests(nullptr);
        reset_current_metaserver_room_ranked_guess(false);
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        // Steps a failed test did not reach still refer to its dead locals and would be run by the
        // next test.
        script.clear();
        stepped_layouts.clear();
        stop();
    }
};

// The rows sit on both sides of the limits: 2130 and 2199 are accepted, 2129 and 2200 are not.
// Build 0 is refused for 2180 but accepted for 2130 and 2181. In the message the last three digits
// make the version and the first one picks the name: 2129 gives "Vesk II v1.2.9", 1950 gives "Vesk
// v9.5.0".
TEST_F(netgame_validity, versions_of_the_protocol_and_the_obsolete_build)
{
    const struct {
        int32_t version;
        int16_t buildnum;
        bool valid;
        const char *error;
    } cases[] = {
        {2180, 0, false, "Join failed: The host is running an obsolete build of Vesk II 1.8."},
        {2180, 428, true, ""},
        {2130, 0, true, ""},
        {2179, 12, true, ""},
        {2181, 0, true, ""},
        {2199, 5, true, ""},
        {2129, 428, false, "Game versions don't match. The game is being played using Vesk II v1.2.9.\r"},
        {2200, 428, false, "Game versions don't match. The game is being played using Vesk II v2.0.0.\r"},
        {1950, 428, false, "Game versions don't match. The game is being played using Vesk v9.5.0.\r"},
    };
    for (const auto &c : cases) {
        net_game_description game = described_game(c.version, c.buildnum);
        // Filled beforehand to show that a valid game empties the text instead of leaving it as it
        // was.
        char error[NETGAME_VALIDITY_ERROR_SIZE] = "untouched";
        EXPECT_EQ(bool(is_net_game_valid(&game, true, error)), c.valid) << c.version << "/" << c.buildnum;
        EXPECT_STREQ(error, c.error) << c.version << "/" << c.buildnum;
        EXPECT_EQ(bool(is_net_game_valid(&game, false, nullptr)), c.valid) << "without an error text";
    }
}

TEST_F(netgame_validity, a_game_whose_plugins_are_missing_is_refused_with_their_names)
{
    net_game_description game = described_game(2180, 428, {"Lost Maps"});
    char error[NETGAME_VALIDITY_ERROR_SIZE] = "";
    EXPECT_FALSE(is_net_game_valid(&game, false, error));
    EXPECT_NE(std::string(error).find("Lost Maps"), std::string::npos) << error;

    // A list of many long names is cut to the error text's size, never written past it.
    std::vector<std::string> names;
    // Four names of 30 letters come to 120 characters before any other wording, to press against
    // the size of the error text.
    for (int i = 0; i < 4; ++i) names.push_back(std::string(30, char('a' + i)));
    game = described_game(2180, 428, names);
    // Eight bytes longer than the size the function works to, and filled with 'z'. The byte at
    // index NETGAME_VALIDITY_ERROR_SIZE is the first one it must not touch, and a length below
    // that size shows that the text was ended in bounds.
    char bounded[NETGAME_VALIDITY_ERROR_SIZE + 8];
    memset(bounded, 'z', sizeof(bounded));
    EXPECT_FALSE(is_net_game_valid(&game, false, bounded));
    EXPECT_LT(strlen(bounded), size_t(NETGAME_VALIDITY_ERROR_SIZE));
    EXPECT_EQ(bounded[NETGAME_VALIDITY_ERROR_SIZE], 'z');
}

// The caller's message is shown when there is no game or the game itself is valid. In the third
// row version 2129 is refused, and that reason takes the place of "The game is full."
TEST_F(netgame_validity, the_join_failed_dialog_shows_the_message_or_the_games_own_reason)
{
    const struct {
        bool with_game;
        int32_t version;
        const char *message;
        const char *shown;
    } cases[] = {
        {false, 0, "The game is full.", "The game is full."},
        {true, 2180, "The game is full.", "The game is full."},
        {true, 2129, "The game is full.",
            "Game versions don't match. The game is being played using Vesk II v1.2.9.\r"},
    };
    for (const auto &c : cases) {
        net_game_description game = described_game(c.version, 428);
        std::string shown;
        bool spare_lines_hidden = false;
        int16_t default_item = NONE;
        // The first step inspects the open dialog and returns NONE, so the dialog has to come
        // round again; the second presses OK.
        script = {[&](dialog_data *d, tag) {
                      shown = static_text(d, iJG_STATIC_TEXT_0);
                      // Starts true and turns false at the first visible line. The false set
                      // outside makes the test fail if this step never runs.
                      spare_lines_hidden = true;
                      for (int16_t i = iJG_STATIC_TEXT_1; i <= iJG_STATIC_TEXT_4; ++i) {
                          spare_lines_hidden = spare_lines_hidden && !bitmap_get_item_visible(d, i);
                      }
                      default_item = int16_t(get_dialog_default_item(d));
                      return int16_t(NONE);
                  },
            [](dialog_data *, tag) { return int16_t(iJG_OK_BUTTON); }};
        // The cases share the record, so it is emptied for each one; otherwise the two expected
        // layouts would pile up to four and six.
        stepped_layouts.clear();
        EXPECT_FALSE(do_join_game_failed_dialog(c.message, c.with_game ? &game : nullptr, _called_from_local_dialog));
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(spare_lines_hidden);
        EXPECT_EQ(default_item, iJG_OK_BUTTON);
        EXPECT_EQ(stepped_layouts, std::vector<tag>({JOIN_GAME_FAILED_DIALOG, JOIN_GAME_FAILED_DIALOG}))
            << "runs until OK";
        EXPECT_EQ(open_dialog_count(), 1) << "disposed; only the fixture's own dialog is left";
    }
}

// The first description lacks one plugin and opens the list. The second lacks two and arrives from
// inside a step, so the call is nested in the first one. It has to refill the open list and
// return, taking no step from the script.
TEST_F(netgame_validity, missing_plugins_open_the_list_a_second_refreshes_it_and_closing_from_outside_ends_it)
{
    net_game_description first = described_game(2180, 428, {"Lost Maps"});
    net_game_description second = described_game(2180, 428, {"Lost Maps", "Far Hills"});
    vesk_networking_globals *globals = get_vesk_networking_globals();
    rectangle2d list = {}, text = {};
    std::string title;
    int16_t rows_before = NONE, rows_after = NONE;
    boolean refreshed = false;
    int dialogs_during_refresh = 0;
    script = {[&](dialog_data *d, tag layout) {
                  EXPECT_EQ(layout, SERVER_SWITCH_DIALOG_TAG);
                  // The open list is published in the globals. The last step clears this pointer
                  // to close the list from outside.
                  EXPECT_EQ(globals->missing_plugins_dialog, d);
                  EXPECT_FALSE(bitmap_get_item_visible(d, iMP_HIDDEN_ITEM));
                  EXPECT_FALSE(bitmap_get_item_visible(d, iMP_LIST_PLACE));
                  EXPECT_EQ(find_control(d, iMISSING_PLUGINS_LIST)->tag, MISSING_PLUGINS_LIST_CONTROL_TAG);
                  get_dialog_item_bounds(d, iMISSING_PLUGINS_LIST, &list);
                  get_dialog_item_bounds(d, iMP_TEXT, &text);
                  title = static_text(d, iMP_TEXT);
                  rows_before = bitmap_get_listbox_row_count(d, iMISSING_PLUGINS_LIST);
                  // A second description arrives while the list is open (the step's idle delivers it).
                  refreshed = do_join_game_failed_dialog("", &second, _called_from_local_dialog);
                  // Two are expected: the fixture's own dialog and the one list.
                  dialogs_during_refresh = open_dialog_count();
                  rows_after = bitmap_get_listbox_row_count(d, iMISSING_PLUGINS_LIST);
                  return int16_t(NONE);
              },
        [&](dialog_data *, tag) {
            // The dialog loop notices the cleared pointer after this step returns, although no
            // button was hit.
            globals->missing_plugins_dialog = nullptr; // a valid description closes it
            return int16_t(NONE);
        }};
    // Closing from outside answers true, where OK in the next test answers false, so a caller can
    // tell the two apart.
    EXPECT_TRUE(do_join_game_failed_dialog("ignored", &first, _called_from_local_dialog));
    EXPECT_EQ(list.top, 36);
    EXPECT_EQ(list.left, 14);
    // The top at 36 plus a height of 204, which gives 240.
    EXPECT_EQ(list.bottom, 36 + 204);
    EXPECT_EQ(list.right, 286) << "OK's right edge";
    EXPECT_EQ(text.top, 10 + 8) << "moved down by 8";
    EXPECT_EQ(title, "Missing Plugins:");
    EXPECT_EQ(rows_before, 1);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(dialogs_during_refresh, 2) << "no second list";
    EXPECT_EQ(rows_after, 2);
    EXPECT_EQ(stepped_layouts.size(), 2u) << "ends on the step after it was closed";
    EXPECT_EQ(open_dialog_count(), 1);
}

// Pressing OK must clear the published pointer as well, or a later description would be sent to a
// dialog that no longer exists.
TEST_F(netgame_validity, ok_on_the_missing_plugins_list_forgets_it_and_answers_false)
{
    net_game_description game = described_game(2180, 428, {"Lost Maps"});
    script = {[](dialog_data *, tag) { return int16_t(NONE); },
        [](dialog_data *, tag) { return int16_t(iMP_OK_BUTTON); }};
    EXPECT_FALSE(do_join_game_failed_dialog("", &game, _called_from_local_dialog));
    EXPECT_EQ(get_vesk_networking_globals()->missing_plugins_dialog, nullptr);
    EXPECT_EQ(stepped_layouts.size(), 2u);
    EXPECT_EQ(open_dialog_count(), 1);
}

// The two flags are worked out separately against a maximum of 8 players. Closed is set when the
// host is not accepting or the game is full, in progress follows the state, and the last row has
// both.
TEST(netgame_listing, a_full_game_is_closed_even_while_accepting)
{
    const struct {
        bool accepting;
        int16_t state;
        int16_t players;
        uint16_t flags;
    } cases[] = {
        {true, _net_configuring_game, 3, 0},
        {false, _net_configuring_game, 3, _net_game_is_closed_flag},
        {true, _net_game_in_progress, 3, _net_game_in_progress_flag},
        {true, _net_configuring_game, 8, _net_game_is_closed_flag},
        {false, _net_game_in_progress, 8, _net_game_is_closed_flag | _net_game_in_progress_flag},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(netgame_listing_flags(c.accepting, c.state, c.players, 8), c.flags)
            << c.accepting << " " << c.state << " " << c.players;
    }
}

// Needs no dialogs, only the networking globals and the ranked guess, both of which are put back
// after each test.
class ranked_room : public ::testing::Test {
protected:
    void TearDown() override
    {
        reset_current_metaserver_room_ranked_guess(false);
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    }
    void lobby(std::vector<uint16_t> player_flags)
    {
        set_vesk_networking_session_for_test(nullptr, _net_configuring_game);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        // Players of their own, in no team.
        for (uint16_t flags : player_flags) {
            // The new player goes into the slot at player_count, which is raised only at the end;
            // identifiers therefore start at 1.
            new_player_data &player = globals->players[globals->player_count];
            player.flags = flags;
            player.unique_identifier = uint32_t(globals->player_count + 1);
            player.team_captain_identifier = NONE;
            globals->player_count++;
        }
    }
};

// An unranked room passes even when empty. A ranked one needs at least one player who is not an
// observer: the observer alone fails, and adding a player with no flags is enough.
TEST_F(ranked_room, only_a_ranked_room_asks_for_players)
{
    const struct {
        bool ranked;
        std::vector<uint16_t> players;
        bool enough;
    } cases[] = {
        {false, {}, true},
        {true, {}, false},
        {true, {_player_is_observer_flag}, false},
        {true, {_player_is_observer_flag, 0}, true},
    };
    for (const auto &c : cases) {
        lobby(c.players);
        reset_current_metaserver_room_ranked_guess(c.ranked);
        EXPECT_EQ(bool(enough_players_for_ranked_game()), c.enough) << c.ranked << " " << c.players.size();
    }
}

// The join fails in both cases, and what is checked is the state left behind: a request to retry,
// no game and the network down. The player's fields are filled in all the same, from the scoring
// data or with NONE when there is none.
TEST(lobby_hand_over, a_failed_join_asks_for_a_retry_and_leaves_no_session)
{
    set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    new_game_data data = {};
    net_game_description game = described_game(2180, 428);
    const struct {
        bool scored;
        uint32_t player_id;
        int16_t caste;
    } cases[] = {{true, 7001, 3}, {false, uint32_t(NONE), int16_t(NONE)}};
    for (const auto &c : cases) {
        // Zeroed, so that a NONE found afterwards was written by the call and not left over.
        new_player_data player = {};
        // The first and third values, 7001 and 3, are those expected back as the player's
        // metaserver identifier and caste.
        const metaserver_scoring_data scoring = {7001, 55, 3};
        boolean retry = false;
        EXPECT_FALSE(setup_network_game_for_new_netgame_session(&data, &game, &player, _join_host_and_port,
            make_tag("Inet"), c.scored ? &scoring : nullptr, &retry));
        EXPECT_TRUE(retry);
        EXPECT_EQ(player.metaserver_player_id, c.player_id);
        EXPECT_EQ(player.appearance.caste_bitmap_index, c.caste);
        EXPECT_EQ(get_vesk_networking_globals()->game, nullptr);
        EXPECT_EQ(get_vesk_networking_globals()->state, _vesk_net_down);
    }
}

} // namespace
} // namespace vesk
