// pregame_lobby_dialog_test.cpp: the lobby dialog 'ne#1' run headless with scripted items on a session the test
// stands in for: what opens enabled on a host and on a client, the ready toggle, team requests, the start and the
// begin signal, and a settings change.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/pregame_lobby_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "game/new_game_data.h"
#include "net/game_messages.h"
#include "net/game_parameters_dialog.h"
#include "net/library_messages.h"
#include "net/net_session.h"
#include "net/pregame_lobby.h"
#include "net/vesk_networking.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"

namespace vesk {
namespace {

constexpr uint32_t NO_TEAM = NO_TEAM_CAPTAIN_IDENTIFIER;
// Ends a script of more than 50 items: the step after the fiftieth leaves the lobby whatever the
// script still holds.
constexpr int MAXIMUM_SCRIPT_STEPS = 50;

// What one run of the dialog leaves behind (packets sent, records noted, players dropped) together
// with the script that drives it. Assigning {} to it clears the results and puts the script back
// at its start.
struct dialog_stand_in {
    std::vector<std::vector<byte>> sent;
    std::vector<new_player_data> records;
    std::vector<int16_t> deleted;
    std::vector<std::function<int16_t(dialog_data *)>> script;
    size_t next = 0;
    int steps = 0;
};
// The hooks are plain functions with no argument for the test's own data, so they reach the
// running test through this pointer. It must be set whenever a hook can be called, as none of them
// checks it.
dialog_stand_in *stand_in;

// Takes the place of the network: a packet is copied, as many bytes as its header says, and goes
// nowhere. Nothing sent comes back by itself, so a test that needs an echo or a relay has to
// deliver it to handle_packet().
void capture(void *buffer)
{
    const byte *bytes = static_cast<const byte *>(buffer);
    stand_in->sent.emplace_back(bytes, bytes + static_cast<const net_message_header *>(buffer)->messageLen);
}

void note_record(int16_t, const new_player_data *record)
{
    // A copy, so the list keeps the record as it was at each call even if the player's entry
    // changes later.
    stand_in->records.push_back(*record);
}

void note_deleted(int16_t player_id)
{
    // Only the id is noted. The player stays in the session's list until a deletion notice is
    // handled.
    stand_in->deleted.push_back(player_id);
}

// The script's next item; once it has run out (or runs too long), the player leaves.
int16_t scripted_step(dialog_data *dialog)
{
    if (++stand_in->steps > MAXIMUM_SCRIPT_STEPS || stand_in->next >= stand_in->script.size()) return iLEAVE_GAME;
    return stand_in->script[stand_in->next++](dialog);
}

// Makes a script step that reports this item as hit and does nothing else.
std::function<int16_t(dialog_data *)> hit(int16_t item)
{
    return [item](dialog_data *) { return item; };
}

// Runs configure_netgame() without a window or a network: join_as() sets up the session, the
// script supplies the item hit at each pass of the modal loop, and the hooks note what the lobby
// does.
class pregame_lobby_dialog : public test::field_font_fixture {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &files) override
    {
        std::vector<content_tag> tags = pregame_lobby_tags();
        tags.push_back(dialog_elements_collection_tag());
        for (content_tag &t : networking_string_lists()) tags.push_back(t);
        // Each tag goes to the list of the file its own index names, so the index must lie within
        // files.
        for (content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        initialize_shapes_for_new_map(false);
        // Set before the hooks go in, since each of them writes through it.
        stand_in = &session;
        set_vesk_send_proc_for_test(capture);
        set_vesk_drop_proc_for_test(note_deleted);
        set_pregame_lobby_record_proc_for_tests(note_record);
        set_pregame_lobby_modal_step_for_tests(scripted_step);
    }
    void TearDown() override
    {
        // The hooks come out before stand_in is cleared, and the session is taken down while the
        // game and server it points to still exist.
        set_pregame_lobby_modal_step_for_tests(nullptr);
        set_pregame_lobby_record_proc_for_tests(nullptr);
        set_vesk_send_proc_for_test(nullptr);
        set_vesk_drop_proc_for_test(nullptr);
        set_netgame_parameters_dialog_answer_for_tests(nullptr);
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        stand_in = nullptr;
        dispose_shapes_from_old_map();
        field_font_fixture::TearDown();
    }
    // This machine (the host is id 0) with players 0 to count - 1 listed, each ready as given, in no team.
    vesk_networking_globals *join_as(int16_t local_id, std::vector<bool> ready)
    {
        // Id 0 makes this machine the host, and only the host has a server; a client's server
        // pointer is null.
        game.client.local_player_id = local_id;
        game.server = local_id == 0 ? &server : nullptr;
        game.client.game_desc.player_count = int16_t(ready.size());
        set_vesk_networking_session_for_test(&game, _net_idle);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        for (size_t id = 0; id < ready.size(); ++id) {
            // Players are appended at the current count. Tests call join_as() several times, which
            // works only as long as setting the session starts with an empty list.
            new_player_data *player = &globals->players[globals->player_count++];
            *player = {};
            player->team_index = NONE;
            // Ids equal positions at the start, so players[2] is player 2 until somebody is
            // removed.
            player->unique_identifier = uint32_t(id);
            player->team_captain_identifier = NO_TEAM;
            player->agreed_to_play = ready[id];
            player->version = NETWORK_PLAYER_VERSION;
            player->build_number = NETWORK_PLAYER_BUILD_NUMBER;
            snprintf(player->appearance.name, sizeof(player->appearance.name), "p%d", int(id));
        }
        description.parameters.version = 2180;
        description.parameters.option_flags = _game_option_allow_multiplayer_teams_flag;
        strlcpy(description.name, "lobby", sizeof(description.name));
        // The session gets its own copy, while the tests pass the fixture's description to
        // configure_netgame(), which may change it.
        globals->current_game_description = description;
        return globals;
    }
    // The begin signal as the host relays it.
    static void deliver_begin()
    {
        // The buffer is read as a packet structure, hence the alignment; it has the full packet
        // size and starts zeroed.
        alignas(8) byte bytes[MAXIMUM_SINGLE_PACKET_SIZE] = {};
        build_configuration_packet(bytes, kSendToAllPlayers, 0, iBEGIN_GAME, 0);
        // Sender 0 is the host. The packet goes straight to the handler, so the signal has been
        // dealt with when this returns.
        reinterpret_cast<net_message_header *>(bytes)->from = 0;
        handle_packet(reinterpret_cast<net_message_header *>(bytes));
    }
    // The pointers lead into the bytes held by session.sent, so they are good only until the
    // session is cleared.
    std::vector<const configuration_packet *> configurations_sent() const
    {
        std::vector<const configuration_packet *> result;
        for (const std::vector<byte> &bytes : session.sent) {
            const net_message_header *header = reinterpret_cast<const net_message_header *>(bytes.data());
            if (header->what == _configuration_packet) {
                result.push_back(reinterpret_cast<const configuration_packet *>(header));
            }
        }
        return result;
    }
    static std::string button_name(dialog_data *dialog, int16_t item)
    {
        // Starts empty, so a button that gives no name yields an empty string.
        char name[64] = "";
        get_button_control_name(dialog, item, name, sizeof(name));
        return name;
    }

    dialog_stand_in session;
    // The session keeps pointers to these two, so they live in the fixture and not in join_as().
    net_game_data game = {};
    server_data server = {};
    net_game_description description = {};
    new_game_data data = {};
    test::registered_control_kinds kinds;
};

// The defaulted comparison lets a test check all eight facts at once. The rows of expected values
// are filled by position, so the order of the fields must match theirs and that of opening_of().
struct opening_state {
    bool start_enabled, ready_enabled, close_visible, boot_visible, options_enabled, tab_made, send_enabled,
        map_visible;
    bool operator==(const opening_state &) const = default;
};

// For the tab it asks whether the control was made at all; for the other items, whether they are
// enabled or visible.
opening_state opening_of(dialog_data *dialog)
{
    return {bool(bitmap_get_item_enabled(dialog, iSTART_GAME)), bool(bitmap_get_item_enabled(dialog, iREADY_TO_PLAY)),
        bool(bitmap_get_item_visible(dialog, iCLOSE_NETGAME)), bool(bitmap_get_item_visible(dialog, iBOOT_PLAYER)),
        bool(bitmap_get_item_enabled(dialog, iGAME_OPTIONS)), find_control(dialog, iTAB) != nullptr,
        bool(bitmap_get_item_enabled(dialog, iSEND_BUTTON)), bool(bitmap_get_item_visible(dialog, iMAP))};
}

TEST_F(pregame_lobby_dialog, host_and_client_open_with_their_own_items)
{
    struct opening_case {
        const char *name;
        int16_t local_id;
        std::vector<bool> ready;
        opening_state expected;
    };
    // The first row reads: start enabled, ready disabled, close and boot visible, options enabled,
    // no tab, send disabled, map hidden. An unready client takes only the start away. A client has
    // just the ready button and the tab.
    const opening_case cases[] = {
        {"a host alone may start", 0, {true}, {true, false, true, true, true, false, false, false}},
        {"a host waits for an unready client", 0, {true, false}, {false, false, true, true, true, false, false, false}},
        {"a client", 1, {true, false}, {false, true, false, false, false, true, false, false}},
    };
    for (const opening_case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row opens the lobby anew, so the results and the script position of the row before
        // must go.
        session = {};
        stand_in = &session;
        vesk_networking_globals *globals = join_as(row.local_id, row.ready);
        opening_state seen = {};
        // The controls exist only while the dialog is open, so they are read from inside a script
        // step and carried out by reference.
        session.script = {[&](dialog_data *dialog) {
            seen = opening_of(dialog);
            // NONE is a pass with no item hit. The script is then at its end, so the next step
            // leaves the lobby.
            return int16_t(NONE);
        }};
        // False because the player left without a begin signal.
        EXPECT_FALSE(configure_netgame(&data, &description, false, false));
        EXPECT_EQ(seen, row.expected);
        // Leave puts the state back and closes the game to new players.
        EXPECT_EQ(globals->state, _net_idle);
        EXPECT_EQ(globals->configure_dialog, nullptr);
        EXPECT_FALSE(globals->in_configure_game_dialog);
    }
}

TEST_F(pregame_lobby_dialog, a_client_readies_and_takes_part_on_the_begin)
{
    vesk_networking_globals *globals = join_as(1, {true, false});
    std::string ready_name;
    // The pass after the toggle names the item anew.
    session.script = {hit(iREADY_TO_PLAY), hit(NONE), [&](dialog_data *dialog) {
                          // Once he is ready, the button offers the opposite, so its name is the
                          // string for taking it back.
                          ready_name = button_name(dialog, iREADY_TO_PLAY);
                          // The signal arrives while the dialog is still running. The player is
                          // ready by then, so the lobby ends with true, not through the script's
                          // final leave.
                          deliver_begin();
                          return int16_t(NONE);
                      }};
    EXPECT_TRUE(configure_netgame(&data, &description, false, false));
    // Guards the back() calls below, which need at least one record.
    ASSERT_FALSE(session.records.empty());
    EXPECT_EQ(session.records.back().unique_identifier, 1u);
    EXPECT_TRUE(session.records.back().agreed_to_play);
    EXPECT_EQ(ready_name, get_networking_string(_unready_string));
    EXPECT_EQ(globals->state, _net_idle);
    // Both listed players enter the game, and this machine finds itself second, at index 1.
    EXPECT_EQ(data.player_count, 2);
    EXPECT_EQ(data.local_player_index, 1);
}

TEST_F(pregame_lobby_dialog, a_client_not_ready_at_the_begin_leaves)
{
    vesk_networking_globals *globals = join_as(1, {true, false});
    // The same signal as in the test before, but without the ready hit: player 1 still has the
    // false mark from join_as(), so the lobby ends with false.
    session.script = {[&](dialog_data *) {
        deliver_begin();
        return int16_t(NONE);
    }};
    EXPECT_FALSE(configure_netgame(&data, &description, false, false));
    EXPECT_EQ(globals->state, _net_idle);
}

TEST_F(pregame_lobby_dialog, a_client_asks_the_host_for_team_changes)
{
    struct request_case {
        const char *name;
        uint32_t local_captain; // player 1's team (2 is in it when it is 1)
        int16_t item;
        // The player a request is about: 2 for the selected one, NONE when the player leaves his
        // own team.
        int32_t param0;
    };
    const request_case cases[] = {
        {"joining the selected teamless player", NO_TEAM, iJOIN_TEAM, 2},
        {"leaving his team", 1, iJOIN_TEAM, NONE},
        {"a captain booting his member", 1, iBOOT_PLAYER_FROM_TEAM, 2},
    };
    for (const request_case &row : cases) {
        SCOPED_TRACE(row.name);
        session = {};
        stand_in = &session;
        vesk_networking_globals *globals = join_as(1, {true, false, false});
        // With captain 1, player 1 leads himself and player 2; with NO_TEAM both stand alone. The
        // same join item therefore asks to join in the first row and to leave in the second.
        globals->players[1].team_captain_identifier = row.local_captain;
        globals->players[2].team_captain_identifier = row.local_captain;
        bool join_enabled = false;
        session.script = {[&](dialog_data *dialog) {
            // The selection comes first, since the state of the team buttons and the player named
            // in the request depend on it.
            select_player_list_item_by_id(dialog, iPLAYER_LIST, 2);
            enable_teams_button_if_appropriate(dialog);
            join_enabled = bitmap_get_item_enabled(dialog, iJOIN_TEAM);
            return row.item;
        }};
        configure_netgame(&data, &description, false, false);
        // Only the rows that hit the join button say anything about its state; the booting row
        // leaves it open.
        if (row.item == iJOIN_TEAM) {
            EXPECT_TRUE(join_enabled);
        }
        std::vector<const configuration_packet *> sent = configurations_sent();
        // One request and no more, so leaving afterwards adds no configuration packet. The
        // assertion also makes sent[0] valid.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->item, row.item);
        EXPECT_EQ(sent[0]->param0, row.param0);
        // The request goes to the host alone: it has the flag for the originator and is addressed
        // to id 0.
        EXPECT_TRUE(sent[0]->flags & _sending_to_originator_flag);
        EXPECT_EQ(sent[0]->header.to, 0);
        // The client changes no record of its own accord: the host decides.
        EXPECT_TRUE(session.records.empty());
    }
}

TEST_F(pregame_lobby_dialog, the_host_starts_and_every_ready_player_begins)
{
    vesk_networking_globals *globals = join_as(0, {true, true});
    // The start hit only sends the begin packet into capture(). The second step delivers it, as
    // the host too begins on receiving the signal.
    session.script = {hit(iSTART_GAME), [&](dialog_data *) {
                          deliver_begin();
                          return int16_t(NONE);
                      }};
    EXPECT_TRUE(configure_netgame(&data, &description, false, false));
    std::vector<const configuration_packet *> sent = configurations_sent();
    ASSERT_FALSE(sent.empty());
    // Other configuration packets may come before it, but the begin must be the last.
    EXPECT_EQ(sent.back()->item, iBEGIN_GAME);
    EXPECT_EQ(globals->state, _net_idle);
    EXPECT_EQ(globals->originator_game_description, nullptr);
    EXPECT_EQ(data.player_count, 2);
    EXPECT_EQ(data.local_player_index, 0);
    // The caller's description is the host's final one, seeds and all.
    EXPECT_EQ(description.parameters.random_seed, data.parameters.random_seed);
}

// Booting a team member leaves his mates unready unless they are persistently ready; the host's own mark stays.
TEST_F(pregame_lobby_dialog, booting_a_member_unreadies_his_mates)
{
    vesk_networking_globals *globals = join_as(0, {true, true, true, true});
    // All four, the host included, are in the team of player 1, so only the persistent mark of
    // player 3 and the host's own position set them apart.
    for (int16_t i = 0; i < 4; ++i) globals->players[i].team_captain_identifier = 1;
    globals->players[3].persistent_ready = true;
    bool boot_enabled = false;
    session.script = {[&](dialog_data *dialog) {
                          select_player_list_item_by_id(dialog, iPLAYER_LIST, 2);
                          // Returned as a hit on the list, so the dialog handles the new
                          // selection. Its effect on the boot button is read in the next step.
                          return iPLAYER_LIST;
                      },
        [&](dialog_data *dialog) {
            boot_enabled = bitmap_get_item_enabled(dialog, iBOOT_PLAYER);
            select_player_list_item_by_id(dialog, iPLAYER_LIST, 2);
            return iBOOT_PLAYER;
        }};
    configure_netgame(&data, &description, false, false);
    EXPECT_TRUE(boot_enabled);
    EXPECT_EQ(session.deleted, (std::vector<int16_t>{2}));
    std::vector<bool> ready;
    for (int16_t i = 0; i < globals->player_count; ++i) ready.push_back(globals->players[i].agreed_to_play);
    // All four are still listed, as the drop is only noted here. In order: the host keeps his
    // mark, the mate 1 and the booted player 2 lose theirs, and player 3 keeps his by being
    // persistently ready.
    EXPECT_EQ(ready, (std::vector<bool>{true, false, false, true}));
}

// A player who leaves the session while the lobby is open leaves its list, and the team he led breaks up.
TEST_F(pregame_lobby_dialog, a_player_who_leaves_goes_from_the_list)
{
    vesk_networking_globals *globals = join_as(0, {true, true, true});
    globals->players[1].team_captain_identifier = 1;
    globals->players[2].team_captain_identifier = 1;
    // Both start at the value that fails the test, so a script step that never runs cannot pass
    // for a success.
    bool listed_before = false, listed_after = true;
    session.script = {[&](dialog_data *dialog) {
        listed_before = player_id_in_list(dialog, iPLAYER_LIST, 1);
        alignas(8) byte notice[MAXIMUM_SINGLE_PACKET_SIZE] = {};
        build_player_deleted_packet_public(notice, 0, 1);
        net_message_header *header = reinterpret_cast<net_message_header *>(notice);
        // The type, and below it the id at byte 8, are written again after the build, so the
        // handler finds them in host order whatever the builder stored.
        header->what = kNetLibPacketBit | _player_deleted_packet_public;
        int16_t id = 1;
        memcpy(notice + 8, &id, sizeof(id)); // notices are in host order
        handle_packet(header);
        listed_after = player_id_in_list(dialog, iPLAYER_LIST, 1);
        return int16_t(NONE);
    }};
    configure_netgame(&data, &description, false, false);
    EXPECT_TRUE(listed_before);
    EXPECT_FALSE(listed_after);
    ASSERT_EQ(globals->player_count, 2);
    // With player 1 gone, the former player 2 has moved up to index 1, and he no longer names the
    // departed captain.
    EXPECT_EQ(globals->players[1].team_captain_identifier, NO_TEAM);
}

TEST_F(pregame_lobby_dialog, a_player_who_joins_the_open_lobby_is_listed_and_given_the_description)
{
    vesk_networking_globals *globals = join_as(0, {true});
    bool listed = false, start_enabled = false;
    size_t descriptions_before = 0, descriptions_after = 0;
    // Counts afresh at each call, so the difference between two calls is what was sent in between.
    auto descriptions = [&] {
        size_t count = 0;
        for (const std::vector<byte> &bytes : session.sent) {
            if (reinterpret_cast<const net_message_header *>(bytes.data())->what == _vesk_game_description_packet)
                ++count;
        }
        return count;
    };
    session.script = {[&](dialog_data *dialog) {
        // Taken inside the step, so descriptions sent while the lobby opened are not put down to
        // the newcomer.
        descriptions_before = descriptions();
        alignas(8) byte notice[MAXIMUM_SINGLE_PACKET_SIZE] = {};
        // Starting from the host's record gives the newcomer matching version and build numbers;
        // only his id and ready mark are set here.
        new_player_data record = globals->players[0];
        record.unique_identifier = 5;
        record.agreed_to_play = true;
        // The swap comes after the last field is set, because a value written later would go into
        // the packet in the wrong byte order.
        byte_swap_new_player_data(&record);
        build_player_added_packet_public(notice, 0, "p5", 5, &record, sizeof(record));
        handle_packet(reinterpret_cast<net_message_header *>(notice));
        listed = player_id_in_list(dialog, iPLAYER_LIST, 5);
        // Start stays enabled only because the newcomer arrives ready; an unready client takes it
        // away, as the opening states show.
        start_enabled = bitmap_get_item_enabled(dialog, iSTART_GAME);
        descriptions_after = descriptions();
        return int16_t(NONE);
    }};
    configure_netgame(&data, &description, false, false);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(start_enabled);
    EXPECT_EQ(descriptions_after, descriptions_before + 1) << "the newcomer hears the game from the host";
    EXPECT_EQ(globals->player_count, 2);
}

TEST_F(pregame_lobby_dialog, a_settings_change_sends_the_new_description_and_unreadies)
{
    join_as(0, {true, true, true});
    // Stands for what the settings dialog would return, so hitting the options item changes the
    // game without a second dialog.
    net_game_description answer = {};
    strlcpy(answer.name, "changed", sizeof(answer.name));
    answer.parameters.version = 2180;
    set_netgame_parameters_dialog_answer_for_tests(&answer);
    std::vector<bool> ready_after;
    // The first step makes the change, and the second reads the marks afterwards, while the
    // players are still in the lobby.
    session.script = {hit(iGAME_OPTIONS), [&](dialog_data *) {
                          vesk_networking_globals *globals = get_vesk_networking_globals();
                          for (int16_t i = 0; i < globals->player_count; ++i) {
                              ready_after.push_back(globals->players[i].agreed_to_play);
                          }
                          return int16_t(NONE);
                      }};
    configure_netgame(&data, &description, false, false);
    // Here the host loses his mark along with the others, unlike when he boots a player.
    EXPECT_EQ(ready_after, (std::vector<bool>{false, false, false}));
    // The change also reaches the caller, through the description passed to configure_netgame().
    EXPECT_STREQ(description.name, "changed");
    bool changed_description_sent = false;
    for (const std::vector<byte> &bytes : session.sent) {
        if (reinterpret_cast<const net_message_header *>(bytes.data())->what != _vesk_game_description_packet) continue;
        std::vector<byte> whole(bytes);
        // capture() kept only the bytes the header counted. The copy is padded with zeros to the
        // full packet size, so decoding does not run past its end.
        whole.resize(MAXIMUM_SINGLE_PACKET_SIZE);
        net_game_description received = {};
        game_description_packet_to_net_game_description(whole.data(), &received);
        // One matching packet is enough, since the lobby may also have sent the description under
        // its earlier name.
        changed_description_sent = changed_description_sent || strcmp(received.name, "changed") == 0;
    }
    EXPECT_TRUE(changed_description_sent);
}

// The team and ready buttons take the lobby's team art from the dialog elements; the other buttons keep the art
// their width chooses.
TEST_F(pregame_lobby_dialog, the_team_and_ready_buttons_take_the_lobby_team_art)
{
    join_as(1, {true, false});
    std::vector<std::pair<int16_t, int16_t>> sequences; // item, the dialog elements sequence it draws
    session.script = {[&](dialog_data *dialog) {
        for (int16_t item :
            {iJOIN_TEAM, iBOOT_PLAYER_FROM_TEAM, iLOCK_TEAM, iREADY_TO_PLAY, iLEAVE_GAME, iSEND_BUTTON}) {
            auto *button = static_cast<button_control_data *>(get_dialog_item_extra_data(dialog, item));
            // A missing button is noted as NONE, which shows up as a mismatch below and not as a
            // read through a null pointer.
            sequences.push_back({item, button ? button->sequence_index : int16_t(NONE)});
        }
        return int16_t(NONE);
    }};
    EXPECT_FALSE(configure_netgame(&data, &description, false, false));
    // The lists are compared pair by pair, so these must stand in the order in which the step
    // visits the items.
    const std::vector<std::pair<int16_t, int16_t>> expected = {{iJOIN_TEAM, LOBBY_TEAM_BUTTON_SEQUENCE},
        {iBOOT_PLAYER_FROM_TEAM, LOBBY_TEAM_BUTTON_SEQUENCE}, {iLOCK_TEAM, LOBBY_TEAM_BUTTON_SEQUENCE},
        {iREADY_TO_PLAY, LOBBY_TEAM_BUTTON_SEQUENCE}, {iLEAVE_GAME, DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE},
        {iSEND_BUTTON, DIALOG_ELEMENTS_MEDIUM_BUTTON_SEQUENCE}};
    EXPECT_EQ(sequences, expected);
}

} // namespace
} // namespace vesk
