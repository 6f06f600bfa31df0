// lra_cache_test.cpp: the least-recently-allocated ring: placement, eviction around locked blocks, flushing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lra_cache.h"

namespace vesk {
namespace {

// Owners of blocks, with the default procedures: each pointer is set on allocation and nulled on eviction.
struct owners {
    void *pointer[8] = {};
};

// Disposing in the destructor frees the cache even when a failed ASSERT leaves the test early. A
// holder must not be copied, since both copies would dispose the same cache.
struct cache_holder {
    explicit cache_holder(int32_t size) : cache(lra_new("test", size, nullptr, nullptr, nullptr)) {}
    ~cache_holder() { lra_dispose(cache); }
    lra_cache *cache;
};

TEST(lra_cache, a_fourth_block_evicts_the_first_and_takes_its_place)
{
    // Three blocks of 300 bytes take 900 of the 1000 and leave at most 100, so a fourth can only
    // go in by evicting.
    cache_holder holder(1000);
    owners owner;
    for (int i = 0; i < 3; ++i) {
        // Starts as the opposite of the expected answer, here and before the fourth block, so the
        // check passes only if lra_allocate writes the flag.
        boolean purged = true;
        ASSERT_NE(lra_allocate(holder.cache, 300, &owner.pointer[i], &purged), nullptr);
        EXPECT_FALSE(purged);
        EXPECT_NE(owner.pointer[i], nullptr);
    }
    EXPECT_FALSE(lra_full(holder.cache));
    // Kept aside because the eviction sets owner.pointer[0] to null.
    void *first = owner.pointer[0];

    boolean purged = false;
    void *fourth = lra_allocate(holder.cache, 300, &owner.pointer[3], &purged);
    EXPECT_TRUE(purged);
    EXPECT_EQ(fourth, first);
    EXPECT_EQ(owner.pointer[3], fourth);
    EXPECT_EQ(owner.pointer[0], nullptr) << "the default purge forgets the owner's pointer";
    EXPECT_NE(owner.pointer[1], nullptr);
    EXPECT_TRUE(lra_full(holder.cache));
}

TEST(lra_cache, a_locked_first_block_sends_the_fourth_after_it_evicting_the_second)
{
    cache_holder holder(1000);
    owners owner;
    for (int i = 0; i < 3; ++i) lra_allocate(holder.cache, 300, &owner.pointer[i], nullptr);
    void *second = owner.pointer[1];
    // The first block is the next to be evicted; locking it moves the search on to the second.
    lra_lock(holder.cache, owner.pointer[0]);

    void *fourth = lra_allocate(holder.cache, 300, &owner.pointer[3], nullptr);
    EXPECT_EQ(fourth, second);
    EXPECT_NE(owner.pointer[0], nullptr);
    EXPECT_EQ(owner.pointer[1], nullptr);
    EXPECT_NE(owner.pointer[2], nullptr);

    // With everything in the way locked the block has nowhere to go.
    lra_lock(holder.cache, owner.pointer[2]);
    lra_lock(holder.cache, owner.pointer[3]);
    EXPECT_EQ(lra_allocate(holder.cache, 300, &owner.pointer[4], nullptr), nullptr);
    // A failed allocation must leave the owner's pointer alone. The cache stays usable too:
    // unlocking one block lets the same request through.
    EXPECT_EQ(owner.pointer[4], nullptr);
    lra_unlock(holder.cache, owner.pointer[2]);
    EXPECT_NE(lra_allocate(holder.cache, 300, &owner.pointer[4], nullptr), nullptr);
    EXPECT_EQ(owner.pointer[2], nullptr);
}

TEST(lra_cache, requests_larger_than_the_buffer_give_null)
{
    cache_holder holder(1000);
    void *pointer = nullptr;
    // A request for exactly the buffer's size fails because the block's own header needs room as
    // well; 900 leaves up to 100 bytes for it.
    EXPECT_EQ(lra_allocate(holder.cache, 1000, &pointer, nullptr), nullptr);
    EXPECT_EQ(lra_allocate(holder.cache, -1, &pointer, nullptr), nullptr);
    EXPECT_NE(lra_allocate(holder.cache, 900, &pointer, nullptr), nullptr);
}

// Procedures of the owner's own, which record what they are told.
std::vector<std::string> events;
// Here user_data is a label to record, not the address of an owner's pointer, so nothing is set or
// nulled as with the default procedures.
void note_new_block(void *user_data, void *)
{
    events.push_back(std::string("new ") + static_cast<const char *>(user_data));
}
void note_purge_block(void *user_data)
{
    events.push_back(std::string("purge ") + static_cast<const char *>(user_data));
}

TEST(lra_cache, freeing_and_flushing_tell_the_owner_once_and_restart_at_the_buffer)
{
    // The list is shared by the whole file, so entries from an earlier run in the same process
    // have to go first.
    events.clear();
    lra_cache *cache = lra_new("own procs", 400, note_new_block, note_purge_block, nullptr);
    char a[] = "a", b[] = "b", c[] = "c";
    void *first = lra_allocate(cache, 100, a, nullptr);
    void *second = lra_allocate(cache, 100, b, nullptr);
    lra_free(cache, second);
    // The second free of the same block must do nothing: "purge b" appears only once in the events
    // below, ahead of the flush's "purge a".
    lra_free(cache, second);
    lra_flush(cache);
    void *third = lra_allocate(cache, 100, c, nullptr);
    EXPECT_EQ(third, first) << "after a flush the next block goes to the start";
    EXPECT_EQ(events, (std::vector<std::string>{"new a", "new b", "purge b", "purge a", "new c"}));

    // True records a hit and false a miss, so one hit and two misses give 2 misses out of 3
    // accesses. The -1 values show that the call fills in its results.
    float misses = -1, accesses = -1;
    int32_t size = 0;
    lra_record_access(cache, true);
    lra_record_access(cache, false);
    lra_record_access(cache, false);
    lra_get_access_record(cache, &misses, &accesses, &size);
    EXPECT_EQ(misses, 2.0f);
    EXPECT_EQ(accesses, 3.0f);
    EXPECT_EQ(size, 400);
    lra_dispose(cache);
}

TEST(lra_cache, blocks_come_round_the_ring_over_a_caller_buffer)
{
    // The cache puts its blocks straight into this memory, so it has to outlive the cache. A plain
    // byte array has no alignment beyond one byte, hence the alignas.
    alignas(8) static byte buffer[512];
    lra_cache *cache = lra_new("given buffer", sizeof(buffer), nullptr, nullptr, buffer);
    ASSERT_NE(cache, nullptr);
    owners owner;
    // Blocks of varying size, several times round: every live block stays inside the buffer, none overlap.
    const int32_t sizes[] = {40, 120, 8, 200, 64, 16, 150, 30};
    for (int round = 0; round < 20; ++round) {
        int slot = round % 8;
        // The sizes add up to 628 bytes, more than the buffer's 512, so some owners lose their
        // blocks to eviction. Their pointers are null by then, and only a block still live is
        // freed by hand before its slot is used again.
        if (owner.pointer[slot]) lra_free(cache, owner.pointer[slot]);
        void *data = lra_allocate(cache, sizes[slot], &owner.pointer[slot], nullptr);
        ASSERT_NE(data, nullptr);
        for (int i = 0; i < 8; ++i) {
            if (!owner.pointer[i]) continue;
            byte *begin = static_cast<byte *>(owner.pointer[i]);
            ASSERT_GE(begin, buffer);
            ASSERT_LE(begin + sizes[i], buffer + sizeof(buffer));
            for (int j = 0; j < 8; ++j) {
                if (j == i || !owner.pointer[j]) continue;
                byte *other = static_cast<byte *>(owner.pointer[j]);
                // Two ranges are apart when one ends at or before the start of the other; touching
                // is allowed, so a 40-byte block at 0 and another at 40 pass.
                ASSERT_TRUE(begin + sizes[i] <= other || other + sizes[j] <= begin) << i << " overlaps " << j;
            }
        }
    }
    lra_dispose(cache);
}

} // namespace
} // namespace vesk
