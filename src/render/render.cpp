// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/rasterizer.h"
#include "render/render_scene.h"
#include "world/angles.h"
#include "world/connectors.h"
#include "world/mesh.h"
#include "world/model_animations.h"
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
        add_scene_surface({_scene_surface_object, int16_t(index), p.x, p.y, p.z});
    }
}

} // namespace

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

// Least version of the scene build: the frame clock and the objects' interpolation, then the one surface builder
// built so far, into a recorded list; local projectiles and the other builders join as their owners are built.
void render_scene(view_data *view)
{
    begin_scene();
    begin_motion_interpolated_frame();
    interpolate_object_history();
    build_object_surfaces();
    // The surface builders of the world read the view the camera placed; without one they have nothing to draw.
    if (view) build_visible_animating_shadow_overlays(view);
    if (view && view->region) build_connector_surface_list(view, view->region);
}

bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region)
{
    if (!region || !region->spans) return false;
    int32_t x = point->x >> WORLD_FRACTIONAL_BITS, y = point->y >> WORLD_FRACTIONAL_BITS;
    if (y < region->y0 || y > region->y1) return false;
    const mesh_span &span = region->spans[y - region->y0];
    return x >= span.x0 && x <= span.x1;
}

void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *world, world_point3d *result,
    boolean is_reflection)
{
    world_point3d p = *world;
    if (is_reflection && mesh_globals.mesh_cells) {
        mesh_cell *cell = get_mesh_cell(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS);
        if (cell) p.z = 2 * int32_t(cell->media_height) - p.z;
    }
    const world_point3d &origin = view->location.position;
    int32_t d[3] = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
    int32_t r[3];
    for (int j = 0; j < 3; ++j) {
        int64_t sum = 0;
        for (int i = 0; i < 3; ++i) sum += int64_t(d[i]) * view->world_to_viewer_rotation.n[i][j];
        r[j] = int32_t(sum >> TRIG_SHIFT);
    }
    *result = {r[0], r[1], r[2]};
}

// Least version: the rasterised surface list is not built yet, so a quad is recorded in the scene list with its
// flags, its first corner and its depth.
void quad_into_triangles(view_data * /*view*/, const quad_triangle_data *data, render_surface_list * /*list*/)
{
    const world_point3d &p = data->vertices[0]->p;
    add_scene_surface({_scene_surface_quad, int16_t(data->flags), p.x, p.y, data->surface_z});
}

// Least version: the shadow and light lists are not built yet, so an overlay is recorded in the scene list with its
// mode and corner.
void add_overlay_to_overlay_lists(view_data * /*view*/, const render_map_overlay *overlay)
{
    add_scene_surface({_scene_surface_overlay, overlay->mode, overlay->x0, overlay->y0, overlay->width});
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
