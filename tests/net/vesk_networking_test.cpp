// vesk_networking_test.cpp: the game networking core, latency and the barriers on a session the test stands in for:
// what a machine sends is captured and, for a host playing alone with its clients scripted, delivered back to it as
// the session would, converted to the wire and back.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "game/game.h"
#include "game/vesk_versions.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/library_messages.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/network_latency.h"
#include "net/network_sync.h"
#include "net/vesk_networking.h"
#include "support/log_capture.h"
#include "support/players_fixture.h"
#include "units/commands.h"
#include "units/monster_commands.h"

namespace vesk {
namespace {

// Owns a copy of one sent message, taken before the sender can reuse its buffer. Both accessors
// point into that copy and are good only as long as it lives, and command() makes sense only for a
// message that carries a command after its header.
struct captured {
    std::vector<byte> bytes;
    const net_message_header *header() const { return reinterpret_cast<const net_message_header *>(bytes.data()); }
    const command_header *command() const
    {
        return reinterpret_cast<const command_header *>(bytes.data() + SIZEOF_NET_MESSAGE_HEADER);
    }
};

// Takes the place of the session for one test. The send and drop procs add to sent and dropped,
// while round moves clock on and hands over the next message from deliver_in_rounds.
struct session_stand_in {
    std::vector<captured> sent;
    std::vector<int16_t> dropped;
    bool loopback = false; // a host alone: what it sends to itself, to the server or to all comes back from 0
    uint32_t clock = 0;
    uint32_t clock_step_per_round = 0;
    std::deque<std::vector<byte>> deliver_in_rounds; // messages in host order, one per round
};
// The procs installed in the core are plain functions with no context argument, so they find the
// running test's session through this pointer. SetUp sets it before installing them and TearDown
// clears it after taking them out.
session_stand_in *stand_in;

void deliver(std::vector<byte> bytes)
{
    net_message_header *header = reinterpret_cast<net_message_header *>(bytes.data());
    // The handler gets a buffer of the full packet size whatever the message's length. Growing the
    // vector can move its bytes, so header has to be taken again afterwards.
    bytes.resize(MAXIMUM_SINGLE_PACKET_SIZE);
    header = reinterpret_cast<net_message_header *>(bytes.data());
    handle_packet(header);
}

void capture(void *buffer)
{
    const net_message_header *header = static_cast<const net_message_header *>(buffer);
    const byte *bytes = static_cast<const byte *>(buffer);
    // Kept as sent, in host order and cut to messageLen, before any swapping, so tests can read
    // the fields directly.
    stand_in->sent.push_back({std::vector<byte>(bytes, bytes + header->messageLen)});
    if (!stand_in->loopback || !(header->to == kSendToServer || header->to == kSendToAllPlayers || header->to == 0)) {
        return;
    }
    std::vector<byte> copy(bytes, bytes + header->messageLen);
    copy.resize(MAXIMUM_SINGLE_PACKET_SIZE);
    net_message_header *wire = reinterpret_cast<net_message_header *>(copy.data());
    wire->from = 0;
    // Swapping to wire order and back restores the message only if both directions agree on its
    // layout, so a mismatch for some kind would reach the handler as wrong values.
    vesk_packet_byteswapping(wire, true);
    vesk_packet_byteswapping(wire, false);
    // The handler runs inside the send call, so the core is entered again before its own send
    // returns. A looped-back host therefore hears itself without any round passing.
    handle_packet(wire);
}

void drop(int16_t player_id)
{
    // The drop is just recorded and the player stays in the core's list. A test that wants the
    // player gone delivers the deletion notice itself.
    stand_in->dropped.push_back(player_id);
}

uint32_t stand_in_clock()
{
    return stand_in->clock;
}

// Runs once for each turn of a waiting barrier. The clock moves first, so with a step of 10 the
// first queued message is handled at 10. The message is taken off the queue before delivery, so it
// cannot be delivered twice if handling it leads back here.
void round()
{
    stand_in->clock += stand_in->clock_step_per_round;
    if (!stand_in->deliver_in_rounds.empty()) {
        std::vector<byte> next = std::move(stand_in->deliver_in_rounds.front());
        stand_in->deliver_in_rounds.pop_front();
        deliver(std::move(next));
    }
}

struct progress_record {
    int16_t verb;
    uint32_t at;
};
std::vector<progress_record> progress_calls;
bool cancel_when_shown = false;
bool progress(int16_t verb, const char * /*text*/)
{
    progress_calls.push_back({verb, stand_in->clock});
    return verb == _idle_progress_dialog && cancel_when_shown;
}

// The id serves as the player's network identifier and also makes the name, so id 3 is called p3.
// Tests pass another version to get a player that the core treats differently.
new_player_data network_player(int16_t id, int16_t version = NETWORK_PLAYER_VERSION)
{
    new_player_data player = test::joining_player(uint32_t(id), 0);
    player.version = version;
    snprintf(player.appearance.name, sizeof(player.appearance.name), "p%d", int(id));
    return player;
}

// Runs the networking core with its outside replaced: sends, drops, time, progress and rounds all
// go to the functions above. join_as puts the machine into a session, the message builders make
// what the session would deliver, and the tests then look at the captured sends, the drops, the
// players list and the command queues.
class game_networking : public ::testing::Test {
protected:
    void SetUp() override
    {
        stand_in = &session;
        set_vesk_send_proc_for_test(capture);
        set_vesk_drop_proc_for_test(drop);
        set_net_clock(stand_in_clock);
        set_netsync_progress_proc(progress);
        set_netsync_round_proc(round);
        progress_calls.clear();
        cancel_when_shown = false;
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
        // The game data and the gameplay version are globals that the tests change, so they are
        // saved here and put back in TearDown.
        saved_game = game_;
        saved_version = current_gameplay_version;
        current_gameplay_version = GAMEPLAY_VERSION_180;
        initialize_game_server_for_new_game();
    }
    void TearDown() override
    {
        // Detached first, because the core holds pointers to this fixture's members, which go away
        // with the test.
        set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
        dispose_game_server();
        dispose_commands_from_old_map();
        set_vesk_send_proc_for_test(nullptr);
        set_vesk_drop_proc_for_test(nullptr);
        set_net_clock(nullptr);
        set_netsync_progress_proc(nullptr);
        set_netsync_round_proc(nullptr);
        game_ = saved_game;
        current_gameplay_version = saved_version;
        // Cleared last, once the procs that read it are no longer installed.
        stand_in = nullptr;
    }
    // This machine in the session: the host (id 0) or a client; the game's players listed in that order.
    void join_as(int16_t local_id, int16_t state, std::vector<new_player_data> players)
    {
        // Id 0 makes this machine the host, with a server and no endpoint; another id makes it a
        // client, with an endpoint and no server.
        game.client.local_player_id = local_id;
        game.server = local_id == 0 ? &server : nullptr;
        // The address of game is used as a value that is not null, so that the client looks
        // connected. It is no real endpoint.
        game.client.endpoint = local_id == 0 ? nullptr : reinterpret_cast<PEndpointRef>(&game);
        set_vesk_networking_session_for_test(&game, state);
        vesk_networking_globals *globals = get_vesk_networking_globals();
        // The order given becomes the list index, and tests count on that: with players 0 and 3,
        // network id 3 is at index 1.
        for (const new_player_data &player : players) globals->players[globals->player_count++] = player;
    }
    // A game message in host order, as the session delivers it.
    static std::vector<byte> message(int32_t length, uint8_t to, uint8_t from, const std::function<void(void *)> &build)
    {
        std::vector<byte> bytes(MAXIMUM_SINGLE_PACKET_SIZE);
        build(bytes.data());
        net_message_header *header = reinterpret_cast<net_message_header *>(bytes.data());
        // A length of 0 keeps what the builder wrote. Another value replaces it after building,
        // which lets a test send a length that disagrees with the contents, such as a notice one
        // byte short.
        if (length) header->messageLen = uint16_t(length);
        // Written after the builder has run, so the case's addressing wins over whatever the
        // builder put there.
        header->to = to;
        header->from = from;
        return bytes;
    }
    static std::vector<byte> command_message(int8_t verb, int8_t player_index, int32_t time, uint8_t to, uint8_t from,
        int32_t size = 12)
    {
        return message(0, to, from, [=](void *buffer) {
            // Zero-filled, so the bytes of a command past the fields set below are all 0.
            alignas(8) byte command[MAXIMUM_COMMAND_SIZE] = {};
            command_header *header = reinterpret_cast<command_header *>(command);
            header->size = int16_t(size);
            header->verb = verb;
            // On the wire this field holds a network id, or -1 for no player; the receiver has to
            // turn it into a game player's index.
            header->player_index = player_index;
            header->time = time;
            build_command_packet(buffer, to, command, size);
        });
    }
    static std::vector<byte> notice(int32_t length, std::function<void(void *)> build)
    {
        // The sender field holds kSendToServer, not a player's id, which is how these tests mark a
        // message as coming from the session itself.
        return message(length, 0, kSendToServer, build);
    }
    // Counts by emptying the queue, so the next case starts clean and a second call would not see
    // the same commands. INT32_MAX as the time keeps later commands from being held back.
    static int32_t queued_commands(std::vector<int8_t> *player_indexes = nullptr)
    {
        int32_t count = 0;
        while (command_header *command = dequeue_incoming_command(INT32_MAX)) {
            if (player_indexes) player_indexes->push_back(command->player_index);
            ++count;
        }
        return count;
    }

    session_stand_in session;
    net_game_data game = {};
    server_data server = {};
    test::players_scope players;
    game_data saved_game = {};
    int32_t saved_version = 0;
};

TEST_F(game_networking, relayed_commands_run_as_the_game_player_of_their_network_id)
{
    // Network ids and game player indexes differ on purpose: network id 3 is game player 1, so a
    // command passed on untranslated would show 3 where the test expects 1.
    join_as(3, _net_game_in_progress, {network_player(0), network_player(3)});
    players.build({test::joining_player(0, 0), test::joining_player(3, 1)}, 1);
    struct row {
        const char *what;
        std::vector<byte> packet;
        bool queued;
        int8_t player_index;
    };
    const row rows[] = {
        {"a command of network player 3", command_message(_command_chat, 3, 40, kSendToAllPlayers, 0), true, 1},
        {"a command of no player", command_message(_command_chat, -1, 41, kSendToAllPlayers, 0), true, -1},
        {"a network id that is no game player", command_message(_command_chat, 7, 42, kSendToAllPlayers, 0), false, 0},
        {"a client's command sent past the server", command_message(_command_chat, 3, 43, kSendToAllPlayers, 3), false,
            0},
        {"a size that is not the message's", command_message(_command_chat, 3, 44, kSendToAllPlayers, 0, 16), false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<byte> packet = r.packet;
        if (std::string(r.what) == "a size that is not the message's") {
            // The message is cut to 8 + 12 = 20 bytes while the command inside still claims 16, so
            // the two sizes disagree.
            reinterpret_cast<net_message_header *>(packet.data())->messageLen = 8 + 12;
        }
        deliver(packet);
        std::vector<int8_t> indexes;
        EXPECT_EQ(queued_commands(&indexes), r.queued ? 1 : 0);
        if (r.queued && !indexes.empty()) {
            EXPECT_EQ(indexes[0], r.player_index);
        }
    }
    // The accepted commands carry times 40 and 41 and the refused ones 42 to 44, so a refused
    // command that still touched the target time would show here.
    EXPECT_EQ(game_.target_time, 41) << "raised by the commands taken only";
    EXPECT_TRUE(session.dropped.empty()) << "only a host drops players";
}

TEST_F(game_networking, the_host_drops_a_client_that_says_what_only_the_host_says)
{
    join_as(0, _net_game_in_progress, {network_player(0), network_player(3), network_player(4)});
    players.build({test::joining_player(0, 0), test::joining_player(3, 1), test::joining_player(4, 1)}, 0);
    net_game_description description = {};
    strcpy(description.name, "g");
    struct row {
        const char *what;
        std::vector<byte> packet;
        bool dropped;
    };
    // Each message comes from client 3. A message that only the host may send, a block in another
    // player's name or an oversized command costs the client its place; an unknown kind, its own
    // block or a ping answer does not.
    const row rows[] = {
        {"a command to 255", command_message(_command_chat, 3, 1, kSendToAllPlayers, 3), true},
        {"a server command",
            message(0, kSendToServer, 3, [](void *b) { build_server_command_packet(b, kSendToServer, 0); }), true},
        {"a description",
            message(0, kSendToAllPlayers, 3,
                [&](void *b) { build_vesk_game_description_packet(b, kSendToAllPlayers, &description); }),
            true},
        {"a begin", message(0, kSendToAllPlayers, 3, [](void *b) { build_begin_sync_data_packet(b, 255); }), true},
        {"a block naming another id",
            message(0, 0, 3,
                [](void *b) {
                    // The block names player 4 while the message comes from 3, and that mismatch
                    // is what gets the sender dropped. The row further down sends the same block
                    // with id 3 and is accepted.
                    build_player_sync_data_packet(b, 0, 4, _player_sync_data_packet_destined_for_server_flag, nullptr,
                        0);
                }),
            true},
        {"a 3000-byte command", command_message(_command_chat, 3, 1, kSendToServer, 3, 3000), true},
        {"kind 11",
            message(16, kSendToServer, 3,
                [](void *b) {
                    // A well-formed begin message is built and its first two bytes are then
                    // changed to 11. The host passes over such a kind without dropping the sender.
                    build_begin_sync_data_packet(b, 254);
                    *static_cast<uint16_t *>(b) = 11;
                }),
            false},
        {"its own block",
            message(0, 0, 3,
                [](void *b) {
                    build_player_sync_data_packet(b, 0, 3, _player_sync_data_packet_destined_for_server_flag, nullptr,
                        0);
                }),
            false},
        {"a ping answer",
            message(0, kSendToServer, 3,
                [](void *b) {
                    vesk_ping_packet ping = {};
                    build_pong_packet(b, &ping);
                }),
            false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each case. A drop is only recorded, so player 3 is still listed and can send
        // the next message.
        session.dropped.clear();
        session.sent.clear();
        deliver(r.packet);
        EXPECT_EQ(session.dropped, r.dropped ? std::vector<int16_t>{3} : std::vector<int16_t>{});
        EXPECT_TRUE(session.sent.empty()) << "nothing relayed";
        EXPECT_EQ(queued_commands(), 0);
    }
    // None of the messages, the forged server command among them, may have started the server.
    EXPECT_FALSE(game_server_started());
}

TEST_F(game_networking, the_players_list_follows_the_notices)
{
    join_as(0, _net_configuring_game, {});
    // The record is swapped to wire order before it goes into the notice, as the session would
    // carry it. It says the player has not agreed, so the host's entry reading true shows that the
    // core set it.
    auto added = [](int16_t id, int32_t length = 166) {
        return notice(length, [=](void *b) {
            new_player_data record = network_player(id);
            record.agreed_to_play = false;
            byte_swap_new_player_data(&record);
            build_player_added_packet_public(b, 0, "name", id, &record, sizeof(record));
        });
    };
    // Ids 0 to 16 make seventeen notices for a list that holds 16. They arrive in order, so at
    // first the index equals the id.
    for (int16_t id = 0; id < 17; ++id) deliver(added(id));
    vesk_networking_globals *globals = get_vesk_networking_globals();
    EXPECT_EQ(globals->player_count, 16) << "a 17th player is not stored";
    EXPECT_TRUE(globals->players[0].agreed_to_play) << "the host always agrees";
    EXPECT_FALSE(globals->players[1].agreed_to_play);
    EXPECT_EQ(globals->players[15].unique_identifier, 15u);

    deliver(notice(10, [](void *b) { build_player_deleted_packet_public(b, 0, 4); }));
    EXPECT_EQ(globals->player_count, 15);
    // Removing a player closes the gap: id 5 moves from index 5 to 4, and the ids after it move
    // down by one too.
    EXPECT_EQ(globals->players[4].unique_identifier, 5u);
    // One byte less than the 10 of the notice above, so id 5 must stay in the list.
    deliver(notice(9, [](void *b) { build_player_deleted_packet_public(b, 0, 5); }));
    EXPECT_EQ(globals->player_count, 15) << "a short notice is ignored";

    new_player_data changed = network_player(7);
    changed.team_index = 3;
    // Called directly with a record in host order, so unlike the notices it is not swapped.
    handle_player_data_changed(7, &changed, sizeof(changed));
    // Id 7 is at index 6 since id 4 was removed, so the change has to be matched by id and not by
    // index.
    EXPECT_EQ(globals->players[6].team_index, 3);
    handle_player_data_changed(40, &changed, sizeof(changed));
    EXPECT_EQ(globals->player_count, 15) << "data for an id not listed is ignored";
    new_player_data host = network_player(0);
    host.agreed_to_play = false;
    handle_player_data_changed(0, &host, sizeof(host));
    EXPECT_TRUE(globals->players[0].agreed_to_play);

    // Set directly, to move the list out of the lobby without running a start.
    globals->state = _net_game_in_progress;
    deliver(added(30));
    EXPECT_EQ(globals->player_count, 15) << "outside the lobby a notice adds no one";
}

TEST_F(game_networking, a_joining_machine_keeps_the_players_it_hears_of_before_its_lobby_opens)
{
    // The join waits in the idle state: the host, then the machine itself, are announced before the lobby runs.
    join_as(3, _net_idle, {});
    for (int16_t id : {0, 3}) {
        deliver(notice(166, [=](void *b) {
            new_player_data record = network_player(id);
            byte_swap_new_player_data(&record);
            build_player_added_packet_public(b, 3, "name", id, &record, sizeof(record));
        }));
    }
    vesk_networking_globals *globals = get_vesk_networking_globals();
    ASSERT_EQ(globals->player_count, 2);
    EXPECT_EQ(globals->players[0].unique_identifier, 0u);
    EXPECT_EQ(globals->players[1].unique_identifier, 3u);
    // The host was announced first, so this machine's own id 3 comes second in the list.
    EXPECT_EQ(vesk_player_index_of_id(3), 1);
}

TEST_F(game_networking, a_second_forced_endgame_issues_nothing)
{
    join_as(0, _net_game_in_progress, {network_player(0)});
    force_network_endgame(_forced_endgame_quit);
    // Another reason is given the second time, so the single queued command shows that a new
    // reason does not bring a new endgame.
    force_network_endgame(_forced_endgame_rehost);
    int32_t count = 0;
    while (dequeue_outgoing_command()) ++count;
    EXPECT_EQ(count, 1);
}

TEST_F(game_networking, latency_is_measured_by_pings_once_a_second)
{
    join_as(0, _net_game_in_progress, {network_player(0), network_player(3), network_player(5, 2179)});
    // A machine's clock is long past four seconds when a session starts, so the first round finds every entry old.
    const uint32_t B = 100000;
    // An answer carries back the ping's own send time, so latency is the host's clock now less
    // that time, and the two machines' clocks need not agree.
    auto answer = [&](int16_t from, uint32_t ping_time) {
        deliver(message(0, kSendToServer, uint8_t(from), [=](void *b) {
            vesk_ping_packet ping = {};
            ping.ping_time = ping_time;
            build_pong_packet(b, &ping);
        }));
    };
    session.clock = B;
    // Sets the time of the last round, and its pings are thrown away. The next round needs more
    // than 1000 ms from here, so B + 1000 sends nothing and B + 1001 does.
    idle_ping();
    session.sent.clear();
    session.clock = B + 1000;
    idle_ping();
    EXPECT_TRUE(session.sent.empty()) << "not before a second has passed";
    session.clock = B + 1001;
    idle_ping();
    ASSERT_EQ(session.sent.size(), 2u) << "players of 2179 are never pinged";
    EXPECT_EQ(session.sent[0].header()->to, 0);
    EXPECT_EQ(session.sent[1].header()->to, 3);
    // The latency table after the first 12 bytes has two bytes for each of the three listed
    // players, including the one that is not pinged: 18 in all.
    EXPECT_EQ(session.sent[1].header()->messageLen, 12 + 2 * 3);

    session.clock = B + 1101;
    answer(3, B + 1001);
    EXPECT_EQ(get_latency_of_index(1), 100) << "the first sample as it is";
    session.clock = B + 2002;
    idle_ping();
    session.clock = B + 2202;
    // This sample is 2202 - 2002 = 200, so the average becomes (200 + 300) / 4 = 125.
    answer(3, B + 2002);
    EXPECT_EQ(get_latency_of_index(1), (200 + 3 * 100) / 4) << "later ones a quarter new";
    // No ping went out at B + 2100. A time later than the last round at B + 2002 cannot be a true
    // answer and must leave the average alone.
    answer(3, B + 2100);
    EXPECT_EQ(get_latency_of_index(1), 125) << "newer than the last round";
    answer(3, B + 1500);
    EXPECT_EQ(get_latency_of_index(1), 125) << "older than the last accepted answer";
    answer(0, B + 2002);
    // Id 9 is not in the players list; its answer must change no entry.
    answer(9, B + 2002);
    session.clock = B + 5003;
    idle_ping();
    EXPECT_EQ(get_latency_of_index(2), LATENCY_UNKNOWN) << "never answered";
    EXPECT_EQ(get_latency_of_index(1), 125) << "answered within four seconds";
    // The last accepted answer came at B + 2202. The round at B + 5003 was 2801 ms after it and
    // kept the value; this one is 4001 ms after it and forgets it.
    session.clock = B + 6203;
    idle_ping();
    EXPECT_EQ(get_latency_of_index(1), LATENCY_UNKNOWN) << "unknown after 3999 ms without an answer";
    EXPECT_TRUE(networked_game_supports_ping());
}

TEST_F(game_networking, a_client_answers_a_ping_and_copies_the_table)
{
    join_as(3, _net_game_in_progress, {network_player(0), network_player(3)});
    // The table is in players list order, so this machine, id 3 at index 1, takes 77 as its own
    // latency.
    const uint16_t table[2] = {7, 77};
    deliver(message(0, 3, 0, [&](void *b) { build_ping_packet(b, 3, table, 2); }));
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].header()->to, kSendToServer);
    EXPECT_EQ(session.sent[0].header()->messageLen, 12);
    EXPECT_EQ(get_local_player_latency(), 77);
    // The same ping arrives from 4 instead of the host, so the count of sent messages stays at the
    // one earlier answer.
    deliver(message(0, 3, 4, [&](void *b) { build_ping_packet(b, 3, table, 2); }));
    EXPECT_EQ(session.sent.size(), 1u) << "a ping not from the host is not answered";
}

TEST_F(game_networking, a_host_alone_passes_the_start_barrier_at_once_and_starts_its_server)
{
    join_as(0, _net_idle, {});
    // The clock step stays 0, so no time passes, and the barrier has to be met by the host's own
    // messages coming back.
    session.loopback = true;
    EXPECT_TRUE(vesk_netsync());
    EXPECT_EQ(get_vesk_networking_globals()->state, _net_game_in_progress);
    EXPECT_TRUE(game_server_started());
    EXPECT_FALSE(do_not_report_scoring);
    EXPECT_TRUE(progress_calls.empty());
}

TEST_F(game_networking, a_player_lost_during_the_start_leaves_by_a_drop_player_command)
{
    join_as(0, _net_idle, {network_player(0), network_player(3)});
    // The game players must exist before the start, so that the drop command can name network id 3
    // by its index, 1.
    players.build({test::joining_player(0, 0), test::joining_player(3, 1)}, 0);
    session.loopback = true;
    session.clock_step_per_round = 10;
    // Arrives in the first round, while the host is still waiting for player 3. The loss must let
    // the barrier finish instead of holding it up.
    session.deliver_in_rounds.push_back(notice(10, [](void *b) { build_player_deleted_packet_public(b, 0, 3); }));
    EXPECT_TRUE(vesk_netsync());
    EXPECT_EQ(session.dropped, std::vector<int16_t>{3});
    EXPECT_EQ(get_vesk_networking_globals()->player_count, 1);
    std::vector<int8_t> indexes;
    int32_t count = 0;
    // The drop command comes back through the loopback into the incoming queue. Emptied here
    // instead of through queued_commands, because the verb is checked too.
    while (command_header *command = dequeue_incoming_command(INT32_MAX)) {
        EXPECT_EQ(command->verb, _command_drop_player);
        indexes.push_back(command->player_index);
        ++count;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(indexes, std::vector<int8_t>{1}) << "the game player of network id 3";
}

TEST_F(game_networking, a_waiting_phase_shows_nothing_in_its_first_second_and_gives_up_after_three_minutes)
{
    join_as(3, _net_idle, {network_player(0), network_player(3)});
    // The host stays silent, so the wait runs to its limit: at 250 ms a round, 180000 ms is 720
    // rounds. The upper bound below allows one round past it.
    session.clock_step_per_round = 250;
    EXPECT_FALSE(vesk_netsync());
    ASSERT_FALSE(progress_calls.empty());
    EXPECT_EQ(progress_calls.front().verb, _open_progress_infinite_dialog);
    EXPECT_GE(progress_calls.front().at, 1000u);
    // The dialog has to be closed on the failing path too, or it would stay up after the wait is
    // over.
    EXPECT_EQ(progress_calls.back().verb, _close_progress_dialog);
    EXPECT_GE(session.clock, 180000u);
    EXPECT_LE(session.clock, 180000u + 250u);
    // A failed start turns score reporting off but still leaves the state in progress, so a caller
    // has to go by the return value.
    EXPECT_TRUE(do_not_report_scoring);
    EXPECT_EQ(get_vesk_networking_globals()->state, _net_game_in_progress);
}

TEST_F(game_networking, a_client_cancelling_the_end_barrier_sends_its_block_first)
{
    join_as(3, _net_game_in_progress, {network_player(0), network_player(3)});
    session.clock_step_per_round = 500;
    // The first idle call of an open dialog answers cancel, so the wait ends soon after the dialog
    // appears and not at its time limit.
    cancel_when_shown = true;
    EXPECT_FALSE(vesk_netunsync());
    // The block is the one message sent, addressed to the host, so the host has this machine's
    // data even though the client gave up waiting.
    ASSERT_EQ(session.sent.size(), 1u);
    const net_message_header *block = session.sent[0].header();
    EXPECT_EQ(block->what, _player_sync_data_packet);
    EXPECT_EQ(block->to, 0);
    EXPECT_EQ(reinterpret_cast<const player_sync_data_packet *>(block)->player_id_from, 3);
    EXPECT_EQ(get_vesk_networking_globals()->state, _net_game_in_progress) << "a failed end leaves the state";
}

} // namespace
} // namespace vesk
