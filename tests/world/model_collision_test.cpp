// model_collision_test.cpp: segments against placed models: surfaces, normals and stand-off, the two searches, the
// box clips, the line-of-fire test and the version rules.

#include <gtest/gtest.h>

#include "support/model_fixture.h"

namespace vesk::test {
namespace {

class model_collision_test : public model_fixture {};

// The cube of cell (5, 5): x and y from 2560 to 3072, z from 0 to 512.
constexpr world_point3d CUBE_ORIGIN = {5 * WORLD_ONE, 5 * WORLD_ONE, 0};

TEST_F(model_collision_test, a_segment_into_the_cube_stops_on_the_face_it_meets)
{
    ASSERT_TRUE(load_models());
    int16_t cube = place(CUBE_MODEL_TAG, CUBE_ORIGIN);
    ASSERT_NE(cube, NONE);
    world_point3d from_west = {2000, 2816, 256}, into = {3000, 2816, 256}, hit;
    world_vector3d normal;
    // t truncates to 286/512 of the segment: the point is 2 short of the face.
    ASSERT_TRUE(object_hit_model_index(cube, &from_west, &into, &hit, &normal, 0));
    EXPECT_EQ(hit.x, 2558);
    EXPECT_EQ(hit.y, 2816);
    EXPECT_EQ(normal.i, -16384);
    EXPECT_EQ(normal.k, 0);
    // A wall-like face stands the point off by the radius.
    ASSERT_TRUE(object_hit_model_index(cube, &from_west, &into, &hit, &normal, 100));
    EXPECT_EQ(hit.x, 2458);
    // The nearby search ends on the last tested point short of the plane, then stands off likewise.
    ASSERT_TRUE(object_hit_model(&from_west, &into, &hit, &normal, 0));
    EXPECT_EQ(hit.x, 2558);
    EXPECT_EQ(normal.i, -16384);
    ASSERT_TRUE(object_hit_model(&from_west, &into, &hit, &normal, 100));
    EXPECT_EQ(hit.x, 2458);
    world_point3d short_of_it = {2100, 2816, 256};
    EXPECT_FALSE(object_hit_model(&from_west, &short_of_it, &hit, &normal, 0));
    EXPECT_EQ(hit.x, short_of_it.x);
}

TEST_F(model_collision_test, a_floor_like_normal_leaves_the_point_on_the_surface)
{
    ASSERT_TRUE(load_models());
    int16_t cube = place(CUBE_MODEL_TAG, CUBE_ORIGIN);
    geometry_surface *surfaces = get_geometry_surfaces(get_model_geometry(get_model(cube)));
    const geometry_definition *geometry = get_model_geometry(get_model(cube));
    struct row {
        int16_t k;
        int32_t expected_z;
    };
    // The top face's normal set by hand to the two sides of the floor rule, its plane kept at z = 512.
    const row rows[] = {{16384, 512}, {16184, 512}, {16183, 512 + ((100 * 16183) >> 14)}};
    for (const row &r : rows) {
        for (int16_t i = 0; i < geometry->surface_count; ++i) {
            if (surfaces[i].normal.k > 0) {
                surfaces[i].normal = {0, 0, r.k};
                surfaces[i].d = -r.k * 512;
            }
        }
        world_point3d above = {2816, 2816, 900}, below = {2816, 2816, 300}, hit;
        world_vector3d normal;
        ASSERT_TRUE(object_hit_model_index(cube, &above, &below, &hit, &normal, 100)) << r.k;
        EXPECT_EQ(normal.k, r.k);
        EXPECT_EQ(hit.z, r.expected_z) << r.k;
    }
}

TEST_F(model_collision_test, the_nearest_of_two_models_in_the_path_stops_the_segment)
{
    ASSERT_TRUE(load_models());
    int16_t west = place(CUBE_MODEL_TAG, CUBE_ORIGIN);
    int16_t east = place(CUBE_MODEL_TAG, {7 * WORLD_ONE, 5 * WORLD_ONE, 0});
    ASSERT_NE(east, NONE);
    world_point3d a = {2000, 2816, 256}, b = {4500, 2816, 256}, hit;
    world_vector3d normal;
    ASSERT_TRUE(intersects_with_model_bounding_box(get_model(west), &a, &b));
    ASSERT_TRUE(intersects_with_model_bounding_box(get_model(east), &a, &b));
    ASSERT_TRUE(object_hit_model(&a, &b, &hit, &normal, 0));
    EXPECT_EQ(hit.x, 2556); // 114/512 of the way, the farthest tested point short of the west cube's face
    ASSERT_TRUE(object_hit_model(&b, &a, &hit, &normal, 0));
    EXPECT_EQ(hit.x, 4099); // and from the east, short of the east cube's face at 4096
    EXPECT_EQ(normal.i, 16384);
}

TEST_F(model_collision_test, up_to_1720_only_the_cells_of_the_two_ends_are_searched)
{
    struct row {
        int32_t version;
        bool hits;
    };
    for (const row &r : {row{GAMEPLAY_VERSION_172, false}, row{GAMEPLAY_VERSION_172 + 1, true}}) {
        ASSERT_TRUE(load_models(flat_map(1, 1), {}, r.version));
        ASSERT_NE(place(CUBE_MODEL_TAG, CUBE_ORIGIN), NONE);
        world_point3d a = {4 * WORLD_ONE + 256, 2816, 256}, b = {6 * WORLD_ONE + 256, 2816, 256}, hit;
        world_vector3d normal;
        EXPECT_EQ(object_hit_model(&a, &b, &hit, &normal, 0), r.hits) << r.version;
        // From inside the model's own cell both find it.
        world_point3d inside = {5 * WORLD_ONE + 100, 2816, 600}, down = {5 * WORLD_ONE + 100, 2816, 100};
        EXPECT_TRUE(object_hit_model(&inside, &down, &hit, &normal, 0)) << r.version;
        unload_models();
        unload();
    }
}

TEST_F(model_collision_test, a_segment_parallel_to_a_box_face)
{
    ASSERT_TRUE(load_models());
    const model_data *cube = get_model(place(CUBE_MODEL_TAG, CUBE_ORIGIN));
    struct row {
        world_point3d p0, p1;
        bool hits;
    };
    const row rows[] = {
        {{2500, 2000, 256}, {2500, 4000, 256}, false}, // outside the x = 2560 face
        {{2600, 2000, 256}, {2600, 4000, 256}, true},  // inside it: the face adds no limit
        {{2600, 2000, 600}, {2600, 4000, 600}, false}, // above the top
        {{2600, 2000, 256}, {2600, 2500, 256}, false}, // ends before the box
    };
    for (const row &r : rows) EXPECT_EQ(intersects_with_model_bounding_box(cube, &r.p0, &r.p1), r.hits) << r.p0.x;
}

TEST(model_collision_clip, clip_line_to_box)
{
    struct row {
        world_point2d p0, p1;
        int16_t result;
        world_point2d clip;
    };
    const row rows[] = {
        {{1500, 1500}, {1600, 1600}, NONE, {1500, 1500}},    // starts inside, clips nowhere
        {{500, 1500}, {1500, 1500}, _clip_x, {1000, 1500}},  // enters through x = xmin
        {{1500, 2500}, {1500, 1500}, _clip_y, {1500, 2000}}, // enters through y = ymax
        {{500, 500}, {600, 2500}, NONE, {0, 0}},             // passes beside
        {{700, 700}, {700, 700}, NONE, {0, 0}},              // no segment
    };
    for (const row &r : rows) {
        world_point2d clip = {0, 0};
        EXPECT_EQ(clip_line_to_box(1000, 2000, 1000, 2000, &r.p0, &r.p1, &clip), r.result) << r.p0.x << "," << r.p0.y;
        EXPECT_EQ(clip.x, r.clip.x);
        EXPECT_EQ(clip.y, r.clip.y);
    }
}

TEST_F(model_collision_test, obstruction_uses_one_walk_below_2048_and_two_legs_from_there)
{
    ASSERT_TRUE(load_models());
    ASSERT_NE(place(CUBE_MODEL_TAG, {10 * WORLD_ONE, 5 * WORLD_ONE, 0}), NONE);
    boolean near_hit, far_hit;
    // 2047 across the cube: the one walk is stopped on its west face and brings the target there.
    world_point3d origin = {5120 - 1000, 2816, 256}, target = {5120 + 1047, 2816, 256};
    check_for_model_obstruction(&origin, &target, 0, &near_hit, &far_hit, false);
    EXPECT_TRUE(near_hit);
    EXPECT_TRUE(far_hit);
    EXPECT_EQ(target.x, 5119); // 250/512 of the walk
    // 2048: two legs of about 2048, each crossing the cube.
    target = {5120 + 1048, 2816, 256};
    check_for_model_obstruction(&origin, &target, 0, &near_hit, &far_hit, false);
    EXPECT_TRUE(near_hit);
    EXPECT_TRUE(far_hit);
    // Far apart, the cube in the middle lies between the legs.
    origin = {5376 - 3000, 2816, 256};
    target = {5376 + 3000, 2816, 256};
    check_for_model_obstruction(&origin, &target, 0, &near_hit, &far_hit, false);
    EXPECT_FALSE(near_hit);
    EXPECT_FALSE(far_hit);
    EXPECT_EQ(target.x, 5376 + 3000);
    // Near the origin only the near leg is stopped.
    origin = {5120 - 500, 2816, 256};
    target = {5120 + 4000, 2816, 256};
    check_for_model_obstruction(&origin, &target, 0, &near_hit, &far_hit, false);
    EXPECT_TRUE(near_hit);
    EXPECT_FALSE(far_hit);
}

TEST(model_collision_plane, the_crossing_at_num_0x400000_is_found_in_both_directions)
{
    geometry_surface floor = {};
    floor.normal = {0, 0, 16384};
    floor.d = 0;
    struct row {
        short_world_point3d old_point, new_point;
        int32_t t;
    };
    const row rows[] = {
        {{0, 0, 256}, {0, 0, -256}, 256},
        {{0, 0, -256}, {0, 0, 256}, 256}, // num × 512 is 2^31 here: 32 bits would wrap to no crossing
        {{0, 0, 300}, {0, 0, -100}, 384},
        {{0, 0, 300}, {0, 0, 100}, NONE},
    };
    for (const row &r : rows) {
        world_vector3d d = {int16_t(r.new_point.x - r.old_point.x), int16_t(r.new_point.y - r.old_point.y),
            int16_t(r.new_point.z - r.old_point.z)};
        EXPECT_EQ(line_segment_triangle_plane_intersection(&floor, &r.new_point, &r.old_point, &d), r.t)
            << r.old_point.z;
    }
}

// A flat triangle too wide for 16-bit edge vectors: the old test's edges wrap, the new one's do not.
content_geometry wide_triangle()
{
    content_geometry geometry;
    geometry.collection_reference_tag = DEMO_MEDIA_COLLECTION_REFERENCE_TAG;
    geometry.vertices = {{-20000, -20000, 0}, {20000, -20000, 0}, {-20000, 20000, 0}};
    geometry.triangles.push_back({{0, 1, 2}});
    world_vector3d normal;
    int32_t d;
    content_triangle_plane(geometry.vertices[0], geometry.vertices[1], geometry.vertices[2], &normal, &d);
    if (normal.k < 0) std::swap(geometry.triangles[0].vertices[1], geometry.triangles[0].vertices[2]);
    geometry.bounds_from_vertices = false;
    geometry.bounds = {{-20000, -20000, -10}, {20000, 20000, 10}};
    return geometry;
}

TEST_F(model_collision_test, the_old_triangle_test_up_to_1700_and_the_new_one_after)
{
    struct row {
        int32_t version;
        bool hits;
    };
    for (const row &r : {row{GAMEPLAY_VERSION_170, false}, row{GAMEPLAY_VERSION_170 + 1, true}}) {
        content_map map = flat_map(3, 3);
        ASSERT_TRUE(load_models(map,
            {make_geometry_tag(make_tag("wide"), "wide", wide_triangle()),
                make_model_tag(make_tag("wide"), "wide", content_model_over_cells(make_tag("wide"), 1, 1, 0))},
            r.version));
        int16_t wide = place(make_tag("wide"), {24576, 24576, 0});
        ASSERT_NE(wide, NONE);
        // Well inside; the hypotenuse's edge vector (-40000, 40000) passes the short range.
        world_point3d above = {24576 - 10000, 24576 - 10000, 5}, below = {24576 - 10000, 24576 - 10000, -5}, hit;
        world_vector3d normal;
        EXPECT_EQ(object_hit_model_index(wide, &above, &below, &hit, &normal, 0), r.hits) << r.version;
        unload_models();
        unload();
    }
}

} // namespace
} // namespace vesk::test
