// lra_cache.cpp: placing, evicting, locking and flushing blocks in the least-recently-allocated ring.

#include "foundation/lra_cache.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// The signature's low bits carry the flags, so only the rest of it identifies a block.
static constexpr uint32_t LRA_FLAG_BITS = (1u << _lra_cache_block_locked_bit) | (1u << _lra_cache_block_purged_bit);
// A new block's flags start as exactly this value, which means neither locked nor purged.
static constexpr uint32_t LRA_BLOCK_MARK = LRA_CACHE_BLOCK_SIGNATURE & ~LRA_FLAG_BITS;
static constexpr uint32_t LOCKED = 1u << _lra_cache_block_locked_bit;
static constexpr uint32_t PURGED = 1u << _lra_cache_block_purged_bit;

// Blocks are placed on pointer boundaries so that their headers may be read where they lie.
static constexpr int32_t BLOCK_ALIGNMENT = alignof(void *);

static void default_cache_new_block(void *user_data, void *data)
{
    if (user_data) *static_cast<void **>(user_data) = data;
}

static void default_cache_purge_block(void *user_data)
{
    if (user_data) *static_cast<void **>(user_data) = nullptr;
}

void choose_cache_block_procs(lra_new_block_proc *new_block, lra_purge_block_proc *purge_block)
{
    // The procedures are replaced as a pair: if one is missing, the other is dropped too, so that
    // a default never handles user_data meant for a caller's own procedure.
    if (*new_block && *purge_block) return;
    *new_block = default_cache_new_block;
    *purge_block = default_cache_purge_block;
}

byte *acquire_cache_buffer(void *base_address, int32_t size, boolean *free_on_dispose)
{
    *free_on_dispose = !base_address;
    // The extra byte keeps a size of 0 from asking malloc for nothing, which may return null even
    // when memory is left.
    return base_address ? static_cast<byte *>(base_address) : static_cast<byte *>(malloc(size_t(size) + 1));
}

void count_cache_access(float *miss_count, float *access_count, boolean hit)
{
    *access_count += 1;
    if (!hit) *miss_count += 1;
}

void report_cache_access(float miss_count, float access_count, int32_t cache_size, float *misses, float *accesses,
    int32_t *size)
{
    if (misses) *misses = miss_count;
    if (accesses) *accesses = access_count;
    if (size) *size = cache_size;
}

lra_cache *lra_new(const char *name, int32_t size, lra_new_block_proc new_block, lra_purge_block_proc purge_block,
    void *base_address)
{
    vesk_assert(size>=0);
    // A caller's buffer must start on a pointer boundary, because block places are multiples of
    // that alignment counted from its start. A null base_address passes and leads to a buffer of
    // the cache's own.
    if (!vesk_assert_true(!((long)base_address&(BLOCK_ALIGNMENT-1))) || size < 0) return nullptr;

    auto *cache = static_cast<lra_cache *>(calloc(1, sizeof(lra_cache)));
    if (!cache) return nullptr;
    strlcpy(cache->name, name ? name : "", sizeof(cache->name));
    cache->size = size;
    cache->base_address = acquire_cache_buffer(base_address, size, &cache->free_base_address_on_dispose);
    if (!cache->base_address) {
        free(cache);
        return nullptr;
    }
    choose_cache_block_procs(&new_block, &purge_block);
    cache->new_block = new_block;
    cache->purge_block = purge_block;
    cache->signature = LRA_CACHE_SIGNATURE;
    return cache;
}

static bool lra_cache_is_sound(const lra_cache *cache)
{
    return vesk_assert_true(cache && cache->signature==LRA_CACHE_SIGNATURE);
}

// Steps back from the data to the header in front of it. The flag bits are masked out of the
// comparison, so a purged block is still recognised while its header stands.
static lra_cache_block *lra_block_from_pointer(const lra_cache *cache, void *pointer)
{
    vesk_assert(pointer);
    if (!lra_cache_is_sound(cache) || !pointer) return nullptr;
    byte *address = static_cast<byte *>(pointer) - sizeof(lra_cache_block);
    // The range is tested before the flags are read, so an address outside the buffer is not
    // followed.
    bool inside = address >= cache->base_address && address < cache->base_address + cache->size;
    auto *block = reinterpret_cast<lra_cache_block *>(address);
    vesk_assert(inside && (block->flags & ~LRA_FLAG_BITS)==LRA_BLOCK_MARK);
    return inside && (block->flags & ~LRA_FLAG_BITS) == LRA_BLOCK_MARK ? block : nullptr;
}

// Returns true when the block was still there to evict.
static bool evict_block(lra_cache *cache, lra_cache_block *block)
{
    // A block's owner is told of its eviction once; later calls for the same block stop here. The
    // header stays linked, and its room is reused when an allocation reaches it.
    if (block->flags & PURGED) return false;
    cache->purge_block(block->user_data);
    block->flags = (block->flags | PURGED) & ~LOCKED;
    return true;
}

// Looks for room from the end of the last allocated block onwards, passing over unlocked blocks
// and jumping past locked ones, then once more from the start of the buffer. Nothing is evicted
// until a place is found, so a request that fails leaves the blocks as they were.
void *lra_allocate(lra_cache *cache, int32_t size, void *user_data, boolean *had_to_purge)
{
    if (had_to_purge) *had_to_purge = false;
    if (!lra_cache_is_sound(cache) || size < 0) return nullptr;

    // Header and data together, rounded up to the alignment: with a 24-byte header and 8-byte
    // pointers, 10 bytes of data take 40.
    int64_t space = (int64_t(size) + int64_t(sizeof(lra_cache_block)) + BLOCK_ALIGNMENT - 1)
        & ~int64_t(BLOCK_ALIGNMENT - 1);
    if (space > cache->size) return nullptr;

    byte *base = cache->base_address;
    // No last block means a new or flushed cache. After a flush, first_block still leads through
    // the old purged headers, which the search passes like other unlocked blocks.
    bool from_start = !cache->last_block_allocated;
    for (int wraps = 0;;) {
        lra_cache_block *previous = from_start ? nullptr : cache->last_block_allocated;
        int64_t place = from_start ? 0 : (reinterpret_cast<byte *>(previous) - base) + previous->size;
        lra_cache_block *next = from_start ? cache->first_block : previous->next_block;
        lra_cache_block *first_marked = next;

        bool past_end = false;
        for (;;) {
            if (place + space > cache->size) {
                past_end = true;
                break;
            }
            // The gap is large enough once the next block starts at or after its end. For place 40
            // and space 40, a block at 64 is in the way and one at 80 is not.
            if (!next || reinterpret_cast<byte *>(next) - base >= place + space) break;
            if (next->flags & LOCKED) {
                // A locked block stays: the place moves past it and what was marked so far is spared.
                previous = next;
                place = (reinterpret_cast<byte *>(next) - base) + next->size;
                next = next->next_block;
                first_marked = next;
            } else {
                next = next->next_block;
            }
        }
        if (past_end) {
            // The first miss sends the search back to the start of the buffer; a second means that
            // locked blocks leave no gap of this size.
            if (++wraps == 2) return nullptr;
            from_start = true;
            continue;
        }

        bool purged = false;
        // Eviction must finish before the new header is written, since that may overwrite the
        // headers this loop reads. Blocks already purged do not count towards had_to_purge.
        for (lra_cache_block *block = first_marked; block != next; block = block->next_block) {
            if (evict_block(cache, block)) purged = true;
        }
        if (had_to_purge) *had_to_purge = purged;

        auto *block = reinterpret_cast<lra_cache_block *>(base + place);
        block->user_data = user_data;
        block->flags = LRA_BLOCK_MARK;
        block->size = int32_t(space);
        // Linking straight to next takes the evicted blocks out of the list and keeps it in
        // address order. Any bytes left before next are where the following search begins.
        block->next_block = next;
        if (previous) {
            previous->next_block = block;
        } else {
            cache->first_block = block;
        }
        void *data = block + 1;
        cache->new_block(user_data, data);
        cache->last_block_allocated = block;
        return data;
    }
}

void lra_free(lra_cache *cache, void *pointer)
{
    lra_cache_block *block = lra_block_from_pointer(cache, pointer);
    // Eviction does not look at the lock, so a locked block is freed as well.
    if (block) evict_block(cache, block);
}

void lra_flush(lra_cache *cache)
{
    if (!lra_cache_is_sound(cache)) return;
    // Locked blocks are evicted too. The headers stay linked, and clearing the last block makes
    // the next allocation start at the beginning of the buffer.
    for (lra_cache_block *block = cache->first_block; block; block = block->next_block) evict_block(cache, block);
    cache->last_block_allocated = nullptr;
}

void lra_lock(lra_cache *cache, void *pointer)
{
    lra_cache_block *block = lra_block_from_pointer(cache, pointer);
    if (block) block->flags |= LOCKED;
}

void lra_unlock(lra_cache *cache, void *pointer)
{
    lra_cache_block *block = lra_block_from_pointer(cache, pointer);
    if (block) block->flags &= ~LOCKED;
}

boolean lra_full(const lra_cache *cache)
{
    if (!lra_cache_is_sound(cache)) return false;
    // True when headers lie beyond the last allocated block, as after the search has gone back to
    // the start; purged ones count too. After a flush it is false.
    return cache->last_block_allocated && cache->last_block_allocated->next_block;
}

void lra_record_access(lra_cache *cache, boolean hit)
{
    if (lra_cache_is_sound(cache)) count_cache_access(&cache->miss_count, &cache->access_count, hit);
}

void lra_get_access_record(const lra_cache *cache, float *misses, float *accesses, int32_t *size)
{
    // If the check fails, the caller's variables are left unchanged.
    if (lra_cache_is_sound(cache)) {
        report_cache_access(cache->miss_count, cache->access_count, cache->size, misses, accesses, size);
    }
}

// Does not call purge_block for blocks still held, so owners who must hear of it need an lra_flush
// first. A buffer supplied by the caller is left to the caller.
void lra_dispose(lra_cache *cache)
{
    if (!lra_cache_is_sound(cache)) return;
    if (cache->free_base_address_on_dispose) free(cache->base_address);
    cache->signature = 0;
    free(cache);
}

} // namespace vesk
