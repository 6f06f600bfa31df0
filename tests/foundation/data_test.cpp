// data_test.cpp: fixed data arrays (handles, identifiers, counts, compression, permutation, import) and CRC-32.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/data.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// Takes fixed-size record tables through creation, lookup, deletion, reordering, import and
// damage, then checks the CRC function against known results. The table tests work on a
// test_table, which allocates the array, makes it valid and frees it again; fill() stores a
// running number in each record, so a record can be recognized after it has moved. A handle joins
// a slot number with the identifier of the record, which is how a lookup tells a record from a
// later one in the same slot. Where a call must be refused, a log capture is opened before it and
// the message is checked too.
struct test_datum {
    int16_t identifier;
    int16_t value;
    int32_t other;
};

// A valid table of test records, freed at the end of the test.
struct test_table {
    explicit test_table(int16_t maximum_count) : data(data_new("test", maximum_count, sizeof(test_datum)))
    {
        // Required before the first datum_new: a table that is not valid gives NONE, as the test
        // of damaged tables shows.
        data_make_valid(data);
    }
    ~test_table() { data_dispose(data); }
    // Takes a full handle or a bare slot number, and gives null for a stale handle, a free slot or
    // NONE.
    test_datum *get(int32_t handle) const { return static_cast<test_datum *>(datum_try_and_get(data, handle)); }
    // Fills slots 0 to count - 1, their values the slot numbers.
    std::vector<int32_t> fill(int count) const
    {
        // The table needs count free slots: on a full one datum_new gives NONE and get() of that
        // is null. The numbers match the slots only when the table starts out empty.
        std::vector<int32_t> handles;
        for (int i = 0; i < count; ++i) {
            handles.push_back(datum_new(data));
            get(handles.back())->value = int16_t(i);
        }
        return handles;
    }
    data_array *data;
};

// With a single slot, each new record reuses it and only the identifier can differ. The
// identifiers 0x8000 to 0xFFFF have their top bit set, so a live record does not get the
// identifier 0.
TEST(data_array, identifiers_run_from_0x8000_and_wrap_after_32768_records)
{
    test_table table(1);
    for (int32_t n = 0; n < 32768; ++n) {
        int32_t handle = datum_new(table.data);
        ASSERT_EQ(DATUM_HANDLE_TO_ABSOLUTE_INDEX(handle), 0);
        // The identifier is a signed 16-bit number, so 0x8000 would compare as -32768 without the
        // cast.
        ASSERT_EQ(uint16_t(DATUM_HANDLE_TO_IDENTIFIER(handle)), 0x8000 + n);
        datum_delete(table.data, handle);
    }
    // Record 32769 follows the one with 0xFFFF and starts again at 0x8000.
    int32_t wrapped = datum_new(table.data);
    EXPECT_EQ(uint16_t(DATUM_HANDLE_TO_IDENTIFIER(wrapped)), 0x8000);

    // Emptying the table also restarts the numbering, although a record has been made since the
    // wrap.
    data_delete_all(table.data);
    EXPECT_EQ(uint16_t(table.data->next_identifier), 0x8000);
}

TEST(data_array, new_records_are_cleared_and_a_full_table_gives_none)
{
    test_table table(3);
    std::vector<int32_t> handles = table.fill(3);
    EXPECT_EQ(datum_new(table.data), NONE);
    datum_delete(table.data, handles[1]);
    table.get(handles[0])->other = 0;
    // Dirties the freed slot 1 behind its 2-byte identifier, which is left alone. If datum_new did
    // not clear the record, 0x5A bytes would show in value and other.
    std::memset(reinterpret_cast<byte *>(table.data->data) + sizeof(test_datum) + 2, 0x5A, sizeof(test_datum) - 2);
    int32_t reused = datum_new(table.data);
    ASSERT_EQ(DATUM_HANDLE_TO_ABSOLUTE_INDEX(reused), 1);
    EXPECT_EQ(table.get(reused)->value, 0);
    EXPECT_EQ(table.get(reused)->other, 0);
    // Three filled, one deleted, one made again.
    EXPECT_EQ(table.data->total_count, 3);
}

TEST(data_array, a_stale_handle_gives_null_and_the_bare_slot_gives_the_new_record)
{
    test_table table(4);
    int32_t old_handle = table.fill(1)[0];
    datum_delete(table.data, old_handle);
    EXPECT_EQ(table.get(old_handle), nullptr);
    int32_t new_handle = datum_new(table.data);
    // The slot is the same, so only the identifier half separates the two handles in the checks
    // below.
    ASSERT_EQ(DATUM_HANDLE_TO_ABSOLUTE_INDEX(new_handle), DATUM_HANDLE_TO_ABSOLUTE_INDEX(old_handle));

    EXPECT_EQ(table.get(old_handle), nullptr);
    EXPECT_NE(table.get(new_handle), nullptr);
    // A bare slot number has 0 in its identifier half, and the lookup then accepts whichever
    // record is in the slot.
    EXPECT_EQ(table.get(DATUM_HANDLE_TO_ABSOLUTE_INDEX(old_handle)), table.get(new_handle));
    EXPECT_EQ(table.get(NONE), nullptr);
    EXPECT_EQ(table.get(2), nullptr) << "a free slot";

    test::log_capture log;
    // Slot 4 is one past the end of a table of four. The message shows how a handle is put
    // together: identifier 0x8000 in the upper half, slot 4 in the lower.
    EXPECT_EQ(table.get(BUILD_DATUM_HANDLE(4, int16_t(0x8000))), nullptr);
    EXPECT_TRUE(log.contains("test index #4 (0x80000004) not in [0,#4)")) << log.text();
    // datum_get gives null for a stale handle and reports it as well.
    EXPECT_EQ(datum_get(table.data, old_handle), nullptr);
    EXPECT_TRUE(log.contains("is unused or changed")) << log.text();
}

TEST(data_array, deleting_keeps_the_counts_and_the_free_search_point)
{
    // count is one more than the highest slot in use, so it includes holes; total_count is the
    // number of records.
    struct delete_case {
        const char *what;
        int filled;
        std::vector<int> deleted; // slots, in order
        int16_t count;
        int16_t total_count;
        int16_t first_free;
        int16_t next_slot; // where datum_new goes next
    };
    // Take slots 3, 4, 5 deleted from six: the first two leave count at 6, and deleting 5 then
    // lowers it past the free slots below to 3. Deleting only 2 leaves a hole, so count stays 6
    // and total_count becomes 5. After 4 and 1 the search point is the lower hole, 1.
    const delete_case cases[] = {
        {"the last counted slot with two free below lowers count by three", 6, {3, 4, 5}, 3, 3, 3, 3},
        {"the last slot, two free below it", 6, {4, 3, 5}, 3, 3, 3, 3},
        {"a middle slot leaves the count", 6, {2}, 6, 5, 2, 2},
        {"the only record empties the table", 1, {0}, 0, 0, 0, 0},
        {"two holes: the lower is refilled first", 6, {4, 1}, 6, 4, 1, 1},
    };
    for (const delete_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_table table(8);
        std::vector<int32_t> handles = table.fill(c.filled);
        for (int slot : c.deleted) datum_delete(table.data, handles[slot]);
        EXPECT_EQ(table.data->count, c.count);
        EXPECT_EQ(table.data->total_count, c.total_count);
        EXPECT_EQ(table.data->first_free_absolute_index, c.first_free);
        // Comes last because making a record changes the numbers checked above.
        EXPECT_EQ(DATUM_HANDLE_TO_ABSOLUTE_INDEX(datum_new(table.data)), c.next_slot);
    }

    test_table table(2);
    int32_t handle = table.fill(1)[0];
    datum_delete(table.data, handle);
    test::log_capture log;
    datum_delete(table.data, handle);
    EXPECT_EQ(table.data->total_count, 0) << "deleting twice changes nothing";
    EXPECT_TRUE(log.contains("is unused or changed")) << log.text();
}

TEST(data_array, compressing_moves_records_to_the_front_with_their_identifiers)
{
    test_table table(6);
    std::vector<int32_t> handles = table.fill(6);
    // Slots 1 and 4 remain, and compressing moves them to 0 and 1 in that order.
    for (int slot : {0, 2, 3, 5}) datum_delete(table.data, handles[slot]);
    data_compress(table.data);
    EXPECT_EQ(table.data->count, 2);
    EXPECT_EQ(table.data->total_count, 2);
    EXPECT_EQ(table.data->first_free_absolute_index, 2);
    EXPECT_EQ(table.get(0)->value, 1);
    EXPECT_EQ(table.get(0)->identifier, DATUM_HANDLE_TO_IDENTIFIER(handles[1]));
    EXPECT_EQ(table.get(1)->value, 4);
    EXPECT_EQ(table.get(1)->identifier, DATUM_HANDLE_TO_IDENTIFIER(handles[4]));
    // Slot 1 is in use again, but by the record that came from slot 4, so the identifier in the
    // old handle no longer matches.
    EXPECT_EQ(table.get(handles[1]), nullptr) << "older handles no longer name the moved records";
    EXPECT_EQ(table.get(2), nullptr);
    EXPECT_EQ(table.get(4), nullptr);
}

static int compare_values_descending(const void *a, const void *b)
{
    // Taking a from b puts larger values first. The 16-bit operands are widened to int, so the
    // difference cannot overflow.
    return static_cast<const test_datum *>(b)->value - static_cast<const test_datum *>(a)->value;
}

TEST(data_array, sorting_closes_the_gaps_then_orders_the_records_with_their_identifiers)
{
    test_table table(6);
    std::vector<int32_t> handles = table.fill(6);
    for (int slot : {1, 4}) datum_delete(table.data, handles[slot]);
    data_sort(table.data, compare_values_descending);
    ASSERT_EQ(table.data->count, 4);
    const int16_t expected_values[] = {5, 3, 2, 0};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(table.get(slot)->value, expected_values[slot]) << slot;
        // fill() gave each record its slot number as value, so the expected value is also the
        // index of its first handle.
        EXPECT_EQ(table.get(slot)->identifier, DATUM_HANDLE_TO_IDENTIFIER(handles[expected_values[slot]])) << slot;
    }
}

TEST(data_array, permuting_rebuilds_the_table_in_the_given_order)
{
    test_table table(6);
    std::vector<int32_t> handles = table.fill(5);
    // Entry i names the old slot that moves to slot i: the records 3, 0 and 4 end up in 0, 1 and
    // 2. Slots 1 and 2 are not named, so their records are dropped.
    const int16_t order[] = {3, 0, 4};
    data_permute_and_compress(table.data, order, 3);
    EXPECT_EQ(table.data->count, 3);
    EXPECT_EQ(table.data->total_count, 3);
    EXPECT_EQ(table.data->first_free_absolute_index, 3);
    EXPECT_EQ(table.get(0)->value, 3);
    EXPECT_EQ(table.get(1)->value, 0);
    EXPECT_EQ(table.get(2)->value, 4);
    EXPECT_EQ(table.get(0)->identifier, DATUM_HANDLE_TO_IDENTIFIER(handles[3]));
    EXPECT_EQ(table.get(3), nullptr);
    EXPECT_EQ(table.get(4), nullptr);

    test::log_capture log;
    // 9 is beyond the six slots, and one such entry refuses the whole list.
    const int16_t outside[] = {0, 9};
    data_permute_and_compress(table.data, outside, 2);
    EXPECT_TRUE(log.contains("source_index>=0")) << log.text();
    EXPECT_EQ(table.get(0)->value, 3) << "a bad slot list changes nothing";
}

TEST(data_array, processing_visits_every_record_even_while_they_are_deleted)
{
    test_table table(8);
    std::vector<int32_t> handles = table.fill(6);
    datum_delete(table.data, handles[2]);
    // Static because the callback is passed as a plain function and can capture nothing; it is
    // cleared so that a repeated test starts empty.
    static std::vector<int16_t> visited;
    visited.clear();
    data_process_extant(table.data, [](data_array *data, int32_t handle) {
        // The value is read before the delete, after which the handle would give null.
        visited.push_back(static_cast<test_datum *>(datum_try_and_get(data, handle))->value);
        datum_delete(data, handle);
    });
    EXPECT_EQ(visited, (std::vector<int16_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(table.data->count, 0);

    handles = table.fill(4);
    datum_delete(table.data, handles[1]);
    std::vector<int16_t> walked;
    // position and handle carry the walk from call to call and must start as 0 and NONE; null ends
    // it.
    int16_t position = 0;
    int32_t handle = NONE;
    while (auto *record = static_cast<test_datum *>(data_next_datum(table.data, &position, &handle))) {
        walked.push_back(record->value);
        EXPECT_EQ(table.get(handle), record);
    }
    EXPECT_EQ(walked, (std::vector<int16_t>{0, 2, 3}));
}

TEST(data_array, importing_keeps_stored_identifiers_and_drops_what_does_not_fit)
{
    test_table table(3);
    // Takes slot 0, so the stored records go to slots 1 and 2 and the third finds no room.
    table.fill(1);
    const test_datum stored[] = {{int16_t(0x9001), 11, 1}, {0, 12, 2}, {int16_t(0xA000), 13, 3}};
    data_import(table.data, stored, 3);
    EXPECT_EQ(table.data->total_count, 3);
    EXPECT_EQ(table.get(BUILD_DATUM_HANDLE(1, int16_t(0x9001)))->value, 11);
    test_datum *unnamed = table.get(2);
    ASSERT_NE(unnamed, nullptr) << "a stored identifier of 0 keeps the one the slot was given";
    EXPECT_EQ(unnamed->value, 12);
    EXPECT_NE(unnamed->identifier, 0);
}

TEST(data_array, a_damaged_table_is_reported_and_left_alone)
{
    test_table table(2);
    test::log_capture log;
    table.data->signature = 0;
    EXPECT_EQ(datum_new(table.data), NONE);
    EXPECT_FALSE(data_verify(nullptr));
    EXPECT_TRUE(log.contains("halt: test data array is bad or not allocated")) << log.text();
    EXPECT_TRUE(log.contains("halt: ? data array is bad or not allocated")) << log.text();
    // Restored so that the checks below meet a table whose only defect is the valid flag, and so
    // that it can be freed as usual.
    table.data->signature = DATA_ARRAY_SIGNATURE;

    data_make_invalid(table.data);
    EXPECT_EQ(datum_new(table.data), NONE);
    EXPECT_TRUE(log.contains("assert: data->valid")) << log.text();
}

TEST(calculate_data_crc, gives_the_standard_check_values)
{
    // std::string keeps its own length, which the input of 32 zero bytes needs: as a C string it
    // would end at once.
    struct crc_case {
        std::string text;
        uint32_t crc;
    };
    // The first row is the usual check value of CRC-32, the checksum of the digits 1 to 9.
    const crc_case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
    };
    for (const crc_case &c : cases) {
        EXPECT_EQ(calculate_data_crc(c.text.data(), int32_t(c.text.size())), c.crc) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace vesk
