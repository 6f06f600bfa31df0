// data.h: fixed data arrays: tables of equal records named by handles that see through reuse of a slot; and CRC-32.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr tag DATA_ARRAY_SIGNATURE = make_tag("d@t@");

// Identifiers are 0 for a free slot and otherwise run from 0x8000 to 0xFFFF, so a live one is never 0.
inline constexpr int16_t FIRST_DATUM_IDENTIFIER = int16_t(0x8000);
constexpr int16_t next_datum_identifier(int16_t identifier)
{
    return identifier == int16_t(0xFFFF) ? FIRST_DATUM_IDENTIFIER : int16_t(identifier + 1);
}

struct datum_header {
    int16_t identifier;
};

constexpr bool SLOT_IS_USED(const datum_header *header)
{
    return header->identifier != 0;
}
constexpr bool SLOT_IS_FREE(const datum_header *header)
{
    return header->identifier == 0;
}

// A handle: the slot in the low 16 bits, the identifier in the high 16 (0 there matches any record in the slot).
constexpr int32_t BUILD_DATUM_HANDLE(int16_t absolute_index, int16_t identifier)
{
    return int32_t((uint32_t(uint16_t(identifier)) << 16) | uint16_t(absolute_index));
}
constexpr int16_t DATUM_HANDLE_TO_ABSOLUTE_INDEX(int32_t handle)
{
    return int16_t(uint32_t(handle) & 0xFFFF);
}
constexpr int16_t DATUM_HANDLE_TO_IDENTIFIER(int32_t handle)
{
    return int16_t(uint32_t(handle) >> 16);
}

// Shared with the game's datum arrays, which keep their records the same way.
// Moves the records in use among the first count to the front in slot order, clears the slots behind them and
// returns how many there are; identifiers travel with their records.
int32_t compact_datum_records(byte *records, int32_t count, int32_t size);
// The count that remains when the free slots at the end of the first count are no longer counted.
int32_t trim_datum_count(const byte *records, int32_t count, int32_t size);

struct data_array {
    const char *name;
    int16_t maximum_count;
    int16_t size;
    boolean valid;
    tag signature;
    int16_t first_free_absolute_index; // no free slot lies below it
    int16_t count;                     // one more than the highest slot in use
    int16_t total_count;               // slots in use
    int16_t next_identifier;
    byte *data; // the records, in the same block right behind this header
};

data_array *data_new(const char *name, int16_t maximum_count, int16_t size);
void data_make_valid(data_array *data);
void data_make_invalid(data_array *data);
void data_dispose(data_array *data);
bool data_verify(const data_array *data);
void data_delete_all(data_array *data);

int32_t datum_new(data_array *data);
void *datum_try_and_get(data_array *data, int32_t index);
void *datum_get(data_array *data, int32_t index);
void datum_delete(data_array *data, int32_t index);

using data_process_proc = void (*)(data_array *data, int32_t handle);
void data_process_extant(data_array *data, data_process_proc process);

void data_compress(data_array *data);
// Compresses the table when it has gaps, then sorts its records with the exact heap sort.
void data_sort(data_array *data, compare_members_proc compare);
void data_permute_and_compress(data_array *array, const int16_t *source_indexes, int16_t count);
void data_import(data_array *data, const void *buffer, int16_t count);

// The first record at or after *absolute_index (which then points past it), or null at the end of the table.
void *data_next_datum(data_array *data, int16_t *absolute_index, int32_t *handle);

// The standard CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, result complemented).
uint32_t calculate_data_crc(const void *buffer, int32_t length);

} // namespace vesk
