// network_goldens_test.cpp: the dialogs of a network game's road drawn over the demo folder at each screen encoding
// and compared with their reference frames: the protocol choice 'nesp', the local network's create-or-join 'Inet'
// with two games found, the game parameters '!ngp' on the demo's skirmish map, the lobby 'ne#1' of a host and a
// client, and the endgame 'endi' of their game (no results counted yet, "Game Over" in the chat).

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstring>

#include "content/network_map_writer.h"
#include "content/network_setup_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/game_preferences.h"
#include "foundation/preferences.h"
#include "game/new_game_data.h"
#include "interface/new_game_dialog.h"
#include "metaserver/metaserver_dialogs.h"
#include "net/chat_back_log.h"
#include "net/create_join_dialog.h"
#include "net/game_parameters_dialog.h"
#include "net/lan_enumeration.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/network_setup.h"
#include "net/pregame_lobby.h"
#include "net/protocol_dialog.h"
#include "net/vesk_networking.h"
#include "shell/game_states.h"
#include "support/dialog_goldens.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

// The fixture's SetUp points this at the running case's screen. A modal step is handed the dialog
// and nothing of the test, so the screen, the verdict, the name and the step count are shared
// through these variables.
const test::golden_screen *screen = nullptr;
::testing::AssertionResult verdict = ::testing::AssertionFailure() << "never shown";
// Each test sets this before it opens its dialog, since picture_then_close compares with it on the
// first step.
const char *golden_name = "";
// Zero means that the picture is still to be taken. SetUp clears it for each screen, or the second
// screen's dialog would close without a comparison.
int32_t steps = 0;

// The first step of any of the dialogs takes its picture; every step answers the item that closes it.
template <int16_t closing_item> int16_t picture_then_close(dialog_data *dialog)
{
    // The increment sits in the condition, so a dialog that asks for a second step keeps the
    // verdict of its first.
    if (steps++ == 0)
        verdict = test::settled_dialogs_match_golden(dialog, *screen, golden_name, test::NET_GOLDEN_FOLDER);
    return closing_item;
}

// The create-or-join dialog's first step finds two games on the local network before its picture.
int16_t two_games_then_cancel(dialog_data *dialog)
{
    // The count is still 0 here because only picture_then_close raises it, so a later step cannot
    // add the two games again.
    if (steps == 0) {
        // The lookup ties the found games to this dialog's list and its button. Handing it to
        // game_callback directly fills the list without any packet.
        lookup_data_for_callback lookup = {dialog, iGAMES_TCP_LIST_BOX, iCREATE_JOIN_GAME_TCP_BUTTON, kTCPIPProtocol};
        const struct {
            NMHostID id;
            const char *name;
        } found[] = {{0x7F000002, "Bram's Game"}, {0x7F000003, "Evening at the Ford"}};
        for (const auto &game : found) {
            // The enumeration item takes the name from a writable buffer, so the literal is copied
            // first.
            char name[32];
            strlcpy(name, game.name, sizeof(name));
            NMEnumerationItem item = {game.id, name, 0, nullptr};
            game_callback(&lookup, kNMEnumAdd, &item);
        }
    }
    // This has to follow the additions, since the picture is taken inside it.
    return picture_then_close<iCANCEL_TCP_BUTTON>(dialog);
}

// Nothing leaves this machine: the session's calls answer without a network.
const create_join_calls no_session_calls = {
    [](net_game_data *, PConfigRef, const char *, bool, char *) { return false; },
    [](net_game_data *, PConfigRef, const char *, const char *, const void *, int16_t, char *, bool) { return false; },
    [](net_game_data *) {},
    []() -> boolean { return false; },
    [](net_game_description *, int16_t) -> boolean { return false; },
    [](const char *, const char *) {},
};
void send_nothing(void *)
{
}
void drop_nothing(int16_t)
{
}
void keep_no_record(int16_t, const new_player_data *)
{
}
boolean configure_nothing(new_game_data *, net_game_description *, boolean, boolean)
{
    return false;
}
bool unsync_at_once()
{
    // True reports the end barrier as passed, as there is no second machine to wait for.
    return true;
}
// Keeps the state of the real keyboard out of the endgame, where a held key could change what is
// drawn.
boolean no_key_held(int16_t)
{
    return false;
}
void no_network_work(int16_t)
{
}
void no_setdown(bool, bool)
{
}

// The record is zeroed first so that fields not set here are the same in each run. The team name
// is derived from the player's: "Ilsa" gives "Ilsa's Band".
player_appearance_data appearance_of(const char *name, rgb_color primary, rgb_color secondary, int16_t arms)
{
    player_appearance_data appearance = {};
    appearance.coat_of_arms_bitmap_index = arms;
    strlcpy(appearance.name, name, sizeof(appearance.name));
    slprintf(appearance.team_name, sizeof(appearance.team_name), "%s's Band", name);
    appearance.primary_color = primary;
    appearance.secondary_color = secondary;
    return appearance;
}
// The two players differ in name, colours and coat of arms, so a list that drew one of them twice
// would not match its reference.
const player_appearance_data ILSA = appearance_of("Ilsa", {0xE000, 0x6000, 0x2000, 0}, {0x2000, 0x8000, 0xFFFF, 0}, 4);
const player_appearance_data BRAM = appearance_of("Bram", {0x3000, 0xC000, 0x3000, 0}, {0xC000, 0x3000, 0xC000, 0}, 2);

class network_goldens : public ::testing::TestWithParam<test::golden_screen>, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_preferences = game_preferences;
        // Cleared before the demo folder is started, so the pictures do not depend on preferences
        // left by another test.
        game_preferences = {};
        start_in_demo_folder(GetParam().encoding, GetParam().bit_depth);
        saved_main_flags = main_globals.flags;
        // The dialogs' enumeration asks on 127.0.0.1, never on the machine's own network.
        saved_broadcast = get_enumeration_broadcast_address();
        // INADDR_LOOPBACK is 0x7F000001 in host order, so the setter receives an unswapped
        // address.
        set_enumeration_broadcast_address(INADDR_LOOPBACK);
        // A fatal failure here leaves SetUp and gtest skips the test body, so no test goes on with
        // the screen of an earlier case. TearDown still runs.
        ASSERT_TRUE(InitUber());
        // The endgame's chat shows the back log, which outlives a game: each picture starts from an empty one.
        empty_chat_text_log();
        screen = &GetParam();
        // The verdict outlives a test. Without this reset, a dialog that never opened would pass
        // on the result of the screen before it.
        verdict = ::testing::AssertionFailure() << "never shown";
        steps = 0;
    }
    void TearDown() override
    {
        set_protocol_dialog_modal_step_for_tests(nullptr);
        set_create_join_modal_step_for_tests(nullptr);
        set_create_join_calls_for_tests(nullptr);
        set_new_game_dialog_modal_step_for_tests(nullptr);
        set_pregame_lobby_modal_step_for_tests(nullptr);
        set_pregame_lobby_record_proc_for_tests(nullptr);
        set_network_setup_calls_for_tests(nullptr);
        set_vesk_send_proc_for_test(nullptr);
        set_vesk_drop_proc_for_test(nullptr);
        // The networking globals point at the fixture's session member, so the pointer has to be
        // withdrawn before the fixture is destroyed.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        free_preferences(get_networking_preferences_globals());
        empty_chat_text_log();
        EndUber();
        set_enumeration_broadcast_address(saved_broadcast);
        main_globals.flags = saved_main_flags;
        stop();
        // Restored last, so nothing that the steps above write to the preferences survives the
        // test.
        game_preferences = saved_preferences;
    }

    // The demo's skirmish map for up to eight players, as the host's parameters dialog builds it.
    static net_game_description skirmish()
    {
        new_game_parameter_data parameters = {};
        parameters.type = _game_type_networked;
        parameters.version = CURRENT_GAMEPLAY_VERSION;
        parameters.scenario_tag = NETWORK_MAP_TAG;
        parameters.scoring = _game_scoring_attrition;
        parameters.option_flags = _game_option_allow_multiplayer_teams_flag;
        parameters.time_limit = 18000;
        parameters.difficulty_level = 2;
        parameters.maximum_players = 8;
        parameters.maximum_teams = -1;
        net_game_description description;
        // The empty password leaves _net_game_has_password_flag out of the flags, which therefore
        // stay 0.
        build_net_game_description(&description, "Evening at the Ford", "", &parameters, WELLKNOWN_VESK_PORT, 0, 1);
        return description;
    }
    // Ilsa hosts (id 0, ready) and Bram has joined (id 1, not yet ready); this machine is the one given.
    void in_a_session_of_two(int16_t local_id, int16_t state)
    {
        session.client.local_player_id = local_id;
        // Only id 0 gets a server. A null server makes this machine a plain client of the session.
        session.server = local_id == 0 ? &server : nullptr;
        session.client.game_desc.player_count = 2;
        // The loop below appends at player_count, so it counts on the player list being empty
        // after this call.
        set_vesk_networking_session_for_test(&session, state);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        const player_appearance_data *appearances[] = {&ILSA, &BRAM};
        // The id doubles as the index of the appearance: 0 is Ilsa and 1 is Bram.
        for (int16_t id = 0; id < 2; ++id) {
            new_player_data *player = &globals->players[globals->player_count++];
            *player = {};
            // With no team index and no captain, both players are listed outside any team.
            player->team_index = NONE;
            player->unique_identifier = uint32_t(id);
            player->team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
            player->agreed_to_play = id == 0;
            player->version = NETWORK_PLAYER_VERSION;
            player->build_number = NETWORK_PLAYER_BUILD_NUMBER;
            player->appearance = *appearances[id];
        }
        globals->current_game_description = skirmish();
        set_vesk_send_proc_for_test(send_nothing);
        set_vesk_drop_proc_for_test(drop_nothing);
    }

    game_preferences_data saved_preferences = {};
    word saved_main_flags = 0;
    uint32_t saved_broadcast = 0;
    // The networking globals hold pointers to these two while a session is set, so they are
    // members that last until TearDown has cleared the session.
    net_game_data session = {};
    server_data server = {};
};

TEST_P(network_goldens, the_protocol_dialog_offers_the_local_network)
{
    golden_name = "protocol_local_network";
    set_protocol_dialog_modal_step_for_tests(picture_then_close<iPROTOCOL_CANCEL>);
    player_appearance_data appearance = ILSA;
    uint32_t protocol = 0, flags = 0;
    char login[PROTOCOL_LOGIN_LENGTH] = "", password[PROTOCOL_PASSWORD_LENGTH] = "";
    EXPECT_EQ(net_select_protocol(&appearance, &protocol, &flags, login, password), _select_protocol_cancelled);
    EXPECT_TRUE(verdict);
}

TEST_P(network_goldens, the_create_or_join_dialog_lists_the_games_found)
{
    golden_name = "create_join_two_games";
    set_create_join_modal_step_for_tests(two_games_then_cancel);
    set_create_join_calls_for_tests(&no_session_calls);
    set_metaserver_game_password_for_tests(nullptr);
    char game_name[32] = "Ilsa's Game", password[32] = "";
    byte player_data[16] = {};
    EXPECT_FALSE(create_or_join_game(kTCPIPProtocol, &session, "Ilsa", game_name, password, player_data,
        int16_t(sizeof(player_data))));
    EXPECT_TRUE(verdict);
}

TEST_P(network_goldens, the_game_parameters_dialog_on_the_skirmish_map)
{
    golden_name = "game_parameters_skirmish";
    // This dialog's step also receives a tag. The lambda drops it so that the shared picture step
    // can be used.
    set_new_game_dialog_modal_step_for_tests(
        [](dialog_data *dialog, tag) { return picture_then_close<ngp::iNETGAME_PARAMS_CANCEL>(dialog); });
    // As the lobby's host opens it on the game he set up: the base maps (no mapset checksum), no gameplay selector.
    net_game_description game = skirmish();
    game.host = 0;
    // build_net_game_description stores NET_GAME_PING_TIME_UNKNOWN here, which the test replaces
    // with NONE.
    game.ping_time = NONE;
    EXPECT_FALSE(netgame_parameters_dialog(&game, _called_from_local_dialog, false, false));
    EXPECT_TRUE(verdict);
}

TEST_P(network_goldens, the_lobby_of_a_host_waiting_for_a_client)
{
    golden_name = "lobby_host_and_client";
    // Comes first because it fills the game description that is copied from the networking globals
    // below.
    in_a_session_of_two(0, _net_idle);
    set_pregame_lobby_record_proc_for_tests(keep_no_record);
    set_pregame_lobby_modal_step_for_tests(picture_then_close<iLEAVE_GAME>);
    new_game_data data = {};
    net_game_description description = get_vesk_networking_globals()->current_game_description;
    EXPECT_FALSE(configure_netgame(&data, &description, false, false));
    EXPECT_TRUE(verdict);
}

TEST_P(network_goldens, the_endgame_of_a_game_of_two)
{
    golden_name = "endgame_of_two";
    in_a_session_of_two(0, _net_game_in_progress);
    // The calls that lead into a game, such as select_protocol and create_or_join, stay null
    // because this test starts at the endgame.
    network_setup_calls calls = {};
    calls.configure = configure_nothing;
    calls.unsync = unsync_at_once;
    calls.endgame_step = picture_then_close<iENDGAME_LEAVE_GAME>;
    calls.key_held = no_key_held;
    calls.idle = no_network_work;
    calls.setdown = no_setdown;
    set_network_setup_calls_for_tests(&calls);
    const uint32_t saved_flags = game_preferences.flags;
    // With autosave on, the replay button would read "(Autosaved)" instead of "Save Replay" and
    // the picture would change.
    game_preferences.flags &= ~uint32_t(_game_pref_autosave_films_flag);
    // Copied whole and put back afterwards, so changes to the game globals do not reach the next
    // picture.
    const game_data saved_game = game_;
    new_game_data data = {};
    get_default_new_game_data(&data, _game_type_networked, NETWORK_MAP_TAG);
    // The game is passed as resolved. An unresolved one is treated as left early, which adds lines
    // to the chat.
    EXPECT_FALSE(handle_network_endgame(&data, _endgame_resolved, _forced_endgame_none, false));
    game_ = saved_game;
    game_preferences.flags = saved_flags;
    EXPECT_TRUE(verdict);
}

INSTANTIATE_TEST_SUITE_P(screens, network_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS), test::golden_screen_name);

} // namespace
} // namespace vesk
