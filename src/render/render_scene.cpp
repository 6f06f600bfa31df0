// render_scene.cpp: the visible mesh region of a frame and the scene build that collects every builder's surfaces.
//
// A frame is built in one fixed order, and most of the order is a dependency:
// - The region comes first, because it resets the render pool: everything of the frame lives in the pool from then
//   until the next frame's reset, which is why picking can read the last frame between frames.
// - The region is cut to what the camera sees of the ground at the map's lowest height, so nothing visible is lost
//   on hills; it is then centred within a fixed distance of the viewer and bounded to the volatile maps' 64 cells
//   (256 with tiles), and every visible vertex is projected exactly once here. Terrain, objects and effects share
//   those vertices and test their cells against the spans.
// - Pre-render effects (the interface's overlays, the weather) come before the world's builders and get a fixed
//   depth key, their priority, so that the sort puts them after every ordinary surface: particles (-2) under the
//   overlay (-1). A view that omits rasterisation effects (screenshots, the demo) runs none of them.
// - Presentation-only local projectiles advance here, once per frame and only by the game ticks that passed, and are
//   interpolated even when none passed; objects are interpolated only when the view draws them.
// - Objects and models come before update_maps, because they collect the frame's shadow and light overlays that the
//   terrain maps take in; the terrain is built last from the maps brought up to date.

#include "render/render_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/trace.h"
#include "render/mesh_tiles.h"
#include "render/render_clip.h"
#include "render/render_maps.h"
#include "render/render_mesh.h"
#include "render/render_models.h"
#include "render/render_objects.h"
#include "render/render_rasterize.h"
#include "render/render_wireframe.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mesh_walks.h"
#include "world/mirror_groups.h"
#include "world/motion_interpolation.h"
#include "world/particle_systems.h"

namespace vesk {

byte *volatile_color_map;
byte *volatile_shadow_map;
const byte *volatile_color_map_blend_table;
const byte *volatile_color_map_shading_table;

namespace {

struct scene_globals_data {
    pre_effect pre_effects[MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS];
    int16_t number_of_registered_pre_effects;
};

scene_globals_data scene_globals;

struct maps_mode_limits {
    int32_t half_size;
    int32_t farthest_centre;
    int32_t largest_width;
};

maps_mode_limits region_limits()
{
    if (global_maps_mode == _maps_mode_tiles) return {128, 126, TILES_MAXIMUM_MESH_REGION_WIDTH};
    return {32, 30, MAXIMUM_MESH_REGION_WIDTH};
}

int32_t visit_hull_cell(void *user_data, int32_t x, int32_t y)
{
    extend_spans(static_cast<mesh_region *>(user_data), x, y);
    return 0;
}

// Each projected vertex, with the flags the terrain rasterisers and the span widening read.
render_vertex *make_region_vertex(const view_data *view, mesh_region *region, int32_t x, int32_t y,
    const media_definition *media, bool models_dont_limit)
{
    const mesh_cell *cell = &mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x];
    world_point3d world = {x * WORLD_ONE, y * WORLD_ONE, cell->height};
    bool model_keeps_terrain = models_dont_limit && cell->model_index != NONE;
    if (!(view->flags & _render_view_omit_media_flag) && !model_keeps_terrain
        && (cell->flags & _mesh_vertex_is_media_flag)) {
        world.z = cell->media_height;
        if ((cell->flags & _mesh_vertex_is_animated_media_flag) && media) {
            int32_t phase = x * 377 + y * 211 + view->tick_count;
            world.x += media_wobble(media->wobble_magnitude.i, media->wobble_phase_multiplier.i, phase);
            world.y += media_wobble(media->wobble_magnitude.j, media->wobble_phase_multiplier.j, phase);
            world.z += media_wobble(media->wobble_magnitude.k, media->wobble_phase_multiplier.k, phase);
        }
    }
    render_vertex *vertex = render_new<render_vertex>();
    vertex->mesh_vertex = {int16_t(x), int16_t(y)};
    transform_world_point_to_viewer_space(view, &world, &vertex->p, false);
    vertex->screen = {0, 0};
    vertex->flags = 0;
    clip_affine_vertex_to_all_planes(view, vertex);
    region->vertices[(y - region->original_y0) * region->original_width + x - region->original_x0] = vertex;
    return vertex;
}

void project_screen_corners(const view_data *view, world_distance ground_z, world_point2d corners[4])
{
    static constexpr float corner_uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        corners[i] = project_viewer_point_onto_ground_plane(view, corner_uv[i][0], corner_uv[i][1], ground_z);
}

} // namespace

// ---- the region

world_point2d project_viewer_point_onto_ground_plane(const view_data *view, float u, float v, world_distance ground_z)
{
    const int16_t(*n)[3] = view->world_to_viewer_rotation.n;
    float px = view->perspective_left + (view->perspective_right - view->perspective_left) * u;
    float py = view->perspective_top + (view->perspective_bottom - view->perspective_top) * v;
    // 16384 as one times 11.25: a unit ray in viewer space is the maximum view distance.
    float dx = 11.25f * (float(n[0][0]) * px + float(n[0][1]) * py - float(n[0][2]));
    float dy = 11.25f * (float(n[1][0]) * px + float(n[1][1]) * py - float(n[1][2]));
    float dz = 11.25f * (float(n[2][0]) * px + float(n[2][1]) * py - float(n[2][2]));
    if (int32_t(dz) != 0) {
        float t = float(ground_z - view->location.position.z) / dz;
        if (t > 0 && t < 1) {
            dx *= t;
            dy *= t;
        }
    }
    return {int32_t(float(view->location.position.x) + dx), int32_t(float(view->location.position.y) + dy)};
}

world_point2d mesh_region_centre(const world_point2d *hull, uint32_t count, world_point2d viewer, int32_t farthest)
{
    // Exact area centroid with 64-bit sums over the edges.
    int64_t area = 0, sum_x = 0, sum_y = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const world_point2d &a = hull[i], &b = hull[(i + 1) % count];
        int64_t c = int64_t(a.x) * b.y - int64_t(b.x) * a.y;
        area += c;
        sum_x += (int64_t(a.x) + b.x) * c;
        sum_y += (int64_t(a.y) + b.y) * c;
    }
    if (!area) return viewer;
    world_point2d centre = {int32_t(sum_x / (3 * area)), int32_t(sum_y / (3 * area))};
    double distance = std::hypot(double(centre.x - viewer.x), double(centre.y - viewer.y));
    if (distance > farthest) {
        centre.x = int32_t(viewer.x + (centre.x - viewer.x) * farthest / distance);
        centre.y = int32_t(viewer.y + (centre.y - viewer.y) * farthest / distance);
    }
    return centre;
}

void add_corner_to_region(mesh_region *region, const world_point2d *corner)
{
    constexpr world_distance d = REGION_CORNER_SQUARE_HALF_SIZE;
    const world_point2d square[4] = {{corner->x - d, corner->y - d}, {corner->x + d, corner->y - d},
        {corner->x + d, corner->y + d}, {corner->x - d, corner->y + d}};
    for (const world_point2d &p : square) {
        if (!vassert_true(region->frustum_corner_count < uint32_t(MAXIMUM_PROJECTED_VIEW_PYRAMID_VERTICES),
                "region->frustum_corner_count<MAXIMUM_PROJECTED_VIEW_PYRAMID_VERTICES"))
            return;
        region->frustum_corners[region->frustum_corner_count++] = p;
    }
}

void add_polygon_corner_to_region(mesh_region *region, const world_point2d *corner)
{
    region->polygon_corners[region->polygon_corner_count++] = *corner;
}

uint32_t convex_hull(world_point2d *points, uint32_t count)
{
    if (count < 3) return 0;
    uint32_t pivot = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (points[i].y < points[pivot].y || (points[i].y == points[pivot].y && points[i].x < points[pivot].x))
            pivot = i;
    }
    std::swap(points[0], points[pivot]);
    world_point2d origin = points[0];
    for (uint32_t i = 0; i < count; ++i) points[i] = {points[i].x - origin.x, points[i].y - origin.y};

    auto length2 = [](const world_point2d &p) { return int64_t(p.x) * p.x + int64_t(p.y) * p.y; };
    auto cross = [](const world_point2d &r, const world_point2d &c) { return int64_t(r.x) * c.y - int64_t(c.x) * r.y; };
    // Selection by decreasing angle about the pivot, the farther of collinear points first.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        uint32_t choice = i;
        for (uint32_t j = i + 1; j < count; ++j) {
            int64_t product = cross(points[j], points[choice]);
            if (product < 0 || (product == 0 && length2(points[j]) > length2(points[choice]))) choice = j;
        }
        std::swap(points[i], points[choice]);
    }
    // One point per direction: the first, farthest.
    uint32_t kept = 1;
    for (uint32_t i = 1; i < count; ++i) {
        if (points[i].x == 0 && points[i].y == 0) continue;
        if (kept > 1 && cross(points[i], points[kept - 1]) == 0) continue;
        points[kept++] = points[i];
    }
    if (kept < 3) return 0;

    uint32_t top = 2; // the stack is points[0..top-1]
    for (uint32_t i = 2; i < kept; ++i) {
        const world_point2d N = points[i];
        while (top >= 2) {
            const world_point2d &T = points[top - 1], &S = points[top - 2];
            int64_t turn = int64_t(N.x - T.x) * (S.y - T.y) - int64_t(S.x - T.x) * (N.y - T.y);
            if (turn < 0) break;
            --top;
        }
        points[top++] = N;
    }
    if (top < 3) return 0;
    for (uint32_t i = 0; i < top; ++i) points[i] = {points[i].x + origin.x, points[i].y + origin.y};
    return top;
}

void extend_spans(mesh_region *region, int32_t x, int32_t y)
{
    if (y >= mesh_globals.mesh_height - 1) return;
    if (y < region->original_y0 || y > region->original_y0 + region->original_height - 1) return;
    x = std::clamp<int32_t>(x, region->original_x0, region->max_span_x);
    mesh_span &span = region->spans[y - region->original_y0];
    span.x0 = int16_t(std::min<int32_t>(span.x0, x));
    span.x1 = int16_t(std::max<int32_t>(span.x1, x));
    region->x0 = int16_t(std::min<int32_t>(region->x0, x));
    region->x1 = int16_t(std::max<int32_t>(region->x1, x));
    region->y0 = int16_t(std::min<int32_t>(region->y0, y));
    region->y1 = int16_t(std::max<int32_t>(region->y1, y));
}

// Chunks of 8 x 8 cells counted from the visible corner, for every row whose span holds two vertices or more.
void build_volatile_chunk_list(mesh_region *region)
{
    int32_t rows = region->y1 >= region->y0 ? region->y1 - region->y0 + 1 : 0;
    byte *marks = static_cast<byte *>(render_temporary(MAXIMUM_VOLATILE_CHUNKS));
    std::memset(marks, 0, MAXIMUM_VOLATILE_CHUNKS);
    region->volatile_chunk_coverage_list = render_new<byte>(MAXIMUM_VOLATILE_CHUNKS);
    region->volatile_chunk_coverage_list_size = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const mesh_span &span = region->spans[r];
        if (span.x0 >= span.x1) continue;
        int32_t cy0 = r, cy1 = std::min(r + 1, MAXIMUM_MESH_REGION_WIDTH - 1);
        int32_t cx0 = span.x0 - region->x0, cx1 = span.x1 - region->x0;
        vassert(cy0 >= 0 && cy0 <= MAXIMUM_MESH_REGION_WIDTH - 1, "cy0 >= 0 && cy0 <= MAXIMUM_MESH_REGION_WIDTH-1");
        vassert(cy1 >= 0 && cy1 <= MAXIMUM_MESH_REGION_WIDTH - 1, "cy1 >= 0 && cy1 <= MAXIMUM_MESH_REGION_WIDTH-1");
        vassert(cx0 >= 0 && cx0 <= MAXIMUM_MESH_REGION_WIDTH - 1, "cx0 >= 0 && cx0 <= MAXIMUM_MESH_REGION_WIDTH-1");
        vassert(cx1 >= 0 && cx1 <= MAXIMUM_MESH_REGION_WIDTH - 1, "cx1 >= 0 && cx1 <= MAXIMUM_MESH_REGION_WIDTH-1");
        for (int32_t row = std::max(cy0, 0) / 8; row <= std::min(cy1, 63) / 8; ++row) {
            for (int32_t column = std::max(cx0, 0) / 8; column <= std::min(cx1, 63) / 8; ++column) {
                byte chunk = byte(row * 8 + column);
                if (marks[chunk]) continue;
                marks[chunk] = 1;
                region->volatile_chunk_coverage_list[region->volatile_chunk_coverage_list_size++] = chunk;
            }
        }
    }
}

mesh_region *build_mesh_region(view_data *view)
{
    maps_mode_limits limits = region_limits();
    mesh_region corners = {};

    // 1. The squares around the viewer and the four ground corners of the screen, and their hull in cells.
    world_point2d viewer = {view->location.position.x, view->location.position.y};
    add_corner_to_region(&corners, &viewer);
    world_point2d ground[4];
    project_screen_corners(view, mesh_globals.min_cell_height, ground);
    for (const world_point2d &corner : ground) add_corner_to_region(&corners, &corner);
    corners.frustum_corner_count = convex_hull(corners.frustum_corners, corners.frustum_corner_count);
    for (uint32_t i = 0; i < corners.frustum_corner_count; ++i) {
        corners.frustum_corners[i].x >>= WORLD_FRACTIONAL_BITS;
        corners.frustum_corners[i].y >>= WORLD_FRACTIONAL_BITS;
    }

    // 2. The centre: the hull's centroid, pulled toward the viewer when too far.
    uint32_t hull_count = corners.frustum_corner_count;
    int32_t vx = view->location.position.x >> WORLD_FRACTIONAL_BITS;
    int32_t vy = view->location.position.y >> WORLD_FRACTIONAL_BITS;
    world_point2d centre = mesh_region_centre(corners.frustum_corners, hull_count, {vx, vy}, limits.farthest_centre);
    int32_t cx = centre.x, cy = centre.y;
    int32_t min_x = vx, min_y = vy, max_x = vx, max_y = vy;
    for (uint32_t i = 0; i < hull_count; ++i) {
        const world_point2d &a = corners.frustum_corners[i];
        if (i == 0) min_x = max_x = a.x, min_y = max_y = a.y;
        min_x = std::min(min_x, a.x), max_x = std::max(max_x, a.x);
        min_y = std::min(min_y, a.y), max_y = std::max(max_y, a.y);
    }

    // 3. The square around the centre within the hull's box and the mesh, from an even corner.
    int32_t left = std::max({cx - limits.half_size, min_x, 0});
    int32_t top = std::max({cy - limits.half_size, min_y, 0});
    int32_t right = std::min({cx + limits.half_size, max_x, int32_t(mesh_globals.mesh_width)});
    int32_t bottom = std::min({cy + limits.half_size, max_y, int32_t(mesh_globals.mesh_height)});
    left &= ~1;
    top &= ~1;
    uint32_t width = uint32_t(right + 1 - left), height = uint32_t(bottom + 1 - top);
    if (width > uint32_t(limits.largest_width)) width = uint32_t(limits.largest_width);
    if (height > uint32_t(limits.largest_width)) height = uint32_t(limits.largest_width);

    // 4. The frame's pool starts here.
    new_render_scene(int32_t(width * height));
    mesh_region *region = render_new<mesh_region>();
    *region = corners;
    region->original_x0 = int16_t(left);
    region->original_y0 = int16_t(top);
    region->original_width = int16_t(width);
    region->original_height = int16_t(height);
    region->max_span_x = int16_t(left + int32_t(width) - 2);
    region->max_span_y = int16_t(top + int32_t(height) - 2);
    region->vertices = render_new<render_vertex *>(int32_t(width * height));
    std::memset(region->vertices, 0, sizeof(render_vertex *) * width * height);
    region->spans = render_new<mesh_span>(MAXIMUM_MESH_REGION_SPANS);
    std::fill_n(region->spans, MAXIMUM_MESH_REGION_SPANS, EMPTY_MESH_SPAN);
    region->y0 = region->x0 = 32767;
    region->y1 = region->x1 = -32768;
    if (!mesh_globals.mesh_cells) return region;

    // 5. The hull's edges cell by cell.
    for (uint32_t i = 0; i < hull_count; ++i) {
        const world_point2d &a = region->frustum_corners[i], &b = region->frustum_corners[(i + 1) % hull_count];
        DDA(a.x, a.y, b.x, b.y, region, visit_hull_cell);
    }

    // 6. From here the spans count from the first visible row.
    if (region->y1 < region->y0) return region;
    region->spans += region->y0 - region->original_y0;
    int32_t rows = region->y1 - region->y0 + 1;

    // 7. Vertices, and the spans narrowed to what they show.
    const media_definition *media = map_media_definition();
    bool models_dont_limit = mesh_globals.header
        && (mesh_globals.header->flags & _mesh_models_dont_limit_rendering_flag);
    for (int32_t r = 0; r < rows; ++r) {
        int32_t y = region->y0 + r;
        mesh_span span = region->spans[r];
        region->spans[r] = EMPTY_MESH_SPAN;
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            // A view from beyond the mesh can place the region past its edge: such points have no cell.
            if (x < 0 || x >= mesh_globals.mesh_width || y < 0 || y >= mesh_globals.mesh_height) continue;
            render_vertex *vertex = make_region_vertex(view, region, x, y, media, models_dont_limit);
            const mesh_cell *cell = &mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x];
            bool shown = !(vertex->flags
                & (_vertex_discarded_flag | _vertex_out_left_flag | _vertex_out_right_flag | _vertex_out_top_flag));
            if (shown || (models_dont_limit && cell->model_index != NONE)) {
                region->spans[r].x0 = int16_t(std::min<int32_t>(region->spans[r].x0, x));
                region->spans[r].x1 = int16_t(std::max<int32_t>(region->spans[r].x1, x));
            }
        }
    }

    // 8. Widening by two cells and two rows each way, within the visible columns.
    mesh_span *widened = static_cast<mesh_span *>(render_temporary(int32_t(sizeof(mesh_span)) * rows));
    std::fill_n(widened, rows, EMPTY_MESH_SPAN);
    for (int32_t r = 0; r < rows; ++r) {
        const mesh_span &span = region->spans[r];
        if (span.x0 > span.x1) continue;
        int16_t a = int16_t(std::max<int32_t>(span.x0 - 2, region->x0));
        int16_t b = int16_t(std::min<int32_t>(span.x1 + 2, region->x1));
        for (int32_t t = std::max(r - 2, 0); t <= std::min(r + 2, rows - 1); ++t) {
            widened[t].x0 = std::min(widened[t].x0, a);
            widened[t].x1 = std::max(widened[t].x1, b);
        }
    }
    std::copy_n(widened, rows, region->spans);

    // 9. The average visible ground height and the view trapezoid on it.
    int64_t height_sum = 0, cells = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const mesh_span &span = region->spans[r];
        if (span.x0 >= span.x1) continue;
        for (int32_t x = span.x0; x <= span.x1; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, region->y0 + r);
            height_sum += (cell->flags & _mesh_vertex_is_media_flag) ? cell->media_height : cell->height;
            ++cells;
        }
    }
    int16_t ground_height = cells ? int16_t(height_sum / cells) : 0;
    region->polygon_corner_count = 0;
    if (cells) {
        region->polygon_corners = render_new<world_point2d>(4);
        world_point2d trapezoid[4];
        project_screen_corners(view, ground_height, trapezoid);
        for (const world_point2d &corner : trapezoid) add_polygon_corner_to_region(region, &corner);
        region->polygon_corner_count = convex_hull(region->polygon_corners, region->polygon_corner_count);
    }

    // 10.
    region->central_ray[0] = viewer;
    region->central_ray[1] = project_viewer_point_onto_ground_plane(view, 0.5f, 0.25f, ground_height);

    if (global_maps_mode != _maps_mode_tiles) {
        // 11.
        build_volatile_chunk_list(region);
        return region;
    }

    // 12. Tiles of 14 x 14 cells.
    auto tile_of = [](int32_t c) { return int16_t((c * 4682) >> 16); };
    region->tile_x0 = tile_of(region->x0), region->tile_x1 = tile_of(region->x1);
    region->tile_y0 = tile_of(region->y0), region->tile_y1 = tile_of(region->y1);
    region->tile_width = word(region->tile_x1 - region->tile_x0 + 1);
    region->tile_height = word(region->tile_y1 - region->tile_y0 + 1);
    int32_t tiles = region->tile_width * region->tile_height;
    region->tile_coverage_array = render_new<byte>(tiles);
    std::memset(region->tile_coverage_array, 0, size_t(tiles));
    region->tile_coverage_list = render_new<word>(tiles);
    region->tile_coverage_list_size = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const mesh_span &span = region->spans[r];
        if (span.x0 >= span.x1) continue;
        int32_t y_tile = (region->y0 + r) / CACHE_TILE_CELLS;
        int32_t x_tile_end = span.x1 / CACHE_TILE_CELLS;
        vassert(x_tile_end < mesh_globals.mesh_tile_width, "x_tile_end < mesh_tile_width");
        vassert(y_tile < mesh_globals.mesh_tile_height, "y_tile < mesh_tile_height");
        for (int32_t x_tile = span.x0 / CACHE_TILE_CELLS; x_tile <= x_tile_end; ++x_tile) {
            int32_t mark = (y_tile - region->tile_y0) * region->tile_width + x_tile - region->tile_x0;
            if (mark < 0 || mark >= tiles || region->tile_coverage_array[mark]) continue;
            region->tile_coverage_array[mark] = 1;
            region->tile_coverage_list[region->tile_coverage_list_size++] = word(
                y_tile * mesh_globals.mesh_tile_width + x_tile);
        }
    }
    return region;
}

// ---- the scene

// A map with its margins, cleared; the pointer returned is the first texel. Null, reported, when memory is short.
static byte *allocate_volatile_map(const char *name)
{
    byte *block = static_cast<byte *>(std::calloc(1, VOLATILE_MAP_BLOCK_SIZE));
    if (!block) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "unable to allocate %d bytes for volatile %s map.",
            VOLATILE_MAP_BLOCK_SIZE, name);
        return nullptr;
    }
    return block + VOLATILE_MAP_MARGIN;
}

void initialize_scene()
{
    scene_globals = {};
    // The maps live for the whole run; a second start-up (tests) keeps the first ones.
    if (!volatile_color_map && !(volatile_color_map = allocate_volatile_map("color"))) return;
    if (!volatile_shadow_map && !(volatile_shadow_map = allocate_volatile_map("shadow"))) return;
    register_postrasterization_effect(3, rasterize_flag_contesting_ranges);
}

void register_prerender_effect(int32_t priority, prerender_effect_proc function)
{
    if (!vassert_true(scene_globals.number_of_registered_pre_effects < MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS,
            "number_of_registered_pre_effects<MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS"))
        return;
    scene_globals.pre_effects[scene_globals.number_of_registered_pre_effects++] = {priority, function};
}

int16_t get_number_of_registered_pre_effects()
{
    return scene_globals.number_of_registered_pre_effects;
}

const pre_effect *get_registered_pre_effect(int16_t index)
{
    return index >= 0 && index < scene_globals.number_of_registered_pre_effects ? &scene_globals.pre_effects[index]
                                                                                : nullptr;
}

void reset_prerender_effects()
{
    scene_globals.number_of_registered_pre_effects = 0;
}

void build_scene(view_data *view, render_surface_list *surfaces)
{
    view->shadow_map_overlays = nullptr;
    view->light_map_overlays = nullptr;
    view->main_surface_list = surfaces;
    mesh_region *region = view->region;

    VESK_TRACED(begin_motion_interpolated_frame());
    if (global_maps_mode == _maps_mode_tiles) VESK_TRACED(prepare_tile_cache(region));

    if (!(view->flags & _render_view_omit_rasterization_effects_flag)) {
        for (int16_t i = 0; i < scene_globals.number_of_registered_pre_effects; ++i) {
            surfaces->override_precise_z = scene_globals.pre_effects[i].priority;
            VESK_TRACED(scene_globals.pre_effects[i].function_pointer(view, region, surfaces));
        }
    }
    surfaces->override_precise_z = 0;

    if (view->game_ticks_elapsed) {
        VESK_TRACED(record_local_projectile_history());
        VESK_TRACED(update_local_projectiles(view->game_ticks_elapsed));
    }
    VESK_TRACED(interpolate_local_projectile_history());
    VESK_TRACED(build_media_local_projectile_effects(view, region));
    VESK_TRACED(build_particle_system_splashes(view, region));
    VESK_TRACED(build_local_projectiles_surface_list(view, region));
    if (mesh_globals.header && (mesh_globals.header->flags & _mesh_can_catch_fire_flag))
        VESK_TRACED(build_mirror_groups_surface_list(view, region));
    VESK_TRACED(build_mesh_effect_surface_list(view, region));
    VESK_TRACED(build_lightning_surface_list(view, region));
    VESK_TRACED(build_connector_surface_list(view, region));
    if (!(view->flags & _render_view_omit_objects_flag)) {
        VESK_TRACED(interpolate_object_history());
        VESK_TRACED(build_objects_surface_list(view, region));
    }
    if (!(view->flags & _render_view_omit_models_flag)) VESK_TRACED(build_models_surface_list(view, region));
    VESK_TRACED(update_maps(view));
    VESK_TRACED(build_mesh_surface_list(view, region));
}

} // namespace vesk
