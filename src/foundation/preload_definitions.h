// preload_definitions.h: preload lists: the tags a map loads ahead, stored as the map's 'prel' tag, and the fetch
// helpers that read a listed definition ahead of play.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

struct definition_globals;

inline constexpr int32_t STORED_PRELOAD_DEFINITION_SIZE = 32;

// One tag a map loads ahead.
struct preload_data {
    tag group;
    tag subgroup;
};
static_assert(sizeof(preload_data) == 8);
inline constexpr byte_swap_code preload_data_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(preload_data_byte_swapping_data, sizeof(preload_data)));

struct bitmap_preload_data {
    uint32_t collection_tag;
    int16_t bitmap_index;
    byte pad[2];
};
static_assert(sizeof(bitmap_preload_data) == 8);
inline constexpr byte_swap_code bitmap_preload_data_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, 2,
    _end_bs_array};
static_assert(byte_swap_codes_measure(bitmap_preload_data_byte_swapping_data, sizeof(bitmap_preload_data)));

// The record as stored: eight 32-bit values, the two addresses stored as 0.
struct stored_preload_definition {
    int32_t preload_data_count;
    int32_t preload_data_offset;
    int32_t preload_data_size;
    uint32_t data;
    int32_t bitmap_preload_data_count;
    int32_t bitmap_preload_data_offset;
    int32_t bitmap_preload_data_size;
    uint32_t bitmap_data;
};
static_assert(sizeof(stored_preload_definition) == STORED_PRELOAD_DEFINITION_SIZE);
inline constexpr byte_swap_code stored_preload_definition_byte_swapping_data[] = {_begin_bs_array, 8, _4byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(stored_preload_definition_byte_swapping_data, sizeof(stored_preload_definition)));

// In memory the two addresses are real pointers, owned by the record.
struct preload_definition {
    int32_t preload_data_count;
    int32_t preload_data_offset;
    int32_t preload_data_size;
    preload_data *data;
    int32_t bitmap_preload_data_count;
    int32_t bitmap_preload_data_offset;
    int32_t bitmap_preload_data_size;
    bitmap_preload_data *bitmap_data;
};

extern definition_globals preload_definitions;

void initialize_preloading();
void initialize_preloading_for_new_map(tag mesh_tag);
void dispose_preloading_from_old_map();
// The map's preload record while one is loaded, else null.
const preload_definition *preload_definition_get();
// The list to fetch definitions from ahead of play: none in this system.
const preload_definition *get_preload_definition();
const void *get_default_preload_definition();

// Fetches every listed entry of get_preload_definition whose group is a registered kind.
void fetch_preloaded_definitions();
int16_t fetch_definition_from_tag(definition_globals *definitions, tag subgroup);
int16_t fetch_generic_tag(definition_globals *definitions, tag subgroup);

} // namespace vesk
