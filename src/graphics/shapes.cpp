// shapes.cpp: sprite collections and their shading and transparency tables.

#include "graphics/shapes.h"

#include <cctype>
#include <cstdlib>

#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shape_file.h"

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

struct shapes_globals {
    int16_t shading_table_counts[MAXIMUM_COLLECTIONS_PER_MAP];
    collection_native_data natives[MAXIMUM_COLLECTIONS_PER_MAP];
};

shapes_globals shapes;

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

// A native record over the stored 8-bit fixed-stride pixels; null for any other kind of stored bitmap.
bitmap_data *native_bitmap(const stored_bitmap_fields *fields, byte *pixels)
{
    if (fields->logical_bit_depth != 8 || (fields->flags & 4)) return nullptr;
    size_t rows = size_t(fields->height);
    auto *bitmap = static_cast<bitmap_data *>(calloc(1, sizeof(bitmap_data) + rows * sizeof(byte *)));
    if (!bitmap) return nullptr;
    bitmap->width = fields->width;
    bitmap->height = fields->height;
    bitmap->bytes_per_row = fields->bytes_per_row;
    bitmap->flags = int16_t(fields->flags);
    bitmap->bit_depth = 8;
    bitmap->encoding = _8bit_encoding;
    bitmap->row_addresses = reinterpret_cast<byte **>(bitmap + 1);
    bitmap->row_addresses[0] = pixels;
    precalculate_bitmap_row_addresses(bitmap);
    return bitmap;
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
// bitmaps of 8-bit fixed-stride pixels, the blend and the remapping tables; sequences and instances stay as stored
// for the collections issue.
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
    bool convert = !(header->flags & _collection_header_initialized_flag);
    byte *block = native->data;

    native->colors = {};
    if (header->color_tables.count == 1) {
        auto *stored = reinterpret_cast<stored_color_table *>(block + header->color_tables.offset);
        if (convert) byte_swap_data("color table", stored, STORED_COLOR_TABLE_SIZE, 1, stored_color_table_bs_data);
        if (stored->color_count < 0 || stored->color_count > 256) {
            free_collection_native(native);
            return refuse_collection(name);
        }
        native->colors.color_count = stored->color_count;
        for (int32_t i = 0; i < 256; ++i) {
            native->colors.colors[i] = {stored->colors[i][0], stored->colors[i][1], stored->colors[i][2], stored->colors[i][3]};
        }
        if (!(header->user_data_flags & _collection_is_color_map_flag)) native->colors.colors[0] = {0, 0, 0, 0};
    }

    int32_t count = header->bitmap_references.count;
    auto *references = reinterpret_cast<bitmap_reference *>(block + header->bitmap_references.offset);
    if (convert) byte_swap_data("bitmap reference", references, int32_t(sizeof(bitmap_reference)), count, bitmap_reference_bs_data);
    native->bitmaps = static_cast<bitmap_data **>(calloc(size_t(count > 0 ? count : 1), sizeof(bitmap_data *)));
    if (!native->bitmaps) {
        free_collection_native(native);
        return false;
    }
    native->bitmap_count = count;
    for (int32_t i = 0; i < count; ++i) {
        bitmap_reference *reference = &references[i];
        reference->name[SHAPE_NAME_LENGTH] = 0;
        for (char *c = reference->name; *c; ++c) *c = char(tolower(uint8_t(*c)));
        if (reference->offset < 0 || reference->size < STORED_BITMAP_FIELDS_SIZE
            || int64_t(reference->offset) + reference->size > block_size || (reference->offset & 3)) {
            free_collection_native(native);
            return refuse_collection(name);
        }
        auto *fields = reinterpret_cast<stored_bitmap_fields *>(block + reference->offset);
        if (convert) byte_swap_data("bitmap data", fields, STORED_BITMAP_FIELDS_SIZE, 1, stored_bitmap_fields_bs_data);
        if (fields->width < 1 || fields->width > MAXIMUM_BITMAP_DIMENSION || fields->height < 1
            || fields->height > MAXIMUM_BITMAP_DIMENSION) {
            error_message(_error_data_corrupted, __FILE__, __LINE__,
                "invalid bitmap data for bitmap \"%.*s\" (index %d) of \"%s\" collection", SHAPE_NAME_LENGTH + 1,
                reference->name, (int)i, name);
            free_collection_native(native);
            return false;
        }
        int64_t header_size = stored_bitmap_header_size(fields->height, fields->flags);
        bool fixed_stride = !(fields->flags & 4);
        if (fixed_stride && (fields->bytes_per_row < fields->width
                || header_size + int64_t(fields->bytes_per_row) * fields->height > reference->size)) {
            free_collection_native(native);
            return refuse_collection(name);
        }
        native->bitmaps[i] = native_bitmap(fields, reinterpret_cast<byte *>(fields) + header_size);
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

// Least version: the permutation table comes with the shading tables; nothing reads it yet.
void set_shading_table_permutation_data(int16_t, int16_t, short_fixed, const rgb_color *)
{
}

// Least version: no shading table is built yet.
const byte *get_shading_table(int16_t, int16_t, int16_t)
{
    return nullptr;
}

// No collection can be loaded before the collection definitions are.
int16_t try_and_get_collection_index(tag)
{
    return NONE;
}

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
    vassert(replacement_colors && primary_color && secondary_color, "replacement_colors && primary_color && secondary_color");
    if (!replacement_colors || !primary_color || !secondary_color) return NONE;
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

void report_preloaded_bitmaps(tag, tag)
{
}

} // namespace vesk
