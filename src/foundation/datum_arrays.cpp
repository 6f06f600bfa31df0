// datum_arrays.cpp: the game's growable record tables: slots, identifiers, growth, MUIDs and the per-map registry.

#include "foundation/datum_arrays.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/tag_files.h"

namespace vesk {

// Keeps tables of fixed-size records, one heap block per table, where a slot counts as free while
// its identifier is 0. A table is allocated by initialize_data, opened with
// initialize_data_for_new_map, filled and emptied through new_datum and delete_datum, and closed
// by setting count back to NONE. Between calls no slot below first_free_index is free, count is
// one past the highest used slot and total_count is the number of used slots. Opening also enters
// the table in a shared registry; saving and loading walk it in order, so the same tables must
// have been opened in the same order for both.
struct datum_arrays_globals_data {
    datum_globals *cached_globals[MAXIMUM_NUMBER_OF_CACHED_GLOBALS];
    int32_t cached_globals_count;
    MUID next_muid;
};

// next_muid starts at 1 because 0 in a MUID entry means that the slot has none. All tables draw
// from this one counter, so records in different tables get different values.
static datum_arrays_globals_data datum_arrays_globals = {{}, 0, 1};

const byte_swap_definition datum_globals_header_definition = {"datum_globals_header", sizeof(datum_globals_header),
    datum_globals_header_codes, 0};

// The block holds the records, then the MUIDs, then the globals; the record area is rounded so MUIDs stay aligned.
static size_t records_bytes(const datum_globals *data, int32_t capacity)
{
    // With 8-byte alignment, three records of 20 bytes take 60 bytes and are rounded up to 64, so
    // the MUIDs begin at offset 64.
    size_t bytes = size_t(capacity) * size_t(data->size);
    return (bytes + alignof(MUID) - 1) & ~(alignof(MUID) - 1);
}

static size_t muids_bytes(const datum_globals *data, int32_t capacity)
{
    // No rounding is needed after the MUIDs: the globals follow at the very next byte.
    return data->use_muids ? size_t(capacity) * sizeof(MUID) : 0;
}

static size_t block_bytes(const datum_globals *data, int32_t capacity)
{
    // The capacity is a parameter, not read from the table, so that growth can size the new block
    // while the table still describes the old one.
    return records_bytes(data, capacity) + muids_bytes(data, capacity)
        + size_t(data->globals_size > 0 ? data->globals_size : 0);
}

static void locate_block_parts(datum_globals *data)
{
    // Both addresses depend on data and actual_capacity, so this has to run again whenever either
    // of them changes.
    data->muids = data->use_muids ? reinterpret_cast<MUID *>(data->data + records_bytes(data, data->actual_capacity))
                                  : nullptr;
    data->globals = data->globals_size > 0
        ? data->data + records_bytes(data, data->actual_capacity) + muids_bytes(data, data->actual_capacity)
        : nullptr;
}

static datum_header *slot_header(const datum_globals *data, int32_t index)
{
    // Checks nothing: the caller must have made sure that the block exists and that index is below
    // actual_capacity.
    return reinterpret_cast<datum_header *>(data->data + size_t(index) * size_t(data->size));
}

// Frees slots [first, last): identifiers and MUIDs cleared.
static void clear_slots(datum_globals *data, int32_t first, int32_t last)
{
    // The range is half open, so first equal to last clears nothing. The other bytes of each
    // record stay as they are until new_datum wipes the slot.
    for (int32_t index = first; index < last; ++index) {
        slot_header(data, index)->identifier = 0;
        if (data->muids) data->muids[index] = 0;
    }
}

static void register_cached_globals(datum_globals *data)
{
    datum_arrays_globals_data &globals = datum_arrays_globals;
    // A table opened again while still registered keeps its one entry and its place in the order.
    for (int32_t i = 0; i < globals.cached_globals_count; ++i) {
        if (globals.cached_globals[i] == data) return;
    }
    int32_t cached_globals_count = globals.cached_globals_count;
    // With the registry full the table still works, but it has no entry and so takes no part in
    // saving and loading.
    if (!vesk_assert_true(cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_GLOBALS)) return;
    globals.cached_globals[globals.cached_globals_count++] = data;
}

static void unregister_cached_globals(datum_globals *data)
{
    datum_arrays_globals_data &globals = datum_arrays_globals;
    for (int32_t i = 0; i < globals.cached_globals_count; ++i) {
        if (globals.cached_globals[i] != data) continue;
        // Closes the gap by shifting the later entries down, not by moving the last one in,
        // because the registry order is also the order of the saved tables.
        memmove(&globals.cached_globals[i], &globals.cached_globals[i + 1],
            sizeof(globals.cached_globals[0]) * size_t(globals.cached_globals_count - i - 1));
        globals.cached_globals_count -= 1;
        return;
    }
}

// Allocates the block and leaves the table closed: records can be made after
// initialize_data_for_new_map has set count to 0. A table that already has a block gives it back
// first.
void initialize_data(datum_globals *data)
{
    if (!data) return;
    if (data->data) dispose_data(data);

    data->maximum_count = DATA_CAPACITY_MIN(data->capacity_info);
    data->maximum_capacity = DATA_CAPACITY_MAX(data->capacity_info);
    // A hard capacity below the initial maximum is raised to it; 64 initial with capacity 32 gives
    // 64 for both.
    if (data->maximum_capacity < data->maximum_count) data->maximum_capacity = data->maximum_count;
    // Memory is taken for the initial maximum alone; the room up to maximum_capacity is allocated
    // when new_datum runs out of slots.
    data->actual_capacity = data->maximum_count;
    data->first_free_index = 0;
    data->count = NONE;
    data->total_count = 0;
    data->next_identifier = FIRST_DATUM_IDENTIFIER;

    size_t bytes = block_bytes(data, data->actual_capacity);
    // calloc may return null for 0 bytes, which would look like a failed allocation, so at least
    // one byte is requested.
    data->data = static_cast<byte *>(calloc(1, bytes ? bytes : 1));
    if (!data->data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s data.", (int)bytes,
            data->name);
        // With capacity 0 both offsets in locate_block_parts are 0, so the globals and MUID
        // pointers come out null along with the block.
        data->actual_capacity = 0;
        data->maximum_count = 0;
    }
    locate_block_parts(data);

    datum_arrays_globals.cached_globals_count = 0;
}

// The declared fields (name, capacity_info, sizes) are left alone, so initialize_data can set the
// table up again.
void dispose_data(datum_globals *data)
{
    if (!data) return;
    // The registry holds plain pointers to tables, so the entry has to go before the table loses
    // its block.
    unregister_cached_globals(data);
    free(data->data);
    data->data = nullptr;
    data->globals = nullptr;
    data->muids = nullptr;
    data->actual_capacity = 0;
    data->count = NONE;
}

// Opens a closed table for a map. The globals block is not cleared here and keeps its bytes from
// the map before, and a table that has grown keeps its larger size.
void initialize_data_for_new_map(datum_globals *data)
{
    vesk_assert(data->data && data->count==NONE);
    if (!data->data) return;

    data->first_free_index = 0;
    data->count = 0;
    data->total_count = 0;
    data->next_identifier = FIRST_DATUM_IDENTIFIER;
    // Clears up to actual_capacity and not just to maximum_count, so slots beyond a lowered
    // maximum hold no old identifiers either.
    clear_slots(data, 0, data->actual_capacity);
    register_cached_globals(data);
}

// Opens the table with a smaller limit for this map. The limit can be lowered below the initial
// maximum but not raised above it.
void initialize_data_for_new_map_with_adjusted_maximum(datum_globals *data, int32_t adjusted_maximum)
{
    vesk_assert(adjusted_maximum <= DATA_CAPACITY_MIN(data->capacity_info));
    // Never more slots than were allocated.
    if (adjusted_maximum > DATA_CAPACITY_MIN(data->capacity_info))
        adjusted_maximum = DATA_CAPACITY_MIN(data->capacity_info);
    // After a failed allocation actual_capacity is 0, which brings the limit down to 0 as well.
    if (adjusted_maximum > data->actual_capacity) adjusted_maximum = data->actual_capacity;
    if (adjusted_maximum < 0) adjusted_maximum = 0;
    data->maximum_count = adjusted_maximum;
    // Setting the hard capacity to the same number stops new_datum from growing the table: with a
    // limit of 10, the eleventh record gets NONE.
    data->maximum_capacity = adjusted_maximum;
    initialize_data_for_new_map(data);
}

// Closes the table without touching its slots, which is what lets resurrect_data_from_old_map open
// it again with its records.
void dispose_data_from_old_map(datum_globals *data)
{
    data->count = NONE;
    unregister_cached_globals(data);
}

void resurrect_data_from_old_map(datum_globals *data)
{
    vesk_assert(data->data && data->count==NONE);
    if (!data->data) return;
    // Closing overwrote count with NONE, so it is worked out again from the slots, starting from
    // maximum_count because the old upper end is no longer known.
    data->count = int16_t(trim_datum_count(data->data, data->maximum_count, data->size));
}

// Closing and reopening satisfies the count == NONE condition of initialize_data_for_new_map. The
// table also leaves the registry and joins it again at the end, so its place in the order can
// change.
void delete_all_data(datum_globals *data)
{
    dispose_data_from_old_map(data);
    initialize_data_for_new_map(data);
}

// Tells an open table from a closed or unallocated one. An empty open table has count 0 and
// passes; a null table fails without a report.
static bool datum_table_ready(const datum_globals *data)
{
    if (!data) return false;
    vassert(data->data && data->count!=NONE, "%s data not allocated (0x%x) or count==NONE (%d)", data->name,
        (unsigned)reinterpret_cast<uintptr_t>(data->data), (int)data->count);
    return data->data && data->count != NONE;
}

// The bound is maximum_count, not count, so a free slot above the highest used one is still a
// valid index.
static bool datum_index_valid(const datum_globals *data, int32_t index)
{
    vassert(index>=0 && index<data->maximum_count, "%s_index #%d not in [0,#%d)", data->name, (int)index,
        (int)data->maximum_count);
    return index >= 0 && index < data->maximum_count;
}

// The record in a slot that may be free, or null when the table or the index is wrong.
static datum_header *datum_slot(const datum_globals *data, int32_t index)
{
    if (!datum_table_ready(data) || !datum_index_valid(data, index)) return nullptr;
    return slot_header(data, index);
}

// Raises maximum_count, enlarging the block if it is too small. A successful realloc may move the
// block, so pointers to records, globals or MUIDs fetched earlier must be fetched again.
static bool grow_datum_array(datum_globals *data, int32_t new_maximum_count)
{
    vesk_assert(new_maximum_count >= data->maximum_count);
    if (!vesk_assert_true(new_maximum_count <= data->maximum_capacity) || new_maximum_count < data->maximum_count) {
        return false;
    }

    if (new_maximum_count > data->actual_capacity) {
        int32_t old_capacity = data->actual_capacity;
        size_t old_muids_offset = records_bytes(data, old_capacity);
        size_t old_globals_offset = old_muids_offset + muids_bytes(data, old_capacity);
        // Example with 8-byte records and MUIDs, growing from 16 to 32 slots: MUIDs move from
        // offset 128 to 256, globals from 256 to 512. Moving the MUIDs first would overwrite the
        // globals at 256.
        size_t bytes = block_bytes(data, new_maximum_count);
        byte *block = static_cast<byte *>(realloc(data->data, bytes));
        if (!block) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s data.",
                (int)bytes, data->name);
            // A failed realloc leaves the old block valid, and the table has not been changed yet,
            // so it goes on working at its old size.
            return false;
        }
        size_t new_muids_offset = records_bytes(data, new_maximum_count);
        size_t new_globals_offset = new_muids_offset + muids_bytes(data, new_maximum_count);
        // The globals lie furthest out, so they move first, out of the way of the MUIDs.
        if (data->globals_size > 0)
            memmove(block + new_globals_offset, block + old_globals_offset, size_t(data->globals_size));
        if (data->use_muids)
            memmove(block + new_muids_offset, block + old_muids_offset, muids_bytes(data, old_capacity));
        data->data = block;
        data->actual_capacity = new_maximum_count;
        locate_block_parts(data);
    }

    // The added slots hold undefined bytes or remains of the old MUIDs and globals, which could
    // pass for identifiers; clearing makes them free.
    clear_slots(data, data->maximum_count, new_maximum_count);
    data->maximum_count = new_maximum_count;
    return true;
}

// Takes the lowest free slot, growing the table if there is none, and returns its index, or NONE
// when the table is bad, full at its hard capacity or out of memory.
int32_t new_datum(datum_globals *data)
{
    if (!data) return NONE;
    if (!vassert_true(data->data && data->count!=NONE && data->first_free_index<=data->maximum_count && data->first_free_index>=0 && data->maximum_count>=0 && data->count<=data->maximum_count && data->total_count<=data->count,
            "%s data array @%p is bad", data->name, static_cast<const void *>(data))) {
        return NONE;
    }

    // Slots below first_free_index are known to be used, so the search can begin there. The loop
    // ends by returning, since growth stops at maximum_capacity.
    for (int32_t index = data->first_free_index;; ++index) {
        if (index >= data->maximum_count) {
            if (data->maximum_count >= data->maximum_capacity) return NONE;
            // Doubling keeps growth rare: 1024 slots with a capacity of 2048 grow once, to 2048,
            // and are then full. A maximum of 0 would stay 0 when doubled, so it becomes 1.
            int32_t new_maximum_count = data->maximum_count * 2;
            if (new_maximum_count < 1) new_maximum_count = 1;
            if (new_maximum_count > data->maximum_capacity) new_maximum_count = data->maximum_capacity;
            if (!grow_datum_array(data, new_maximum_count)) return NONE;
        }

        datum_header *header = slot_header(data, index);
        // Used slots can lie above first_free_index. With 0 to 4 in use, deleting 1 and adding a
        // record fills 1 and sets the index to 2; the next search passes 2, 3 and 4 and takes 5.
        if (SLOT_IS_USED(header)) continue;

        // Wipes what a deleted record left behind; it has to come before the identifier is stored,
        // since the identifier is part of the same bytes.
        memset(header, 0, size_t(data->size));
        header->identifier = data->next_identifier;
        data->next_identifier = next_datum_identifier(data->next_identifier);
        data->total_count += 1;
        data->first_free_index = int16_t(index + 1);
        // Filling a gap below count leaves count alone; a slot at or above it becomes the new
        // highest one in use.
        if (data->count <= index) data->count = int16_t(index + 1);
        if (data->muids) data->muids[index] = datum_arrays_globals.next_muid++;
        return index;
    }
}

// NONE names no record: callers pass the "none" of a field (a target, an aggressor, an object in hand) as it is.
void *try_and_get_datum(datum_globals *data, int32_t index)
{
    if (index == NONE) return nullptr;
    datum_header *header = datum_slot(data, index);
    return header && SLOT_IS_USED(header) ? header : nullptr;
}

// Stricter than try_and_get_datum: NONE is reported as a bad index, and a free slot is reported
// but its address is still returned.
void *get_datum(datum_globals *data, int32_t index)
{
    datum_header *header = datum_slot(data, index);
    if (header)
        vassert(SLOT_IS_USED(header), "%s_index #%d (%p.#%d) is unused", data->name, (int)index,
        static_cast<const void *>(data), (int)index);
    return header;
}

// Lets a caller that kept both index and identifier notice that its record is gone: once the slot
// is free or holds a record with another identifier, the result is null.
void *get_datum_by_identifier(datum_globals *data, int32_t index, int16_t identifier)
{
    if (index == NONE) return nullptr;
    datum_header *header = datum_slot(data, index);
    return header && SLOT_IS_USED(header) && header->identifier == identifier ? header : nullptr;
}

void delete_datum(datum_globals *data, int32_t index)
{
    if (!datum_table_ready(data) || index < 0 || index >= data->maximum_count) return;
    datum_header *header = slot_header(data, index);
    // Deleting a free slot again would miscount the table.
    if (!vassert_true(SLOT_IS_USED(header), "%s_index #%d (%p.#%d) is unused", data->name, (int)index,
            static_cast<const void *>(data), (int)index)) {
        return;
    }

    // Cleared before the trimming below, which would otherwise still find this slot in use. The
    // rest of the record keeps its bytes.
    header->identifier = 0;
    if (data->muids) data->muids[index] = 0;
    // Keeps the rule that nothing below first_free_index is free; without it new_datum would pass
    // over this slot.
    if (index < data->first_free_index) data->first_free_index = int16_t(index);
    // With slots 0, 1 and 4 in use count is 5, and deleting 4 brings it down to 2, past the free
    // slots 3 and 2. Deleting 1 instead leaves count at 5.
    if (index + 1 == data->count) data->count = int16_t(trim_datum_count(data->data, data->count, data->size));
    data->total_count -= 1;
}

void set_datum_identifier(datum_globals *data, int32_t index, int16_t new_identifier)
{
    // An identifier of 0 would turn the slot free without count, total_count or first_free_index
    // being adjusted.
    if (new_identifier == 0) return;
    datum_header *header = datum_slot(data, index);
    if (!header) return;
    if (!vassert_true(SLOT_IS_USED(header), "%s_index #%d (%p.#%d) is unused", data->name, (int)index,
            static_cast<const void *>(data), (int)index)) {
        return;
    }

    // Looks for another record with the wanted identifier; stopping at count is enough because no
    // slot from there on is in use.
    for (int32_t other = 0; other < data->count; ++other) {
        if (other == index || slot_header(data, other)->identifier != new_identifier) continue;
        vpause("%s index #%d already has identifier #%d (can't change #%d)", data->name, (int)other,
            (int)new_identifier, (int)index);
        header->identifier = data->next_identifier;
        return;
    }
    header->identifier = new_identifier;
}

// Adds count records of data->size bytes each to whatever the table already holds. They go into
// free slots from the lowest up, so their indices need not match their positions in the buffer.
void import_data(datum_globals *data, const void *buffer, int32_t count)
{
    if (!datum_table_ready(data) || !buffer) return;
    const byte *stored = static_cast<const byte *>(buffer);
    for (int32_t i = 0; i < count; ++i, stored += data->size) {
        int32_t index = new_datum(data);
        if (index == NONE) break; // no slot left for this record or any after it
        // Looked up after new_datum, which may have moved the block.
        datum_header *header = slot_header(data, index);
        int16_t given_identifier = header->identifier;
        memcpy(header, stored, size_t(data->size));
        int16_t stored_identifier = header->identifier;
        // The record keeps the identifier it was given unless the stored one can be set; a stored 0 never is.
        header->identifier = given_identifier;
        set_datum_identifier(data, index, stored_identifier);
    }
}

// Packs the used records to the front. Records change their indices, so an index kept elsewhere
// may name a different record afterwards.
void compress_data(datum_globals *data)
{
    if (!datum_table_ready(data)) return;
    // The packing is handed the records alone, so MUIDs would stay behind at the old indices.
    if (!vesk_assert_true(!data->use_muids)) return;
    int32_t count = compact_datum_records(data->data, data->count, data->size);
    // In a table without gaps the three numbers agree: used slots 0, 2 and 5 become 0, 1 and 2,
    // and all three are 3.
    data->count = int16_t(count);
    data->total_count = int16_t(count);
    data->first_free_index = int16_t(count);
}

// Calls the procedure with the index of each used slot in rising order. A record added during the
// walk is visited too if it lands above the current index.
void process_extant_data(datum_globals *data, process_datum_proc process)
{
    if (!datum_table_ready(data) || !process) return;
    // count is read again each time round: the procedure may delete records.
    for (int32_t index = 0; index < data->count; ++index) {
        if (SLOT_IS_USED(slot_header(data, index))) process(index);
    }
}

void *get_datum_globals(datum_globals *data)
{
    vassert(data->globals, "%s data has no globals, genius", data->name);
    return data->globals;
}

// Gives 0 for a bad index, for a table without MUIDs and for a free slot, whose entry was cleared
// when it was freed.
MUID get_datum_muid(datum_globals *data, int32_t index)
{
    datum_header *header = datum_slot(data, index);
    return header && data->muids ? data->muids[index] : 0;
}

// Covers the slots below count, gaps included. Deleting clears just the identifier, so two tables
// with equal live records can differ in checksum through leftover bytes in their gaps.
uint32_t checksum_datum_array(datum_globals *data)
{
    if (!datum_table_ready(data)) return 0;
    return calculate_data_crc(data->data, int32_t(data->count) * data->size);
}

int32_t cached_datum_globals_count()
{
    return datum_arrays_globals.cached_globals_count;
}

datum_globals *get_cached_datum_globals(int32_t registry_index)
{
    if (registry_index < 0 || registry_index >= datum_arrays_globals.cached_globals_count) return nullptr;
    return datum_arrays_globals.cached_globals[registry_index];
}

void build_datum_globals_header(const datum_globals *data, datum_globals_header *header)
{
    // Also sets the three address fields and any padding to zero, so no memory address or stray
    // byte reaches the saved data.
    memset(header, 0, sizeof(*header));
    strlcpy(header->name, data->name, sizeof(header->name));
    header->capacity_info = data->capacity_info;
    header->size = data->size;
    header->globals_size = data->globals_size;
    header->use_muids = data->use_muids;
    header->maximum_count = data->maximum_count;
    header->maximum_capacity = data->maximum_capacity;
    header->actual_capacity = data->actual_capacity;
    header->first_free_index = data->first_free_index;
    header->count = data->count;
    header->total_count = data->total_count;
    header->next_identifier = data->next_identifier;
}

// Slots up to maximum_count are stored, used or not, which lets the loader find the size from its
// own table. MUIDs are not stored.
static int32_t stored_slots_size(const datum_globals *data)
{
    return data->maximum_count * data->size;
}

// Writes the tables one after another from offset. A table of 16 slots of 8 bytes without globals
// takes 64 + 128 = 192 bytes, so the next header starts 192 further on.
bool save_cached_data(int32_t tag_index, int32_t offset)
{
    int32_t position = offset;
    for (int32_t index = 0; index < cached_datum_globals_count(); index++) {
        datum_globals *data = get_cached_datum_globals(index);
        datum_globals_header header;
        build_datum_globals_header(data, &header);
        // Converts just the header copy; the slots and globals are written with the bytes they
        // have in memory.
        byte_swap_data(datum_globals_header_definition.name, &header, sizeof(header), 1, datum_globals_header_codes);
        if (!tag_file_write(&tag_index, position, sizeof(header), &header)) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the datum globals header");
            return false;
        }
        position += int32_t(sizeof(header));
        if (!tag_file_write(&tag_index, position, stored_slots_size(data), data->data)) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the datum data");
            return false;
        }
        position += stored_slots_size(data);
        if (data->globals_size > 0) {
            if (!tag_file_write(&tag_index, position, data->globals_size, data->globals)) {
                error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the datum globals");
                return false;
            }
            position += data->globals_size;
        }
    }
    return true;
}

// The stored table must be the registered one, and its counts must lie inside its slots.
static bool stored_table_matches(const datum_globals *data, const datum_globals_header *header)
{
    return strncmp(header->name, data->name, sizeof(header->name)) == 0 && header->size == data->size
        && header->globals_size == data->globals_size && header->maximum_count == data->maximum_count
        && header->count >= 0 && header->count <= data->maximum_count && header->total_count >= 0
        && header->total_count <= header->count && header->first_free_index >= 0
        && header->first_free_index <= data->maximum_count;
}

// The stored slots must be a table the record operations could have left: live identifiers in 0x8000..0xFFFF,
// count one past the highest slot in use, total_count the slots in use, no free slot below first_free_index,
// and a next identifier that is a live one (0 would hand out records that count as free).
static bool stored_slots_fit_counts(const datum_globals *data, const datum_globals_header *header, const byte *slots)
{
    if (header->next_identifier >= 0) return false; // 0x8000..0xFFFF are the negative halves
    int32_t used = 0, highest_used = NONE;
    for (int32_t index = 0; index < data->maximum_count; index++) {
        int16_t identifier;
        // Copied out because a plain byte buffer promises no alignment for a 16-bit read; the
        // identifier is taken from the first two bytes of the slot.
        memcpy(&identifier, slots + size_t(index) * size_t(data->size), sizeof(identifier));
        if (identifier == 0) {
            if (index < header->first_free_index) return false;
            continue;
        }
        if (identifier > 0) return false;
        used++;
        highest_used = index;
    }
    // Identifiers in slots 0 and 2 require count 3 and total_count 2. In an empty table
    // highest_used stays NONE, and NONE + 1 has to match a count of 0.
    return highest_used + 1 == header->count && used == header->total_count;
}

// Reads into the registered tables, which must already be open. A false result can come after
// earlier tables in the registry were replaced, so it does not mean that nothing changed.
bool load_cached_data(int32_t tag_index, int32_t offset)
{
    int32_t position = offset;
    for (int32_t index = 0; index < cached_datum_globals_count(); index++) {
        datum_globals *data = get_cached_datum_globals(index);
        datum_globals_header header;
        if (!tag_file_read(tag_index, position, sizeof(header), &header)) {
            error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the datum globals header");
            return false;
        }
        byte_swap_data(datum_globals_header_definition.name, &header, sizeof(header), 1, datum_globals_header_codes);
        // The name comes from stored bytes and is printed below, so its end is forced.
        header.name[sizeof(header.name) - 1] = 0;
        if (!stored_table_matches(data, &header)) {
            error_message(_error_data_corrupted, __FILE__, __LINE__, "the stored datum table '%s' does not match '%s'",
                header.name, data->name);
            return false;
        }
        position += int32_t(sizeof(header));
        // Read aside first, so that a refused table leaves the live one as it was.
        byte *slots = static_cast<byte *>(malloc(size_t(stored_slots_size(data)) + 1));
        if (!slots) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s data.",
                (int)stored_slots_size(data), data->name);
            return false;
        }
        if (!tag_file_read(tag_index, position, stored_slots_size(data), slots)) {
            free(slots);
            error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the datum data");
            return false;
        }
        if (!stored_slots_fit_counts(data, &header, slots)) {
            free(slots);
            error_message(_error_data_corrupted, __FILE__, __LINE__,
                "the stored datum table '%s' has counts or identifiers its slots do not bear out", data->name);
            return false;
        }
        memcpy(data->data, slots, size_t(stored_slots_size(data)));
        free(slots);
        position += stored_slots_size(data);
        // Only the bookkeeping of the records is taken over; the live table keeps its own
        // capacities, block and pointers.
        data->first_free_index = header.first_free_index;
        data->count = header.count;
        data->total_count = header.total_count;
        data->next_identifier = header.next_identifier;
        if (data->globals_size > 0) {
            if (!tag_file_read(tag_index, position, data->globals_size, data->globals)) {
                error_message(_error_file_system_read, __FILE__, __LINE__, "Unable to read the datum globals");
                return false;
            }
            position += data->globals_size;
        }
    }
    return true;
}

} // namespace vesk
