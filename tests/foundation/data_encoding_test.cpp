// data_encoding_test.cpp: the encoding stream: exact fits, strings, rollback, and decoding outside data safely.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/data_encoding.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using bytes = std::vector<byte>;

// A small stored record for the stream: a 16-bit and a 32-bit field, two bytes as they are.
struct sample_record {
    // The fields take 2, 2 and 4 bytes, so value lands at offset 4 without padding and a record is
    // 8 bytes. The tests count on that: two records need exactly 16 bytes of stream.
    int16_t kind;
    byte flags[2];
    int32_t value;
};
// Between the codes for the 16-bit and the 32-bit field, the 2 covers the two flag bytes, which
// pass through the stream unswapped.
constexpr byte_swap_code sample_record_codes[] = {_begin_bs_array, 1, _2byte, 2, _4byte, _end_bs_array};
// Checked at compile time, so the codes and the struct have to be changed together.
static_assert(byte_swap_codes_measure(sample_record_codes, sizeof(sample_record)));
const byte_swap_definition sample_record_definition = {"sample_record", sizeof(sample_record), sample_record_codes, 0};

// A buffer that ends where its allocation ends, so a read past it is caught by the address sanitizer.
struct exact_buffer {
    // A size of 0 still allocates one byte, which gives the empty buffer an address of its own.
    // The fill value is what the tests look for afterwards to show that a refused call wrote
    // nothing.
    explicit exact_buffer(size_t size, byte fill = 0xEE) : size(size), memory(new byte[size ? size : 1])
    {
        memset(memory.get(), fill, size);
    }
    // Goes by size, not by the allocation, so a buffer of size 0 compares equal to an empty
    // vector. Comparing the whole copy also shows stray writes outside the part a test expects to
    // change.
    bytes contents() const { return bytes(memory.get(), memory.get() + size); }
    size_t size;
    std::unique_ptr<byte[]> memory;
};

// The same two records go into a stream of 16 bytes and one of 15. Failure has to be all or
// nothing: the first record alone would fit into 15 bytes, yet neither it nor the offset may show
// up after the refused call.
TEST(data_encoding, records_fill_the_buffer_exactly_and_one_byte_less_fails_without_effect)
{
    const sample_record records[2] = {{0x0102, {7, 8}, 0x0A0B0C0D}, {-1, {9, 10}, 1}};
    // The stream is big-endian: 0x0102 becomes 1, 2 and 0x0A0B0C0D becomes 0A, 0B, 0C, 0D. The
    // flags 7, 8 keep their places, and -1 becomes FF, FF.
    const bytes image = {1, 2, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF, 0xFF, 9, 10, 0, 0, 0, 1};

    exact_buffer fits(16);
    data_encoding_state state;
    data_encode_new(&state, fits.memory.get(), 16);
    EXPECT_TRUE(data_encode_structures(&state, records, 2, sizeof(sample_record), &sample_record_definition));
    EXPECT_EQ(state.offset, 16);
    EXPECT_EQ(fits.contents(), image);
    EXPECT_EQ(records[0].value, 0x0A0B0C0D) << "the source must stay in host order";

    exact_buffer short_by_one(15);
    // Starting the same state over a new buffer puts the offset back to 0, which the check after
    // the refused call relies on.
    data_encode_new(&state, short_by_one.memory.get(), 15);
    EXPECT_FALSE(data_encode_structures(&state, records, 2, sizeof(sample_record), &sample_record_definition));
    EXPECT_EQ(state.offset, 0);
    EXPECT_EQ(short_by_one.contents(), bytes(15, 0xEE));

    // A full stream only has no room: nothing of zero length is refused and no assertion is raised.
    test::log_capture log;
    data_encode_new(&state, fits.memory.get(), 16);
    // Set by hand to the end of the buffer, so no byte of room is left.
    state.offset = 16;
    EXPECT_TRUE(data_encode_structures(&state, records, 0, sizeof(sample_record), &sample_record_definition));
    // Even an empty string needs one byte for its terminator, so it is refused here while the zero
    // records above are accepted.
    EXPECT_FALSE(data_encode_string(&state, "", 8));
    EXPECT_EQ(log.text(), "");
}

TEST(data_encoding, strings_are_cut_to_their_maximum_and_terminated)
{
    // maximum counts characters without the terminator, room is the buffer size in bytes, and
    // written is null where the string does not fit.
    struct string_case {
        const char *text;
        int32_t maximum;
        int32_t room;
        bool fits;
        const char *written;
    };
    // Has to outlive cases, which holds only the pointer from c_str().
    const std::string forty(40, 'x');
    // The forty characters are cut to 31 and take 32 bytes with the terminator. "plugin" takes 7
    // bytes, so room 7 is an exact fit and room 6 is refused, not shortened. A maximum of 0 leaves
    // just the terminator, which fits into one byte.
    const string_case cases[] = {
        {forty.c_str(), 31, 64, true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"plugin", 31, 7, true, "plugin"},
        {"plugin", 31, 6, false, nullptr},
        {"plugin", 0, 1, true, ""},
        {"", 31, 1, true, ""},
    };
    for (const string_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " max " << c.maximum << " room " << c.room);
        exact_buffer buffer(size_t(c.room));
        data_encoding_state state;
        data_encode_new(&state, buffer.memory.get(), c.room);
        EXPECT_EQ(bool(data_encode_string(&state, c.text, c.maximum)), c.fits);
        if (c.fits) {
            EXPECT_EQ(state.offset, int16_t(strlen(c.written) + 1));
            // The buffer was filled with a non-zero value, so the comparison can only end in the
            // right place if the encoder wrote the terminator itself.
            EXPECT_STREQ(reinterpret_cast<const char *>(buffer.memory.get()), c.written);
        } else {
            // A string that lacks room leaves no partial text: neither the offset nor a single
            // byte changes.
            EXPECT_EQ(state.offset, 0);
            EXPECT_EQ(buffer.contents(), bytes(size_t(c.room), 0xEE));
        }
    }
}

TEST(data_encoding, rollback_zeroes_the_abandoned_bytes_and_writing_resumes_at_the_checkpoint)
{
    exact_buffer buffer(32);
    data_encoding_state state;
    data_encode_new(&state, buffer.memory.get(), 32);
    // Four characters and the terminator put the offset at 5, the position the checkpoint then
    // records.
    ASSERT_TRUE(data_encode_string(&state, "kept", 31));
    data_encoding_checkpoint checkpoint;
    data_encode_checkpoint(&state, &checkpoint);
    ASSERT_TRUE(data_encode_string(&state, "dropped", 31));

    // The result is the offset after the rollback, here the 5 taken by "kept".
    EXPECT_EQ(data_encode_rollback(&state, &checkpoint), 5);
    bytes expected(32, 0xEE);
    memcpy(expected.data(), "kept", 5);
    // "dropped" took 7 + 1 = 8 bytes, at 5 to 12. Just those are zeroed; from 13 on the buffer
    // still has its fill, as nothing was written there.
    std::fill(expected.begin() + 5, expected.begin() + 13, 0);
    EXPECT_EQ(buffer.contents(), expected);

    ASSERT_TRUE(data_encode_string(&state, "next", 31));
    // The new string starts where "dropped" had started and ends at 5 + 5 = 10.
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer.memory.get()) + 5, "next");
    EXPECT_EQ(state.offset, 10);

    // A checkpoint at or past the offset changes nothing.
    data_encoding_checkpoint later = {20};
    // The checkpoint of 20 lies past the offset of 10, so the result is the unchanged offset.
    EXPECT_EQ(data_encode_rollback(&state, &later), 10);
}

TEST(data_encoding, arrays_and_strings_come_back_as_they_were_encoded)
{
    // Negative values and the largest positive ones show that sign and all bytes survive both
    // swaps.
    const sample_record records[3] = {{1, {2, 3}, 4}, {-5, {6, 7}, -8}, {0x7FFF, {0, 0}, 0x7FFFFFFF}};
    exact_buffer buffer(128);
    data_encoding_state state;
    data_encode_new(&state, buffer.memory.get(), 128);
    ASSERT_TRUE(data_encode_array(&state, records, 3, sizeof(sample_record), &sample_record_definition));
    ASSERT_TRUE(data_encode_string(&state, "name", 31));
    // An array without elements still writes its 2-byte count, so the decoder can read it back in
    // its turn.
    ASSERT_TRUE(data_encode_array(&state, records, 0, sizeof(sample_record), &sample_record_definition));
    int16_t encoded_size = state.offset;
    // Each array is a 2-byte count followed by its records: 2 + 24 for three records, 5 for "name"
    // and 2 for the empty array make 33.
    EXPECT_EQ(encoded_size, 2 + 3 * 8 + 5 + 2);
    // The count of 3 is stored high byte first.
    EXPECT_EQ(buffer.memory[0], 0);
    EXPECT_EQ(buffer.memory[1], 3);

    // The decoder is given the encoded size, not the 128 bytes of the buffer, so the unused tail
    // is out of its reach. From here on the calls have to follow the order of the encoding, since
    // the stream carries no types.
    data_decode_new(&state, buffer.memory.get(), encoded_size);
    int16_t count = 0;
    void *elements = data_decode_array(&state, &count, 16, sizeof(sample_record), &sample_record_definition);
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(count, 3);
    sample_record decoded[3];
    // The elements begin right after the 2-byte count, at an address not aligned for the 32-bit
    // field, so they are copied out before their fields are read.
    memcpy(decoded, elements, sizeof(decoded));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(decoded[i].kind, records[i].kind);
        EXPECT_EQ(decoded[i].value, records[i].value);
        EXPECT_EQ(memcmp(decoded[i].flags, records[i].flags, 2), 0);
    }
    EXPECT_STREQ(data_decode_string(&state, 31), "name");
    // A non-null result with a count of 0 tells an empty array from a failed one.
    EXPECT_NE(data_decode_array(&state, &count, 16, sizeof(sample_record), &sample_record_definition), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(state.offset, encoded_size);
}

TEST(data_decoding, refuses_counts_and_strings_that_the_buffer_or_the_limit_does_not_hold)
{
    struct array_case {
        const char *what;
        bytes stream;
        int32_t maximum;
        bool decoded;
        int16_t offset_after;
    };
    // Counts are big-endian, so {0, 2} means two records. The second row holds 2 + 16 bytes,
    // enough for both, so only the maximum of 1 refuses it; the fourth allows four but has bytes
    // for one. A refused count still leaves the offset at 2, behind the header, while an
    // incomplete header leaves it at 0. The accepted row ends at 2 + 8 = 10.
    const array_case arrays[] = {
        {"a count of -1", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 4, false, 2},
        {"one more than the maximum", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, false, 2},
        {"the maximum itself", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, true, 10},
        {"more elements than bytes", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 4, false, 2},
        {"half a header", {0}, 4, false, 0},
        {"nothing at all", {}, 4, false, 0},
    };
    for (const array_case &c : arrays) {
        SCOPED_TRACE(c.what);
        exact_buffer buffer(c.stream.size());
        // An empty vector may give a null data(), which memcpy must not be passed even for zero
        // bytes.
        if (!c.stream.empty()) memcpy(buffer.memory.get(), c.stream.data(), c.stream.size());
        data_encoding_state state;
        data_decode_new(&state, buffer.memory.get(), int32_t(c.stream.size()));
        int16_t count = -7;
        void *elements = data_decode_array(&state, &count, c.maximum, sizeof(sample_record), &sample_record_definition);
        EXPECT_EQ(elements != nullptr, c.decoded);
        EXPECT_EQ(state.offset, c.offset_after);
    }

    struct string_case {
        const char *what;
        bytes stream;
        int32_t maximum;
        const char *decoded;
    };
    // With a maximum of 3 the terminator may stand at index 3, after "abc"; with 2 the same bytes
    // are refused. Four letters without a terminator are refused as well, since the answer would
    // lie in a fifth byte.
    const string_case strings[] = {
        {"terminated inside the buffer", {'a', 'b', 0, 'z'}, 31, "ab"},
        {"terminator exactly at the maximum", {'a', 'b', 'c', 0}, 3, "abc"},
        {"terminator one past the maximum", {'a', 'b', 'c', 0}, 2, nullptr},
        {"terminator would lie past the end", {'a', 'b', 'c', 'd'}, 31, nullptr},
        {"empty buffer", {}, 31, nullptr},
    };
    for (const string_case &c : strings) {
        SCOPED_TRACE(c.what);
        exact_buffer buffer(c.stream.size());
        if (!c.stream.empty()) memcpy(buffer.memory.get(), c.stream.data(), c.stream.size());
        data_encoding_state state;
        data_decode_new(&state, buffer.memory.get(), int32_t(c.stream.size()));
        const char *string = data_decode_string(&state, c.maximum);
        if (c.decoded) {
            ASSERT_NE(string, nullptr);
            EXPECT_STREQ(string, c.decoded);
            // Only the text and its terminator are consumed: after "ab" the offset is 3 and the
            // 'z' is still unread.
            EXPECT_EQ(state.offset, int16_t(strlen(c.decoded) + 1));
        } else {
            EXPECT_EQ(string, nullptr);
            // Unlike a refused array, which has consumed its count, a refused string leaves the
            // offset where it was.
            EXPECT_EQ(state.offset, 0);
        }
    }
}

TEST(data_decoding, zero_records_give_their_address_and_too_many_give_null_without_moving)
{
    exact_buffer buffer(8);
    data_encoding_state state;
    data_decode_new(&state, buffer.memory.get(), 8);
    // Zero records consume nothing but give a non-null address, so null is left to mean failure.
    EXPECT_EQ(data_decode_structures(&state, 0, sizeof(sample_record), &sample_record_definition), buffer.memory.get());
    // Two records need 16 bytes and the buffer has 8; the negative count below is refused the same
    // way.
    EXPECT_EQ(data_decode_structures(&state, 2, sizeof(sample_record), &sample_record_definition), nullptr);
    EXPECT_EQ(data_decode_structures(&state, -1, sizeof(sample_record), &sample_record_definition), nullptr);
    EXPECT_EQ(state.offset, 0);
    // Works only because the refusals before it left the offset at 0: the one record takes the
    // whole buffer.
    EXPECT_EQ(data_decode_structures(&state, 1, sizeof(sample_record), &sample_record_definition), buffer.memory.get());
    EXPECT_EQ(state.offset, 8);
}

// Outside data can say anything: decoding arbitrary bytes must stay inside the buffer (the sanitizer build
// checks every read and write) and every result must lie inside it.
TEST(data_decoding, arbitrary_bytes_never_lead_outside_the_buffer)
{
    // A fixed seed gives the same bytes and calls on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // The unsigned arithmetic wraps at 32 bits by design. The upper half is returned because
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int round = 0; round < 2000; ++round) {
        size_t size = next() % 48;
        exact_buffer buffer(size);
        // Extra zeros make string terminators and small counts frequent; evenly spread bytes would
        // mostly give counts that are refused at once.
        for (size_t i = 0; i < size; ++i) buffer.memory[i] = byte(next() % 4 == 0 ? 0 : next());
        data_encoding_state state;
        data_decode_new(&state, buffer.memory.get(), int32_t(size));
        const byte *begin = buffer.memory.get();
        // Eight calls share one state, so later ones start at whatever offset the earlier ones
        // left, including the end of the buffer.
        for (int step = 0; step < 8; ++step) {
            const byte *result = nullptr;
            size_t result_size = 0;
            int16_t count = 0;
            switch (next() % 3) {
            case 0:
                result = static_cast<const byte *>(data_decode_array(&state, &count, int32_t(next() % 40),
                    sizeof(sample_record), &sample_record_definition));
                result_size = size_t(count) * sizeof(sample_record);
                break;
            case 1:
                result = reinterpret_cast<const byte *>(data_decode_string(&state, int32_t(next() % 40)));
                // strlen may run only on a non-null result; a string without its terminator inside
                // the buffer would make it read past the end.
                result_size = result ? strlen(reinterpret_cast<const char *>(result)) + 1 : 0;
                break;
            case 2:
                result = static_cast<const byte *>(data_decode_structures(&state, int32_t(next() % 3),
                    sizeof(sample_record), &sample_record_definition));
                break;
            }
            // Tested before the cast below, which would turn a negative offset into a huge
            // unsigned number.
            ASSERT_GE(state.offset, 0);
            ASSERT_LE(size_t(state.offset), size);
            if (result) {
                ASSERT_GE(result, begin);
                // Equality is allowed: a result may end exactly at the end of the buffer.
                ASSERT_LE(result + result_size, begin + size);
            }
        }
    }
}

TEST(data_encoding, a_buffer_beyond_sixteen_bit_offsets_is_used_only_as_far_as_they_reach)
{
    // 40000 bytes are more than a signed 16-bit offset can count, whose largest value is 32767.
    std::vector<byte> large(40000);
    data_encoding_state state;
    data_encode_new(&state, large.data(), int32_t(large.size()));
    EXPECT_EQ(state.buffer_size, MAXIMUM_DATA_ENCODING_BUFFER_SIZE);
    // The division rounds down to the whole records that fit, and one more is added. The request
    // would still fit into the 40000 bytes, so it is the reduced buffer_size that refuses it.
    std::vector<sample_record> records(MAXIMUM_DATA_ENCODING_BUFFER_SIZE / sizeof(sample_record) + 1);
    EXPECT_FALSE(data_encode_structures(&state, records.data(), int32_t(records.size()), sizeof(sample_record),
        &sample_record_definition));
    EXPECT_TRUE(data_encode_structures(&state, records.data(), int32_t(records.size() - 1), sizeof(sample_record),
        &sample_record_definition));
    // An offset that had overflowed its 16 bits would show up as negative.
    EXPECT_GT(state.offset, 0);
}

} // namespace
} // namespace vesk
