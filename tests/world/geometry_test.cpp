// geometry_test.cpp: geometry definitions: loading and the checks on their data, the matrices and the transforms.

#include <gtest/gtest.h>

#include <cstring>

#include "support/big_endian.h"
#include "support/model_fixture.h"

namespace vesk::test {
namespace {

// Checks geometry definitions from two sides: the matrices and point transforms that place them in
// the world, and the loader that accepts or refuses their tags. The transform tests call
// initialize_world and then this helper, which returns the geometry-to-world matrix and hands the
// inverse back through the pointer; the first carries points out and the second carries them back.
// The loading tests build tags from a unit cube, some with bytes patched after the build, pass
// them to load_models and look them up by subgroup, where a refused tag comes back as NONE.
matrix3x3 geometry_to_world_of(world_vector3d forward, world_vector3d up, world_vector3d scale, matrix3x3 *inverse)
{
    matrix3x3 matrix;
    get_geometry_matrices(&forward, &up, &scale, &matrix, inverse);
    return matrix;
}

TEST(geometry_transforms, the_axis_facing_only_translates)
{
    initialize_world();
    matrix3x3 inverse;
    matrix3x3 matrix = geometry_to_world_of({16384, 0, 0}, {0, 0, 16384}, {512, 512, 512}, &inverse);
    for (int r = 0; r < 3; ++r) {
        // With the axes unturned and a scale of 512 on each axis the diagonal is 512, which
        // therefore stands for one in these matrices.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(matrix.n[r][c], r == c ? 512 : 0);
    }
    world_point3d origin = {10000, 20000, 300}, world;
    short_world_point3d center = {256, 256, 0}, p = {1000, -50, 40};
    transform_geometry_point_to_world_short_GAMEPLAY(&origin, &center, &p, &matrix, &world);
    // The center is taken off the point and the origin added: x is 10000 + (1000 - 256) = 10744
    // and y is 20000 + (-50 - 256) = 19694. The z center is 0, so z is just 300 + 40.
    EXPECT_EQ(world.x, 10000 + 1000 - 256);
    EXPECT_EQ(world.y, 20000 - 50 - 256);
    EXPECT_EQ(world.z, 340);
    short_world_point3d back;
    transform_world_point_to_geometry_short_GAMEPLAY(&origin, &center, &world, &inverse, &back);
    EXPECT_EQ(back.x, p.x);
    EXPECT_EQ(back.y, p.y);
    EXPECT_EQ(back.z, p.z);
}

TEST(geometry_transforms, only_the_exact_normal_scale_takes_the_transpose)
{
    initialize_world();
    world_vector3d forward = {0, 16384, 0}, up = {0, 0, 16384};
    matrix3x3 transpose, inverse;
    matrix3x3 rotated = geometry_to_world_of(forward, up, {512, 512, 512}, &transpose);
    // One unit off 512 on a single axis is enough to leave the transpose path, so this inverse has
    // to come from the general one.
    matrix3x3 scaled = geometry_to_world_of(forward, up, {512, 512, 511}, &inverse);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(transpose.n[r][c], rotated.n[c][r]);
    }
    // The copy is needed because scale_matrix works in place, while rotated must stay as the
    // unscaled matrix.
    matrix3x3 expected_inverse, scaled_by_hand = rotated;
    world_vector3d scale = {512, 512, 511};
    scale_matrix(&scaled_by_hand, &scale);
    world_matrix_inverse(&scaled_by_hand, &expected_inverse);
    // Comparing bytes asks for the same rounding, not just near values, so the function must
    // rotate, scale and invert in the same order as the steps by hand.
    EXPECT_EQ(std::memcmp(&scaled, &scaled_by_hand, sizeof(matrix3x3)), 0);
    EXPECT_EQ(std::memcmp(&inverse, &expected_inverse, sizeof(matrix3x3)), 0);
}

TEST(geometry_transforms, a_rotated_offset_past_the_short_range_lands_65536_away)
{
    initialize_world();
    matrix3x3 inverse;
    // A quarter turn: geometry x goes to world −y.
    matrix3x3 matrix = geometry_to_world_of({0, 16384, 0}, {0, 0, 16384}, {512, 512, 512}, &inverse);
    world_point3d origin = {100000, 100000, 0}, wide, narrow;
    // The offset from the center is 20000 - (-20000) = 40000, which is past the 32767 a signed
    // 16-bit value can hold.
    short_world_point3d center = {-20000, 0, 0}, p = {20000, 0, 0};
    transform_geometry_point_to_world(&origin, &center, &p, &matrix, &wide);
    transform_geometry_point_to_world_short_GAMEPLAY(&origin, &center, &p, &matrix, &narrow);
    EXPECT_EQ(wide.y, 100000 - 40000);
    // In 16 bits 40000 becomes 40000 - 65536 = -25536, so the narrow y is 100000 + 25536 = 125536
    // against the wide 60000.
    EXPECT_EQ(narrow.y, wide.y + 65536);
    EXPECT_EQ(narrow.x, wide.x);
}

TEST(geometry_transforms, points_round_trip_through_a_rotation)
{
    initialize_world();
    matrix3x3 inverse;
    // The quarter turn the other way from the test above: here geometry x goes to world +y, as the
    // vector check at the end shows.
    matrix3x3 matrix = geometry_to_world_of({0, -16384, 0}, {0, 0, 16384}, {512, 512, 512}, &inverse);
    world_point3d origin = {5000, 7000, 100};
    short_world_point3d center = {512, 512, 0};
    // Offsets from the center must stay inside 16 bits for the trip back to be exact. The last
    // point comes closest, with 30000 - 512 = 29488 and -30000 - 512 = -30512.
    const short_world_point3d points[] = {{0, 0, 0}, {1024, 0, 300}, {-700, 2000, -5}, {30000, -30000, 1}};
    for (const short_world_point3d &p : points) {
        world_point3d world;
        short_world_point3d back;
        transform_geometry_point_to_world_short_GAMEPLAY(&origin, &center, &p, &matrix, &world);
        transform_world_point_to_geometry_short_GAMEPLAY(&origin, &center, &world, &inverse, &back);
        EXPECT_EQ(back.x, p.x);
        EXPECT_EQ(back.y, p.y);
        EXPECT_EQ(back.z, p.z);
    }
    // A vector is rotated with no center or origin, so a length of 16384 along x must come out as
    // the same length along y.
    world_vector3d normal = {16384, 0, 0}, rotated;
    rotate_model_vector(&rotated, &matrix, &normal);
    EXPECT_EQ(rotated.i, 0);
    EXPECT_EQ(rotated.j, 16384);
}

TEST(geometry_transforms, cell_width_and_height_round_up)
{
    struct row {
        int16_t x, y, width, height;
    };
    // A cell is 512 units and a part of one counts as a whole: 512 gives 1, 513 gives 2, 2047
    // gives 4, and 0 gives no cells at all.
    const row rows[] = {{512, 1024, 1, 2}, {513, 1, 2, 1}, {0, 511, 0, 1}, {2047, 2048, 4, 4}};
    for (const row &r : rows) {
        geometry_definition geometry = {};
        geometry.bounds.maximum_corner = {r.x, r.y, 0};
        int16_t width, height;
        calculate_geometry_cell_width_and_height(&geometry, &width, &height);
        EXPECT_EQ(width, r.width) << r.x;
        EXPECT_EQ(height, r.height) << r.y;
    }
}

class geometry_loading : public model_fixture {
protected:
    // The map's tags must be loaded first with load_models. A failed lookup passes NONE on, so
    // callers check the pointer before they read through it.
    const geometry_definition *load_geometry(tag subgroup)
    {
        return get_geometry_definition(try_definition_tag_to_index(&geometry_definitions, subgroup, true, false));
    }
};

TEST_F(geometry_loading, closest_z_surfaces_get_bit_seven_only_in_mesh_aligned_geometry)
{
    content_geometry aligned = unit_cube_geometry(), plain = unit_cube_geometry();
    aligned.flags = _geometry_definition_is_mesh_aligned_flag;
    // Both cubes get the same surface flag, which leaves the mesh-aligned flag as the difference
    // that can explain a different result.
    aligned.triangles[0].flags = plain.triangles[0].flags = _geometry_surface_uses_closest_z_flag;
    ASSERT_TRUE(load_models(flat_map(1, 1),
        {make_geometry_tag(make_tag("alig"), "aligned", aligned),
            make_geometry_tag(make_tag("plai"), "plain", plain)}));
    const geometry_definition *a = load_geometry(make_tag("alig")), *p = load_geometry(make_tag("plai"));
    ASSERT_TRUE(a && p);
    // Bit seven is 128. It is added while loading, and only to the marked surface: surface 1 of
    // the same geometry stays at 0.
    EXPECT_EQ(get_geometry_surfaces(a)[0].flags, _geometry_surface_uses_closest_z_flag | 128);
    EXPECT_EQ(get_geometry_surfaces(a)[1].flags, 0);
    EXPECT_EQ(get_geometry_surfaces(p)[0].flags, _geometry_surface_uses_closest_z_flag);
    EXPECT_NE(a->collection_reference_index, NONE);
    // Index 7 is the last of the cube's eight vertices, so this reads the far end of the vertex
    // array.
    EXPECT_EQ(get_geometry_vertices(a)[7].p.z, 512);
}

TEST_F(geometry_loading, a_dependency_list_exists_only_with_a_count)
{
    content_geometry with = unit_cube_geometry();
    // The negative entry shows that the sign survives the stored byte order.
    with.dependencies = {3, -1, 7};
    std::vector<byte> without = build_geometry_tag_data(unit_cube_geometry());
    // An offset that points anywhere, with a count of 0.
    put_be32(without, offsetof(geometry_definition, dependency_list_offset), 12345);
    ASSERT_TRUE(load_models(flat_map(1, 1),
        {make_geometry_tag(make_tag("with"), "with", with),
            make_content_tag(GEOMETRY_GROUP_TAG, make_tag("wout"), "without", without)}));
    const geometry_definition *a = load_geometry(make_tag("with")), *b = load_geometry(make_tag("wout"));
    ASSERT_TRUE(a && b);
    ASSERT_NE(get_geometry_dependency_list(a), nullptr);
    EXPECT_EQ(get_geometry_dependency_list(a)[1], -1);
    EXPECT_EQ(get_geometry_dependency_list(a)[2], 7);
    EXPECT_EQ(get_geometry_dependency_list(b), nullptr);
}

// One row per check the loader makes on the stored header; each is refused as corrupt, without reading outside.
struct malformed_geometry {
    const char *what;
    // Where the field starts, in bytes, both in the struct and in the stored header, since the
    // same offset is used to patch the tag's data.
    size_t offset;
    int32_t value;
    // Selects a two-byte write; writing four bytes to a 16-bit field would also overwrite what
    // follows it and spoil more than the one value under test.
    bool is_short;
};

TEST_F(geometry_loading, malformed_geometry_tags_are_refused)
{
    const malformed_geometry rows[] = {
        {"data block past the tag", offsetof(geometry_definition, data_size), 0x100000, false},
        {"negative data offset", offsetof(geometry_definition, data_offset), -8, false},
        {"materials past the block", offsetof(geometry_definition, materials_offset), 0x7FFFFFF0, false},
        {"vertices size not the count's", offsetof(geometry_definition, vertices_size), 42, false},
        {"surfaces misaligned", offsetof(geometry_definition, surfaces_offset), 2, false},
        {"too many materials", offsetof(geometry_definition, material_count), 33, true},
        {"too many surfaces", offsetof(geometry_definition, surface_count), 513, true},
        {"too many vertices", offsetof(geometry_definition, vertex_count), 2049, true},
        {"negative vertex count", offsetof(geometry_definition, vertex_count), -1, true},
        {"dependencies past the block", offsetof(geometry_definition, dependency_count), 1000, true},
    };
    std::vector<content_tag> tags;
    int n = 0;
    for (const malformed_geometry &r : rows) {
        // Each row starts from a fresh, valid cube, so the patched field is the one thing wrong
        // with it.
        std::vector<byte> data = build_geometry_tag_data(unit_cube_geometry());
        if (r.is_short) put_be16(data, r.offset, uint16_t(r.value));
        else put_be32(data, r.offset, uint32_t(r.value));
        // Adding n gives each row its own consecutive subgroup tag, which the lookup loop below
        // works out again from the row's index.
        tags.push_back(make_content_tag(GEOMETRY_GROUP_TAG, make_tag("ba00") + n++, r.what, data));
    }
    // A corner naming the eighth vertex as the ninth, and a material that does not exist.
    content_geometry bad_corner = unit_cube_geometry(), bad_material = unit_cube_geometry();
    std::vector<byte> corner_data = build_geometry_tag_data(bad_corner);
    // The first surface lies after the header, another 64 bytes and the cube's eight vertices at
    // six bytes each.
    size_t first_surface = GEOMETRY_DEFINITION_SIZE + 64 + 8 * 6;
    // Four bytes in is the third 16-bit corner. The valid vertex indexes are 0 to 7, so 8 is the
    // first one outside.
    put_be16(corner_data, first_surface + offsetof(geometry_surface, corners) + 4, 8);
    tags.push_back(make_content_tag(GEOMETRY_GROUP_TAG, make_tag("bcor"), "corner", corner_data));
    bad_material.triangles[3].material_index = 1;
    tags.push_back(make_geometry_tag(make_tag("bmat"), "material", bad_material));
    content_tag old = make_geometry_tag(make_tag("bold"), "version 0", unit_cube_geometry());
    // The data stays valid and just the tag's version changes, so the refusal can come from
    // nothing else.
    old.version = 0;
    tags.push_back(old);
    // Loading succeeds even with the malformed tags present; they are refused one by one when they
    // are looked up.
    ASSERT_TRUE(load_models(flat_map(1, 1), tags));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(try_definition_tag_to_index(&geometry_definitions, make_tag("ba00") + i, true, false), NONE)
            << rows[i].what;
        // Clears the error state so that one refusal does not carry over into the next lookup.
        reset_error_state();
    }
    for (tag t : {make_tag("bcor"), make_tag("bmat"), make_tag("bold")}) {
        EXPECT_EQ(try_definition_tag_to_index(&geometry_definitions, t, true, false), NONE) << tag_to_string(t);
        reset_error_state();
    }
}

} // namespace
} // namespace vesk::test
