// models_test.cpp: model definitions, placement on the mesh, the cells models claim and the normal table.

#include <gtest/gtest.h>

#include "support/model_fixture.h"
#include "units/monsters.h"
#include "world/markers.h"

namespace vesk::test {
namespace {

class models_test : public model_fixture {};

TEST_F(models_test, a_placed_cube_claims_its_cell_and_makes_it_impassable)
{
    ASSERT_TRUE(load_models());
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
    EXPECT_EQ(cells[0], (7 << 16) | 5);
    model_data *model = get_model(cube);
    EXPECT_EQ(model->x0, 5);
    EXPECT_EQ(model->y0, 7);
    EXPECT_EQ(model->x1, 6);
    EXPECT_EQ(model->y1, 8);

    delete_model(cube);
    EXPECT_EQ(get_model_index_from_mesh_cell(5, 7), NONE);
    EXPECT_EQ(get_mesh_cell(5, 7)->flags & CELL_TERRAIN_MASK, 0x66);
}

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
    EXPECT_EQ(get_model(building)->x1, 11); // the extent grows only past one cell beyond the origin
    delete_model(building);
    EXPECT_FALSE(get_mesh_cell(10, 10)->flags & _mesh_cell_is_not_rendered_flag);
    EXPECT_EQ(get_mesh_cell(10, 10)->flags & CELL_TERRAIN_MASK, 0x66);
}

TEST_F(models_test, a_deforming_vertex_moves_the_mesh_only_on_an_exact_mesh_vertex)
{
    ASSERT_TRUE(load_models());
    // The deforming vertex is at (1024, 0) of the building: on a mesh vertex at a whole-cell origin...
    ASSERT_NE(place(BUILDING_MODEL_TAG, {4 * WORLD_ONE, 4 * WORLD_ONE, 0}), NONE);
    EXPECT_EQ(get_mesh_cell(6, 4)->height, 300);
    // ...and between mesh vertices at an origin 100 units off the grid.
    ASSERT_NE(place(BUILDING_MODEL_TAG, {12 * WORLD_ONE + 100, 12 * WORLD_ONE, 0}), NONE);
    EXPECT_EQ(get_mesh_cell(14, 12)->height, 0);
    EXPECT_EQ(get_mesh_cell(15, 12)->height, 0);
}

TEST_F(models_test, an_overlapping_model_is_refused_and_the_other_keeps_its_cells_and_terrain)
{
    ASSERT_TRUE(load_models());
    int16_t wall = place(WALL_MODEL_TAG, {2 * WORLD_ONE, 2 * WORLD_ONE, 0});
    ASSERT_NE(wall, NONE);
    uint16_t wall_flags = get_mesh_cell(3, 2)->flags;
    // A building whose cells cover (3, 1) to (4, 2): two of them are the wall's.
    EXPECT_EQ(place(BUILDING_MODEL_TAG, {3 * WORLD_ONE, 1 * WORLD_ONE, 0}), NONE);
    for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(get_model_index_from_mesh_cell(x, 2), wall) << x;
    EXPECT_EQ(get_mesh_cell(3, 2)->flags, wall_flags);
    EXPECT_EQ(get_mesh_cell(3, 2)->flags & CELL_TERRAIN_MASK, 0xFF);
    EXPECT_FALSE(get_mesh_cell(3, 2)->flags & _mesh_cell_is_not_rendered_flag);
    EXPECT_EQ(get_model_index_from_mesh_cell(3, 1), NONE);
    EXPECT_EQ(get_mesh_cell(3, 1)->flags & CELL_TERRAIN_MASK, 0x66);
    EXPECT_EQ(model_data_globals.total_count, 1);
}

TEST_F(models_test, a_cell_with_reflection_or_a_reflective_surface_gives_the_reflection_flag)
{
    content_geometry shiny = unit_cube_geometry();
    shiny.triangles[0].flags = _geometry_surface_reflective_flag;
    content_map map = flat_map(1, 1);
    ASSERT_TRUE(load_models(map, {make_geometry_tag(make_tag("shin"), "shiny", shiny),
                                     make_model_tag(make_tag("shin"), "shiny",
                                         content_model_over_cells(make_tag("shin"), 1, 1, 0))}));
    EXPECT_FALSE(get_model(place(CUBE_MODEL_TAG, {1 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
    EXPECT_TRUE(get_model(place(make_tag("shin"), {3 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
    get_mesh_cell(5, 1)->flags |= _mesh_cell_has_reflection_flag;
    EXPECT_TRUE(get_model(place(CUBE_MODEL_TAG, {5 * WORLD_ONE, 1 * WORLD_ONE, 0}))->flags & _model_has_reflection_flag);
}

TEST_F(models_test, a_model_marker_places_its_model_under_the_markers_identifier)
{
    content_map map = flat_map(1, 1);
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
    EXPECT_EQ(model_identifier_to_model_index(get_model(index)->identifier), index);
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 0)->count, 1);
    EXPECT_EQ(get_marker_palette_entry(_marker_model, 1)->tag_index, NONE);
    int16_t identifiers[3] = {int16_t(0x7777), get_model(index)->identifier, int16_t(0x7778)}, indexes[3];
    EXPECT_EQ(model_identifiers_to_model_indexes(identifiers, indexes, 3), 1);
    EXPECT_EQ(indexes[0], index);
}

TEST_F(models_test, the_normal_table_has_rings_of_one_seven_thirteen_up_to_ninety_and_back)
{
    initialize_models_once();
    world_vector3d first, last;
    get_model_normal(0, &first);
    get_model_normal(NUMBER_OF_PRECALCULATED_MODEL_NORMALS - 1, &last);
    EXPECT_EQ(first.k, 16384);
    EXPECT_LT(last.k, -16000);
    // Ring r holds its normals at one elevation: count the runs of equal k.
    std::vector<int32_t> rings;
    int16_t k = 0x7FFF;
    for (int16_t i = 0; i < NUMBER_OF_PRECALCULATED_MODEL_NORMALS; ++i) {
        world_vector3d n;
        get_model_normal(i, &n);
        if (n.k != k || rings.empty()) rings.push_back(0);
        k = n.k;
        ++rings.back();
    }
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
    world_vector3d flat = {0, 0, 0};
    int16_t flat_match = match_precalculated_model_normal(&flat);
    get_model_normal(flat_match, &n);
    for (int16_t i = 0; i < flat_match; ++i) {
        world_vector3d earlier;
        get_model_normal(i, &earlier);
        int64_t de = int64_t(earlier.i) * earlier.i + int64_t(earlier.j) * earlier.j + int64_t(earlier.k) * earlier.k;
        int64_t dn = int64_t(n.i) * n.i + int64_t(n.j) * n.j + int64_t(n.k) * n.k;
        EXPECT_GT(de, dn) << i;
    }
}

} // namespace
} // namespace vesk::test
