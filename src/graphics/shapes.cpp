// shapes.cpp: sprite collections at run time: loading, read access for drawing, and shading, transparency and hue
// tables.
//
// A collection's stored header stays in the definition table as stored (320 bytes, with 4-byte address slots that
// are never filled). Everything an address would point to lives in this module's native record for the collection:
// the data block, the tables of records (in place when they sit on a 4-byte boundary, else copied so that every
// field can be read at its own alignment), one native bitmap_data per bitmap with its rows in the block, and the
// shading sets. The block is tag data: every offset, size and count is checked against it, in 64-bit arithmetic,
// before the record it locates is converted or read.

#include "graphics/shapes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "render/hardware_rasterizers.h"
#include "render/render_tables.h"
#include "sound/sound_definitions.h"
#include "world/mesh.h"
#include "world/world.h"

namespace vesk {

namespace {

// Owns everything its pointers reach. The table and sequence pointers lead either into data or
// into a block listed in copies, so those two must live as long as anyone reads the tables.
// Bitmaps and shading sets are separate allocations with their own release.
struct collection_native_data {
    byte *data; // the data block, data_size bytes; null while it is not read
    // The limit that offsets and sizes are checked against during loading; zero is a legal size
    // and still comes with a non-null data pointer.
    int32_t data_size;
    // Set as soon as the tables are located, before their records are converted. A collection
    // whose header was stored as already converted is processed too, yet its bitmaps and sequences
    // entries stay null, so readers must still test the entry itself.
    boolean processed; // the tables below were set up from the block
    color_table *colors;
    hue_change *hue_changes;
    bitmap_reference *bitmap_references;
    bitmap_instance_data *bitmap_instances;
    sequence_reference *sequence_references;
    shadow_map_data *shadow_maps;
    sequence_data **sequences;
    bitmap_data **bitmaps;
    // Kept here as well as in the header so that free_collection_native can release the bitmaps
    // when it is given no header.
    int32_t bitmap_count; // entries of bitmaps
    const byte *blend_table;
    const byte *remapping_table;
    shading_table_header **shading_tables; // MAXIMUM_SHADING_TABLES_PER_COLLECTION entries
    // Rows held by the set at the same index of shading_tables. Lighting and tinting sets differ
    // in length, and get_unshaded_shading_table needs the length to find the last row.
    int16_t shading_table_rows[MAXIMUM_SHADING_TABLES_PER_COLLECTION];
    std::vector<void *> *copies; // tables and sequences moved off odd offsets
};

// The position in this array is the permutation index that callers pass, so the order matters.
// reset_shading_table_permutation_data copies the whole array over shapes.permutations, which
// therefore needs the same element type and count.
constexpr shading_table_permutation_data default_shading_table_permutations[NUMBER_OF_SHADING_TABLE_PERMUTATIONS] = {
    {NONE, 0, {0, 0, 0, 0}},
    {_shading_mode_tint, 224, {47840, 51772, 48495, 0}},
    {_shading_mode_tint, 192, {41942, 19005, 48495, 0}},
    {_shading_mode_blend, 128, {0, 0, 32768, 0}},
    {_shading_mode_tint, 192, {16962, 14906, 13107, 0}},
    {_shading_mode_tint_and_blend_with_media, 224, {47840, 51772, 48495, 0}},
    {_shading_mode_tint_and_blend_with_media, 192, {41942, 19005, 48495, 0}},
    {_shading_mode_untinted, 0, {0, 0, 0, 0}},
};

// The module's single shared state. The encoding and the size fields describe the current map's
// pixel format and have to change together, because sets are allocated with these sizes and later
// indexed with them.
struct shapes_globals {
    int16_t bit_depth;
    int16_t encoding;
    int16_t shading_bits;
    int16_t shading_tables;
    // Bytes in one row of a shading set. It is also the stride used to step from row to row in
    // get_shading_table, so changing it while sets exist would make lookups land in the wrong
    // place.
    int32_t shading_table_size;
    int32_t lighting_shading_tables_size;
    int32_t tinting_shading_tables_size;
    byte *transparency_tables;
    // True between initialize_shapes_for_new_map and dispose_shapes_from_old_map, which must be
    // called in pairs.
    boolean initialized;
    boolean highres_active;
    shading_table_permutation_data permutations[NUMBER_OF_SHADING_TABLE_PERMUTATIONS];
    // Indexed by the same collection index as the definition table. loaded_header refuses indexes
    // at or above MAXIMUM_COLLECTIONS_PER_MAP, which keeps accesses made through native_collection
    // inside this array.
    collection_native_data natives[MAXIMUM_COLLECTIONS_PER_MAP];
    // One buffer shared by all callers of temporary_shading_table. It has room for a 32-bit row,
    // and its alignment lets 4-byte entries be written into it directly.
    alignas(4) byte temporary_shading_table[SHADING_TABLE_SIZE32];
};

// Gives a consistent 16-bit setup before any map has been initialised. The literal 8 stands for
// the number of permutations, as in set_shading_sizes, so a new permutation has to be reflected
// here and in the list of defaults below.
shapes_globals shapes = {16, _16bit_555_encoding, SHADING_BITS16, SHADING_TABLES16, SHADING_TABLE_SIZE16,
    SHADING_TABLES_SIZE16, 8 * SHADING_TABLE_SIZE16, nullptr, false, false,
    {default_shading_table_permutations[0], default_shading_table_permutations[1],
        default_shading_table_permutations[2], default_shading_table_permutations[3],
        default_shading_table_permutations[4], default_shading_table_permutations[5],
        default_shading_table_permutations[6], default_shading_table_permutations[7]},
    {}, {}};

// The bitmaps a map marked used, for its preload tag. Nothing adds to it: every bitmap is in memory once its
// collection is loaded.
struct internal_preload_data {
    int16_t foundation_tag_file_index;
    int16_t padding;
    int32_t offset;
    int32_t size;
    tag subgroup;
    bitmap_preload_data saved;
};
struct preloaded_bitmap_table {
    int32_t count;
    internal_preload_data entries[MAXIMUM_PRELOADED_BITMAPS_PER_MAP];
};
preloaded_bitmap_table preloaded_bitmaps = {};

// Orders by tag file and then by offset within the file. Comparing the values instead of returning
// their difference avoids overflow for offsets far apart.
int preload_data_sort_func(const void *a, const void *b)
{
    auto *first = static_cast<const internal_preload_data *>(a),
         *second = static_cast<const internal_preload_data *>(b);
    if (first->foundation_tag_file_index != second->foundation_tag_file_index) {
        return first->foundation_tag_file_index < second->foundation_tag_file_index ? -1 : 1;
    }
    return first->offset < second->offset ? -1 : first->offset > second->offset ? 1 : 0;
}

// Answers for a collection whose table is empty, so that a caller never reads through a null record.
bitmap_instance_data empty_bitmap_instance = {0, {}, NONE, {}, 0, 0, 0, 0, {}, NONE, NONE, 0, {}, {}, {}};
shadow_map_data empty_shadow_map = {0, {}, NONE, 0, {}};
// Zero-initialised, so get_sequence_name can hand out its name field as a terminated string when
// there is no sequence to name.
sequence_reference empty_sequence_reference = {};

bool permutation_index_valid(int16_t permutation_index)
{
    return vassert_true(permutation_index >= 0 && permutation_index < NUMBER_OF_SHADING_TABLE_PERMUTATIONS,
        "permutation_index>=0 && permutation_index<NUMBER_OF_SHADING_TABLE_PERMUTATIONS");
}

// Reports a broken expectation, after which the callers in this module deal with the bad value
// themselves. The file and line passed on are those of this helper, so the expression text is what
// tells one check from another.
void soft_check(bool condition, const char *expression)
{
    if (!condition) assertion_failed(_assertion_plain, __FILE__, __LINE__, expression, nullptr);
}

// The stored header of a loaded collection, or null; asked quietly, since a slot past the count is no fault here.
collection_header *loaded_header(int16_t collection_index)
{
    // The test against MAXIMUM_COLLECTIONS_PER_MAP is separate from the one against count because
    // the index is also used on shapes.natives, whose length is that constant.
    if (!collection_definitions.definitions || collection_index < 0 || collection_index >= collection_definitions.count
        || collection_index >= MAXIMUM_COLLECTIONS_PER_MAP) {
        return nullptr;
    }
    return static_cast<collection_header *>(try_and_get_definition(&collection_definitions, collection_index));
}

// A loaded collection's native record; null for an index that names none.
collection_native_data *native_collection(int16_t collection_index)
{
    // A non-null result means the definition is loaded, not that its tables are set up. Callers
    // still have to test processed or the pointer they are about to use.
    return loaded_header(collection_index) ? &shapes.natives[collection_index] : nullptr;
}

void free_shading_tables(collection_native_data *native, collection_header *header)
{
    if (native->shading_tables) {
        // Without a header the count is unknown, so the whole array is walked. That works because
        // the array comes from calloc: unused entries are null, and free accepts null.
        int32_t count = header ? header->shading_table_count : MAXIMUM_SHADING_TABLES_PER_COLLECTION;
        for (int32_t i = 0; i < count && i < MAXIMUM_SHADING_TABLES_PER_COLLECTION; ++i) {
            free(native->shading_tables[i]);
        }
    }
    free(native->shading_tables);
    native->shading_tables = nullptr;
    // The count must drop to zero together with the array, since get_shading_table_header and
    // allocate_shading_table treat it as the number of entries filled.
    if (header) header->shading_table_count = 0;
}

// Releases whatever a collection holds, whether it was fully loaded or refused halfway. Missing
// parts are null and are passed over, and the final reset to an empty record lets a second call
// find nothing left to free. The header may be null when the slot no longer describes this
// collection.
void free_collection_native(collection_native_data *native, collection_header *header)
{
    free_shading_tables(native, header);
    // Each bitmap_data is its own allocation, while its rows lie in the block or in a copy.
    // Entries that loading did not reach are still null from calloc.
    for (int32_t i = 0; native->bitmaps && i < native->bitmap_count; ++i) free(native->bitmaps[i]);
    free(native->bitmaps);
    // Frees just the array of pointers. The sequences themselves lie in data or in copies, and
    // freeing them here as well would release the same memory twice.
    free(native->sequences);
    if (native->copies) {
        for (void *copy : *native->copies) free(copy);
        delete native->copies;
    }
    free(native->data);
    *native = {};
}

const char *collection_name(int16_t collection_index)
{
    return get_definition_name(&collection_definitions, collection_index);
}

// The false result lets a loading step report the problem and fail in a single return statement.
bool refuse_collection(const char *name, const char *what)
{
    error_message(_error_data_corrupted, __FILE__, __LINE__, "collection %s is corrupt (%s).", name, what);
    return false;
}

// count records of record_size bytes, within size bytes at offset, all inside the block.
bool table_lies_in_block(const collection_table_location *table, int64_t record_size, int64_t minimum_count,
    int64_t maximum_count, int64_t block_size)
{
    if (table->count < minimum_count || table->count > maximum_count) return false;
    // An empty table passes whatever its offset and size say, because locate_collection_tables
    // gives it a null address and does not look at those fields.
    if (table->count == 0) return true;
    // Two limits apply: the table's bytes must end inside the block, and the records must fit in
    // the table's bytes. With a block of 1000, ten records of 10 bytes at offset 900 and size 100
    // just pass; size 101 fails the first test, and eleven records fail the second.
    return table->offset >= 0 && table->size >= 0 && int64_t(table->offset) + int64_t(table->size) <= block_size
        && int64_t(table->count) * record_size <= int64_t(table->size);
}

// The records at offset, at an address fit for their fields: in the block when it is 4-aligned, else a copy.
byte *aligned_records(collection_native_data *native, int32_t offset, int64_t size)
{
    // The address is tested, not the offset, though malloc's own alignment makes the two agree:
    // offset 8 stays in place, while offset 10 leaves a remainder of 2 and is copied. Callers
    // convert and change records through the returned pointer, so after a copy the bytes in the
    // block are stale.
    byte *records = native->data + offset;
    if ((reinterpret_cast<uintptr_t>(records) & 3) == 0) return records;
    void *copy = malloc(size_t(size > 0 ? size : 1));
    if (!copy) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for collection records.",
            int(size));
        return nullptr;
    }
    memcpy(copy, records, size_t(size));
    // Registering the copy hands its ownership to the native record, so callers must not free it.
    // The list has to exist by now, which is why locate_collection_tables creates it before
    // placing the first table.
    native->copies->push_back(copy);
    return static_cast<byte *>(copy);
}

void lowercase_name(char *name)
{
    // The terminator goes in first, because a stored name may fill its field without one and the
    // loop below runs until it meets a zero.
    name[SHAPE_NAME_LENGTH] = 0;
    // The cast to uint8_t is needed since tolower is undefined for negative values, which a char
    // above 127 can be.
    for (char *c = name; *c; ++c) *c = char(tolower(uint8_t(*c)));
}

int64_t sequence_bytes(const sequence_data *sequence)
{
    // The size of a frame depends on the number of views, as each frame is followed by one bitmap
    // instance index per view. The arithmetic is 64-bit so that large stored counts give a large
    // total instead of wrapping to a small one that would pass the size check.
    return int64_t(sizeof(sequence_data))
        + int64_t(sequence->frames_per_view) * sequence_frame_size(sequence->number_of_views);
}

sequence_frame_data *frame_of(sequence_data *sequence, int32_t frame_index)
{
    // Frames lie one after another behind the sequence header, so frame 2 starts two strides past
    // it. The stride comes from number_of_views, which must already be in native order, and the
    // frame index is not checked here.
    return reinterpret_cast<sequence_frame_data *>(reinterpret_cast<byte *>(sequence) + sizeof(sequence_data)
        + int64_t(frame_index) * sequence_frame_size(sequence->number_of_views));
}

// Step 1: the data block, read unless preloading already read it.
bool read_collection_data_block(collection_native_data *native, int32_t tag_index, const collection_header *header,
    boolean read_ahead)
{
    const char *name = tag_file_name_get(tag_index);
    // The sum is widened to 64 bits so that two large positive values cannot wrap round and appear
    // to fit. A refusal at this point leaves an earlier block of the slot untouched.
    if (header->data_offset < 0 || header->data_size < 0
        || int64_t(header->data_offset) + header->data_size > tag_file_get_header_data_size(tag_index)) {
        return refuse_collection(name, "data block");
    }
    // The slot may hold a block from an earlier read, which is released before its pointer is
    // replaced.
    free(native->data);
    // An empty block still gets one byte, because a null data pointer is how
    // postprocess_collection_header recognises that nothing has been read yet.
    native->data = static_cast<byte *>(malloc(size_t(header->data_size > 0 ? header->data_size : 1)));
    if (!native->data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s collection.",
            header->data_size, name);
        return false;
    }
    native->data_size = header->data_size;
    // A zero-sized block counts as read without touching the file.
    bool read = header->data_size == 0
        || (read_ahead ? tag_file_read_ahead(tag_index, header->data_offset, header->data_size, native->data)
                       : tag_file_read(tag_index, header->data_offset, header->data_size, native->data));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "failed to bootstrap %s collection.", name);
        // Clearing both fields returns the slot to its unread state, so a failed read-ahead is
        // followed by a normal read in postprocess_collection_header.
        free(native->data);
        native->data = nullptr;
        native->data_size = 0;
        return false;
    }
    return true;
}

// Steps 5 and 6, checked: the header's tables against the block, then their native addresses.
bool locate_collection_tables(collection_native_data *native, collection_header *header, const char *name)
{
    // A non-zero data_delta is logged and nothing more; the number of colour tables is what
    // decides the refusal below.
    if (header->color_tables.count != 1 || header->data_delta != 0) {
        log_message(__FILE__, __LINE__, "collection %s at %p looks bad", name, static_cast<void *>(header));
    }
    int64_t block = native->data_size;
    if (header->color_tables.count != 1
        || !table_lies_in_block(&header->color_tables, STORED_COLOR_TABLE_SIZE, 1, 1, block)) {
        return refuse_collection(name, "colour table");
    }
    // Bitmap instances and shadow maps have no maximum of their own. Their count is still bounded,
    // because the records must fit in a table that must itself fit in the block.
    if (!table_lies_in_block(&header->hue_changes, sizeof(hue_change), 0, MAXIMUM_HUE_CHANGES_PER_COLLECTION, block)
        || !table_lies_in_block(&header->bitmap_references, sizeof(bitmap_reference), 0, MAXIMUM_BITMAPS_PER_COLLECTION,
            block)
        || !table_lies_in_block(&header->bitmap_instances, sizeof(bitmap_instance_data), 0, INT32_MAX, block)
        || !table_lies_in_block(&header->sequence_references, sizeof(sequence_reference), 0,
            MAXIMUM_SEQUENCES_PER_COLLECTION, block)
        || !table_lies_in_block(&header->shadow_maps, sizeof(shadow_map_data), 0, INT32_MAX, block)) {
        return refuse_collection(name, "tables");
    }
    // Here count merely says whether the table is present. The size has to match exactly, since
    // get_blend_table returns a bare pointer with no length, and callers have to assume a full
    // table behind it. The remapping table below follows the same rule.
    if (header->blend_table.count != 0
        && (header->blend_table.size != BLEND_TABLE_SIZE || header->blend_table.offset < 0
            || int64_t(header->blend_table.offset) + BLEND_TABLE_SIZE > block)) {
        return refuse_collection(name, "blend table");
    }
    if (header->remapping_table.count != 0
        && (header->remapping_table.size != REMAPPING_TABLE_SIZE || header->remapping_table.offset < 0
            || int64_t(header->remapping_table.offset) + REMAPPING_TABLE_SIZE > block)) {
        return refuse_collection(name, "remapping table");
    }

    // Created once the tables have passed their checks and before the first call to place, which
    // may add to it. An earlier refusal leaves it null, and free_collection_native allows for
    // that.
    native->copies = new std::vector<void *>;
    // An empty table becomes a null pointer, which record_or_first answers with its empty record.
    auto place = [&](const collection_table_location &table, int64_t record_size) -> byte * {
        if (table.count == 0) return nullptr;
        return aligned_records(native, table.offset, int64_t(table.count) * record_size);
    };
    native->colors = reinterpret_cast<color_table *>(place(header->color_tables, STORED_COLOR_TABLE_SIZE));
    native->hue_changes = reinterpret_cast<hue_change *>(place(header->hue_changes, sizeof(hue_change)));
    native->bitmap_references = reinterpret_cast<bitmap_reference *>(
        place(header->bitmap_references, sizeof(bitmap_reference)));
    native->bitmap_instances = reinterpret_cast<bitmap_instance_data *>(
        place(header->bitmap_instances, sizeof(bitmap_instance_data)));
    native->sequence_references = reinterpret_cast<sequence_reference *>(
        place(header->sequence_references, sizeof(sequence_reference)));
    native->shadow_maps = reinterpret_cast<shadow_map_data *>(place(header->shadow_maps, sizeof(shadow_map_data)));
    // Blend and remapping tables are read as single bytes, so they can be used at any offset and
    // need no aligned copy.
    native->blend_table = header->blend_table.count ? native->data + header->blend_table.offset : nullptr;
    native->remapping_table = header->remapping_table.count ? native->data + header->remapping_table.offset : nullptr;
    // At least one entry is requested, so that null can mean nothing but a failed allocation.
    // calloc matters as well: entries not yet loaded must read as null, both for cleanup and for
    // get_sequence.
    native->sequences = static_cast<sequence_data **>(
        calloc(size_t(header->sequence_references.count > 0 ? header->sequence_references.count : 1),
            sizeof(sequence_data *)));
    native->bitmaps = static_cast<bitmap_data **>(
        calloc(size_t(header->bitmap_references.count > 0 ? header->bitmap_references.count : 1),
            sizeof(bitmap_data *)));
    // Set only when the array exists, so the count does not promise entries that are not there.
    if (native->bitmaps) native->bitmap_count = header->bitmap_references.count;
    return native->colors && native->sequences && native->bitmaps;
}

// Step 8: each sequence with its frames and view indexes, checked inside its reference and the block.
bool load_sequences(collection_native_data *native, collection_header *header, const char *name)
{
    for (int32_t i = 0; i < header->sequence_references.count; ++i) {
        sequence_reference *reference = &native->sequence_references[i];
        int64_t block = native->data_size;
        // The reference must cover at least the fixed header, or the copy just below would read
        // beyond it.
        if (reference->offset < 0 || reference->size < int32_t(sizeof(sequence_data))
            || int64_t(reference->offset) + reference->size > block) {
            return refuse_collection(name, "sequence reference");
        }
        sequence_data stored;
        // The header is converted in a local copy, so its counts can be checked before anything in
        // the block is altered and before they are used to find the frames.
        memcpy(&stored, native->data + reference->offset, sizeof(stored));
        byte_swap_records<sequence_data_bs_data>(&stored, int32_t(sizeof(stored)), 1);
        // Frames without views are refused, as they would have no bitmaps to show. A sequence with
        // no frames is accepted. The last test keeps all frames and their view indexes within the
        // bytes the reference claims.
        if (stored.frames_per_view < 0 || stored.number_of_views < 0
            || (stored.frames_per_view > 0 && stored.number_of_views == 0)
            || sequence_bytes(&stored) > reference->size) {
            return refuse_collection(name, "sequence frames");
        }
        // The size passed is that of the header and frames, which can be less than the
        // reference's, so a copy leaves out trailing bytes.
        auto *sequence = reinterpret_cast<sequence_data *>(
            aligned_records(native, reference->offset, sequence_bytes(&stored)));
        if (!sequence) return false;
        *sequence = stored;
        // The converted header has just been stored, and frame_of relies on that: it takes the
        // stride from sequence->number_of_views. Each frame's fixed part and its trailing view
        // indexes are separate swaps because the number of indexes varies.
        for (int32_t f = 0; f < sequence->frames_per_view; ++f) {
            sequence_frame_data *frame = frame_of(sequence, f);
            byte_swap_records<sequence_frame_data_bs_data>(frame, int32_t(sizeof(sequence_frame_data)), 1);
            byte_swap_memory("bitmap instance indexes", sequence_frame_view_indexes(frame), sequence->number_of_views,
                _2byte);
        }
        native->sequences[i] = sequence;
        // Lower case is what named_reference_index compares with; a name left in mixed case could
        // not be found.
        lowercase_name(reference->name);
        for (int s = 0; s < NUMBER_OF_SEQUENCE_SOUNDS; ++s) {
            file_tag sound = sequence->sound_tags[s];
            // Starts as NONE so that a slot without a sound tag does not keep the index found in
            // the file.
            sequence->sound_indexes[s] = NONE;
            if (sound == file_tag(NONE)) continue;
            int16_t index = try_definition_tag_to_index(&sound_definitions, sound, true, false);
            if (index == NONE) {
                // A sound that cannot be loaded is reported but does not refuse the collection;
                // the sequence goes on with NONE in that slot.
                error_message(_error_data_missing, __FILE__, __LINE__, "failed to load sequence sound %s:%s:'%s'", name,
                    reference->name, tag_to_string(sound));
            }
            sequence->sound_indexes[s] = index;
        }
    }
    return true;
}

// Step 9: each bitmap through the bitmap module's checked unpacking, inside its reference's bytes.
bool load_bitmaps(collection_native_data *native, collection_header *header, const char *name)
{
    for (int32_t i = 0; i < header->bitmap_references.count; ++i) {
        bitmap_reference *reference = &native->bitmap_references[i];
        // Done before the checks, which also ensures the name is terminated when it appears in the
        // error message below.
        lowercase_name(reference->name);
        if (reference->offset < 0 || reference->size < int32_t(sizeof(stored_bitmap_data))
            || int64_t(reference->offset) + reference->size > native->data_size) {
            return refuse_collection(name, "bitmap reference");
        }
        stored_bitmap_data fields;
        // This copy serves only to check the dimensions. The record in the block keeps its stored
        // order, because unpack_stored_bitmap does the conversion itself.
        memcpy(&fields, native->data + reference->offset, sizeof(fields));
        byte_swap_data("bitmap data", &fields, int32_t(sizeof(fields)), 1, bitmap_data_byte_swapping_data);
        if (fields.width < 1 || fields.width > MAXIMUM_BITMAP_DIMENSION || fields.height < 1
            || fields.height > MAXIMUM_BITMAP_DIMENSION) {
            error_message(_error_data_corrupted, __FILE__, __LINE__,
                "invalid bitmap data for bitmap \"%.*s\" (index %d) of \"%s\" collection", SHAPE_NAME_LENGTH + 1,
                reference->name, int(i), name);
            return false;
        }
        // The whole reference is aligned, pixels included, since the unpacked bitmap's rows go on
        // pointing into these bytes. The block or copy must therefore outlive the bitmap.
        byte *stored = aligned_records(native, reference->offset, reference->size);
        if (!stored) return false;
        bitmap_data *bitmap = unpack_stored_bitmap(stored, reference->size);
        if (!bitmap) return refuse_collection(name, "bitmap");
        // The encoding is changed in the native record alone. write_bitmap_to_collection puts the
        // stored encoding back before it converts pixels, so the two places belong together.
        if ((bitmap->flags & _bitmap_extended_encoding_flag) && bitmap->encoding == _16bit_555_encoding) {
            bitmap->encoding = _r8g8b8a5h3_sprite_rle_bitmap_encoding;
        }
        // Entered in the table at once, so that a refusal of a later bitmap also frees this one.
        native->bitmaps[i] = bitmap;
    }
    return true;
}

// The instances' bitmaps and the frames' shadow maps name records that are there.
bool check_collection_indexes(const collection_native_data *native, const collection_header *header, const char *name)
{
    // Runs before build_redundant_collection_data uses the instances to look up bitmap references.
    // NONE is allowed and means that the instance has no such bitmap.
    for (int32_t i = 0; i < header->bitmap_instances.count; ++i) {
        const bitmap_instance_data *instance = &native->bitmap_instances[i];
        for (int16_t index : {instance->bitmap_index, instance->highres_bitmap_index}) {
            if (index != NONE && (index < 0 || index >= header->bitmap_references.count)) {
                return refuse_collection(name, "bitmap instance");
            }
        }
    }
    return true;
}

void mark_bitmap_in_collection(bitmap_data *bitmap, int16_t collection_index, int16_t bitmap_index, bool scan)
{
    // The flag makes this a one-time step for each bitmap, so the pixel scan below is not repeated
    // on every get_bitmap call.
    if (bitmap->flags & _bitmap_in_collection_flag) return;
    bitmap->flags |= _bitmap_in_collection_flag;
    bitmap->collection_index = collection_index;
    bitmap->bitmap_index = bitmap_index;
    constexpr int16_t transparency_flags = _bitmap_color_key_transparency_flag | _1bit_transparency_encoded_flag
        | _4bit_transparency_encoded_flag;
    // A bitmap that already carries one of the transparency flags needs no scan, as the answer is
    // known.
    if (!scan || (bitmap->flags & transparency_flags)) return;
    for (int16_t y = 0; y < bitmap->height; ++y) {
        // Rows are found by a fixed stride from row 0, which holds for the bitmaps that
        // bitmap_scanned_for_color_key lets through.
        const byte *row = bitmap->row_addresses[0] + int64_t(y) * bitmap->bytes_per_row;
        // Colour index 0 is the transparent one. The search covers width bytes and not the whole
        // stride: with a width of 30 and 32 bytes per row, two zero padding bytes must not make an
        // opaque bitmap count as transparent.
        if (memchr(row, 0, size_t(bitmap->width))) {
            bitmap->flags |= _bitmap_color_key_transparency_flag;
            return;
        }
    }
}

// Only plain 8-bit rows hold colour indexes to scan, so get_bitmap and preloading decide alike.
bool bitmap_scanned_for_color_key(const bitmap_data *bitmap)
{
    // A row shorter than width is excluded because the scan reads width bytes from each row;
    // compressed and deeper bitmaps are excluded because a zero byte in them is not a colour
    // index.
    return bitmap->encoding == _bitmap_no_encoding && bitmap->logical_bit_depth == _8bit
        && bitmap->bytes_per_row >= bitmap->width && !(bitmap->flags & _no_row_address_table_flag);
}

// Sets the sizes for sets built from now on. Existing sets are not rebuilt, so the depth has to be
// settled before the map's first set is added.
void set_shading_sizes(int16_t bit_depth)
{
    if (bit_depth == 16) {
        shapes.shading_bits = SHADING_BITS16;
        shapes.shading_tables = SHADING_TABLES16;
        shapes.shading_table_size = SHADING_TABLE_SIZE16;
        shapes.lighting_shading_tables_size = SHADING_TABLES_SIZE16;
    } else if (bit_depth == 32) {
        shapes.shading_bits = SHADING_BITS32;
        shapes.shading_tables = SHADING_TABLES32;
        shapes.shading_table_size = SHADING_TABLE_SIZE32;
        shapes.lighting_shading_tables_size = SHADING_TABLES_SIZE32;
    } else {
        halt();
        return;
    }
    // A tinting set has one row for each permutation, while a lighting set has shading_tables
    // rows, hence two separate totals.
    shapes.tinting_shading_tables_size = NUMBER_OF_SHADING_TABLE_PERMUTATIONS * shapes.shading_table_size;
}

void rebuild_all_redundant_collection_data()
{
    for (int16_t i = 0; i < collection_definitions.count && i < MAXIMUM_COLLECTIONS_PER_MAP; ++i) {
        // Slots whose tables were not set up are passed over, as they have no sequences to work
        // on.
        if (native_collection(i) && shapes.natives[i].processed) build_redundant_collection_data(i);
    }
}

void turn_off_highres_sprites()
{
    // Returning early when the mode is already off saves rebuilding every loaded collection.
    if (!shapes.highres_active) return;
    shapes.highres_active = false;
    rebuild_all_redundant_collection_data();
}

// The current map's mesh lighting; none (zero fractions) while no map is loaded.
void get_mesh_lighting(short_fixed *dark_fraction, rgb_color *dark_color, fixed *transition_point,
    short_fixed *light_fraction, rgb_color *light_color)
{
    const mesh_header *mesh = get_mesh_header();
    *dark_fraction = mesh ? mesh->dark_fraction : short_fixed(0);
    *dark_color = mesh ? mesh->dark_color : rgb_color{};
    *transition_point = mesh ? mesh->transition_point : 0;
    *light_fraction = mesh ? mesh->light_fraction : short_fixed(0);
    *light_color = mesh ? mesh->light_color : rgb_color{};
}

shading_table_header *allocate_shading_table(collection_header *header, collection_native_data *native,
    int16_t collection_index, int32_t rows_size, int16_t rows, int16_t *index)
{
    // The array is created in postprocess_collection_header, so a slot without it cannot take any
    // sets.
    if (!native->shading_tables) return nullptr;
    if (header->shading_table_count >= MAXIMUM_SHADING_TABLES_PER_COLLECTION) {
        error_message(_error_array_full, __FILE__, __LINE__, "can't add more than #%d color tables (%s collection).",
            MAXIMUM_SHADING_TABLES_PER_COLLECTION, collection_name(collection_index));
        return nullptr;
    }
    // The header and its rows form one allocation, with the rows directly behind the header. It is
    // cleared, so a set that records no hue changes reads a count of zero.
    int32_t bytes = SHADING_TABLE_HEADER_SIZE + rows_size;
    *index = int16_t(header->shading_table_count);
    // Counted before the allocation, so the message below gives the number starting from one. The
    // failure path must take it back, or the count would include a null entry.
    header->shading_table_count += 1;
    auto *set = static_cast<shading_table_header *>(calloc(1, size_t(bytes)));
    if (!set) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for shading table #%d of %s collection.", bytes, header->shading_table_count,
            collection_name(collection_index));
        header->shading_table_count -= 1;
        return nullptr;
    }
    native->shading_tables[*index] = set;
    // Records the number of rows actually built, which can differ from shapes.shading_tables when
    // add_shading_table_to_mesh chooses its own format.
    native->shading_table_rows[*index] = rows;
    return set;
}

// Record index of a table, or record 0 after the fault is logged; the empty record when the table has none.
template <typename T> T *record_or_first(T *records, int32_t count, int16_t index, T *empty, int16_t collection_index,
    const char *kind, const char *nonempty)
{
    // A bad index is logged and replaced instead of failing the caller: with 5 records, index 7
    // yields record 0. An empty table gives the caller's empty record, so the result is non-null
    // as long as that record is.
    if (index < 0 || index >= count) {
        log_message(__FILE__, __LINE__, "%s: %s #%d not in [#0,#%d)", collection_name(collection_index), kind,
            int(index), int(count));
        soft_check(count > 0, nonempty);
        index = 0;
    }
    return count == 0 || !records ? empty : &records[index];
}

// The name is lower-cased in place, as loading lower-cased the references' names; the first match wins.
template <typename T> int16_t named_reference_index(const T *references, int32_t count, char *name)
{
    if (!references || !name) return NONE;
    for (char *c = name; *c; ++c) *c = char(tolower(uint8_t(*c)));
    for (int32_t i = 0; i < count; ++i) {
        // The names must match in full; a name that is just the beginning of another does not
        // match.
        if (strcmp(references[i].name, name) == 0) return int16_t(i);
    }
    return NONE;
}

} // namespace

// The initialiser is positional. It connects this module to the definition system, which reaches
// postprocess_collection_header and collection_header_version_convert through the pointers given
// here. Loaded headers are kept as raw records of COLLECTION_HEADER_SIZE bytes, so run-time
// addresses belong in shapes.natives instead.
definition_globals collection_definitions = {"collection", COLLECTION_GROUP_TAG, COLLECTION_VERSION_NUMBER,
    MAXIMUM_COLLECTIONS_PER_MAP, COLLECTION_HEADER_SIZE, nullptr, postprocess_collection_header,
    collection_header_version_convert, nullptr, collection_header_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// ---------- lifecycle

void assert_shape_file_constants()
{
}

void initialize_shapes()
{
    assert_shape_file_constants();
    initialize_definitions(&collection_definitions);
    initialize_collection_references();
    shapes.initialized = false;
    // The tables do not depend on the map or screen, so they are built once and kept; a repeated
    // call reuses them.
    if (!shapes.transparency_tables) {
        // One allocation holds both tables back to back. get_transparency_table multiplies the
        // mode by the table size, so the order in which they are built here has to follow the
        // values of the mode constants.
        shapes.transparency_tables = static_cast<byte *>(malloc(2 * TRANSPARENCY_TABLE_SIZE));
        if (!shapes.transparency_tables) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate #%d bytes for transparency tables", 2 * TRANSPARENCY_TABLE_SIZE);
            return;
        }
        build_transparency_table(_transparency_normal, shapes.transparency_tables);
        build_transparency_table(_transparency_overlay, shapes.transparency_tables + TRANSPARENCY_TABLE_SIZE);
    }
}

void initialize_shapes_for_new_map(boolean)
{
    // The previous map must have been disposed first, since its shading sets were built in sizes
    // that are about to change.
    vassert(!shapes.initialized, "!shapes_globals->initialized");
    // These values remain in force when the software rasterizer is active but the screen has no
    // bit depth yet.
    int16_t bit_depth = 16, encoding = _16bit_555_encoding;
    if (active_screen.rasterizer_code != _rasterizer_software) {
        get_shapes_bit_depth_and_encoding_hardware(&bit_depth, &encoding);
    } else if (active_screen.bit_depth != 0) {
        bit_depth = active_screen.bit_depth;
        encoding = active_screen.encoding;
    }
    shapes.bit_depth = bit_depth;
    shapes.encoding = encoding;
    // Must come before any shading set is allocated, because the allocation sizes and the row
    // stride are taken from here.
    set_shading_sizes(bit_depth);
    turn_off_highres_sprites();
    initialize_definitions_for_new_map(&collection_definitions);
    initialize_collection_references_for_new_map();
    shapes.initialized = true;
}

void dispose_shapes_from_old_map()
{
    // All slots are visited, not just those within the definition count. A slot whose header is
    // gone may still hold native data, which is then freed with a null header.
    for (int16_t i = 0; i < MAXIMUM_COLLECTIONS_PER_MAP; ++i) {
        collection_native_data *native = &shapes.natives[i];
        collection_header *header = loaded_header(i);
        if (header && native->processed) {
            soft_check(native->shading_tables != nullptr, "header->shading_table_pointers");
        }
        // Comes before the definitions are disposed below, because the header lives in the
        // definition table and freeing resets its shading table count.
        free_collection_native(native, header);
    }
    // Native records are released even without an initialised map, while the definitions and
    // references are disposed just once per map.
    if (!shapes.initialized) return;
    dispose_collection_references_from_old_map();
    dispose_definitions_from_old_map(&collection_definitions);
    shapes.initialized = false;
}

void delete_collection(int16_t collection_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return;
    collection_header *header = get_collection_header(collection_index);
    if (!delete_definition(&collection_definitions, collection_index)) return;
    free_collection_native(native, header);
}

void delete_collection_tag(tag collection_tag)
{
    int16_t index = subgroup_tag_to_definition_index(&collection_definitions, collection_tag);
    if (index != NONE) delete_collection(index);
}

// Loads the collection afresh even if it is already there: the existing copy is freed and its
// definition cleared before the tag is looked up again. Shading sets added earlier are lost, and
// pointers taken from the old collection become invalid.
int16_t try_and_get_collection_index(tag collection_tag)
{
    // A count of NONE means there is no definition table to search.
    if (collection_definitions.count == NONE) return NONE;
    int16_t index = subgroup_tag_to_definition_index(&collection_definitions, collection_tag);
    if (index != NONE) {
        // The native record goes first, while the header that belongs to it can still be reached.
        free_collection_native(&shapes.natives[index], get_collection_header(index));
        clear_definition(&collection_definitions, index);
    }
    return try_definition_tag_to_index(&collection_definitions, collection_tag, false, true);
}

// ---------- loading

bool collection_header_version_convert(definition_globals *, int32_t, int32_t old_version, const void *,
    void *new_header)
{
    auto *header = static_cast<const collection_header *>(new_header);
    // Nothing is converted; new_header is only read. The answer is true for version 1 in general
    // and for version 3 when the collection is a colour map, so a version 2 header gets false.
    return old_version == 1 || (old_version == 3 && (header->user_data_flags & _collection_is_color_map_flag));
}

bool load_collection_header_data(int32_t tag_index, void *data, boolean read_ahead)
{
    int16_t index = NONE;
    for (int16_t i = 0; i < collection_definitions.count && i < MAXIMUM_COLLECTIONS_PER_MAP; ++i) {
        // The caller hands over the header's address and not its index, so the slot is found by
        // comparing addresses. The index is needed because the native record is stored by slot.
        if (try_and_get_definition(&collection_definitions, i) == data) index = i;
    }
    if (index == NONE || tag_index == NONE) return false;
    // Leaves the block in the slot, where postprocess_collection_header finds it and skips its own
    // read.
    return read_collection_data_block(&shapes.natives[index], tag_index, static_cast<collection_header *>(data),
        read_ahead);
}

bool postprocess_collection_header(definition_globals *, int16_t collection_index, int32_t tag_index, void *data)
{
    auto *header = static_cast<collection_header *>(data);
    // The index is used directly on shapes.natives below, so it is checked before the first
    // access.
    if (collection_index < 0 || collection_index >= MAXIMUM_COLLECTIONS_PER_MAP) return false;
    collection_native_data *native = &shapes.natives[collection_index];
    const char *name = tag_file_name_get(tag_index);
    // A slot reused after a delete still holds the old collection's records.
    if (native->processed) free_collection_native(native, nullptr);

    if (!native->data && !read_collection_data_block(native, tag_index, header, false)) return false;
    // The count stored in the file has no sets behind it; the array allocated next starts out
    // empty.
    header->shading_table_count = 0;
    native->shading_tables = static_cast<shading_table_header **>(
        calloc(MAXIMUM_SHADING_TABLES_PER_COLLECTION, sizeof(shading_table_header *)));
    if (!native->shading_tables) return false;
    // From this point a failure goes through this helper, so that no half-built collection stays
    // in the slot.
    auto refuse = [&]() {
        free_collection_native(native, header);
        return false;
    };
    // Checked ahead of locate_collection_tables, which would also refuse the count but with a
    // message that names neither the number nor the limit.
    if (header->bitmap_references.count > MAXIMUM_BITMAPS_PER_COLLECTION) {
        error_message(_error_out_of_bounds, __FILE__, __LINE__,
            "bitmap count (%d) exceeds MAXIMUM_BITMAPS_PER_COLLECTION (%d) for \"%s\" collection",
            int(header->bitmap_references.count), int(MAXIMUM_BITMAPS_PER_COLLECTION), name);
        return refuse();
    }
    if (header->sequence_references.count > MAXIMUM_SEQUENCES_PER_COLLECTION) {
        error_message(_error_out_of_bounds, __FILE__, __LINE__,
            "sequence count (%d) exceeds MAXIMUM_SEQUENCES_PER_COLLECTION (%d) for \"%s\" collection",
            int(header->sequence_references.count), int(MAXIMUM_SEQUENCES_PER_COLLECTION), name);
        return refuse();
    }
    if (!locate_collection_tables(native, header, name)) return refuse();
    // Set before the conversion below, so that the early return for an already converted
    // collection also leaves a slot marked as in use.
    native->processed = true;
    // Already converted when stored: its records are read as they are, and its bitmaps and sequences are not set up.
    if (header->flags & _collection_header_initialized_flag) return true;

    byte_swap_color_table(native->colors);
    // The colour count can be judged only once it is in native order. The loops over the table
    // depend on it, and negative values are refused too.
    if (native->colors->color_count < 0 || native->colors->color_count > MAXIMUM_COLORS_PER_TABLE) {
        refuse_collection(name, "colour count");
        return refuse();
    }
    byte_swap_records<hue_change_bs_data>(native->hue_changes, int32_t(sizeof(hue_change)), header->hue_changes.count);
    // Ends each name within its field, as the stored bytes may lack a terminator.
    for (int32_t i = 0; i < header->hue_changes.count; ++i) native->hue_changes[i].name[SHAPE_NAME_LENGTH] = 0;
    // The references and instances must be in native order before the next step, which uses their
    // offsets, sizes and indexes.
    byte_swap_records<sequence_reference_bs_data>(native->sequence_references, int32_t(sizeof(sequence_reference)),
        header->sequence_references.count);
    byte_swap_records<bitmap_instance_data_bs_data>(native->bitmap_instances, int32_t(sizeof(bitmap_instance_data)),
        header->bitmap_instances.count);
    byte_swap_records<bitmap_reference_bs_data>(native->bitmap_references, int32_t(sizeof(bitmap_reference)),
        header->bitmap_references.count);
    byte_swap_records<shadow_map_data_bs_data>(native->shadow_maps, int32_t(sizeof(shadow_map_data)),
        header->shadow_maps.count);

    // Instance indexes are checked first because the rebuild below follows them from frame to
    // instance to bitmap reference. The first step to fail stops the rest and the collection is
    // released.
    if (!check_collection_indexes(native, header, name) || !load_sequences(native, header, name)
        || !load_bitmaps(native, header, name)) {
        return refuse();
    }
    // Colour index 0 is what the transparency scan looks for, so the entry is cleared to a neutral
    // value. In a colour map, index 0 is an ordinary colour and keeps its stored value.
    if (!(header->user_data_flags & _collection_is_color_map_flag)) native->colors->colors[0] = {0, 0, 0, 0};
    // Has to run while the initialised flag is still clear: the function takes that as the first
    // pass and saves the original bitmap indexes. Setting the flag first would leave
    // lowres_bitmap_index without its value.
    build_redundant_collection_data(collection_index);
    header->flags |= _collection_header_initialized_flag;
    return true;
}

int16_t number_of_displayed_views_in_sequence(int16_t number_of_views)
{
    // With mirroring, the remaining views are reflections of these. Eight views need 5 of their
    // own, five need 3, and one or two views are all kept as they are.
    return number_of_views < 3 ? number_of_views : int16_t(number_of_views / 2 + 1);
}

int16_t mirror_sequence_view(int16_t number_of_views, int16_t view)
{
    int16_t unmirrored_view_count = number_of_displayed_views_in_sequence(number_of_views);
    vassert(view >= unmirrored_view_count && view < number_of_views, "view>=unmirrored_view_count && view<number_of_views");
    // Counts back from the last displayed view. With 8 views, 5 are displayed and views 5, 6 and 7
    // map to 3, 2 and 1; with 5 views, 3 are displayed and views 3 and 4 map to 2 and 1. The
    // number_of_views % 2 term is there because an even count has a rear view without a partner.
    return int16_t(2 * unmirrored_view_count + number_of_views % 2 - view - 2);
}

// Derives the values that drawing and collision use from the stored pixel sizes: world extents of
// sequences and bitmap instances, the mirrored views, and one key point per frame. It writes into
// the native records and may be run again on a loaded collection. With nothing to rebuild it
// returns true.
bool build_redundant_collection_data(int16_t collection_index)
{
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    if (!native || !header || !native->sequences) return true;
    // On the first pass bitmap_index still holds the stored value, which is saved as
    // lowres_bitmap_index. Later passes must not save it again, since this function overwrites
    // bitmap_index.
    bool first_time = !(header->flags & _collection_header_initialized_flag);
    for (int32_t s = 0; s < header->sequence_references.count; ++s) {
        sequence_data *sequence = native->sequences[s];
        if (!sequence) continue;
        // World units per pixel as a 16.16 fixed-point factor, so a product with whole pixels is
        // shifted right by 16 to get world units.
        int32_t p = sequence->pixels_to_world * PIXELS_TO_WORLD_MULTIPLIER;
        // A mirrored sequence needs several views, so the two flags contradict each other;
        // mirroring wins and the other flag is cleared.
        if ((sequence->flags & _sequence_uses_mirroring_flag) && (sequence->flags & _sequence_has_no_rotation_flag)) {
            sequence->flags &= ~uint32_t(_sequence_has_no_rotation_flag);
            debug_printf("%s: sequence #%d had mirroring and no rotation flags set.", collection_name(collection_index),
                int(s));
        }
        // The fraction of the stored radius is dropped before scaling. With p at 32768, one half,
        // a radius of 10.0 pixels gives 10 * 32768 >> 16 = 5, and so does 10.75.
        sequence->world_radius = int16_t(((sequence->radius >> 16) * p) >> 16);
        sequence->world_height0 = int16_t(((sequence->height0 >> 16) * p) >> 16);
        sequence->world_height1 = int16_t(((sequence->height1 >> 16) * p) >> 16);

        int16_t views = sequence->number_of_views;
        int16_t displayed = number_of_displayed_views_in_sequence(views);
        bool mirroring = sequence->flags & _sequence_uses_mirroring_flag;
        for (int32_t f = 0; f < sequence->frames_per_view; ++f) {
            sequence_frame_data *frame = frame_of(sequence, f);
            int16_t *view_indexes = sequence_frame_view_indexes(frame);
            int32_t minimum_dx = 0, maximum_dx = 0, view0_dx = 0, sum_dy = 0;
            for (int16_t v = 0; v < views; ++v) {
                bitmap_instance_data *instance = get_bitmap_instance(collection_index, view_indexes[v]);
                if (first_time) instance->lowres_bitmap_index = instance->bitmap_index;
                bool mirrored = false;
                // A mirrored view is rebuilt from its partner, which has a lower view number and
                // was therefore finished earlier in this loop. With 8 views, view 6 copies view 2.
                if (v >= displayed && mirroring) {
                    const bitmap_instance_data *source = get_bitmap_instance(collection_index,
                        view_indexes[mirror_sequence_view(views, v)]);
                    // Starting from a new copy on every pass keeps the flag flip below, and the
                    // later key point reflection, from piling up on a rebuild.
                    if (source != instance) *instance = *source;
                    instance->flags ^= _bitmap_instance_mirror_horizontal_flag;
                    mirrored = true;
                }
                point2d registration;
                int32_t scale;
                if (shapes.highres_active && (instance->flags & _bitmap_instance_highres_flag)) {
                    instance->bitmap_index = instance->highres_bitmap_index;
                    registration = {instance->highres_registration_point.x, instance->highres_registration_point.y};
                    scale = instance->highres_pixels_to_world;
                } else {
                    instance->bitmap_index = instance->lowres_bitmap_index;
                    registration = {instance->registration_point.x, instance->registration_point.y};
                    scale = p;
                }
                // An instance without a bitmap has no size to scale, so its world extents stay as
                // they were.
                if (instance->bitmap_index != NONE) {
                    bool in_range = instance->bitmap_index >= 0
                        && instance->bitmap_index < header->bitmap_references.count;
                    vassert(in_range, "bitmap_instance->bitmap_index>=0 && bitmap_instance->bitmap_index<header->bitmap_count");
                    if (in_range) {
                        const bitmap_reference *reference = &native->bitmap_references[instance->bitmap_index];
                        int32_t w = reference->width, h = reference->height, rx = registration.x, ry = registration.y;
                        // Extents are measured from the registration point, with up as positive.
                        // For a height of 64, a registration y of 60 and a scale of 32768, the top
                        // is 30 and the bottom is -2.
                        instance->world_top = int16_t((ry * scale) >> 16);
                        instance->world_bottom = int16_t(-(((h - ry) * scale) >> 16));
                        if (!mirrored) {
                            instance->world_left = int16_t(-((rx * scale) >> 16));
                            instance->world_right = int16_t(((w - rx) * scale) >> 16);
                        } else {
                            // Left and right trade places when the picture is flipped. With a
                            // width of 40, a registration x of 10 and a scale of 32768, the
                            // unmirrored extents are -5 and 15, and the mirrored ones are -15 and
                            // 5.
                            instance->world_left = int16_t(-(((w - rx) * scale) >> 16));
                            instance->world_right = int16_t((rx * scale) >> 16);
                            // Reflects the key point within the bitmap's width: at width 40, x =
                            // 12 becomes 28.
                            instance->key_point.x = int16_t(w - instance->key_point.x);
                        }
                    }
                }
                int32_t dx = instance->key_point.x - instance->registration_point.x;
                int32_t dy = instance->key_point.y - instance->registration_point.y;
                // View 0 starts both limits. Starting them from zero would widen the range
                // whenever the offsets all lie on one side.
                if (v == 0) {
                    minimum_dx = maximum_dx = view0_dx = dx;
                } else {
                    if (dx < minimum_dx) minimum_dx = dx;
                    if (dx > maximum_dx) maximum_dx = dx;
                }
                sum_dy += dy;
            }
            // Prevents a division by zero below; the frame keeps the key point it was loaded with.
            if (views == 0) continue;
            // Rebuilds a point in space from its flat positions in the views. As the object turns,
            // the horizontal offset swings between two limits, and half that swing is the radius
            // of the circle the point follows. View 0 gives y, and Pythagoras gives x. At a scale
            // of 1.0 with offsets from -5 to 5 and 3 in view 0, half is 5, y is 3 and x is
            // isqrt(25 - 9) = 4.
            int32_t y = (view0_dx * p) >> 16;
            int32_t half = (((maximum_dx * p) >> 16) - ((minimum_dx * p) >> 16)) / 2;
            int32_t x = int32_t(isqrt(uint32_t(half * half - y * y)));
            int32_t z;
            // The height is the average vertical offset with its sign reversed: at a scale of 1.0,
            // a sum of 16 over 8 views gives -2. The version test matters because z is gameplay
            // data, and the two branches differ in the width of the product.
            if (current_gameplay_version >= GAMEPLAY_VERSION_171) {
                z = int32_t(-((int64_t(p) * sum_dy / views) >> 16));
            } else {
                z = -((p * sum_dy / views) >> 16);
            }
            frame->key_point[0] = int16_t(x);
            frame->key_point[1] = int16_t(y);
            frame->key_point[2] = int16_t(z);
        }
    }
    return true;
}

// Writes a bitmap of unchanged shape back into the collection's tag file. The stored record is
// assembled in a private copy, given the new pixels, converted to stored order and written at its
// original place, so the collection in memory is not modified.
void write_bitmap_to_collection(int16_t collection_index, int16_t bitmap_index, const bitmap_data *bitmap)
{
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    if (!native || !header || !native->bitmaps) return;
    if (!vassert_true(bitmap_index >= 0 && bitmap_index < header->bitmap_references.count,
            "bitmap_index>=0 && bitmap_index<header->bitmap_count") || !native->bitmaps[bitmap_index]) {
        return;
    }
    const bitmap_reference *reference = &native->bitmap_references[bitmap_index];
    const bitmap_data *stored_bitmap = native->bitmaps[bitmap_index];
    vassert(bitmap->width == stored_bitmap->width, "bitmap->width==reference->bitmap->width");
    vassert(bitmap->height == stored_bitmap->height, "bitmap->height==reference->bitmap->height");
    vassert(bitmap->bytes_per_row == stored_bitmap->bytes_per_row, "bitmap->bytes_per_row==reference->bitmap->bytes_per_row");
    vassert(bitmap->flags == stored_bitmap->flags, "bitmap->flags==reference->bitmap->flags");
    // The pixels must fit the existing record exactly, as its size and position in the file are
    // fixed. Unlike a difference in shape, a difference in flags is asserted but does not end the
    // call here.
    if (bitmap->width != stored_bitmap->width || bitmap->height != stored_bitmap->height
        || bitmap->bytes_per_row != stored_bitmap->bytes_per_row) {
        return;
    }
    // The stored record as loaded (its run-time bytes untouched), with the bitmap's header and pixels over it.
    int32_t header_size = sizeof_bitmap(stored_bitmap->height, stored_bitmap->flags);
    // Row 0 follows directly after the stored header, so stepping back by the header's size
    // reaches the start of the record, in the block or in an aligned copy alike.
    const byte *loaded = stored_bitmap->row_addresses[0] - header_size;
    std::vector<byte> stored(loaded, loaded + reference->size);
    // Unpacking left the stored header in native order; the fields asserted equal above are the bitmap's own, and
    // the in-memory marks of use never go back to the tag.
    stored_bitmap_data fields;
    memcpy(&fields, stored.data(), sizeof(fields));
    // What remains of the reference after its header; this is the limit for the copies below.
    int64_t pixel_bytes = reference->size - header_size;
    // When the caller passes the collection's own bitmap, its pixels are already in the copy just
    // made.
    if (bitmap != stored_bitmap && bitmap->row_addresses[0]) {
        // Without fixed-length rows the pixel data can only be taken as one continuous run.
        if (bitmap->flags & _no_row_address_table_flag || bitmap->bytes_per_row <= 0) {
            memcpy(stored.data() + header_size, bitmap->row_addresses[0], size_t(pixel_bytes));
        } else {
            // Copied through the row address table, because the caller's rows need not be adjacent
            // in memory.
            for (int16_t y = 0; y < bitmap->height; ++y) {
                int64_t at = int64_t(y) * bitmap->bytes_per_row;
                // Stops before a row that would not fit entirely. With 100 pixel bytes and 32
                // bytes per row, rows 0 to 2 are copied and row 3, which would end at 128, is not.
                if (at + bitmap->bytes_per_row > pixel_bytes) break;
                memcpy(stored.data() + header_size + at, bitmap->row_addresses[y], size_t(bitmap->bytes_per_row));
            }
        }
    }
    // The pixels go back to stored order through a native record over the copy.
    std::vector<byte> record(bitmap_header_size(stored_bitmap->height, stored_bitmap->flags));
    auto *over = reinterpret_cast<bitmap_data *>(record.data());
    memcpy(over, stored_bitmap, record.size());
    // Points the record at the private copy, so that the swap below leaves the live pixels in
    // native order.
    over->row_addresses[0] = stored.data() + header_size;
    // load_bitmaps may have changed the encoding in memory; the conversion has to follow the one
    // that the file uses.
    over->encoding = fields.encoding;
    if (!byte_swap_bitmap_pixels(over, pixel_bytes, _byte_swap_to_stored)) return;
    byte_swap_data("bitmap data", &fields, int32_t(sizeof(fields)), 1, bitmap_data_byte_swapping_data);
    // The last four bytes of the header are left out and keep the values they were loaded with.
    memcpy(stored.data(), &fields, sizeof(fields) - 4);
    int32_t tag_index = get_definition_tag_header(&collection_definitions, collection_index);
    // Reference offsets count from the start of the data block, so the block's own offset is added
    // to get the position in the tag.
    if (tag_index == NONE
        || !tag_file_write(&tag_index, header->data_offset + reference->offset, reference->size, stored.data())) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write bitmap #%d of %s collection.",
            int(bitmap_index), collection_name(collection_index));
    }
}

// ---------- read access

collection_header *get_collection_header(int16_t collection_index)
{
    return loaded_header(collection_index);
}

const color_table *get_color_table(int16_t collection_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return nullptr;
    soft_check(get_collection_header(collection_index)->color_tables.count == 1, "header->color_table_count==1");
    return native->colors;
}

// Zero for a collection that is not loaded, so callers that compare an index with this count
// reject every index without a separate test.
int32_t get_collection_bitmap_count(int16_t collection_index)
{
    collection_header *header = get_collection_header(collection_index);
    return header ? header->bitmap_references.count : 0;
}

int32_t get_collection_sequence_count(int16_t collection_index)
{
    collection_header *header = get_collection_header(collection_index);
    return header ? header->sequence_references.count : 0;
}

const char *get_collection_name(int16_t collection_index)
{
    return collection_name(collection_index);
}

bitmap_data *get_bitmap(int16_t collection_index, int16_t bitmap_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->processed) return nullptr;
    // Casting to unsigned covers both ends in one comparison: -1 becomes 4294967295 and fails like
    // any index past the end.
    if (uint32_t(bitmap_index) >= uint32_t(get_collection_bitmap_count(collection_index))) return nullptr;
    bitmap_data *bitmap = native->bitmaps[bitmap_index];
    // An entry can be null in a processed collection, namely when its header was stored as already
    // converted.
    soft_check(bitmap != nullptr, "bitmap");
    if (!bitmap) return nullptr;
    // The collection and bitmap indexes and the transparency flag are filled in on first use, so a
    // bitmap taken straight from native->bitmaps may lack them.
    mark_bitmap_in_collection(bitmap, collection_index, bitmap_index, bitmap_scanned_for_color_key(bitmap));
    return bitmap;
}

void preload_bitmap(int16_t collection_index, int16_t bitmap_index, boolean, boolean *had_to_purge)
{
    // No bitmaps are evicted to make room, so the answer is false on every path, even when the
    // index is bad.
    if (had_to_purge) *had_to_purge = false;
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->processed) return;
    int32_t count = get_collection_bitmap_count(collection_index);
    if (bitmap_index < 0 || bitmap_index >= count) {
        log_message(__FILE__, __LINE__, "%s: bitmap #%d not in [#0,#%d)", collection_name(collection_index),
            int(bitmap_index), int(count));
        return;
    }
    if (native->bitmaps[bitmap_index]) {
        bitmap_data *bitmap = native->bitmaps[bitmap_index];
        // Does the marking ahead of time, which spares the first get_bitmap call the pixel scan.
        mark_bitmap_in_collection(bitmap, collection_index, bitmap_index, bitmap_scanned_for_color_key(bitmap));
    }
}

void preload_sequence_index(int16_t collection_index, int16_t sequence_index, boolean *had_to_purge)
{
    // An index out of range falls back to sequence 0, in line with get_sequence.
    if (uint32_t(sequence_index) >= uint32_t(get_collection_sequence_count(collection_index))) sequence_index = 0;
    int32_t count = count_sequence_bitmaps(collection_index, sequence_index, _count_sequence_bitmaps);
    for (int32_t i = 0; i < count; ++i) {
        // A view of NONE makes i a running number over the frames of all views, so this loop
        // reaches every bitmap of the sequence. A bitmap shared by several frames comes up again
        // but is marked just once.
        int16_t bitmap_index = get_sequence_bitmap_index(collection_index, sequence_index, NONE, i);
        if (bitmap_index != NONE) preload_bitmap(collection_index, bitmap_index, true, had_to_purge);
        if (had_to_purge && *had_to_purge) break;
    }
}

bitmap_reference *get_bitmap_reference(int16_t collection_index, int16_t bitmap_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->bitmap_references) return nullptr;
    collection_header *header = get_collection_header(collection_index);
    soft_check(!(header->user_data_flags & _collection_is_color_map_flag),
        "!(header->user_data_flags&_collection_is_color_map_flag)");
    // Unlike instances and shadow maps, a bad index here gives null, and callers must be ready for
    // it.
    if (bitmap_index < 0 || bitmap_index >= header->bitmap_references.count) {
        log_message(__FILE__, __LINE__, "%s: bitmap #%d not in [#0,#%d)", collection_name(collection_index),
            int(bitmap_index), int(header->bitmap_references.count));
        return nullptr;
    }
    return &native->bitmap_references[bitmap_index];
}

// The record returned is the live one; build_redundant_collection_data changes it through this
// pointer, and instances can be shared between frames.
bitmap_instance_data *get_bitmap_instance(int16_t collection_index, int16_t index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return &empty_bitmap_instance;
    return record_or_first(native->bitmap_instances, get_collection_header(collection_index)->bitmap_instances.count,
        index, &empty_bitmap_instance, collection_index, "bitmap_instance", "header->bitmap_instance_count > 0");
}

shadow_map_data *get_shadow_map(int16_t collection_index, int16_t index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return &empty_shadow_map;
    return record_or_first(native->shadow_maps, get_collection_header(collection_index)->shadow_maps.count, index,
        &empty_shadow_map, collection_index, "shadow_map", "header->shadow_map_count > 0");
}

sequence_reference *get_sequence_reference(int16_t collection_index, int16_t sequence_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return &empty_sequence_reference;
    int32_t count = get_collection_sequence_count(collection_index);
    // An index out of range silently becomes 0. The check below complains only when there is no
    // sequence at all to fall back on.
    if (uint32_t(sequence_index) >= uint32_t(count)) {
        soft_check(count > 0, "header->sequence_count > 0");
        sequence_index = 0;
    }
    if (count == 0 || !native->sequence_references) return &empty_sequence_reference;
    return &native->sequence_references[sequence_index];
}

// Can return null despite the fallback to sequence 0: for a collection that is not loaded, one
// without sequences, or one whose sequences were not set up. Callers in this module test for it.
sequence_data *get_sequence(int16_t collection_index, int16_t sequence_index)
{
    collection_native_data *native = native_collection(collection_index);
    int32_t count = get_collection_sequence_count(collection_index);
    if (uint32_t(sequence_index) >= uint32_t(count)) sequence_index = 0;
    sequence_data *sequence = native && native->sequences && count > 0 ? native->sequences[sequence_index] : nullptr;
    soft_check(sequence != nullptr, "sequence");
    return sequence;
}

const char *get_sequence_name(int16_t collection_index, int16_t sequence_index)
{
    return get_sequence_reference(collection_index, sequence_index)->name;
}

sequence_frame_data *get_sequence_frame(sequence_data *sequence, int16_t collection_index, int16_t sequence_index,
    int16_t frame_index)
{
    if (!sequence) return nullptr;
    // A frame past the end is logged and replaced by frame 0, provided the sequence has any
    // frames.
    if (frame_index < 0 || frame_index >= sequence->frames_per_view) {
        log_message(__FILE__, __LINE__, "%s: frame #%d of sequence #%d not in [#0,#%d)",
            collection_name(collection_index), int(frame_index), int(sequence_index), int(sequence->frames_per_view));
        // Only frames inside the sequence are there to be read.
        if (sequence->frames_per_view <= 0) return nullptr;
        frame_index = 0;
    }
    soft_check(sequence->flags & _sequence_has_frame_data_flag, "sequence->flags&_sequence_has_frame_data_flag");
    return frame_of(sequence, frame_index);
}

bool verify_sequence_index(int16_t collection_index, int16_t sequence_index)
{
    if (collection_index == NONE) return false;
    // NONE is accepted as meaning no sequence, whereas a collection of NONE is refused without a
    // message. verify_bitmap_index below makes no such exception for NONE.
    if (sequence_index == NONE) return true;
    int32_t count = get_collection_sequence_count(collection_index);
    if (sequence_index >= 0 && sequence_index < count) return true;
    error_message(_error_out_of_bounds, __FILE__, __LINE__, "sequence #%d not in [#0,#%d) for \"%s\" collection",
        int(sequence_index), int(count), collection_name(collection_index));
    return false;
}

bool verify_bitmap_index(int16_t collection_index, int16_t bitmap_index)
{
    int32_t count = get_collection_bitmap_count(collection_index);
    if (bitmap_index >= 0 && bitmap_index < count) return true;
    error_message(_error_out_of_bounds, __FILE__, __LINE__, "bitmap #%d not in [#0,#%d) for \"%s\" collection",
        int(bitmap_index), int(count), collection_name(collection_index));
    return false;
}

int32_t count_sequence_bitmaps(int16_t collection_index, int16_t sequence_index, int16_t mode)
{
    const sequence_data *sequence = get_sequence(collection_index, sequence_index);
    if (!sequence) return 0;
    switch (mode) {
    // One bitmap for each frame in each view; widening first keeps the product of the two counts
    // from overflowing.
    case _count_sequence_bitmaps: return int32_t(sequence->frames_per_view) * sequence->number_of_views;
    case _count_sequence_frames: return sequence->frames_per_view;
    case _count_sequence_views: return sequence->number_of_views;
    default: return 0;
    }
}

int16_t get_sequence_bitmap_index(int16_t collection_index, int16_t sequence_index, int16_t view_index,
    int32_t frame_index, point2d *registration_point, point2d *key_point)
{
    if (collection_index == NONE || sequence_index == NONE) return NONE;
    int32_t count = get_collection_sequence_count(collection_index);
    if (sequence_index < 0 || sequence_index >= count) {
        error_message(_error_out_of_bounds, __FILE__, __LINE__, "sequence #%d not in [#0,#%d) for \"%s\" collection",
            int(sequence_index), int(count), collection_name(collection_index));
        return NONE;
    }
    sequence_data *sequence = get_sequence(collection_index, sequence_index);
    if (!sequence) return NONE;
    int32_t frames = sequence->frames_per_view, views = sequence->number_of_views;
    if (frames <= 0 || views <= 0) return NONE;
    int32_t view, frame;
    if (view_index == NONE) {
        // The running number goes through all frames of view 0, then view 1, and wraps at the end.
        // With 4 frames and 3 views, 6 gives view 1, frame 2, and 13 wraps to 1, which is view 0,
        // frame 1.
        int32_t t = frame_index % (frames * views);
        view = t / frames;
        frame = t % frames;
    } else {
        // With a view given, both numbers wrap on their own, so an animation counter can simply
        // keep increasing.
        frame = frame_index % frames;
        view = view_index % views;
    }
    // The remainder of a negative number is negative in C++, for example -1 % 4 is -1, so negative
    // input is caught here.
    if (view < 0 || view >= views || frame < 0 || frame >= frames) return NONE;
    sequence_frame_data *frame_data = frame_of(sequence, frame);
    const bitmap_instance_data *instance = get_bitmap_instance(collection_index,
        sequence_frame_view_indexes(frame_data)[view]);
    // The points are written just before the result, so on the early returns above the caller's
    // variables keep their old values.
    if (registration_point) *registration_point = {instance->registration_point.x, instance->registration_point.y};
    if (key_point) *key_point = {instance->key_point.x, instance->key_point.y};
    // May itself be NONE when the instance has no bitmap, which get_sequence_bitmap turns into
    // null.
    return instance->bitmap_index;
}

bitmap_data *get_sequence_bitmap(int16_t collection_index, int16_t sequence_index, int16_t view_index,
    int32_t frame_index, point2d *registration_point, point2d *key_point)
{
    int16_t index = get_sequence_bitmap_index(collection_index, sequence_index, view_index, frame_index,
        registration_point, key_point);
    return index == NONE ? nullptr : get_bitmap(collection_index, index);
}

// The name must be in writable memory, since the lower-casing changes the caller's buffer. The
// same holds for get_named_sequence_index.
int16_t get_named_bitmap_index(int16_t collection_index, char *name)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return NONE;
    return named_reference_index(native->bitmap_references, get_collection_bitmap_count(collection_index), name);
}

int16_t get_named_sequence_index(int16_t collection_index, char *name)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return NONE;
    return named_reference_index(native->sequence_references, get_collection_sequence_count(collection_index), name);
}

rgb_color *get_rgb_color_from_sequence(int16_t collection_index, int16_t sequence_index, int16_t color_index,
    rgb_color *color)
{
    // The first frame of view 0 serves as a strip of colour swatches: color_index is an x position
    // in its top row, and the byte found there is an index into the collection's colour table.
    const bitmap_data *bitmap = get_sequence_bitmap(collection_index, sequence_index, 0, 0);
    const color_table *colors = get_color_table(collection_index);
    // Only fixed rows hold a first row of width bytes to read the swatches from.
    bool fixed_rows = bitmap && bitmap->bytes_per_row >= bitmap->width && bitmap->height > 0;
    if (fixed_rows && colors && color_index >= 0 && color_index < bitmap->width) {
        *color = colors->colors[bitmap->row_addresses[0][color_index]];
    } else {
        *color = white;
    }
    return color;
}

int16_t get_shapes_encoding()
{
    return shapes.encoding;
}

byte *get_submesh_bitmap_base_address(int16_t collection_index, int16_t bitmap_index, boolean)
{
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    // Restricted to colour map collections; for others the result is null even if the bitmap
    // exists.
    if (!native || !native->bitmaps || !(header->user_data_flags & _collection_is_color_map_flag)) return nullptr;
    if (bitmap_index < 0 || bitmap_index >= header->bitmap_references.count) return nullptr;
    bitmap_data *bitmap = native->bitmaps[bitmap_index];
    return bitmap ? bitmap->row_addresses[0] : nullptr;
}

void *get_shapes_bitmap_cache()
{
    return nullptr;
}

void *get_shapes_submesh_cache()
{
    return nullptr;
}

void preload_submesh_cache()
{
}

void equalize_sequence_collision_rectangles(int16_t collection_index, int16_t primary_sequence_index,
    int16_t secondary_sequence_index)
{
    // NONE on either side means there is nothing to match up. Without this test get_sequence would
    // silently use sequence 0.
    if (primary_sequence_index == NONE || secondary_sequence_index == NONE) return;
    const sequence_data *primary = get_sequence(collection_index, primary_sequence_index);
    sequence_data *secondary = get_sequence(collection_index, secondary_sequence_index);
    if (!primary || !secondary) return;
    // The pixel sizes are copied along with the world sizes so that the two stay matched; world
    // sizes are not recomputed here.
    secondary->radius = primary->radius;
    secondary->height0 = primary->height0;
    secondary->height1 = primary->height1;
    secondary->world_radius = primary->world_radius;
    secondary->world_height0 = primary->world_height0;
    secondary->world_height1 = primary->world_height1;
}

void enable_highres_sprites()
{
    turn_off_highres_sprites();
}

void toggle_highres_sprites()
{
    turn_off_highres_sprites();
}

bool highres_sprites_enabled()
{
    return shapes.highres_active;
}

bool perma_disable_highres_sprites()
{
    // The result tells the caller whether the preference was changed by this call, so a second
    // call in a row returns false.
    if (!active_screen.prefs || !(active_screen.prefs->flags & _screen_pref_highres_sprites_flag)) return false;
    active_screen.prefs->flags &= uint16_t(~_screen_pref_highres_sprites_flag);
    turn_off_highres_sprites();
    return true;
}

// Nothing adds to the preload records, so the list written is always empty; the header still says where it is.
void report_preloaded_bitmaps(tag mesh_tag, tag preload_tag)
{
    qsort(preloaded_bitmaps.entries, size_t(preloaded_bitmaps.count), sizeof(internal_preload_data),
        preload_data_sort_func);
    int32_t saved_count = preloaded_bitmaps.count;
    size_t saved_bytes = sizeof(bitmap_preload_data) * size_t(saved_count);
    auto *saved = static_cast<bitmap_preload_data *>(malloc(saved_bytes > 0 ? saved_bytes : 1));
    if (!saved) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for preloading data to save", int(saved_bytes));
        return;
    }
    for (int32_t i = 0; i < saved_count; ++i) saved[i] = preloaded_bitmaps.entries[i].saved;
    int32_t tag_index = tag_file_open(PRELOAD_GROUP_TAG, preload_tag);
    stored_preload_definition header;
    if (tag_index == NONE || !tag_file_read(tag_index, 0, STORED_PRELOAD_DEFINITION_SIZE, &header)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read header for preload data for map %s",
            tag_to_string(mesh_tag));
        free(saved);
        return;
    }
    byte_swap_data("preload definition", &header, STORED_PRELOAD_DEFINITION_SIZE, 1,
        stored_preload_definition_byte_swapping_data);
    header.bitmap_preload_data_count = saved_count;
    // The bitmap list is placed directly behind the existing preload data: with that at offset 320
    // and 1000 bytes long, the list starts at 1320.
    header.bitmap_preload_data_offset = header.preload_data_offset + header.preload_data_size;
    header.bitmap_preload_data_size = saved_count * int32_t(sizeof(bitmap_preload_data));
    // Read while the header is in native order, ahead of the byte-swapping write that is handed
    // the header itself.
    int32_t list_offset = header.bitmap_preload_data_offset;
    if (!tag_file_write_byte_swapped(&tag_index, 0, STORED_PRELOAD_DEFINITION_SIZE, 1, &header,
            stored_preload_definition_byte_swapping_data)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write preload definition for map %s",
            tag_to_string(mesh_tag));
        return;
    }
    if (saved_count > 0
        && !tag_file_write_byte_swapped(&tag_index, list_offset, int32_t(sizeof(bitmap_preload_data)), saved_count,
            saved, bitmap_preload_data_byte_swapping_data)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write bitmap preload data for map %s",
            tag_to_string(mesh_tag));
        return;
    }
    free(saved);
}

// ---------- shading tables

void colorize_color_table(const color_table *original, color_table *colorized, const hue_change *hue_changes,
    const rgb_color *replacement_colors, int32_t hue_change_count)
{
    // Limits the count to the 256 entries a byte index can reach, whatever the table claims.
    int32_t color_count = original->color_count < 0 ? 0 : original->color_count > 256 ? 256 : original->color_count;
    // memmove allows original and colorized to be the same table. Just the entries within the
    // count are copied, so the rest of colorized stays as it was.
    memmove(colorized, original, size_t(sizeof_color_table(color_count)));
    for (int32_t k = 0; k < hue_change_count; ++k) {
        const rgb_color *replacement = &replacement_colors[k];
        // A replacement marked unused leaves the colours of that hue change as they are.
        if (replacement->flags & _color_unused_flag) continue;
        const hue_change *change = &hue_changes[k];
        hsv_color replacement_hsv;
        rgb_color_to_hsv_color(replacement, &replacement_hsv);
        for (int32_t i = 0; i < color_count; ++i) {
            // One bit per colour, lowest bit first: colour 10 is bit 2 of byte 1.
            if (!(change->colors_effected[i / 8] & (1 << (i % 8)))) continue;
            hsv_color c;
            // Reads from the colorized table, so a colour selected by two hue changes goes through
            // both, in order.
            rgb_color_to_hsv_color(&colorized->colors[i], &c);
            hsv_color result = c;
            // Keeps each colour's distance from the median hue and moves it to the replacement
            // hue. With a median of 1000, a colour at 1200 and a replacement of 50000, the result
            // is 50200, or 49800 when reversed. The cast to 16 bits wraps the hue round its
            // circle.
            result.hue = (replacement->flags & _color_reversed_flag)
                ? uint16_t(replacement_hsv.hue + (change->median_hue - c.hue))
                : uint16_t(replacement_hsv.hue + (c.hue - change->median_hue));
            // Both values act as fractions of 65536, so half times half, 32768 * 32768 >> 16,
            // gives 16384. The replacement can lower saturation and brightness but not raise them.
            result.saturation = uint16_t((uint32_t(c.saturation) * replacement_hsv.saturation) >> 16);
            result.value = uint16_t((uint32_t(c.value) * replacement_hsv.value) >> 16);
            rgb_color rgb;
            hsv_color_to_rgb_color(&result, &rgb);
            // The channels are assigned one by one so that the entry's flags survive.
            colorized->colors[i].red = rgb.red;
            colorized->colors[i].green = rgb.green;
            colorized->colors[i].blue = rgb.blue;
        }
    }
}

void update_colors_effected_by_hue_change(const color_table *colors, hue_change *change)
{
    memset(change->colors_effected, 0, sizeof(change->colors_effected));
    int32_t color_count = colors->color_count < 0 ? 0 : colors->color_count > 256 ? 256 : colors->color_count;
    for (int32_t j = 0; j < color_count; ++j) {
        hsv_color hsv;
        rgb_color_to_hsv_color(&colors->colors[j], &hsv);
        uint16_t h = hsv.hue;
        // The range includes hue0 and excludes hue1, and it may run through zero. From 60000 to
        // 5000 it takes in 62000 and 100 but not 5000. Equal limits select nothing.
        bool in_range = change->hue1 >= change->hue0 ? (h >= change->hue0 && h < change->hue1)
                                                     : (h >= change->hue0 || h < change->hue1);
        // Greyish colours have no dependable hue, so the saturation must lie strictly above the
        // minimum.
        if (hsv.saturation > change->minimum_saturation && in_range) {
            change->colors_effected[j / 8] = byte(change->colors_effected[j / 8] | (1 << (j % 8)));
        }
    }
}

// Builds a new set in the current map's pixel format and returns its index, or NONE on failure. A
// lighting set has graded rows for the mesh's light; a tinting set has one row per permutation.
// The two are allocated in different sizes, so the mode has to match the use made of the rows.
int16_t add_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    int16_t mode, short_fixed tint_fraction, const rgb_color *tint_color)
{
    if (mode != _add_shading_table_for_lighting && mode != _add_shading_table_for_tinting) {
        halt();
        return NONE;
    }
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    if (!native || !native->colors || !native->shading_tables) return NONE;
    // Without replacement colours the first existing set is reused as it stands, without comparing
    // its mode or tint.
    if (!replacement_colors && header->shading_table_count > 0) return 0;
    int32_t rows_size = mode == _add_shading_table_for_lighting ? shapes.lighting_shading_tables_size
                                                                : shapes.tinting_shading_tables_size;
    int16_t index = NONE;
    shading_table_header *set = allocate_shading_table(header, native, collection_index, rows_size,
        mode == _add_shading_table_for_lighting ? shapes.shading_tables : int16_t(NUMBER_OF_SHADING_TABLE_PERMUTATIONS),
        &index);
    if (!set) return NONE;
    soft_check(header->color_tables.count == 1, "header->color_table_count==1");

    color_table colors;
    // The hue changes are applied to a local table, so the collection's own colours remain
    // available for the next set.
    if (replacement_colors) {
        colorize_color_table(native->colors, &colors, native->hue_changes, replacement_colors,
            header->hue_changes.count);
        // The set also records the hues it was built from, giving each median together with its
        // replacement as HSV.
        for (int32_t i = 0; i < header->hue_changes.count; ++i) {
            set->hue_change_data[i].median_hue = native->hue_changes[i].median_hue;
            rgb_color_to_hsv_color(&replacement_colors[i], &set->hue_change_data[i].replacement_color);
        }
        set->hue_change_count = header->hue_changes.count;
    } else {
        memcpy(&colors, native->colors, sizeof(colors));
        set->hue_change_count = 0;
    }
    if (mode == _add_shading_table_for_lighting) {
        short_fixed dark_fraction, light_fraction;
        rgb_color dark_color, light_color;
        fixed transition_point;
        get_mesh_lighting(&dark_fraction, &dark_color, &transition_point, &light_fraction, &light_color);
        build_colored_shading_table(shapes.encoding, shapes.shading_tables, &colors, set->shading_table, dark_fraction,
            &dark_color, transition_point, light_fraction, &light_color);
    } else {
        for (int16_t p = 0; p < NUMBER_OF_SHADING_TABLE_PERMUTATIONS; ++p) {
            const shading_table_permutation_data *permutation = &shapes.permutations[p];
            // Row p begins p * shading_table_size bytes into the set, the same rule that
            // get_shading_table uses to find it. The permutation's own tint and the caller's tint
            // are both passed on.
            build_shading_table(shapes.encoding, 1, &colors, set->shading_table + p * shapes.shading_table_size,
                permutation->mode, permutation->tint_fraction, &permutation->tint_color, tint_fraction, tint_color);
            // The shader data is built from the same inputs as the row above, so that both
            // describe the same tint.
            build_tinting_shader(set->tint_shader_data[p], permutation->mode, permutation->tint_fraction,
                &permutation->tint_color, tint_fraction, tint_color);
        }
    }
    return index;
}

int16_t add_adjusted_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color, int16_t mode, boolean use_global_tint,
    short_fixed tint_fraction, const rgb_color *tint_color)
{
    if (!vassert_true(replacement_colors && primary_color && secondary_color,
            "replacement_colors && primary_color && secondary_color")) {
        return NONE;
    }
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->processed) return NONE;
    int32_t count = get_collection_header(collection_index)->hue_changes.count;
    // Loading refuses more than MAXIMUM_HUE_CHANGES_PER_COLLECTION hue changes, so the count
    // cannot run past this array.
    rgb_color chosen[MAXIMUM_HUE_CHANGES_PER_COLLECTION] = {};
    for (int32_t i = 0; i < count; ++i) {
        const hue_change *change = &native->hue_changes[i];
        bool replacement_used = !(replacement_colors[i].flags & _color_unused_flag);
        // The primary colour is tried before the secondary, so it wins if a change carries both
        // flags. A slot whose replacement is marked unused is not overridden by either of them.
        if ((change->flags & _hue_change_primary_flag) && replacement_used
            && !(primary_color->flags & _color_unused_flag)) {
            chosen[i] = *primary_color;
        } else if ((change->flags & _hue_change_secondary_flag) && replacement_used
            && !(secondary_color->flags & _color_unused_flag)) {
            chosen[i] = *secondary_color;
        } else {
            chosen[i] = replacement_colors[i];
        }
    }
    // The global tint replaces the caller's fraction and colour entirely; they are not mixed.
    if (use_global_tint) {
        tint_fraction = get_global_tint_fraction();
        tint_color = get_global_tint_color();
    }
    // Since chosen is never null, this call does not take the shortcut to set 0 and adds a new set
    // each time.
    return add_shading_table_to_collection_index(collection_index, chosen, mode, tint_fraction, tint_color);
}

// Applies the same conditions as add_adjusted_shading_table_to_collection_index, to tell whether
// the primary or secondary colour would take effect there. Here either of the two may be null and
// then counts as absent.
bool test_collection_replacement_colors(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->processed || !replacement_colors) return false;
    int32_t count = get_collection_header(collection_index)->hue_changes.count;
    for (int32_t i = 0; i < count; ++i) {
        const hue_change *change = &native->hue_changes[i];
        if (replacement_colors[i].flags & _color_unused_flag) continue;
        if ((change->flags & _hue_change_primary_flag) && primary_color
            && !(primary_color->flags & _color_unused_flag)) {
            return true;
        }
        if ((change->flags & _hue_change_secondary_flag) && secondary_color
            && !(secondary_color->flags & _color_unused_flag)) {
            return true;
        }
    }
    return false;
}

int16_t add_shading_table_to_mesh(int16_t collection_index, short_fixed dark_color_fraction,
    const rgb_color *dark_color, fixed transition_point, short_fixed light_color_fraction, const rgb_color *light_color)
{
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    if (!native || !native->colors || !native->shading_tables) return NONE;
    int16_t encoding = shapes.encoding, levels = shapes.shading_tables;
    int32_t rows_size = shapes.lighting_shading_tables_size;
    // This rasterizer gets a 565 set with the 16-bit number of rows, whatever format the map uses.
    // The encoding, level count and byte size have to be changed together, or the build would not
    // match its allocation.
    if (active_screen.rasterizer_code == _rasterizer_3dfx) {
        encoding = _16bit_565_encoding;
        levels = SHADING_TABLES16;
        rows_size = SHADING_TABLES_SIZE16;
    }
    int16_t index = NONE;
    shading_table_header *set = allocate_shading_table(header, native, collection_index, rows_size, levels, &index);
    if (!set) return NONE;
    build_colored_shading_table(encoding, levels, native->colors, set->shading_table, dark_color_fraction, dark_color,
        transition_point, light_color_fraction, light_color);
    return index;
}

// Nothing is built, because the blend table was already located when the collection was loaded. A
// missing table is reported, but the result is still true.
bool add_blend_table_to_collection_index(int16_t collection_index)
{
    soft_check(get_blend_table(collection_index) != nullptr, "get_collection_header(collection_index)->blend_table");
    return true;
}

int16_t get_collection_shading_table_count(int16_t collection_index)
{
    collection_header *header = get_collection_header(collection_index);
    return header && shapes.natives[collection_index].shading_tables ? int16_t(header->shading_table_count) : 0;
}

shading_table_header *get_shading_table_header(int16_t collection_index, int16_t shading_table_index)
{
    collection_native_data *native = native_collection(collection_index);
    collection_header *header = get_collection_header(collection_index);
    if (!native || !native->shading_tables) return nullptr;
    // Builds a plain tinting set on first request, so drawing code need not add one beforehand.
    // The count is tested again afterwards because that attempt can fail.
    if (header->shading_table_count == 0) {
        add_shading_table_to_collection_index(collection_index, nullptr, _add_shading_table_for_tinting, 0, nullptr);
    }
    if (header->shading_table_count == 0) return nullptr;
    // The index is brought into range instead of being refused: with 3 sets, -1 gives set 0 and 5
    // gives set 2.
    if (shading_table_index < 0) shading_table_index = 0;
    if (shading_table_index >= header->shading_table_count)
        shading_table_index = int16_t(header->shading_table_count - 1);
    return native->shading_tables[shading_table_index];
}

const byte *get_shading_table(int16_t collection_index, int16_t shading_table_index, int16_t permutation)
{
    shading_table_header *set = get_shading_table_header(collection_index, shading_table_index);
    if (!set) return nullptr;
    // NONE asks for the start of the set, which is also the answer for a permutation out of range.
    if (permutation == NONE) return set->shading_table;
    if (permutation < 0 || permutation >= NUMBER_OF_SHADING_TABLE_PERMUTATIONS) {
        log_message(__FILE__, __LINE__, "shading table permutation #%d not in [#%d,#%d)", int(permutation), 0,
            int(NUMBER_OF_SHADING_TABLE_PERMUTATIONS));
        return set->shading_table;
    }
    // Valid for tinting sets, where row and permutation are the same number; the multiplication is
    // in bytes.
    return set->shading_table + permutation * shapes.shading_table_size;
}

// A tinting set has only its 8 permutation rows: its last one stands for the brightest.
const byte *get_unshaded_shading_table(int16_t collection_index, int16_t shading_table_index)
{
    shading_table_header *set = get_shading_table_header(collection_index, shading_table_index);
    if (!set) return nullptr;
    const collection_native_data *native = &shapes.natives[collection_index];
    int32_t rows = NUMBER_OF_SHADING_TABLE_PERMUTATIONS;
    // Looks the set up by address because get_shading_table_header may have adjusted the index it
    // was given.
    for (int32_t i = 0; i < get_collection_shading_table_count(collection_index); ++i) {
        if (native->shading_tables[i] == set) rows = native->shading_table_rows[i];
    }
    // Rows count from 0, so the last of 8 starts 7 strides into the set.
    return set->shading_table + (rows - 1) * shapes.shading_table_size;
}

const byte *temporary_shading_table(int16_t collection_index, const rgb_color *replacement_colors,
    boolean match_active_screen)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native || !native->colors) return nullptr;
    color_table colors;
    if (replacement_colors) {
        colorize_color_table(native->colors, &colors, native->hue_changes, replacement_colors,
            get_collection_header(collection_index)->hue_changes.count);
    } else {
        memcpy(&colors, native->colors, sizeof(colors));
    }
    // Callers drawing straight to the screen can ask for its encoding, which may differ from the
    // one used for the map's shapes.
    int16_t encoding = match_active_screen ? active_screen.encoding : shapes.encoding;
    build_shading_table(encoding, 1, &colors, shapes.temporary_shading_table, NONE, 0, nullptr, 0, nullptr);
    // The next call overwrites this buffer, so the result must be used or copied before then, and
    // it must not be freed.
    return shapes.temporary_shading_table;
}

const byte *get_transparency_table(int16_t transparency_mode)
{
    if (!vassert_true(transparency_mode >= 0 && transparency_mode < NUMBER_OF_TRANSPARENCY_MODES,
            "transparency_mode>=0 && transparency_mode<NUMBER_OF_TRANSPARENCY_MODES") || !shapes.transparency_tables) {
        return nullptr;
    }
    // The mode selects a table by position, which depends on the order in which initialize_shapes
    // built them.
    return shapes.transparency_tables + transparency_mode * TRANSPARENCY_TABLE_SIZE;
}

const byte *get_blend_table(int16_t collection_index)
{
    collection_native_data *native = native_collection(collection_index);
    if (!native) return nullptr;
    // A missing table is logged and then returned as null, so the caller still has to check.
    // get_remapping_table returns null without logging.
    if (!native->blend_table) {
        log_message(__FILE__, __LINE__, "%s: doesn't have a blend table", collection_name(collection_index));
    }
    return native->blend_table;
}

const byte *get_remapping_table(int16_t collection_index)
{
    collection_native_data *native = native_collection(collection_index);
    return native ? native->remapping_table : nullptr;
}

// Affects tinting sets built after this call. Existing sets keep the rows and shader data they
// were built with.
void set_shading_table_permutation_data(int16_t permutation_index, int16_t mode, short_fixed tint_fraction,
    const rgb_color *tint_color)
{
    if (!permutation_index_valid(permutation_index)) return;
    shading_table_permutation_data *entry = &shapes.permutations[permutation_index];
    entry->mode = mode;
    entry->tint_fraction = tint_fraction;
    entry->tint_color = tint_color ? *tint_color : rgb_color{};
}

int16_t get_shading_table_permutation_data(int16_t permutation_index, short_fixed *tint_fraction, rgb_color *tint_color)
{
    // NONE signals a bad index, but it is also the mode of permutation 0 by default, so the result
    // alone does not separate the two cases.
    if (!permutation_index_valid(permutation_index)) return NONE;
    const shading_table_permutation_data *entry = &shapes.permutations[permutation_index];
    if (tint_fraction) *tint_fraction = entry->tint_fraction;
    if (tint_color) *tint_color = entry->tint_color;
    return entry->mode;
}

void reset_shading_table_permutation_data()
{
    // Like a single change, this leaves the sets already built as they are.
    memcpy(shapes.permutations, default_shading_table_permutations, sizeof(shapes.permutations));
}

} // namespace vesk
