// mesh_walks.h: walks over the cells a line crosses, the segment and terrain intersection, and the mesh's
// level-of-detail words.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

inline constexpr int32_t LOD_DETAIL_BIT_START = 0;
inline constexpr int32_t LOD_VISIBLE_BIT_START = 4;
inline constexpr int32_t LOD_REFLECTION_BIT_START = 8;
inline constexpr int32_t PARALLEL_SLOPE_CUTOFF = 128;

enum : uint16_t {
    _cell_edge_detail_first_bit = 0,
    _cell_edge_detail_last_bit = 3,
    _cell_edge_detail_flags = 15,
    _cell_rendered_first_bit = 4,
    _cell_cell_rendered_last_bit = 7,
    _cell_triangle_media_first_bit = 8,
    _cell_triangle_media_last_bit = 15,
};

// A visitor returns nonzero to stop the walk with that value.
using cell_visitor_proc = int32_t (*)(void *user_data, int32_t x, int32_t y);
int32_t DDA(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void *user_data, cell_visitor_proc visitor);
int32_t traverse2d(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void *user_data, cell_visitor_proc visitor);

struct grid_iterator_2d {
    int32_t v[2]; // the current cell, x and y
    int32_t a[2]; // error increments
    int32_t s[2]; // steps
    int32_t e;    // error term
    int32_t n;    // cells still to visit
    int32_t lb[2];
    int32_t range[2];
};

bool grid_traverse_2d_init_generic(grid_iterator_2d *iterator, boolean bounds_check, int32_t bits, int32_t x0,
    int32_t y0, int32_t x1, int32_t y1, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
// One step of the walk; the axis stepped (0 for x, 1 for y).
int32_t grid_traverse_2d_step(grid_iterator_2d *iterator);

struct rational {
    int32_t n, d;
};

using obstruction_check_proc = bool (*)(int16_t cell_x, int16_t cell_y, const world_point3d *p0,
    const world_point3d *p1);
bool obstruction_in_cells_crossed_by_segment(const world_point3d *p0, const world_point3d *p1,
    obstruction_check_proc check);
bool mesh_segment_intersection(const world_point3d *p0, const world_point3d *p1, world_point3d *intersection,
    const world_vector3d **normal, rational *t);

void make_cell_region_high_LOD(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void recalculate_LOD_for_cell_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

} // namespace vesk
