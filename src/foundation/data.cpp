// data.cpp: fixed data arrays (tag headers, open tag files, plugins) and the CRC-32 of a buffer.

#include "foundation/data.h"

#include "foundation/crc.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace vesk {

// Keeps tables of equal records in one heap block behind a header, and names each record by a
// handle pairing its slot with an identifier. A table is allocated, then made valid, which empties
// it; record operations refuse one that is not valid. Adding a record stamps its slot with the
// next identifier, and look-ups compare that stamp with the handle, so a stale handle normally
// finds nothing. Adding, deleting, iterating and compacting share the two counts and the first
// free index, which must stay in step. A separate function computes the CRC-32 of a buffer.
static datum_header *record_header(byte *records, int32_t index, int32_t size)
{
    return reinterpret_cast<datum_header *>(records + size_t(index) * size_t(size));
}

// kept never runs ahead of index, so a record is copied only into a lower slot already dealt with,
// and source and target cannot overlap. With slots 0, 2 and 3 of four in use, slot 2 moves to 1,
// slot 3 moves to 2, slot 3 is cleared and 3 is returned.
int32_t compact_datum_records(byte *records, int32_t count, int32_t size)
{
    int32_t kept = 0;
    for (int32_t index = 0; index < count; ++index) {
        if (SLOT_IS_FREE(record_header(records, index, size))) continue;
        if (kept != index)
            memcpy(record_header(records, kept, size), record_header(records, index, size), size_t(size));
        ++kept;
    }
    if (count > kept) memset(record_header(records, kept, size), 0, size_t(count - kept) * size_t(size));
    return kept;
}

int32_t trim_datum_count(const byte *records, int32_t count, int32_t size)
{
    while (count > 0 && SLOT_IS_FREE(record_header(const_cast<byte *>(records), count - 1, size))) --count;
    return count;
}

// The new table is not yet valid and its records are uninitialised, so data_make_valid must run
// before any record is added. The name pointer is kept, not copied: the string must outlive the
// table.
data_array *data_new(const char *name, int16_t maximum_count, int16_t size)
{
    vesk_assert(maximum_count>=0);
    if (!vesk_assert_true(size>=int16_t(sizeof(datum_header))) || maximum_count < 0) return nullptr;

    size_t header_size = sizeof(data_array);
    auto *data = static_cast<data_array *>(malloc(header_size + size_t(maximum_count) * size_t(size)));
    if (!data) return nullptr;

    memset(data, 0, header_size);
    data->name = name ? name : "?";
    data->maximum_count = maximum_count;
    data->size = size;
    data->signature = DATA_ARRAY_SIGNATURE;
    data->data = reinterpret_cast<byte *>(data) + header_size;
    return data;
}

void data_make_valid(data_array *data)
{
    if (!data_verify(data)) return;
    data->valid = true;
    data_delete_all(data);
}

// Records and counts stay in memory, but the only way back is data_make_valid, which empties the
// table.
void data_make_invalid(data_array *data)
{
    if (!data_verify(data)) return;
    data->valid = false;
}

// Header and records are one allocation, so a single free releases both and every record pointer
// dies with the table.
void data_dispose(data_array *data)
{
    if (!data_verify(data)) return;
    memset(data, 0, sizeof(data_array));
    free(data);
}

static inline bool data_is_sound(const data_array *data)
{
    // The pointer tests must come first, since the others read through data. count and the first
    // free index may equal maximum_count: that is a full table, not a bad one.
    return data && data->data && data->signature == DATA_ARRAY_SIGNATURE && data->count >= 0
        && data->count <= data->maximum_count && data->first_free_absolute_index >= 0
        && data->first_free_absolute_index <= data->maximum_count && data->total_count >= 0
        && data->total_count <= data->count;
}

bool data_verify(const data_array *data)
{
    bool good = data_is_sound(data);
    if (!good) vhalt("%s data array is bad or not allocated", data && data->name ? data->name : "?");
    return good;
}

// Verified and valid: the state every operation on records needs. Checked inline: every look-up passes here.
static inline bool data_ready(const data_array *data)
{
    // The quick test decides the normal case; data_verify is reached only for a bad table, which
    // it reports before returning false.
    if (!data_is_sound(data)) return data_verify(data);
    vesk_assert(data->valid);
    return data->valid;
}

void data_delete_all(data_array *data)
{
    if (!data_verify(data)) return;
    data->first_free_absolute_index = 0;
    data->count = 0;
    data->total_count = 0;
    data->next_identifier = FIRST_DATUM_IDENTIFIER;
    // Every slot is marked free, not only those below count, because fresh memory holds arbitrary
    // bytes and datum_new takes a non-zero identifier to mean a slot in use.
    for (int32_t index = 0; index < data->maximum_count; ++index) {
        record_header(data->data, index, data->size)->identifier = 0;
    }
}

// Takes the lowest free slot, or returns NONE when the table is full. In a table just made valid,
// the first record gets slot 0 and identifier 0x8000, handle 0x80000000; the second gets handle
// 0x80010001.
int32_t datum_new(data_array *data)
{
    if (!data_ready(data)) return NONE;

    for (int32_t index = data->first_free_absolute_index; index < data->maximum_count; ++index) {
        datum_header *header = record_header(data->data, index, data->size);
        if (SLOT_IS_USED(header)) continue;

        memset(header, 0, size_t(data->size));
        header->identifier = data->next_identifier;
        data->next_identifier = next_datum_identifier(data->next_identifier);
        data->first_free_absolute_index = int16_t(index + 1);
        // Filling a gap leaves count alone; only a record placed beyond the old end raises it.
        if (data->count <= index) data->count = int16_t(index + 1);
        data->total_count += 1;
        return BUILD_DATUM_HANDLE(int16_t(index), header->identifier);
    }
    return NONE;
}

// The record a handle names, or null; complain says whether a handle naming no record is an assertion.
static datum_header *find_datum(data_array *data, int32_t index, bool complain)
{
    if (!data_ready(data) || index == NONE) return nullptr;

    // Read as unsigned, a slot number with its top bit set becomes 32768 or more and fails the
    // upper bound instead of turning into a negative index.
    int32_t absolute_index = uint16_t(DATUM_HANDLE_TO_ABSOLUTE_INDEX(index));
    int16_t identifier = DATUM_HANDLE_TO_IDENTIFIER(index);
    if (absolute_index < 0 || absolute_index >= data->maximum_count) {
        vassert(absolute_index>=0 && absolute_index<data->maximum_count, "%s index #%d (0x%x) not in [0,#%d)",
            data->name, (int)absolute_index, (unsigned)index, (int)data->maximum_count);
        return nullptr;
    }

    datum_header *header = record_header(data->data, absolute_index, data->size);
    // Identifier 0 in the handle skips the comparison, so handle 3 finds whatever record is live
    // in slot 3.
    if (SLOT_IS_FREE(header) || (identifier != 0 && identifier != header->identifier)) header = nullptr;
    if (complain) {
        vassert(header, "%s index #%d (0x%x) (%p.#%d) is unused or changed", data->name, (int)absolute_index,
            (unsigned)index, static_cast<const void *>(data), (int)absolute_index);
    }
    return header;
}

// For handles that may be stale: a free or reused slot gives null quietly. A slot number outside
// the table still asserts.
void *datum_try_and_get(data_array *data, int32_t index)
{
    return find_datum(data, index, false);
}

void *datum_get(data_array *data, int32_t index)
{
    return find_datum(data, index, true);
}

void datum_delete(data_array *data, int32_t index)
{
    datum_header *header = find_datum(data, index, true);
    if (!header) return;

    int16_t absolute_index = DATUM_HANDLE_TO_ABSOLUTE_INDEX(index);
    // This alone frees the slot, and it must precede the trim below, which reads it. The other
    // bytes stay until datum_new clears them.
    header->identifier = 0;
    if (absolute_index < data->first_free_absolute_index) data->first_free_absolute_index = absolute_index;
    // With slots 0 to 4 in use, deleting 3 leaves count at 5; deleting 4 then trims past both, to
    // 3.
    if (absolute_index + 1 == data->count) data->count = int16_t(trim_datum_count(data->data, data->count, data->size));
    data->total_count -= 1;
}

// Visits records in slot order. A record the procedure adds in a higher slot is visited too, one
// added in a lower gap is not.
void data_process_extant(data_array *data, data_process_proc process)
{
    if (!data_ready(data) || !process) return;
    // count is read again each time round: the procedure may delete records.
    for (int32_t index = 0; index < data->count; ++index) {
        datum_header *header = record_header(data->data, index, data->size);
        if (SLOT_IS_USED(header)) process(data, BUILD_DATUM_HANDLE(int16_t(index), header->identifier));
    }
}

// Begin with *absolute_index at 0 or below and pass it back untouched to walk the table.
void *data_next_datum(data_array *data, int16_t *absolute_index, int32_t *handle)
{
    if (!absolute_index || !data_ready(data)) return nullptr;
    for (int32_t index = *absolute_index < 0 ? 0 : *absolute_index; index < data->count; ++index) {
        datum_header *header = record_header(data->data, index, data->size);
        if (SLOT_IS_FREE(header)) continue;
        *absolute_index = int16_t(index + 1);
        if (handle) *handle = BUILD_DATUM_HANDLE(int16_t(index), header->identifier);
        return header;
    }
    *absolute_index = data->count;
    return nullptr;
}

static void set_all_counts(data_array *data, int32_t count)
{
    // The records now fill slots 0 to count - 1, so the first free slot is the one right behind
    // them.
    data->count = int16_t(count);
    data->total_count = int16_t(count);
    data->first_free_absolute_index = int16_t(count);
}

// Compacting in place needs no second copy of the table, so it cannot fail for want of memory.
void data_compress(data_array *data)
{
    if (!data_ready(data)) return;
    // Moved records keep their identifiers but change slots, so handles taken earlier no longer
    // find them and must be rebuilt.
    set_all_counts(data, compact_datum_records(data->data, data->count, data->size));
}

void data_sort(data_array *data, compare_members_proc compare)
{
    if (!data_ready(data)) return;
    // The sort treats the first count slots as records, so gaps have to go first. It moves whole
    // records, which changes their handles as compaction does.
    if (data->total_count < data->count) data_compress(data);
    qsort_private(data->data, size_t(data->count), size_t(data->size), compare);
}

// New slot i receives the record from source_indexes[i], and records not listed are dropped. With
// indexes 4 and 0, old slot 4 becomes slot 0 and old slot 0 becomes slot 1.
void data_permute_and_compress(data_array *array, const int16_t *source_indexes, int16_t count)
{
    if (!data_verify(array)) return;
    vesk_assert(array->count >= count);
    if (!vesk_assert_true(array->valid) || array->count < count || count < 0 || (count > 0 && !source_indexes)) return;
    // All indexes are checked before anything moves, so a bad one leaves the table unchanged.
    for (int32_t i = 0; i < count; ++i) {
        int32_t source_index = source_indexes[i];
        if (!vesk_assert_true(source_index>=0 && source_index<array->maximum_count)) return;
    }

    size_t size = size_t(array->size);
    // Copying straight into the table could overwrite a record that a later index still needs. The
    // extra byte keeps the request above zero for a count of 0, where malloc may return null and
    // look like a failure.
    byte *copy = static_cast<byte *>(malloc(size_t(count) * size + 1));
    if (!copy) return;
    for (int32_t i = 0; i < count; ++i)
        memcpy(copy + size_t(i) * size, record_header(array->data, source_indexes[i], array->size), size);
    memcpy(array->data, copy, size_t(count) * size);
    memset(array->data + size_t(count) * size, 0, size_t(array->count - count) * size);
    free(copy);
    set_all_counts(array, count);
}

void data_import(data_array *data, const void *buffer, int16_t count)
{
    if (!data_ready(data) || !buffer) return;
    const byte *stored = static_cast<const byte *>(buffer);
    for (int32_t i = 0; i < count; ++i, stored += data->size) {
        // Going through datum_new keeps the counts right and adds to the records already there;
        // the stored bytes then replace the whole record, identifier included.
        int32_t handle = datum_new(data);
        if (handle == NONE) break; // no slot left for this record or any after it
        datum_header *header = record_header(data->data, DATUM_HANDLE_TO_ABSOLUTE_INDEX(handle), data->size);
        int16_t given_identifier = header->identifier;
        memcpy(header, stored, size_t(data->size));
        // A stored identifier of 0 would leave a counted record looking free.
        if (header->identifier == 0) header->identifier = given_identifier;
    }
}

// The standard CRC-32: the tag files' register, inverted at the end.
uint32_t calculate_data_crc(const void *buffer, int32_t length)
{
    // The 0 returned for bad arguments is also the CRC-32 of an empty buffer, so the result alone
    // cannot tell them apart.
    if (!vesk_assert_true(buffer) || length < 0) return 0;
    uint32_t crc;
    crc_new(&crc);
    crc_checksum_buffer(&crc, buffer, size_t(length));
    return ~crc;
}

} // namespace vesk
