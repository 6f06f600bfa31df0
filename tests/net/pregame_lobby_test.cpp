// pregame_lobby_test.cpp: the lobby's team decisions, leavers, start rule, hostile clients, the autohost on a test
// clock and the start, on a session the test stands in for: what a machine sends is captured, player records the
// lobby sends are kept, and the players it deletes are noted.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/new_game_data.h"
#include "metaserver/metaserver_dialogs.h"
#include "net/game_messages.h"
#include "net/library_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/pregame_lobby.h"
#include "net/pregame_start.h"
#include "net/vesk_networking.h"

namespace vesk {
namespace {

// A player whose captain is this value has no team. Any other value is the unique identifier of
// the team's leader, and since join_as makes that identifier equal to the player id, captain 0
// means the host's own team and not "none".
constexpr uint32_t NO_TEAM = NO_TEAM_CAPTAIN_IDENTIFIER;

// The send, drop and record hooks are free functions without a context argument, so they reach the
// running test's storage through the stand_in pointer. SetUp points it at the fixture's session
// member. A test that assigns session = {} empties the lists but keeps the address, so the hooks
// go on working.
struct lobby_stand_in {
    std::vector<std::vector<byte>> sent;
    std::vector<int16_t> deleted;
    std::vector<int16_t> records; // the ids whose records were sent, in order
};
lobby_stand_in *stand_in;

// Copies the message, so the sender may reuse its buffer afterwards. The number of bytes comes
// from messageLen as it stands in the header, which means packets must arrive here in host order.
void capture(void *buffer)
{
    const byte *bytes = static_cast<const byte *>(buffer);
    stand_in->sent.emplace_back(bytes, bytes + static_cast<const net_message_header *>(buffer)->messageLen);
}

// Only notes the id. The player list is left as it is, so any change in it comes from the lobby
// code.
void note_deleted(int16_t player_id)
{
    stand_in->deleted.push_back(player_id);
}

// The record's contents are ignored. Tests check which players had a record sent and in what
// order.
void note_record(int16_t player_id, const new_player_data *)
{
    stand_in->records.push_back(player_id);
}

// The defaults describe a teamless, unready player of the current version and build, so {3} is a
// complete entry. Rows fill the fields by position: {1, 1, true, true} is player 1, leading his
// own team, ready and persistently ready. Reordering the fields would silently change the meaning
// of the tables.
struct lobby_player {
    int16_t id;
    uint32_t captain = NO_TEAM;
    bool ready = false;
    // Keeps the ready mark standing where a team break-up or a settings change clears it for
    // others.
    bool persistent = false;
    bool locked = false;
    int16_t order = 0;
    int16_t version = NETWORK_PLAYER_VERSION;
    int16_t build = NETWORK_PLAYER_BUILD_NUMBER;
};

// A test calls join_as to build a lobby, then either calls the lobby code directly or feeds it a
// packet through deliver_configuration. The outcome is read from the player list with captains and
// ready_marks, and from what the hooks stored in session.
class pregame_lobby : public ::testing::Test {
protected:
    void SetUp() override
    {
        stand_in = &session;
        set_vesk_send_proc_for_test(capture);
        set_vesk_drop_proc_for_test(note_deleted);
        set_pregame_lobby_record_proc_for_tests(note_record);
    }
    void TearDown() override
    {
        // The installed session points at this fixture's game member, so it has to be taken out
        // before the fixture is destroyed.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        set_vesk_send_proc_for_test(nullptr);
        set_vesk_drop_proc_for_test(nullptr);
        set_pregame_lobby_record_proc_for_tests(nullptr);
        // Back to "no", so that a test which answered yes does not pass that answer on to the next
        // one.
        set_metaserver_query_answer_for_tests(false);
        stand_in = nullptr;
    }
    // This machine in the lobby, the host (id 0) or a client, with the players listed in that order; the host's
    // description holds the option flags.
    vesk_networking_globals *join_as(int16_t local_id, const std::vector<lobby_player> &players, uint32_t options = 0)
    {
        game.client.local_player_id = local_id;
        // Only id 0 gets a server. For any other id the pointer is null, which is what sets a
        // client apart from the host here.
        game.server = local_id == 0 ? &server : nullptr;
        game.client.game_desc.player_count = int16_t(players.size());
        // Must come before the list is filled. Players are appended at player_count, and tests
        // call join_as once for every row and compare the whole list, so installing the session
        // has to leave that list empty.
        set_vesk_networking_session_for_test(&game, _net_configuring_game);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        for (const lobby_player &p : players) {
            new_player_data *player = &globals->players[globals->player_count++];
            *player = {};
            // The entry has just been zeroed, and 0 would be a real team index.
            player->team_index = NONE;
            // Identifier and id are the same number, which lets the tables name captains by player
            // id.
            player->unique_identifier = uint32_t(p.id);
            player->team_captain_identifier = p.captain;
            player->agreed_to_play = p.ready;
            player->persistent_ready = p.persistent;
            player->team_is_locked = p.locked;
            player->order = p.order;
            player->version = p.version;
            player->build_number = p.build;
            snprintf(player->appearance.name, sizeof(player->appearance.name), "p%d", int(p.id));
        }
        net_game_description *description = &globals->originator_game_description_mem;
        description->parameters.option_flags = options;
        description->parameters.version = 2180;
        globals->current_game_description = *description;
        // Only the host holds this pointer. It leads to the description the host edits, while
        // current_game_description is a separate copy, so a later change to one does not show in
        // the other.
        if (local_id == 0) globals->originator_game_description = description;
        return globals;
    }
    // The captain identifiers in list order, one for every player still listed. Comparing the
    // whole vector also catches a change to a player who should not have been involved.
    static std::vector<uint32_t> captains()
    {
        vesk_networking_globals *globals = get_vesk_networking_globals();
        std::vector<uint32_t> result;
        for (int16_t i = 0; i < globals->player_count; ++i)
            result.push_back(globals->players[i].team_captain_identifier);
        return result;
    }
    static std::vector<bool> ready_marks()
    {
        vesk_networking_globals *globals = get_vesk_networking_globals();
        std::vector<bool> result;
        for (int16_t i = 0; i < globals->player_count; ++i) result.push_back(globals->players[i].agreed_to_play);
        return result;
    }
    // A game message in host order, as the session delivers it.
    static void deliver_configuration(uint8_t from, uint16_t flags, int16_t item, int32_t param0)
    {
        // Aligned because the bytes are accessed through packet structures, and zeroed so that
        // whatever the builder does not write has a known value.
        alignas(8) byte bytes[MAXIMUM_SINGLE_PACKET_SIZE] = {};
        // Any flag makes it a request addressed to the host, player 0. Without flags it is
        // addressed to all players, the form in which the host relays a signal.
        build_configuration_packet(bytes, flags ? 0 : kSendToAllPlayers, flags, item, param0);
        // Set after building, so that the sender is the one the test names, whether or not the
        // packet's kind fits that player.
        reinterpret_cast<net_message_header *>(bytes)->from = from;
        handle_packet(reinterpret_cast<net_message_header *>(bytes));
    }
    // The pointers look into the bytes held by session.sent, so they are valid only until session
    // is cleared.
    std::vector<const configuration_packet *> configurations_sent() const
    {
        std::vector<const configuration_packet *> result;
        for (const std::vector<byte> &bytes : session.sent) {
            const net_message_header *header = reinterpret_cast<const net_message_header *>(bytes.data());
            if (header->what == _configuration_packet)
                result.push_back(reinterpret_cast<const configuration_packet *>(header));
        }
        return result;
    }
    std::vector<std::string> chat_sent() const
    {
        std::vector<std::string> result;
        for (const std::vector<byte> &bytes : session.sent) {
            if (reinterpret_cast<const net_message_header *>(bytes.data())->what != _chat_packet) continue;
            std::vector<byte> whole(bytes);
            // The captured copy is only messageLen bytes long. Padding it with zeros to the full
            // packet size gives the reader a buffer as large as a received one.
            whole.resize(MAXIMUM_SINGLE_PACKET_SIZE);
            char text[MAXIMUM_CHAT_LENGTH + 1];
            read_chat_text(whole.data(), text, sizeof(text));
            result.push_back(text);
        }
        return result;
    }

    lobby_stand_in session;
    // Installed by address in join_as, as is server within it. Both are members so that they last
    // as long as the test.
    net_game_data game = {};
    server_data server = {};
};

// The requester asks to join the player team_id, or to leave his team when team_id is NONE. The
// captains expected afterwards are in list order.
struct team_request_case {
    const char *name;
    std::vector<lobby_player> players;
    int16_t requester;
    int32_t team_id;
    std::vector<uint32_t> captains_after;
};

// A request has to name a captain or a teamless player. When 1 asks for the teamless 2, both end
// with captain 2, but when 3 asks for 2, who follows 1, he stays alone. Leaving depends on what
// would remain: from the pair 1 and 2 the departure of 2 also frees 1, while from 1, 2 and 3 the
// departure of 3 leaves the other two together.
TEST_F(pregame_lobby, the_host_decides_team_requests)
{
    const team_request_case cases[] = {
        {"joining a member of a team does nothing", {{0}, {1, 1}, {2, 1}, {3}}, 3, 2, {NO_TEAM, 1, 1, NO_TEAM}},
        {"a teamless target becomes captain", {{0}, {1}, {2}}, 1, 2, {NO_TEAM, 2, 2}},
        {"joining a captain", {{0}, {1, 1}, {2, 1}, {3}}, 3, 1, {NO_TEAM, 1, 1, 1}},
        {"a locked team takes nobody", {{0}, {1, 1, false, false, true}, {2, 1}, {3}}, 3, 1, {NO_TEAM, 1, 1, NO_TEAM}},
        {"a captain leaving disbands his team", {{0}, {1, 1}, {2, 1}, {3, 1}}, 1, NONE,
            {NO_TEAM, NO_TEAM, NO_TEAM, NO_TEAM}},
        {"a member leaving a pair dissolves it", {{0}, {1, 1}, {2, 1}}, 2, NONE, {NO_TEAM, NO_TEAM, NO_TEAM}},
        {"a member leaving a larger team goes alone", {{0}, {1, 1}, {2, 1}, {3, 1}}, 3, NONE, {NO_TEAM, 1, 1, NO_TEAM}},
        {"a player not listed changes nothing", {{0}, {1, 1}, {2, 1}}, 7, NONE, {NO_TEAM, 1, 1}},
    };
    for (const team_request_case &row : cases) {
        SCOPED_TRACE(row.name);
        // The option has to be on, because the host ignores team requests in a lobby without
        // teams.
        join_as(0, row.players, _game_option_allow_multiplayer_teams_flag);
        handle_join_team_request(row.requester, row.team_id);
        EXPECT_EQ(captains(), row.captains_after);
    }
}

// Both expected vectors cover the leaver too, with the values he had before: in the first row
// player 1 still shows captain 1 and a ready mark.
struct leaver_case {
    const char *name;
    int16_t local_id;
    std::vector<lobby_player> players;
    int16_t leaver;
    std::vector<uint32_t> captains_after; // without the leaver, who is still listed
    std::vector<bool> ready_after;
};

// Former team-mates lose their ready mark even if the team survives: when 3 leaves 1, 2 and 3, the
// other two keep captain 1 but must get ready again. The persistently ready and the host are
// exempt. In the fourth row the host follows captain 1 and stays ready, while 1 himself is
// unreadied by the departure of 2.
TEST_F(pregame_lobby, a_leaving_player_breaks_up_his_team_for_everyone)
{
    const leaver_case cases[] = {
        {"a captain leaving dissolves his team; the persistently ready stay ready", 0,
            {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3, 1, true, true}}, 1, {NO_TEAM, 1, NO_TEAM, NO_TEAM},
            {true, true, false, true}},
        {"a member leaving a pair dissolves it", 0, {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}}, 2,
            {NO_TEAM, NO_TEAM, 1}, {true, false, true}},
        {"a member leaving a larger team leaves it standing, unready", 0,
            {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3, 1, true}}, 3, {NO_TEAM, 1, 1, 1},
            {true, false, false, true}},
        {"the host's own mark is never touched", 0, {{0, 1, true}, {1, 1, true}, {2, 1, true}}, 2, {1, 1, 1},
            {true, false, true}},
        {"a teamless leaver changes nothing", 0, {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3}}, 3,
            {NO_TEAM, 1, 1, NO_TEAM}, {true, true, true, false}},
    };
    for (const leaver_case &row : cases) {
        SCOPED_TRACE(row.name);
        join_as(row.local_id, row.players);
        // Called on its own, with no removal afterwards, so the leaver's entry is still there to
        // be compared.
        update_teams_for_player_leaving(row.leaver);
        EXPECT_EQ(captains(), row.captains_after);
        EXPECT_EQ(ready_marks(), row.ready_after);
    }
}

// The session's notice that a player left reaches the team clean-up before the player's entry goes.
TEST_F(pregame_lobby, the_player_deleted_notice_dissolves_the_leavers_team)
{
    join_as(0, {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}});
    alignas(8) byte notice[MAXIMUM_SINGLE_PACKET_SIZE] = {};
    build_player_deleted_packet_public(notice, 0, 1);
    net_message_header *header = reinterpret_cast<net_message_header *>(notice);
    // The kind is written by hand with the library bit set, which marks the notice as one from the
    // network library and not a game message.
    header->what = kNetLibPacketBit | _player_deleted_packet_public;
    int16_t id = 1;
    memcpy(notice + 8, &id, sizeof(id)); // notices are in host order
    handle_packet(header);
    // Players 0 and 2 are left. That 2 has lost captain 1 and his ready mark shows the clean-up
    // ran while the entry of 1 could still be found.
    EXPECT_EQ(captains(), (std::vector<uint32_t>{NO_TEAM, NO_TEAM}));
    EXPECT_EQ(ready_marks(), (std::vector<bool>{true, false}));
}

// Here the host loses his ready mark as well, unlike when a team-mate leaves. Only player 1, who
// is persistently ready, keeps his. Teams stay as they are while the settings still allow them,
// and every player's record goes out in list order, including those whose mark did not change.
TEST_F(pregame_lobby, a_settings_change_unreadies_all_but_the_persistent_and_sends_every_record)
{
    join_as(0, {{0, NO_TEAM, true}, {1, 1, true, true}, {2, 1, true}, {3, NO_TEAM, true}},
        _game_option_allow_multiplayer_teams_flag);
    finish_settings_change(_game_option_allow_multiplayer_teams_flag);
    EXPECT_EQ(ready_marks(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(session.records, (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(captains(), (std::vector<uint32_t>{NO_TEAM, 1, 1, NO_TEAM}));

    // Settings without teams break every team up.
    session.records.clear();
    vesk_networking_globals *globals = get_vesk_networking_globals();
    // Teams are switched off in the host's description, while the call below still passes the
    // teams flag. The difference between the two is what tells the function that teams have just
    // been turned off.
    globals->originator_game_description->parameters.option_flags = 0;
    finish_settings_change(_game_option_allow_multiplayer_teams_flag);
    // The parentheses matter: they build four copies of NO_TEAM, where braces would make a list of
    // the two values 4 and NO_TEAM.
    EXPECT_EQ(captains(), (std::vector<uint32_t>(4, NO_TEAM)));
}

// The host_flags value goes into the host's player entry and options into the game description.
// The two are separate because the last row marks the host as an observer without the server
// option.
struct start_rule_case {
    const char *name;
    std::vector<lobby_player> players;
    uint16_t host_flags;
    uint32_t options;
    bool enough;
};

// What counts is who remains once observers and their team-mates are taken out. A lone host leaves
// one player, enough to start, but none if he observes. With player 1 teamless beside an observing
// host one remains, while in the last row player 1 follows captain 0 and is left out along with
// him.
TEST_F(pregame_lobby, observers_and_their_teams_do_not_count_towards_a_start)
{
    const start_rule_case cases[] = {
        {"a host alone may start", {{0}}, 0, 0, true},
        {"with the server observing a lone host cannot", {{0}}, _player_is_observer_flag,
            _game_option_server_is_observer_flag, false},
        {"an observing host and one player", {{0}, {1}}, _player_is_observer_flag, _game_option_server_is_observer_flag,
            true},
        {"an observing host's team leaves nobody", {{0, 0}, {1, 0}}, _player_is_observer_flag, 0, false},
    };
    for (const start_rule_case &row : cases) {
        SCOPED_TRACE(row.name);
        vesk_networking_globals *globals = join_as(0, row.players, row.options);
        // Set after join_as, which zeroes the entry and has no column for flags.
        globals->players[0].flags = row.host_flags;
        EXPECT_EQ(bool(enough_players_to_start_game()), row.enough);
    }
}

// What a client may not make the host or anyone else do: each is ignored or dropped, and the lobby goes on.
TEST_F(pregame_lobby, hostile_clients_move_nothing_on_the_host)
{
    // The deleted list names the players the host is expected to throw out for the packet. An
    // empty list means the packet is ignored and its sender stays.
    struct hostile_case {
        const char *name;
        uint8_t from;
        uint16_t flags;
        int16_t item;
        int32_t param0;
        std::vector<int16_t> deleted;
    };
    // Only the first row costs the sender his place, since a begin without the originator flag
    // claims to be the host's own relay. The others are requests without effect: 1 names player 4,
    // who follows captain 3, and captain 3 names 99, who is not in the lobby. The last fails
    // because the lobby is built without the teams option.
    const hostile_case cases[] = {
        {"a begin signal as if the host relayed it", 2, 0, iBEGIN_GAME, 0, {2}},
        {"a begin request to the host", 2, _sending_to_originator_flag, iBEGIN_GAME, 0, {}},
        {"a start request", 2, _sending_to_originator_flag, iSTART_GAME, 0, {}},
        {"a boot request", 2, _sending_to_originator_flag, iBOOT_PLAYER, 1, {}},
        {"a boot from another captain's team", 1, _sending_to_originator_flag, iBOOT_PLAYER_FROM_TEAM, 4, {}},
        {"a boot from team naming nobody", 3, _sending_to_originator_flag, iBOOT_PLAYER_FROM_TEAM, 99, {}},
        {"a team request where teams are off", 2, _sending_to_originator_flag, iJOIN_TEAM, 3, {}},
    };
    for (const hostile_case &row : cases) {
        SCOPED_TRACE(row.name);
        session = {};
        // 1 leads 1 and 2; 3 leads 3, 4 and 5.
        vesk_networking_globals *globals = join_as(0,
            {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3, 3, true}, {4, 3, true}, {5, 3, true}});
        deliver_configuration(row.from, row.flags, row.item, row.param0);
        // Still NONE means the packet did not press any button in the host's lobby. The checks
        // after it rule out the other effects: a relay, a player record, a changed team or a
        // changed session state.
        EXPECT_EQ(globals->item_hit_via_network, NONE);
        EXPECT_TRUE(configurations_sent().empty());
        EXPECT_TRUE(session.records.empty());
        EXPECT_EQ(session.deleted, row.deleted);
        EXPECT_EQ(captains(), (std::vector<uint32_t>{NO_TEAM, 1, 1, 3, 3, 3}));
        EXPECT_EQ(globals->state, _net_configuring_game);
    }

    // A description from a client is dropped and changes nothing.
    session = {};
    vesk_networking_globals *globals = join_as(0, {{0}, {1}, {2}});
    net_game_description forged = {};
    strlcpy(forged.name, "forged", sizeof(forged.name));
    alignas(8) byte bytes[MAXIMUM_SINGLE_PACKET_SIZE] = {};
    build_vesk_game_description_packet(bytes, kSendToAllPlayers, &forged);
    // Addressed to everyone like a description from the host, but sent by player 2. The sender is
    // what gives it away.
    reinterpret_cast<net_message_header *>(bytes)->from = 2;
    handle_packet(reinterpret_cast<net_message_header *>(bytes));
    EXPECT_STRNE(globals->current_game_description.name, "forged");
    EXPECT_EQ(session.deleted, (std::vector<int16_t>{2}));
}

// The host passes its own begin request on to everybody with the originator flag cleared. That is
// the form a client acts on, and it keeps the relayed signal from being taken for another request.
TEST_F(pregame_lobby, the_host_acts_on_its_own_requests_and_a_captains_boot)
{
    vesk_networking_globals *globals = join_as(0, {{0}, {1, 1}, {2, 1}, {3, 1}});
    deliver_configuration(0, _sending_to_originator_flag, iBEGIN_GAME, 0);
    std::vector<const configuration_packet *> relayed = configurations_sent();
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0]->item, iBEGIN_GAME);
    EXPECT_EQ(relayed[0]->header.to, kSendToAllPlayers);
    EXPECT_FALSE(relayed[0]->flags & _sending_to_originator_flag);

    // The captain takes one member out of a team of three: the others stay.
    deliver_configuration(1, _sending_to_originator_flag, iBOOT_PLAYER_FROM_TEAM, 3);
    EXPECT_EQ(captains(), (std::vector<uint32_t>{NO_TEAM, 1, 1, NO_TEAM}));
    // Only the player taken out has changed, so only his record is sent.
    EXPECT_EQ(session.records, (std::vector<int16_t>{3}));
    // Relaying the begin did not make the host act on it at once; its own item is still unset
    // after both packets.
    EXPECT_EQ(globals->item_hit_via_network, NONE);
}

// All four signals come from the host without flags, as relayed ones do. Begin alone reaches the
// client's dialog; the others leave the item at NONE although their sender is genuine.
TEST_F(pregame_lobby, a_client_acts_only_on_the_relayed_begin)
{
    struct relayed_case {
        int16_t item;
        int16_t item_hit;
    };
    const relayed_case cases[] = {{iBOOT_PLAYER, NONE}, {iSTART_GAME, NONE}, {iLEAVE_GAME, NONE},
        {iBEGIN_GAME, iBEGIN_GAME}};
    for (const relayed_case &row : cases) {
        SCOPED_TRACE(row.item);
        vesk_networking_globals *globals = join_as(2, {{0}, {1}, {2}});
        deliver_configuration(0, 0, row.item, 1);
        EXPECT_EQ(globals->item_hit_via_network, row.item_hit);
        // The parameter 1 is the id of a listed player, so a client that obeyed the boot signal
        // would show up here.
        EXPECT_TRUE(session.deleted.empty());
    }
}

// A chat line together with the clock value, in milliseconds, of the step that sent it.
struct announcement {
    uint32_t at;
    std::string text;
    // Needed by EXPECT_EQ, which compares whole vectors of announcements.
    bool operator==(const announcement &other) const { return at == other.at && text == other.text; }
};

struct autohost_case {
    const char *name;
    std::vector<lobby_player> players;
    uint32_t options;
    int32_t unready_at; // player 2 withdraws then, NONE never
    std::vector<announcement> announced;
    int32_t started_at; // NONE: never
    std::vector<int16_t> deleted;
};

// The condition holds from the first step, yet the countdown opens at 5000 and promises 20
// seconds, so the start falls at 25000. The notices for 10 and 5 seconds come at 15000 and 20000.
// Neither the host nor anyone in his team counts: with 0 and 1 together only player 2 is left,
// which is too few. Co-op accepts a single ready team. Whoever is still unready at the start, here
// player 3, is deleted.
TEST_F(pregame_lobby, the_autohost_counts_down_on_the_networking_clock)
{
    const std::vector<announcement> countdown = {{5000, "Game will begin in 20 seconds..."},
        {15000, "Game will begin in 10 seconds..."}, {20000, "Game will begin in 5 seconds..."},
        {25000, "Starting game..."}};
    const autohost_case cases[] = {
        {"two of three ready in two teams", {{0, NO_TEAM, true}, {1, NO_TEAM, true}, {2, NO_TEAM, true}, {3}}, 0, NONE,
            countdown, 25000, {3}},
        {"one ready of three never", {{0, NO_TEAM, true}, {1, NO_TEAM, true}, {2}, {3}}, 0, NONE, {}, NONE, {}},
        {"two ready in one team are one team", {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3}}, 0, NONE, {}, NONE,
            {}},
        {"co-op starts with one ready team", {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}, {3}},
            _game_option_cooperative_flag, NONE, countdown, 25000, {3}},
        {"a broken condition aborts", {{0, NO_TEAM, true}, {1, NO_TEAM, true}, {2, NO_TEAM, true}, {3}}, 0, 12000,
            {{5000, "Game will begin in 20 seconds..."}, {12000, "Game start aborted."}}, NONE, {}},
        {"the host's team does not count", {{0, 0, true}, {1, 0, true}, {2, NO_TEAM, true}, {3}}, 0, NONE, {}, NONE,
            {}},
    };
    for (const autohost_case &row : cases) {
        SCOPED_TRACE(row.name);
        session = {};
        vesk_networking_globals *globals = join_as(0, row.players, row.options);
        globals->autohost_on = true;
        // The waits are measured from this time, so starting it at 0 together with the clock lets
        // the expected times be read directly.
        globals->game_start_time = 0;
        std::vector<announcement> announced;
        int32_t started_at = NONE;
        // Runs to 40000, well past the start at 25000, so that rows expecting no start have had
        // the time for one.
        for (uint32_t now = 0; now <= 40000 && started_at == NONE; now += 250) {
            // The withdrawal comes before the step, so the abort is announced at the same clock
            // value. The test is for equality, which means unready_at must be a multiple of 250,
            // as 12000 is, or it would be passed over.
            if (row.unready_at != NONE && now == uint32_t(row.unready_at)) globals->players[2].agreed_to_play = false;
            // session.sent keeps growing over the run, so only the lines beyond this count belong
            // to the current step.
            size_t before = chat_sent().size();
            int16_t item = autohost_lobby_step(now);
            std::vector<std::string> chat = chat_sent();
            for (size_t i = before; i < chat.size(); ++i) announced.push_back({now, chat[i]});
            if (item == iSTART_GAME) started_at = int32_t(now);
        }
        EXPECT_EQ(announced, row.announced);
        EXPECT_EQ(started_at, row.started_at);
        EXPECT_EQ(session.deleted, row.deleted);
    }
}

// With the last change at 1000 the wait ends at 1000 + 5000 = 6000, and 5999 is still too early.
// The step that moves on stores its own time, from which the next five seconds are counted.
TEST_F(pregame_lobby, the_autohost_moves_to_the_next_entry_only_after_five_seconds)
{
    vesk_networking_globals *globals = join_as(0, {{0, NO_TEAM, true}, {1}});
    globals->autohost_on = true;
    globals->change_settings = true;
    globals->game_start_time = 1000;
    EXPECT_EQ(autohost_lobby_step(5999), NONE);
    EXPECT_EQ(autohost_lobby_step(6000), iGAME_OPTIONS);
    EXPECT_EQ(globals->game_start_time, 6000);
}

// The begin signal the host sends last, after the final description.
bool begin_sent(const std::vector<std::vector<byte>> &sent)
{
    // The check looks at the last two messages, so with fewer there is nothing to compare and
    // indexing from the end would go out of bounds.
    if (sent.size() < 2) return false;
    const net_message_header *description = reinterpret_cast<const net_message_header *>(sent[sent.size() - 2].data());
    const configuration_packet *begin = reinterpret_cast<const configuration_packet *>(sent.back().data());
    // The begin goes to player 0 with the originator flag set: the host sends itself a request,
    // which it relays to everyone when handling it.
    return description->what == _vesk_game_description_packet && begin->header.what == _configuration_packet
        && begin->item == iBEGIN_GAME && (begin->flags & _sending_to_originator_flag) && begin->header.to == 0;
}

// One unsuitable player is enough to stop the start for the whole lobby. Build 422 is refused only
// when a person hosts; the same player under the autohost does not stop the game.
TEST_F(pregame_lobby, the_start_refuses_blacklisted_builds_and_unknown_versions)
{
    struct refusal_case {
        const char *name;
        lobby_player odd;
        bool autohost;
        bool starts;
    };
    const refusal_case cases[] = {
        {"build 355", {1, NO_TEAM, true, false, false, 0, NETWORK_PLAYER_VERSION, 355}, false, false},
        {"build 422", {1, NO_TEAM, true, false, false, 0, NETWORK_PLAYER_VERSION, 422}, false, false},
        {"build 422 under the autohost", {1, NO_TEAM, true, false, false, 0, NETWORK_PLAYER_VERSION, 422}, true, true},
        {"a version no rules exist for", {1, NO_TEAM, true, false, false, 0, 2165}, false, false},
        {"a current player", {1, NO_TEAM, true}, false, true},
    };
    for (const refusal_case &row : cases) {
        SCOPED_TRACE(row.name);
        session = {};
        vesk_networking_globals *globals = join_as(0, {{0, NO_TEAM, true}, row.odd});
        globals->autohost_on = row.autohost;
        EXPECT_EQ(start_network_game(), row.starts);
        // A refusal must also be silent, so that no client is told to begin a game the host will
        // not start.
        EXPECT_EQ(begin_sent(session.sent), row.starts);
    }
}

// A co-operative game adds two computer players, and 14 + 2 fills the sixteen places. With ids 0
// to 14 there is one human too many. Answering no refuses the start and leaves all fifteen listed;
// answering yes drops the last, player 14, and starts with fourteen.
TEST_F(pregame_lobby, a_cooperative_start_over_fourteen_humans_asks_then_boots_the_last)
{
    std::vector<lobby_player> players;
    for (int16_t id = 0; id < 15; ++id) players.push_back({id, NO_TEAM, true});
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        session = {};
        vesk_networking_globals *globals = join_as(0, players, _game_option_cooperative_flag);
        // The question is asked inside start_network_game, so the answer has to be in place
        // beforehand.
        set_metaserver_query_answer_for_tests(yes);
        EXPECT_EQ(start_network_game(), yes);
        EXPECT_EQ(globals->player_count, yes ? 14 : 15);
        EXPECT_EQ(session.deleted, yes ? std::vector<int16_t>{14} : std::vector<int16_t>{});
    }
}

struct version_case {
    const char *name;
    std::vector<int16_t> versions;
    int32_t version;
    bool version_151_flag;
};

// The lowest version in the lobby applies to everyone, but not below 2151: a 2130 player brings
// the game to 2151. The flag goes with that version, so 2160 does not set it. In the last row the
// oldest player is the host himself.
TEST_F(pregame_lobby, the_oldest_player_decides_the_rules)
{
    const version_case cases[] = {
        {"everyone current", {2180, 2180}, 2180, false},
        {"a 2151 player", {2180, 2151}, 2151, true},
        {"older than 2151 plays 2151", {2180, 2130}, 2151, true},
        {"a 2160 player", {2160, 2180}, 2160, false},
    };
    for (const version_case &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<lobby_player> players;
        for (size_t i = 0; i < row.versions.size(); ++i) {
            players.push_back({int16_t(i), NO_TEAM, true, false, false, 0, row.versions[i]});
        }
        vesk_networking_globals *globals = join_as(0, players);
        // join_as puts 2180 in the description, so a lower version afterwards can only come from
        // the start and the setup that follows it.
        ASSERT_TRUE(start_network_game());
        new_game_data data = {};
        setup_new_game_data_network_players(&data);
        EXPECT_EQ(data.parameters.version, row.version);
        EXPECT_EQ(bool(data.parameters.option_flags & _game_option_version_151_flag), row.version_151_flag);
        EXPECT_EQ(globals->current_game_description.parameters.version, row.version);
    }
}

struct order_case {
    const char *name;
    std::vector<lobby_player> players;
    bool order_game;
};

// The option survives only if there are at least two teams, nobody is teamless, and every team has
// three or more members who share one order other than 0. A single exception turns it off for the
// game. The start itself still succeeds in every row.
TEST_F(pregame_lobby, teams_of_three_sharing_an_order_make_an_order_game)
{
    // Builds ready players with consecutive ids led by the first: team(3, 2, 2) is players 3 and
    // 4, captain 3, order 2. Teams joined in one row need id ranges that do not overlap.
    auto team = [](int16_t first, int16_t count, int16_t order) {
        std::vector<lobby_player> members;
        for (int16_t id = first; id < first + count; ++id)
            members.push_back({id, uint32_t(first), true, false, false, order});
        return members;
    };
    auto join = [](std::vector<lobby_player> a, const std::vector<lobby_player> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const order_case cases[] = {
        {"3 + 3 of one order each", join(team(0, 3, 1), team(3, 3, 2)), true},
        {"one teamless player prevents it", join(join(team(0, 3, 1), team(3, 3, 2)), {{6, NO_TEAM, true}}), false},
        {"a team of two prevents it", join(team(0, 3, 1), team(3, 2, 2)), false},
        {"a member of another order prevents it",
            join(join(team(0, 2, 1), {{2, 0, true, false, false, 2}}), team(3, 3, 2)), false},
        {"order 0 is no order", join(team(0, 3, 0), team(3, 3, 2)), false},
        {"one team is no order game", team(0, 4, 1), false},
    };
    for (const order_case &row : cases) {
        SCOPED_TRACE(row.name);
        // Every row begins with the option on, so an expected false means the start has removed
        // it.
        vesk_networking_globals *globals = join_as(0, row.players, _game_option_order_game_flag);
        ASSERT_TRUE(start_network_game());
        EXPECT_EQ(bool(globals->originator_game_description->parameters.option_flags & _game_option_order_game_flag),
            row.order_game);
    }
}

// Every machine builds the same game from the same description and list, but for which player is its own.
TEST_F(pregame_lobby, every_machine_builds_the_same_new_game)
{
    for (uint32_t options : {0u, uint32_t(_game_option_cooperative_flag | _game_option_allow_multiplayer_teams_flag)}) {
        SCOPED_TRACE(options);
        std::vector<new_game_data> built;
        for (int16_t local_id : {0, 1, 2}) {
            join_as(local_id, {{0, NO_TEAM, true}, {1, 1, true}, {2, 1, true}}, options);
            get_vesk_networking_globals()->current_game_description.parameters.random_seed = 0x1234;
            new_game_data data;
            // memcmp also compares padding, so each pass starts from the same bytes and anything
            // the builder leaves alone is equal. A fill other than zero also exposes fields that
            // are assumed to be cleared already.
            memset(&data, 0xA5, sizeof(data));
            ASSERT_TRUE(begin_network_game(&data, &get_vesk_networking_globals()->current_game_description));
            EXPECT_EQ(get_vesk_networking_globals()->state, _net_idle);
            ASSERT_NE(data.local_player_index, NONE);
            EXPECT_EQ(data.players[data.local_player_index].unique_identifier, uint32_t(local_id));
            // The one field that is meant to differ between machines. It is checked first and then
            // levelled, so that the rest can be compared byte for byte.
            data.local_player_index = 0;
            built.push_back(data);
        }
        EXPECT_EQ(memcmp(&built[0], &built[1], sizeof(new_game_data)), 0);
        EXPECT_EQ(memcmp(&built[0], &built[2], sizeof(new_game_data)), 0);
        const new_game_data &data = built[0];
        EXPECT_EQ(data.parameters.random_seed, 0x1234u);
        if (options & _game_option_cooperative_flag) {
            // Three humans plus the two computer players, who are appended after them and take
            // teams 1 and 2.
            ASSERT_EQ(data.player_count, 5);
            EXPECT_STREQ(data.players[3].appearance.name, "Dark");
            EXPECT_STREQ(data.players[4].appearance.name, "Neutral");
            EXPECT_EQ(data.players[3].type, _player_is_computer);
            EXPECT_EQ(data.players[3].team_index, 1);
            EXPECT_EQ(data.players[4].team_index, 2);
            EXPECT_EQ(data.players[3].appearance.primary_color.blue, 0xFFFF);
            EXPECT_EQ(data.players[4].appearance.secondary_color.red, 0x4000);
            for (int16_t i = 0; i < 3; ++i) {
                EXPECT_EQ(data.players[i].team_index, 0);
                // All humans are put in one team under captain 1, the only captain in the lobby.
                // The host comes first in the list but is teamless, and is moved into that team
                // too.
                EXPECT_EQ(data.players[i].team_captain_identifier, 1u);
            }
            EXPECT_TRUE(data.parameters.option_flags & _game_option_team_captain_chosen_flag);
            EXPECT_TRUE(data.parameters.option_flags & _game_option_allow_veterans_flag);
            EXPECT_EQ(data.parameters.maximum_teams, NONE);
        } else {
            ASSERT_EQ(data.player_count, 3);
            // Players 1 and 2 share a captain, yet the indices stay unset here; only the
            // co-operative setup assigns them.
            for (int16_t i = 0; i < 3; ++i) EXPECT_EQ(data.players[i].team_index, NONE);
        }
    }
}

// Calls the setup directly, so the limit of fourteen humans applied at the start does not come
// into play. Fifteen humans leave one place, which goes to Dark, and Neutral is left out instead
// of being written as a seventeenth entry.
TEST_F(pregame_lobby, a_cooperative_game_of_fifteen_stops_at_sixteen_players)
{
    std::vector<lobby_player> players;
    for (int16_t id = 0; id < 15; ++id) players.push_back({id, NO_TEAM, true});
    join_as(0, players, _game_option_cooperative_flag);
    new_game_data data = {};
    setup_new_game_data_network_players(&data);
    EXPECT_EQ(data.player_count, 16);
    EXPECT_STREQ(data.players[15].appearance.name, "Dark");
}

// The machine's own ready mark decides: player 2 is the local one and is not ready. The begin is
// refused and the session stays in the lobby state, where a successful begin would have made it
// idle.
TEST_F(pregame_lobby, a_player_not_ready_at_the_begin_does_not_take_part)
{
    join_as(2, {{0, NO_TEAM, true}, {1, NO_TEAM, true}, {2}});
    new_game_data data = {};
    // Hides the fixture's member of the same name; the session installed by join_as still uses
    // that one.
    net_game_description game = {};
    EXPECT_FALSE(begin_network_game(&data, &game));
    EXPECT_EQ(get_vesk_networking_globals()->state, _net_configuring_game);
}

// The seeds are drawn on the host and travel in its description; a client takes them as they come.
TEST_F(pregame_lobby, the_clients_description_comes_from_the_host_with_its_seeds)
{
    vesk_networking_globals *host = join_as(0, {{0}, {1}});
    host->originator_game_description->parameters.random_seed = 7;
    synchronize_game_description();
    ASSERT_EQ(session.sent.size(), 1u);
    // A copy, because the bytes are enlarged and swapped below.
    std::vector<byte> wire = session.sent[0];
    // Read after the call, since the host may draw a new seed while synchronizing. It is also kept
    // before join_as replaces the host's lobby with the client's.
    uint32_t host_seed = host->originator_game_description->parameters.random_seed;
    EXPECT_EQ(host->current_game_description.parameters.random_seed, host_seed);

    vesk_networking_globals *client = join_as(1, {{0}, {1}});
    wire.resize(MAXIMUM_SINGLE_PACKET_SIZE);
    reinterpret_cast<net_message_header *>(wire.data())->from = 0;
    // The captured message is in host order. Swapping it out and back stands for the trip over the
    // network, and the seed comes through only if both directions treat it alike.
    vesk_packet_byteswapping(reinterpret_cast<net_message_header *>(wire.data()), true);
    vesk_packet_byteswapping(reinterpret_cast<net_message_header *>(wire.data()), false);
    handle_packet(reinterpret_cast<net_message_header *>(wire.data()));
    EXPECT_EQ(client->current_game_description.parameters.random_seed, host_seed);
}

} // namespace
} // namespace vesk
