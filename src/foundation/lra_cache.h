// lra_cache.h: the least-recently-allocated cache: a ring of variable-size blocks in one buffer, oldest evicted first.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int MAXIMUM_LRA_CACHE_NAME_LENGTH = 31;
inline constexpr tag LRA_CACHE_SIGNATURE = make_tag("lrac");
inline constexpr tag LRA_CACHE_BLOCK_SIGNATURE = make_tag("Ablk");
enum {
    _lra_cache_block_locked_bit,
    _lra_cache_block_purged_bit,
};

// new_block gets the owner's user_data and the new data's address; purge_block the user_data when it is evicted.
// Without both, user_data is taken as the address of the owner's pointer: set on allocation, nulled on eviction.
using lra_new_block_proc = void (*)(void *user_data, void *data);
using lra_purge_block_proc = void (*)(void *user_data);

// What both caches share: the choice of block procedures, the buffer a cache may own, and the access counts.
void choose_cache_block_procs(lra_new_block_proc *new_block, lra_purge_block_proc *purge_block);
byte *acquire_cache_buffer(void *base_address, int32_t size, boolean *free_on_dispose);
void count_cache_access(float *miss_count, float *access_count, boolean hit);
void report_cache_access(float miss_count, float access_count, int32_t cache_size, float *misses, float *accesses,
    int32_t *size);

// The header in front of every block's data; blocks are linked in address order.
struct lra_cache_block {
    void *user_data;
    uint32_t flags; // the signature, with the locked and purged bits in its low bits
    int32_t size;   // of the whole block, header included
    lra_cache_block *next_block;
};

struct lra_cache {
    char name[MAXIMUM_LRA_CACHE_NAME_LENGTH + 1];
    int32_t size;
    byte *base_address;
    boolean free_base_address_on_dispose;
    lra_cache_block *first_block; // the block at the start of the buffer, null while none was ever placed
    lra_cache_block *last_block_allocated;
    lra_new_block_proc new_block;
    lra_purge_block_proc purge_block;
    tag signature;
    float miss_count;
    float access_count;
};

lra_cache *lra_new(const char *name, int32_t size, lra_new_block_proc new_block, lra_purge_block_proc purge_block,
    void *base_address);
void *lra_allocate(lra_cache *cache, int32_t size, void *user_data, boolean *had_to_purge);
void lra_free(lra_cache *cache, void *pointer);
void lra_flush(lra_cache *cache);
void lra_lock(lra_cache *cache, void *pointer);
void lra_unlock(lra_cache *cache, void *pointer);
boolean lra_full(const lra_cache *cache);
void lra_record_access(lra_cache *cache, boolean hit);
void lra_get_access_record(const lra_cache *cache, float *misses, float *accesses, int32_t *size);
void lra_dispose(lra_cache *cache);

} // namespace vesk
