// models_test.cpp: model definitions, placement on the mesh, the cells models claim and the normal table.

#include <gtest/gtest.h>

#include "foundation/collection_references.h"
#include "support/big_endian.h"
#include "support/model_fixture.h"
#include "units/monsters.h"
#include "world/markers.h"

namespace vesk::test {
namespace {

// Tests load their tags through the fixture, place models at world points and then check what the
// placement left in the mesh cells, the model table and the definitions.
class models_test : public model_fixture {};

TEST_F(models_test, a_placed_cube_claims_its_cell_and_makes_it_impassable)
{
    ASSERT_TRUE(load_models());
    // Clears what was recorded before, so that the count of 1 below belongs to this placement
    // alone.
    reset_recorded_impassability_cells();
    int16_t cube = place(CUBE_MODEL_TAG, {5 * WORLD_ONE, 7 * WORLD_ONE, 0});
    ASSERT_NE(cube, NONE);
    EXPECT_EQ(get_model_index_from_mesh_cell(5, 7), cube);
    EXPECT_EQ(get_model_index_from_mesh_cell(6, 7), NONE);
    EXPECT_EQ(get_model_index_from_mesh_cell(5, 8), NONE);
    EXPECT_EQ(get_mesh_cell(5, 7)->flags & CELL_TERRAIN_MASK, 0xEE);
    EXPECT_FALSE(get_mesh_cell(5, 7)->flags & _mesh_cell_is_not_rendered_flag);
    int32_t cells[4];
    ASSERT_EQ(get_recorded_impassability_cells(cells, 4), 1);
    // A recorded cell is packed with y in the upper 16 bits and x in the lower: (5, 7) becomes 7 *
    // 65536 + 5 = 458757.
    EXPECT_EQ(cells[0], (7 << 16) | 5);
    model_data *model = get_model(cube);
    EXPECT_EQ(model->x0, 5);
    EXPECT_EQ(model->y0, 7);
    // x1 and y1 lie one cell beyond the origin although the cube claims only (5, 7), so they must
    // not be read as the last claimed cell.
    EXPECT_EQ(model->x1, 6);
    EXPECT_EQ(model->y1, 8);

    delete_model(cube);
    EXPECT_EQ(get_model_index_from_mesh_cell(5, 7), NONE);
    // Deleting gives the cell its former terrain byte back as well as its freedom, or the ground
    // would stay impassable with nothing on it.
    EXPECT_EQ(get_mesh_cell(5, 7)->flags & CELL_TERRAIN_MASK, 0x66);
}

// The terrain byte comes from the model and differs between the two: 0xFF under the wall's four
// cells in a row, 0xEE under the building's two by two. The building also hides the mesh below it.
TEST_F(models_test, terrain_bytes_and_flags_follow_the_model_cell_flags)
{
    ASSERT_TRUE(load_models());
    int16_t wall = place(WALL_MODEL_TAG, {2 * WORLD_ONE, 2 * WORLD_ONE, 0});
    int16_t building = place(BUILDING_MODEL_TAG, {10 * WORLD_ONE, 10 * WORLD_ONE, 0});
    ASSERT_NE(wall, NONE);
    ASSERT_NE(building, NONE);
    for (int32_t x = 2; x < 6; ++x) {
        EXPECT_EQ(get_mesh_cell(x, 2)->flags & CELL_TERRAIN_MASK, 0xFF) << x;
        EXPECT_EQ(get_model_index_from_mesh_cell(x, 2), wall) << x;
    }
    for (int32_t y = 10; y < 12; ++y) {
        for (int32_t x = 10; x < 12; ++x) {
            EXPECT_EQ(get_mesh_cell(x, y)->flags & CELL_TERRAIN_MASK, 0xEE);
            EXPECT_TRUE(get_mesh_cell(x, y)->flags & _mesh_cell_is_not_rendered_flag);
            EXPECT_EQ(get_model_index_from_mesh_cell(x, y), building);
        }
    }
    // The building claims cells 10 and 11, yet x1 is 11 and not 12, the same distance from the
    // origin as for the one-cell cube.
    EXPECT_EQ(get_model(building)->x1, 11); // the extent grows only past one cell beyond the origin
    delete_model(building);
    // Deletion has to undo the hidden flag too, otherwise the map would keep a hole where the
    // building stood.
    EXPECT_FALSE(get_mesh_cell(10, 10)->flags & _mesh_cell_is_not_rendered_flag);
    EXPECT_EQ(get_mesh_cell(10, 10)->flags & CELL_TERRAIN_MASK, 0x66);
}

TEST_F(models_test, a_deforming_vertex_moves_the_mesh_only_on_an_exact_mesh_vertex)
{
    ASSERT_TRUE(load_models());
    // The deforming vertex is at (1024, 0) of the building: on a mesh vertex at a whole-cell origin...
    ASSERT_NE(place(BUILDING_MODEL_TAG, {4 * WORLD_ONE, 4 * WORLD_ONE, 0}), NONE);
    // 4 * 512 + 1024 = 3072 = 6 * 512, so the vertex falls exactly on mesh vertex (6, 4) and lifts
    // it to 300.
    EXPECT_EQ(get_mesh_cell(6, 4)->height, 300);
    // ...and between mesh vertices at an origin 100 units off the grid.
    ASSERT_NE(place(BUILDING_MODEL_TAG, {12 * WORLD_ONE + 100, 12 * WORLD_ONE, 0}), NONE);
    // Here the vertex lies at 12 * 512 + 100 + 1024 = 7268, which is 100 past column 14 at 7168.
    // It is not rounded to either neighbour, so columns 14 and 15 both keep height 0.
    EXPECT_EQ(get_mesh_cell(14, 12)->height, 0);
    EXPECT_EQ(get_mesh_cell(15, 12)->height, 0);
}

TEST_F(models_test, an_overlapping_model_is_refused_and_the_other_keeps_its_cells_and_terrain)
{
    ASSERT_TRUE(load_models());
    int16_t wall = place(WALL_MODEL_TAG, {2 * WORLD_ONE, 2 * WORLD_ONE, 0});
    ASSERT_NE(wall, NONE);
    // The whole flag word is kept for comparison, since a refused placement could disturb bits
    // other than the terrain.
    uint16_t wall_flags = get_mesh_cell(3, 2)->flags;
    // A building whose cells cover (3, 1) to (4, 2): two of them are the wall's.
    EXPECT_EQ(place(BUILDING_MODEL_TAG, {3 * WORLD_ONE, 1 * WORLD_ONE, 0}), NONE);
    for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(get_model_index_from_mesh_cell(x, 2), wall) << x;
    EXPECT_EQ(get_mesh_cell(3, 2)->flags, wall_flags);
    EXPECT_EQ(get_mesh_cell(3, 2)->flags & CELL_TERRAIN_MASK, 0xFF);
    EXPECT_FALSE(get_mesh_cell(3, 2)->flags & _mesh_cell_is_not_rendered_flag);
    // Cell (3, 1) was free, but it must not be claimed either: a placement takes all of its cells
    // or none.
    EXPECT_EQ(get_model_index_from_mesh_cell(3, 1), NONE);
    EXPECT_EQ(get_mesh_cell(3, 1)->flags & CELL_TERRAIN_MASK, 0x66);
    // The refused building must not stay behind in the model table, so only the wall is counted.
    EXPECT_EQ(model_data_globals.total_count, 1);
}

TEST_F(models_test, a_cell_with_reflection_or_a_reflective_surface_gives_the_reflection_flag)
{
    content_geometry shiny = unit_cube_geometry();
    // One reflective triangle is enough to mark the whole model. The plain cube checked first
    // shows that the flag does not come from the map.
    shiny.triangles[0].flags = _geometry_surface_reflective_flag;
    content_map map = flat_map(1, 1);
    ASSERT_TRUE(load_models(map,
        {make_geometry_tag(make_tag("shin"), "shiny", shiny),
            make_model_tag(make_tag("shin"), "shiny", content_model_over_cells(make_tag("shin"), 1, 1, 0))}));
    EXPECT_FALSE(
        get_model(place(CUBE_MODEL_TAG, {1 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
    EXPECT_TRUE(
        get_model(place(make_tag("shin"), {3 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
    // The second source of the flag is the mesh: this is the same plain cube as before, and only
    // the cell beneath it differs. The cell is marked before the model is placed.
    get_mesh_cell(5, 1)->flags |= _mesh_cell_has_reflection_flag;
    EXPECT_TRUE(
        get_model(place(CUBE_MODEL_TAG, {5 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
}

TEST_F(models_test, a_model_marker_places_its_model_under_the_markers_identifier)
{
    content_map map = flat_map(1, 1);
    // Entry 0 names the cube and entry 1 a tag that does not exist, with one marker for each, so
    // one marker succeeds and one fails on the same map.
    map.palette.push_back(content_palette_entry(_marker_model, CUBE_MODEL_TAG));
    map.palette.push_back(content_palette_entry(_marker_model, make_tag("none")));
    map.markers.push_back(content_marker(_marker_model, 0, {8 * WORLD_ONE, 8 * WORLD_ONE, 0}, IDENTITY_YAW));
    map.markers.push_back(content_marker(_marker_model, 1, {12 * WORLD_ONE, 8 * WORLD_ONE, 0}, IDENTITY_YAW));
    for (marker_data &marker : map.markers) marker.location.pitch = UPRIGHT_PITCH;
    ASSERT_TRUE(load_models(map));
    add_markers_to_new_map();
    int16_t index = get_model_index_from_mesh_cell(8, 8);
    ASSERT_NE(index, NONE);
    EXPECT_EQ(get_model_index_from_mesh_cell(12, 8), NONE);
    // The identifier is not the index: it must lead back to the model through the lookup.
    EXPECT_EQ(model_identifier_to_model_index(get_model(index)->identifier), index);
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 0)->count, 1);
    // An entry whose definition cannot be found ends with NONE as its tag index, and its marker
    // leaves cell (12, 8) unclaimed.
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 1)->tag_index, NONE);
    int16_t identifiers[3] = {int16_t(0x7777), get_model(index)->identifier, int16_t(0x7778)}, indexes[3];
    // Identifiers that match no model are dropped and the rest closed up: the known one stands
    // second in the input, but its index comes first in the output and the count is 1.
    EXPECT_EQ(model_identifiers_to_model_indexes(identifiers, indexes, 3), 1);
    EXPECT_EQ(indexes[0], index);
}

// One row per check on a stored model header; each is refused as corrupt, without reading outside its tag.
TEST_F(models_test, malformed_model_tags_are_refused)
{
    struct row {
        const char *what;
        size_t offset;
        int32_t value;
        bool is_short;
    };
    const row rows[] = {
        {"data block past the tag", offsetof(model_definition, data_size), 0x100000, false},
        {"negative data offset", offsetof(model_definition, data_offset), -4, false},
        {"vertex flags past the block", offsetof(model_definition, model_geometry_vertex_offset), 0x7FFFFFF0, false},
        {"vertex flag size not the count's", offsetof(model_definition, model_geometry_vertex_size), 8, false},
        {"permutations size not the count's", offsetof(model_definition, model_permutations_size), 65, false},
        {"cells past the block", offsetof(model_definition, model_cell_count), 100, true},
        {"too many cells", offsetof(model_definition, model_cell_count), 129, true},
        {"negative cell count", offsetof(model_definition, model_cell_count), -2, true},
        {"more vertex flags than vertices", offsetof(model_definition, model_geometry_vertex_count), 10, true},
    };
    std::vector<content_tag> tags;
    int n = 0;
    for (const row &r : rows) {
        // Each row starts from a fresh, valid building and spoils a single field, so a refusal can
        // be traced to that field.
        content_model model = building_model();
        if (r.offset == offsetof(model_definition, model_geometry_vertex_count)) model.vertex_flags.assign(10, 0);
        std::vector<byte> data = build_model_tag_data(model);
        // The vertex-count row is consistent in its layout; only the geometry has fewer vertices.
        if (r.offset != offsetof(model_definition, model_geometry_vertex_count)) {
            // The header is patched after it is built, in the big-endian order in which tags are
            // stored. The width must match the field, because four bytes written over a short
            // would also change its neighbour.
            if (r.is_short) put_be16(data, r.offset, uint16_t(r.value));
            else put_be32(data, r.offset, uint32_t(r.value));
        }
        // Adding the row's number to one base tag gives every row a tag of its own; the loop that
        // looks them up repeats the same sum.
        tags.push_back(make_content_tag(MODEL_GROUP_TAG, make_tag("bm00") + n++, r.what, data));
    }
    // Two more refusals that need no patched header: a geometry tag that names nothing, and a tag
    // version of 3.
    content_model no_geometry = building_model();
    no_geometry.geometry_tag = make_tag("gone");
    tags.push_back(make_model_tag(make_tag("bgon"), "no geometry", no_geometry));
    content_tag old = make_model_tag(make_tag("bold"), "version 3", building_model());
    old.version = 3;
    tags.push_back(old);
    ASSERT_TRUE(load_models(flat_map(1, 1), tags));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(get_model_definition_index(make_tag("bm00") + i), NONE) << rows[i].what;
        // Clears the error left by the expected failure, so that it does not carry over into the
        // next lookup.
        reset_error_state();
    }
    EXPECT_EQ(get_model_definition_index(make_tag("bgon")), NONE);
    reset_error_state();
    EXPECT_EQ(get_model_definition_index(make_tag("bold")), NONE);
    reset_error_state();
    // The untouched building still loads, which shows that the refusals come from the changes and
    // not from the model they started with.
    EXPECT_NE(get_model_definition_index(BUILDING_MODEL_TAG), NONE);
}

TEST_F(models_test, permutations_take_their_colour_table_from_the_collection_reference)
{
    content_model model = building_model();
    // The three values try the ordinary case, one that may exceed the reference's permutations and
    // a negative one.
    model.permutations = {content_model_permutation(0), content_model_permutation(7), content_model_permutation(-3)};
    ASSERT_TRUE(load_models(flat_map(1, 1), {make_model_tag(make_tag("perm"), "permuted", model)}));
    const model_definition *definition = get_model_definition(get_model_definition_index(make_tag("perm")));
    ASSERT_TRUE(definition);
    const geometry_definition *geometry = get_geometry_definition(definition->geometry_index);
    // The permutations hold no collection of their own: it is reached from the model's geometry,
    // which names the collection reference.
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, geometry->collection_reference_index));
    ASSERT_TRUE(reference);
    const model_permutation_data *permutations = get_model_permutations(definition);
    int32_t count = reference->number_of_permutations;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(permutations[i].collection_index, reference->collection_index);
    EXPECT_EQ(permutations[0].color_table_index, reference->color_table_indexes[0]);
    // Numbers beyond the count wrap around: with a count of 4, permutation 7 would take entry 3. A
    // count of 0 falls back to entry 0, which avoids a division by zero.
    EXPECT_EQ(permutations[1].color_table_index, reference->color_table_indexes[count > 0 ? 7 % count : 0]);
    EXPECT_EQ(permutations[2].color_table_index, reference->color_table_indexes[0]); // a negative one counts as 0
}

// Goes through the start of a map step by step instead of using load_models: tags written, map
// loaded, models initialized for it and only then the markers added, since they need the model
// system ready to place anything.
TEST_F(models_test, the_demo_maps_building_and_wall_stand_on_their_markers)
{
    initialize_models_once();
    ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    log_capture log;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    initialize_models_for_new_map();
    models_loaded = true;
    add_markers_to_new_map();
    int16_t building = get_model_index_from_mesh_cell(27, 20), wall = get_model_index_from_mesh_cell(30, 28);
    ASSERT_NE(building, NONE);
    ASSERT_NE(wall, NONE);
    EXPECT_NE(building, wall);
    // Cells (27, 20) and (29, 22) give the same index, so one building spans them; likewise one
    // wall reaches from (30, 28) to (33, 28).
    EXPECT_EQ(get_model_index_from_mesh_cell(29, 22), building);
    EXPECT_EQ(get_model_index_from_mesh_cell(33, 28), wall);
    EXPECT_TRUE(get_mesh_cell(28, 21)->flags & _mesh_cell_is_not_rendered_flag);
    EXPECT_EQ(get_mesh_cell(31, 28)->flags & CELL_TERRAIN_MASK, 0xFF);
    EXPECT_FALSE(log.contains("assert"));
}

// The Part's rule for a model whose geometry does not load: the definition fails with its message and its markers
// place nothing; the map still starts, without a soft assertion, and the other models stand.
TEST_F(models_test, a_demo_model_naming_a_missing_geometry_is_refused_without_a_soft_assertion)
{
    initialize_models_once();
    std::vector<content_tag> tags = demo_map_tags();
    for (content_tag &t : tags) {
        // Only the geometry's name is replaced in the stored header. The layout stays valid, so
        // the failure comes from the missing geometry and not from the checks for a corrupt tag.
        if (t.group_tag == MODEL_GROUP_TAG && t.subgroup_tag == DEMO_BUILDING_TAG)
            put_be32(t.data, offsetof(model_definition, geometry_tag), make_tag("miss"));
    }
    ASSERT_TRUE(write_tags_alone(tags));
    log_capture log;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    initialize_models_for_new_map();
    models_loaded = true;
    add_markers_to_new_map();
    EXPECT_EQ(get_model_definition_index(DEMO_BUILDING_TAG), NONE);
    EXPECT_EQ(get_model_index_from_mesh_cell(27, 20), NONE);
    // The wall is there although the building before it failed: one bad definition does not stop
    // the remaining markers.
    EXPECT_NE(get_model_index_from_mesh_cell(30, 28), NONE);
    EXPECT_TRUE(log.contains("unable to get geometry 'miss' for model demo building.")) << log.text();
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

TEST_F(models_test, the_normal_table_has_rings_of_one_seven_thirteen_up_to_ninety_and_back)
{
    initialize_models_once();
    world_vector3d first, last;
    get_model_normal(0, &first);
    get_model_normal(NUMBER_OF_PRECALCULATED_MODEL_NORMALS - 1, &last);
    // The table begins with the normal pointing straight up, where 16384 stands for length one,
    // and ends close to straight down.
    EXPECT_EQ(first.k, 16384);
    EXPECT_LT(last.k, -16000);
    // Ring r holds its normals at one elevation: count the runs of equal k.
    std::vector<int32_t> rings;
    // No table entry has a k this large, as a unit normal stays near 16384 at most, so the first
    // entry opens the first ring.
    int16_t k = 0x7FFF;
    for (int16_t i = 0; i < NUMBER_OF_PRECALCULATED_MODEL_NORMALS; ++i) {
        world_vector3d n;
        get_model_normal(i, &n);
        // A change of k starts a new ring. This relies on neighbouring rings having different
        // elevations; the two middle rings of 90 would otherwise be counted as one of 180.
        if (n.k != k || rings.empty()) rings.push_back(0);
        k = n.k;
        ++rings.back();
    }
    // The 46 rings mirror each other about the middle: ring 22 pairs with 23, ring 1 with 44 and
    // ring 0 with 45.
    ASSERT_EQ(rings.size(), 46u);
    EXPECT_EQ(rings[0], 1);
    EXPECT_EQ(rings[1], 7);
    EXPECT_EQ(rings[2], 13);
    EXPECT_EQ(rings[22], 90);
    EXPECT_EQ(rings[23], 90);
    EXPECT_EQ(rings[44], 7);
    EXPECT_EQ(rings[45], 1);
    // The table's own entries match themselves; the first of equal candidates wins.
    world_vector3d n;
    get_model_normal(100, &n);
    EXPECT_EQ(match_precalculated_model_normal(&n), 100);
    world_vector3d up = {0, 0, 16384};
    EXPECT_EQ(match_precalculated_model_normal(&up), 0);
    // The zero vector has no direction, so its distance to an entry is just that entry's own
    // length. Rounding makes those lengths differ slightly, and the shortest entry should win.
    world_vector3d flat = {0, 0, 0};
    int16_t flat_match = match_precalculated_model_normal(&flat);
    get_model_normal(flat_match, &n);
    for (int16_t i = 0; i < flat_match; ++i) {
        world_vector3d earlier;
        get_model_normal(i, &earlier);
        // Squared lengths are compared, which needs no root. They are summed in 64 bits because
        // three squared 16-bit components can pass the 32-bit range.
        int64_t de = int64_t(earlier.i) * earlier.i + int64_t(earlier.j) * earlier.j + int64_t(earlier.k) * earlier.k;
        int64_t dn = int64_t(n.i) * n.i + int64_t(n.j) * n.j + int64_t(n.k) * n.k;
        // Strictly greater, not equal: an earlier entry of the same length should have been chosen
        // in place of this one.
        EXPECT_GT(de, dn) << i;
    }
}

} // namespace
} // namespace vesk::test
