// render_mesh.h: the terrain's surfaces: the triangles of the visible mesh region.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace vesk {

struct mesh_region;
struct mesh_cell_detail_info;

// The level-of-detail word of a 2 x 2-cell block (world/mesh_walks.h): edge split bits 0-3, cell drawn bits 4-7,
// triangle media bits 8-15.
inline constexpr int32_t NUMBER_OF_EDGE_DETAIL_BITS = 4;
inline constexpr int32_t NUMBER_OF_CELL_RENDERED_BITS = 4;
inline constexpr int32_t NUMBER_OF_CELL_TRIANGLE_MEDIA_BITS = 8;

// Subtextures of 6 x 6 cells with a one-cell border, for the rasterizers that take the volatile maps in pieces.
inline constexpr int32_t TOTAL_VOLATILE_SUBTEXTURE_CELL_WIDTH = 8;
inline constexpr int32_t VOLATILE_SUBTEXTURE_CELLS = 6;
inline constexpr int32_t ONE_OVER_WIDTH = 65536 / TOTAL_VOLATILE_SUBTEXTURE_CELL_WIDTH;

// Last in the scene: the terrain is built from the maps brought up to date this frame.
void build_mesh_surface_list(view_data *view, mesh_region *region);
// The same with a given detail layer (width entries a row), or none: with one, every block is the eight-triangle
// fan flattened to the shape its level of detail asks for.
void build_mesh_surface_list_with_detail(view_data *view, mesh_region *region, const mesh_cell_detail_info *layer,
    int32_t layer_width);

} // namespace vesk
