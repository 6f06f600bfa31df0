// detail_maps.h: detail maps ('dmap') and detail textures ('dtex'): tiling textures laid over the terrain by the
// hardware renderer, chosen per vertex and per triangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"

namespace vesk {

// ---- the stored records (version 2 of 'dmap', version 1 of 'dtex')
// A change of a record changes its version, its byte-swap table and the writer in tools/content together.

inline constexpr int32_t DETAIL_MAP_VERSION_NUMBER = 2;
inline constexpr int32_t DETAIL_TEXTURE_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_DETAIL_MAPS_PER_MAP = 1;
inline constexpr int16_t MAXIMUM_DETAIL_TEXTURES_PER_MAP = 128;
inline constexpr int32_t MAX_DTEX_TAGS_PER_DMAP = 128;
inline constexpr int16_t DETAIL_MAP_DEFINITION_SIZE = 256;
inline constexpr int16_t DETAIL_TEXTURE_DEFINITION_SIZE = 16;
inline constexpr int32_t DETAIL_MAP_ENTRY_SIZE = 64;
inline constexpr int32_t DETAIL_MAP_ENTRIES_SIZE = MAX_DTEX_TAGS_PER_DMAP * DETAIL_MAP_ENTRY_SIZE; // 8192
inline constexpr int32_t DETAIL_TEXTURE_STREAM_OFFSET = 20; // after the record and the little-endian byte count

// The three run-time words hold nothing in memory: the decoded arrays live only while the map loads.
struct detail_map_definition {
    int32_t width, height; // vertices per row and rows: the mesh's size in cells
    int32_t v_indices_offset;
    int32_t v_indices;
    int32_t t_indices_offset;
    int32_t t_indices;
    int32_t entries_offset;
    int32_t entries;
    int32_t unused[56];
};
static_assert(sizeof(detail_map_definition) == DETAIL_MAP_DEFINITION_SIZE);
inline constexpr byte_swap_code detail_map_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte, _4byte,
    _4byte, _4byte, _4byte, 224, _end_bs_array};
static_assert(byte_swap_codes_measure(detail_map_bs_data, sizeof(detail_map_definition)));

struct detail_map_entry {
    file_tag dtex_id;     // NONE: an empty slot
    byte pixels_per_cell; // pixels_per_cell + 1 texture pixels span a cell
    byte r, g, b;
    int32_t unused[6];
    char name[32];
};
static_assert(sizeof(detail_map_entry) == DETAIL_MAP_ENTRY_SIZE);
inline constexpr byte_swap_code detail_map_entry_bs_data[] = {_begin_bs_array, 1, _4byte, 60, _end_bs_array};
static_assert(byte_swap_codes_measure(detail_map_entry_bs_data, sizeof(detail_map_entry)));

// The two run-time words are a slot of this module's table of hardware textures (hardware_format) and nothing.
struct detail_texture_definition {
    uint32_t width, height;
    uint32_t pixels24;
    uint32_t hardware_format;
};
static_assert(sizeof(detail_texture_definition) == DETAIL_TEXTURE_DEFINITION_SIZE);
inline constexpr byte_swap_code detail_texture_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, 8, _end_bs_array};
static_assert(byte_swap_codes_measure(detail_texture_bs_data, sizeof(detail_texture_definition)));

extern definition_globals detail_texture_definitions;
extern definition_globals detail_map_definitions;

// ---- what the renderer reads while detail mapping is active

inline constexpr uint32_t _detail_layer_blends_flag = 1u << 30;
// Two layer descriptors per cell, row-major.
struct mesh_cell_detail_info {
    uint32_t triangle_info[2];
};
const mesh_cell_detail_info *get_detail_map_layer_info();
// The texture handle of an entry (0 when empty) and its repeat scales (0 when empty).
uintptr_t get_detail_texture_handle(int32_t entry);
const float *get_detail_texture_scales(int32_t entry);

bool detail_maps_enabled();
bool detail_maps_active();
// Active exactly when it was not and the map has layers; the new state.
bool toggle_detail_maps();
void dispose_detail_map_data();
void dispose_detail_textures_from_old_map();
void dispose_detail_maps_from_old_map();
// Whether a loaded detail map has the mesh's size in cells.
bool detail_map_dimensions_match(int16_t detail_map_index, int32_t mesh_width, int32_t mesh_height);

bool postprocess_detail_maps(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
bool postprocess_detail_texture_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
void detail_maps_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);

// ---- the steps of loading, for tools and tests

// Runs of {value, count - 1} into count bytes. False when the runs end before the array is full; a run that would
// pass the end is cut there.
bool decode_detail_map_runs(const byte *runs, int32_t run_bytes, byte *decoded, int32_t count);
// The layer descriptor of a triangle: its explicit entry, or its corners C (the block centre), P and Q.
uint32_t detail_layer_descriptor(byte triangle_entry, byte c, byte p, byte q);
// Merges equal entries, drops unused ones and moves the rest down, remapping both arrays.
void compact_detail_map_entries(detail_map_entry *entries, byte *vertex_indices, int32_t vertex_count,
    byte *triangle_indices, int32_t triangle_count);
// width x height cells: the vertex array (one per cell) and the triangle array (two per cell) into descriptors.
void build_detail_map_layers(const byte *vertex_indices, const byte *triangle_indices, int32_t width, int32_t height,
    mesh_cell_detail_info *layers);

} // namespace vesk
