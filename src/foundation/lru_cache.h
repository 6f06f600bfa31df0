// lru_cache.h: the least-recently-used cache of fixed-size blocks; the block used longest ago is evicted first.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int MAXIMUM_LRU_CACHE_NAME_LENGTH = 31;
inline constexpr tag LRU_CACHE_SIGNATURE = make_tag("lruc");
inline constexpr tag LRU_CACHE_BLOCK_SIGNATURE = make_tag("Ublk");
enum {
    _lru_cache_block_locked_bit,
};

// As for the other cache: without both procedures, user_data is the address of the owner's pointer.
using lru_new_block_proc = void (*)(void *user_data, void *data);
using lru_purge_block_proc = void (*)(void *user_data);

struct lru_cache_block {
    void *user_data;
    uint32_t flags;    // the signature, with the locked bit in its low bit
    uint32_t sequence; // the use counter at the block's last use
    int32_t unused;
};

struct lru_cache {
    char name[MAXIMUM_LRU_CACHE_NAME_LENGTH + 1];
    int32_t block_count;
    int32_t block_size; // the space of one block, header included
    int32_t total_size;
    lru_new_block_proc new_block;
    lru_purge_block_proc purge_block;
    byte *base_address;
    boolean free_base_address_on_dispose;
    uint32_t sequence;
    int32_t used_block_count;
    tag signature;
    float miss_count;
    float access_count;
};

lru_cache *lru_new(const char *name, int32_t total_size, int32_t block_size, lru_new_block_proc new_block,
    lru_purge_block_proc purge_block, void *base_address);
void *lru_allocate(lru_cache *cache, void *user_data);
void lru_touch(lru_cache *cache, void *pointer);
void lru_lock(lru_cache *cache, void *pointer);
void lru_unlock(lru_cache *cache, void *pointer);
void lru_flush(lru_cache *cache);
int32_t lru_free_blocks(const lru_cache *cache);
void lru_record_access(lru_cache *cache, boolean hit);
void lru_get_access_record(const lru_cache *cache, float *misses, float *accesses, int32_t *size);
void lru_dispose(lru_cache *cache);

} // namespace vesk
