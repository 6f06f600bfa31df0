// lru_cache.cpp: handing out, touching, locking and evicting the fixed-size blocks of the least-recently-used cache.

#include "foundation/lru_cache.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/lra_cache.h"

namespace vesk {

// Hands out fixed-size blocks from one buffer and, once that is full, reuses the unlocked block
// whose last use is oldest. Each block starts with a header, and callers hold a pointer to the
// data just after it, which the touch, lock and unlock calls turn back into a block. A counter in
// the cache, raised on each allocation and touch, stamps the blocks, so the lowest stamp marks the
// oldest use. Owners hear of their blocks through new_block and purge_block.
static constexpr uint32_t LOCKED = 1u << _lru_cache_block_locked_bit;
static constexpr uint32_t LRU_BLOCK_MARK = LRU_CACHE_BLOCK_SIGNATURE & ~LOCKED;

// Blocks are placed on pointer boundaries so that their headers may be read where they lie.
static constexpr int32_t BLOCK_ALIGNMENT = alignof(void *);

lru_cache *lru_new(const char *name, int32_t total_size, int32_t block_size, lru_new_block_proc new_block,
    lru_purge_block_proc purge_block, void *base_address)
{
    vesk_assert(block_size>=0);
    vesk_assert(total_size>=block_size);
    vesk_assert(!((long)base_address&(BLOCK_ALIGNMENT-1)));
    if (block_size < 0 || total_size < block_size
        || (reinterpret_cast<uintptr_t>(base_address) & (BLOCK_ALIGNMENT - 1))) {
        return nullptr;
    }

    auto *cache = static_cast<lru_cache *>(calloc(1, sizeof(lru_cache)));
    if (!cache) return nullptr;
    strlcpy(cache->name, name ? name : "", sizeof(cache->name));
    // The header's space is added and the sum rounded up to a pointer boundary. With a 24-byte
    // header and 8-byte pointers, 100 becomes 128, so a total_size of 1000 gives 7 blocks and a
    // stored total of 896.
    int64_t space = (int64_t(block_size) + int64_t(sizeof(lru_cache_block)) + BLOCK_ALIGNMENT - 1)
        & ~int64_t(BLOCK_ALIGNMENT - 1);
    cache->block_size = int32_t(space);
    cache->block_count = int32_t(total_size / space);
    cache->total_size = cache->block_count * cache->block_size;
    cache->base_address = acquire_cache_buffer(base_address, cache->total_size, &cache->free_base_address_on_dispose);
    if (!cache->base_address) {
        free(cache);
        return nullptr;
    }
    choose_cache_block_procs(&new_block, &purge_block);
    cache->new_block = new_block;
    cache->purge_block = purge_block;
    cache->signature = LRU_CACHE_SIGNATURE;
    return cache;
}

static bool lru_cache_is_sound(const lru_cache *cache)
{
    return vesk_assert_true(cache && cache->signature==LRU_CACHE_SIGNATURE);
}

static lru_cache_block *lru_block(const lru_cache *cache, int32_t index)
{
    return reinterpret_cast<lru_cache_block *>(cache->base_address + size_t(index) * size_t(cache->block_size));
}

static lru_cache_block *lru_block_from_pointer(const lru_cache *cache, void *pointer)
{
    vesk_assert(pointer);
    if (!lru_cache_is_sound(cache) || !pointer) return nullptr;
    // Steps back over the header and accepts only the exact start of a block in use. With 128-byte
    // blocks and a 24-byte header, base plus 152 gives offset 128 and so block 1; base plus 153 is
    // refused.
    int64_t offset = (static_cast<byte *>(pointer) - cache->base_address) - int64_t(sizeof(lru_cache_block));
    bool inside = offset >= 0 && offset % cache->block_size == 0
        && offset / cache->block_size < cache->used_block_count;
    vesk_assert(inside);
    return inside ? lru_block(cache, int32_t(offset / cache->block_size)) : nullptr;
}

void *lru_allocate(lru_cache *cache, void *user_data)
{
    if (!lru_cache_is_sound(cache)) return nullptr;

    lru_cache_block *block = nullptr;
    if (cache->used_block_count < cache->block_count) {
        block = lru_block(cache, cache->used_block_count++);
    } else {
        // Eviction starts only when each block has been handed out since the start or the last
        // flush. If all are locked there is no victim and the caller gets null.
        for (int32_t index = 0; index < cache->block_count; ++index) {
            lru_cache_block *candidate = lru_block(cache, index);
            if (candidate->flags & LOCKED) continue;
            if (!block || candidate->sequence < block->sequence) block = candidate;
        }
        if (!block) return nullptr;
        // The old owner is told before user_data is overwritten below, since that value is the
        // argument.
        cache->purge_block(block->user_data);
    }

    block->user_data = user_data;
    block->flags = LRU_BLOCK_MARK;
    block->sequence = ++cache->sequence;
    block->unused = 0;
    void *data = block + 1;
    cache->new_block(user_data, data);
    return data;
}

void lru_touch(lru_cache *cache, void *pointer)
{
    lru_cache_block *block = lru_block_from_pointer(cache, pointer);
    if (block) block->sequence = ++cache->sequence;
}

void lru_lock(lru_cache *cache, void *pointer)
{
    lru_cache_block *block = lru_block_from_pointer(cache, pointer);
    // A single bit, not a count: one unlock undoes several locks.
    if (block) block->flags |= LOCKED;
}

void lru_unlock(lru_cache *cache, void *pointer)
{
    lru_cache_block *block = lru_block_from_pointer(cache, pointer);
    if (block) block->flags &= ~LOCKED;
}

// Locked blocks are purged too, and pointers handed out earlier no longer pass the check in
// lru_block_from_pointer until their blocks are reused.
void lru_flush(lru_cache *cache)
{
    if (!lru_cache_is_sound(cache)) return;
    for (int32_t index = 0; index < cache->used_block_count; ++index)
        cache->purge_block(lru_block(cache, index)->user_data);
    cache->used_block_count = 0;
}

int32_t lru_free_blocks(const lru_cache *cache)
{
    if (!lru_cache_is_sound(cache)) return 0;
    // Evictions do not change this number: a full cache reports 0 until a flush, though
    // lru_allocate may still succeed.
    return cache->block_count - cache->used_block_count;
}

void lru_record_access(lru_cache *cache, boolean hit)
{
    if (lru_cache_is_sound(cache)) count_cache_access(&cache->miss_count, &cache->access_count, hit);
}

void lru_get_access_record(const lru_cache *cache, float *misses, float *accesses, int32_t *size)
{
    if (lru_cache_is_sound(cache)) {
        report_cache_access(cache->miss_count, cache->access_count, cache->total_size, misses, accesses, size);
    }
}

void lru_dispose(lru_cache *cache)
{
    if (!lru_cache_is_sound(cache)) return;
    // purge_block is not called here, so owners that must hear of the end need lru_flush first.
    if (cache->free_base_address_on_dispose) free(cache->base_address);
    cache->signature = 0;
    free(cache);
}

} // namespace vesk
