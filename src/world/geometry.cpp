// geometry.cpp: geometry definitions ('geom'): loading and checking the data block, and the transforms between
// geometry space and the world.

#include "world/geometry.h"

#include <cstdlib>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"

namespace vesk {

namespace {

// The stored header keeps 32-bit words where the arrays' addresses go, so the addresses live here, by slot.
struct geometry_arrays {
    // The one allocation of the slot, owned here. The four pointers below point into it, so they
    // are never freed by themselves and die with it.
    byte *data;
    geometry_material *materials;
    geometry_vertex *vertices;
    geometry_surface *surfaces;
    int16_t *dependency_list;
};

// Indexed by the definition's slot in geometry_definitions, so a definition and its arrays share
// one index.
struct geometry_globals_data {
    geometry_arrays arrays[MAXIMUM_GEOMETRIES_PER_MAP];
};

// Static storage starts zeroed, so a slot that was never loaded holds null pointers, and freeing
// its block does nothing.
geometry_globals_data geometry_globals;

// Recovers the slot from the definition's address. An offset of 2 * GEOMETRY_DEFINITION_SIZE gives
// slot 2; four bytes more points inside a record and gives NONE, as does null or an address
// outside the table.
int16_t geometry_slot(const geometry_definition *definition)
{
    if (!definition || !geometry_definitions.definitions) return NONE;
    ptrdiff_t offset = reinterpret_cast<const byte *>(definition) - geometry_definitions.definitions;
    if (offset < 0 || offset % GEOMETRY_DEFINITION_SIZE != 0) return NONE;
    ptrdiff_t slot = offset / GEOMETRY_DEFINITION_SIZE;
    return slot < MAXIMUM_GEOMETRIES_PER_MAP ? int16_t(slot) : int16_t(NONE);
}

// Works only for a pointer into the definition table. A copy of a definition kept elsewhere has no
// slot and gets nullptr.
geometry_arrays *arrays_of(const geometry_definition *definition)
{
    int16_t slot = geometry_slot(definition);
    return slot == NONE ? nullptr : &geometry_globals.arrays[slot];
}

// Expects surfaces in native byte order and counts already limited by geometry_layout_is_valid.
// Zero surfaces pass.
bool corners_and_materials_are_valid(const geometry_definition *definition, const geometry_surface *surfaces)
{
    for (int16_t i = 0; i < definition->surface_count; ++i) {
        const geometry_surface &surface = surfaces[i];
        if (surface.material_index < 0 || surface.material_index >= definition->material_count) return false;
        for (const geometry_corner &corner : surface.corners) {
            // vertex_index is signed, so a negative value has to be refused as well as one past
            // the end.
            if (corner.vertex_index < 0 || corner.vertex_index >= definition->vertex_count) return false;
        }
    }
    return true;
}

} // namespace

// The initializers are positional. The size given here is also the stride geometry_slot divides
// by, so the two have to stay the same.
definition_globals geometry_definitions = {"geometry", GEOMETRY_GROUP_TAG, GEOMETRY_VERSION_NUMBER,
    MAXIMUM_GEOMETRIES_PER_MAP, GEOMETRY_DEFINITION_SIZE, geometry_definition_dependencies,
    postprocess_geometry_definition, convert_geometry_definition, nullptr, geometry_definition_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// Checks one array inside a data block. With count 3, record_size 6, size 18 and offset 4, the
// array ends at 22 and fits a block of 22 bytes but not one of 21. An empty array may start right
// at the block's end.
bool data_block_array_is_valid(int32_t offset, int32_t size, int32_t count, int32_t record_size, int32_t alignment,
    int32_t block_size)
{
    if (count < 0 || offset < 0 || size < 0) return false;
    // The product is taken in 64 bits, because a large count could overflow 32 bits and happen to
    // match size.
    if (int64_t(size) != int64_t(count) * record_size) return false;
    // Records are read in place, so each array starts on its fields' alignment.
    if (offset % alignment != 0) return false;
    return int64_t(offset) + size <= block_size;
}

bool data_block_is_inside_tag(int32_t data_offset, int32_t data_size, int32_t tag_size)
{
    // The sum is widened for the same reason: an offset near the 32-bit limit plus a small size
    // must not wrap to a negative end that passes.
    return data_offset >= 0 && data_size >= 0 && int64_t(data_offset) + data_size <= tag_size;
}

// Returns a block from malloc that the caller has to free, or nullptr after reporting the error.
byte *read_tag_data_block(int32_t tag_index, int32_t data_offset, int32_t data_size, boolean read_ahead,
    const char *kind, const char *name)
{
    // An empty block still gets one byte, since malloc(0) may return null and would look like a
    // failed allocation.
    byte *data = static_cast<byte *>(malloc(size_t(data_size > 0 ? data_size : 1)));
    if (!data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "allocation failed for data from %s %s.", kind, name);
        return nullptr;
    }
    // An empty block counts as read without touching the tag file.
    bool read = data_size == 0
        || (read_ahead ? tag_file_read_ahead(tag_index, data_offset, data_size, data)
                       : tag_file_read(tag_index, data_offset, data_size, data));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read data from %s %s.", kind, name);
        free(data);
        return nullptr;
    }
    return data;
}

// Has to pass before any pointer is formed from the header's offsets. It looks only at the header;
// the indices stored in the records are checked later by corners_and_materials_are_valid.
bool geometry_layout_is_valid(const geometry_definition *definition, int32_t tag_size)
{
    const geometry_definition &g = *definition;
    if (!data_block_is_inside_tag(g.data_offset, g.data_size, tag_size)) return false;
    // Only the upper limits are tested here; negative counts are refused by
    // data_block_array_is_valid below.
    if (g.material_count > MAXIMUM_MATERIALS_PER_GEOMETRY || g.surface_count > MAXIMUM_SURFACES_PER_GEOMETRY
        || g.vertex_count > MAXIMUM_VERTICES_PER_GEOMETRY) {
        return false;
    }
    bool arrays = data_block_array_is_valid(g.materials_offset, g.materials_size, g.material_count,
                      int32_t(sizeof(geometry_material)), 4, g.data_size)
        && data_block_array_is_valid(g.vertices_offset, g.vertices_size, g.vertex_count,
            int32_t(sizeof(geometry_vertex)), 2, g.data_size)
        && data_block_array_is_valid(g.surfaces_offset, g.surfaces_size, g.surface_count,
            int32_t(sizeof(geometry_surface)), 4, g.data_size);
    if (!arrays) return false;
    // With no dependencies the list's offset and size are ignored, which is sound because
    // postprocessing then leaves the list pointer null.
    return g.dependency_count == 0
        || data_block_array_is_valid(g.dependency_list_offset, g.dependency_size, g.dependency_count, 2, 2,
            g.data_size);
}

// Refuses every conversion and leaves its arguments untouched.
bool convert_geometry_definition(definition_globals *, int32_t, int32_t, const void *, void *)
{
    return false;
}

void geometry_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    // The report gets the address of the definition's own index field, the same field that
    // postprocess_geometry_definition fills from the tag.
    auto *definition = static_cast<geometry_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag,
        &definition->collection_reference_index, 0);
}

// Reads the raw block into the definition's slot, without byte swapping and without setting the
// typed pointers; postprocess_geometry_definition does both. On success only arrays->data is set.
bool load_geometry_data(int32_t tag_index, geometry_definition *definition, boolean read_ahead)
{
    geometry_arrays *arrays = arrays_of(definition);
    if (!arrays) return false;
    int16_t slot = geometry_slot(definition);
    const char *name = get_definition_name(&geometry_definitions, slot);
    if (!geometry_layout_is_valid(definition, tag_file_get_header_data_size(tag_index))) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "data of geometry %s is not laid out as its header says.", name);
        return false;
    }
    // The old block goes only after the new header has passed. Clearing the whole slot next also
    // drops the typed pointers into the freed block, so a failed read leaves nulls behind and not
    // dangling pointers.
    free(arrays->data);
    *arrays = {};
    arrays->data = read_tag_data_block(tag_index, definition->data_offset, definition->data_size, read_ahead,
        "geometry", name);
    return arrays->data != nullptr;
}

// Turns a loaded block into usable arrays. The order matters: layout check, pointers, byte swap,
// then the index check that reads the swapped values.
bool postprocess_geometry_definition(definition_globals *definitions, int16_t index, int32_t tag_index, void *data)
{
    auto *definition = static_cast<geometry_definition *>(data);
    geometry_arrays *arrays = arrays_of(definition);
    if (!arrays) return false;
    const char *name = get_definition_name(definitions, index);
    // 1. The block, unless the preload fetched it.
    bool fetched = (definitions->flags[index] & _definition_fetched_flag) && arrays->data;
    // A block is reused only if the fetched flag is set and the slot really holds data; otherwise
    // it is read now, without read-ahead.
    if (!fetched && !load_geometry_data(tag_index, definition, false)) return false;
    // A fetched block skips load_geometry_data and its check, so the header is tested here before
    // its offsets are used on the block.
    if (!geometry_layout_is_valid(definition, tag_file_get_header_data_size(tag_index))) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "data of geometry %s is not laid out as its header says.", name);
        return false;
    }
    // 2.
    byte *block = arrays->data;
    // The arrays are used in place, which is why the layout check insists on alignment and why
    // these pointers last only as long as the block.
    arrays->materials = reinterpret_cast<geometry_material *>(block + definition->materials_offset);
    arrays->vertices = reinterpret_cast<geometry_vertex *>(block + definition->vertices_offset);
    arrays->surfaces = reinterpret_cast<geometry_surface *>(block + definition->surfaces_offset);
    // 3.
    definition->collection_reference_index = try_definition_tag_to_index(&collection_reference_definitions,
        definition->collection_reference_tag, true, false);
    if (definition->collection_reference_index == NONE) {
        error_message(_error_unknown, __FILE__, __LINE__, "unable to get collection reference '%s' for geometry %s.",
            tag_to_string(definition->collection_reference_tag), name);
        return false;
    }
    // 4.
    arrays->dependency_list = definition->dependency_count != 0
        ? reinterpret_cast<int16_t *>(block + definition->dependency_list_offset)
        : nullptr;
    // 5.
    byte_swap_data("geometry material", arrays->materials, int32_t(sizeof(geometry_material)),
        definition->material_count, geometry_material_bs_data);
    // Swapping is done in place, so it must happen exactly once for each block read.
    byte_swap_data("geometry vertex", arrays->vertices, int32_t(sizeof(geometry_vertex)), definition->vertex_count,
        geometry_vertex_bs_data);
    byte_swap_data("geometry surface", arrays->surfaces, int32_t(sizeof(geometry_surface)), definition->surface_count,
        geometry_surface_bs_data);
    // The pointer is null when dependency_count is 0.
    if (arrays->dependency_list) {
        byte_swap_memory("geometry dependency list", arrays->dependency_list, definition->dependency_count, _2byte);
    }
    for (geometry_material *material = arrays->materials; material < arrays->materials + definition->material_count;
         ++material) {
        // Forces an end on the name, so string code stops inside the field; a name that fills the
        // field loses its last character.
        material->name[MAXIMUM_GEOMETRY_MATERIAL_NAME_LENGTH - 1] = 0;
    }
    // Must follow the swap, since the indices mean nothing in file byte order.
    if (!corners_and_materials_are_valid(definition, arrays->surfaces)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "geometry %s names a vertex or material it does not have.", name);
        // With these cleared, the accessors return nullptr for this definition. The block stays in
        // arrays->data until the next load or the map's disposal frees it.
        arrays->materials = nullptr;
        arrays->vertices = nullptr;
        arrays->surfaces = nullptr;
        arrays->dependency_list = nullptr;
        return false;
    }
    // 6.
    if (definition->flags & _geometry_definition_is_mesh_aligned_flag) {
        // Copies the definition-wide mesh alignment into each surface that uses the closest z, so
        // a surface's own flags tell both facts. Other surfaces are unchanged.
        for (int16_t i = 0; i < definition->surface_count; ++i) {
            geometry_surface &surface = arrays->surfaces[i];
            if (surface.flags & _geometry_surface_uses_closest_z_flag) {
                surface.flags |= _geometry_surface_mesh_aligned_closest_z_flag;
            }
        }
    }
    return true;
}

// Walks all slots directly, so it needs no valid definitions. Each slot is cleared after its free,
// which makes a second call harmless. Pointers obtained from the accessors below are invalid
// afterwards.
void dispose_geometry_definitions_from_old_map()
{
    for (geometry_arrays &arrays : geometry_globals.arrays) {
        free(arrays.data);
        arrays = {};
    }
    dispose_definitions_from_old_map(&geometry_definitions);
}

geometry_definition *get_geometry_definition(int16_t index)
{
    return static_cast<geometry_definition *>(try_and_get_definition(&geometry_definitions, index));
}

// Returns nullptr for a definition outside the table or one whose arrays are not set up. The array
// holds material_count entries and belongs to the slot.
const geometry_material *get_geometry_materials(const geometry_definition *definition)
{
    geometry_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->materials : nullptr;
}

const geometry_vertex *get_geometry_vertices(const geometry_definition *definition)
{
    geometry_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->vertices : nullptr;
}

// Unlike the other accessors this gives write access, and a change to a surface is seen by every
// user of the same definition.
geometry_surface *get_geometry_surfaces(const geometry_definition *definition)
{
    geometry_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->surfaces : nullptr;
}

// Null also means that the geometry has no dependencies, so callers must test it before reading
// dependency_count entries.
const int16_t *get_geometry_dependency_list(const geometry_definition *definition)
{
    geometry_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->dependency_list : nullptr;
}

// ---- matrices and transforms

void get_geometry_matrices(const world_vector3d *rotation, const world_vector3d *up, const world_vector3d *scale,
    matrix3x3 *geometry_to_world, matrix3x3 *world_to_geometry)
{
    // The rotation is built at trig scale and brought down to world scale, the scale that
    // model_kernel's final shift expects.
    downshift_trig_matrix_into_world_matrix(build_rotation_matrix3d(geometry_to_world, rotation, up));
    // Without scaling, the inverse is built straight from the angles. Otherwise the scale has to
    // go into geometry_to_world first, so that inverting it undoes both rotation and scale.
    if (scale->i == WORLD_ONE && scale->j == WORLD_ONE && scale->k == WORLD_ONE) {
        downshift_trig_matrix_into_world_matrix(build_inverse_rotation_matrix3d(world_to_geometry, rotation, up));
    } else {
        scale_matrix(geometry_to_world, scale);
        world_matrix_inverse(geometry_to_world, world_to_geometry);
    }
}

// Looks at the diagonal only: the rows of a pure rotation have unit length, so ones there leave
// the other terms at or near zero.
static bool is_identity_world_matrix(const matrix3x3 *matrix)
{
    return matrix->n[0][0] == WORLD_ONE && matrix->n[1][1] == WORLD_ONE && matrix->n[2][2] == WORLD_ONE;
}

// The row vector point − viewer times the matrix, at world scale.
static void model_kernel(int32_t out[3], const matrix3x3 *matrix, const world_point3d *viewer,
    const world_point3d *point)
{
    int32_t d[3] = {sub32(point->x, viewer->x), sub32(point->y, viewer->y), sub32(point->z, viewer->z)};
    for (int c = 0; c < 3; ++c) {
        // The three products are summed before the shift, so rounding happens once per component.
        // The shift rounds down: a sum of -1 gives -1, not 0.
        out[c] = add32(add32(mul32(matrix->n[0][c], d[0]), mul32(matrix->n[1][c], d[1])), mul32(matrix->n[2][c], d[2]))
            >> WORLD_FRACTIONAL_BITS;
    }
}

// The result is relative to viewer, which is not added back. Going through out lets result be the
// same object as point or viewer.
world_point3d *transform_model_point3d(world_point3d *result, const matrix3x3 *matrix, const world_point3d *viewer,
    const world_point3d *point)
{
    int32_t out[3];
    model_kernel(out, matrix, viewer, point);
    *result = {out[0], out[1], out[2]};
    return result;
}

// Keeps the low 16 bits of each component and does not clamp: 40000 becomes -25536.
short_world_point3d *transform_model_point3d_short_GAMEPLAY(short_world_point3d *result, const matrix3x3 *matrix,
    const world_point3d *viewer, const world_point3d *point)
{
    int32_t out[3];
    model_kernel(out, matrix, viewer, point);
    *result = {int16_t(out[0]), int16_t(out[1]), int16_t(out[2])};
    return result;
}

// Gives p relative to center, turned into world axes; the callers add the origin. An identity
// matrix skips the multiplication.
static world_point3d geometry_offset(const short_world_point3d *center, const short_world_point3d *p,
    const matrix3x3 *geometry_to_world)
{
    world_point3d offset;
    if (is_identity_world_matrix(geometry_to_world)) {
        offset = {p->x - center->x, p->y - center->y, p->z - center->z};
    } else {
        // The short points are widened because the kernel takes 32-bit points.
        world_point3d from = {center->x, center->y, center->z}, point = {p->x, p->y, p->z};
        transform_model_point3d(&offset, geometry_to_world, &from, &point);
    }
    return offset;
}

// Subtracts center, applies the matrix, then adds origin. With an identity matrix, center x 100, p
// x 150 and origin x 1000 give 1050.
void transform_geometry_point_to_world(const world_point3d *origin, const short_world_point3d *center,
    const short_world_point3d *p, const matrix3x3 *geometry_to_world, world_point3d *result)
{
    world_point3d offset = geometry_offset(center, p, geometry_to_world);
    *result = {add32(origin->x, offset.x), add32(origin->y, offset.y), add32(origin->z, offset.z)};
}

// Differs from the function above only when an offset leaves the 16-bit range: 33000 is added as
// -32536. The origin and the sum keep 32 bits.
void transform_geometry_point_to_world_short_GAMEPLAY(const world_point3d *origin, const short_world_point3d *center,
    const short_world_point3d *p, const matrix3x3 *geometry_to_world, world_point3d *result)
{
    world_point3d offset = geometry_offset(center, p, geometry_to_world);
    *result = {add32(origin->x, int16_t(offset.x)), add32(origin->y, int16_t(offset.y)),
        add32(origin->z, int16_t(offset.z))};
}

// The counterpart of geometry_offset: p relative to the world origin, turned into geometry axes,
// with center still to be added.
static world_point3d world_offset(const world_point3d *origin, const world_point3d *p,
    const matrix3x3 *world_to_geometry)
{
    world_point3d offset;
    if (is_identity_world_matrix(world_to_geometry)) {
        offset = {sub32(p->x, origin->x), sub32(p->y, origin->y), sub32(p->z, origin->z)};
    } else {
        transform_model_point3d(&offset, world_to_geometry, origin, p);
    }
    return offset;
}

// Undoes transform_geometry_point_to_world when given the inverse matrix: world x 1050 less origin
// 1000 plus center 100 gives 150 again.
void transform_world_point_to_geometry(const world_point3d *origin, const short_world_point3d *center,
    const world_point3d *p, const matrix3x3 *world_to_geometry, world_point3d *result)
{
    world_point3d offset = world_offset(origin, p, world_to_geometry);
    *result = {add32(offset.x, center->x), add32(offset.y, center->y), add32(offset.z, center->z)};
}

// Narrows twice, the offset first and then its sum with center, so the sum can wrap too: 32767
// plus 10 is stored as -32759.
void transform_world_point_to_geometry_short_GAMEPLAY(const world_point3d *origin, const short_world_point3d *center,
    const world_point3d *p, const matrix3x3 *world_to_geometry, short_world_point3d *result)
{
    world_point3d offset = world_offset(origin, p, world_to_geometry);
    *result = {int16_t(int16_t(offset.x) + center->x), int16_t(int16_t(offset.y) + center->y),
        int16_t(int16_t(offset.z) + center->z)};
}

// Turns a direction, so no origin or center takes part. It uses the same row-vector order as
// model_kernel, and each component is cut to 16 bits.
world_vector3d *rotate_model_vector(world_vector3d *result, const matrix3x3 *matrix, const world_vector3d *source)
{
    // The copy allows result and source to be the same vector; otherwise the new i would feed into
    // j and k.
    world_vector3d s = *source;
    result->i = int16_t(
        (s.i * matrix->n[0][0] + s.j * matrix->n[1][0] + s.k * matrix->n[2][0]) >> WORLD_FRACTIONAL_BITS);
    result->j = int16_t(
        (s.i * matrix->n[0][1] + s.j * matrix->n[1][1] + s.k * matrix->n[2][1]) >> WORLD_FRACTIONAL_BITS);
    result->k = int16_t(
        (s.i * matrix->n[0][2] + s.j * matrix->n[1][2] + s.k * matrix->n[2][2]) >> WORLD_FRACTIONAL_BITS);
    return result;
}

// Counts the cells from zero to the maximum corner, rounding a partial cell up: 2 * WORLD_ONE
// gives 2 and one unit more gives 3. The minimum corner is not considered.
void calculate_geometry_cell_width_and_height(const geometry_definition *geometry, int16_t *width, int16_t *height)
{
    int32_t x = geometry->bounds.maximum_corner.x, y = geometry->bounds.maximum_corner.y;
    *width = int16_t((x >> WORLD_FRACTIONAL_BITS) + ((x & (WORLD_ONE - 1)) ? 1 : 0));
    *height = int16_t((y >> WORLD_FRACTIONAL_BITS) + ((y & (WORLD_ONE - 1)) ? 1 : 0));
}

} // namespace vesk
