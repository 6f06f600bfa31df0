// model_writer.cpp: geometries ('geom') and models ('mode') for the content writer.

#include "content/model_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// Turns geometries and models held in memory into the byte layout of their tags: a fixed-size
// header followed by one data block. Both builders first set counts and offsets in the header,
// then swap copies of the records, copy them into the block at those offsets, and swap the header
// last, because its fields are read until then. The box helpers sit on top: they make the eight
// corners and twelve triangles, lay a model over the same cells and wrap both results as tags.
// Plane computation is shared, so the box orients its faces with the same routine that later fills
// the surfaces.
int32_t align_up(int32_t value, int32_t alignment)
{
    // Integer division drops the remainder, so 54 aligned to 4 gives 57 / 4 * 4 = 56, while 56
    // stays 56. Values must not be negative, as division truncates towards zero.
    return (value + alignment - 1) / alignment * alignment;
}

// Copies into space that already exists and never grows the block, so the caller must have sized
// it to hold offset plus all records. T must be plain data, since its bytes are copied raw.
template <typename T> void append_records(std::vector<byte> &block, int32_t offset, const std::vector<T> &records)
{
    // An empty vector may return a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (records.empty()) return;
    std::memcpy(block.data() + offset, records.data(), records.size() * sizeof(T));
}

std::vector<byte> header_then_block(const void *header, size_t header_size, const std::vector<byte> &block)
{
    std::vector<byte> data(header_size + block.size());
    std::memcpy(data.data(), header, header_size);
    if (!block.empty()) std::memcpy(data.data() + header_size, block.data(), block.size());
    return data;
}

} // namespace

void content_triangle_plane(const short_world_point3d &p0, const short_world_point3d &p1, const short_world_point3d &p2,
    world_vector3d *normal, int32_t *d)
{
    // (p2 − p0) × (p1 − p0): the edge tests pass inside a triangle whose corners turn clockwise about its normal.
    int64_t ax = p2.x - p0.x, ay = p2.y - p0.y, az = p2.z - p0.z;
    int64_t bx = p1.x - p0.x, by = p1.y - p0.y, bz = p1.z - p0.z;
    // 64 bits are needed here: coordinate differences reach 65535, so a single product can pass 4
    // billion.
    int64_t c[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    // The extra 1 keeps the divisions below defined when the corners lie on one line and the cross
    // product is zero.
    int64_t largest = std::max(
        {int64_t(std::llabs(c[0])), int64_t(std::llabs(c[1])), int64_t(std::llabs(c[2])), int64_t(1)});
    // Scaled into the fixed range the engine's normalisation works in, then to 16384 as one.
    fixed_vector3d v = {fixed(c[0] * (1 << 22) / largest), fixed(c[1] * (1 << 22) / largest),
        fixed(c[2] * (1 << 22) / largest)};
    // Normalising leaves 65536 as one; the shift by 2 brings that to 16384, which fits the 16-bit
    // components. The offset is then the negated plane test of p0 with offset 0, so that p0 itself
    // tests as 0 against the finished plane.
    normalize_fixed_vector3d(&v);
    *normal = {int16_t(v.i >> 2), int16_t(v.j >> 2), int16_t(v.k >> 2)};
    *d = -point_in_plane_test_short_GAMEPLAY(normal, 0, &p0);
}

std::vector<byte> build_geometry_tag_data(const content_geometry &content)
{
    geometry_definition header = {};
    header.flags = content.flags;
    header.collection_reference_tag = content.collection_reference_tag;
    // The counts are stored in 16 bits, so each list must hold at most 32767 entries.
    header.material_count = int16_t(content.materials.size());
    header.vertex_count = int16_t(content.vertices.size());
    header.surface_count = int16_t(content.triangles.size());
    header.dependency_count = int16_t(content.dependencies.size());
    header.center = content.center;
    header.collection_reference_index = NONE;

    std::vector<geometry_material> materials;
    for (const content_material &m : content.materials) {
        geometry_material material = {};
        // A name too long for the field is cut and still terminated. The record was zeroed first,
        // so the bytes after a short name are zero.
        strlcpy(material.name, m.name.c_str(), sizeof(material.name));
        material.sequence_index = m.sequence_index;
        material.collection_index = material.color_table_index = material.bitmap_index = NONE;
        materials.push_back(material);
    }
    std::vector<geometry_vertex> vertices;
    // The given bounds are the starting value. They survive when bounds_from_vertices is off, and
    // also when there are no vertices at all.
    short_world_rectangle3d bounds = content.bounds;
    for (size_t i = 0; i < content.vertices.size(); ++i) {
        const short_world_point3d &p = content.vertices[i];
        vertices.push_back({p});
        if (!content.bounds_from_vertices) continue;
        // The first vertex replaces the starting bounds completely; otherwise the default zero box
        // would pull the origin into the bounds of a shape that lies away from it.
        if (i == 0) bounds = {p, p};
        bounds.minimum_corner = {std::min(bounds.minimum_corner.x, p.x), std::min(bounds.minimum_corner.y, p.y),
            std::min(bounds.minimum_corner.z, p.z)};
        bounds.maximum_corner = {std::max(bounds.maximum_corner.x, p.x), std::max(bounds.maximum_corner.y, p.y),
            std::max(bounds.maximum_corner.z, p.z)};
    }
    header.bounds = bounds;
    std::vector<geometry_surface> surfaces;
    for (const content_triangle &t : content.triangles) {
        geometry_surface surface = {};
        surface.flags = t.flags;
        surface.material_index = t.material_index;
        short_world_point3d p[3];
        for (int k = 0; k < NUMBER_OF_CORNERS_PER_TRIANGLE; ++k) {
            surface.corners[k].vertex_index = t.vertices[k];
            surface.corners[k].interpolants[0] = t.interpolants[k][0];
            surface.corners[k].interpolants[1] = t.interpolants[k][1];
            // Every corner index must name an existing entry of content.vertices, as it is used
            // directly for the lookup.
            p[k] = content.vertices[size_t(t.vertices[k])];
        }
        // The corner order decides which way the normal points: exchanging two corners flips it.
        content_triangle_plane(p[0], p[1], p[2], &surface.normal, &surface.d);
        surface.bounds = {{std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y}),
                              std::min({p[0].z, p[1].z, p[2].z})},
            {std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y}),
                std::max({p[0].z, p[1].z, p[2].z})}};
        // Links and table index are set to NONE explicitly, because the zeroed record would
        // otherwise read as a reference to entry 0.
        surface.next_negative_surface_index = surface.next_parallel_surface_index =
            surface.next_positive_surface_index = NONE;
        surface.dependency_table_index = NONE;
        surfaces.push_back(surface);
    }

    // Section offsets count from the start of the data block, not of the tag; only data_offset
    // counts from the tag's start. Each section begins where the previous one ends, so the order
    // of these lines matters.
    header.materials_offset = 0;
    header.materials_size = int32_t(materials.size() * sizeof(geometry_material));
    header.vertices_offset = header.materials_size;
    header.vertices_size = int32_t(vertices.size() * sizeof(geometry_vertex));
    // The vertex section can end off a 4-byte boundary, so the surfaces may start after a few
    // padding bytes.
    header.surfaces_offset = align_up(header.vertices_offset + header.vertices_size, 4);
    header.surfaces_size = int32_t(surfaces.size() * sizeof(geometry_surface));
    header.dependency_list_offset = header.surfaces_offset + header.surfaces_size;
    header.dependency_size = int32_t(content.dependencies.size() * 2);
    header.data_offset = GEOMETRY_DEFINITION_SIZE;
    // The dependency list is the last section, so its end is the length of the whole block.
    header.data_size = header.dependency_list_offset + header.dependency_size;

    byte_swap_data("geometry material", materials.data(), int32_t(sizeof(geometry_material)), int32_t(materials.size()),
        geometry_material_bs_data);
    byte_swap_data("geometry vertex", vertices.data(), int32_t(sizeof(geometry_vertex)), int32_t(vertices.size()),
        geometry_vertex_bs_data);
    byte_swap_data("geometry surface", surfaces.data(), int32_t(sizeof(geometry_surface)), int32_t(surfaces.size()),
        geometry_surface_bs_data);
    // Swapping works in place and the content is const, so a copy is swapped. The records above
    // were built locally and need none.
    std::vector<int16_t> dependencies = content.dependencies;
    if (!dependencies.empty()) {
        byte_swap_memory("geometry dependency list", dependencies.data(), int32_t(dependencies.size()), _2byte);
    }
    // The block starts zeroed, which leaves any padding before the surfaces as zeros.
    std::vector<byte> block(size_t(header.data_size));
    append_records(block, header.materials_offset, materials);
    append_records(block, header.vertices_offset, vertices);
    append_records(block, header.surfaces_offset, surfaces);
    append_records(block, header.dependency_list_offset, dependencies);
    // Must come after the last use of the header's offsets and sizes, which are unusable as
    // numbers once swapped. The block begins at sizeof(header), so that has to equal the
    // GEOMETRY_DEFINITION_SIZE stored in data_offset.
    byte_swap_data("geometry definition", &header, GEOMETRY_DEFINITION_SIZE, 1, geometry_definition_bs_data);
    return header_then_block(&header, sizeof(header), block);
}

// Follows the same steps as the geometry builder, with three sections: vertex flags, permutations,
// cells. No alignment step is used between them. Empty lists give sections of size 0 that share
// their offset with the next one.
std::vector<byte> build_model_tag_data(const content_model &content)
{
    model_definition header = {};
    header.geometry_tag = content.geometry_tag;
    header.geometry_index = NONE;
    header.model_geometry_vertex_count = int16_t(content.vertex_flags.size());
    header.model_permutation_count = int16_t(content.permutations.size());
    header.model_cell_count = int16_t(content.cells.size());
    header.model_geometry_vertex_offset = 0;
    header.model_geometry_vertex_size = int32_t(content.vertex_flags.size() * 4);
    header.model_permutations_offset = header.model_geometry_vertex_size;
    header.model_permutations_size = int32_t(content.permutations.size() * sizeof(model_permutation_data));
    header.model_cell_offset = header.model_permutations_offset + header.model_permutations_size;
    header.model_cell_size = int32_t(content.cells.size() * sizeof(model_mesh_cell_data));
    header.data_offset = MODEL_DEFINITION_SIZE;
    header.data_size = header.model_cell_offset + header.model_cell_size;

    // Copies, because the swaps below overwrite their input and the caller's content must stay in
    // native order.
    std::vector<uint32_t> flags = content.vertex_flags;
    std::vector<model_permutation_data> permutations = content.permutations;
    std::vector<model_mesh_cell_data> cells = content.cells;
    if (!flags.empty()) byte_swap_memory("model vertex flags", flags.data(), int32_t(flags.size()), _4byte);
    byte_swap_data("model premutation", permutations.data(), int32_t(sizeof(model_permutation_data)),
        int32_t(permutations.size()), model_permutation_bs_data);
    byte_swap_data("model cell", cells.data(), int32_t(sizeof(model_mesh_cell_data)), int32_t(cells.size()),
        model_mesh_cell_bs_data);
    std::vector<byte> block(size_t(header.data_size));
    append_records(block, header.model_geometry_vertex_offset, flags);
    append_records(block, header.model_permutations_offset, permutations);
    append_records(block, header.model_cell_offset, cells);
    // Swapped only after the block has been sized and filled from the header's native values.
    byte_swap_data("model definition", &header, MODEL_DEFINITION_SIZE, 1, model_definition_bs_data);
    return header_then_block(&header, sizeof(header), block);
}

content_tag make_geometry_tag(tag subgroup_tag, const char *name, const content_geometry &geometry)
{
    return make_content_tag(GEOMETRY_GROUP_TAG, subgroup_tag, name, build_geometry_tag_data(geometry));
}

content_tag make_model_tag(tag subgroup_tag, const char *name, const content_model &model)
{
    return make_content_tag(MODEL_GROUP_TAG, subgroup_tag, name, build_model_tag_data(model));
}

content_geometry content_box_geometry(int16_t cells_x, int16_t cells_y, int16_t z, file_tag collection_reference_tag)
{
    content_geometry geometry;
    geometry.collection_reference_tag = collection_reference_tag;
    // The sizes are 16-bit: at 512 units a cell, 63 cells give 32256, the largest whole number of
    // cells that fits.
    int16_t size[3] = {int16_t(cells_x * WORLD_ONE), int16_t(cells_y * WORLD_ONE), z};
    // The bits of v choose the corner: bit 0 is far x, bit 1 far y, bit 2 far z. Corner 5 (binary
    // 101) is therefore (size x, 0, z).
    for (int16_t v = 0; v < 8; ++v) {
        geometry.vertices.push_back(
            {int16_t((v & 1) ? size[0] : 0), int16_t((v & 2) ? size[1] : 0), int16_t((v & 4) ? size[2] : 0)});
    }
    // Each row walks around its face's edge, so neighbouring entries are neighbouring corners. The
    // turning direction is not uniform here; the plane test below settles it.
    const int16_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const int32_t middle[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
    // Each face shows its material's bitmap once, corner by corner around the face.
    const fixed_fraction face_uv[4][2] = {{0, 0}, {0xFFFF, 0}, {0xFFFF, 0xFFFF}, {0, 0xFFFF}};
    for (const auto &quad : quads) {
        // Splits the face into a fan from its first corner: half 0 takes corners 0, 1, 2 and half
        // 1 takes 0, 2, 3.
        for (int half = 0; half < 2; ++half) {
            content_triangle t = {{quad[0], quad[half + 1], quad[half + 2]}};
            const int corners[3] = {0, half + 1, half + 2};
            for (int k = 0; k < 3; ++k) {
                t.interpolants[k][0] = face_uv[corners[k]][0];
                t.interpolants[k][1] = face_uv[corners[k]][1];
            }
            world_vector3d normal;
            int32_t d;
            const auto &p = geometry.vertices;
            content_triangle_plane(p[size_t(t.vertices[0])], p[size_t(t.vertices[1])], p[size_t(t.vertices[2])],
                &normal, &d);
            // Outward: the box's middle lies behind every face.
            short_world_point3d centre = {int16_t(middle[0]), int16_t(middle[1]), int16_t(middle[2])};
            // A positive result puts the middle in front of the face, so the normal points inward.
            // The bottom {0, 1, 3, 2} already faces down and stays; the top {4, 5, 7, 6} also
            // comes out facing down and is turned.
            if (point_in_plane_test_short_GAMEPLAY(&normal, d, &centre) > 0) {
                // Exchanging two corners reverses the normal. The interpolants move with them, so
                // each corner keeps its place in the bitmap.
                std::swap(t.vertices[1], t.vertices[2]);
                std::swap(t.interpolants[1], t.interpolants[2]);
            }
            geometry.triangles.push_back(t);
        }
    }
    return geometry;
}

content_model content_model_over_cells(file_tag geometry_tag, int16_t cells_x, int16_t cells_y, uint16_t cell_flags)
{
    content_model model;
    model.geometry_tag = geometry_tag;
    for (int16_t y = 0; y < cells_y; ++y) {
        // Cells are stored row by row: x runs fastest, then y.
        for (int16_t x = 0; x < cells_x; ++x) model.cells.push_back({x, y, cell_flags, 0});
    }
    // One permutation is added, which make_box_model_tags relies on when it writes to entry 0.
    // Vertex flags stay empty, so the header counts none.
    model.permutations.push_back(content_model_permutation(0));
    return model;
}

model_permutation_data content_model_permutation(int16_t collection_reference_permutation)
{
    model_permutation_data permutation = {};
    permutation.collection_reference_permutation = collection_reference_permutation;
    // Setting every byte to 255 leaves all entries with all bits set, not zero, since 0 is a real
    // choice of view. Callers fill in the entries they use.
    std::memset(permutation.permutations, 255, sizeof(permutation.permutations));
    permutation.collection_index = permutation.color_table_index = NONE;
    return permutation;
}

std::vector<content_tag> make_box_model_tags(tag subgroup_tag, const char *name, int16_t cells_x, int16_t cells_y,
    int16_t z, file_tag collection_reference_tag, const content_material &material, uint16_t cell_flags)
{
    content_geometry geometry = content_box_geometry(cells_x, cells_y, z, collection_reference_tag);
    // Replaces the default material. The box's triangles keep material index 0, so this one
    // material covers all faces.
    geometry.materials = {material};
    // Geometry and model share the same subgroup tag: it is passed here as the model's reference
    // to its geometry and used again for both tags below.
    content_model model = content_model_over_cells(subgroup_tag, cells_x, cells_y, cell_flags);
    model.permutations[0].permutations[0] = 0;
    return {make_geometry_tag(subgroup_tag, name, geometry), make_model_tag(subgroup_tag, name, model)};
}

} // namespace vesk
