// models.cpp: models ('mode'): the model table, placement from markers with the cells a model claims and the
// terrain it changes, the look-ups and the table of precalculated model normals.

#include "world/models.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/model_collision.h"

namespace vesk {

namespace {

// The single allocation is data; the other three pointers point inside it, so only data is ever
// freed. They are null until postprocess_model_definition has set them, and go stale together with
// the block.
struct model_arrays {
    byte *data;
    geometry_vertex_data *vertex_flags;
    model_permutation_data *permutations;
    model_mesh_cell_data *cells;
};

// What a placement wrote, so that a refused one puts every byte back.
struct cell_write {
    // The whole flags word is kept, not just the terrain bits, because a placement can also change
    // the not-rendered flag. The coordinates are kept beside the pointer because refreshing
    // monster impassability needs them.
    mesh_cell *cell;
    uint16_t old_flags;
    int16_t x, y;
};

// Its arrays run parallel to the definition table: entry n belongs to model definition slot n. The
// write list is scratch space for one placement at a time, so placements may not be nested.
struct models_globals_data {
    model_arrays arrays[MAXIMUM_MODEL_DEFINITIONS_PER_MAP];
    world_vector3d *normals; // NUMBER_OF_PRECALCULATED_MODEL_NORMALS
    // One entry per model cell is enough, since a placement writes each listed cell at most once
    // and model_layout_is_valid refuses a definition with more cells than this.
    cell_write writes[MAXIMUM_CELLS_PER_MODEL];
    int32_t write_count;
    bool recording_writes;
};

models_globals_data models_globals;

// Works the slot out from the pointer's distance into the definition table. A pointer two whole
// definitions in gives slot 2; one into the middle of a definition, before the table or past its
// end gives NONE.
int16_t model_definition_slot(const model_definition *definition)
{
    if (!definition || !model_definitions.definitions) return NONE;
    ptrdiff_t offset = reinterpret_cast<const byte *>(definition) - model_definitions.definitions;
    // The sign needs its own test: a pointer exactly one definition before the table has a
    // remainder of zero and would otherwise pass as slot -1.
    if (offset < 0 || offset % MODEL_DEFINITION_SIZE != 0) return NONE;
    ptrdiff_t slot = offset / MODEL_DEFINITION_SIZE;
    return slot < MAXIMUM_MODEL_DEFINITIONS_PER_MAP ? int16_t(slot) : int16_t(NONE);
}

// Gives null for a pointer that is not the start of a definition in the table, so a copied
// definition has no arrays. Callers test for that.
model_arrays *arrays_of(const model_definition *definition)
{
    int16_t slot = model_definition_slot(definition);
    return slot == NONE ? nullptr : &models_globals.arrays[slot];
}

const model_definition *model_definition_of(const model_data *model)
{
    return static_cast<const model_definition *>(try_and_get_definition(&model_definitions, model->type));
}

} // namespace

// The definition code reaches postprocess_model_definition and convert_model_definition through
// this initializer. It is positional, so its order must follow the fields of definition_globals.
definition_globals model_definitions = {"model", MODEL_GROUP_TAG, MODEL_VERSION_NUMBER,
    MAXIMUM_MODEL_DEFINITIONS_PER_MAP, MODEL_DEFINITION_SIZE, nullptr, postprocess_model_definition,
    convert_model_definition, nullptr, model_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

datum_globals model_data_globals = claim_datum_table(_datum_table_model, int16_t(sizeof(model_data)), 0);

// ---- lifecycle

static void build_precalculated_model_normals()
{
    // Fills the table ring by ring, from straight up downwards, at 65536 angle units to a full
    // turn. Normals are known elsewhere by their index, so changing the ring order or the counts
    // changes what a stored index means.
    int32_t normal_index = 0;
    for (int32_t ring = 0; ring < 46; ++ring) {
        int32_t elevation = 16384 - RING_ELEVATION_SEPARATION * ring;
        // Adding 32, half a table step, before the shift by 6 rounds to the nearest of 1024
        // entries. The mask wraps negative angles: -1024 becomes 64544 and reads entry 1008, which
        // is 16 steps below a full turn.
        int32_t c = cosine_table[uint32_t((elevation + 32) & 0xFFFF) >> 6];
        int32_t s = sine_table[uint32_t((elevation + 32) & 0xFFFF) >> 6];
        // The count shrinks with the cosine, so normals stay about evenly spread instead of
        // crowding at the pole. At elevation 16384 the cosine is 0, which gives one normal
        // pointing straight up; the added 1 also keeps the division below from being by zero
        // there.
        int32_t count = (4 * c) / RING_ELEVATION_SEPARATION + 1;
        int32_t delta = 65536 / count;
        // Starting at 32 builds the rounding into the running angle, so the plain shift by 6 in
        // the loop picks the nearest entry. The 16 bits let the angle wrap at a full turn.
        uint16_t direction = 32;
        for (int32_t i = 0; i < count; ++i, direction = uint16_t(direction + delta)) {
            // Stops before a write past the end, should the ring separation and the table size
            // ever be changed out of step.
            if (!vassert_true(normal_index < NUMBER_OF_PRECALCULATED_MODEL_NORMALS,
                    "ring normal count: %d elevation: %d, direction delta: %d", count, elevation, delta)) {
                return;
            }
            int32_t a = direction >> 6;
            // Each product of two fixed point values carries the scale twice, so one TRIG_SHIFT is
            // taken off again. The vertical part is a single sine and needs no shift.
            models_globals.normals[normal_index++] = {int16_t((c * cosine_table[a]) >> TRIG_SHIFT),
                int16_t((c * sine_table[a]) >> TRIG_SHIFT), int16_t(s)};
        }
    }
}

// The tables are set up before the allocation, so when memory runs out models can still be placed;
// only the normal look-ups then have nothing to work with. A second call reuses the normal table
// and fills it again.
void initialize_models()
{
    initialize_data(&model_data_globals);
    initialize_definitions(&model_definitions);
    initialize_definitions(&geometry_definitions);
    size_t bytes = sizeof(world_vector3d) * NUMBER_OF_PRECALCULATED_MODEL_NORMALS;
    if (!models_globals.normals) models_globals.normals = static_cast<world_vector3d *>(calloc(1, bytes));
    if (!models_globals.normals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for precalculated model normal table.", int32_t(bytes));
        return;
    }
    build_precalculated_model_normals();
}

void initialize_models_for_new_map()
{
    initialize_data_for_new_map(&model_data_globals);
    initialize_definitions_for_new_map(&model_definitions);
    initialize_definitions_for_new_map(&geometry_definitions);
    // Chosen anew for each map because it depends on the gameplay version in force: versions up to
    // 1.7.0 get one triangle test, later ones the other.
    select_point_in_surface_triangle_test(current_gameplay_version <= GAMEPLAY_VERSION_170);
}

void dispose_models_from_old_map()
{
    // Placed models go before the definitions, since each refers to its definition by index and
    // that definition to its geometry.
    dispose_data_from_old_map(&model_data_globals);
    dispose_model_definitions_from_old_map();
    dispose_geometry_definitions_from_old_map();
}

// ---- the kind

bool convert_model_definition(definition_globals *, int32_t, int32_t, const void *, void *)
{
    // No data is converted; the answer is false whatever is passed.
    return false;
}

// Checks from the outside in: first that the data block lies inside the tag, then that each array
// lies inside the block. Offsets are only turned into pointers after this has passed.
bool model_layout_is_valid(const model_definition *definition, int32_t tag_size)
{
    const model_definition &m = *definition;
    if (!data_block_is_inside_tag(m.data_offset, m.data_size, tag_size)) return false;
    // This limit also sizes the list of writes that lets a refused placement be undone.
    if (m.model_cell_count > MAXIMUM_CELLS_PER_MODEL) return false;
    return data_block_array_is_valid(m.model_geometry_vertex_offset, m.model_geometry_vertex_size,
               m.model_geometry_vertex_count, int32_t(sizeof(geometry_vertex_data)), 4, m.data_size)
        && data_block_array_is_valid(m.model_permutations_offset, m.model_permutations_size, m.model_permutation_count,
            int32_t(sizeof(model_permutation_data)), 2, m.data_size)
        && data_block_array_is_valid(m.model_cell_offset, m.model_cell_size, m.model_cell_count,
            int32_t(sizeof(model_mesh_cell_data)), 2, m.data_size);
}

// The header is checked before the old block is freed, so a bad header leaves the earlier data in
// place. A failed read leaves all the slot's pointers null.
bool load_model_data(int32_t tag_index, model_definition *definition, boolean read_ahead)
{
    model_arrays *arrays = arrays_of(definition);
    if (!arrays) return false;
    const char *name = get_definition_name(&model_definitions, model_definition_slot(definition));
    if (!model_layout_is_valid(definition, tag_file_get_header_data_size(tag_index))) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "data of model %s is not laid out as its header says.",
            name);
        return false;
    }
    // Clearing the whole entry matters as much as the free: the three array pointers would
    // otherwise still point into the released block.
    free(arrays->data);
    *arrays = {};
    arrays->data = read_tag_data_block(tag_index, definition->data_offset, definition->data_size, read_ahead, "model",
        name);
    return arrays->data != nullptr;
}

// Makes a loaded definition ready for use: gets its block, points the arrays into it, brings them
// to host byte order, finds the geometry and gives each permutation its colours. The order is
// fixed, as each step reads what the one before it set. Any failure returns false; a block already
// read stays in the slot until it is replaced or disposed.
bool postprocess_model_definition(definition_globals *definitions, int16_t index, int32_t tag_index, void *data)
{
    auto *definition = static_cast<model_definition *>(data);
    model_arrays *arrays = arrays_of(definition);
    if (!arrays) return false;
    const char *name = get_definition_name(definitions, index);
    // 1.
    bool fetched = (definitions->flags[index] & _definition_fetched_flag) && arrays->data;
    // A block that was fetched earlier is used as it is; the flag alone is not enough, the data
    // must be there too.
    if (!fetched && !load_model_data(tag_index, definition, false)) return false;
    // Needed here as well because a block fetched earlier skips load_model_data, and the offsets
    // are about to be used as addresses.
    if (!model_layout_is_valid(definition, tag_file_get_header_data_size(tag_index))) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "data of model %s is not laid out as its header says.",
            name);
        return false;
    }
    // 2.
    byte *block = arrays->data;
    arrays->vertex_flags = reinterpret_cast<geometry_vertex_data *>(block + definition->model_geometry_vertex_offset);
    arrays->permutations = reinterpret_cast<model_permutation_data *>(block + definition->model_permutations_offset);
    arrays->cells = reinterpret_cast<model_mesh_cell_data *>(block + definition->model_cell_offset);
    // The swap is done in place, so it must happen once per load: a second pass over the same
    // block would turn the values back. It must also come before the permutations are read below.
    byte_swap_memory("model vertex flags", arrays->vertex_flags, definition->model_geometry_vertex_count, _4byte);
    byte_swap_data("model premutation", arrays->permutations, int32_t(sizeof(model_permutation_data)),
        definition->model_permutation_count, model_permutation_bs_data);
    byte_swap_data("model cell", arrays->cells, int32_t(sizeof(model_mesh_cell_data)), definition->model_cell_count,
        model_mesh_cell_bs_data);
    // 3.
    definition->geometry_index = try_definition_tag_to_index(&geometry_definitions, definition->geometry_tag, true,
        false);
    // A missing geometry is the tag's fault, not the program's: it is not looked up, which would assert.
    const geometry_definition *geometry = definition->geometry_index == NONE
        ? nullptr
        : get_geometry_definition(definition->geometry_index);
    if (!geometry) {
        error_message(_error_unknown, __FILE__, __LINE__, "unable to get geometry '%s' for model %s.",
            tag_to_string(definition->geometry_tag), name);
        return false;
    }
    // The flags are read per geometry vertex, so there may not be more of them than vertices.
    if (definition->model_geometry_vertex_count > geometry->vertex_count) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "model %s has more vertex flags than its geometry has vertices.", name);
        return false;
    }
    // 4.
    if (geometry->collection_reference_index == NONE) return false;
    // 5.
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, geometry->collection_reference_index));
    if (!reference) return false;
    // Resolves the collection and colour table once at load, so that users of a permutation need
    // not go through the reference again.
    for (int16_t i = 0; i < definition->model_permutation_count; ++i) {
        model_permutation_data &permutation = arrays->permutations[i];
        int32_t count = reference->number_of_permutations;
        VESK_CHECK(_assertion_plain, count >= 0 && count < MAXIMUM_PERMUTATIONS_PER_COLLECTION_REFERENCE,
            "collection_reference->number_of_permutations>=0 && "
            "collection_reference->number_of_permutations<MAXIMUM_PERMUTATIONS_PER_COLLECTION_REFERENCE",
            nullptr);
        permutation.collection_index = reference->collection_index;
        // No permutations gives the first colour table; a negative stored permutation counts as the first.
        int32_t stored = permutation.collection_reference_permutation < 0
            ? 0
            : permutation.collection_reference_permutation;
        // The stored number wraps round the permutations on offer: 5 with a count of 3 gives 2,
        // and -1 has already become 0. The count is tested first because a remainder by zero is
        // undefined.
        int32_t chosen = count > 0 ? stored % count : 0;
        // Keeps the index inside color_table_indexes even if the count were beyond its limit.
        if (chosen >= MAXIMUM_PERMUTATIONS_PER_COLLECTION_REFERENCE) chosen = 0;
        permutation.color_table_index = reference->color_table_indexes[chosen];
    }
    return true;
}

void dispose_model_definitions_from_old_map()
{
    // Walks every slot, used or not; freeing a null pointer does nothing. Clearing the entry makes
    // a second call harmless.
    for (model_arrays &arrays : models_globals.arrays) {
        free(arrays.data);
        arrays = {};
    }
    dispose_definitions_from_old_map(&model_definitions);
}

int16_t get_model_definition_index(tag subgroup)
{
    // A count of NONE is answered at once, without a search by tag.
    if (model_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&model_definitions, subgroup, true, false);
}

model_definition *get_model_definition(int16_t index)
{
    // Can be null, which new_model relies on to refuse a type that has no definition.
    return static_cast<model_definition *>(try_and_get_definition(&model_definitions, index));
}

// The array has model_geometry_vertex_count entries and stays the property of this module. The
// pointer holds only until the definition is loaded again or disposed.
const geometry_vertex_data *get_model_vertex_flags(const model_definition *definition)
{
    model_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->vertex_flags : nullptr;
}

// Once postprocessing has succeeded, the entries already carry their collection and colour table.
const model_permutation_data *get_model_permutations(const model_definition *definition)
{
    model_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->permutations : nullptr;
}

// Holds model_cell_count entries, in the model's own coordinates before any turn.
const model_mesh_cell_data *get_model_cells(const model_definition *definition)
{
    model_arrays *arrays = arrays_of(definition);
    return arrays ? arrays->cells : nullptr;
}

// ---- placement

model_data *get_model(int16_t model_index)
{
    return static_cast<model_data *>(try_and_get_datum(&model_data_globals, model_index));
}

// A null model is allowed and gives null, so callers can pass the result of get_model straight in
// and test once.
const geometry_definition *get_model_geometry(const model_data *model)
{
    const model_definition *definition = model ? model_definition_of(model) : nullptr;
    return definition ? get_geometry_definition(definition->geometry_index) : nullptr;
}

// Needs the location and geometry_to_world_matrix set first. Only two opposite corners are turned
// and they are not sorted again: after a quarter turn, (-1,-1) and (1,1) become (1,-1) and (-1,1),
// so the minimum x exceeds the maximum. Users of the bounds must order them.
void compute_model_bounds_from_geometry(int16_t model_index)
{
    model_data *model = get_model(model_index);
    const geometry_definition *geometry = get_model_geometry(model);
    if (!geometry) return;
    transform_geometry_point_to_world_short_GAMEPLAY(&model->location, &geometry->center,
        &geometry->bounds.minimum_corner, &model->geometry_to_world_matrix, &model->bounds.minimum_corner);
    transform_geometry_point_to_world_short_GAMEPLAY(&model->location, &geometry->center,
        &geometry->bounds.maximum_corner, &model->geometry_to_world_matrix, &model->bounds.maximum_corner);
}

static void write_cell_terrain(mesh_cell *cell, int16_t x, int16_t y, uint16_t flags)
{
    // The old flags are recorded before they are overwritten, and only while new_model is placing.
    // Removal through delete_model records nothing.
    if (models_globals.recording_writes && models_globals.write_count < MAXIMUM_CELLS_PER_MODEL) {
        models_globals.writes[models_globals.write_count++] = {cell, cell->flags, x, y};
    }
    cell->flags = flags;
}

// Works on two sets of cells: those listed in the definition get their terrain changed, while
// those under the bounds are claimed or released through model_index. It does not stop at a cell
// held by another model, so after a false result the caller has to undo what was done. On removal,
// false only means that something needed was missing.
bool modify_cells_under_model(int16_t model_index, bool adding)
{
    model_data *model = get_model(model_index);
    const model_definition *definition = model ? model_definition_of(model) : nullptr;
    const geometry_definition *geometry = get_model_geometry(model);
    if (!definition || !geometry || !mesh_globals.mesh_cells) return false;
    const model_mesh_cell_data *cells = get_model_cells(definition);
    int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    // 1.
    model->x0 = model->location.x >> WORLD_FRACTIONAL_BITS;
    model->y0 = model->location.y >> WORLD_FRACTIONAL_BITS;
    // Extents start at 1, so x1 and y1 end up at least one beyond x0 and y0 even if no cell
    // reaches further.
    int32_t ex = 1, ey = 1;
    // 2.
    for (int16_t i = 0; i < definition->model_cell_count; ++i) {
        const model_mesh_cell_data &c = cells[i];
        // Takes the middle of the cell, so cell 2 becomes 2.5 units. A corner would sit on a cell
        // border, where a turn or rounding could tip it into the neighbour.
        short_world_point3d center = {int16_t(c.x * WORLD_ONE + WORLD_ONE_HALF),
            int16_t(c.y * WORLD_ONE + WORLD_ONE_HALF), 0};
        world_point3d world;
        transform_geometry_point_to_world_short_GAMEPLAY(&model->location, &geometry->center, &center,
            &model->geometry_to_world_matrix, &world);
        int32_t x = world.x >> WORLD_FRACTIONAL_BITS, y = world.y >> WORLD_FRACTIONAL_BITS;
        VESK_CHECK(_assertion_plain, x >= 0 && x < width && y >= 0 && y < height,
            "x>=0 && x<mesh_width && y>=0 && y<mesh_height", nullptr);
        mesh_cell *cell = get_mesh_cell(x, y);
        // NONE means this model cell leaves the mesh cell's flags and terrain as they are.
        int32_t terrain = NONE;
        uint16_t flags = cell->flags;
        if (c.flags & _model_mesh_cell_replaces_mesh_flag) {
            if (adding) flags |= _mesh_cell_is_not_rendered_flag;
            else flags &= uint16_t(~_mesh_cell_is_not_rendered_flag);
            // Removal writes the fixed value 0x66, not the terrain that stood there before the
            // model; only a refused placement gets its old bytes back.
            terrain = adding ? 0xEE : 0x66;
        }
        if (c.flags & (_mesh_cell_is_impassable_walking_flag | _mesh_cell_is_impassable_flying_flag)) {
            // Comes after the replace test and so has the last word: a cell that both replaces the
            // mesh and blocks flying gets 0xFF, not 0xEE.
            terrain = !adding ? 0x66 : (c.flags & _mesh_cell_is_impassable_flying_flag) ? 0xFF : 0xEE;
        }
        if (terrain != NONE) {
            // Only the bits under the terrain mask are replaced; the other flags are kept, along
            // with the not-rendered change made above.
            write_cell_terrain(cell, int16_t(x), int16_t(y), uint16_t((flags & ~CELL_TERRAIN_MASK) | terrain));
            // Has to follow the write, so that the monsters' view of the cell is worked out from
            // the new terrain.
            update_monster_impassability_for_cell(int16_t(x), int16_t(y));
        }
        // Keeps the furthest reach beyond x0. With x0 at 10, a cell at 11 leaves the extent at 1
        // and one at 13 makes it 3, so x1 becomes 13. Cells below x0 have no effect.
        if (x > model->x0 + ex) ex = x - model->x0;
        if (y > model->y0 + ey) ey = y - model->y0;
    }
    // 3.
    model->x1 = model->x0 + ex;
    model->y1 = model->y0 + ey;
    // 4.
    const world_rectangle3d &b = model->bounds;
    // The smaller and larger are picked here because a turned model can have its corners the other
    // way round.
    int32_t column0 = std::min(b.minimum_corner.x, b.maximum_corner.x) >> WORLD_FRACTIONAL_BITS;
    // Subtracting 1 makes the far edge exclusive: bounds from exactly 3 to exactly 5 cover columns
    // 3 and 4, not 5, so models standing edge to edge do not clash.
    int32_t column1 = (std::max(b.minimum_corner.x, b.maximum_corner.x) - 1) >> WORLD_FRACTIONAL_BITS;
    int32_t row0 = std::min(b.minimum_corner.y, b.maximum_corner.y) >> WORLD_FRACTIONAL_BITS;
    int32_t row1 = (std::max(b.minimum_corner.y, b.maximum_corner.y) - 1) >> WORLD_FRACTIONAL_BITS;
    bool success = true, reflection = false;
    for (int32_t y = row0; y <= row1; ++y) {
        for (int32_t x = column0; x <= column1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            if (adding) {
                // Claims a free cell; one that already carries this index is left alone and is no
                // clash.
                if (cell->model_index == NONE) {
                    cell->model_index = model_index;
                } else if (cell->model_index != model_index) {
                    debug_printf("cell (%d, %d) contains more than one model!", x, y);
                    success = false;
                }
            } else if (cell->model_index == model_index) {
                // Releases only the model's own cells, so a neighbour's claim under the same
                // bounds survives.
                cell->model_index = NONE;
            }
            if (cell->flags & _mesh_cell_has_reflection_flag) reflection = true;
        }
    }
    // 5.
    if (!reflection) {
        // The surfaces are searched only if no covered cell reflects, and the search ends at the
        // first reflective one.
        const geometry_surface *surfaces = get_geometry_surfaces(geometry);
        for (int16_t i = 0; surfaces && i < geometry->surface_count && !reflection; ++i) {
            reflection = surfaces[i].flags & _geometry_surface_reflective_flag;
        }
    }
    // Set or cleared afresh on every call, so the flag never keeps an older answer.
    if (reflection) model->flags |= _model_has_reflection_flag;
    else model->flags &= uint16_t(~_model_has_reflection_flag);
    return success;
}

// A refused placement puts back the terrain bytes and not-rendered flags it wrote, newest first, and gives up the
// cells it claimed, so the model already standing there keeps its cells and their terrain.
static void undo_cells_under_model(int16_t model_index)
{
    // Going backwards matters when two model cells land on one mesh cell. If the flags went from A
    // to B to C, the list holds A then B; undoing in reverse restores B and finally A, while going
    // forwards would leave B.
    for (int32_t i = models_globals.write_count - 1; i >= 0; --i) {
        const cell_write &write = models_globals.writes[i];
        write.cell->flags = write.old_flags;
        update_monster_impassability_for_cell(write.x, write.y);
    }
    models_globals.write_count = 0;
    // Searches the whole mesh by index, so it needs neither bounds nor geometry and also works
    // after a placement that stopped early. Cells held by other models do not match and keep their
    // claim.
    for (int32_t i = 0; i < mesh_globals.mesh_area; ++i) {
        if (mesh_globals.mesh_cells[i].model_index == model_index) mesh_globals.mesh_cells[i].model_index = NONE;
    }
}

int16_t new_model(const new_model_data *data)
{
    // 1.
    if (data->type == NONE || !get_model_definition(data->type)) return NONE;
    // The type is checked before a slot is taken, so a refused type leaves nothing to give back.
    int32_t index = new_datum(&model_data_globals);
    if (index == NONE) return NONE;
    auto model_index = int16_t(index);
    model_data *model = get_model(model_index);
    // 2.
    model->type = data->type;
    model->model_permutation = data->permutation_index;
    model->location = data->position;
    // 3.
    matrix3x3 rotation;
    build_rotation_matrix(&rotation, data->yaw, data->pitch);
    // Forward is the first column of the rotation and up is the third: the world directions of the
    // model's own x and z axes.
    model->forward_vector = {rotation.n[0][0], rotation.n[1][0], rotation.n[2][0]};
    model->up_vector = {rotation.n[0][2], rotation.n[1][2], rotation.n[2][2]};
    model->scale_vector = {int16_t(WORLD_ONE), int16_t(WORLD_ONE), int16_t(WORLD_ONE)};
    model->current_yaw = data->yaw;
    model->current_pitch = data->pitch;
    model->transparency = 0;
    model->flags = 0;
    // The vectors and scale must be complete by now, and the bounds and cells computed below both
    // go through the matrix made here.
    get_geometry_matrices(&model->forward_vector, &model->up_vector, &model->scale_vector,
        &model->geometry_to_world_matrix, &model->world_to_geometry_matrix);
    // 4.
    compute_model_bounds_from_geometry(model_index);
    const geometry_definition *geometry = get_model_geometry(model);
    // 5.
    models_globals.write_count = 0;
    // Recording covers just this one call, starting from an empty list, so the undo sees only this
    // placement's writes.
    models_globals.recording_writes = true;
    bool placed = geometry && modify_cells_under_model(model_index, true);
    models_globals.recording_writes = false;
    if (!placed) {
        // Runs while the model still has its slot; once the slot is freed, the index could be
        // given to another model and the cells would name the wrong one.
        undo_cells_under_model(model_index);
        if (current_gameplay_version > GAMEPLAY_VERSION_172_BETA)
            update_model_animations_for_deleted_model(model_index);
        delete_datum(&model_data_globals, model_index);
        return NONE;
    }
    // 6.
    model->permutation_crossfade_amount = 0;
    model->destroyed_materials[0] = model->destroyed_materials[1] = NONE;
    // Current and desired permutation start equal with no crossfade, so a new model has no change
    // under way.
    model->desired_model_permutation = model->model_permutation;
    model->owner_model_animation_index = data->owner_model_animation_index;
    // 7. Only vertices that land exactly on a mesh vertex pull the terrain; deletion leaves the heights.
    const model_definition *definition = get_model_definition(model->type);
    const geometry_vertex_data *flags = get_model_vertex_flags(definition);
    const geometry_vertex *vertices = get_geometry_vertices(geometry);
    // Done only once the placement has succeeded, so the undo never has to restore heights. Both
    // counts bound the loop, as flags and vertices are separate arrays read with one index.
    for (int16_t i = 0; i < definition->model_geometry_vertex_count && i < geometry->vertex_count; ++i) {
        if (!(flags[i].flags & _vertex_deforms_mesh_flag)) continue;
        world_point3d p;
        transform_geometry_point_to_world_short_GAMEPLAY(&model->location, &geometry->center, &vertices[i].p,
            &model->geometry_to_world_matrix, &p);
        // The mask keeps the fractional part, so both must be zero: 3 units exactly passes, 3
        // units and the smallest fraction does not.
        if ((p.x & (WORLD_ONE - 1)) == 0 && (p.y & (WORLD_ONE - 1)) == 0) {
            get_mesh_cell(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS)->height = int16_t(p.z);
        }
    }
    // 8.
    return model_index;
}

// The cells are released first because that step still reads the model's location, bounds and
// type. An index with no model is ignored.
void delete_model(int16_t model_index)
{
    if (!get_model(model_index)) return;
    modify_cells_under_model(model_index, false);
    if (current_gameplay_version > GAMEPLAY_VERSION_172_BETA) update_model_animations_for_deleted_model(model_index);
    delete_datum(&model_data_globals, model_index);
}

void new_model_palette_entry(marker_palette_entry *entry)
{
    // A team of 0 is taken as no team; any other value but NONE fails the check.
    if (entry->team_index == 0) entry->team_index = NONE;
    VESK_CHECK(_assertion_plain, entry->team_index == NONE, "entry->team_index==NONE", nullptr);
    // Stays NONE when no definition is found for the tag, and new_model_from_marker then places
    // nothing for this entry.
    entry->tag_index = get_model_definition_index(entry->tag);
}

int16_t new_model_from_marker(marker_data *marker)
{
    marker_palette_entry *entry = get_marker_palette_entry(_marker_model, marker->palette_index);
    if (!entry || entry->tag_index == NONE) return NONE;
    // The user data was swapped with the markers, so it is in host order here.
    int16_t permutation;
    // Only the first two bytes of the user data are used. Copying them avoids reading a 16-bit
    // value through a pointer that may not be aligned for it.
    memcpy(&permutation, marker->user_data, sizeof(permutation));
    new_model_data data = {entry->tag_index, permutation, marker->location.position, marker->location.yaw,
        marker->location.pitch, NONE};
    int16_t model_index = new_model(&data);
    if (model_index == NONE) return NONE;
    // The model takes over the marker's identifier in place of the one new_datum gave it, so
    // model_identifier_to_model_index finds it by the number the map uses. The link and the count
    // below follow only a successful placement.
    set_datum_identifier(&model_data_globals, model_index, marker->identifier);
    marker->data_index = model_index;
    entry->count++;
    return model_index;
}

// ---- look-ups

int16_t model_identifier_to_model_index(int16_t identifier)
{
    // A plain search through the table that returns the first match. Identifier 0 never matches,
    // not even when 0 is asked for.
    for (int16_t i = 0; i < model_data_globals.count; ++i) {
        model_data *model = get_model(i);
        if (model && model->identifier != 0 && model->identifier == identifier) return i;
    }
    return NONE;
}

// Identifiers without a model are skipped and the results closed up, so results need not line up
// with the input: three identifiers with the second unknown give two indexes. The output needs
// room for count entries.
int16_t model_identifiers_to_model_indexes(const int16_t *identifiers, int16_t *indexes, int16_t count)
{
    int16_t written = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t index = model_identifier_to_model_index(identifiers[i]);
        if (index != NONE) indexes[written++] = index;
    }
    return written;
}

void get_model_centerpoint(int16_t model_index, world_point2d *center)
{
    model_data *model = get_model(model_index);
    const geometry_definition *geometry = get_model_geometry(model);
    // Without a model or geometry the caller's point is left untouched, and nothing reports it.
    if (!geometry) return;
    *center = {geometry->center.x + model->location.x, geometry->center.y + model->location.y};
}

// NONE has two meanings here: the cell is off the mesh, or no model has claimed it.
int16_t get_model_index_from_mesh_cell(int32_t x, int32_t y)
{
    int16_t sx = int16_t(x), sy = int16_t(y);
    if (!mesh_globals.mesh_cells || sx < 0 || sx >= mesh_globals.mesh_width || sy < 0
        || sy >= mesh_globals.mesh_height) {
        return NONE;
    }
    return get_mesh_cell(sx, sy)->model_index;
}

// ---- the precalculated normals

void get_model_normal(int16_t normal_index, world_vector3d *normal)
{
    // On a failed check the caller's vector is not written.
    if (!VESK_CHECK(_assertion_plain, normal_index >= 0 && normal_index < NUMBER_OF_PRECALCULATED_MODEL_NORMALS,
            "normal_index>=0 && normal_index<NUMBER_OF_PRECALCULATED_MODEL_NORMALS", nullptr)) {
        return;
    }
    if (!VESK_CHECK(_assertion_plain, models_globals.normals, "precalculated_model_normal_table", nullptr)) return;
    *normal = models_globals.normals[normal_index];
}

// Returns the index of the closest table entry, which get_model_normal turns back into a vector.
// NONE means the table was never allocated.
int16_t match_precalculated_model_normal(const world_vector3d *normal)
{
    if (!models_globals.normals) return NONE;
    int16_t best = 0;
    int64_t best_distance = INT64_MAX;
    for (int16_t i = 0; i < NUMBER_OF_PRECALCULATED_MODEL_NORMALS; ++i) {
        const world_vector3d &n = models_globals.normals[i];
        // Components are 16 bits, so a difference can reach 65535 and three squares together about
        // 12.9 billion, too much for 32 bits. Comparing squared distances gives the same order
        // without a root.
        int64_t di = n.i - normal->i, dj = n.j - normal->j, dk = n.k - normal->k;
        int64_t distance = di * di + dj * dj + dk * dk;
        // Strictly less, so of equally near normals the one with the lowest index wins and the
        // result is repeatable.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace vesk
