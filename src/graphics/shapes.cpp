// shapes.cpp: sprite collections and their shading and transparency tables.

#include "graphics/shapes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shape_file.h"
#include "render/render_tables.h"

namespace vesk {

namespace {

// What a loaded collection keeps beside its stored header: the data block and native records pointing into it.
struct collection_native_data {
    byte *data;
    color_table colors;
    bitmap_data **bitmaps; // bitmap_count entries; null for a bitmap this version cannot draw
    int32_t bitmap_count;
    const byte *blend_table;
    const byte *remapping_table;
};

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

struct shapes_globals {
    int16_t shading_table_counts[MAXIMUM_COLLECTIONS_PER_MAP];
    shading_table_permutation_data permutations[NUMBER_OF_SHADING_TABLE_PERMUTATIONS];
    collection_native_data natives[MAXIMUM_COLLECTIONS_PER_MAP];
};

shapes_globals shapes = {{}, {default_shading_table_permutations[0], default_shading_table_permutations[1],
    default_shading_table_permutations[2], default_shading_table_permutations[3], default_shading_table_permutations[4],
    default_shading_table_permutations[5], default_shading_table_permutations[6], default_shading_table_permutations[7]},
    {}};

bool permutation_index_valid(int16_t permutation_index)
{
    vassert(permutation_index >= 0 && permutation_index < NUMBER_OF_SHADING_TABLE_PERMUTATIONS,
        "permutation_index>=0 && permutation_index<NUMBER_OF_SHADING_TABLE_PERMUTATIONS");
    return permutation_index >= 0 && permutation_index < NUMBER_OF_SHADING_TABLE_PERMUTATIONS;
}

bool collection_index_valid(int16_t collection_index)
{
    return collection_index >= 0 && collection_index < collection_definitions.count
        && collection_index < MAXIMUM_COLLECTIONS_PER_MAP;
}

void free_collection_native(collection_native_data *native)
{
    if (native->bitmaps) {
        for (int32_t i = 0; i < native->bitmap_count; ++i) free(native->bitmaps[i]);
    }
    free(native->bitmaps);
    free(native->data);
    *native = {};
}

bool table_lies_in_block(const collection_table_location *table, int64_t record_size, int64_t block_size)
{
    return table->count >= 0 && table->offset >= 0 && table->size >= 0 && int64_t(table->offset) + table->size <= block_size
        && int64_t(table->count) * record_size <= table->size;
}

bool refuse_collection(const char *name)
{
    error_message(_error_data_corrupted, __FILE__, __LINE__, "collection %s is corrupt.", name);
    return false;
}

} // namespace

definition_globals collection_definitions = {"collection", COLLECTION_GROUP_TAG, COLLECTION_VERSION_NUMBER,
    MAXIMUM_COLLECTIONS_PER_MAP, COLLECTION_HEADER_SIZE, nullptr, postprocess_collection_header,
    collection_header_version_convert, nullptr, collection_header_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

// Collections and their references are set up together.
void initialize_shapes()
{
    initialize_definitions(&collection_definitions);
    initialize_collection_references();
}

// Collections and their references are reset together for each map.
void initialize_shapes_for_new_map(boolean)
{
    initialize_definitions_for_new_map(&collection_definitions);
    initialize_collection_references_for_new_map();
    for (int16_t &count : shapes.shading_table_counts) count = 0;
}

void dispose_shapes_from_old_map()
{
    for (collection_native_data &native : shapes.natives) free_collection_native(&native);
    dispose_collection_references_from_old_map();
    dispose_definitions_from_old_map(&collection_definitions);
}

bool collection_header_version_convert(definition_globals *, int32_t, int32_t old_version, const void *,
    void *new_header)
{
    auto *header = static_cast<const collection_header *>(new_header);
    return old_version == 1 || (old_version == 3 && (header->user_data_flags & _collection_is_color_map_flag));
}

bool load_collection_header_data(int32_t tag_index, void *data, boolean read_ahead)
{
    auto *header = static_cast<collection_header *>(data);
    int16_t index = NONE;
    for (int16_t i = 0; i < collection_definitions.count; ++i) {
        if (try_and_get_definition(&collection_definitions, i) == data) index = i;
    }
    if (index == NONE || tag_index == NONE) return false;
    collection_native_data *native = &shapes.natives[index];
    const char *name = tag_file_name_get(tag_index);
    if (header->data_offset < 0 || header->data_size < 0
        || int64_t(header->data_offset) + header->data_size > tag_file_get_header_data_size(tag_index)) {
        return refuse_collection(name);
    }
    free(native->data);
    native->data = static_cast<byte *>(malloc(size_t(header->data_size > 0 ? header->data_size : 1)));
    if (!native->data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for %s collection.",
            header->data_size, name);
        return false;
    }
    bool read = header->data_size == 0
        || (read_ahead ? tag_file_read_ahead(tag_index, header->data_offset, header->data_size, native->data)
                       : tag_file_read(tag_index, header->data_offset, header->data_size, native->data));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "failed to bootstrap %s collection.", name);
        free(native->data);
        native->data = nullptr;
        return false;
    }
    return true;
}

// Least version: of the data block only what the terrain and the stained map read is taken: the colour table, the
// bitmaps, the blend and the remapping tables; sequences and instances stay as stored, and a stored header marked
// initialised is converted like any other, until the collection module reads them.
bool postprocess_collection_header(definition_globals *, int16_t collection_index, int32_t tag_index, void *data)
{
    auto *header = static_cast<collection_header *>(data);
    if (collection_index < 0 || collection_index >= MAXIMUM_COLLECTIONS_PER_MAP) return false;
    collection_native_data *native = &shapes.natives[collection_index];
    const char *name = tag_file_name_get(tag_index);
    free_collection_native(native);
    if (!load_collection_header_data(tag_index, data, false)) return false;
    int64_t block_size = header->data_size;

    if (header->bitmap_references.count > MAXIMUM_BITMAPS_PER_COLLECTION) {
        error_message(_error_out_of_bounds, __FILE__, __LINE__,
            "bitmap count (%d) exceeds MAXIMUM_BITMAPS_PER_COLLECTION (%d) for \"%s\" collection",
            (int)header->bitmap_references.count, (int)MAXIMUM_BITMAPS_PER_COLLECTION, name);
        free_collection_native(native);
        return false;
    }
    if (header->color_tables.count != 1 || header->data_delta != 0) {
        log_message(__FILE__, __LINE__, "collection %s at %p looks bad", name, static_cast<void *>(header));
    }
    bool valid = table_lies_in_block(&header->color_tables, STORED_COLOR_TABLE_SIZE, block_size)
        && header->color_tables.count <= 1
        && table_lies_in_block(&header->bitmap_references, int64_t(sizeof(bitmap_reference)), block_size)
        && (header->blend_table.count == 0
            || (header->blend_table.offset >= 0 && header->blend_table.size == BLEND_TABLE_SIZE
                && int64_t(header->blend_table.offset) + BLEND_TABLE_SIZE <= block_size))
        && (header->remapping_table.count == 0
            || (header->remapping_table.offset >= 0 && header->remapping_table.size == REMAPPING_TABLE_SIZE
                && int64_t(header->remapping_table.offset) + REMAPPING_TABLE_SIZE <= block_size));
    if (!valid) {
        free_collection_native(native);
        return refuse_collection(name);
    }
    byte *block = native->data;

    native->colors = {};
    if (header->color_tables.count == 1) {
        memcpy(&native->colors, block + header->color_tables.offset, sizeof(native->colors));
        byte_swap_color_table(&native->colors);
        if (native->colors.color_count < 0 || native->colors.color_count > 256) {
            free_collection_native(native);
            return refuse_collection(name);
        }
        if (!(header->user_data_flags & _collection_is_color_map_flag)) native->colors.colors[0] = {0, 0, 0, 0};
    }

    int32_t count = header->bitmap_references.count;
    native->bitmaps = static_cast<bitmap_data **>(calloc(size_t(count > 0 ? count : 1), sizeof(bitmap_data *)));
    if (!native->bitmaps) {
        free_collection_native(native);
        return false;
    }
    native->bitmap_count = count;
    for (int32_t i = 0; i < count; ++i) {
        bitmap_reference reference;
        byte *stored_reference = block + header->bitmap_references.offset + int64_t(i) * int64_t(sizeof(bitmap_reference));
        memcpy(&reference, stored_reference, sizeof(reference));
        byte_swap_data("bitmap reference", &reference, int32_t(sizeof(reference)), 1, bitmap_reference_bs_data);
        reference.name[SHAPE_NAME_LENGTH] = 0;
        for (char *c = reference.name; *c; ++c) *c = char(tolower(uint8_t(*c)));
        memcpy(stored_reference, &reference, sizeof(reference));
        if (reference.offset < 0 || reference.size < int32_t(sizeof(stored_bitmap_data))
            || int64_t(reference.offset) + reference.size > block_size) {
            free_collection_native(native);
            return refuse_collection(name);
        }
        stored_bitmap_data fields;
        memcpy(&fields, block + reference.offset, sizeof(fields));
        byte_swap_data("bitmap data", &fields, int32_t(sizeof(fields)), 1, bitmap_data_byte_swapping_data);
        if (fields.width < 1 || fields.width > MAXIMUM_BITMAP_DIMENSION || fields.height < 1
            || fields.height > MAXIMUM_BITMAP_DIMENSION) {
            error_message(_error_data_corrupted, __FILE__, __LINE__,
                "invalid bitmap data for bitmap \"%.*s\" (index %d) of \"%s\" collection", SHAPE_NAME_LENGTH + 1,
                reference.name, (int)i, name);
            free_collection_native(native);
            return false;
        }
        native->bitmaps[i] = unpack_stored_bitmap(block + reference.offset, reference.size);
        if (!native->bitmaps[i]) {
            free_collection_native(native);
            return refuse_collection(name);
        }
    }
    native->blend_table = header->blend_table.count ? block + header->blend_table.offset : nullptr;
    native->remapping_table = header->remapping_table.count ? block + header->remapping_table.offset : nullptr;
    header->flags |= _collection_header_initialized_flag;
    return true;
}

const color_table *get_color_table(int16_t collection_index)
{
    if (!collection_index_valid(collection_index) || !shapes.natives[collection_index].data) return nullptr;
    return &shapes.natives[collection_index].colors;
}

bitmap_data *get_bitmap(int16_t collection_index, int16_t bitmap_index)
{
    if (!collection_index_valid(collection_index)) return nullptr;
    const collection_native_data *native = &shapes.natives[collection_index];
    if (bitmap_index < 0 || bitmap_index >= native->bitmap_count || !native->bitmaps) return nullptr;
    return native->bitmaps[bitmap_index];
}

byte *get_submesh_bitmap_base_address(int16_t collection_index, int16_t bitmap_index)
{
    bitmap_data *bitmap = get_bitmap(collection_index, bitmap_index);
    if (!bitmap || bitmap->width != 256 || bitmap->height != 256 || bitmap->bytes_per_row != 256) return nullptr;
    return bitmap->row_addresses[0];
}

const byte *get_blend_table(int16_t collection_index)
{
    return collection_index_valid(collection_index) ? shapes.natives[collection_index].blend_table : nullptr;
}

const byte *get_remapping_table(int16_t collection_index)
{
    return collection_index_valid(collection_index) ? shapes.natives[collection_index].remapping_table : nullptr;
}

bool add_blend_table_to_collection_index(int16_t collection_index)
{
    return get_blend_table(collection_index) != nullptr;
}

// Least version: shading sets are only counted until the shading tables are built.
int16_t add_shading_table_to_mesh(int16_t collection_index, short_fixed, const rgb_color *, fixed, short_fixed,
    const rgb_color *)
{
    static const rgb_color no_replacements[8] = {};
    return add_shading_table_to_collection_index(collection_index, no_replacements, _add_shading_table_for_lighting,
        0, nullptr);
}

// Least version: no shading table is built yet.
const byte *get_shading_table(int16_t, int16_t, int16_t)
{
    return nullptr;
}

// Least version: collections are loaded only through their definition kind until the run-time collections are
// built; none is loaded afresh here.
int16_t try_and_get_collection_index(tag)
{
    return NONE;
}

// Least version: no collection is ever loaded, so there is none to delete.
void delete_collection(int16_t)
{
}

int16_t add_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    int16_t mode, short_fixed, const rgb_color *)
{
    if (mode != _add_shading_table_for_lighting && mode != _add_shading_table_for_tinting) {
        halt();
        return NONE;
    }
    if (!collection_index_valid(collection_index)) return NONE;
    int16_t &count = shapes.shading_table_counts[collection_index];
    if (!replacement_colors && count > 0) return 0;
    if (count >= MAXIMUM_SHADING_TABLES_PER_COLLECTION) {
        error_message(_error_array_full, __FILE__, __LINE__, "can't add more than #%d color tables (%s collection).",
            MAXIMUM_SHADING_TABLES_PER_COLLECTION, get_definition_name(&collection_definitions, collection_index));
        return NONE;
    }
    return count++;
}

int16_t add_adjusted_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color, int16_t mode, boolean, short_fixed tint_fraction,
    const rgb_color *tint_color)
{
    if (!vassert_true(replacement_colors && primary_color && secondary_color,
            "replacement_colors && primary_color && secondary_color")) {
        return NONE;
    }
    return add_shading_table_to_collection_index(collection_index, replacement_colors, mode, tint_fraction, tint_color);
}

bool test_collection_replacement_colors(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color)
{
    if (!collection_index_valid(collection_index) || !replacement_colors) return false;
    bool player_color = (primary_color && !(primary_color->flags & _color_unused_flag))
        || (secondary_color && !(secondary_color->flags & _color_unused_flag));
    if (!player_color) return false;
    for (int i = 0; i < 8; ++i) {
        if (!(replacement_colors[i].flags & _color_unused_flag)) return true;
    }
    return false;
}

int16_t get_collection_shading_table_count(int16_t collection_index)
{
    return collection_index_valid(collection_index) ? shapes.shading_table_counts[collection_index] : 0;
}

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
    if (!permutation_index_valid(permutation_index)) return NONE;
    const shading_table_permutation_data *entry = &shapes.permutations[permutation_index];
    if (tint_fraction) *tint_fraction = entry->tint_fraction;
    if (tint_color) *tint_color = entry->tint_color;
    return entry->mode;
}

void reset_shading_table_permutation_data()
{
    memcpy(shapes.permutations, default_shading_table_permutations, sizeof(shapes.permutations));
}

// Least version: no bitmap is listed yet, so there is nothing to record.
void report_preloaded_bitmaps(tag, tag)
{
}

void preload_submesh_cache()
{
}


// Least version: this loader leaves sequences as stored and unchecked, so no collection offers one to read.
int32_t get_collection_sequence_count(int16_t)
{
    return 0;
}

// Least version: this loader leaves sequences as stored and unchecked, so no collection offers one to read.
sequence_data *get_sequence(int16_t, int16_t)
{
    return nullptr;
}

// Least version: this loader leaves sequences as stored and unchecked, so no collection offers a frame to read.
sequence_frame_data *get_sequence_frame(sequence_data *, int16_t, int16_t, int16_t)
{
    return nullptr;
}

// Least version: this loader leaves sequences as stored and unchecked, so no index names one.
bool verify_sequence_index(int16_t, int16_t)
{
    return false;
}

} // namespace vesk
