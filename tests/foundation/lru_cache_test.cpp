// lru_cache_test.cpp: the least-recently-used cache: which block goes, locks, flushing.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/lru_cache.h"

namespace vesk {
namespace {

// Exercises a cache of equal-sized blocks through small fixtures that own it and dispose it on
// leaving the test. The default procedures link each block to an owner's pointer, set on
// allocation and nulled on purge, so the tests read evictions from those pointers. Since a purge
// wipes the pointer, an address needed later is saved before the call that may evict.
struct cache_holder {
    cache_holder(int32_t total_size, int32_t block_size)
        : cache(lru_new("test", total_size, block_size, nullptr, nullptr, nullptr))
    {
    }
    ~cache_holder() { lru_dispose(cache); }
    lru_cache *cache;
};

// Four blocks of 104 bytes (a whole number of pointers), owned through the default procedures; a fifth owner waits.
struct four_blocks : cache_holder {
    // The total is four times block plus header, so exactly four blocks fit and a fifth allocation
    // has to evict. The cache keeps the addresses of the pointer entries, so this object must not
    // be copied or moved while the cache is in use.
    four_blocks() : cache_holder(4 * (104 + int32_t(sizeof(lru_cache_block))), 104)
    {
        for (int i = 0; i < 4; ++i) lru_allocate(cache, &pointer[i]);
    }
    void *pointer[5] = {};
};

TEST(lru_cache, the_block_used_longest_ago_goes_first)
{
    four_blocks blocks;
    EXPECT_EQ(blocks.cache->block_count, 4);
    EXPECT_EQ(lru_free_blocks(blocks.cache), 0);
    // The numbers count from 1. Touching 3, 1, 4, 2 leaves block 3 as the one used longest ago,
    // followed by 1, 4 and 2.
    for (int touched : {3, 1, 4, 2}) lru_touch(blocks.cache, blocks.pointer[touched - 1]);

    void *block_three = blocks.pointer[2];
    void *fifth = lru_allocate(blocks.cache, &blocks.pointer[4]);
    EXPECT_EQ(fifth, block_three);
    EXPECT_EQ(blocks.pointer[2], nullptr);
    EXPECT_EQ(blocks.pointer[4], fifth);

    // Next in line is block 1, unless it is locked.
    lru_lock(blocks.cache, blocks.pointer[0]);
    void *block_four = blocks.pointer[3];
    EXPECT_EQ(lru_allocate(blocks.cache, &blocks.pointer[2]), block_four);
    EXPECT_NE(blocks.pointer[0], nullptr);
}

TEST(lru_cache, untouched_blocks_go_in_address_order_and_all_locked_gives_null)
{
    four_blocks blocks;
    void *first = blocks.pointer[0];
    EXPECT_EQ(lru_allocate(blocks.cache, &blocks.pointer[4]), first);

    // The entry of the evicted first block is null and is skipped; the other four are live, and
    // locking them leaves nothing to evict.
    for (void *owner : blocks.pointer) {
        if (owner) lru_lock(blocks.cache, owner);
    }
    void *none = nullptr;
    EXPECT_EQ(lru_allocate(blocks.cache, &none), nullptr);
    lru_unlock(blocks.cache, blocks.pointer[2]);
    EXPECT_NE(lru_allocate(blocks.cache, &none), nullptr);
    EXPECT_EQ(blocks.pointer[2], nullptr);
}

TEST(lru_cache, flushing_purges_every_used_block_and_frees_them_all)
{
    four_blocks blocks;
    // A lock holds off eviction but not a flush: this block is purged along with the others.
    lru_lock(blocks.cache, blocks.pointer[1]);
    lru_flush(blocks.cache);
    for (void *owner : blocks.pointer) EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(lru_free_blocks(blocks.cache), 4);

    void *again = nullptr;
    // After a flush allocation starts over at the first block, whose data follows its header at
    // the base address.
    EXPECT_EQ(lru_allocate(blocks.cache, &again),
        static_cast<byte *>(blocks.cache->base_address) + sizeof(lru_cache_block));

    float misses = -1, accesses = -1;
    int32_t size = 0;
    lru_record_access(blocks.cache, false);
    lru_record_access(blocks.cache, true);
    lru_get_access_record(blocks.cache, &misses, &accesses, &size);
    EXPECT_EQ(misses, 1.0f);
    EXPECT_EQ(accesses, 2.0f);
    EXPECT_EQ(size, blocks.cache->block_count * blocks.cache->block_size);
}

TEST(lru_cache, block_space_includes_the_header_rounded_to_pointer_size)
{
    struct space_case {
        int32_t total_size;
        int32_t block_size;
        int32_t block_count;
    };
    const int32_t header = int32_t(sizeof(lru_cache_block));
    // With 8-byte pointers a block of 101 bytes takes 104 and a block of 1 byte takes 8, each plus
    // the header. One byte short of ten whole blocks gives nine, as a partial block is not used.
    const space_case cases[] = {
        {10 * (header + 8), 8, 10},
        {10 * (header + 8) - 1, 8, 9},
        {3 * (header + 104), 101, 3},
        {header + 8, 1, 1},
    };
    for (const space_case &c : cases) {
        cache_holder holder(c.total_size, c.block_size);
        ASSERT_NE(holder.cache, nullptr);
        EXPECT_EQ(holder.cache->block_count, c.block_count) << c.total_size << " / " << c.block_size;
        EXPECT_EQ(holder.cache->block_size % int32_t(alignof(void *)), 0);
    }
}

} // namespace
} // namespace vesk
