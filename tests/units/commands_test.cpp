// commands_test.cpp: the command record's codec and the two ring queues: what they keep, in what order, and what
// they refuse of damaged or hostile commands.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "support/log_capture.h"
#include "support/players_fixture.h"
#include "units/commands.h"
#include "units/players.h"

namespace vesk {
namespace {

using test::log_capture;

// A command of a given size, verb, player and time, with a recognisable body.
struct test_command {
    // header() reinterprets these bytes in place, hence the alignment. The 8 spare bytes let a
    // command claim 4097 bytes and still lie wholly within the array.
    alignas(command_header) byte bytes[MAXIMUM_COMMAND_SIZE + 8] = {};
    explicit test_command(int32_t size, int8_t verb = 2, int8_t player_index = NONE, int32_t time = 0)
    {
        command_header header = {int16_t(size), verb, player_index, time};
        memcpy(bytes, &header, sizeof(header));
        // Each byte follows from its offset, 56 at offset 8 and 63 at 9, so a comparison shows
        // shifted or lost bytes.
        for (size_t i = sizeof(header); i < sizeof(bytes); i++) bytes[i] = byte(i * 7);
    }
    command_header *header() { return reinterpret_cast<command_header *>(bytes); }
};

class command_queues : public ::testing::Test {
protected:
    void SetUp() override
    {
        initialize_commands();
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
        saved_flags = game_.flags;
        // Cleared after the save, so a true out_of_sync() stems from the test itself, and TearDown
        // still puts back the earlier flags.
        game_.flags &= ~_game_is_out_of_sync_flag;
    }
    void TearDown() override
    {
        dispose_commands_from_old_map();
        game_.flags = saved_flags;
    }
    static bool out_of_sync() { return game_.flags & _game_is_out_of_sync_flag; }
    // Takes every due incoming command, as "time:size" in the order taken.
    static std::vector<std::string> take_incoming(int32_t time)
    {
        std::vector<std::string> taken;
        // Null ends the loop both when the queue is empty and when the command at its front is not
        // yet due, so a future command hides due ones behind it.
        while (command_header *command = dequeue_incoming_command(time)) {
            taken.push_back(std::to_string(command->time) + ":" + std::to_string(command->size));
        }
        return taken;
    }
    uint16_t saved_flags = 0;
};

TEST_F(command_queues, a_command_as_big_as_the_free_space_is_refused_and_one_byte_less_is_taken)
{
    // The outgoing queue holds 2048 bytes and keeps one free: a command of 2048 never fits, one of 2047 does.
    test_command whole(OUTGOING_QUEUE_BUFFER_SIZE);
    EXPECT_FALSE(queue_outgoing_command(whole.header()));
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);

    test_command almost(OUTGOING_QUEUE_BUFFER_SIZE - 1);
    EXPECT_TRUE(queue_outgoing_command(almost.header()));
    command_header *taken = dequeue_outgoing_command();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(memcmp(taken, almost.bytes, size_t(OUTGOING_QUEUE_BUFFER_SIZE - 1)), 0);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);

    // With 1000 bytes queued from the start, 1048 are free and one of them stays so.
    dispose_commands_from_old_map();
    // The first half moved the offsets by 2047 bytes; the sums below need a queue that starts at 0
    // again.
    initialize_commands_for_new_map();
    test_command first(1000);
    ASSERT_TRUE(queue_outgoing_command(first.header()));
    // 1000 + 1048 would use all 2048 bytes. 1000 + 1047 = 2047 leaves the one free byte, and fits
    // only because the refused command took no space.
    EXPECT_FALSE(queue_outgoing_command(test_command(OUTGOING_QUEUE_BUFFER_SIZE - 1000).header()));
    EXPECT_TRUE(queue_outgoing_command(test_command(OUTGOING_QUEUE_BUFFER_SIZE - 1000 - 1).header()));
}

TEST_F(command_queues, the_writer_wraps_before_the_reader_and_the_reader_follows_the_wrap_point)
{
    // Writer near the end, reader in the middle: the next command goes to 0 and the reader, reaching the old writer
    // position, continues at 0.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(queue_outgoing_command(test_command(600, 2, NONE, i).header()));
    ASSERT_NE(dequeue_outgoing_command(), nullptr);
    ASSERT_NE(dequeue_outgoing_command(), nullptr); // the reader at 1200, the writer at 1800
    // At 1800 a command of 500 would end at 2300, past the 2048 bytes, so it goes whole to the
    // start, below the reader at 1200. The temporary dies with this statement, so the queue has to
    // keep its own copy.
    ASSERT_TRUE(queue_outgoing_command(test_command(500, 2, NONE, 3).header()));
    // Index 1 is the outgoing queue. The wrap offset records where the writer turned back, since
    // no command lies between 1800 and the end of the buffer.
    command_queue_offsets offsets = get_command_queue_offsets(1);
    EXPECT_EQ(offsets.wrap_offset, 1800);
    EXPECT_EQ(offsets.write_offset, 500);
    EXPECT_EQ(offsets.read_offset, 1200);

    command_header *third = dequeue_outgoing_command();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->time, 2);
    command_header *fourth = dequeue_outgoing_command();
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->time, 3);
    EXPECT_EQ(fourth->size, 500);
    // The reader has followed the wrap and stands where the writer does. Equal offsets mean an
    // empty queue, so the next dequeue gives null.
    EXPECT_EQ(get_command_queue_offsets(1).read_offset, 500);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
}

TEST_F(command_queues, a_wrap_onto_unread_commands_at_the_start_is_refused)
{
    ASSERT_TRUE(queue_outgoing_command(test_command(1500).header()));
    // The reader is at 0 with 1500 bytes unread: 600 bytes fit neither behind the writer nor before the reader.
    EXPECT_FALSE(queue_outgoing_command(test_command(600).header()));
    // 1500 + 600 = 2100 runs past the end, and at the start it would overwrite this unread
    // command. The refusal has to leave it whole and add nothing after it.
    command_header *kept = dequeue_outgoing_command();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size, 1500);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
}

TEST_F(command_queues, incoming_commands_leave_in_queue_order_when_due_and_a_future_one_holds_the_rest)
{
    // The sizes 10 to 15 serve as names, so that commands of equal time can be told apart in the
    // lists.
    queue_incoming_command(test_command(10, 2, NONE, 5).header());
    queue_incoming_command(test_command(11, 2, NONE, 5).header());
    queue_incoming_command(test_command(12, 2, NONE, 7).header());
    queue_incoming_command(test_command(13, 2, NONE, 7).header());

    EXPECT_TRUE(take_incoming(4).empty()); // before the first: nothing taken
    EXPECT_EQ(take_incoming(5), (std::vector<std::string>{"5:10", "5:11"}));
    EXPECT_TRUE(take_incoming(6).empty());
    EXPECT_EQ(take_incoming(7), (std::vector<std::string>{"7:12", "7:13"}));

    // Queued before the last one: warned, queued all the same, and it waits behind a future command.
    log_capture log;
    queue_incoming_command(test_command(14, 2, NONE, 9).header());
    queue_incoming_command(test_command(15, 2, NONE, 8).header());
    EXPECT_TRUE(log.contains("command (#15,#2,#-1) queued before last command (#8<#9);g;"));
    // The command for 8 is due but stands behind the one for 9. Dequeueing looks at the front
    // alone and does not sort, so both leave at 9, the later time first.
    EXPECT_TRUE(take_incoming(8).empty());
    EXPECT_EQ(take_incoming(9), (std::vector<std::string>{"9:14", "8:15"}));
    EXPECT_FALSE(out_of_sync());
}

TEST_F(command_queues, a_full_incoming_queue_puts_the_game_out_of_sync_once_and_keeps_what_it_had)
{
    int queued = 0;
    // The space reported leaves out a reserve of 4096 bytes. After eight commands it is 12288 -
    // 4096 - 8000 = 192, still above 0, so a ninth goes in and ends the loop.
    while (free_space_in_incoming_queue() > 0) {
        queue_incoming_command(test_command(1000, 2, NONE, 1).header());
        queued++;
    }
    EXPECT_EQ(queued, 9); // the film reader stops once 4096 bytes are all that is left
    EXPECT_FALSE(out_of_sync());
    // These eight ignore the reported space and eat into the reserve. Three fit, which makes
    // twelve, and the refusals that follow set the flag.
    for (int i = 0; i < 8; i++) queue_incoming_command(test_command(1000, 2, NONE, 1).header());
    EXPECT_TRUE(out_of_sync());
    EXPECT_EQ(take_incoming(1).size(), size_t(12)); // 12000 of 12288 bytes: the thirteenth would wrap onto the first
    flush_incoming_queue();
    EXPECT_EQ(free_space_in_incoming_queue(), INCOMING_QUEUE_BUFFER_SIZE - INCOMING_QUEUE_RESERVE);
}

// Outside bytes that would send the reader astray or index the player table: refused whole, with their line, and
// neither queued nor counted as a full queue.
TEST_F(command_queues, damaged_and_hostile_commands_are_refused_whole)
{
    test::players_scope players;
    players.build({test::joining_player(1, 0), test::joining_player(2, 1)}, 0);
    ASSERT_EQ(player_data_globals.count, 2);

    struct refusal {
        const char *what;
        int32_t size;
        int8_t verb;
        int8_t player_index;
        int32_t time;
        // How many bytes are said to have arrived; a command that claims more is refused even if
        // its size is otherwise in range.
        int32_t bytes_received;
        const char *line;
    };
    const char *bad = "bad command verb or size in incoming queue()";
    const char *player = "is not a valid player_index";
    // Each row spoils one thing in a good command of verb 2, player 0 and time 1. The 4097 row
    // also raises the bytes received to 4104, so that the size limit refuses it and not the
    // shortage of bytes.
    const refusal refusals[] = {
        {"size 0", 0, 2, 0, 1, MAXIMUM_COMMAND_SIZE, bad},
        {"size 7", 7, 2, 0, 1, MAXIMUM_COMMAND_SIZE, bad},
        {"size 4097", 4097, 2, 0, 1, MAXIMUM_COMMAND_SIZE + 8, bad},
        {"size negative", -8, 2, 0, 1, MAXIMUM_COMMAND_SIZE, bad},
        {"past the bytes received", 40, 2, 0, 1, 39, bad},
        {"verb -1", 8, -1, 0, 1, MAXIMUM_COMMAND_SIZE, bad},
        {"verb 22", 8, 22, 0, 1, MAXIMUM_COMMAND_SIZE, bad},
        {"time negative", 8, 2, 0, -1, MAXIMUM_COMMAND_SIZE, bad},
        {"player -2", 8, 2, -2, 1, MAXIMUM_COMMAND_SIZE, "#-2 is not a valid player_index"},
        {"player the count", 8, 2, 2, 1, MAXIMUM_COMMAND_SIZE, "#2 is not a valid player_index"},
        {"player 100", 8, 2, 100, 1, MAXIMUM_COMMAND_SIZE, player},
    };
    for (const refusal &row : refusals) {
        SCOPED_TRACE(row.what);
        log_capture log;
        test_command command(row.size, row.verb, row.player_index, row.time);
        EXPECT_FALSE(queue_incoming_command(command.header(), row.bytes_received));
        EXPECT_TRUE(log.contains(row.line)) << log.text();
        // INT32_MAX makes any time due, so null means that nothing was queued, not that something
        // waits.
        EXPECT_EQ(dequeue_incoming_command(INT32_MAX), nullptr);
        EXPECT_FALSE(out_of_sync());
    }

    // The edges that stay: 8 and 4096 bytes, verbs 0 and 21, players NONE and the last, exactly the bytes received.
    EXPECT_TRUE(queue_incoming_command(test_command(8, 0, NONE, 0).header()));
    EXPECT_TRUE(queue_incoming_command(test_command(MAXIMUM_COMMAND_SIZE, 21, 1, 0).header()));
    EXPECT_TRUE(queue_incoming_command(test_command(40, 2, 0, 0).header(), 40));
    EXPECT_EQ(take_incoming(0), (std::vector<std::string>{"0:8", "0:4096", "0:40"}));

    // The outgoing queue refuses them the same way.
    EXPECT_FALSE(queue_outgoing_command(test_command(7).header()));
    EXPECT_FALSE(queue_outgoing_command(test_command(8, 22).header()));
}

TEST_F(command_queues, between_maps_no_player_is_valid_but_none)
{
    log_capture log;
    // No players are built here, so even index 0 is out of range, while NONE needs no table entry.
    EXPECT_FALSE(queue_incoming_command(test_command(8, 2, 0, 0).header()));
    EXPECT_TRUE(log.contains("#0 is not a valid player_index"));
    EXPECT_TRUE(queue_incoming_command(test_command(8, 2, NONE, 0).header()));
}

// ---- the codec

struct encoded_command {
    alignas(command_header) byte bytes[MAXIMUM_COMMAND_SIZE] = {};
    command_codec_state state = {};
    command_header *header = nullptr;
    // header points into this object's own bytes, and encoding updates the size there. A
    // member-wise copy would still point at the first object's buffer, so copy the bytes instead.
    explicit encoded_command(int8_t verb) { header = command_encode_new(&state, bytes, verb); }
    std::vector<byte> body() const { return {bytes + sizeof(command_header), bytes + header->size}; }
};

// The codes follow the fields of pair_record in order, 2 bytes and then 4, so the two must change
// together.
constexpr byte_swap_code pair_bs_data[] = {_begin_bs_array, 1, _2byte, _4byte, _end_bs_array};
struct pair_record {
    int16_t a;
    int32_t b;
} __attribute__((packed));
// Unpacked, b would move to offset 4 and the record would grow to 8 bytes, which the codes do not
// describe.
static_assert(sizeof(pair_record) == 6);

TEST(command_codec, records_arrays_and_strings_are_written_big_endian_behind_the_header)
{
    encoded_command command(_command_chat);
    EXPECT_EQ(command.header->size, 8);
    EXPECT_EQ(command.header->player_index, NONE);
    EXPECT_EQ(command.header->time, 0);

    pair_record record = {0x0102, 0x03040506};
    ASSERT_TRUE(command_encode_data(&command.state, int32_t(sizeof(record)), &record, pair_bs_data));
    EXPECT_EQ(command.header->size, 14);
    ASSERT_TRUE(command_encode_array(&command.state, 0, 2, nullptr, command_array_header_bs_data));
    EXPECT_EQ(command.header->size, 16); // an empty array is its count alone
    int16_t values[] = {0x0A0B, -2};
    ASSERT_TRUE(command_encode_array(&command.state, 2, 2, values, command_array_header_bs_data));
    // The maximum leaves out the terminator: abcdef is cut to abcd plus a zero, 5 bytes, and wxyz
    // fits exactly and also takes 5.
    ASSERT_TRUE(command_encode_string(&command.state, "abcdef", 4));
    ASSERT_TRUE(command_encode_string(&command.state, "wxyz", 4));
    EXPECT_EQ(command.body(),
        (std::vector<byte>{1, 2, 3, 4, 5, 6, 0, 0, 0, 2, 0x0A, 0x0B, 0xFF, 0xFE, 'a', 'b', 'c', 'd', 0, 'w', 'x', 'y',
            'z', 0}));

    // Read back in the same order, converted in place.
    command_codec_state state;
    // The body carries no type marks, so the decoder must ask for the items in the order and with
    // the sizes used in encoding.
    ASSERT_TRUE(command_decode_new(&state, command.header, _command_chat));
    pair_record back;
    memcpy(&back, command_decode_data(&state, int32_t(sizeof(back)), pair_bs_data), sizeof(back));
    EXPECT_EQ(back.a, 0x0102);
    EXPECT_EQ(back.b, 0x03040506);
    int16_t count = -1;
    // An empty array gives a non-null pointer, as null stands for a refusal. The count starts at
    // -1, so the 0 must come from the call.
    EXPECT_NE(command_decode_array(&state, &count, 2, command_array_header_bs_data), nullptr);
    EXPECT_EQ(count, 0);
    int16_t *elements = static_cast<int16_t *>(command_decode_array(&state, &count, 2, command_array_header_bs_data));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(elements[0], 0x0A0B);
    EXPECT_EQ(elements[1], -2);
    EXPECT_STREQ(command_decode_string(&state, 4), "abcd");
    EXPECT_STREQ(command_decode_string(&state, 4), "wxyz");
    EXPECT_EQ(state.offset, command.header->size);
}

TEST(command_codec, a_command_is_decoded_once_and_a_copy_leaves_the_original_whole)
{
    encoded_command command(_command_chat);
    pair_record record = {0x0102, 0x03040506};
    command_encode_data(&command.state, int32_t(sizeof(record)), &record, pair_bs_data);
    encoded_command copy(_command_chat);
    memcpy(copy.bytes, command.bytes, size_t(command.header->size));

    command_codec_state state;
    command_decode_new(&state, copy.header, _command_chat);
    EXPECT_EQ(static_cast<pair_record *>(command_decode_data(&state, 6, pair_bs_data))->a, 0x0102);
    command_decode_new(&state, copy.header, _command_chat);
    // The first decoding swapped these bytes in place and the second swaps them back, so a reads
    // 0x0201. Whoever needs a command twice must decode a copy.
    EXPECT_EQ(static_cast<pair_record *>(command_decode_data(&state, 6, pair_bs_data))->a, 0x0201);
    EXPECT_EQ(command.body(), (std::vector<byte>{1, 2, 3, 4, 5, 6}));
}

TEST(command_codec, the_film_header_differs_from_the_queued_one_only_in_the_order_of_size_and_time)
{
    command_header header = {0x0120, 3, 1, 0x00010203};
    command_header film = header;
    byte_swap_command_header_big(&film);
    const byte *bytes = reinterpret_cast<const byte *>(&film);
    EXPECT_EQ(std::vector<byte>(bytes, bytes + 8), (std::vector<byte>{0x01, 0x20, 3, 1, 0x00, 0x01, 0x02, 0x03}));
    // The swap is its own inverse, so one function serves both directions. Verb and player are
    // single bytes and stay put.
    byte_swap_command_header_big(&film);
    EXPECT_EQ(memcmp(&film, &header, sizeof(header)), 0);
}

TEST(command_codec, the_encoder_never_writes_past_4096_bytes)
{
    encoded_command command(_command_chat);
    static byte block[MAXIMUM_COMMAND_SIZE] = {};
    // 2041 elements of 2 bytes, their 2-byte count and the 8-byte header come to 4092, which
    // leaves 4 bytes, fewer than any step below needs.
    ASSERT_TRUE(command_encode_array(&command.state, (MAXIMUM_COMMAND_SIZE - 8 - 2 - 4) / 2, 2, block,
        command_array_header_bs_data));
    EXPECT_EQ(command.header->size, MAXIMUM_COMMAND_SIZE - 4);
    // The buffer and the source block are all zero, so without these marks a stray write of zeros
    // would go unseen.
    memset(command.bytes + command.header->size, 0xEE, 4);

    struct step {
        const char *what;
        std::function<bool()> encode;
        const char *line;
    };
    // The record and the array need 6 bytes each and the string 5 with its terminator. The lambdas
    // run inside the loop, so each logs into its own row's capture.
    const step steps[] = {
        {"a record", [&] { return command_encode_data(&command.state, 6, block, pair_bs_data); },
            "state->offset+data_size<=MAXIMUM_COMMAND_SIZE"},
        {"an array", [&] { return command_encode_array(&command.state, 2, 2, block, command_array_header_bs_data); },
            "state->offset + sizeof(struct command_array_header) + data_size*array_size<=MAXIMUM_COMMAND_SIZE"},
        {"a string", [&] { return command_encode_string(&command.state, "abcd", 10); },
            "state->offset+string_length+1<=MAXIMUM_COMMAND_SIZE"},
    };
    for (const step &row : steps) {
        SCOPED_TRACE(row.what);
        log_capture log;
        EXPECT_FALSE(row.encode());
        EXPECT_TRUE(log.contains("#4092 byte command @")) << log.text();
        EXPECT_TRUE(log.contains("was about to exceed #4096 bytes"));
        EXPECT_TRUE(log.contains(row.line));
        EXPECT_EQ(command.header->size, MAXIMUM_COMMAND_SIZE - 4);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(command.bytes[MAXIMUM_COMMAND_SIZE - 4 + i], 0xEE);
    // What still fits is written up to the last byte.
    EXPECT_TRUE(command_encode_string(&command.state, "abc", 10));
    // Three letters and a terminator fill the last 4 bytes. The check counts the real length; the
    // maximum of 10 would not have fitted.
    EXPECT_EQ(command.header->size, MAXIMUM_COMMAND_SIZE);
}

// Each decoding step against a command cut short: refused with its line, and nothing read behind the size.
TEST(command_codec, the_decoder_reads_nothing_outside_the_command)
{
    struct cut {
        const char *what;
        std::vector<byte> body;
        std::function<bool(command_codec_state *)> decode;
        const char *line;
    };
    auto array = [](command_codec_state *state) {
        int16_t count;
        return command_decode_array(state, &count, 2, command_array_header_bs_data) != nullptr;
    };
    // In turn: 3 bytes of a 6-byte record, half of a 2-byte count, 0xFFFF read as -1, a count of 3
    // that asks for 6 bytes where 4 are left, and strings with no zero inside the size.
    const cut cuts[] = {
        {"a record", {1, 2, 3},
            [](command_codec_state *s) { return command_decode_data(s, 6, pair_bs_data) != nullptr; },
            "state->offset+data_size<=state->header->size"},
        {"an array's count", {0}, array, "state->offset+sizeof(struct command_array_header)<=state->header->size"},
        {"a negative count", {0xFF, 0xFF}, array, "array_header->size>=0"},
        {"elements past the size", {0, 3, 0, 1, 0, 2}, array,
            "state->offset+array_header->size*data_size<=state->header->size"},
        {"an unterminated string", {'a', 'b', 'c'},
            [](command_codec_state *s) { return command_decode_string(s, 192) != nullptr; },
            "state->offset+string_length+1<=state->header->size"},
        {"an empty body", {}, [](command_codec_state *s) { return command_decode_string(s, 192) != nullptr; },
            "state->offset+string_length+1<=state->header->size"},
    };
    for (const cut &row : cuts) {
        SCOPED_TRACE(row.what);
        // The bytes behind the command are a string that would be read if the size were passed.
        std::vector<byte> bytes(8 + row.body.size() + 16, 'z');
        command_header header = {int16_t(8 + row.body.size()), _command_chat, NONE, 0};
        memcpy(bytes.data(), &header, sizeof(header));
        std::copy(row.body.begin(), row.body.end(), bytes.begin() + 8);
        std::vector<byte> before = bytes;
        alignas(command_header) byte aligned[64];
        memcpy(aligned, bytes.data(), bytes.size());
        log_capture log;
        command_codec_state state;
        // Opening succeeds in every row, since the verb matches, so the refusal comes from the
        // step under test.
        ASSERT_TRUE(command_decode_new(&state, reinterpret_cast<command_header *>(aligned), _command_chat));
        EXPECT_FALSE(row.decode(&state));
        EXPECT_TRUE(log.contains(row.line)) << log.text();
        // Decoding swaps in place, so overrunning would show here: the 3-byte record swapped as 6
        // would put its 3 into the sixth body byte, behind the command.
        EXPECT_EQ(memcmp(aligned + header.size, before.data() + header.size, 16), 0);
    }

    // A string longer than its maximum inside the command is cut there, with its line.
    encoded_command long_name(_command_rename);
    command_encode_string(&long_name.state, "abcdefghij", 10);
    log_capture log;
    command_codec_state state;
    command_decode_new(&state, long_name.header, _command_rename);
    EXPECT_STREQ(command_decode_string(&state, 4), "abcd");
    EXPECT_TRUE(log.contains("wasn't null terminated"));

    // A wrong verb is refused before anything is read.
    EXPECT_FALSE(command_decode_new(&state, long_name.header, _command_chat));
    EXPECT_TRUE(log.contains("to have verb #10 (NOT #7)."));
}

} // namespace
} // namespace vesk
