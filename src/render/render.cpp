// render.cpp: the per-frame scene pipeline: the view, the render memory pool, the surface list, frame statistics,
// the builders' visibility helpers and screenshots.

#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "foundation/errors.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "render/hardware_rasterizers.h"
#include "render/render_clip.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"
#include "render/render_sort.h"
#include "world/mesh.h"

namespace vesk {

// Takes a frame from camera to rasterizer. The view's projection is derived first, then the
// visible mesh region, then a linked list of surfaces that is built, postprocessed and rasterized;
// a large screenshot builds that list once and rasterizes it tile by tile. Frame records live in
// one memory pool that is emptied as a whole, so pointers into it must not be kept across
// new_render_scene. A copy of the last view and a pointer to its surface list stay behind for
// picking and for detecting camera movement.
byte *render_memory_pool;
int32_t render_memory_pool_size;
byte *render_memory_pool_end;
byte *top_of_render_memory_pool;

namespace {

// State that outlives a frame. The view is held by value because the caller's view may be a local,
// as in render_screenshot, while the surface list is only pointed to.
struct render_globals_data {
    boolean initialized;
    boolean last_view_valid;
    render_surface_list *last_surface_list;
    view_data last_view;
    int16_t rasterizer_code;
    int32_t last_high_water; // the bytes the last frame took from the pool
};

render_globals_data render_globals;

// Failing to get the pool is fatal; should the error manager return, the renderer must not look like a success.
bool allocate_render_memory_pool(int32_t size)
{
    // With no pool yet, realloc acts as malloc. Later it may move the block, which invalidates
    // every pointer into the old pool, so the pool may grow only while nothing in it is in use.
    byte *pool = static_cast<byte *>(std::realloc(render_memory_pool, size_t(size)));
    if (!pool) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "unable to allocate %d bytes for render_memory_pool",
            size);
        quit_quietly(-1);
    }
    render_memory_pool = pool;
    render_memory_pool_size = size;
    render_memory_pool_end = pool + size;
    top_of_render_memory_pool = pool;
    return true;
}

} // namespace


// Clearing the globals also forgets the last view, so the first view computed afterwards counts as
// moved.
void initialize_render()
{
    allocate_render_memory_pool(RENDER_MEMORY_POOL_SIZE);
    render_globals = {};
    initialize_scene();
    initialize_rasterizer();
    initialize_local_sprites();
}

// Must be paired with dispose_render_from_old_map, as the assertion demands. The initialized flag
// is set only once the rasterizer has accepted the map; after a failure the dispose call does
// nothing.
bool initialize_render_for_new_map()
{
    vesk_assert(!render_globals.initialized);
    initialize_local_sprites_for_new_map();
    render_globals.initialized = false;
    render_globals.last_surface_list = nullptr;
    if (!initialize_rasterizer_for_new_map()) return false;
    render_globals.initialized = true;
    render_globals.rasterizer_code = active_screen.rasterizer_code;
    return true;
}

void dispose_render_from_old_map()
{
    if (!render_globals.initialized) return;
    render_globals.initialized = false;
    dispose_rasterizer_from_old_map();
}

// ---- the pool

void render_malloc_fail()
{
    error_message(_error_out_of_memory, __FILE__, __LINE__, "Out of render memory!");
    quit_quietly(-1);
}

// Lends scratch space at the far end of the pool without reserving it: neither pool pointer moves.
// The next call returns overlapping memory, and ordinary allocations growing from the bottom can
// reach it, so use it at once and keep no pointer.
void *render_temporary(int32_t size)
{
    // Rounds up to the alignment, which must be a power of two: with 16, a request for 20 bytes
    // takes 32.
    int32_t rounded = (size + (RENDER_POOL_ALIGNMENT - 1)) & ~(RENDER_POOL_ALIGNMENT - 1);
    if (size < 0 || rounded > render_memory_pool_end - top_of_render_memory_pool) render_malloc_fail();
    return render_memory_pool_end - rounded;
}

// The estimate of 144 bytes a cell was made for 32-bit records: once a frame filled more than half the pool, the
// next one gets twice that frame's use.
int32_t render_pool_size_for_frame(int32_t max_cells, int32_t current_size, int32_t last_high_water)
{
    // Computed in 64 bits, so that a large cell count cannot overflow before the final clamp.
    int64_t needed = int64_t(max_cells) * RENDER_POOL_BYTES_PER_CELL + RENDER_POOL_FIXED_BYTES;
    // For example, a 4 MB pool of which 3 MB were used asks for at least 6 MB, and doubling then
    // gives 8 MB. The result is never below the current size, so the pool does not shrink.
    if (last_high_water > current_size / 2) needed = std::max<int64_t>(needed, 2 * int64_t(last_high_water));
    // A pool never set up starts from the start-up size.
    int64_t size = std::max(current_size, RENDER_MEMORY_POOL_SIZE);
    while (size < needed) size *= 2;
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

// Empties the pool for a new frame, growing it first if needed. Everything allocated from it
// before is lost.
void new_render_scene(int32_t max_cells)
{
    // The use has to be measured before any growth, because allocating resets the top pointer to
    // the start.
    int32_t used = int32_t(top_of_render_memory_pool - render_memory_pool);
    render_globals.last_high_water = std::max(render_globals.last_high_water, used);
    int32_t size = render_pool_size_for_frame(max_cells, render_memory_pool_size, render_globals.last_high_water);
    if (size > render_memory_pool_size || !render_memory_pool) allocate_render_memory_pool(size);
    render_globals.last_high_water = 0;
    top_of_render_memory_pool = render_memory_pool;
}

// ---- the surface list

void new_surface_list(render_surface_list *surfaces)
{
    *surfaces = {};
}

// Clips a surface, gives it its sorting depth and links it into the view's main list. A surface
// that clipping discards is not linked at all.
void add_surface_to_surface_list(view_data *view, render_surface *surface)
{
    render_surface_list *surfaces = view->main_surface_list;
    // Terrain triangles skip clipping here under the OpenGL and DX11 rasterizers.
    bool hardware_terrain = (view->rasterizer_code == _rasterizer_opengl || view->rasterizer_code == _rasterizer_dx11)
        && surface->subtype == _surface_subtype_mesh_triangle;
    if (!hardware_terrain) {
        clip_surface(view, surface);
        if (surface->flags & _surface_discarded_flag) return;
    }
    // A nonzero override on the list beats even a depth the surface brought along; zero means no
    // override.
    if (surfaces->override_precise_z) {
        surface->precise_z = surfaces->override_precise_z;
    } else if (!(surface->flags & _surface_precise_z_flag)) {
        // Widens z by 14 fractional bits, so -3 becomes -49152. The shift is done unsigned because
        // shifting a negative value left is not portable.
        surface->precise_z = int32_t(uint32_t(surface->z) << 14);
    }
    append_surface_to_list(surfaces, surface);
}

// Appends at the tail, so the list keeps insertion order. The links are stored in the surface
// itself, so it can be in only one list at a time.
void append_surface_to_list(render_surface_list *surfaces, render_surface *surface)
{
    surface->previous_surface = surfaces->last_surface;
    surface->next_surface = nullptr;
    if (surfaces->last_surface) {
        surfaces->last_surface->next_surface = surface;
    } else {
        surfaces->first_surface = surface;
    }
    surfaces->last_surface = surface;
    surfaces->surface_count++;
}

// ---- the frame

void render_scene(view_data *view)
{
    // This also stores a copy of the view, made before this frame's region and list exist, which
    // is why both are patched into the copy below.
    update_view_data(view);
    view->region = build_mesh_region(view);
    render_surface_list *surfaces = render_new<render_surface_list>();
    new_surface_list(surfaces);
    render_globals.last_surface_list = surfaces;
    view->main_surface_list = surfaces;
    build_scene(view, surfaces);
    postprocess_scene(view, surfaces);
    // Picking reads the stored view's region and list: they exist only now.
    render_globals.last_view.region = view->region;
    render_globals.last_view.main_surface_list = surfaces;
    // Nothing is drawn where the camera sees past the mesh region or the map's edge: a software frame starts black
    // there rather than keeping what the back buffer held from the frame before.
    if (view->screen && !is_hardware_encoding(view->screen->encoding)) zero_bitmap_pixels(view->screen);
    rasterize_scene(view, surfaces);
}

// Collects the interface bars that cover or shrink the view. A height is read only when its bar
// reports itself visible; otherwise it stays zero.
void update_view_data(view_data *view)
{
    view_bars bars = {};
    rectangle2d bounds;
    if (status_bar_visible(&bounds)) bars.status_bar_height = bounds.bottom - bounds.top;
    if (control_bar_visible(&bounds)) bars.control_bar_height = bounds.bottom - bounds.top;
    bars.gui_overlaps_screen_bitmap = gui_overlaps_screen_bitmap();
    bars.unit_trading_dialog_visible = unit_trading_dialog_visible(&bounds);
    if (bars.unit_trading_dialog_visible) bars.unit_trading_dialog_height = bounds.bottom - bounds.top;
    update_view_data_with_bars(view, &bars);
}

// Recomputes everything derived from the camera, resolution and bars. It starts from the untouched
// inputs each time, so it can be called again for each tile without errors adding up.
void update_view_data_with_bars(view_data *view, const view_bars *bars)
{
    view->screen_width = view->screen ? view->screen->width : 0;
    view->screen_height = view->screen ? view->screen->height : 0;
    view->half_screen_width = int16_t(view->screen_width >> 1);
    view->half_screen_height = int16_t(view->screen_height >> 1);

    // Bars over the screen bitmap cut the hole; bars beside it narrow the view window instead.
    int32_t status_height = bars->status_bar_height, control_height = bars->control_bar_height;
    // Rectangles are written top, left, bottom, right. Without a screen bitmap the hole is empty.
    view->hole = {0, 0, view->screen_height, view->screen_width};
    if (bars->gui_overlaps_screen_bitmap) {
        view->hole.top = int16_t(view->hole.top + status_height);
        view->hole.bottom = int16_t(view->hole.bottom - control_height);
        // Once cut from the hole, the heights must be zero, or the perspective and yk below would
        // subtract the bars a second time.
        status_height = control_height = 0;
    }
    // The trading dialog replaces the top edge instead of adding to it, so a status bar cut made
    // above is overridden.
    if (bars->unit_trading_dialog_visible) view->hole.top = int16_t(bars->unit_trading_dialog_height);

    float T = view->tan_half_fov;
    float RW = view->resolution_width, RH = view->resolution_height;
    float V = view->vertical_offset, H = view->horizontal_offset;
    // Tv is the vertical half-angle tangent and dV the tangent covered by one pixel row. With T =
    // 1 at 640 by 480, Tv is 0.75 and dV 0.003125, so a 32-row status bar beside the bitmap lowers
    // the top edge from 0.75 to 0.65.
    float Tv = RW != 0 ? T * RH / RW : 0;
    float dV = RH != 0 ? 2 * Tv / RH : 0;
    view->perspective_left = (2 * H - 1) * T;
    view->perspective_right = (2 * H + 1) * T;
    view->perspective_top = (2 * V + 1) * Tv - float(status_height) * dV;
    view->perspective_bottom = (2 * V - 1) * Tv + float(control_height) * dV;

    build_rotation_matrix(&view->world_to_viewer_rotation, view->location.yaw, view->location.pitch);

    // Pixels per unit of tangent: a half width of 320 with T = 1 gives 320.
    view->fworld_to_screen = T != 0 ? float(view->half_resolution_width) / T : 0;
    view->iworld_to_screen = int16_t(int32_t(view->fworld_to_screen + 0.5f));
    int32_t h = int32_t(H * RW + 0.5f);
    int32_t v = int32_t(V * RH + 0.5f);
    // xk and yk give the pixel where a point on the view axis lands; world_point3d_in_view
    // projects around them.
    view->xk = int16_t(view->half_resolution_width + h);
    view->clip_left = int16_t(view->half_resolution_width - h);
    view->clip_right = int16_t(view->half_resolution_width + h);
    view->yk = view->clip_top = int16_t(view->half_resolution_height + v);
    view->clip_bottom = int16_t(view->half_resolution_height - v);
    view->window_width = active_screen.width;
    view->window_height = active_screen.height;

    if (view->tile_rendering) {
        // Cuts the full view window into equal tiles. With edges at -1 and 1, a width of 1600 and
        // tiles of 800, du is 1 and tile 1 spans 0 to 1. Rows count downwards, so dv is
        // subtracted.
        float du = RW != 0 ? (view->perspective_right - view->perspective_left) * float(view->x_tile_size) / RW : 0;
        float dv = RH != 0 ? (view->perspective_top - view->perspective_bottom) * float(view->y_tile_size) / RH : 0;
        // The full edges are saved first because the next lines overwrite them.
        float left = view->perspective_left, top = view->perspective_top;
        view->perspective_left = left + float(view->x_tile) * du;
        view->perspective_right = left + float(view->x_tile + 1) * du;
        view->perspective_top = top - float(view->y_tile) * dv;
        view->perspective_bottom = top - float(view->y_tile + 1) * dv;
        view->viewport = {0, 0, int16_t(view->y_tile_size), int16_t(view->x_tile_size)};
    } else {
        view->yk = int16_t(view->yk - status_height);
        int16_t x0 = view->screen ? view->screen->x0 : 0, y0 = view->screen ? view->screen->y0 : 0;
        view->viewport = {y0, x0, int16_t(y0 + view->screen_height), int16_t(x0 + view->screen_width)};
    }

    // This is a reference to the stored view, so the comparison must come before the copy below.
    // Only size, position, yaw and pitch count; a change of field of view alone does not mark the
    // view as moved. The flag is only set here, and clearing it is up to the caller.
    const view_data &last = render_globals.last_view;
    bool same = render_globals.last_view_valid && last.screen_height == view->screen_height
        && last.screen_width == view->screen_width && last.location.position.x == view->location.position.x
        && last.location.position.y == view->location.position.y
        && last.location.position.z == view->location.position.z && last.location.yaw == view->location.yaw
        && last.location.pitch == view->location.pitch;
    if (!same) view->flags |= _render_view_moved_flag;
    render_globals.last_view = *view;
    render_globals.last_view_valid = true;
}

// Null until a view has first been computed.
const view_data *last_render_view()
{
    return render_globals.last_view_valid ? &render_globals.last_view : nullptr;
}

// Null from the start of a map until its first scene is built.
render_surface_list *last_render_surface_list()
{
    vesk_assert(render_globals.initialized);
    return render_globals.last_surface_list;
}

void get_render_statistics(const view_data *view, render_statistics *statistics)
{
    *statistics = {};
    statistics->used_memory = int32_t(top_of_render_memory_pool - render_memory_pool);
    statistics->total_memory = render_memory_pool_size;
    if (!view->main_surface_list) return;
    for (const render_surface *surface = view->main_surface_list->first_surface; surface;
         surface = surface->next_surface) {
        // Surfaces rejected by clipping in add_surface_to_surface_list were never linked, so the
        // discarded counts cover only those flagged while in the list.
        render_surface_count_data &counts = (surface->flags & _surface_discarded_flag) ? statistics->discarded
                                                                                       : statistics->extant;
        bool reflected = surface->flags & _surface_reflection_flag;
        if (surface->type == _surface_type_triangle) {
            // Counts triangles of every subtype; one that is neither mesh nor model shows up only
            // in this total.
            counts.triangle_count++;
            if (surface->subtype == _surface_subtype_mesh_triangle) {
                (reflected ? counts.reflected_mesh_triangle_count : counts.mesh_triangle_count)++;
            } else if (surface->subtype == _surface_subtype_model_triangle) {
                (reflected ? counts.reflected_model_triangle_count : counts.model_triangle_count)++;
            }
        } else if (surface->type == _surface_type_rectangle) {
            (reflected ? counts.reflected_rectangle_count : counts.rectangle_count)++;
        }
    }
}

// ---- helpers of the builders

bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region)
{
    // The shift turns world units into cell indices. The row must be checked before spans is
    // indexed, since the array starts at y0; both ends of a span are inclusive.
    int32_t x = point->x >> WORLD_FRACTIONAL_BITS, y = point->y >> WORLD_FRACTIONAL_BITS;
    if (y < region->y0 || y > region->y1) return false;
    const mesh_span &span = region->spans[y - region->y0];
    return x >= span.x0 && x <= span.x1;
}

// Accepts a cell inside the region's spans or, in tile map mode only, one whose map tile is marked
// as covered. tile_only is true just for the second case.
bool cell_region_visibility_test(const mesh_region *region, int32_t cell_x, int32_t cell_y, boolean *tile_only)
{
    *tile_only = false;
    if (cell_y >= region->y0 && cell_y <= region->y1) {
        const mesh_span &span = region->spans[cell_y - region->y0];
        if (cell_x >= span.x0 && cell_x <= span.x1) return true;
    }
    if (global_maps_mode != _maps_mode_tiles || !region->tile_coverage_array) return false;
    // Divides by 14 without a division: 4682/65536 is slightly more than 1/14, so cell 13 gives
    // tile 0 and cell 14 gives tile 1. With 4681, cell 14 would still fall in tile 0.
    int32_t tile_x = (cell_x * 4682) >> 16, tile_y = (cell_y * 4682) >> 16;
    if (tile_x < region->tile_x0 || tile_x > region->tile_x1 || tile_y < region->tile_y0 || tile_y > region->tile_y1)
        return false;
    if (!region->tile_coverage_array[(tile_y - region->tile_y0) * region->tile_width + tile_x - region->tile_x0])
        return false;
    *tile_only = true;
    return true;
}

// Moves a world point into camera axes, optionally mirrored in the media surface. All differences
// are taken before anything is written, so transformed may be the same object as point.
void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *point,
    world_point3d *transformed, boolean is_reflection)
{
    const int16_t(*n)[3] = view->world_to_viewer_rotation.n;
    int32_t dx = point->x - view->location.position.x;
    int32_t dy = point->y - view->location.position.y;
    int32_t dz = point->z - view->location.position.z;
    int32_t dz_vertical = dz;
    if (is_reflection) {
        // The surface height comes from the cell under the point, so a reflected point must lie on
        // the mesh.
        int32_t media_height =
            get_mesh_cell(point->x >> WORLD_FRACTIONAL_BITS, point->y >> WORLD_FRACTIONAL_BITS)->media_height;
        // Mirrors the height about the surface: with media at 100, a point at 130 and the camera
        // at 150, the image lies at 70 and the difference is -80. A point at or below the surface
        // uses this only for the vertical axis and keeps its real dz for x and depth.
        dz_vertical = 2 * media_height - point->z - view->location.position.z;
        if (media_height < point->z) dz = dz_vertical;
    }
    // The matrix entries carry 14 fractional bits, which the shift removes.
    transformed->x = (n[0][0] * dx + n[1][0] * dy + n[2][0] * dz) >> 14;
    transformed->y = (n[0][1] * dx + n[1][1] * dy + n[2][1] * dz_vertical) >> 14;
    transformed->z = (n[0][2] * dx + n[1][2] * dy + n[2][2] * dz) >> 14;
}

bool world_point3d_in_view(const view_data *view, const world_point3d *point)
{
    world_point3d p;
    transform_world_point_to_viewer_space(view, point, &p, false);
    // Points in front of the camera have negative z; rejecting zero also keeps the division below
    // defined.
    if (p.z >= 0) return false;
    // The scale is negative, hence the signs below: with 320 pixels per tangent, z = -1000, x =
    // 500 and xk = 320, the scale is -0.32 and the point lands on column 480.
    float scale = view->fworld_to_screen / float(p.z);
    int32_t x = int32_t(float(view->xk) - scale * float(p.x));
    int32_t y = int32_t(float(view->yk) + scale * float(p.y));
    // Tests against the hole, so a point hidden under an overlapping bar is not in view.
    return x >= view->hole.left && x < view->hole.right && y >= view->hole.top && y < view->hole.bottom;
}

// ---- screenshots

bitmap_data *capture_screenshot()
{
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    // With any other rasterizer the picture is read back from the hardware.
    if (active_screen.rasterizer_code != _rasterizer_software) return copy_bits_from_render_view_hardware(&bounds);
    // Allocated before the destination is taken, so a failure here has nothing to release. The
    // caller owns the returned bitmap.
    bitmap_data *copy = new_bitmap(active_screen.width, active_screen.height, 0, active_screen.encoding, 0);
    if (!copy) return nullptr;
    bitmap_data *destination = get_render_destination(&bounds);
    if (!destination) {
        std::free(copy);
        return nullptr;
    }
    copy_bitmap(copy, nullptr, destination, nullptr, nullptr, 0, nullptr);
    release_render_destination(destination);
    return copy;
}

// Renders the observer's view at any size, in tiles no larger than the screen. The scene is built
// once for the whole picture and rasterized once per tile. Returns null for an empty size, or when
// a software rasterizer would need more than one tile. The stored last view and surface list are
// replaced.
bitmap_data *render_screenshot(int16_t width, int16_t height)
{
    if (width <= 0 || height <= 0 || active_screen.width <= 0 || active_screen.height <= 0) return nullptr;
    int16_t tw = std::min(width, active_screen.width), th = std::min(height, active_screen.height);
    // Rounds up: a width of 2000 on an 800-pixel screen needs three tiles, the last reaching past
    // the picture.
    int32_t nx = (width + tw - 1) / tw, ny = (height + th - 1) / th;
    int16_t code = active_screen.rasterizer_code;
    bool hardware = code == _rasterizer_opengl || code == _rasterizer_dx11;
    if (nx * ny > 1 && !hardware) return nullptr;

    rectangle2d ignored;
    // The bars are hidden because update_view_data would otherwise cut them out of the picture.
    // Their state is kept for restoring, and no return lies between hiding and restoring.
    boolean control_bar_was_visible = control_bar_visible(&ignored) != 0;
    boolean status_bar_was_visible = status_bar_visible(&ignored);
    set_control_bar_visibility(0);
    set_status_bar_visibility(false);

    view_data view = {};
    build_observer_view(&view, 0, width, height);
    view.flags |= _render_view_filtering_flag | _render_view_omit_rasterization_effects_flag
        | _render_view_omit_selections_flag;
    // Tiling stays off for the first pass, so that the region and surfaces cover the full picture
    // and not just one tile.
    view.tile_rendering = false;
    view.rasterizer_code = code;

    rectangle2d whole = {0, 0, height, width};
    view.screen = get_render_destination(&whole);
    update_view_data(&view);
    if (view.screen) release_render_destination(view.screen);

    view.region = build_mesh_region(&view);
    render_surface_list *surfaces = render_new<render_surface_list>();
    new_surface_list(surfaces);
    render_globals.last_surface_list = surfaces;
    view.main_surface_list = surfaces;
    build_scene(&view, surfaces);
    postprocess_scene(&view, surfaces);

    view.tile_rendering = true;
    view.x_tile_size = uint32_t(tw);
    view.y_tile_size = uint32_t(th);
    bitmap_data *result = nullptr;
    for (int32_t row = 0; row < ny; ++row) {
        for (int32_t column = 0; column < nx; ++column) {
            view.x_tile = uint32_t(column);
            view.y_tile = uint32_t(row);
            bitmap_data *tile = nullptr;
            if (hardware) {
                rectangle2d tile_bounds = {0, 0, th, tw};
                view.screen = get_render_destination(&tile_bounds);
                render_begin_hardware();
                // Must follow the change of tile indices, as it derives this tile's part of the
                // view window.
                update_view_data(&view);
                rasterize_scene(&view, surfaces);
                render_end_hardware();
                tile = copy_bits_from_render_view_hardware(&tile_bounds);
                if (view.screen) release_render_destination(view.screen);
            } else {
                // Only a single tile gets here, so tw and th equal the requested size.
                tile = new_bitmap(tw, th, 0, active_screen.encoding, 0);
                if (tile) {
                    zero_bitmap_pixels(tile);
                    view.screen = tile;
                    update_view_data(&view);
                    rasterize_scene(&view, surfaces);
                }
            }
            // A tile that could not be made is skipped; if none succeeds, the result stays null.
            if (!tile) continue;
            // A lone tile already is the whole picture, so it is returned as it is and must not be
            // freed below.
            if (nx * ny == 1) {
                result = tile;
                continue;
            }
            // Created with the first tile, because only then is the encoding of the captured
            // pixels known.
            if (!result) result = new_bitmap(width, height, 0, tile->encoding, 0);
            if (result) {
                point2d at = {int16_t(column * tw), int16_t(row * th)};
                copy_bitmap(result, &at, tile, nullptr, nullptr, 0, nullptr);
            }
            std::free(tile);
        }
    }

    set_control_bar_visibility(control_bar_was_visible);
    set_status_bar_visibility(status_bar_was_visible);
    return result;
}

} // namespace vesk
