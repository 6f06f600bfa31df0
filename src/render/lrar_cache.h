// lrar_cache.h: a ring allocator of addresses in a hardware range: blocks go upwards from the bottom, and once the
// range is used up allocation starts again at the bottom, evicting the oldest blocks in the way.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

using lrar_new_block_proc = void (*)(void *user_data, int16_t block_index);
using lrar_purge_block_proc = void (*)(void *user_data);

struct lrar_cache_block {
    void *user_data;
    tag flags; // 'Rblk' once allocated
    uint32_t address;
    int32_t size;
};

struct lrar_cache {
    char name[32];
    int16_t alignment_bit;
    int16_t boundary_bit; // NONE: blocks may cross any address
    uint32_t minimum_address;
    uint32_t maximum_address;
    int32_t size;
    lrar_cache_block *blocks;
    int16_t oldest_block_index; // the live blocks run from the oldest to the newest around the ring
    int16_t newest_block_index;
    int16_t first_block_index; // NONE until the range wraps; then the first block at the bottom since the last wrap
    int16_t block_count;
    lrar_new_block_proc new_block;
    lrar_purge_block_proc purge_block;
    tag signature;
};

// The default owner cell: a 16-bit block index of the caller's, NONE once the block is gone.
void lrar_default_new_block_proc(void *user_data, int16_t block_index);
void lrar_default_purge_block_proc(void *user_data);

lrar_cache *lrar_new(const char *name, uint32_t minimum_address, uint32_t maximum_address, int16_t block_count,
    int16_t alignment_bit, int16_t boundary_bit, lrar_new_block_proc new_block, lrar_purge_block_proc purge_block);
void lrar_dispose(lrar_cache *cache);
void lrar_flush(lrar_cache *cache);
// The block's index, or NONE.
int16_t lrar_allocate(lrar_cache *cache, int32_t size, void *user_data);
bool lrar_full(const lrar_cache *cache);
uint32_t lrar_block_address(const lrar_cache *cache, int16_t block_index);

} // namespace vesk
