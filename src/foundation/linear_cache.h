// linear_cache.h: the linear cache: keyed data blocks in one allocation, saved to and read back from a store file.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr tag LCACHE_MAGIC = make_tag("dawg");

inline constexpr uint32_t LCACHE_BLOCK_MARKED_FLAG = 0x80000000u;
inline constexpr uint32_t LCACHE_BLOCK_SIZE_MASK = 0x7FFFFFFFu;

struct block_header {
    uint64_t key;
    uint32_t data_offset; // position in the data area
    uint32_t dsam;        // size in the low 31 bits; the top bit marks a block used since the last unmarking
};
static_assert(sizeof(block_header) == 16);

// The headers and the data area follow this record in the same allocation.
struct linear_cache {
    block_header *headers;
    byte *data;
    uint32_t header_count;
    uint32_t header_capacity;
    uint32_t data_size;
    uint32_t data_capacity;
    uint32_t sorted_header_count; // lookups search only the first this many headers
};

// The store file, in the machine's own (little-endian) order: this header, the store's record as below, the
// headers, then the data.
struct linear_cache_file_header {
    int32_t version;
    uint32_t magic;
};
static_assert(sizeof(linear_cache_file_header) == 8);

struct linear_cache_file_store {
    uint32_t headers; // meaningless in the file
    uint32_t data;    // meaningless in the file
    uint32_t header_count;
    uint32_t header_capacity;
    uint32_t data_size;
    uint32_t data_capacity;
    uint32_t sorted_header_count;
};
static_assert(sizeof(linear_cache_file_store) == 28);

// Null when there is no memory for it.
linear_cache *lcache_new(uint32_t header_capacity, uint32_t data_capacity);
void lcache_dispose(linear_cache **store);

// The new block's zeroed data, marked, or null when it does not fit; a store holds at most capacity - 1 blocks.
void *lcache_push(linear_cache *store, uint32_t key_low, uint32_t key_high, uint32_t size);
// Removes the last pushed block and gives its size.
uint32_t lcache_pop(linear_cache *store);
// Searches only the sorted headers; a hit marks the block.
void *lcache_lookup(linear_cache *store, uint32_t key_low, uint32_t key_high, uint32_t *size);
void lcache_unmark_all(linear_cache *store);
// Clears the mark of the block whose data is at that address, so that the next compaction drops it.
void lcache_unmark(linear_cache *store, const void *data);
// Drops every unmarked block, closes the gaps and sorts; gives the number of blocks dropped.
uint32_t lcache_compact(linear_cache *store);
void lcache_sort(linear_cache *store);
// The data of the first blocks in header order, at most maximum of them; gives their number.
uint32_t lcache_get_blocks(linear_cache *store, void **addresses, uint32_t *count, uint32_t maximum);

// A store of these capacities, filled from the file of that name in the folder "tags" when it is valid; a file
// that is not is deleted. Null only when there is no memory.
linear_cache *lcache_read(uint32_t header_capacity, uint32_t data_capacity, const char *name, int32_t version);
bool lcache_write(linear_cache *store, const char *name, int32_t version);

} // namespace vesk
