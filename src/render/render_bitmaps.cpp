// render_bitmaps.cpp: one bitmap of a collection made into frame surfaces: a screen-aligned sprite rectangle, a
// textured quadrilateral of two object triangles, or such a quad laid along a direction of motion.

#include "render/render_bitmaps.h"

#include <cmath>

#include "foundation/errors.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

// Surface builders that write each request into a ring of plain records, which can be read back by
// index, and then emit the drawable surfaces. A sprite request becomes one rectangle; quads,
// whether given as four vertices or derived from a direction, go through one shared routine that
// splits them into two triangles. Surfaces and derived vertices come from the frame's render pool
// and enter the view's main list, so they last only until the pool is reset. The ring is separate
// static state that lives on across frames until it is cleared.
struct recorded_surfaces {
    scene_surface surfaces[RECORDED_SURFACE_CAPACITY];
    int32_t count; // all recorded since the last clear; the ring keeps the last RECORDED_SURFACE_CAPACITY
};

recorded_surfaces recorded;

// Value-initialised, so any field a builder does not fill reads as zero; the bitmap index is NONE
// when there is no instance.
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
    // Slot and count work together: count modulo the capacity is the next slot, which once the
    // ring is full holds the oldest record. The count stops at INT32_MAX because an overflow to a
    // negative value would give a negative slot.
    recorded.surfaces[recorded.count % RECORDED_SURFACE_CAPACITY] = surface;
    if (recorded.count < INT32_MAX) recorded.count++;
}

int32_t get_scene_surface_count()
{
    return recorded.count < RECORDED_SURFACE_CAPACITY ? recorded.count : RECORDED_SURFACE_CAPACITY;
}

// Index 0 is the oldest record still held, and an index outside the held range gives null. The
// pointer aims into the ring itself, so later recording can overwrite what it shows.
const scene_surface *get_scene_surface(int32_t index)
{
    if (index < 0 || index >= get_scene_surface_count()) return nullptr;
    // Until the ring fills, the oldest record is in slot 0; afterwards it is in the slot to be
    // written next. With capacity N and N + 3 records made, slots 0 to 2 have been overwritten, so
    // index 0 reads slot 3.
    int32_t first = recorded.count < RECORDED_SURFACE_CAPACITY ? 0 : recorded.count % RECORDED_SURFACE_CAPACITY;
    return &recorded.surfaces[(first + index) % RECORDED_SURFACE_CAPACITY];
}

void clear_scene_surfaces()
{
    // Resetting the count is enough: old records stay in memory but get_scene_surface refuses
    // every index.
    recorded.count = 0;
}

void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *view, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *viewer_rect, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    // Recorded before the surface exists, so the request is kept even if clipping later discards
    // the sprite.
    scene_surface record = recorded_surface(_scene_surface_bitmap_rectangle, instance);
    record.collection_index = collection_index;
    record.color_table_index = color_table_index;
    record.transparency = transparency;
    record.x = transformed_position->x;
    record.y = transformed_position->y;
    record.z = transformed_position->z;
    record.x0 = x0;
    record.x1 = x1;
    record.y0 = y0;
    record.y1 = y1;
    record_scene_surface(record);

    // Pool memory still holds bytes of earlier use, hence the clearing before any field is set.
    render_rectangle *rectangle = render_new<render_rectangle>();
    *rectangle = {};
    uint16_t flags = 0;
    if (instance->flags & _bitmap_instance_mirror_horizontal_flag) flags |= _surface_mirror_horizontal_flag;
    if (instance->flags & _bitmap_instance_mirror_vertical_flag) flags |= _surface_mirror_vertical_flag;
    // A transparent instance also gets the overlay flag, while a non-zero transparency alone sets
    // only the transparent one.
    if (instance->flags & _bitmap_instance_transparent_flag)
        flags |= _surface_transparent_flag | _surface_transparent_overlay_flag;
    if (transparency) flags |= _surface_transparent_flag;
    rectangle->header.flags = flags;
    set_surface_kind(&rectangle->header, _surface_type_rectangle, _surface_subtype_object_rectangle);
    rectangle->object_index = NONE;
    rectangle->header.obj_view_y = transformed_position->y;
    rectangle->header.z = transformed_position->z;
    rectangle->header.transparency = transparency;
    // Collection 5, bitmap 3, colour table 2 pack to 5 + 3 * 256 + 2 * 4194304 = 8389381.
    rectangle->bitmap_identifier = make_bitmap_identifier(collection_index, instance->bitmap_index, color_table_index,
        0);
    rectangle->x0 = int16_t(x0);
    rectangle->y0 = int16_t(y0);
    rectangle->x1 = int16_t(x1);
    rectangle->y1 = int16_t(y1);
    // The clip limits must be open before the surface is added, since adding it clips; the zeros
    // left by the clearing would describe an empty row range.
    open_clip(rectangle);
    rectangle->viewer_rect = *viewer_rect;
    add_surface_to_surface_list(view, &rectangle->header);
}

namespace {

// Expects four vertices in order around the quad. The triangles store the vertex pointers, not
// copies, so the vertices must outlive this call until the frame is drawn.
void add_quad_triangles(view_data *view, const quad_triangle_data *data)
{
    // Both triangles share the diagonal 0-2 and run round the quad in the same sense, so they face
    // the same way.
    static constexpr int16_t triangle_corners[2][VERTICES_PER_TRIANGLE] = {{0, 3, 2}, {2, 1, 0}};
    // Corners 0 and 1 are the far end in u, corners 1 and 2 the far end in v; this must match the
    // corner order used by whoever supplies the vertices.
    static constexpr uint16_t corner_uv[NUMBER_OF_VERTICES_PER_QUADRALATERAL][NUMBER_OF_INTERPOLANTS] = {
        {QUAD_TEXTURE_FAR, QUAD_TEXTURE_NEAR},
        {QUAD_TEXTURE_FAR, QUAD_TEXTURE_FAR},
        {QUAD_TEXTURE_NEAR, QUAD_TEXTURE_FAR},
        {QUAD_TEXTURE_NEAR, QUAD_TEXTURE_NEAR},
    };
    for (const auto &corners : triangle_corners) {
        render_triangle *triangle = render_new<render_triangle>();
        *triangle = {};
        triangle->header.flags = uint16_t(data->flags & ((1 << NUMBER_OF_SURFACE_FLAGS) - 1));
        set_surface_kind(&triangle->header, _surface_type_triangle, _surface_subtype_object_triangle);
        triangle->header.transparency = data->transparency;
        triangle->bitmap_identifier = make_bitmap_identifier(data->collection_index,
            data->bitmap_instance->bitmap_index, data->color_table_index,
            data->is_reflection ? _shading_table_reflection : 0);
        for (int16_t k = 0; k < VERTICES_PER_TRIANGLE; ++k) {
            int16_t corner = corners[k];
            triangle->corners[k].vertex = data->vertices[corner];
            triangle->corners[k].interpolants[_texture_u] = corner_uv[corner][_texture_u];
            triangle->corners[k].interpolants[_texture_v] = corner_uv[corner][_texture_v];
        }
        // Both halves carry the same reference depth, whatever the depths of their own corners.
        triangle->header.z = data->surface_z;
        add_surface_to_surface_list(view, &triangle->header);
    }
}

} // namespace

void quad_into_triangles(view_data *view, const quad_triangle_data *data, render_surface_list *)
{
    scene_surface record = recorded_surface(_scene_surface_quad, data->bitmap_instance);
    record.flags = data->flags;
    record.collection_index = data->collection_index;
    record.color_table_index = data->color_table_index;
    record.transparency = data->transparency;
    record.z = data->surface_z;
    // Only the first corner's position is recorded; without one, x and y stay zero.
    if (data->vertices && data->vertices[0]) {
        record.x = data->vertices[0]->p.x;
        record.y = data->vertices[0]->p.y;
    }
    record_scene_surface(record);
    add_quad_triangles(view, data);
}

namespace {

// A component times 65536 over the length, truncated toward zero; in 64 bits, so that long directions keep their
// value where 32 bits would overflow.
int32_t normalized_component(int32_t component, uint32_t length)
{
    // Gives 16.16 fractions: component 3 of length 5 becomes 39321, and -3 becomes -39321. The
    // length must not be zero.
    return int32_t((int64_t(component) * 65536) / int64_t(length));
}

// isqrt wherever the square fits its 32 bits; beyond, the rounded root of the wide value.
uint32_t direction_length(int64_t square)
{
    if (square <= int64_t(UINT32_MAX)) return isqrt(uint32_t(square));
    return uint32_t(std::llround(std::sqrt(double(square))));
}

} // namespace

// Builds the quad in viewer space from the direction's rotated form, and calls add_quad_triangles
// directly so that one request leaves one record, not a second one for the quad.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *view, render_surface_list *surfaces,
    const build_bitmap_triangles_data *data)
{
    scene_surface record = recorded_surface(_scene_surface_bitmap_triangles, instance);
    record.x = transformed_position->x;
    record.y = transformed_position->y;
    record.z = transformed_position->z;
    record.direction = *direction;
    record.flags = data->flags;
    record.collection_index = data->collection_index;
    record.color_table_index = data->color_table_index;
    record.transparency = data->transparency;
    record.horizontal_scale = data->horizontal_scale;
    record.vertical_scale = data->vertical_scale;
    record.overlap_amount = data->overlap_amount;
    record_scene_surface(record);

    vassert(instance->flags & _bitmap_instance_texture_flag, "bitmap_instance->flags&_bitmap_instance_texture_flag");
    bool reflection = data->flags & _is_reflection_flag;
    int32_t top = instance->world_top, bottom = instance->world_bottom;
    int32_t left = instance->world_left, right = instance->world_right;
    int32_t quad_flags = _surface_transparent_flag;
    if (reflection) {
        // Negating swaps the order of the edges, so they trade places: top 30 and bottom -10
        // become top 10 and bottom -30. The position is used as given, without mirroring.
        top = -instance->world_bottom;
        bottom = -instance->world_top;
        quad_flags = _surface_reflection_flag | _surface_transparent_flag | _surface_mirror_vertical_flag;
    }

    // Only the vertical row is mirrored for a reflection.
    const auto &n = view->world_to_viewer_rotation.n;
    int32_t i = direction->i, j = direction->j, k = direction->k, k_mirrored = reflection ? -k : k;
    // The shift removes the matrix scale of 16384: a component of 100 along an axis with entry
    // 16384 gives 100 again.
    int32_t dx = (i * n[0][0] + j * n[1][0] + k * n[2][0]) >> 14;
    int32_t dy = (i * n[0][1] + j * n[1][1] + k_mirrored * n[2][1]) >> 14;
    int32_t dz = (i * n[0][2] + j * n[1][2] + k * n[2][2]) >> 14;
    // Squares are summed in 64 bits because they can pass 32: three components of 40000 sum to
    // 4800000000, whose root is taken as 69282.
    uint32_t length = direction_length(int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz);
    // A zero direction skips the division and leaves all three components zero, so all four
    // corners fall on the position itself.
    if (length) {
        dx = normalized_component(dx, length);
        dy = normalized_component(dy, length);
        dz = normalized_component(dz, length);
    }
    int32_t motion = int32_t(length) + data->overlap_amount;

    // Scales are in 256ths: an edge of 40 at scale 128 becomes 20.
    int32_t left_s = (left * data->horizontal_scale) >> 8, right_s = (right * data->horizontal_scale) >> 8;
    int32_t top_s = (top * data->vertical_scale) >> 8, bottom_s = (bottom * data->vertical_scale) >> 8;
    bool centred = data->flags & _orient_about_bitmap_center_flag;
    // Centred quads span the bitmap's own scaled left to right; the others span from the position
    // to the motion length plus overlap, and ignore the horizontal scale.
    const int32_t along[NUMBER_OF_VERTICES_PER_QUADRALATERAL] = {centred ? right_s : motion, centred ? right_s : motion,
        centred ? left_s : 0, centred ? left_s : 0};
    const int32_t across[NUMBER_OF_VERTICES_PER_QUADRALATERAL] = {top_s, bottom_s, bottom_s, top_s};

    render_vertex *vertices[NUMBER_OF_VERTICES_PER_QUADRALATERAL];
    const world_point3d &p = *transformed_position;
    for (int16_t v = 0; v < NUMBER_OF_VERTICES_PER_QUADRALATERAL; ++v) {
        // Vertices come from the pool because the triangles keep pointing at them; the array of
        // pointers is read only during the call and can stay local.
        render_vertex *vertex = render_new<render_vertex>();
        *vertex = {};
        int32_t a = along[v], c = across[v];
        // Products wrap in 32 bits, as the stored quads were built.
        auto product = [](int32_t x, int32_t y) { return int32_t(uint32_t(x) * uint32_t(y)); };
        // The corner lies a units back against the direction and c units along its perpendicular
        // (-dy, dx). For direction (65536, 0, 0), a = 50 and c = 10 give x - 50 and y + 10. Depth
        // changes only with a, so the quad's width stays at one depth.
        vertex->p.x = p.x + (int32_t(uint32_t(product(-dx, a)) + uint32_t(product(-dy, c))) >> 16);
        vertex->p.y = p.y + (int32_t(uint32_t(product(-dy, a)) + uint32_t(product(dx, c))) >> 16);
        vertex->p.z = p.z + (product(-dz, a) >> 16);
        vertices[v] = vertex;
    }

    quad_triangle_data quad = {quad_flags, reflection, data->collection_index, data->color_table_index,
        data->transparency, instance, vertices, world_distance(p.z)};
    (void)surfaces;
    add_quad_triangles(view, &quad);
}

} // namespace vesk
