// connectors.cpp: connectors ('conn'): the definitions, the table of chains, the cells under their links and the
// sprites drawn along them. The table and the terrain change only at map start and in the game tick; the surface
// builder only reads them.

#include "world/connectors.h"

#include <algorithm>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Keeps chains of map objects joined by links, changes the terrain of the mesh cells under those
// links and draws the links as textured pieces. Definitions load first;
// create_connectors_for_new_map then turns saved markers into object pairs, and new_connector
// stores them, sets the link flags and marks the cells. update_connectors drops objects that no
// longer resolve and frees the cells of their links. build_connector_surface_list cuts the
// remaining links into pieces, which render_connector passes to the view's surface list. The link
// flag on an object, meaning that it joins the next one, is the state that marking, freeing and
// drawing all read.
constexpr connector_definition make_default_connector()
{
    connector_definition d{};
    d.collection_reference_tag = tag(NONE);
    d.normal_sequence_index = -1;
    // The fraction has 8 fraction bits, so 256 attaches the link at the full height0 + height1 of
    // the object, and 128 would attach it halfway.
    d.origin_object_height_fraction = 256;
    d.distance_between_interpolants = 512;
    d.damaged_sequence_index = -1;
    return d;
}

constexpr connector_definition default_connector = make_default_connector();

inline constexpr uint16_t CELL_IMPASSABLE_TERRAIN = 0xEE;
inline constexpr uint16_t CELL_DEFAULT_TERRAIN = 0x66;
// Small negative coordinates have this bit set in two's complement, -1 for example, so one test
// catches points below zero as well as points far too large.
inline constexpr world_distance OUTSIDE_MESH_BIT = 1 << 24;

const collection_reference *get_reference(int16_t index)
{
    return static_cast<const collection_reference *>(try_and_get_definition(&collection_reference_definitions, index));
}

// Null is how the rest of the code learns that a post is gone: an index of NONE, no object table,
// or an index and identifier that no longer resolve together. update_connectors removes the entry
// on null; marking and drawing skip the link.
object_data *connector_object_data(const connector_object &object)
{
    if (object.object_index == NONE || object_data_globals.count == NONE) return nullptr;
    return static_cast<object_data *>(
        get_datum_by_identifier(&object_data_globals, object.object_index, object.object_identifier));
}

// In a chain of three, 0 leads to 1, 1 to 2 and 2 back to 0. The wrap only keeps the index valid:
// the last object carries no link flag, because new_connector clears it and update_connectors
// clears the flag of the object before a removed one.
int16_t successor(const connector_data *connector, int16_t i)
{
    return i + 1 < connector->connector_count ? int16_t(i + 1) : int16_t(0);
}

// Replaces only the bits under CELL_TERRAIN_MASK, so the cell's other flags survive. Freeing
// writes CELL_DEFAULT_TERRAIN, not whatever the cell held before it was marked.
void mark_cell(int16_t x, int16_t y, bool impassable)
{
    mesh_cell *cell = get_mesh_cell(x, y);
    cell->flags = uint16_t(
        (cell->flags & ~CELL_TERRAIN_MASK) | (impassable ? CELL_IMPASSABLE_TERRAIN : CELL_DEFAULT_TERRAIN));
    // Must follow the write above, so that the monster update sees the cell already freed.
    if (!impassable) update_monster_impassability_for_cell(x, y);
}

bool point_inside_mesh(const world_point3d &p)
{
    if ((p.x & OUTSIDE_MESH_BIT) || (p.y & OUTSIDE_MESH_BIT)) return false;
    return (p.x >> WORLD_FRACTIONAL_BITS) < mesh_globals.mesh_width
        && (p.y >> WORLD_FRACTIONAL_BITS) < mesh_globals.mesh_height;
}

// The bounds test has to come first, because the position may lie outside the mesh and the cell
// lookup needs valid cell coordinates. Null means outside or not reflecting; the caller treats
// both alike.
const mesh_cell *reflecting_cell_at(const world_point3d &p)
{
    if (!point_inside_mesh(p)) return nullptr;
    const mesh_cell *cell = get_mesh_cell(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS);
    return (cell->flags & _mesh_cell_has_reflection_flag) ? cell : nullptr;
}

// The walk of a sloped link along its major axis, in (major, minor) cell coordinates: the minor cell where the line
// crosses into each next major cell, with the corner cell between when the minor one changes.
template <typename mark_proc> void walk_major_axis(world_distance major0, world_distance minor0, int32_t d_major,
    int32_t d_minor, int16_t m0, int16_t n0, int16_t m1, mark_proc mark)
{
    // The slope with 8 fraction bits. The caller passes the longer axis as major, which keeps it
    // within -256..256, and only for links whose ends differ in both cell coordinates, so d_major
    // is not zero. From one cell boundary to the next the line then moves at most one minor cell,
    // and a single corner cell is enough to close the step.
    auto s = int16_t((d_minor * 256) / d_major);
    // The minor coordinate where the line would cross major 0. From (256, 256) with d_major 1024
    // and d_minor 512, s is 128 and b is 128; at cell 1 the minor is 128 + 256 = 384, cell 0, and
    // at cell 2 it is 640, cell 1, so the walk marks (1,0), (1,1), (2,1).
    int32_t b = minor0 - ((major0 * s) >> 8);
    int16_t step = m0 < m1 ? 1 : -1;
    int16_t m = m0, n = n0;
    while (m != m1) {
        auto next = int16_t(m + step);
        auto r = int16_t((b + ((next * 512 * s) >> 8)) >> 9);
        if (r != n) {
            // next * 512 is the low edge of the next cell. Going up, that is the edge being
            // crossed, so the minor change happened inside m. Going down, it is the far edge of
            // next, so the change happens inside next. Swapping the two corners would mark a cell
            // the line does not pass through.
            if (step == 1) mark(m, r);
            else mark(next, n);
        }
        mark(next, r);
        m = next;
        n = r;
    }
}

// Divides by depth, so it depends on the near test in render_connector having already returned for
// corners at or behind the near limit.
int16_t screen_x(const view_data *view, const world_point3d &p)
{
    return int16_t(int32_t(view->xk - p.x * (view->fworld_to_screen / float(p.z))));
}

} // namespace

definition_globals connector_definitions = {"connector definitions", CONNECTOR_GROUP_TAG, CONNECTOR_VERSION_NUMBER,
    MAXIMUM_CONNECTOR_DEFINITIONS_PER_MAP, CONNECTOR_DEFINITION_SIZE, connector_dependencies, postprocess_connector,
    nullptr, &default_connector, connector_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

datum_globals connector_data_globals = claim_datum_table(_datum_table_connectors, int16_t(sizeof(connector_data)), 0);

// ---- lifecycle

void initialize_connectors()
{
    initialize_definitions(&connector_definitions);
    initialize_data(&connector_data_globals);
}

// Only readies the two tables. The chains come from create_connectors_for_new_map, which needs the
// connector definitions and the scenery markers to resolve.
bool initialize_connectors_for_new_map()
{
    initialize_data_for_new_map(&connector_data_globals);
    initialize_definitions_for_new_map(&connector_definitions);
    return true;
}

void dispose_connectors_from_old_map()
{
    dispose_data_from_old_map(&connector_data_globals);
    dispose_definitions_from_old_map(&connector_definitions);
}

// ---- the kind

void connector_dependencies(definition_globals *, int32_t, void *data, report_definition_dependency_proc report)
{
    auto *definition = static_cast<connector_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag,
        &definition->collection_reference_index, 2);
}

bool postprocess_connector(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<connector_definition *>(data);
    // 1.
    int16_t index = try_definition_tag_to_index(&collection_reference_definitions, definition->collection_reference_tag,
        true, false);
    // A reference that did not resolve is the tag's fault; looking NONE up would assert.
    const collection_reference *reference = index == NONE ? nullptr : get_reference(index);
    // False reports the definition as failed before any of its derived fields is written.
    if (!reference) return false;
    // 2.
    definition->collection_reference_index = index;
    definition->collection_index = reference->collection_index;
    // new_connector reads entry 0 of the same reference again, so each chain carries its own copy
    // of the colour table index, and drawing uses that copy.
    definition->color_table_index = reference->color_table_indexes[0];
    // 3. Both are checked, so that both faults are reported.
    bool normal = verify_sequence_index(definition->collection_index, definition->normal_sequence_index);
    bool damaged = verify_sequence_index(definition->collection_index, definition->damaged_sequence_index);
    return normal && damaged;
}

const connector_definition *get_default_connector_definition()
{
    return &default_connector;
}

int32_t get_connector_tag_header_user_data(const connector_definition *)
{
    return NONE;
}

connector_definition *get_connector_definition(int16_t index)
{
    // A count of NONE means there is no table to search. Drawing and new_connector both rely on
    // the null.
    if (connector_definitions.count == NONE) return nullptr;
    return static_cast<connector_definition *>(try_and_get_definition(&connector_definitions, index));
}

connector_data *get_connector(int16_t connector_index)
{
    if (connector_data_globals.count == NONE) return nullptr;
    return static_cast<connector_data *>(try_and_get_datum(&connector_data_globals, connector_index));
}

// ---- the chains

void create_connectors_for_new_map()
{
    const mesh_header *header = mesh_globals.header;
    // A map without a mesh header, saved connectors or a connector type simply gets no chains. The
    // header holds one type, which every chain of the map shares.
    if (!header || !mesh_globals.connectors || header->connector_type == NONE || header->connector_count <= 0) return;
    for (int32_t i = 0; i < header->connector_count; ++i) {
        new_connector_from_saved_data(header->connector_type, &mesh_globals.connectors[i]);
    }
}

int16_t new_connector_from_saved_data(int16_t type, const saved_connector_data *saved)
{
    new_connector_data data = {};
    data.type = type;
    // The map loader refused counts outside the chain's room.
    data.connector_count = std::clamp<int16_t>(saved->count, 0, MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS);
    for (int16_t j = 0; j < data.connector_count; ++j) {
        const marker_data *marker = get_marker_by_identifier(_marker_scenery, saved->identifiers[j]);
        // An unresolved marker keeps its place as a NONE pair instead of being skipped. Closing
        // the gap here would make new_connector link the two neighbours directly.
        data.object_id[j] = marker ? id_pair{marker->data_index, marker->data_identifier} : id_pair{NONE, NONE};
    }
    return int16_t(new_connector(&data));
}

int32_t new_connector(const new_connector_data *data)
{
    // 1.
    int16_t count = std::min<int16_t>(data->connector_count, MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS);
    if (count <= 0) return NONE;
    // Chains that name no object, or whose type has no definition, are refused before new_datum,
    // so a refusal leaves no half-filled entry in the table.
    bool any = false;
    for (int16_t i = 0; i < count; ++i) any = any || data->object_id[i].index != NONE;
    if (!any || data->type == NONE) return NONE;
    const connector_definition *definition = get_connector_definition(data->type);
    if (!definition) return NONE;
    int32_t index = new_datum(&connector_data_globals);
    if (index == NONE) return NONE;
    connector_data *connector = get_connector(int16_t(index));
    // 2.
    connector->type = data->type;
    const collection_reference *reference = get_reference(definition->collection_reference_index);
    connector->color_table_index = reference ? reference->color_table_indexes[0] : int16_t(0);
    connector->connector_count = count;
    // 3. A missing object breaks the chain on both its sides.
    for (int16_t i = 0; i < count; ++i) {
        connector_object &object = connector->objects[i];
        object = {};
        object.object_index = data->object_id[i].index;
        if (object.object_index == NONE) {
            // The previous pass set this flag before knowing what follows. For A, missing, C, D
            // the flag of A is taken back here, C keeps its own and D loses its flag after the
            // loop, which leaves the single link C to D.
            if (i > 0) connector->objects[i - 1].flags &= ~_connector_object_linked_to_next_object_flag;
            object.object_identifier = NONE;
        } else {
            object.flags |= _connector_object_linked_to_next_object_flag;
            object.object_identifier = data->object_id[i].identifier;
        }
    }
    // 4.
    connector->objects[count - 1].flags &= ~_connector_object_linked_to_next_object_flag;
    // 5.
    kill_cells_for_connector(int16_t(index), true);
    return index;
}

// The cells are freed first because kill_cells_for_connector looks the chain up by index and finds
// its links there; once the datum is deleted they could no longer be traced.
void delete_connector(int16_t connector_index)
{
    if (!get_connector(connector_index)) return;
    kill_cells_for_connector(connector_index, false);
    delete_datum(&connector_data_globals, connector_index);
}

// Works in both directions despite its name: true blocks the cells under each link, false frees
// them. It uses the objects' current positions and skips a link when either end no longer
// resolves. The link flags are left as they are.
void kill_cells_for_connector(int16_t connector_index, bool impassable)
{
    connector_data *connector = get_connector(connector_index);
    if (!connector) return;
    for (int16_t i = 0; i < connector->connector_count; ++i) {
        if (!(connector->objects[i].flags & _connector_object_linked_to_next_object_flag)) continue;
        const object_data *a = connector_object_data(connector->objects[i]);
        const object_data *b = connector_object_data(connector->objects[successor(connector, i)]);
        if (!a || !b) continue;
        world_point2d p0 = {a->location.position.x, a->location.position.y};
        world_point2d p1 = {b->location.position.x, b->location.position.y};
        set_cells_between_points(&p0, &p1, impassable);
    }
}

// Marks the cell of p0, then walks to the cell of p1. Freeing repeats the same walk, so it must
// get the points in the order used for marking: the fixed-point line is computed from p0, and from
// the other end rounding and corners can differ.
void set_cells_between_points(const world_point2d *p0, const world_point2d *p1, bool impassable)
{
    if (!mesh_globals.mesh_cells) return;
    // 1.
    auto x0 = int16_t(p0->x >> WORLD_FRACTIONAL_BITS), y0 = int16_t(p0->y >> WORLD_FRACTIONAL_BITS);
    auto x1 = int16_t(p1->x >> WORLD_FRACTIONAL_BITS), y1 = int16_t(p1->y >> WORLD_FRACTIONAL_BITS);
    mark_cell(x0, y0, impassable);
    // 2.
    if (y1 == y0) {
        int16_t step = x0 < x1 ? 1 : -1;
        // The step is taken inside the call, so the cell of p0 is not marked twice and the cell of
        // p1 is included: from 3 to 1 this marks 2 and 1. When both points share a cell, the loop
        // does not run.
        for (int16_t x = x0; x != x1;) mark_cell(x = int16_t(x + step), y0, impassable);
        return;
    }
    // 3.
    if (x1 == x0) {
        int16_t step = y0 < y1 ? 1 : -1;
        for (int16_t y = y0; y != y1;) mark_cell(x0, y = int16_t(y + step), impassable);
        return;
    }
    int32_t dx = p1->x - p0->x, dy = p1->y - p0->y;
    // Equal lengths go to the second branch, where the slope is exactly 256 or -256 and still
    // valid.
    if (std::abs(dx) > std::abs(dy)) {
        // 4.
        walk_major_axis(p0->x, p0->y, dx, dy, x0, y0, x1, [&](int16_t x, int16_t y) { mark_cell(x, y, impassable); });
    } else {
        // 5. The same with the axes exchanged.
        walk_major_axis(p0->y, p0->x, dy, dx, y0, x0, y1, [&](int16_t y, int16_t x) { mark_cell(x, y, impassable); });
    }
}

void update_connectors()
{
    if (connector_data_globals.count == NONE) return;
    for (int16_t index = 0; index < connector_data_globals.count; ++index) {
        connector_data *connector = get_connector(index);
        if (!connector) continue;
        // Runs backwards because a removal shifts the later entries down by one. Those have
        // already been visited, so none is skipped.
        for (int16_t j = int16_t(connector->connector_count - 1); j >= 0; --j) {
            connector_object &object = connector->objects[j];
            // 1.
            if (const object_data *data = connector_object_data(object)) {
                // Remembered for the tick on which the object is gone: its own position can no
                // longer be read then, and the cells of its links still have to be freed.
                object.location = {data->location.position.x, data->location.position.y};
                continue;
            }
            // 2. The cells are freed from where the posts stood on the last tick both existed.
            int16_t n = connector->connector_count;
            connector_object &before = connector->objects[j == 0 ? n - 1 : j - 1];
            if (before.flags & _connector_object_linked_to_next_object_flag) {
                // Clearing the flag splits the chain at the lost post rather than joining its
                // neighbours. If 1 is lost from 0-1-2-3, links 0-1 and 1-2 are freed, the old 2
                // and 3 become 1 and 2, and only the link between those two remains.
                before.flags &= ~_connector_object_linked_to_next_object_flag;
                set_cells_between_points(&before.location, &object.location, false);
            }
            connector_object &after = connector->objects[j == n - 1 ? 0 : j + 1];
            if (object.flags & _connector_object_linked_to_next_object_flag) {
                object.flags &= ~_connector_object_linked_to_next_object_flag;
                set_cells_between_points(&object.location, &after.location, false);
            }
            // 3.
            memmove(&connector->objects[j], &connector->objects[j + 1], sizeof(connector_object) * size_t(n - 1 - j));
            // The count may reach 0. The entry then stays in the table, and the loops over its
            // objects find nothing to do.
            connector->connector_count = int16_t(n - 1);
        }
    }
}

// ---- drawing

void build_connector_surface_list(view_data *view, mesh_region *region)
{
    if (connector_data_globals.count == NONE || !mesh_globals.mesh_cells) return;
    for (int16_t index = 0; index < connector_data_globals.count; ++index) {
        const connector_data *connector = get_connector(index);
        const connector_definition *definition = connector ? get_connector_definition(connector->type) : nullptr;
        if (!definition) continue;
        for (int16_t i = 0; i < connector->connector_count; ++i) {
            if (!(connector->objects[i].flags & _connector_object_linked_to_next_object_flag)) continue;
            // 1.
            const object_data *a = connector_object_data(connector->objects[i]);
            const object_data *b = connector_object_data(connector->objects[successor(connector, i)]);
            if (!a || !b) continue;
            // 2.
            world_point3d ends[2] = {a->location.position, b->location.position};
            // For a height sum of 200, a fraction of 256 raises the end by 200 and a fraction of
            // 128 by 100. Each end uses its own object's heights, so a link between unequal
            // objects slopes.
            ends[0].z += (definition->origin_object_height_fraction * (a->height0 + a->height1)) >> 8;
            ends[1].z += (definition->origin_object_height_fraction * (b->height0 + b->height1)) >> 8;
            // 3. A definition without a piece length draws the link as one piece.
            int32_t n = definition->distance_between_interpolants > 0
                ? distance3d(&ends[0], &ends[1]) / definition->distance_between_interpolants
                : 0;
            // Links shorter than one piece length divide to 0. They are still drawn as one piece,
            // and the division by n below stays valid.
            if (n <= 0) n = 1;
            world_point3d previous = ends[0];
            for (int32_t k = 1; k <= n; ++k) {
                // The share of the link covered so far, in 256ths. A length of 1300 with a spacing
                // of 512 gives n = 2 and t = 128, then 256. The last t is exactly 256, so the
                // final piece ends on the second post without a rounding gap.
                auto t = int16_t((256 * k) / n);
                world_point3d next = {ends[0].x + (((ends[1].x - ends[0].x) * t) >> 8),
                    ends[0].y + (((ends[1].y - ends[0].y) * t) >> 8), ends[0].z + (((ends[1].z - ends[0].z) * t) >> 8)};
                // 4.
                world_point2d from = {previous.x, previous.y}, to = {next.x, next.y};
                if (point_in_visible_mesh_region(&from, region) || point_in_visible_mesh_region(&to, region)) {
                    const mesh_cell *mirror = reflecting_cell_at(previous);
                    // One reflecting end is enough to mirror the whole piece; the cell under its
                    // start is preferred.
                    if (!mirror) mirror = reflecting_cell_at(next);
                    render_connector(view, &previous, &next, definition->collection_index,
                        definition->normal_sequence_index, connector->color_table_index, nullptr);
                    // The mirrored copy is added to the upright piece, not drawn in its place, so
                    // such a piece is submitted twice.
                    if (mirror) {
                        render_connector(view, &previous, &next, definition->collection_index,
                            definition->normal_sequence_index, connector->color_table_index, mirror);
                    }
                }
                previous = next;
            }
        }
    }
}

// Builds one upright quad between the two points from the first view of the sequence's frame 0.
// Anything that fails to resolve ends the call with nothing drawn. A non-null reflecting_cell only
// selects the mirrored form; its contents are not read.
void render_connector(view_data *view, const world_point3d *p0, const world_point3d *p1, int16_t collection_index,
    int16_t sequence_index, int16_t color_table_index, const mesh_cell *reflecting_cell)
{
    // 1.
    sequence_data *sequence = get_sequence(collection_index, sequence_index);
    if (!sequence) return;
    sequence_frame_data *frame = get_sequence_frame(sequence, collection_index, sequence_index, 0);
    if (!frame) return;
    const bitmap_instance_data *instance = get_bitmap_instance(collection_index, sequence_frame_view_indexes(frame)[0]);
    if (!instance) return;
    // 2. Corners: p0 top, p0 bottom, p1 top, p1 bottom.
    boolean reflected = reflecting_cell != nullptr;
    world_point3d world[4] = {{p0->x, p0->y, p0->z - instance->world_top},
        {p0->x, p0->y, p0->z + instance->world_bottom}, {p1->x, p1->y, p1->z - instance->world_top},
        {p1->x, p1->y, p1->z + instance->world_bottom}};
    world_point3d viewer[4];
    for (int c = 0; c < 4; ++c) transform_world_point_to_viewer_space(view, &world[c], &viewer[c], reflected);
    // 3. A piece reaching behind the near limit is dropped whole, not clipped.
    static constexpr int tested[4] = {0, 2, 1, 3};
    for (int c : tested) {
        if (viewer[c].z >= -MINIMUM_VIEW_DISTANCE) return;
    }
    // 4.
    auto *vertices = render_new<render_vertex>(4);
    // Allocation comes after the near test, so dropped pieces take no vertices. On failure the
    // piece is reported and left out.
    if (!vertices) {
        render_malloc_fail();
        return;
    }
    for (int c = 0; c < 4; ++c) {
        vertices[c] = {};
        vertices[c].p = viewer[c];
    }
    // 5. From left to right on the screen.
    static constexpr int p1_first[4] = {3, 2, 0, 1};
    static constexpr int p0_first[4] = {1, 0, 2, 3};
    // Compares the top and the bottom edge separately, and either one having p1 further left is
    // enough. Both orders then run bottom left, top left, top right, bottom right, so the quad
    // keeps the same corner sequence whichever way the link runs on the screen.
    bool p1_left = screen_x(view, viewer[2]) < screen_x(view, viewer[0])
        || screen_x(view, viewer[3]) < screen_x(view, viewer[1]);
    const int *order = p1_left ? p1_first : p0_first;
    // 6.
    quad_triangle_data quad = {};
    quad.flags = reflected ? (_surface_reflection_flag | _surface_mirror_vertical_flag) : 0;
    quad.is_reflection = reflected;
    quad.collection_index = collection_index;
    quad.color_table_index = color_table_index;
    // Stays 0 for the upright piece, and for a reflection whose media definition is not found;
    // otherwise the media sets it.
    quad.transparency = 0;
    if (reflected && mesh_globals.header) {
        const auto *media = static_cast<const media_definition *>(
            try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
        if (media) quad.transparency = media->reflection_transparency;
    }
    quad.bitmap_instance = const_cast<bitmap_instance_data *>(instance);
    render_vertex *corners[4];
    for (int c = 0; c < 4; ++c) corners[c] = &vertices[order[c]];
    quad.vertices = corners;
    // Depth comes from the top corner at p0 whichever end is on the left, since viewer keeps its
    // original order and only corners is rearranged.
    quad.surface_z = viewer[0].z;
    quad_into_triangles(view, &quad, view->main_surface_list);
}

} // namespace vesk
