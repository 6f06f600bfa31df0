// detail_map_writer.h: detail map tags ('dmap') with their run-coded index arrays and detail texture tags ('dtex')
// with their zentile streams.
#pragma once

#include <vector>

#include "content/content_writer.h"
#include "world/detail_maps.h"

namespace vesk {

struct content_detail_map {
    int32_t width = 0, height = 0;         // the mesh's size in cells
    std::vector<byte> vertex_indices;      // width x height
    std::vector<byte> triangle_indices;    // width x height x 2: each cell's first triangle, then its second
    std::vector<detail_map_entry> entries; // at most 128; the rest are written empty
};

// Runs of {value, count - 1}, at most 256 long.
std::vector<byte> encode_detail_map_runs(const std::vector<byte> &values);
// The record, then the 128 entries, then the vertex runs and the triangle runs.
std::vector<byte> build_detail_map_tag_data(const content_detail_map &map);
content_tag make_detail_map_tag(tag subgroup_tag, const char *name, const content_detail_map &map);
detail_map_entry content_detail_map_entry(tag dtex_id, byte pixels_per_cell, const char *name);

// Width and height, 8 reserved bytes, the stream's length little-endian, then the stream. Empty when the image
// cannot be encoded.
std::vector<byte> build_detail_texture_tag_data(const std::vector<byte> &pixels24, int32_t width, int32_t height);
content_tag make_detail_texture_tag(tag subgroup_tag, const char *name, const std::vector<byte> &pixels24,
    int32_t width, int32_t height);

} // namespace vesk
