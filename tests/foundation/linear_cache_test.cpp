// linear_cache_test.cpp: the linear cache: capacities, sorted lookups, compaction, and the store file with its checks.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/linear_cache.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::read_file;
using test::temporary_working_folder;
using test::write_file;

// Checks a store that keeps keyed blocks in one data area with a table of headers beside it. A
// push appends a block, but lookups find it only after a sort; a lookup also marks the block, and
// compaction drops the unmarked ones and closes the gaps. The file tests send a store through
// lcache_write and lcache_read and then damage the file in many ways, each of which must end in an
// empty store. store_holder owns a store and disposes of it at the end of the scope, so a failed
// ASSERT that leaves the test early still releases it.
struct store_holder {
    explicit store_holder(linear_cache *store) : store(store) {}
    ~store_holder() { lcache_dispose(&store); }
    linear_cache *store;
};

// A block whose bytes all hold the fill value.
byte *push_filled(linear_cache *store, uint32_t key, uint32_t size, byte fill)
{
    // The high half of the key is fixed at 0, so these blocks are looked up by their low half
    // alone.
    byte *data = static_cast<byte *>(lcache_push(store, key, 0, size));
    // A refused push gives null, which is passed on to the caller untouched.
    if (data) memset(data, fill, size);
    return data;
}

TEST(linear_cache, a_store_holds_one_block_less_than_its_header_capacity)
{
    // Room for two headers means one usable block, so the second push below fails for lack of a
    // header although 92 of the 100 bytes are free.
    store_holder holder(lcache_new(2, 100));
    ASSERT_NE(holder.store, nullptr);
    byte *data = static_cast<byte *>(lcache_push(holder.store, 1, 0, 8));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, holder.store->data);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0) << "a new block is zeroed";
    // The mark shares one word with the block's size, so the size has to be masked before use.
    EXPECT_TRUE(holder.store->headers[0].dsam & LCACHE_BLOCK_MARKED_FLAG) << "a new block is marked";
    EXPECT_EQ(lcache_push(holder.store, 2, 0, 8), nullptr);
    // A refused push must leave the store as it was, with no half-made header.
    EXPECT_EQ(holder.store->header_count, 1u);
}

TEST(linear_cache, a_push_that_would_reach_the_data_capacity_is_refused)
{
    store_holder holder(lcache_new(8, 100));
    ASSERT_NE(lcache_push(holder.store, 1, 0, 60), nullptr);
    EXPECT_EQ(lcache_push(holder.store, 2, 0, 40), nullptr) << "60 + 40 reaches the capacity";
    // 60 + 39 = 99 stays below 100. One byte of the data area therefore always remains unused.
    EXPECT_NE(lcache_push(holder.store, 3, 0, 39), nullptr);
    EXPECT_EQ(holder.store->data_size, 99u);
}

TEST(linear_cache, lookups_find_only_keys_sorted_since_they_were_pushed)
{
    store_holder holder(lcache_new(8, 100));
    // The size equals the key, so the blocks lie at 0 (key 5), 5 (key 3) and 8 (key 9). The data
    // stays in push order whatever the sort does to the headers.
    for (uint32_t key : {5u, 3u, 9u}) ASSERT_NE(lcache_push(holder.store, key, 0, key), nullptr);
    EXPECT_EQ(lcache_lookup(holder.store, 3, 0, nullptr), nullptr) << "nothing is sorted yet";

    // Sorting reorders headers only, so key 3 comes first in the table while its data stays at
    // offset 5.
    lcache_sort(holder.store);
    uint32_t size = 0;
    byte *three = static_cast<byte *>(lcache_lookup(holder.store, 3, 0, &size));
    EXPECT_EQ(three, holder.store->data + 5) << "the block pushed second";
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(lcache_lookup(holder.store, 4, 0, nullptr), nullptr);
    EXPECT_EQ(lcache_lookup(holder.store, 3, 1, nullptr), nullptr) << "the high half is part of the key";

    // Pushed after the sort, key 1 lies in the unsorted tail. Lookups miss it until the next sort,
    // even though the block is in the store.
    ASSERT_NE(lcache_push(holder.store, 1, 0, 1), nullptr);
    EXPECT_EQ(lcache_lookup(holder.store, 1, 0, nullptr), nullptr);
    lcache_sort(holder.store);
    EXPECT_NE(lcache_lookup(holder.store, 1, 0, nullptr), nullptr);
}

TEST(linear_cache, keys_order_as_unsigned_64_bit_numbers)
{
    store_holder holder(lcache_new(8, 100));
    // Each pair is the low half, then the high half of a key: {0, 1} is 0x100000000. The key with
    // the top bit set would come first if keys were compared as signed numbers.
    const uint32_t keys[][2] = {{0xFFFFFFFFu, 0}, {0, 1}, {0, 0x80000000u}, {5, 0}};
    for (const auto &key : keys) ASSERT_NE(lcache_push(holder.store, key[0], key[1], 4), nullptr);
    lcache_sort(holder.store);
    const uint64_t expected[] = {5, 0xFFFFFFFFu, 0x100000000u, 0x8000000000000000u};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(holder.store->headers[i].key, expected[i]) << i;
    for (const auto &key : keys) EXPECT_NE(lcache_lookup(holder.store, key[0], key[1], nullptr), nullptr);
}

TEST(linear_cache, compaction_keeps_only_blocks_looked_up_since_unmarking)
{
    store_holder holder(lcache_new(8, 100));
    push_filled(holder.store, 7, 10, 0x11);
    push_filled(holder.store, 2, 20, 0x22);
    push_filled(holder.store, 4, 30, 0x44);
    lcache_sort(holder.store);
    // New blocks start out marked, so without this call the compaction would keep all three.
    lcache_unmark_all(holder.store);
    // This lookup is made for its side effect: it marks block 4 as the one to keep.
    ASSERT_NE(lcache_lookup(holder.store, 4, 0, nullptr), nullptr);

    // The result is the number of blocks removed, here keys 7 and 2.
    EXPECT_EQ(lcache_compact(holder.store), 2u);
    EXPECT_EQ(holder.store->header_count, 1u);
    EXPECT_EQ(holder.store->sorted_header_count, 1u);
    // Of 60 bytes the 30 of key 4 remain. They lay at offset 30 behind the two dropped blocks.
    EXPECT_EQ(holder.store->data_size, 30u);
    uint32_t size = 0;
    byte *data = static_cast<byte *>(lcache_lookup(holder.store, 4, 0, &size));
    ASSERT_EQ(data, holder.store->data) << "moved down to position 0";
    ASSERT_EQ(size, 30u);
    // Reads the bytes as well, because a header could point to the right place while the data had
    // not been moved.
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], 0x44) << i;
    EXPECT_EQ(lcache_compact(holder.store), 0u) << "a lookup marks, so the kept block stays";
}

TEST(linear_cache, compaction_closes_every_gap_and_keeps_each_blocks_bytes)
{
    store_holder holder(lcache_new(8, 100));
    // Keys 9 down to 5 get 3, 6, 9, 12 and 15 bytes, so after the sort the headers run opposite to
    // the data. A compaction that moved blocks down in header order could overwrite one it had yet
    // to move.
    for (uint32_t key = 1; key <= 5; ++key) push_filled(holder.store, 10 - key, key * 3, byte(key));
    lcache_sort(holder.store);
    lcache_unmark_all(holder.store);
    for (uint32_t key : {9u, 7u, 5u}) lcache_lookup(holder.store, key, 0, nullptr); // fills 1, 3 and 5

    EXPECT_EQ(lcache_compact(holder.store), 2u);
    // The dropped blocks leave two separate gaps, of 6 and 12 bytes. Of 45 bytes 27 remain.
    EXPECT_EQ(holder.store->data_size, 3u + 9u + 15u);
    for (uint32_t fill : {1u, 3u, 5u}) {
        uint32_t size = 0;
        // The key is worked back from the fill value, so each block is checked for its own bytes
        // and not just for some kept block's.
        byte *data = static_cast<byte *>(lcache_lookup(holder.store, 10 - fill, 0, &size));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(size, fill * 3);
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], fill);
    }
}

TEST(linear_cache, pop_removes_the_last_block_and_gives_its_room_back)
{
    store_holder holder(lcache_new(8, 100));
    lcache_push(holder.store, 1, 0, 10);
    lcache_push(holder.store, 2, 0, 20);
    // The result is the size of the removed block.
    EXPECT_EQ(lcache_pop(holder.store), 20u);
    EXPECT_EQ(holder.store->header_count, 1u);
    EXPECT_EQ(holder.store->data_size, 10u);
    // The popped block was the last in the data too, so its 20 bytes are free again and the new
    // block starts where it did, at 10.
    EXPECT_EQ(lcache_push(holder.store, 3, 0, 30), holder.store->data + 10);
}

TEST(linear_cache, pop_after_a_compaction_never_cuts_another_blocks_data)
{
    store_holder holder(lcache_new(8, 100));
    push_filled(holder.store, 9, 10, 0x99); // the last header after sorting, at position 0
    push_filled(holder.store, 1, 20, 0x11);
    // Both blocks are still marked, so nothing is removed. The call matters because it sorts the
    // headers: key 9 becomes the last one although its data lies first.
    EXPECT_EQ(lcache_compact(holder.store), 0u);
    // Pop goes by header order, so it takes key 9 with its 10 bytes at the front of the data.
    EXPECT_EQ(lcache_pop(holder.store), 10u);
    // The popped header was a sorted one, so the sorted count has to fall with the total or
    // lookups would search past the end.
    EXPECT_EQ(holder.store->sorted_header_count, holder.store->header_count);
    EXPECT_EQ(holder.store->data_size, 30u) << "the popped block's bytes stay as a gap";
    uint32_t size = 0;
    byte *data = static_cast<byte *>(lcache_lookup(holder.store, 1, 0, &size));
    ASSERT_NE(data, nullptr);
    // Checks the last byte of key 1, at offset 29. Lowering the data size by 10 would have given
    // those bytes to the next push.
    EXPECT_EQ(data[size - 1], 0x11);
    // No block is removed, so the result is 0, yet the data still moves down.
    EXPECT_EQ(lcache_compact(holder.store), 0u);
    EXPECT_EQ(holder.store->data_size, 20u) << "the next compaction closes it";
}

TEST(linear_cache, get_blocks_gives_the_first_blocks_in_header_order)
{
    store_holder holder(lcache_new(8, 100));
    // The blocks lie at 0, 4 and 8 in push order, while the sorted headers run 3, 5, 9.
    for (uint32_t key : {5u, 3u, 9u}) lcache_push(holder.store, key, 0, 4);
    lcache_sort(holder.store);
    void *addresses[2] = {};
    uint32_t count = 0;
    // The array has room for two addresses, so the limit of 2 keeps the third block from being
    // written past its end.
    EXPECT_EQ(lcache_get_blocks(holder.store, addresses, &count, 2), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(addresses[0], holder.store->data + 4) << "key 3";
    EXPECT_EQ(addresses[1], holder.store->data + 0) << "key 5";
}

/* ---------- the store file */

constexpr char STORE_NAME[] = "test store";
// Given to both the write and the read. A file written under another number is treated like a
// damaged one.
constexpr int32_t STORE_VERSION = 3;
// The cache functions take the bare name and use the tags folder themselves, while the helpers
// here need the full path.
const std::string STORE_PATH = std::string("tags/") + STORE_NAME;

class linear_cache_file : public ::testing::Test {
protected:
    // The working folder starts without a tags folder, and the store files go there. The folder
    // member is already in place when SetUp runs.
    void SetUp() override { ASSERT_EQ(mkdir("tags", 0777), 0); }

    // Writes a store of three blocks, two of them sorted, the third pushed after the sort.
    void write_sample_store()
    {
        // The data order is key 5 at 0, key 3 at 10 and key 9 at 30. The write sorts, so the file
        // lists the headers as 3, 5, 9, and the damage cases below count on that: the first header
        // is key 3, with 20 bytes at offset 10.
        store_holder holder(lcache_new(8, 100));
        push_filled(holder.store, 5, 10, 0x55);
        push_filled(holder.store, 3, 20, 0x33);
        push_filled(holder.store, 9, 5, 0x99);
        ASSERT_TRUE(lcache_write(holder.store, STORE_NAME, STORE_VERSION));
    }

    temporary_working_folder folder;
};

TEST_F(linear_cache_file, a_written_store_reads_back_equal_and_unmarked)
{
    store_holder written(lcache_new(8, 100));
    push_filled(written.store, 5, 10, 0x55);
    push_filled(written.store, 3, 20, 0x33);
    // Covers two edge cases at once: a key with a high half, and a block with no data.
    lcache_push(written.store, 0xABCD, 0x1234, 0);
    ASSERT_TRUE(lcache_write(written.store, STORE_NAME, STORE_VERSION));
    // The sort happens in the store in memory and not just in the file, so the headers of both
    // stores can be compared index by index.
    EXPECT_EQ(written.store->sorted_header_count, 3u) << "writing sorts";
    // A fixed part of 36 bytes, 16 for each of the three headers, then the 30 bytes of data: 114
    // in all.
    EXPECT_EQ(read_file(STORE_PATH).size(), 36u + 3 * 16 + 30);
    EXPECT_EQ(read_file(STORE_PATH).substr(4, 4), "gwad");

    store_holder read(lcache_read(8, 100, STORE_NAME, STORE_VERSION));
    ASSERT_NE(read.store, nullptr);
    ASSERT_EQ(read.store->header_count, 3u);
    EXPECT_EQ(read.store->sorted_header_count, 3u);
    EXPECT_EQ(read.store->data_size, 30u);
    EXPECT_EQ(read.store->header_capacity, 8u);
    EXPECT_EQ(memcmp(read.store->data, written.store->data, 30), 0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.store->headers[i].key, written.store->headers[i].key);
        EXPECT_EQ(read.store->headers[i].data_offset, written.store->headers[i].data_offset);
        // Marks are not carried through the file, so only the size bits may match. After a read, a
        // block has to be looked up before a compaction will keep it.
        EXPECT_EQ(read.store->headers[i].dsam, written.store->headers[i].dsam & LCACHE_BLOCK_SIZE_MASK);
    }
    // Starts at 1 so that the expected 0 must have been set by the lookup. An empty block still
    // has an address, which tells it from a missing key.
    uint32_t size = 1;
    EXPECT_NE(lcache_lookup(read.store, 0xABCD, 0x1234, &size), nullptr);
    EXPECT_EQ(size, 0u);
    // Reading deletes a file that it rejects, so a good one must still be there afterwards.
    EXPECT_TRUE(test::file_exists(STORE_PATH));
}

TEST_F(linear_cache_file, a_missing_file_gives_an_empty_store)
{
    store_holder read(lcache_read(8, 100, STORE_NAME, STORE_VERSION));
    // A missing file is no failure: the caller gets a usable store with the capacities it asked
    // for.
    ASSERT_NE(read.store, nullptr);
    EXPECT_EQ(read.store->header_count, 0u);
    EXPECT_EQ(read.store->data_capacity, 100u);
}

TEST_F(linear_cache_file, a_rewrite_replaces_a_longer_file)
{
    write_sample_store();
    store_holder small(lcache_new(8, 100));
    lcache_push(small.store, 1, 0, 2);
    ASSERT_TRUE(lcache_write(small.store, STORE_NAME, STORE_VERSION));
    // 54 bytes replace the 119 of the sample. A leftover tail would count as trailing bytes and
    // make the next read reject the file.
    EXPECT_EQ(read_file(STORE_PATH).size(), 36u + 16 + 2);
}

void put_word(std::string &bytes, size_t offset, uint32_t value)
{
    // Copies the word in the machine's own byte order. memcpy works at any offset, but four bytes
    // must exist from there on.
    memcpy(&bytes[offset], &value, sizeof(value));
}

struct damaged_store_case {
    const char *damage;
    // The capacities and the version are those given to the read. The sample is written with 8
    // headers and 100 bytes each time.
    uint32_t header_capacity;
    uint32_t data_capacity;
    int32_t version;
    std::function<void(std::string &)> change;
};

TEST_F(linear_cache_file, a_damaged_or_foreign_store_file_is_deleted_and_an_empty_store_given)
{
    // The header count is at byte 16, the data size at 24 and the sorted count at 32. Headers
    // follow from 36, 16 bytes apart, with the key at 0, the data offset at 8 and the size at 12.
    // Capacities of 3 headers or 35 bytes exactly fit the sample and are still refused, as a push
    // would be. A data size of 0xFFFFFFF0 plus the 84 bytes before the data would wrap to 68 in 32
    // bits. Moving key 3 to offset 5 makes it overlap key 5 at 0 to 9.
    const damaged_store_case cases[] = {
        {"another version", 8, 100, STORE_VERSION + 1, [](std::string &) {}},
        {"another magic", 8, 100, STORE_VERSION, [](std::string &b) { b[4] = 'x'; }},
        {"more headers than the capacity", 2, 100, STORE_VERSION, [](std::string &) {}},
        {"as many headers as the capacity", 3, 100, STORE_VERSION, [](std::string &) {}},
        {"more data than the capacity", 8, 35, STORE_VERSION, [](std::string &) {}},
        {"truncated in the data", 8, 100, STORE_VERSION, [](std::string &b) { b.resize(b.size() - 1); }},
        {"truncated in the headers", 8, 100, STORE_VERSION, [](std::string &b) { b.resize(40); }},
        {"truncated in the header", 8, 100, STORE_VERSION, [](std::string &b) { b.resize(6); }},
        {"trailing bytes", 8, 100, STORE_VERSION, [](std::string &b) { b += "x"; }},
        {"a count beyond the file", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 16, 5); }},
        {"a huge count", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 16, 0xFFFFFFF0u); }},
        {"a huge data size", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 24, 0xFFFFFFF0u); }},
        {"more sorted headers than headers", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 32, 4); }},
        {"a block beyond the data", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 36 + 8, 30); }},
        {"a block size beyond the data", 8, 100, STORE_VERSION,
            [](std::string &b) { put_word(b, 36 + 12, 0x7FFFFFFFu); }},
        {"sorted headers out of order", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 36, 0xFFFFu); }},
        {"blocks that share bytes", 8, 100, STORE_VERSION, [](std::string &b) { put_word(b, 36 + 8, 5); }},
        // Compacting this one once wrote past the allocation.
        {"every block at offset 0", 8, 100, STORE_VERSION,
            [](std::string &b) {
                // Overwrites the offset words at bytes 44, 60 and 76.
                for (size_t header = 0; header < 3; ++header) put_word(b, 36 + 16 * header + 8, 0);
            }},
    };
    for (const damaged_store_case &c : cases) {
        SCOPED_TRACE(c.damage);
        // Written afresh for each case, because the read before it deleted the file.
        write_sample_store();
        std::string bytes = read_file(STORE_PATH);
        // Guards the layout that the offsets above rely on: 36 + 48 + 35 = 119 bytes. If the
        // format changes, this fails before the cases start changing the wrong words.
        ASSERT_EQ(bytes.size(), 36u + 3 * 16 + 35);
        c.change(bytes);
        write_file(STORE_PATH, bytes);

        store_holder read(lcache_read(c.header_capacity, c.data_capacity, STORE_NAME, c.version));
        ASSERT_NE(read.store, nullptr);
        EXPECT_EQ(read.store->header_count, 0u);
        EXPECT_EQ(read.store->sorted_header_count, 0u);
        EXPECT_EQ(read.store->data_size, 0u);
        // The empty store takes its capacity from the call and nothing from the rejected file.
        EXPECT_EQ(read.store->header_capacity, c.header_capacity);
        // Key 3 was in the sample, so finding it would mean that part of the bad file had been
        // kept.
        EXPECT_EQ(lcache_lookup(read.store, 3, 0, nullptr), nullptr);
        EXPECT_FALSE(test::file_exists(STORE_PATH));
    }
}

TEST_F(linear_cache_file, the_unsorted_tail_of_a_file_stays_unsorted)
{
    // Written stores are always sorted, so make one with an unsorted tail by hand: sorted count 1 of 3.
    write_sample_store();
    std::string bytes = read_file(STORE_PATH);
    // Lowers the sorted count from 3 to 1, leaving key 3 as the sorted part and keys 5 and 9 as
    // the tail. The file is still valid, as the count doesn't exceed the number of headers.
    put_word(bytes, 32, 1);
    write_file(STORE_PATH, bytes);
    store_holder read(lcache_read(8, 100, STORE_NAME, STORE_VERSION));
    ASSERT_EQ(read.store->header_count, 3u);
    EXPECT_NE(lcache_lookup(read.store, 3, 0, nullptr), nullptr);
    // The headers happen to be in order, but a lookup goes by the sorted count, so key 9 is not
    // found until the sort below.
    EXPECT_EQ(lcache_lookup(read.store, 9, 0, nullptr), nullptr);
    lcache_sort(read.store);
    EXPECT_NE(lcache_lookup(read.store, 9, 0, nullptr), nullptr);
}

} // namespace
} // namespace vesk
