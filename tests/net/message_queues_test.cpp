// message_queues_test.cpp: the session's byte rings: capacity, all-or-nothing appends and moves, whole messages
// across the buffer's end, incomplete and unframeable messages, and reset.

#include "net/message_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/log_capture.h"

using namespace vesk;

namespace {

// A message of the given length in wire order, its body bytes counting up from seed.
std::vector<uint8_t> wire_message(uint16_t length, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(seed + i);
    // The length overwrites the counted bytes at offsets 2 and 3, high byte first. With length 30
    // and seed 100 those two bytes become 0 and 30 instead of 102 and 103. Below 4 bytes there is
    // no room for the field, so the bytes are left counting.
    if (length >= 4) {
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
    }
    return bytes;
}

// Ties the ring's allocation to a scope, so a test that leaves early through a failed ASSERT still
// frees it. The constructor uses EXPECT because gtest's fatal assertions return from the function
// they are in and can't be used in a constructor.
struct owned_queue {
    circular_queue queue;
    explicit owned_queue(int32_t size = SESSION_QUEUE_SIZE, const char *name = "test queue")
    {
        EXPECT_TRUE(allocate_circular_queue(name, &queue, size));
    }
    ~owned_queue() { free_circular_queue(&queue); }
};

} // namespace

TEST(message_queues, capacity_is_one_less_than_the_size_and_a_refused_append_changes_nothing)
{
    owned_queue q;
    // One cell has to stay unused: equal indices mean an empty ring, so a completely filled one
    // could not be told apart from it.
    std::vector<uint8_t> bytes(SESSION_QUEUE_SIZE - 1, 0x11);
    EXPECT_TRUE(copy_data_into_circular_queue(bytes.data(), int32_t(bytes.size()), &q.queue));
    EXPECT_EQ(circular_buffer_size(&q.queue), SESSION_QUEUE_SIZE - 1);
    EXPECT_EQ(circular_buffer_free_size(&q.queue), 0);
    uint8_t one = 0x22;
    EXPECT_FALSE(copy_data_into_circular_queue(&one, 1, &q.queue));
    EXPECT_EQ(q.queue.write_index, SESSION_QUEUE_SIZE - 1);
    EXPECT_EQ(q.queue.read_index, 0);
    // The unused last cell still holds the fill byte 0xFE and not 0x22, so the refused append did
    // not write first and check afterwards.
    EXPECT_EQ(q.queue.buffer[SESSION_QUEUE_SIZE - 1], 0xFE);

    // One byte more than the free space writes nothing, after the ring has wrapped too.
    owned_queue small(16);
    std::vector<uint8_t> ten(10, 0x33);
    ASSERT_TRUE(copy_data_into_circular_queue(ten.data(), 10, &small.queue));
    // Write index 10 and read index 8 leave 2 bytes in use, so 16 - 1 - 2 = 13 are free.
    small.queue.read_index = 8; // as if 8 bytes were taken
    EXPECT_EQ(circular_buffer_free_size(&small.queue), 13);
    std::vector<uint8_t> fourteen(14, 0x44);
    EXPECT_FALSE(copy_data_into_circular_queue(fourteen.data(), 14, &small.queue));
    EXPECT_EQ(small.queue.write_index, 10);
    // From index 10, 6 bytes reach the end of the ring and the other 7 go to the front, which
    // leaves the write index at 7. With the read index at 8 the ring is then full: 7 - 8 + 16 =
    // 15.
    EXPECT_TRUE(copy_data_into_circular_queue(fourteen.data(), 13, &small.queue));
    EXPECT_EQ(small.queue.write_index, 7);
    EXPECT_EQ(circular_buffer_size(&small.queue), 15);
    // The ring is full and 8 is still expected here, so this figure does not measure free space;
    // circular_buffer_free_size does that.
    EXPECT_EQ(circular_buffer_linear_write_size(&small.queue), 8);
}

TEST(message_queues, messages_come_back_whole_only_once_complete)
{
    owned_queue q(64);
    // Move the ring so that the second message straddles the end.
    std::vector<uint8_t> first = wire_message(50, 1), second = wire_message(30, 100);
    // Appending and taking 50 bytes leaves both indices at 50 of 64. The next 30 bytes then have
    // 14 cells before the end and put the other 16 at the front.
    ASSERT_TRUE(copy_data_into_circular_queue(first.data(), 50, &q.queue));
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    ASSERT_TRUE(get_next_packet_from_queue(&q.queue, packet, MAXIMUM_SINGLE_PACKET_SIZE, true));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), packet));

    // Only the header, then all but one byte: nothing is taken; then the last byte.
    ASSERT_TRUE(copy_data_into_circular_queue(second.data(), 8, &q.queue));
    EXPECT_FALSE(get_next_packet_from_queue(&q.queue, packet, MAXIMUM_SINGLE_PACKET_SIZE, true));
    ASSERT_TRUE(copy_data_into_circular_queue(second.data() + 8, 21, &q.queue));
    EXPECT_FALSE(get_next_packet_from_queue(&q.queue, packet, MAXIMUM_SINGLE_PACKET_SIZE, true));
    // 8 + 21 = 29 bytes are all still there: a failed take must not consume a partial message, or
    // the last byte could never complete it.
    EXPECT_EQ(circular_buffer_size(&q.queue), 29);
    ASSERT_TRUE(copy_data_into_circular_queue(second.data() + 29, 1, &q.queue));
    EXPECT_EQ(q.queue.write_index, 16) << "the message wrapped";
    ASSERT_TRUE(get_next_packet_from_queue(&q.queue, packet, MAXIMUM_SINGLE_PACKET_SIZE, true));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), packet));
    EXPECT_TRUE(is_circular_queue_empty(&q.queue));
}

TEST(message_queues, lengths_at_and_beyond_the_limits)
{
    // With byteswap set the length is stored high byte first, otherwise in the host's own order.
    // The rows sit on both sides of the limits: 8 is taken and 7 is not, 4096 is taken and 4097 is
    // not.
    struct row {
        uint16_t length;
        bool byteswap;
        bool taken;
    };
    const row rows[] = {
        {8, true, true},
        {4096, true, true},
        {4096, false, true},
        {4097, true, false},
        {7, true, false},
        {0, true, false},
        {0x8010, true, false},
    };
    for (const row &r : rows) {
        owned_queue q;
        // The ring gets 8 bytes more than the message needs, so 7, 0 and 4097 are refused for
        // their length and not for missing bytes. Masking the top bit keeps the 0x8010 row small:
        // 16 + 8 = 24 bytes, far fewer than its full unsigned length.
        std::vector<uint8_t> bytes(std::max<size_t>(r.length & 0x7FFF, 8) + 8, 0x5A);
        if (r.byteswap) {
            bytes[2] = uint8_t(r.length >> 8);
            bytes[3] = uint8_t(r.length);
        } else {
            memcpy(&bytes[2], &r.length, 2);
        }
        ASSERT_TRUE(copy_data_into_circular_queue(bytes.data(), int32_t(bytes.size()), &q.queue));
        // The caller's buffer is exactly the maximum: an oversize message must not run past it.
        std::vector<uint8_t> packet(MAXIMUM_SINGLE_PACKET_SIZE);
        // The capture is made anew for each row. The check below expects the message for 4097
        // alone, so a line kept from that row would fail the rows after it.
        test::log_capture log;
        EXPECT_EQ(get_next_packet_from_queue(&q.queue, packet.data(), MAXIMUM_SINGLE_PACKET_SIZE, r.byteswap), r.taken)
            << r.length;
        // A taken message leaves just the 8 extra bytes, a refused one leaves everything. This
        // also catches a length read in the wrong byte order: on a little-endian host the
        // unswapped 4096 would be read as 16 and leave 4088 bytes instead of 8.
        EXPECT_EQ(circular_buffer_size(&q.queue), int32_t(bytes.size()) - (r.taken ? r.length : 0)) << r.length;
        EXPECT_EQ(log.contains("got unusually large packet: length: 4097 max: 4096"), r.length == 4097);
    }
}

TEST(message_queues, moving_a_queue_is_all_or_nothing)
{
    owned_queue source(32), destination(32);
    // An empty move succeeds and changes nothing.
    EXPECT_TRUE(copy_queue_into_queue(&source.queue, &destination.queue));
    EXPECT_TRUE(is_circular_queue_empty(&destination.queue));

    // A properly framed message, because the test later takes it back out with
    // get_next_packet_from_queue and not by reading the buffer.
    std::vector<uint8_t> twenty = wire_message(20, 7);
    ASSERT_TRUE(copy_data_into_circular_queue(twenty.data(), 20, &source.queue));
    ASSERT_TRUE(copy_data_into_circular_queue(twenty.data(), 20, &destination.queue));
    EXPECT_FALSE(copy_queue_into_queue(&source.queue, &destination.queue)) << "20 + 20 > 31";
    // The destination had only 11 bytes free. Neither ring may change, since a partial move would
    // split the message between the two queues.
    EXPECT_EQ(circular_buffer_size(&source.queue), 20);
    EXPECT_EQ(circular_buffer_size(&destination.queue), 20);

    uint8_t packet[64];
    // Taking the message leaves the destination empty with both indices at 20, so the 20 bytes
    // moved next wrap: 12 up to the end and 8 at the front.
    ASSERT_TRUE(get_next_packet_from_queue(&destination.queue, packet, 64, true));
    EXPECT_TRUE(copy_queue_into_queue(&source.queue, &destination.queue));
    EXPECT_TRUE(is_circular_queue_empty(&source.queue));
    ASSERT_TRUE(get_next_packet_from_queue(&destination.queue, packet, 64, true));
    EXPECT_TRUE(std::equal(twenty.begin(), twenty.end(), packet)) << "moved across the destination's end";
}

TEST(message_queues, reset_and_invalid_queues)
{
    owned_queue q(128, "a name longer than thirty-one characters in all");
    // The stored name keeps the first 31 characters; a longer one is cut and the allocation still
    // succeeds.
    EXPECT_STREQ(q.queue.name, "a name longer than thirty-one c");
    EXPECT_EQ(q.queue.buffer[0], 0xFE);
    std::vector<uint8_t> bytes = wire_message(100);
    ASSERT_TRUE(copy_data_into_circular_queue(bytes.data(), 100, &q.queue));
    reset_circular_queue(&q.queue);
    EXPECT_TRUE(is_circular_queue_empty(&q.queue));
    EXPECT_EQ(q.queue.read_index, 0);
    // Reset does more than set the indices to zero: all 128 bytes get the fill value again,
    // including the 100 just written.
    EXPECT_TRUE(std::all_of(q.queue.buffer, q.queue.buffer + 128, [](uint8_t b) { return b == 0xFE; }));

    test::log_capture log;
    // 128 is one past the last valid index of this ring. Both the append and the take must notice
    // that before they use the index on the buffer.
    q.queue.write_index = 128;
    EXPECT_FALSE(copy_data_into_circular_queue(bytes.data(), 1, &q.queue));
    uint8_t packet[16];
    EXPECT_FALSE(get_next_packet_from_queue(&q.queue, packet, 16, true));
    EXPECT_TRUE(log.contains("Read at 0 Write: 128 Size: 128"));
    EXPECT_FALSE(log.contains("\x5A\x5B"));
    // Makes the indices valid again before the destructor frees the queue.
    q.queue.write_index = 0;

    // A zeroed queue has no buffer. It is a plain circular_queue and not an owned_queue because
    // nothing was allocated for it.
    circular_queue none = {};
    EXPECT_FALSE(copy_data_into_circular_queue(bytes.data(), 1, &none));
}

TEST(message_queues, block_copies_place_every_byte_where_the_byte_loop_does)
{
    // Every start and length in a small ring, against a byte-by-byte model of the same ring.
    const int32_t size = 17;
    for (int32_t start = 0; start < size; start++) {
        // Lengths run from 0 to 16, the capacity of a 17-byte ring, so the empty and the full
        // append are both covered from each start.
        for (int32_t length = 0; length < size; length++) {
            owned_queue q(size), moved(size);
            // Equal indices make an empty ring at any position. Setting them by hand leaves the
            // fill bytes untouched, which the models rely on.
            q.queue.read_index = start;
            q.queue.write_index = start;
            // 5 and 17 share no factor, so the destination also begins once at each position,
            // mostly a different one from the source. The two rings then wrap at different points
            // of the same data.
            moved.queue.read_index = (start * 5) % size;
            moved.queue.write_index = (start * 5) % size;
            // The extra byte keeps data() pointing at real storage when the length is 0.
            std::vector<uint8_t> data(size_t(length) + 1);
            // Values run from 1 to 16 and never equal the fill byte 0xFE, so a written cell can't
            // pass for an untouched one.
            for (int32_t i = 0; i < length; i++) data[size_t(i)] = uint8_t(i + 1);
            ASSERT_TRUE(copy_data_into_circular_queue(data.data(), length, &q.queue));
            std::vector<uint8_t> model(size, 0xFE);
            // With start 15 and length 4, cells 15, 16, 0 and 1 get the values 1 to 4 and the
            // write index ends at 19 % 17 = 2. The whole ring is compared, so a stray write
            // outside the range fails too.
            for (int32_t i = 0; i < length; i++) model[size_t((start + i) % size)] = uint8_t(i + 1);
            ASSERT_TRUE(std::equal(model.begin(), model.end(), q.queue.buffer)) << start << " " << length;
            ASSERT_EQ(q.queue.write_index, (start + length) % size);

            ASSERT_TRUE(copy_queue_into_queue(&q.queue, &moved.queue));
            std::vector<uint8_t> moved_model(size, 0xFE);
            // The same case starts the destination at 75 % 17 = 7, so data that is split in the
            // source lands in one piece in cells 7 to 10.
            for (int32_t i = 0; i < length; i++) moved_model[size_t(((start * 5) % size + i) % size)] = uint8_t(i + 1);
            ASSERT_TRUE(std::equal(moved_model.begin(), moved_model.end(), moved.queue.buffer))
                << start << " " << length;
            ASSERT_TRUE(is_circular_queue_empty(&q.queue));
        }
    }
}
