// lrar_cache_test.cpp: the ring allocator: alignment, boundaries, the wrap with its evictions in age order, the
// default owner cells, flush and the refused requests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/lrar_cache.h"

namespace vesk {
namespace {

// Callbacks that keep the order of events.
std::vector<std::string> events;
// The tests that record events pass a C string as user data, so the cast holds only for caches
// whose blocks were allocated with names. The index is logged too, which shows when a record is
// reused.
void record_new(void *user_data, int16_t index)
{
    events.push_back("new " + std::string(static_cast<const char *>(user_data)) + " " + std::to_string(index));
}
// A purge is told only the user data, not the index, so the name alone identifies the evicted
// block.
void record_purge(void *user_data)
{
    events.push_back("purge " + std::string(static_cast<const char *>(user_data)));
}

TEST(lrar_cache, sizes_and_addresses_follow_alignment_and_boundaries)
{
    // Alignment is given in bits: 4 means multiples of 16. The minimum address 1 rounds up to 16,
    // and the 17-byte request to 32, so the second block starts at 16 + 32 = 48.
    lrar_cache *cache = lrar_new("aligned", 1, 0x10000, 8, 4, NONE, nullptr, nullptr);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->minimum_address, 16u) << "the bottom is aligned";
    // Without callbacks the user data must point to an int16_t, which the cache writes to; one
    // cell can serve here because its value is not checked.
    int16_t cell = 0;
    int16_t first = lrar_allocate(cache, 17, &cell);
    int16_t second = lrar_allocate(cache, 1, &cell);
    EXPECT_EQ(lrar_block_address(cache, first), 16u);
    EXPECT_EQ(cache->blocks[first].size, 32);
    EXPECT_EQ(lrar_block_address(cache, second), 48u);
    lrar_dispose(cache);

    // Boundary bits of 12 give spans of 0x1000 that no block may cross. The first block ends at
    // 0x0F80, and 256 more bytes would reach 0x1080, so the second moves up to 0x1000.
    cache = lrar_new("bounded", 0, 0x4000, 8, 0, 12, nullptr, nullptr);
    ASSERT_NE(cache, nullptr);
    lrar_allocate(cache, 0x0F80, &cell);
    int16_t crossing = lrar_allocate(cache, 256, &cell);
    EXPECT_EQ(lrar_block_address(cache, crossing), 0x1000u);
    // 0x1100 + 0x0F00 is 0x2000: ending on a boundary does not count as crossing it.
    int16_t touching = lrar_allocate(cache, 0x0F00, &cell);
    EXPECT_EQ(lrar_block_address(cache, touching), 0x1100u) << "ends exactly at the boundary";
    EXPECT_EQ(lrar_allocate(cache, 0x1001, &cell), NONE) << "wider than a boundary span";
    lrar_dispose(cache);
}

TEST(lrar_cache, the_wrap_evicts_the_oldest_blocks_in_age_order)
{
    events.clear();
    lrar_cache *cache = lrar_new("ring", 0, 1000, 16, 0, NONE, record_new, record_purge);
    ASSERT_NE(cache, nullptr);
    static const char *const names[] = {"a", "b", "c", "d", "e"};
    // The blocks take 0, 300 and 600, leaving 100 bytes at the top. The casts only satisfy the
    // untyped user data parameter; the callbacks read the names and do not write them.
    for (int i = 0; i < 3; ++i) lrar_allocate(cache, 300, const_cast<char *>(names[i]));
    EXPECT_FALSE(lrar_full(cache));
    // 900 + 450 passes 1000, so the block wraps to 0 and covers 0 to 449. That overlaps a and b,
    // whose purges come before the new block is announced.
    int16_t wrapped = lrar_allocate(cache, 450, const_cast<char *>(names[3]));
    EXPECT_TRUE(lrar_full(cache));
    EXPECT_EQ(lrar_block_address(cache, wrapped), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"new a 0", "new b 1", "new c 2", "purge a", "purge b", "new d 3"}));
    // c still lies above the new pass; the next block evicts it only when it reaches it.
    events.clear();
    EXPECT_EQ(lrar_block_address(cache, lrar_allocate(cache, 100, const_cast<char *>(names[4]))), 450u);
    EXPECT_EQ(events, (std::vector<std::string>{"new e 4"}));
    events.clear();
    // This block covers 550 to 649 and so runs into c at 600.
    lrar_allocate(cache, 100, const_cast<char *>(names[0]));
    EXPECT_EQ(events, (std::vector<std::string>{"purge c", "new a 5"}));
    events.clear();
    lrar_flush(cache);
    EXPECT_EQ(events, (std::vector<std::string>{"purge d", "purge e", "purge a"}));
    EXPECT_FALSE(lrar_full(cache));
    lrar_dispose(cache);
}

TEST(lrar_cache, a_reused_record_is_evicted_first_and_blocks_of_the_current_pass_stay)
{
    events.clear();
    lrar_cache *cache = lrar_new("few records", 0, 1000, 3, 0, NONE, record_new, record_purge);
    ASSERT_NE(cache, nullptr);
    static const char *const names[] = {"a", "b", "c", "d", "e", "f"};
    // Three records for four blocks: d has to take record 0 from a, although its address, 30, is
    // free. The cache is not full afterwards, because the addresses have not wrapped.
    for (int i = 0; i < 4; ++i) lrar_allocate(cache, 10, const_cast<char *>(names[i]));
    EXPECT_EQ(events, (std::vector<std::string>{"new a 0", "new b 1", "new c 2", "purge a", "new d 0"}));
    EXPECT_FALSE(lrar_full(cache));
    events.clear();
    // 40 + 970 passes 1000, so e wraps to 0 and covers 0 to 969, evicting b at 10, c at 20 and d
    // at 30.
    lrar_allocate(cache, 970, const_cast<char *>(names[4]));
    EXPECT_TRUE(lrar_full(cache));
    EXPECT_EQ(events, (std::vector<std::string>{"purge b", "purge c", "purge d", "new e 1"}));
    // When only records run out, the blocks of the current pass above the first one stay.
    events.clear();
    lrar_allocate(cache, 10, const_cast<char *>(names[5]));
    lrar_allocate(cache, 10, const_cast<char *>(names[0]));
    // f and a took 970 and 980 with free records. b needs record 1, which e holds, so e goes; b
    // then ends exactly at 1000 without wrapping.
    lrar_allocate(cache, 10, const_cast<char *>(names[1]));
    EXPECT_EQ(events, (std::vector<std::string>{"new f 2", "new a 0", "purge e", "new b 1"}));
    EXPECT_EQ(lrar_block_address(cache, 1), 990u);
    events.clear();
    // No room is left at the top, so the block wraps to 0. It overlaps nothing there, but it needs
    // record 2, and that costs f its place.
    lrar_allocate(cache, 10, const_cast<char *>(names[2]));
    EXPECT_EQ(events, (std::vector<std::string>{"purge f", "new c 2"}));
    EXPECT_EQ(lrar_block_address(cache, 2), 0u);
    lrar_dispose(cache);
}

TEST(lrar_cache, default_cells_hold_the_index_and_then_none)
{
    lrar_cache *cache = lrar_new("cells", 0, 100, 4, 0, NONE, nullptr, nullptr);
    ASSERT_NE(cache, nullptr);
    // 77 is neither an index handed out here nor NONE, so a cell that was not written would show.
    int16_t cells[3] = {77, 77, 77};
    EXPECT_EQ(lrar_allocate(cache, 60, &cells[0]), 0);
    EXPECT_EQ(lrar_allocate(cache, 30, &cells[1]), 1);
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 1);
    // 90 + 50 passes 100, so the block wraps to 0 to 49. It overlaps the first block, while the
    // second, at 60, stays.
    EXPECT_EQ(lrar_allocate(cache, 50, &cells[2]), 2);
    EXPECT_EQ(cells[0], NONE);
    EXPECT_EQ(cells[1], 1) << "starts above the new block's end";
    EXPECT_EQ(cells[2], 2);
    lrar_flush(cache);
    EXPECT_EQ(cells[1], NONE);
    EXPECT_EQ(cells[2], NONE);
    lrar_dispose(cache);
}

TEST(lrar_cache, refused_requests_change_nothing)
{
    lrar_cache *cache = lrar_new("refusals", 0, 100, 4, 0, 6, nullptr, nullptr);
    ASSERT_NE(cache, nullptr);
    // With default callbacks a successful allocation would overwrite the 5, so its survival shows
    // that no refusal reached the owner.
    int16_t cell = 5;
    EXPECT_EQ(lrar_allocate(cache, -1, &cell), NONE);
    EXPECT_EQ(lrar_allocate(cache, 101, &cell), NONE);
    // 65 bytes would fit the range of 100, so only the boundary rule can refuse them.
    EXPECT_EQ(lrar_allocate(cache, 65, &cell), NONE) << "wider than the 64-byte span";
    EXPECT_EQ(cell, 5);
    EXPECT_EQ(cache->oldest_block_index, NONE);
    lrar_dispose(cache);
    EXPECT_EQ(lrar_new("empty range", 10, 10, 4, 0, NONE, nullptr, nullptr), nullptr);
    EXPECT_EQ(lrar_new("no records", 0, 10, 0, 0, NONE, nullptr, nullptr), nullptr);
}

} // namespace
} // namespace vesk
