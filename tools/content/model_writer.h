// model_writer.h: geometries ('geom') and models ('mode') built in memory, with each triangle's plane computed by
// the engine's own vector routines, laid out and byte-swapped as the engine reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "world/geometry.h"
#include "world/models.h"

namespace vesk {

struct content_triangle {
    int16_t vertices[NUMBER_OF_CORNERS_PER_TRIANGLE]; // clockwise seen from the normal's side, as the engine tests them
    int16_t material_index = 0;
    uint16_t flags = 0;
    fixed_fraction interpolants[NUMBER_OF_CORNERS_PER_TRIANGLE][NUMBER_OF_GEOMETRY_CORNER_INTERPOLANTS] = {};
};

struct content_material {
    std::string name;
    int16_t sequence_index = NONE;
};

struct content_geometry {
    uint32_t flags = 0;
    file_tag collection_reference_tag = tag(NONE);
    short_world_point3d center = {0, 0, 0};
    std::vector<short_world_point3d> vertices;
    std::vector<content_triangle> triangles;
    std::vector<content_material> materials = {{"default", NONE}};
    std::vector<int16_t> dependencies;
    bool bounds_from_vertices = true; // else bounds below
    short_world_rectangle3d bounds = {};
};

struct content_model {
    file_tag geometry_tag = tag(NONE);
    std::vector<uint32_t> vertex_flags; // one per geometry vertex, or fewer
    std::vector<model_permutation_data> permutations;
    std::vector<model_mesh_cell_data> cells;
};

// The unit normal (16384 as one) and plane offset of a triangle: normal · p + d is 0 on its plane.
void content_triangle_plane(const short_world_point3d &p0, const short_world_point3d &p1, const short_world_point3d &p2,
    world_vector3d *normal, int32_t *d);

// The tag data: the header, then the data block (big-endian).
std::vector<byte> build_geometry_tag_data(const content_geometry &geometry);
std::vector<byte> build_model_tag_data(const content_model &model);
content_tag make_geometry_tag(tag subgroup_tag, const char *name, const content_geometry &geometry);
content_tag make_model_tag(tag subgroup_tag, const char *name, const content_model &model);

// A box of whole cells from (0, 0, 0) to (x·512, y·512, z), outward normals, twelve triangles; center at the origin.
content_geometry content_box_geometry(int16_t cells_x, int16_t cells_y, int16_t z, file_tag collection_reference_tag);
// A model over a geometry of cells_x × cells_y cells, each cell with the given flags.
content_model content_model_over_cells(file_tag geometry_tag, int16_t cells_x, int16_t cells_y, uint16_t cell_flags);
model_permutation_data content_model_permutation(int16_t collection_reference_permutation);
// The geometry and model tags of a box over whole cells faced with one material, showing view 0 of its sequence.
std::vector<content_tag> make_box_model_tags(tag subgroup_tag, const char *name, int16_t cells_x, int16_t cells_y,
    int16_t z, file_tag collection_reference_tag, const content_material &material, uint16_t cell_flags);

} // namespace vesk
