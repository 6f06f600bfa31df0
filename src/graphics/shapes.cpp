// shapes.cpp: sprite collections and their shading and transparency tables.

#include "graphics/shapes.h"

#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "render/render_tables.h"

namespace vesk {

namespace {

inline constexpr int16_t STORED_COLLECTION_DEFINITION_SIZE = 320;
inline constexpr byte_swap_code collection_definition_byte_swapping_data[] = {
    _begin_bs_array, 1, STORED_COLLECTION_DEFINITION_SIZE, _end_bs_array};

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
};

shapes_globals shapes = {{}, {default_shading_table_permutations[0], default_shading_table_permutations[1],
    default_shading_table_permutations[2], default_shading_table_permutations[3], default_shading_table_permutations[4],
    default_shading_table_permutations[5], default_shading_table_permutations[6], default_shading_table_permutations[7]}};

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

} // namespace

definition_globals collection_definitions = {"collection", COLLECTION_GROUP_TAG, 4, MAXIMUM_COLLECTIONS_PER_MAP,
    STORED_COLLECTION_DEFINITION_SIZE, nullptr, nullptr, nullptr, nullptr, collection_definition_byte_swapping_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// Collections and their references are set up together.
void initialize_shapes()
{
    initialize_definitions(&collection_definitions);
    initialize_collection_references();
}

void initialize_shapes_for_new_map(boolean)
{
    initialize_definitions_for_new_map(&collection_definitions);
    for (int16_t &count : shapes.shading_table_counts) count = 0;
}

void dispose_shapes_from_old_map()
{
    dispose_definitions_from_old_map(&collection_definitions);
}

// Least version: no collection can be loaded before the collection definitions are.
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

} // namespace vesk
