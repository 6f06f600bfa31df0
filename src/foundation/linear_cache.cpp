// linear_cache.cpp: the linear cache: keyed data blocks in one allocation, saved to and read back from a store file.

#include "foundation/linear_cache.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/files.h"

namespace vesk {

// The store file is documented little-endian and is written as the machine holds it.
static_assert(std::endian::native == std::endian::little);

static constexpr char LCACHE_FOLDER[] = "tags";
static constexpr int64_t LCACHE_FILE_PREAMBLE_SIZE = sizeof(linear_cache_file_header) + sizeof(linear_cache_file_store);

static uint64_t make_key(uint32_t key_low, uint32_t key_high)
{
    // The high word takes the upper 32 bits, so sorting by key orders by key_high first: high 1
    // and low 2 give 0x100000002. The cast must come before the shift, since a 32-bit value cannot
    // be shifted by 32.
    return (uint64_t(key_high) << 32) | key_low;
}

static uint32_t block_size(const block_header *header)
{
    return header->dsam & LCACHE_BLOCK_SIZE_MASK;
}

static int compare_block_keys(const void *a, const void *b)
{
    // Compared rather than subtracted, because a 64-bit difference does not fit the int that is
    // returned.
    uint64_t key_a = static_cast<const block_header *>(a)->key;
    uint64_t key_b = static_cast<const block_header *>(b)->key;
    return key_a < key_b ? -1 : key_a > key_b ? 1 : 0;
}

static int compare_block_offsets(const void *a, const void *b)
{
    uint32_t offset_a = static_cast<const block_header *>(a)->data_offset;
    uint32_t offset_b = static_cast<const block_header *>(b)->data_offset;
    return offset_a < offset_b ? -1 : offset_a > offset_b ? 1 : 0;
}

static void store_file_reference(file_reference *file, const char *name)
{
    file_reference_create(file, _file_reference_application_relative);
    file_reference_add_directory(file, LCACHE_FOLDER);
    file_reference_set_name(file, name);
}

linear_cache *lcache_new(uint32_t header_capacity, uint32_t data_capacity)
{
    size_t size = sizeof(linear_cache) + size_t(header_capacity) * sizeof(block_header) + data_capacity;
    linear_cache *store = static_cast<linear_cache *>(calloc(1, size));
    if (!store) return nullptr;

    // Both areas get their final size here and nothing enlarges them later, so these two pointers
    // stay fixed for the life of the store.
    store->headers = reinterpret_cast<block_header *>(store + 1);
    store->data = reinterpret_cast<byte *>(store->headers + header_capacity);
    store->header_capacity = header_capacity;
    store->data_capacity = data_capacity;
    return store;
}

void lcache_dispose(linear_cache **store)
{
    free_and_clear(store);
}

// Appends behind the blocks already there and leaves sorted_header_count alone, so lcache_lookup
// does not find the new block until lcache_sort or lcache_compact has run. Pushing a key again
// adds a second block.
void *lcache_push(linear_cache *store, uint32_t key_low, uint32_t key_high, uint32_t size)
{
    if (size > LCACHE_BLOCK_SIZE_MASK) return nullptr;
    // Summed in 64 bits so that it cannot wrap. With a capacity of 100 and 60 bytes in use, 39
    // bytes fit and 40 do not.
    if (uint64_t(size) + store->data_size >= store->data_capacity) return nullptr;
    if (uint64_t(store->header_count) + 1 >= store->header_capacity) return nullptr;

    block_header *header = &store->headers[store->header_count++];
    header->key = make_key(key_low, key_high);
    header->data_offset = store->data_size;
    header->dsam = size | LCACHE_BLOCK_MARKED_FLAG;
    byte *data = store->data + store->data_size;
    // The area starts out zeroed, but a pop, a compaction or a refused store file can leave old
    // bytes beyond data_size.
    memset(data, 0, size);
    store->data_size += size;
    return data;
}

uint32_t lcache_pop(linear_cache *store)
{
    vassert(store->header_count > 0, "nothing to pop");
    if (store->header_count == 0) return 0;

    const block_header *header = &store->headers[--store->header_count];
    if (!vesk_assert_true(store->header_count >= store->sorted_header_count)) {
        // A sorted run without its last header is still sorted, so shortening the count is enough.
        // Left as it was, it would let lookups read past the headers in use.
        store->sorted_header_count = store->header_count;
    }

    // After a compaction the last header need not hold the last data; its bytes then stay as a gap that the
    // next compaction closes, rather than cutting off another block's data.
    uint32_t size = block_size(header);
    if (uint64_t(header->data_offset) + size == store->data_size) store->data_size = header->data_offset;
    return size;
}

// The search ends at the first sorted header whose key is not below the wanted one. With keys 3,
// 5, 5, 9 a search for 5 ends at index 1, and one for 6 at index 3, where 9 does not match.
void *lcache_lookup(linear_cache *store, uint32_t key_low, uint32_t key_high, uint32_t *size)
{
    uint64_t key = make_key(key_low, key_high);
    uint32_t low = 0;
    uint32_t high = store->sorted_header_count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (store->headers[middle].key < key) low = middle + 1;
        else high = middle;
    }
    if (low == store->sorted_header_count || store->headers[low].key != key) return nullptr;

    block_header *header = &store->headers[low];
    header->dsam |= LCACHE_BLOCK_MARKED_FLAG;
    if (size) *size = block_size(header);
    return store->data + header->data_offset;
}

void lcache_unmark_all(linear_cache *store)
{
    // Starts a new round of use: a push or a lookup hit sets the mark again, and lcache_compact
    // drops the blocks that had neither.
    for (uint32_t i = 0; i < store->header_count; ++i) store->headers[i].dsam &= ~LCACHE_BLOCK_MARKED_FLAG;
}

void lcache_unmark(linear_cache *store, const void *data)
{
    for (uint32_t i = 0; i < store->header_count; ++i) {
        if (store->data + store->headers[i].data_offset == data) store->headers[i].dsam &= ~LCACHE_BLOCK_MARKED_FLAG;
    }
}

// Filters the headers, slides the data down, then sorts by key so that lookups reach all kept
// blocks. Blocks may move, so data addresses taken earlier must be fetched again. Kept blocks stay
// marked, so a second compaction with no unmarking in between drops nothing.
uint32_t lcache_compact(linear_cache *store)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < store->header_count; ++i) {
        if (store->headers[i].dsam & LCACHE_BLOCK_MARKED_FLAG) store->headers[kept++] = store->headers[i];
    }
    uint32_t dropped = store->header_count - kept;

    // Moving the blocks down in order of position never overwrites data still to be moved.
    qsort_private(store->headers, kept, sizeof(block_header), compare_block_offsets);
    uint32_t position = 0;
    for (uint32_t i = 0; i < kept; ++i) {
        block_header *header = &store->headers[i];
        uint32_t size = block_size(header);
        // Source and target can overlap, hence memmove: with blocks of 10, 20 and 30 bytes and the
        // second dropped, the third moves from offset 30 to 10 and data_size becomes 40.
        if (header->data_offset != position) memmove(store->data + position, store->data + header->data_offset, size);
        header->data_offset = position;
        position += size;
    }
    store->data_size = position;
    store->header_count = kept;

    qsort_private(store->headers, kept, sizeof(block_header), compare_block_keys);
    store->sorted_header_count = kept;
    return dropped;
}

void lcache_sort(linear_cache *store)
{
    // Equal counts mean that no header lies beyond the sorted part. Otherwise only headers are
    // rearranged; the data stays put, so addresses held by callers remain good.
    if (store->sorted_header_count == store->header_count) return;
    qsort_private(store->headers, store->header_count, sizeof(block_header), compare_block_keys);
    store->sorted_header_count = store->header_count;
}

uint32_t lcache_get_blocks(linear_cache *store, void **addresses, uint32_t *count, uint32_t maximum)
{
    uint32_t found = store->header_count < maximum ? store->header_count : maximum;
    for (uint32_t i = 0; i < found; ++i) addresses[i] = store->data + store->headers[i].data_offset;
    if (count) *count = found;
    return found;
}

// Blocks may leave gaps (a pop after a compaction does) but never share bytes: compaction moves each block down
// by its own size, and overlapping blocks would carry it past the data area.
static bool blocks_lie_apart(const block_header *headers, uint32_t count)
{
    if (count < 2) return true;
    block_header *by_offset = static_cast<block_header *>(malloc(sizeof(block_header) * count));
    if (!by_offset) return false;
    // Sorted as a copy, because the store's own headers must keep the key order that lookups
    // search by.
    memcpy(by_offset, headers, sizeof(block_header) * count);
    qsort_private(by_offset, count, sizeof(block_header), compare_block_offsets);
    bool apart = true;
    for (uint32_t i = 1; apart && i < count; ++i) {
        // In offset order, comparing neighbours is enough. Touching blocks pass: after 10 bytes at
        // offset 0 the next may start at 10, but not at 9.
        apart = uint64_t(by_offset[i - 1].data_offset) + block_size(&by_offset[i - 1]) <= by_offset[i].data_offset;
    }
    free(by_offset);
    return apart;
}

// Fills the store from an open file; on false the store's counts are untouched and the file is not to be trusted.
static bool read_store_file(file_reference *file, linear_cache *store, int32_t version)
{
    linear_cache_file_header file_header;
    if (!file_read(file, sizeof(file_header), &file_header)) return false;
    if (file_header.version != version || file_header.magic != LCACHE_MAGIC) return false;

    linear_cache_file_store record;
    if (!file_read(file, sizeof(record), &record)) return false;
    // The same bounds as pushing keeps: a store holds at most capacity - 1 blocks and less data than its room.
    if (record.header_count >= store->header_capacity || record.data_size >= store->data_capacity) return false;
    if (record.sorted_header_count > record.header_count) return false;
    // The capacities in the record are not compared, so a file may go into a store of other
    // capacities if its contents fit. Two blocks with 100 bytes of data must make 36 + 32 + 100 =
    // 168 bytes.
    int64_t expected_size = LCACHE_FILE_PREAMBLE_SIZE + int64_t(record.header_count) * int64_t(sizeof(block_header))
        + record.data_size;
    if (file_get_eof(file) != expected_size) return false;

    // These reads go straight into the store's own areas. Its counts are set only after the last
    // check, so a refused file leaves a store that still counts as empty.
    if (!file_read(file, int32_t(record.header_count * sizeof(block_header)), store->headers)) return false;
    if (!file_read(file, int32_t(record.data_size), store->data)) return false;

    for (uint32_t i = 0; i < record.header_count; ++i) {
        const block_header *header = &store->headers[i];
        if (uint64_t(header->data_offset) + block_size(header) > record.data_size) return false;
        // The binary search in lcache_lookup relies on this order. Equal keys are allowed, and
        // headers beyond the sorted count may come in any order.
        if (i > 0 && i < record.sorted_header_count && store->headers[i - 1].key > header->key) return false;
    }
    if (!blocks_lie_apart(store->headers, record.header_count)) return false;

    store->header_count = record.header_count;
    store->data_size = record.data_size;
    store->sorted_header_count = record.sorted_header_count;
    return true;
}

linear_cache *lcache_read(uint32_t header_capacity, uint32_t data_capacity, const char *name, int32_t version)
{
    linear_cache *store = lcache_new(header_capacity, data_capacity);
    if (!store) return nullptr;

    file_reference file;
    store_file_reference(&file, name);
    // A file that cannot be opened, such as one not yet written, gives an empty store and is not
    // deleted.
    if (!file_open(&file, _permission_read_flag)) return store;

    bool valid = read_store_file(&file, store, version);
    file_close(&file);
    if (valid) {
        // The file keeps the marks as they were when it was written. With them cleared, a
        // compaction drops the blocks not looked up since loading.
        lcache_unmark_all(store);
    } else {
        file_delete(&file);
    }
    return store;
}

bool lcache_write(linear_cache *store, const char *name, int32_t version)
{
    // Sorting first makes the saved sorted count cover all headers, so a store read back can find
    // its blocks at once.
    lcache_sort(store);
    int64_t file_size = LCACHE_FILE_PREAMBLE_SIZE + int64_t(store->header_count) * int64_t(sizeof(block_header))
        + store->data_size;
    // The lengths below are cast to int32_t, and this limit keeps them in range.
    if (file_size > INT32_MAX) return false;

    file_reference file;
    store_file_reference(&file, name);
    // Emptied only once the write lock is held, so that a store another copy is writing is never cut short.
    if (!file_exists(&file) && !file_create(&file)) return false;
    if (!file_open(&file, _permission_write_flag)) return false;

    linear_cache_file_header file_header = {version, LCACHE_MAGIC};
    linear_cache_file_store record = {0, 0, store->header_count, store->header_capacity, store->data_size,
        store->data_capacity, store->sorted_header_count};
    // The chain stops at the first failure. A file left shorter than its record calls for is
    // refused by read_store_file.
    bool written = file_set_eof(&file, 0) && file_write(&file, sizeof(file_header), &file_header)
        && file_write(&file, sizeof(record), &record)
        && file_write(&file, int32_t(store->header_count * sizeof(block_header)), store->headers)
        && file_write(&file, int32_t(store->data_size), store->data);
    file_close(&file);
    return written;
}

} // namespace vesk
