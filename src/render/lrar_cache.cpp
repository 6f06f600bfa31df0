// lrar_cache.cpp: the address-range ring allocator. It never touches the memory it hands out; owners learn through
// their callbacks when a block is made and when it is evicted, and are always told before their record is reused.

#include "render/lrar_cache.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

static constexpr tag LRAR_SIGNATURE = make_tag("lrar");
static constexpr tag LRAR_BLOCK_SIGNATURE = make_tag("Rblk");

void lrar_default_new_block_proc(void *user_data, int16_t block_index)
{
    *static_cast<int16_t *>(user_data) = block_index;
}

void lrar_default_purge_block_proc(void *user_data)
{
    *static_cast<int16_t *>(user_data) = int16_t(NONE);
}

static uint32_t round_up(uint32_t value, int16_t bit)
{
    uint32_t mask = (uint32_t(1) << bit) - 1;
    return (value + mask) & ~mask;
}

// Moves a block that would cross a boundary up to the boundary.
static uint32_t place_within_boundary(const lrar_cache *cache, uint32_t address, uint32_t size)
{
    if (cache->boundary_bit == NONE || size == 0) return address;
    int16_t bit = cache->boundary_bit;
    if ((address >> bit) != ((address + size - 1) >> bit)) address = round_up(address, bit);
    return address;
}

lrar_cache *lrar_new(const char *name, uint32_t minimum_address, uint32_t maximum_address, int16_t block_count,
    int16_t alignment_bit, int16_t boundary_bit, lrar_new_block_proc new_block, lrar_purge_block_proc purge_block)
{
    vesk_assert(minimum_address < maximum_address);
    vesk_assert(alignment_bit >= 0);
    vesk_assert(boundary_bit == NONE || boundary_bit >= 0);
    vesk_assert(block_count > 0);
    // A range with none of these cannot hand out a block; the ring of no records cannot even be walked.
    if (minimum_address >= maximum_address || alignment_bit < 0 || alignment_bit > 31 || block_count <= 0
        || (boundary_bit != NONE && (boundary_bit < 0 || boundary_bit > 31))) {
        return nullptr;
    }
    uint32_t minimum = round_up(minimum_address, alignment_bit);

    lrar_cache *cache = static_cast<lrar_cache *>(calloc(1, sizeof(lrar_cache)));
    lrar_cache_block *blocks = static_cast<lrar_cache_block *>(calloc(size_t(block_count), sizeof(lrar_cache_block)));
    if (!cache || !blocks) {
        free(cache);
        free(blocks);
        return nullptr;
    }
    strlcpy(cache->name, name ? name : "", sizeof(cache->name));
    cache->alignment_bit = alignment_bit;
    cache->boundary_bit = boundary_bit;
    cache->minimum_address = minimum;
    cache->maximum_address = maximum_address;
    cache->size = minimum < maximum_address ? int32_t(maximum_address - minimum) : 0;
    cache->blocks = blocks;
    cache->oldest_block_index = cache->newest_block_index = cache->first_block_index = int16_t(NONE);
    cache->block_count = block_count;
    cache->new_block = new_block ? new_block : lrar_default_new_block_proc;
    cache->purge_block = purge_block ? purge_block : lrar_default_purge_block_proc;
    cache->signature = LRAR_SIGNATURE;
    return cache;
}

void lrar_dispose(lrar_cache *cache)
{
    if (!cache) return;
    free(cache->blocks);
    free(cache);
}

static int16_t next_block_index(const lrar_cache *cache, int16_t index)
{
    return int16_t((index + 1) % cache->block_count);
}

// first_is_live: the record first_block_index names holds a block of the current pass (not so right after a wrap,
// when it names the record about to be made).
static void evict_oldest_block(lrar_cache *cache, int16_t reused_index, bool first_is_live)
{
    int16_t index = cache->oldest_block_index;
    lrar_cache_block *block = &cache->blocks[index];
    cache->purge_block(block->user_data);
    block->flags = 0;
    if (index == cache->newest_block_index) {
        cache->oldest_block_index = cache->newest_block_index = int16_t(NONE);
    } else {
        cache->oldest_block_index = next_block_index(cache, index);
    }
    // The current pass begins with its oldest survivor, or with the block about to be made.
    if (first_is_live && index == cache->first_block_index)
        cache->first_block_index = cache->oldest_block_index != NONE ? cache->oldest_block_index : reused_index;
}

// Evicts, oldest first, the block whose record is about to be reused and the blocks of the last pass that start
// below the candidate's end.
static void evict_blocks_in_the_way(lrar_cache *cache, int16_t index, uint32_t candidate_end, bool first_is_live)
{
    while (cache->oldest_block_index != NONE) {
        int16_t oldest = cache->oldest_block_index;
        bool reused = oldest == index;
        bool in_the_way = cache->first_block_index != NONE && oldest != cache->first_block_index
            && cache->blocks[oldest].address < candidate_end;
        if (!reused && !in_the_way) break;
        evict_oldest_block(cache, index, first_is_live);
    }
}

int16_t lrar_allocate(lrar_cache *cache, int32_t size, void *user_data)
{
    if (!cache || size < 0 || size > cache->size) return int16_t(NONE);
    uint32_t block_size = round_up(uint32_t(size), cache->alignment_bit);
    if (block_size > uint32_t(cache->size)) return int16_t(NONE);
    // A block that fits in no boundary span, or not even at the bottom, is refused before anything is evicted.
    if (cache->boundary_bit != NONE && block_size > (uint32_t(1) << cache->boundary_bit)) return int16_t(NONE);
    uint32_t bottom = place_within_boundary(cache, cache->minimum_address, block_size);
    if (uint64_t(bottom) + block_size > cache->maximum_address) return int16_t(NONE);

    int16_t index = cache->newest_block_index == NONE ? 0 : next_block_index(cache, cache->newest_block_index);
    uint32_t address = cache->newest_block_index == NONE
        ? cache->minimum_address
        : cache->blocks[cache->newest_block_index].address + uint32_t(cache->blocks[cache->newest_block_index].size);
    address = place_within_boundary(cache, address, block_size);

    for (int pass = 0; pass < 2; ++pass) {
        uint64_t end = uint64_t(address) + block_size;
        evict_blocks_in_the_way(cache, index, end > UINT32_MAX ? UINT32_MAX : uint32_t(end), pass == 0);
        if (end <= cache->maximum_address) {
            lrar_cache_block *block = &cache->blocks[index];
            block->user_data = user_data;
            block->flags = LRAR_BLOCK_SIGNATURE;
            block->address = address;
            block->size = int32_t(block_size);
            cache->new_block(user_data, index);
            cache->newest_block_index = index;
            if (cache->oldest_block_index == NONE) cache->oldest_block_index = index;
            return index;
        }
        // Wrap: the new block opens a pass at the bottom of the range.
        cache->first_block_index = index;
        address = bottom;
    }
    return int16_t(NONE);
}

void lrar_flush(lrar_cache *cache)
{
    if (!cache) return;
    if (cache->oldest_block_index != NONE) {
        for (int16_t index = cache->oldest_block_index;; index = next_block_index(cache, index)) {
            cache->purge_block(cache->blocks[index].user_data);
            cache->blocks[index].flags = 0;
            if (index == cache->newest_block_index) break;
        }
    }
    cache->oldest_block_index = cache->newest_block_index = cache->first_block_index = int16_t(NONE);
}

bool lrar_full(const lrar_cache *cache)
{
    return cache && cache->first_block_index != NONE;
}

uint32_t lrar_block_address(const lrar_cache *cache, int16_t block_index)
{
    if (!vesk_assert_true(cache && block_index >= 0 && block_index < cache->block_count)) return 0;
    return cache->blocks[block_index].address;
}

} // namespace vesk
