// render_bitmaps.cpp: the bitmap surface builders the world's effects share: a textured quad, a bitmap stretched
// along a motion and a screen-aligned sprite rectangle; and, until they rasterise, the record of what they were given.

#include "render/render_bitmaps.h"

#include "graphics/shape_file.h"

namespace vesk {

namespace {

struct recorded_surfaces {
    scene_surface surfaces[RECORDED_SURFACE_CAPACITY];
    int32_t count; // all recorded since the last clear; the ring keeps the last RECORDED_SURFACE_CAPACITY
};

recorded_surfaces recorded;

scene_surface recorded_surface(int16_t kind, const bitmap_instance_data *instance)
{
    scene_surface surface = {};
    surface.kind = kind;
    surface.index = instance ? instance->bitmap_index : int16_t(NONE);
    return surface;
}

} // namespace

void record_scene_surface(const scene_surface &surface)
{
    recorded.surfaces[recorded.count % RECORDED_SURFACE_CAPACITY] = surface;
    if (recorded.count < INT32_MAX) recorded.count++;
}

int32_t get_scene_surface_count()
{
    return recorded.count < RECORDED_SURFACE_CAPACITY ? recorded.count : RECORDED_SURFACE_CAPACITY;
}

const scene_surface *get_scene_surface(int32_t index)
{
    if (index < 0 || index >= get_scene_surface_count()) return nullptr;
    int32_t first = recorded.count < RECORDED_SURFACE_CAPACITY ? 0 : recorded.count % RECORDED_SURFACE_CAPACITY;
    return &recorded.surfaces[(first + index) % RECORDED_SURFACE_CAPACITY];
}

void clear_scene_surfaces()
{
    recorded.count = 0;
}

// Least version: the object triangles are not rasterised yet, so the quad is recorded as given.
void quad_into_triangles(view_data *, const quad_triangle_data *data, render_surface_list *)
{
    scene_surface surface = recorded_surface(_scene_surface_quad, data->bitmap_instance);
    surface.flags = data->flags;
    surface.collection_index = data->collection_index;
    surface.color_table_index = data->color_table_index;
    surface.transparency = data->transparency;
    surface.z = data->surface_z;
    if (data->vertices && data->vertices[0]) {
        surface.x = data->vertices[0]->p.x;
        surface.y = data->vertices[0]->p.y;
    }
    record_scene_surface(surface);
}

// Least version: the stretched triangles are not rasterised yet, so what the builder was given is recorded.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *, render_surface_list *, const build_bitmap_triangles_data *data)
{
    scene_surface surface = recorded_surface(_scene_surface_bitmap_triangles, instance);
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
    record_scene_surface(surface);
}

// Least version: the particles' rectangles are not rasterised here yet, so what the builder was given is recorded.
void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    scene_surface surface = recorded_surface(_scene_surface_bitmap_rectangle, instance);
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
    record_scene_surface(surface);
}

} // namespace vesk
