// render_wireframe.h: lines drawn in world space over the finished frame: flag ranges and the debugging outlines.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace vesk {

struct mesh_region;

inline constexpr int32_t MINIMUM_CIRCLE_SEGMENTS = 16;
inline constexpr int32_t MAXIMUM_LINEAR_SEPARATION = 512;
inline constexpr int32_t MAXIMUM_VISIBLE_FLAGS = 32;

enum : int16_t {
    WIREFRAME_TRIANGLES,
    WIREFRAME_CELLS,
    WIREFRAME_SUBMESHES,
    TERRAIN_FILLED_TRIANGLES,
    WIREFRAME_MESH_TRIANGLES,
    WIREFRAME_MODEL_TRIANGLES,
    WIREFRAME_REFLECTION_TRIANGLES,
    REFLECTION_FILLED_TRIANGLES,
    NUMBER_OF_WIREFRAME_MODES
};

extern const rgb_color wireframe_color;
extern const rgb_color selection_color;
extern const rgb_color model_wireframe_color;

// A world line into view->screen; no near clip: drawn when either projected end is on the screen.
void draw_line3d(view_data *view, const world_point3d *p0, const world_point3d *p1, const rgb_color *color);
// The 12 edges of the axis-aligned box with these opposite corners.
void draw_cube(view_data *view, const world_point3d *p0, const world_point3d *p1, const rgb_color *color);
// A circle on the terrain's top surface, clamped into the mesh.
void rasterize_circle(view_data *view, const world_point3d *p, world_distance radius, const rgb_color *color);
// The segments of a circle of that radius.
int32_t circle_segment_count(world_distance radius);

// The post-rasterisation effect of the capture flags' contesting ranges.
void rasterize_flag_contesting_ranges(view_data *view);
void record_visible_flags(const mesh_region *region);
int32_t get_visible_flag_count();

void rasterize_model_bounds(int16_t model_index, bool selected);
// Debugging outlines of the last frame's triangles.
void rasterize_wireframe_over_surfaces(bitmap_data *destination, uint32_t exclusion_flags, int16_t wireframe_mode);

} // namespace vesk
