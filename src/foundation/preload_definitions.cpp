// preload_definitions.cpp: preload lists: the map's 'prel' record and its entries, and the fetch of listed
// definitions through the read-ahead window.

#include "foundation/preload_definitions.h"

#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

const stored_preload_definition default_preload_definition = {0, STORED_PRELOAD_DEFINITION_SIZE,
    int32_t(sizeof(preload_data)), 0, 0, 0, 0, 0};

struct preloading_globals {
    int16_t preload_index;      // the map's record in the kind, NONE when it has none
    preload_definition preload; // its fields, with the loaded entries
};

preloading_globals preload_globals = {NONE, {}};

} // namespace

// The slot holds the record as stored; the loaded entries live beside it, in preload_globals.
definition_globals preload_definitions = {"preload", PRELOAD_GROUP_TAG, 1, 1, STORED_PRELOAD_DEFINITION_SIZE, nullptr,
    nullptr, nullptr, &default_preload_definition, stored_preload_definition_byte_swapping_data,
    DEFINITION_GLOBALS_VERSION_CODE};

void initialize_preloading()
{
    initialize_definitions(&preload_definitions);
    preload_globals.preload_index = NONE;
}

void initialize_preloading_for_new_map(tag mesh_tag)
{
    initialize_definitions_for_new_map(&preload_definitions);
    preload_globals.preload_index = NONE;
    if (!tag_file_exists(PRELOAD_GROUP_TAG, mesh_tag)) return;

    int16_t index = try_definition_tag_to_index(&preload_definitions, mesh_tag, true, false);
    if (index == NONE) return;
    const auto *stored = static_cast<const stored_preload_definition *>(
        try_and_get_definition(&preload_definitions, index));
    preload_definition *record = &preload_globals.preload;
    *record = {stored->preload_data_count, stored->preload_data_offset, stored->preload_data_size, nullptr,
        stored->bitmap_preload_data_count, stored->bitmap_preload_data_offset, stored->bitmap_preload_data_size,
        nullptr};
    int32_t tag_index = get_definition_tag_header(&preload_definitions, index);
    int32_t tag_size = tag_file_get_header_data_size(tag_index);
    int32_t entry_size = int32_t(sizeof(preload_data));
    // The list is outside input: it must lie inside the tag and be whole entries.
    bool sound = record->preload_data_count >= 0 && record->preload_data_count <= MAXIMUM_PRELOADED_TAGS_PER_MAP
        && record->preload_data_offset >= 0 && record->preload_data_size >= 0
        && record->preload_data_size == record->preload_data_count * entry_size
        && record->preload_data_offset <= tag_size
        && record->preload_data_size <= tag_size - record->preload_data_offset;
    if (!sound) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't write read preload data for map %s",
            tag_to_string(mesh_tag));
        delete_definition(&preload_definitions, index);
        return;
    }
    size_t data_bytes = size_t(record->preload_data_size > 0 ? record->preload_data_size : 1);
    preload_data *data = static_cast<preload_data *>(malloc(data_bytes));
    if (!data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for preloading data",
            record->preload_data_size);
        delete_definition(&preload_definitions, index);
        return;
    }
    if (record->preload_data_size > 0
        && !tag_file_read(tag_index, record->preload_data_offset, record->preload_data_size, data)) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't write read preload data for map %s",
            tag_to_string(mesh_tag));
        free(data);
        delete_definition(&preload_definitions, index);
        return;
    }
    byte_swap_data("preload data", data, entry_size, record->preload_data_count, preload_data_byte_swapping_data);
    record->data = data;
    preload_globals.preload_index = index;
}

void dispose_preloading_from_old_map()
{
    if (preload_globals.preload_index != NONE) {
        free(preload_globals.preload.data);
        free(preload_globals.preload.bitmap_data);
        preload_globals.preload = {};
        preload_globals.preload_index = NONE;
    }
    dispose_definitions_from_old_map(&preload_definitions);
}

const preload_definition *preload_definition_get()
{
    return preload_globals.preload_index == NONE ? nullptr : &preload_globals.preload;
}

// Least version: none, since the bitmap preload entries of a preload definition are not read yet.
const preload_definition *get_preload_definition()
{
    return nullptr;
}

const void *get_default_preload_definition()
{
    return get_default_definition(&preload_definitions);
}

int16_t fetch_generic_tag(definition_globals *definitions, tag subgroup)
{
    if (definitions->group == STRING_DEFINITION_GROUP_TAG) {
        return common_string_tag_to_string_index(definitions, STRING_DEFINITION_GROUP_TAG, subgroup, true);
    }
    if (definitions == &string_list_definitions) {
        return common_string_tag_to_string_index(definitions, STRING_LIST_DEFINITION_GROUP_TAG, subgroup, true);
    }
    int16_t index = subgroup_tag_to_definition_index(definitions, subgroup);
    if (index != NONE) return index;
    return load_definition_from_tag(definitions, subgroup, true, NONE, true);
}

// The bulk data of collections, fonts, geometries, the mesh header, models and sounds comes with their owning
// modules; until they load it, a fetched record is only its definition.
int16_t fetch_definition_from_tag(definition_globals *definitions, tag subgroup)
{
    int16_t index = fetch_generic_tag(definitions, subgroup);
    if (index != NONE && index < definitions->count) definitions->flags[index] |= _definition_fetched_flag;
    return index;
}

void fetch_preloaded_definitions()
{
    const preload_definition *preload = get_preload_definition();
    if (!preload || !preload->data) return;
    for (int32_t i = 0; i < preload->preload_data_count; ++i) {
        definition_globals *definitions = find_definition_globals(preload->data[i].group);
        if (definitions) fetch_definition_from_tag(definitions, preload->data[i].subgroup);
    }
}

} // namespace vesk
