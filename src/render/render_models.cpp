// render_models.cpp: the models' surfaces: the visible triangles of every model on the mesh.

#include "render/render_models.h"

#include <algorithm>
#include <cstring>

#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"
#include "render/render_scene.h"
#include "world/geometry.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/models.h"

namespace vesk {

// Walks the visible cells, draws each model found there once, and turns its geometry into
// depth-keyed triangles on the view's surface list. Control runs from the cell walk to a
// permutation step, which writes the bitmaps of the current frame into the geometry's shared
// materials, and on to the geometry step, which reads them at once. A model with a reflection goes
// through the geometry step a second time, mirrored in the media. All steps share one static
// scratch block, so a geometry must be finished before the next one starts.
bool whole_model_transparent_hack_required = false;

namespace {

// Holds one geometry vertex after transformation. The flag is set only if the point lies beyond
// the minimum view distance and passes the region test; a surface needs just one such corner to be
// drawn.
struct cached_vertex {
    int16_t in_visible_region;
    world_point3d view;
};

// Sized to the limits once; each call clears only the counts of its geometry.
struct model_globals {
    cached_vertex transformed_vertices[MAXIMUM_VERTICES_PER_GEOMETRY];
    // Filled on first use, so that triangles of one draw that meet at a vertex point at the same
    // render vertex.
    render_vertex *geometry_vertex_translation_table[MAXIMUM_VERTICES_PER_GEOMETRY];
    // Indexed by surface number; null marks a surface that was culled or rejected, and the later
    // passes skip it.
    render_model_triangle *surfaces_to_render[MAXIMUM_SURFACES_PER_GEOMETRY];
    bool drawn[MAXIMUM_MODELS_PER_MAP];
};
model_globals models = {};

// Without a cell the height is 0, so points off the mesh are mirrored in the plane z = 0.
int16_t media_height_under(world_distance x, world_distance y)
{
    mesh_cell *cell = get_mesh_cell(x >> WORLD_FRACTIONAL_BITS, y >> WORLD_FRACTIONAL_BITS);
    return cell ? cell->media_height : 0;
}

bool cell_in_region(const mesh_region *region, int32_t column, int32_t row)
{
    if (row < region->y0 || row >= region->y1) return false;
    for (int32_t y = region->y0; y < region->y1; ++y) {
        const mesh_span &span = region->spans[y - region->y0];
        if (column >= span.x0 && column < span.x1) return true;
    }
    return false;
}

} // namespace

// Adding 32 before the shift by 6 rounds to the nearest table step, and the mask wraps the angle
// to indices 0 to 1023. With multiplier 4, phase 110 gives 440 + 32 = 472 and so index 7, where
// plain truncation would give 6.
int32_t media_wobble(int16_t magnitude, int16_t multiplier, int32_t phase)
{
    if (!magnitude) return 0;
    return (magnitude * sine_table[((multiplier * phase + 32) & 65535) >> 6]) >> 14;
}

const media_definition *map_media_definition()
{
    const mesh_header *header = mesh_globals.header;
    if (!header || media_definitions.count == NONE) return nullptr;
    return static_cast<const media_definition *>(try_and_get_definition(&media_definitions, header->media_type));
}

// Multiplies what the two transparencies let remain and turns the product back into a
// transparency. Two values of 32768 give 32767 * 32767 >> 16 = 16383, hence 49152: two halves make
// three quarters.
fixed_fraction reflected_model_transparency(fixed_fraction transparency, fixed_fraction reflection_transparency)
{
    return fixed_fraction(
        65535 - (((65535 - int32_t(transparency)) * (65535 - int32_t(reflection_transparency))) >> 16));
}

void build_models_surface_list(view_data *view, mesh_region *region)
{
    if (!region || !region->spans) return;
    std::memset(models.drawn, 0, sizeof(models.drawn));
    for (int32_t y = region->y0; y < region->y1; ++y) {
        const mesh_span &span = region->spans[y - region->y0];
        for (int32_t x = span.x0; x < span.x1; ++x) {
            int16_t index = get_model_index_from_mesh_cell(x, y);
            // A model may cover several visible cells, so the drawn mark keeps it from being added
            // again. The range test must come first, as it guards the index into that array.
            if (index < 0 || index >= MAXIMUM_MODELS_PER_MAP || models.drawn[index]) continue;
            models.drawn[index] = true;
            model_data *model = get_model(index);
            if (!model) continue;
            render_model_permutation(view, region, index, model->desired_model_permutation, model->transparency);
            // A crossfade draws the permutation it leaves as well.
            if (model->model_permutation != model->desired_model_permutation) {
                render_model_permutation(view, region, index, model->model_permutation,
                    model->permutation_crossfade_amount);
            }
        }
    }
}

// Prepares the materials for one permutation, then draws the geometry upright and, if wanted,
// reflected. Missing definitions, geometry or permutations draw nothing.
void render_model_permutation(view_data *view, mesh_region *region, int16_t model_index, int16_t permutation_index,
    fixed_fraction transparency)
{
    model_data *model = get_model(model_index);
    if (!model) return;
    model_definition *definition = get_model_definition(model->type);
    if (!definition || definition->model_permutation_count <= 0) return;
    geometry_definition *geometry = get_geometry_definition(definition->geometry_index);
    const model_permutation_data *permutations = get_model_permutations(definition);
    if (!geometry || !permutations) return;
    // The remainder keeps the sign of the dividend, so negative indices are lifted back into
    // range: with 3 permutations, -1 becomes 2 and 4 becomes 1.
    int32_t p = permutation_index % definition->model_permutation_count;
    if (p < 0) p += definition->model_permutation_count;
    const model_permutation_data &permutation = permutations[p];

    // The geometry's materials are shared: each draw sets them up for its own permutation and frame.
    auto *materials = const_cast<geometry_material *>(get_geometry_materials(geometry));
    for (int16_t m = 0; materials && m < geometry->material_count; ++m) {
        geometry_material &material = materials[m];
        if (material.sequence_index == NONE) {
            // A material without a colour table makes the geometry step skip its surfaces.
            material.color_table_index = NONE;
            continue;
        }
        material.collection_index = permutation.collection_index;
        material.color_table_index = permutation.color_table_index;
        // Cleared first, because the materials still hold the previous draw's bitmap. Every early
        // exit below then leaves the material undrawn instead of showing a stale image.
        material.bitmap_index = NONE;
        // 255 means that this permutation does not show the material; materials from the 33rd on
        // are treated the same way.
        int16_t view_index = m < 32 ? permutation.permutations[m] : 255;
        sequence_data *sequence = view_index == 255 ? nullptr
                                                    : get_sequence(material.collection_index, material.sequence_index);
        if (!sequence) continue;
        // Adding the model index and the material number staggers the animation, so neighbours do
        // not all change frame on the same tick. Model 5, tick 100, material 1 at 4 ticks a frame
        // gives 106 / 4 = 26. The lower bound of 1 prevents a division by zero.
        int32_t frame = (model_index + view->tick_count + m) / std::max<int32_t>(1, sequence->ticks_per_frame);
        int16_t bitmap_index = get_sequence_bitmap_index(material.collection_index, material.sequence_index, view_index,
            frame);
        bitmap_data *bitmap = bitmap_index == NONE ? nullptr : get_bitmap(material.collection_index, bitmap_index);
        // Only bitmaps flagged as power of two are accepted; with others the material stays
        // undrawn.
        if (bitmap && (bitmap->flags & _power_of_two_flag)) material.bitmap_index = bitmap_index;
    }

    render_geometry(view, region, model_index, geometry, &model->location, &model->up_vector, &model->forward_vector,
        &model->scale_vector, false, transparency);
    // The reflection reuses the materials set up above, so it has to follow before another
    // permutation is prepared.
    if (!(view->flags & _render_view_omit_reflections_flag) && (model->flags & _model_has_reflection_flag)) {
        const media_definition *media = map_media_definition();
        fixed_fraction r = media ? media->reflection_transparency : 0;
        render_geometry(view, region, model_index, geometry, &model->location, &model->up_vector,
            &model->forward_vector, &model->scale_vector, true, reflected_model_transparency(transparency, r));
    }
}

// Works in passes: transform the vertices, choose and build the triangles, settle their depths,
// then hand them over. Nothing reaches the surface list before the last pass, so a triangle can
// still be dropped or moved until then.
void render_geometry(view_data *view, mesh_region *region, int16_t model_index, geometry_definition *geometry,
    const world_point3d *origin, const world_vector3d *up, const world_vector3d *rotation, const world_vector3d *scale,
    bool reflection, fixed_fraction transparency)
{
    if (!vassert_true(view, "view")
            || !vassert_true(view->main_surface_list, "view->main_surface_list")
                || !vassert_true(geometry, "geometry") || !region || !region->spans) {
        return;
    }
    // The counts are clamped to the scratch arrays' sizes; the index tests below use the clamped
    // values.
    int32_t vertex_count = std::clamp<int32_t>(geometry->vertex_count, 0, MAXIMUM_VERTICES_PER_GEOMETRY);
    int32_t surface_count = std::clamp<int32_t>(geometry->surface_count, 0, MAXIMUM_SURFACES_PER_GEOMETRY);
    std::fill_n(models.geometry_vertex_translation_table, vertex_count, nullptr);
    std::fill_n(models.surfaces_to_render, surface_count, nullptr);
    matrix3x3 to_world, to_geometry;
    get_geometry_matrices(rotation, up, scale, &to_world, &to_geometry);
    const media_definition *media = reflection ? map_media_definition() : nullptr;
    const geometry_vertex *vertices = get_geometry_vertices(geometry);
    geometry_surface *surfaces = get_geometry_surfaces(geometry);
    const geometry_material *materials = get_geometry_materials(geometry);
    if (!vertices || !surfaces || !materials) return;

    // Each vertex once: into the world, mirrored in the media for a reflection, then into viewer space.
    for (int32_t v = 0; v < vertex_count; ++v) {
        world_point3d world;
        transform_geometry_point_to_world(origin, &geometry->center, &vertices[v].p, &to_world, &world);
        if (reflection) {
            // The height is read under each vertex, and the side is noted before z is overwritten.
            // With media at 100, a vertex at 350 is mirrored to -150.
            int32_t h = media_height_under(world.x, world.y);
            bool above = world.z > h;
            world.z = 2 * h - world.z;
            // Only points that stood above the media ripple; submerged ones are mirrored without
            // wobble.
            if (above && media) {
                // Vertices in the same cell share a phase and move together, while the factors
                // shift it from cell to cell. Cell (2, 3) at tick 10 gives 754 + 633 + 10 = 1397.
                int32_t phase = (world.x >> 9) * 377 + (world.y >> 9) * 211 + view->tick_count;
                world.x += media_wobble(media->wobble_magnitude.i, media->wobble_phase_multiplier.i, phase);
                world.y += media_wobble(media->wobble_magnitude.j, media->wobble_phase_multiplier.j, phase);
                world.z += media_wobble(media->wobble_magnitude.k, media->wobble_phase_multiplier.k, phase);
            }
        }
        cached_vertex &cached = models.transformed_vertices[v];
        transform_world_point_to_viewer_space(view, &world, &cached.view, false);
        // Viewer space looks down negative z, so points in front have negative depths.
        cached.in_visible_region = cached.view.z < -MINIMUM_VIEW_DISTANCE
            && cell_in_region(region, world.x >> WORLD_FRACTIONAL_BITS, world.y >> WORLD_FRACTIONAL_BITS);
    }

    world_point3d viewer = view->location.position;
    // The surface planes are not mirrored, so the viewer is: a mirrored surface faces the real
    // viewer when the original faces the mirrored one.
    if (reflection) viewer.z = 2 * media_height_under(viewer.x, viewer.y) - viewer.z;
    world_point3d viewer_in_geometry;
    transform_world_point_to_geometry(origin, &geometry->center, &viewer, &to_geometry, &viewer_in_geometry);

    bool any_transparent = false;
    for (int32_t s = 0; s < surface_count; ++s) {
        geometry_surface &surface = surfaces[s];
        if (surface.material_index < 0 || surface.material_index >= geometry->material_count) continue;
        const geometry_material &material = materials[surface.material_index];
        if (material.color_table_index == NONE || material.bitmap_index == NONE) continue;
        bool no_cull = surface.flags & _geometry_surface_no_backface_cull_flag;
        // A viewer exactly in the plane counts as behind, so edge-on surfaces are culled unless
        // they are two-sided.
        bool behind = point_in_plane_test(&surface.normal, surface.d, &viewer_in_geometry) <= 0;
        if (behind && !no_cull) continue;
        bool visible = false;
        for (const geometry_corner &corner : surface.corners) {
            if (corner.vertex_index >= 0 && corner.vertex_index < vertex_count)
                visible = visible || models.transformed_vertices[corner.vertex_index].in_visible_region;
        }
        if (!visible) continue;
        if (no_cull) {
            // Written into the shared geometry, so the flag must be both set and cleared here, or
            // the side seen in an earlier draw would remain. The winding choice below reads it.
            surface.flags = behind ? uint16_t(surface.flags | _geometry_surface_negative_flag)
                                   : uint16_t(surface.flags & ~_geometry_surface_negative_flag);
        }
        // The visibility test passes with one good corner; all three must be in range before they
        // index the vertex tables.
        bool corners_valid = std::all_of(std::begin(surface.corners), std::end(surface.corners),
            [&](const geometry_corner &c) { return c.vertex_index >= 0 && c.vertex_index < vertex_count; });
        if (!corners_valid) continue;

        render_model_triangle *triangle = render_new<render_model_triangle>();
        *triangle = {};
        set_surface_kind(&triangle->header, _surface_type_triangle, _surface_subtype_model_triangle);
        triangle->model_index = uint16_t(model_index);
        triangle->triangle_index = uint16_t(s);
        triangle->bitmap_identifier = make_bitmap_identifier(material.collection_index, material.bitmap_index,
            material.color_table_index, reflection ? _shading_table_reflection : 0);
        uint16_t flags = 0;
        if (reflection && !(view->flags & _render_view_omit_media_flag)) flags |= _surface_reflection_flag;
        // The stronger of the model's and the surface's own transparency wins; they are not
        // combined.
        fixed_fraction t = std::max(transparency, surface.transparency);
        triangle->header.transparency = t;
        bitmap_data *bitmap = get_bitmap(material.collection_index, material.bitmap_index);
        constexpr int16_t transparency_encodings = 0x16;
        if (t || (surface.flags & _geometry_surface_is_transparent_flag)
            || (bitmap && (bitmap->flags & transparency_encodings))) {
            flags |= _surface_transparent_flag;
        }
        // Seen from behind and reflected both reverse the winding; together they cancel.
        bool reversed = (no_cull && (surface.flags & _geometry_surface_negative_flag)) != reflection;
        world_distance nearest = INT32_MIN, farthest = INT32_MAX;
        for (int k = 0; k < VERTICES_PER_TRIANGLE; ++k) {
            // Reversed triangles take their corners as 2, 1, 0.
            const geometry_corner &corner = surface.corners[reversed ? 2 - k : k];
            int16_t v = corner.vertex_index;
            render_vertex *&shared = models.geometry_vertex_translation_table[v];
            if (!shared) {
                shared = render_new<render_vertex>();
                *shared = {};
                shared->mesh_vertex = {v, 0};
                shared->p = models.transformed_vertices[v].view;
            }
            triangle->corners[k].vertex = shared;
            // The geometry's corners hold the two texture coordinates in the opposite order, hence
            // the swapped indices.
            triangle->corners[k].interpolants[_texture_u] = corner.interpolants[1];
            triangle->corners[k].interpolants[_texture_v] = corner.interpolants[0];
            // Depths are negative in front of the viewer, so the greatest z is the nearest.
            nearest = std::max(nearest, shared->p.z);
            farthest = std::min(farthest, shared->p.z);
        }
        bool closest = surface.flags & _geometry_surface_uses_closest_z_flag;
        world_distance z = closest ? nearest : farthest;
        // Subtracting pushes the sorting depth away from the viewer, and both offsets can apply: a
        // nearest corner at -2000 ends at -2896.
        if (surface.flags & _geometry_surface_under_mesh_flag) z -= 512;
        if (closest && (surface.flags & _geometry_surface_mesh_aligned_closest_z_flag)) z -= 384;
        if (surface.flags & _geometry_surface_reflective_flag) {
            // Reflective surfaces appear only in the upright draw, marked as media; the reflection
            // leaves them out.
            if (reflection) continue;
            flags |= _surface_media_flag;
        }
        // Depths at or behind the viewer are rejected. The triangle is not yet in the table, so it
        // is simply left behind and does not count towards any_transparent.
        if (z >= 0) continue;
        triangle->header.z = z;
        triangle->header.flags = flags;
        if (flags & _surface_transparent_flag) any_transparent = true;
        models.surfaces_to_render[s] = triangle;
    }

    // A surface drawn after others lies in front of the nearest of them.
    const int16_t *dependencies = get_geometry_dependency_list(geometry);
    for (int32_t s = 0; s < surface_count; ++s) {
        render_model_triangle *triangle = models.surfaces_to_render[s];
        int16_t index = surfaces[s].dependency_table_index;
        if (!triangle || index == NONE) continue;
        if (!vassert_true(dependencies, "geometry->dependency_list")
                || !vassert_true(index >= 0 && index < geometry->dependency_count,
                "index>=0 && index<geometry->dependency_count")) {
            continue;
        }
        // Each list is a run of surface numbers in the shared table that ends with NONE; the bound
        // is checked again at each step in case the terminator is absent.
        for (;; ++index) {
            if (!vassert_true(index < geometry->dependency_count, "index<geometry->dependency_count")) break;
            int16_t before = dependencies[index];
            if (before == NONE) break;
            if (!vassert_true(before >= 0 && before < geometry->surface_count,
                    "must_be_before_surface_index>=0 && must_be_before_surface_index<geometry->surface_count")) {
                break;
            }
            render_model_triangle *earlier = before < surface_count ? models.surfaces_to_render[before] : nullptr;
            // Raises the depth just past the earlier surface: -1200 against an earlier -1000
            // becomes -999. Surfaces that were not built impose nothing.
            if (earlier && earlier->header.z >= triangle->header.z) triangle->header.z = earlier->header.z + 1;
        }
    }

    for (int32_t s = 0; s < surface_count; ++s) {
        render_model_triangle *triangle = models.surfaces_to_render[s];
        if (!triangle) continue;
        // With this switch on, one transparent triangle marks all of this draw's triangles
        // transparent, so that they are treated alike; their transparency values stay as they
        // were.
        if (whole_model_transparent_hack_required && any_transparent)
            triangle->header.flags |= _surface_transparent_flag;
        // Added only now, when the depth and flags are final.
        add_surface_to_surface_list(view, &triangle->header);
    }
}

} // namespace vesk
