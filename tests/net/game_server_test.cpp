// game_server_test.cpp: the host's game server on the test clock: stamping, the relay, null commands, start and
// stop, and what it refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_clock.h"
#include "net/vesk_networking.h"
#include "units/commands.h"

namespace vesk {
namespace {

uint32_t server_clock_now;
uint32_t server_clock()
{
    return server_clock_now;
}

// The static outlives a single test, so SetUp has to clear it; otherwise a test would count
// messages left by the one before.
std::vector<std::vector<byte>> &sent_messages()
{
    static std::vector<std::vector<byte>> sent;
    return sent;
}

// Takes the place of the network: messageLen in the header says how many bytes to copy, and the
// copy stays readable after the sender's buffer is gone.
void capture(void *buffer)
{
    const net_message_header *header = static_cast<const net_message_header *>(buffer);
    const byte *bytes = static_cast<const byte *>(buffer);
    sent_messages().emplace_back(bytes, bytes + header->messageLen);
}

class game_server : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_clock_now = 0;
        set_net_clock(server_clock);
        set_vesk_send_proc_for_test(capture);
        sent_messages().clear();
        initialize_game_server_for_new_game();
    }
    void TearDown() override
    {
        // The server goes first, while the test clock and capture are still in place for whatever
        // its disposal does.
        dispose_game_server();
        set_vesk_send_proc_for_test(nullptr);
        set_net_clock(nullptr);
    }
    // The server's tick n falls at this millisecond after a start at 0.
    static uint32_t ms_of_tick(int32_t tick) { return uint32_t((tick * 1000 + 29) / 30); }
    static bool offer(void *buffer, uint8_t to, uint8_t from)
    {
        return handle_game_server_packet(buffer, static_cast<net_message_header *>(buffer)->messageLen, to, from);
    }
    // Expects the server to take the packet, which does not mean it obeyed: a start from player 4
    // is taken too and changes nothing.
    static void server_command(int16_t verb, uint8_t from = 0)
    {
        alignas(8) byte buffer[16];
        build_server_command_packet(buffer, kSendToServer, verb);
        EXPECT_TRUE(offer(buffer, kSendToServer, from));
    }
    static bool command(int8_t verb, int8_t player_index, uint8_t from, int32_t size = 8)
    {
        alignas(8) byte command_bytes[MAXIMUM_COMMAND_SIZE] = {};
        command_header *header = reinterpret_cast<command_header *>(command_bytes);
        header->size = int16_t(size);
        header->verb = verb;
        header->player_index = player_index;
        // A time no test expects, so a relayed command that carries tick 10 shows that the server
        // wrote its own time over this one.
        header->time = 999;
        alignas(8) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
        build_command_packet(buffer, kSendToServer, command_bytes, size);
        return offer(buffer, kSendToServer, from);
    }
    static const command_header *relayed(size_t n)
    {
        // The command starts right behind the message header. The pointer reaches into the stored
        // bytes, so it is good until sent_messages() is cleared; at() throws when there is no
        // message n.
        return reinterpret_cast<const command_header *>(sent_messages().at(n).data() + SIZEOF_NET_MESSAGE_HEADER);
    }
    // Idles once at every millisecond from the clock's time to the end, returning the ticks of the nulls sent.
    static std::vector<int32_t> idle_until(uint32_t end)
    {
        std::vector<int32_t> nulls;
        // The end is included, which leaves the clock at end + 1, so a following call does not
        // idle twice at the same millisecond.
        for (; server_clock_now <= end; ++server_clock_now) {
            size_t before = sent_messages().size();
            idle_game_server();
            for (size_t i = before; i < sent_messages().size(); ++i) {
                EXPECT_EQ(relayed(i)->verb, _command_null);
                EXPECT_EQ(relayed(i)->player_index, -1);
                EXPECT_EQ(sent_messages()[i][4], kSendToAllPlayers);
                nulls.push_back(relayed(i)->time);
            }
        }
        return nulls;
    }
};

TEST_F(game_server, null_commands_go_out_every_four_idle_ticks_once_started)
{
    EXPECT_EQ(idle_until(1000), std::vector<int32_t>{}) << "a stopped server sends no nulls";
    // The stopped run left the clock at 1001; the start has to happen at 0 for ms_of_tick to hold.
    server_clock_now = 0;
    server_command(_start_sending_null_commands);
    EXPECT_TRUE(game_server_started());
    // ms_of_tick rounds up: tick 4 begins at 133.3 ms, (4000 + 29) / 30 gives 134, and one less is
    // 133, the last millisecond of tick 3.
    EXPECT_EQ(idle_until(ms_of_tick(4) - 1), std::vector<int32_t>{});
    EXPECT_EQ(idle_until(ms_of_tick(13)), (std::vector<int32_t>{4, 8, 12}));
    server_command(_stop_sending_null_commands);
    EXPECT_EQ(idle_until(ms_of_tick(30)), std::vector<int32_t>{});
}

TEST_F(game_server, a_relayed_command_silences_nulls_for_four_ticks)
{
    server_command(_start_sending_null_commands);
    // Jumps to 334 ms without idling, so no null goes out at ticks 4 and 8 and the command is the
    // one message sent. Counted from its tick 10, the next nulls are due at 14 and 18.
    server_clock_now = ms_of_tick(10);
    EXPECT_TRUE(command(_command_chat, 0, 2));
    ASSERT_EQ(sent_messages().size(), 1u);
    EXPECT_EQ(relayed(0)->time, 10);
    sent_messages().clear();
    EXPECT_EQ(idle_until(ms_of_tick(18)), (std::vector<int32_t>{14, 18}));
}

TEST_F(game_server, stamping_names_the_sender_except_the_hosts_drop_player)
{
    struct row {
        const char *what;
        int8_t verb;
        int8_t player_index;
        uint8_t from;
        int8_t stamped;
    };
    // The packet's sender replaces the claimed index, so 0 sent by player 3 becomes 3. The
    // exception needs both the drop-player verb and sender 0. No start command was given, so
    // relaying does not depend on the nulls running.
    const row rows[] = {
        {"a client naming another player", _command_chat, 0, 3, 3},
        {"a client naming itself", _command_chat, 3, 3, 3},
        {"the host's drop-player keeps its target", _command_drop_player, 5, 0, 5},
        {"a client's drop-player is its own", _command_drop_player, 5, 3, 3},
        {"the host's other command is its own", _command_chat, 5, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sent_messages().clear();
        EXPECT_TRUE(command(r.verb, r.player_index, r.from));
        ASSERT_EQ(sent_messages().size(), 1u);
        EXPECT_EQ(relayed(0)->player_index, r.stamped);
        EXPECT_EQ(relayed(0)->verb, r.verb);
    }
}

TEST_F(game_server, what_it_takes_and_what_it_leaves)
{
    alignas(8) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    vesk_ping_packet ping = {};
    build_pong_packet(buffer, &ping);
    EXPECT_FALSE(offer(buffer, kSendToServer, 2)) << "a ping answer goes on to the game's handler";
    chat_appearance appearance = {};
    build_chat_packet(buffer, kSendToServer, &appearance, 0, 0, 0, "hi");
    EXPECT_TRUE(offer(buffer, kSendToServer, 2)) << "chat to the server is dropped";
    build_command_packet(buffer, kSendToAllPlayers, buffer, 8);
    EXPECT_FALSE(offer(buffer, kSendToAllPlayers, 2)) << "not addressed to the server";
    EXPECT_TRUE(sent_messages().empty());

    // Only the host's own player starts the clock.
    server_command(_start_sending_null_commands, 4);
    EXPECT_FALSE(game_server_started());

    // Commands the queue would refuse are never relayed.
    EXPECT_TRUE(command(_command_chat, 0, 2, 3000));
    EXPECT_TRUE(command(40, 0, 2));
    EXPECT_TRUE(command(_command_chat, 0, 2, MAXIMUM_RELAYED_COMMAND_SIZE));
    // All three commands were taken and nothing had been sent before them, so a count of 1 means
    // the other two were dropped without a refusal to the caller.
    EXPECT_EQ(sent_messages().size(), 1u) << "the largest relayed command";
}

} // namespace
} // namespace vesk
