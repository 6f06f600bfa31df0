// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/rasterizer.h"
#include "world/lightning.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"

namespace vesk {

// Least version: the renderer is not built yet, so there is nothing to set up.
void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least version: of the pipeline only the OpenGL rasteriser's life per map is built; without it a renderer with
// nothing to load cannot fail a map start.
bool initialize_render_for_new_map()
{
    if (get_active_screen_format().rasterizer_code == _rasterizer_opengl)
        return initialize_opengl_rasterizer_for_new_map();
    return true;
}

// Least version: only the OpenGL rasteriser holds anything to free.
void dispose_render_from_old_map()
{
    if (opengl_rasterizer_initialized()) dispose_opengl_rasterizer_from_old_map();
}

// Least version: the software screen has no swap interval; OpenGL passes it on.
void set_vsync_interval(int16_t interval)
{
    if (get_active_screen_format().rasterizer_code == _rasterizer_opengl) set_vsync_interval_opengl(interval);
}

void initialize_rasterizer_mesh_parameters_for_new_map()
{
}

namespace {

struct scene_globals {
    alignas(8) byte pool[RENDER_POOL_SIZE];
    int32_t pool_used;
    bool pool_failed;
    scene_surface *surfaces; // in the pool
    int32_t surface_count;
    int32_t surface_capacity;
    render_surface_list list;
    mesh_region region;
};

scene_globals scene;

void begin_scene()
{
    scene.pool_used = 0;
    scene.pool_failed = false;
    scene.surface_count = 0;
    scene.surface_capacity = MAXIMUM_OBJECTS_PER_MAP;
    scene.surfaces = static_cast<scene_surface *>(
        render_malloc(int32_t(sizeof(scene_surface)) * scene.surface_capacity));
    if (!scene.surfaces) scene.surface_capacity = 0;
    scene.list = {};
}

void add_scene_surface(const scene_surface &surface)
{
    if (scene.surface_count < scene.surface_capacity) scene.surfaces[scene.surface_count++] = surface;
}

// Each visible object as the frame draws it: its interpolated copy when interpolation is on.
void build_object_surfaces()
{
    if (object_data_globals.count == NONE) return;
    for (int32_t index = 0; index < object_data_globals.count; ++index) {
        const object_data *live = try_and_get_object_data(index);
        if (!live || !valid_object(live)) continue;
        const world_point3d &p = get_drawn_object_data(index)->location.position;
        scene_surface surface = {};
        surface.kind = _scene_surface_object;
        surface.index = int16_t(index);
        surface.x = p.x;
        surface.y = p.y;
        surface.z = p.z;
        add_scene_surface(surface);
    }
}

// Least version: the view's projection is completed from the camera's inputs alone (no bars, tiles or hole), so
// that the builders can place what they draw.
void complete_view(view_data *view)
{
    view->screen_width = view->resolution_width;
    view->screen_height = view->resolution_height;
    view->half_screen_width = view->half_resolution_width;
    view->half_screen_height = view->half_resolution_height;
    view->xk = view->half_screen_width;
    view->yk = view->half_screen_height;
    float tangent = view->tan_half_fov > 0 ? view->tan_half_fov : 1.0f;
    view->fworld_to_screen = float(view->half_screen_width) / tangent;
    view->iworld_to_screen = int16_t(view->fworld_to_screen);
    int32_t cy = table_cosine(view->location.yaw), sy = table_sine(view->location.yaw);
    int32_t cp = table_cosine(view->location.pitch), sp = table_sine(view->location.pitch);
    // Columns: the viewer's right, up and backward axes in world coordinates, 16384 as one.
    int32_t forward[3] = {(cy * cp) >> TRIG_SHIFT, (sy * cp) >> TRIG_SHIFT, sp};
    int32_t right[3] = {sy, -cy, 0};
    int32_t up[3] = {(-cy * sp) >> TRIG_SHIFT, (-sy * sp) >> TRIG_SHIFT, cp};
    for (int i = 0; i < 3; ++i) {
        view->world_to_viewer_rotation.n[i][0] = int16_t(right[i]);
        view->world_to_viewer_rotation.n[i][1] = int16_t(up[i]);
        view->world_to_viewer_rotation.n[i][2] = int16_t(-forward[i]);
    }
    view->main_surface_list = &scene.list;
}

// Least version: the visible region is the whole mesh, so every builder sees every cell; what lies outside the
// screen is dropped by the builders' own screen tests.
mesh_region *build_whole_mesh_region()
{
    mesh_region &region = scene.region;
    region = {};
    int32_t width = mesh_globals.mesh_cells ? mesh_globals.mesh_width : 0;
    int32_t height = mesh_globals.mesh_cells ? mesh_globals.mesh_height : 0;
    region.spans = height > 0 ? static_cast<mesh_span *>(render_malloc(int32_t(sizeof(mesh_span)) * height)) : nullptr;
    if (!region.spans) {
        region.y0 = 0;
        region.y1 = -1;
        return &region;
    }
    region.y0 = 0;
    region.y1 = int16_t(height - 1);
    region.x0 = 0;
    region.x1 = int16_t(width - 1);
    for (int32_t y = 0; y < height; ++y) region.spans[y] = {0, int16_t(width - 1)};
    return &region;
}

// The media's surface effects take the region as rows y0..y1 - 1 with spans x0..x1 - 1.
void build_media_effects(view_data *view, const mesh_region *region)
{
    if (!region->spans || region->y1 < region->y0) return;
    int32_t rows = region->y1 - region->y0 + 1;
    auto *spans = static_cast<mesh_region_row *>(render_malloc(int32_t(sizeof(mesh_region_row)) * rows));
    if (!spans) return;
    for (int32_t y = 0; y < rows; ++y) spans[y] = {region->spans[y].x0, int16_t(region->spans[y].x1 + 1)};
    visible_mesh_region visible = {region->y0, int16_t(region->y1 + 1), spans};
    build_media_local_projectile_effects(view->game_ticks_elapsed, &visible);
}

// The world's per-frame effects in the scene order: the local projectiles advance before anything is drawn.
void build_world_effect_surfaces(view_data *view, mesh_region *region)
{
    if (view->game_ticks_elapsed != 0) {
        record_local_projectile_history();
        update_local_projectiles(view->game_ticks_elapsed);
    }
    interpolate_local_projectile_history();
    build_media_effects(view, region);
    build_local_projectiles_surface_list(view, region);
    build_mesh_effect_surface_list(view, region);
    build_lightning_surface_list(view, region);
}

scene_surface recorded_surface(int16_t kind)
{
    scene_surface surface = {};
    surface.kind = kind;
    return surface;
}

} // namespace

bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region)
{
    bool tile_only;
    return cell_region_visibility_test(region, point->x >> WORLD_FRACTIONAL_BITS, point->y >> WORLD_FRACTIONAL_BITS,
        &tile_only);
}

// Least version: no tile maps exist yet, so no cell is seen through its tile alone.
bool cell_region_visibility_test(const mesh_region *region, int32_t cell_x, int32_t cell_y, bool *tile_only)
{
    *tile_only = false;
    if (!region || !region->spans || cell_y < region->y0 || cell_y > region->y1) return false;
    const mesh_span &span = region->spans[cell_y - region->y0];
    return cell_x >= span.x0 && cell_x <= span.x1;
}

void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *point,
    world_point3d *transformed, bool is_reflection)
{
    const matrix3x3 &n = view->world_to_viewer_rotation;
    int32_t dx = sub32(point->x, view->location.position.x), dy = sub32(point->y, view->location.position.y);
    int32_t dz = sub32(point->z, view->location.position.z);
    int32_t vertical = dz;
    if (is_reflection && mesh_globals.mesh_cells) {
        int32_t media =
            get_mesh_cell(point->x >> WORLD_FRACTIONAL_BITS, point->y >> WORLD_FRACTIONAL_BITS)->media_height;
        vertical = sub32(sub32(2 * media, point->z), view->location.position.z);
        if (media < point->z) dz = vertical;
    }
    transformed->x = add32(add32(mul32(n.n[0][0], dx), mul32(n.n[1][0], dy)), mul32(n.n[2][0], dz)) >> TRIG_SHIFT;
    transformed->y = add32(add32(mul32(n.n[0][1], dx), mul32(n.n[1][1], dy)), mul32(n.n[2][1], vertical)) >> TRIG_SHIFT;
    transformed->z = add32(add32(mul32(n.n[0][2], dx), mul32(n.n[1][2], dy)), mul32(n.n[2][2], dz)) >> TRIG_SHIFT;
}

// Least version: the triangles are not rasterised yet, so the quad is recorded as given.
void quad_into_triangles(view_data *, const quad_triangle_data *data, render_surface_list *)
{
    scene_surface surface = recorded_surface(_scene_surface_quad);
    surface.flags = data->flags;
    surface.collection_index = data->collection_index;
    surface.color_table_index = data->color_table_index;
    surface.transparency = data->transparency;
    surface.index = data->bitmap_instance ? data->bitmap_instance->bitmap_index : int16_t(NONE);
    surface.z = data->surface_z;
    if (data->vertices && data->vertices[0]) {
        surface.x = data->vertices[0]->p.x;
        surface.y = data->vertices[0]->p.y;
    }
    add_scene_surface(surface);
}

// Least version: the triangles are not rasterised yet, so what the builder was given is recorded.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *, render_surface_list *, const build_bitmap_triangles_data *data)
{
    scene_surface surface = recorded_surface(_scene_surface_bitmap_triangles);
    surface.index = instance ? instance->bitmap_index : int16_t(NONE);
    surface.x = transformed_position->x;
    surface.y = transformed_position->y;
    surface.z = transformed_position->z;
    surface.direction = *direction;
    surface.flags = data->flags;
    surface.collection_index = data->collection_index;
    surface.color_table_index = data->color_table_index;
    surface.transparency = data->transparency;
    surface.horizontal_scale = data->horizontal_scale;
    surface.vertical_scale = data->vertical_scale;
    surface.overlap_amount = data->overlap_amount;
    add_scene_surface(surface);
}

// Least version: sprite rectangles are not rasterised yet, so what the builder was given is recorded.
void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    scene_surface surface = recorded_surface(_scene_surface_bitmap_rectangle);
    surface.index = instance ? instance->bitmap_index : int16_t(NONE);
    surface.collection_index = collection_index;
    surface.color_table_index = color_table_index;
    surface.transparency = transparency;
    surface.x = transformed_position->x;
    surface.y = transformed_position->y;
    surface.z = transformed_position->z;
    surface.x0 = x0;
    surface.x1 = x1;
    surface.y0 = y0;
    surface.y1 = y1;
    add_scene_surface(surface);
}

// Least version: the terrain maps that take overlays are not built yet, so the overlay is recorded as given.
void build_render_map_overlay(view_data *, mesh_region *, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity)
{
    scene_surface surface = recorded_surface(_scene_surface_map_overlay);
    surface.collection_index = collection_index;
    surface.index = shadow_map_index;
    surface.flags = (int32_t(transfer_mode) << 16) | uint16_t(transfer_phase);
    surface.x = position->x;
    surface.y = position->y;
    surface.z = position->z;
    surface.height_above_ground = height_above_ground;
    surface.transparency = opacity;
    add_scene_surface(surface);
}

// Least version: there is no clipping or sort yet, so a surface is linked at the tail and a sprite rectangle is
// recorded with its fields.
void add_surface_to_surface_list(view_data *view, render_surface *surface)
{
    render_surface_list *list = view->main_surface_list;
    if (list) {
        surface->precise_z = list->override_precise_z ? list->override_precise_z : int32_t(uint32_t(surface->z) << 14);
        surface->previous_surface = list->last_surface;
        surface->next_surface = nullptr;
        if (list->last_surface) list->last_surface->next_surface = surface;
        else list->first_surface = surface;
        list->last_surface = surface;
        list->surface_count++;
    }
    if ((surface->flags_type_subtype >> 13) != _surface_subtype_object_rectangle) return;
    auto *rectangle = reinterpret_cast<render_rectangle *>(surface);
    scene_surface recorded = recorded_surface(_scene_surface_rectangle);
    recorded.flags_type_subtype = surface->flags_type_subtype;
    recorded.transparency = surface->transparency;
    recorded.y = surface->obj_view_y;
    recorded.z = surface->z;
    recorded.x0 = rectangle->x0;
    recorded.y0 = rectangle->y0;
    recorded.x1 = rectangle->x1;
    recorded.y1 = rectangle->y1;
    recorded.collection_index = int16_t(rectangle->bitmap.collection_index);
    recorded.index = int16_t(rectangle->bitmap.bitmap_index);
    recorded.color_table_index = int16_t(rectangle->bitmap.color_table_index);
    recorded.shading_mode = int16_t(rectangle->bitmap.shading_mode);
    add_scene_surface(recorded);
}

void *render_malloc(int32_t size)
{
    int32_t aligned = (size + 7) & ~7;
    if (size < 0 || scene.pool_failed || aligned > RENDER_POOL_SIZE - scene.pool_used) {
        scene.pool_failed = true;
        return nullptr;
    }
    void *block = scene.pool + scene.pool_used;
    scene.pool_used += aligned;
    return block;
}

bool render_malloc_fail()
{
    return scene.pool_failed;
}

// Least version of the scene build: the frame clock, the local projectiles advanced by the frame's ticks, then the
// world's builders in the scene order and the objects with their interpolation, into a recorded list.
void render_scene(view_data *view)
{
    begin_scene();
    complete_view(view);
    mesh_region *region = build_whole_mesh_region();
    view->region = region;
    begin_motion_interpolated_frame();
    build_world_effect_surfaces(view, region);
    interpolate_object_history();
    build_object_surfaces();
}

int32_t get_scene_surface_count()
{
    return scene.surface_count;
}

const scene_surface *get_scene_surface(int32_t index)
{
    return index >= 0 && index < scene.surface_count ? &scene.surfaces[index] : nullptr;
}

// Packed rows in one block, so that one free releases it; cleared, as a frame that drew nothing is.
static bitmap_data *new_screenshot_bitmap(int16_t width, int16_t height, int16_t encoding)
{
    if (width <= 0 || height <= 0) return nullptr;
    bitmap_data *bitmap = new_bitmap(width, height, 0, encoding, 0);
    if (bitmap) zero_bitmap_pixels(bitmap);
    return bitmap;
}

// In software the render destination of the whole screen is copied through the blitter; OpenGL's frame is read
// back by its back end.
// Least version: no other hardware rasterizer exists on this platform.
bitmap_data *capture_screenshot()
{
    active_screen_format screen = get_active_screen_format();
    if (screen.rasterizer_code == _rasterizer_opengl) {
        rectangle2d bounds = {0, 0, screen.height, screen.width};
        return copy_bits_from_opengl_render_buffer(&bounds);
    }
    bitmap_data *copy = new_screenshot_bitmap(screen.width, screen.height, screen.encoding);
    if (!copy) return nullptr;
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *destination = get_render_destination(&bounds);
    if (!destination) {
        free(copy);
        return nullptr;
    }
    copy_bitmap(copy, nullptr, destination, nullptr, nullptr, 0, nullptr);
    release_render_destination(destination);
    return copy;
}

// Least version: the scene draws nothing yet, so the view at any size that fits one tile (the screen) is blank;
// larger sizes need tiles, which only the OpenGL renderer will draw.
bitmap_data *render_screenshot(int16_t width, int16_t height)
{
    active_screen_format screen = get_active_screen_format();
    if (width > screen.width || height > screen.height) return nullptr;
    return new_screenshot_bitmap(width, height, screen.encoding);
}

} // namespace vesk
