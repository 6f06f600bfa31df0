// obstacle_map_writer.h: maps scattered with obstacles for path finding: impassable terrain in either triangle or
// both, deep water and cells under a one-cell model, placed from a seed so that every run builds the same map.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "content/mesh_writer.h"

namespace vesk {

inline constexpr tag OBSTACLE_MODEL_TAG = make_tag("obcu"); // the geometry and the model of the model cells

// Shares in thousandths of the cells; each cell takes at most one kind of obstacle.
struct obstacle_map_parameters {
    int16_t submesh_width = 1; // 32 cells each, at most 8
    int16_t submesh_height = 1;
    uint32_t seed = 1;
    int32_t impassable_per_mille = 100;
    int32_t water_per_mille = 40;
    int32_t model_per_mille = 10;
};

struct obstacle_map {
    content_map map;                        // model cells placed by model markers
    std::vector<world_point2d> model_cells; // cell coordinates, in marker order
};

// Open grass elsewhere; impassable triangles carry terrain type 14, water type 3 under media. The header is the
// default one: the caller names the landscape and the media.
obstacle_map build_obstacle_map(const obstacle_map_parameters &parameters);
// The one-cell geometry and model the map's model markers name.
std::vector<content_tag> obstacle_map_model_tags(file_tag collection_reference_tag);

} // namespace vesk
