// lobby_chat_test.cpp: lobby chat on a session the test stands in for: the entry's dot commands and their lines,
// addressing by the player list's selection, the host's relay to broadcast, directed and team receivers under the
// sender's own name, and the lines each machine shows and keeps.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "dialogs/private_lists.h"
#include "foundation/files.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "metaserver/metaserver_game_hooks.h"
#include "net/chat_back_log.h"
#include "net/game_messages.h"
#include "net/lobby_chat.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "support/generic_controls_fixture.h"
#include "support/plugin_fixtures.h"
#include "units/monster_initializers.h"

namespace vesk {
namespace {

// The controls are created under the item numbers that the chat code uses itself, so the code
// under test finds them in the test dialog.
constexpr int16_t PLAYERS = CHAT_PLAYER_LIST_ITEM;
constexpr int16_t CHAT = CHAT_LIST_ITEM;
constexpr int16_t ENTRY = CHAT_ENTRY_ITEM;
constexpr int16_t BOOT = CHAT_BOOT_PLAYER_ITEM;
constexpr int16_t BOOT_FROM_TEAM = CHAT_BOOT_FROM_TEAM_ITEM;
// The |i and |p belong to the stored text and are compared with it. The .version command shows
// this line alone and .info ends with it.
constexpr const char VERSION_LINE[] = "You are using |iVesk II v1.8.0|p (Build 428).";

// A message as it left this machine.
struct sent_message {
    // Exactly messageLen bytes, as cut by capture, so a reader that expects a full-size packet
    // needs a grown copy.
    std::vector<byte> bytes;
    const chat_packet *packet() const { return reinterpret_cast<const chat_packet *>(bytes.data()); }
    uint8_t to() const { return packet()->header.to; }
    // read_chat_text is given no packet size, so it works on a copy grown to
    // MAXIMUM_SINGLE_PACKET_SIZE instead of the cut bytes. It also takes off the offset that text
    // carries inside a packet, so the result compares directly with what was typed.
    std::string text() const
    {
        std::vector<byte> copy = bytes;
        copy.resize(MAXIMUM_SINGLE_PACKET_SIZE);
        char text[MAXIMUM_CHAT_LENGTH + 1];
        read_chat_text(copy.data(), text, sizeof(text));
        return text;
    }
};
// capture is a plain function with no access to the fixture, so SetUp points this at the running
// test's messages and TearDown clears it.
std::vector<sent_message> *sent;

// Stands in for the session's send. It copies the message, since the buffer belongs to the caller,
// and reads messageLen directly, so the buffer must still be in host order.
void capture(void *buffer)
{
    const byte *bytes = static_cast<const byte *>(buffer);
    sent->push_back({std::vector<byte>(bytes, bytes + static_cast<const net_message_header *>(buffer)->messageLen)});
}

constexpr uint32_t NO_TEAM = NO_TEAM_CAPTAIN_IDENTIFIER;

// Name, team name and colour all follow from the id, so a test can tell whose appearance a packet
// carries: id 3 gives "p3", "team of p3" and the colour 1003, 2003, 3003. Without a captain
// argument the player has no team.
new_player_data network_player(uint32_t id, uint32_t captain = NO_TEAM)
{
    new_player_data player = {};
    player.unique_identifier = id;
    player.team_captain_identifier = captain;
    player.appearance.caste_bitmap_index = int16_t(NONE);
    slprintf(player.appearance.name, sizeof(player.appearance.name), "p%u", id);
    slprintf(player.appearance.team_name, sizeof(player.appearance.team_name), "team of p%u", id);
    player.appearance.primary_color = {uint16_t(1000 + id), uint16_t(2000 + id), uint16_t(3000 + id), 0};
    return player;
}

// The host p0, p1 captaining p2, and p3 and p4 without a team.
std::vector<new_player_data> five_players()
{
    // p1 is its own captain, so the team with identifier 1 consists of p1 and p2.
    return {network_player(0), network_player(1, 1), network_player(2, 1), network_player(3), network_player(4)};
}

// A test fills description, calls join_as to become the host or a client, then types through
// type_and_send or feeds a packet in with deliver. Results are read from messages for what was
// sent and from chat_rows for what is shown.
class lobby_chat : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        // The back log outlives a single test, so it is emptied before and after.
        empty_chat_text_log();
        // Must be set before capture is installed, because capture writes through it without a
        // check.
        sent = &messages;
        set_vesk_send_proc_for_test(capture);
        start_controls();
    }
    void TearDown() override
    {
        // The session goes first because it points into this fixture's game and server. sent is
        // cleared last, after capture is no longer the send procedure.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        set_vesk_send_proc_for_test(nullptr);
        set_metaserver_connected_for_tests(false);
        // The veterans test imports initializers into shared state; dropping them here keeps them
        // out of later tests.
        reset_monster_initializers();
        stop();
        empty_chat_text_log();
        sent = nullptr;
    }
    // Kept apart from SetUp so that the plugin fixture can write its files before the controls
    // start.
    void start_controls()
    {
        start(_32bit_encoding, 32, false, {}, true);
        add(DIALOG_PLAYER_LIST_TAG, PLAYERS, {0, 0, 300, 200});
        add(DIALOG_CHAT_LIST_TAG, CHAT, {0, 0, 400, 640});
        add(DIALOG_EDITTEXT_TAG, ENTRY, {0, 0, 20, 640});
        // With this limit a typed text fits the MAXIMUM_CHAT_LENGTH + 1 bytes that entry reads
        // into.
        set_bitmap_dialog_edit_item_maximum_length(dialog, ENTRY, MAXIMUM_CHAT_LENGTH);
        add(DIALOG_BUTTON_TAG, BOOT, {0, 0, 20, 60});
        add(DIALOG_BUTTON_TAG, BOOT_FROM_TEAM, {0, 0, 20, 60});
    }

    // This machine in the lobby (the host is id 0), its game's players listed in the session and in the list item.
    void join_as(int16_t local_id, std::vector<new_player_data> players, int16_t state = _net_configuring_game)
    {
        game.client.local_player_id = local_id;
        // The server pointer is set for id 0 and null for the others, which is how the same
        // fixture plays both host and client.
        game.server = local_id == 0 ? &server : nullptr;
        set_vesk_networking_session_for_test(&game, state);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        globals->configure_dialog = dialog;
        globals->dialog_tag = CONFIGURE_NETGAME_TAG;
        // This is a copy: set description before calling join_as, or change the copy in the
        // globals afterwards, as the veterans test does.
        globals->current_game_description = description;
        for (const new_player_data &player : players) {
            globals->players[globals->player_count++] = player;
            // The list row carries the same id as the session's player, so a selected row leads
            // back to the player.
            add_player_to_list(dialog, PLAYERS, &player, _player_show_nothing, player.unique_identifier, 0, true);
        }
    }
    // Goes through the real button handler, so its result tells whether the entry was dealt with:
    // true for commands and chat, false for an empty entry.
    boolean type_and_send(const char *text)
    {
        set_bitmap_dialog_edit_item_text(dialog, ENTRY, text);
        return handle_send_chat_button(dialog);
    }
    std::string entry()
    {
        char text[MAXIMUM_CHAT_LENGTH + 1];
        get_bitmap_dialog_edit_item_text(dialog, ENTRY, text, sizeof(text));
        return text;
    }
    // Reads the list from the top row down, so the order of the returned rows is the order on
    // screen.
    std::vector<chat_list_data> chat_rows()
    {
        std::vector<chat_list_data> rows;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, CHAT); ++row) {
            chat_list_data data = {};
            // Set anew for each row, because the call takes it by pointer and may change it.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, CHAT, row, &data, &length);
            rows.push_back(data);
        }
        return rows;
    }
    // The local information lines shown, each checked to be one.
    std::vector<std::string> information_lines()
    {
        std::vector<std::string> lines;
        for (const chat_list_data &row : chat_rows()) {
            // The type and the empty speaker name tell an information line from chat, so a chat
            // line that slipped in fails here with its text.
            EXPECT_EQ(row.type, _motd_chat_message_type) << row.message;
            EXPECT_STREQ(row.player_name, "") << row.message;
            lines.push_back(row.message);
        }
        return lines;
    }
    // Finds the row that heads a captain's team; player rows are passed over, and NONE comes back
    // when no such team is listed.
    int16_t team_row_of(uint32_t captain)
    {
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, PLAYERS); ++row) {
            uint16_t identifier = 0;
            if (player_list_item_is_team(dialog, PLAYERS, row, &identifier) && identifier == captain) return row;
        }
        return NONE;
    }
    // A chat message in host order as the session delivers it, with its text written past any limit.
    static std::vector<byte> chat_message(uint8_t from, uint8_t to, uint16_t flags, int16_t type, int16_t identifier,
        const std::string &text, const new_player_data &claimed)
    {
        // A full-size buffer, as deliver needs; header, text and NUL together must fit in it,
        // since the loop below does not check.
        std::vector<byte> bytes(MAXIMUM_SINGLE_PACKET_SIZE);
        chat_appearance appearance = {};
        strlcpy(appearance.player_name, claimed.appearance.name, sizeof(appearance.player_name));
        appearance.red = claimed.appearance.primary_color.red;
        appearance.green = claimed.appearance.primary_color.green;
        appearance.blue = claimed.appearance.primary_color.blue;
        // The packet is built with an empty text and the real one is written behind it by hand, so
        // a test can go beyond the length the builder might allow.
        build_chat_packet(bytes.data(), to, &appearance, flags, type, identifier, "");
        byte *wire_text = bytes.data() + sizeof(chat_packet);
        // Letters carry CHAT_TEXT_OFFSET inside a packet, while the closing zero written below
        // does not, so it still ends the text.
        for (size_t i = 0; i < text.size(); ++i) wire_text[i] = byte(uint8_t(text[i]) + CHAT_TEXT_OFFSET);
        wire_text[text.size()] = 0;
        net_message_header *header = reinterpret_cast<net_message_header *>(bytes.data());
        // The builder counted an empty text, so the length is set again to cover the letters and
        // their NUL. The test of an unended text later lowers it by that one byte.
        header->messageLen = uint16_t(sizeof(chat_packet) + text.size() + 1);
        // The real sender is kept apart from the claimed appearance, so a test can let player 3
        // pose as player 0.
        header->from = from;
        return bytes;
    }
    // Takes the packet by value, so the handler may change it without touching the test's own
    // copy.
    static void deliver(std::vector<byte> bytes)
    {
        handle_packet(reinterpret_cast<net_message_header *>(bytes.data()));
    }

    std::vector<sent_message> messages;
    // The networking code is handed pointers to game and server, so both must live until TearDown
    // has removed the session.
    net_game_data game = {};
    server_data server = {};
    net_game_description description = {};
};

// The description is filled before join_as copies it. Commands are answered on this machine alone:
// lines appear in the chat list, the entry is emptied, and neither a packet nor a back log line
// results.
TEST_F(lobby_chat, each_dot_command_answers_with_its_lines_and_sends_nothing)
{
    strlcpy(description.name, "Friday Night", sizeof(description.name));
    description.flags = _net_game_has_password_flag;
    description.parameters.maximum_players = 8;
    description.parameters.random_seed = 123456;
    description.parameters.initial_team_random_seed = 77;
    join_as(3, five_players());
    using lines = std::vector<std::string>;
    // .info joins the answers of several commands: name, host, password, count, plugins and
    // version. The count 5 / 8 sets the five listed players against maximum_players.
    const struct {
        const char *command;
        lines shown;
    } cases[] = {
        {".version", {VERSION_LINE}},
        {".count", {"Players in game: 5 / 8"}},
        {".host", {"Game host: p0"}},
        {".plugins", {"No plugins are currently active."}},
        {".info",
            {"Game name: Friday Night", "Game host: p0", "Game password has been set.", "Players in game: 5 / 8",
                "No plugins are currently active.", VERSION_LINE}},
        {".userid", {"The .userid command can only be used in metaserver hosted games."}},
        {".vets", {"Veterans disabled."}},
        {".seeds", {"Random: 123456, Team: 77"}},
        {".help", {"Available commands: .count, .help, .host, .info, .plugins, .userid, .version, .vets"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Without this the lines of earlier commands would still be in the list and fail the exact
        // comparison.
        reset_chat_text(dialog, CHAT);
        EXPECT_TRUE(type_and_send(c.command));
        EXPECT_EQ(information_lines(), c.shown);
        EXPECT_EQ(entry(), "");
    }
    EXPECT_TRUE(messages.empty());
    chat_back_log_line line;
    EXPECT_FALSE(get_chat_back_log_line_for_tests(0, &line)) << "answers are not carried over";
}

TEST_F(lobby_chat, the_game_without_a_password_or_a_listed_host_leaves_those_lines_out)
{
    strlcpy(description.name, "Open", sizeof(description.name));
    description.parameters.maximum_players = 4;
    // No player has id 0, so there is no host to name, and the flags stay 0, so no password is
    // set.
    join_as(3, {network_player(3), network_player(4)});
    // The command still counts as handled although it shows nothing. The list is therefore still
    // empty when .info runs, and no reset is needed between them.
    EXPECT_TRUE(type_and_send(".host"));
    EXPECT_TRUE(information_lines().empty());
    EXPECT_TRUE(type_and_send(".info"));
    EXPECT_EQ(information_lines(),
        (std::vector<std::string>{"Game name: Open", "Players in game: 2 / 4", "No plugins are currently active.",
            VERSION_LINE}));
}

TEST_F(lobby_chat, the_veterans_line_follows_the_options_and_the_carried_veterans)
{
    // Veterans count as present when three things meet: the allow flag, the continuation flag and
    // at least one imported initializer. The rows take these away in turn, and without the allow
    // flag the other two do not matter.
    const struct {
        uint32_t options;
        int veterans;
        const char *line;
    } cases[] = {
        {0, 1, "Veterans disabled."},
        {_game_option_allow_veterans_flag, 0, "Veterans enabled; no veterans present."},
        {_game_option_allow_veterans_flag, 1, "Veterans enabled; no veterans present."},
        {_game_option_allow_veterans_flag | _game_option_continuation_flag, 0,
            "Veterans enabled; no veterans present."},
        {_game_option_allow_veterans_flag | _game_option_continuation_flag, 1, "Veterans enabled and present."},
    };
    join_as(3, five_players());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Changes the copy in the globals, because join_as has already run.
        get_vesk_networking_globals()->current_game_description.parameters.option_flags = c.options;
        byte veteran[MONSTER_INITIALIZER_SIZE] = {};
        // One zeroed record is enough, since just the presence of veterans matters here. A count
        // of 0 imports zero bytes, which also replaces the record left by the case before.
        ASSERT_TRUE(import_monster_initializers(veteran, c.veterans * MONSTER_INITIALIZER_SIZE));
        reset_chat_text(dialog, CHAT);
        type_and_send(".vets");
        EXPECT_EQ(information_lines(), std::vector<std::string>{c.line});
    }
}

TEST_F(lobby_chat, userid_names_the_selected_player_in_a_lobby_service_game)
{
    std::vector<new_player_data> players = five_players();
    // The id shown is this one and not the game's player id: 0x1234 is 4660 in decimal, and the
    // line gives both forms.
    players[4].metaserver_player_id = 0x1234;
    join_as(3, players);
    // Without this the command answers that it works in metaserver hosted games, as the test of
    // the dot commands expects.
    set_metaserver_connected_for_tests(true);
    // team_row_of runs while this table is built, so join_as must have listed the players first.
    // Player 4 has no row here because it is selected by id in the loop.
    const struct {
        const char *selected;
        int16_t row;
        const char *line;
    } cases[] = {
        {"nothing", NONE, "The .userid command can only be used on a selected player."},
        {"a team row", team_row_of(1), "The .userid command can only be used on a selected player."},
        {"player 4", NONE, "p4|p is user ID 4660 (0x1234)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected);
        // Clears the choice of the previous case, so that "nothing" really starts without a
        // selection.
        bitmap_clear_selections(dialog, PLAYERS);
        if (c.row != NONE) bitmap_select_list_item(dialog, PLAYERS, c.row);
        if (std::string(c.selected) == "player 4") select_player_list_item_by_id(dialog, PLAYERS, 4);
        reset_chat_text(dialog, CHAT);
        type_and_send(".userid");
        EXPECT_EQ(information_lines(), std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(messages.empty());
}

// A command must match to the letter: a capital, a space before or after, or further words turn it
// into ordinary chat. That chat goes to the host and appears here when the host sends it back.
TEST_F(lobby_chat, anything_but_an_exact_command_is_sent_as_chat)
{
    join_as(3, five_players());
    for (const char *text : {".Version", " .count", ".count ", ".help me", ".", "hello"}) {
        SCOPED_TRACE(text);
        messages.clear();
        reset_chat_text(dialog, CHAT);
        EXPECT_TRUE(type_and_send(text));
        EXPECT_TRUE(chat_rows().empty()) << "shown only when the host sends it back";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text(), text);
        EXPECT_EQ(messages[0].to(), 0);
        // The flag marks a message on its way to the host for relaying; the copies the host sends
        // out carry 0 instead.
        EXPECT_EQ(messages[0].packet()->flags, _sending_to_originator_flag);
        EXPECT_STREQ(messages[0].packet()->appearance.player_name, "p3");
        // Player 3's colour from network_player: 1000 + 3 for red and 3000 + 3 for blue.
        EXPECT_EQ(messages[0].packet()->appearance.red, 1003);
        EXPECT_EQ(messages[0].packet()->appearance.blue, 3003);
        EXPECT_EQ(entry(), "");
    }
    messages.clear();
    EXPECT_FALSE(type_and_send("")) << "an empty entry does nothing";
    EXPECT_TRUE(messages.empty());
}

// The receiver is stated by type and identifier, while the packet itself goes to the host, id 0. A
// whisper then drops the selection unless the list is locked, so the next line is not sent
// privately by accident.
TEST_F(lobby_chat, the_selection_addresses_the_message_and_a_whisper_lets_go_of_it)
{
    // The boot buttons go dark just in the plain whisper row, where the selection is dropped in
    // the configure dialog. A lock keeps both selection and buttons, and in the endgame dialog the
    // selection goes but the buttons are left as they were.
    const struct {
        const char *what;
        uint32_t select; // a player's id, or NO_TEAM for none
        bool team_row;
        bool locked;
        file_tag dialog_tag;
        int16_t type;
        int16_t identifier;
        bool selection_kept;
        bool boot_enabled;
    } cases[] = {
        {"nothing selected", NO_TEAM, false, false, CONFIGURE_NETGAME_TAG, _broadcast_chat_message, -1, false, true},
        {"a team row", 1, true, false, CONFIGURE_NETGAME_TAG, _team_chat_message, 1, true, true},
        {"a player", 4, false, false, CONFIGURE_NETGAME_TAG, _directed_chat_message, 4, false, false},
        {"a player, locked", 4, false, true, CONFIGURE_NETGAME_TAG, _directed_chat_message, 4, true, true},
        {"a player, endgame", 4, false, false, ENDGAME_TAG, _directed_chat_message, 4, false, true},
    };
    join_as(3, five_players());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        get_vesk_networking_globals()->dialog_tag = c.dialog_tag;
        // The lock from the case before comes off before the selection changes and goes on after
        // the new one is made, so the setup does not depend on how a locked list takes selections.
        bitmap_set_list_flag(dialog, PLAYERS, _list_selection_locked_flag, false);
        bitmap_clear_selections(dialog, PLAYERS);
        if (c.team_row) bitmap_select_list_item(dialog, PLAYERS, team_row_of(c.select));
        else if (c.select != NO_TEAM) select_player_list_item_by_id(dialog, PLAYERS, c.select);
        bitmap_set_list_flag(dialog, PLAYERS, _list_selection_locked_flag, c.locked);
        // Noted before sending, so a kept selection is checked against the same row and not merely
        // for being present.
        int16_t selected = bitmap_get_listbox_value(dialog, PLAYERS);
        // Both buttons start enabled, so a disabled one afterwards is the work of the send.
        bitmap_set_item_enabled(dialog, BOOT, true);
        bitmap_set_item_enabled(dialog, BOOT_FROM_TEAM, true);

        EXPECT_TRUE(type_and_send("over here"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].to(), 0);
        EXPECT_EQ(messages[0].packet()->type, c.type);
        EXPECT_EQ(messages[0].packet()->identifier, c.identifier);
        EXPECT_EQ(bitmap_get_listbox_value(dialog, PLAYERS), c.selection_kept ? selected : int16_t(NONE));
        EXPECT_EQ(bool(bitmap_get_item_enabled(dialog, BOOT)), c.boot_enabled);
        EXPECT_EQ(bool(bitmap_get_item_enabled(dialog, BOOT_FROM_TEAM)), c.boot_enabled);
    }
}

TEST_F(lobby_chat, without_a_session_nothing_is_sent)
{
    join_as(3, five_players());
    // The globals stay in place and just the session pointer is taken away. The entry still counts
    // as handled, but no packet leaves.
    get_vesk_networking_globals()->game = nullptr;
    EXPECT_TRUE(type_and_send("anyone?"));
    EXPECT_TRUE(messages.empty());
}

// Every relayed copy carries the sender's own name and colour, whatever the sender claimed (here: the host's).
TEST_F(lobby_chat, the_host_relays_each_kind_to_its_receivers_under_the_senders_name)
{
    // Id 0 sets the server pointer, so this machine relays what it is given.
    join_as(0, five_players());
    struct copy {
        uint8_t to;
        int16_t type;
        int16_t identifier;
    };
    // A sender gets one copy back: a whisper to another makes two, receiver first, but one to
    // oneself makes a single copy. Team 1 reaches p1 and p2, and p3 is added when writing from
    // outside; p2, a member, is not added again. An unknown team or kind goes back to the sender
    // alone, and an unlisted sender gets nothing relayed.
    const struct {
        const char *what;
        uint8_t from;
        int16_t type;
        int16_t identifier;
        std::vector<copy> copies;
    } cases[] = {
        {"directed to oneself", 3, _directed_chat_message, 3, {{3, 1, 3}}},
        {"directed to another", 3, _directed_chat_message, 4, {{4, 1, 4}, {3, 1, 4}}},
        {"broadcast", 3, _broadcast_chat_message, -1, {{255, 2, -1}}},
        {"the host's own broadcast", 0, _broadcast_chat_message, -1, {{255, 2, -1}}},
        {"team, from outside it", 3, _team_chat_message, 1, {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}}},
        {"team, from a member", 2, _team_chat_message, 1, {{1, 0, 1}, {2, 0, 1}}},
        {"team that has no members", 3, _team_chat_message, 4, {{3, 0, 4}}},
        {"a kind that does not exist", 3, 7, 9, {{3, 7, 9}}},
        {"a sender who is not listed", 9, _broadcast_chat_message, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Every case claims the host's appearance, so a relay that passed the claim on would fail
        // for players 2 and 3.
        deliver(chat_message(c.from, 0, _sending_to_originator_flag, c.type, c.identifier, "ford", network_player(0)));
        // The order of the copies matters too, since they are compared by position below.
        ASSERT_EQ(messages.size(), c.copies.size());
        for (size_t i = 0; i < c.copies.size(); ++i) {
            const chat_packet *packet = messages[i].packet();
            EXPECT_EQ(messages[i].to(), c.copies[i].to);
            EXPECT_EQ(packet->type, c.copies[i].type);
            EXPECT_EQ(packet->identifier, c.copies[i].identifier);
            // The relay clears the originator flag; a client does not show a message that still
            // carries it.
            EXPECT_EQ(packet->flags, 0);
            EXPECT_EQ(messages[i].text(), "ford");
            const new_player_data sender = network_player(c.from);
            EXPECT_STREQ(packet->appearance.player_name, sender.appearance.name);
            EXPECT_EQ(packet->appearance.red, sender.appearance.primary_color.red);
            EXPECT_EQ(packet->appearance.green, sender.appearance.primary_color.green);
            EXPECT_EQ(packet->appearance.blue, sender.appearance.primary_color.blue);
        }
    }
}

TEST_F(lobby_chat, a_forged_speaker_is_shown_under_the_real_senders_name)
{
    join_as(0, five_players());
    deliver(chat_message(3, 0, _sending_to_originator_flag, _broadcast_chat_message, -1, "it is I, the host",
        network_player(0)));
    // The host has relayed the message but not yet shown it; the line comes with its own copy,
    // delivered next.
    ASSERT_EQ(messages.size(), 1u);
    // The host's own copy of the broadcast comes back to it from itself.
    std::vector<byte> back = messages[0].bytes;
    // The captured bytes end at messageLen, so they are grown to the full packet size before going
    // back in.
    back.resize(MAXIMUM_SINGLE_PACKET_SIZE);
    // The relayed copy now comes from the host, so the name inside the packet is the one shown,
    // and the relay has already made that "p3".
    reinterpret_cast<net_message_header *>(back.data())->from = 0;
    deliver(back);
    std::vector<chat_list_data> rows = chat_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].player_name, "p3");
    EXPECT_EQ(rows[0].player_color.red, 1003);
    EXPECT_STREQ(rows[0].message, "it is I, the host");
}

TEST_F(lobby_chat, a_received_text_is_cut_at_255_and_one_without_its_end_is_dropped)
{
    join_as(0, five_players());
    // The 300 letters are properly ended and counted, so just the limit on the text's length is
    // tested; the first 255 are relayed.
    deliver(chat_message(3, 0, _sending_to_originator_flag, _broadcast_chat_message, -1, std::string(300, 'w'),
        network_player(3)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text(), std::string(255, 'w'));

    messages.clear();
    std::vector<byte> unended = chat_message(3, 0, _sending_to_originator_flag, _broadcast_chat_message, -1, "open",
        network_player(3));
    // The length covers the four letters of "open" but not the NUL, which still lies in the buffer
    // right behind. Dropping the message shows that the end is sought inside messageLen.
    reinterpret_cast<net_message_header *>(unended.data())->messageLen = uint16_t(sizeof(chat_packet) + 4);
    deliver(unended);
    EXPECT_TRUE(messages.empty());
}

// The host's packets arrive at client 3, and the chat type decides the kind of line. A line that
// is shown also goes to the back log; during the game, or with the originator flag set, neither
// happens.
TEST_F(lobby_chat, a_machine_shows_what_the_host_sends_by_its_kind_and_keeps_it)
{
    const struct {
        const char *what;
        int16_t state;
        uint16_t flags;
        int16_t type;
        int16_t kind; // NONE: nothing shown
    } cases[] = {
        {"broadcast", _net_configuring_game, 0, _broadcast_chat_message, _normal_chat_message_type},
        {"directed", _net_configuring_game, 0, _directed_chat_message, _directed_chat_message_type},
        {"team", _net_configuring_game, 0, _team_chat_message, _team_chat_message_type},
        {"while the game runs", _net_game_in_progress, 0, _broadcast_chat_message, NONE},
        {"flagged for the host, at a client", _net_configuring_game, _sending_to_originator_flag,
            _broadcast_chat_message, NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        empty_chat_text_log();
        // join_as lists the five players again in each case, so the rows of the last one are
        // removed first.
        clear_player_list(dialog, PLAYERS);
        reset_chat_text(dialog, CHAT);
        messages.clear();
        join_as(3, five_players(), c.state);
        // The packet comes from the host but names p4: a client shows the name and colour it
        // carries, not those of the header's sender.
        deliver(chat_message(0, 3, c.flags, c.type, 3, "hold the ford", network_player(4)));
        std::vector<chat_list_data> rows = chat_rows();
        chat_back_log_line line;
        // A client does not pass on what it receives, whether it is shown or not.
        EXPECT_TRUE(messages.empty());
        if (c.kind == NONE) {
            EXPECT_TRUE(rows.empty());
            EXPECT_FALSE(get_chat_back_log_line_for_tests(0, &line));
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].type, c.kind);
        EXPECT_STREQ(rows[0].player_name, "p4");
        EXPECT_EQ(rows[0].player_color.green, 2004);
        EXPECT_STREQ(rows[0].message, "hold the ford");
        ASSERT_TRUE(get_chat_back_log_line_for_tests(0, &line));
        EXPECT_EQ(line.type, c.kind);
        EXPECT_STREQ(line.name, "p4");
        EXPECT_EQ(line.color.blue, 3004);
        EXPECT_STREQ(line.text, "hold the ford");
    }
}

TEST_F(lobby_chat, a_message_from_a_client_that_only_the_host_may_send_is_not_shown)
{
    join_as(3, five_players());
    // Like the broadcast that is shown in the test above, this one has no flag and arrives in the
    // lobby; what keeps it out is the header's sender, 4 instead of 0.
    deliver(chat_message(4, 3, 0, _broadcast_chat_message, -1, "past the host", network_player(4)));
    EXPECT_TRUE(chat_rows().empty());
}

// Plugins installed beside the dialog: a plugin without maps and an add-on, which is no plugin and is not listed.
class lobby_chat_plugins : public lobby_chat {
protected:
    // Repeats the steps of the base SetUp instead of calling it, because the plugin files must be
    // written before start_controls runs.
    void SetUp() override
    {
        empty_chat_text_log();
        sent = &messages;
        set_vesk_send_proc_for_test(capture);
        ASSERT_TRUE(test::write_texture_pack_and_voices());
        start_controls();
    }
};

TEST_F(lobby_chat_plugins, the_plugin_list_marks_plugins_without_maps_and_leaves_out_other_kinds)
{
    int16_t indexes[] = {test::registered_plugin("Texture Pack"), test::registered_plugin("Extra Voices")};
    // NONE would mean the plugin was not registered, and the encoding below would then be given a
    // bad index.
    ASSERT_NE(indexes[0], NONE);
    ASSERT_NE(indexes[1], NONE);
    description.parameters.plugin_count = 2;
    // Both are encoded into the game's plugin data before join_as copies the description, so the
    // missing second line in the answer comes from the listing and not from the data.
    ASSERT_GT(tag_file_plugins_encode(indexes, 2, description.parameters.plugin_data), 0);
    join_as(3, five_players());
    type_and_send(".plugins");
    // \xC6 marks a plugin without maps; the space after it also ends the hex escape, so the
    // letters of the name are not read into it. The carriage return belongs to the line as stored.
    EXPECT_EQ(information_lines(), (std::vector<std::string>{"Active Plugins:", "  \xC6 Texture Pack\r"}));

    // A list naming a plugin that is not installed does not decode.
    const byte lost[] = {0, 1, 0xDE, 0xAD, 0xBE, 0xEF, 'L', 'o', 's', 't', 0, 'u', 0};
    // The session already holds its copy, so the list is replaced there and not in description.
    new_game_parameter_data &parameters = get_vesk_networking_globals()->current_game_description.parameters;
    memcpy(parameters.plugin_data, lost, sizeof(lost));
    parameters.plugin_count = 1;
    reset_chat_text(dialog, CHAT);
    // Called directly and not through the entry, since the .plugins command was covered above. A
    // list that does not decode gives the same line as a game without plugins.
    display_game_plugins(dialog);
    EXPECT_EQ(information_lines(), std::vector<std::string>{"No plugins are currently active."});
}

} // namespace
} // namespace vesk
