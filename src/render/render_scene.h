// render_scene.h: the visible mesh region of a frame and the scene build that collects every builder's surfaces.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "render/render.h"
#include "world/world.h"

namespace vesk {

struct mesh_tile;

inline constexpr int16_t MAXIMUM_MESH_REGION_WIDTH = 64;        // volatile map mode
inline constexpr int16_t TILES_MAXIMUM_MESH_REGION_WIDTH = 256; // tile map mode
inline constexpr int16_t NUMBER_OF_PROJECTED_POINTS = 5;
inline constexpr int16_t MAXIMUM_PROJECTED_VIEW_PYRAMID_VERTICES = 4 * NUMBER_OF_PROJECTED_POINTS;
inline constexpr world_distance MAXIMUM_VIEW_DISTANCE = 184320; // 360 cells
inline constexpr int16_t MAXIMUM_MESH_REGION_SPANS = 256;
inline constexpr world_distance REGION_CORNER_SQUARE_HALF_SIZE = 1536;
inline constexpr int16_t VOLATILE_CHUNK_CELLS = 8;
inline constexpr int16_t MAXIMUM_VOLATILE_CHUNKS = 64;

// The visible vertices of a row are x0..x1; empty when x0 > x1.
struct mesh_span {
    int16_t x0, x1;
};
inline constexpr mesh_span EMPTY_MESH_SPAN = {32767, -32768};

struct mesh_region {
    int16_t original_x0, original_y0; // both even
    int16_t original_width, original_height;
    int16_t max_span_x, max_span_y;
    int16_t y0, y1; // visible rows
    int16_t x0, x1; // visible columns
    int16_t tile_y0, tile_y1, tile_x0, tile_x1;
    mesh_span *spans;         // spans[y - y0]
    render_vertex **vertices; // original_width x original_height, row-major; null where none was made
    world_point2d central_ray[2];
    uint32_t frustum_corner_count;
    world_point2d frustum_corners[MAXIMUM_PROJECTED_VIEW_PYRAMID_VERTICES];
    uint32_t polygon_corner_count;
    world_point2d *polygon_corners; // the view trapezoid at the average visible ground height
    uint32_t volatile_chunk_coverage_list_size;
    byte *volatile_chunk_coverage_list; // row * 8 + column, from the visible corner (x0, y0)
    uint32_t tile_coverage_list_size;
    word *tile_coverage_list; // tile y * mesh_tile_width + tile x
    uint32_t dirty_tile_list_size;
    mesh_tile **dirty_tile_list;
    word tile_width, tile_height;
    byte *tile_coverage_array;
};

// The vertex of mesh point (x, y), or null when the region made none there.
inline render_vertex *get_region_vertex(const mesh_region *region, int32_t x, int32_t y)
{
    int32_t column = x - region->original_x0, row = y - region->original_y0;
    if (column < 0 || row < 0 || column >= region->original_width || row >= region->original_height) return nullptr;
    return region->vertices[row * region->original_width + column];
}

mesh_region *build_mesh_region(view_data *view);
// The ground point seen at (u, v), fractions of the screen from the top left, on the plane at height ground_z.
world_point2d project_viewer_point_onto_ground_plane(const view_data *view, float u, float v, world_distance ground_z);
// The hull's area centroid in cells, pulled along the line to the viewer's cell to at most farthest cells.
world_point2d mesh_region_centre(const world_point2d *hull, uint32_t count, world_point2d viewer, int32_t farthest);
void add_corner_to_region(mesh_region *region, const world_point2d *corner);
void add_polygon_corner_to_region(mesh_region *region, const world_point2d *corner);
// Rewrites the points in place as their convex hull and returns its corner count (0 when degenerate).
uint32_t convex_hull(world_point2d *points, uint32_t count);
void extend_spans(mesh_region *region, int32_t x, int32_t y);
// Step of build_mesh_region in volatile map mode: the chunks the visible rows touch.
void build_volatile_chunk_list(mesh_region *region);

// ---- scene building

// A pre-render effect adds its surfaces with its priority as their depth key.
using prerender_effect_proc = void (*)(view_data *view, mesh_region *region, render_surface_list *surfaces);
inline constexpr int16_t MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS = 2;
struct pre_effect {
    int32_t priority;
    prerender_effect_proc function_pointer;
};

// The two volatile terrain maps: 512 x 512 texels each with a margin before and after; the globals point at the
// first texel. The blend and shading tables are the current map's.
inline constexpr int32_t VOLATILE_MAP_WIDTH = 512;
inline constexpr int32_t VOLATILE_MAP_MARGIN = 516;
inline constexpr int32_t VOLATILE_MAP_BLOCK_SIZE = VOLATILE_MAP_WIDTH * VOLATILE_MAP_WIDTH + 2 * VOLATILE_MAP_MARGIN;
static_assert(VOLATILE_MAP_BLOCK_SIZE == 263176);
extern byte *volatile_color_map;
extern byte *volatile_shadow_map;
extern const byte *volatile_color_map_blend_table;
extern const byte *volatile_color_map_shading_table;

void initialize_scene();
void register_prerender_effect(int32_t priority, prerender_effect_proc function);
int16_t get_number_of_registered_pre_effects();
const pre_effect *get_registered_pre_effect(int16_t index);
void build_scene(view_data *view, render_surface_list *surfaces);

// Test seams: compiled in for the tests, not used by the game.
// Forgets the registrations, so a test can register its own.
void reset_prerender_effects();

} // namespace vesk
