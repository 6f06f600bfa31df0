// render_bitmaps_test.cpp: the sprite rectangle, the quad's two triangles and the quad laid along a motion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"

namespace vesk {
namespace {

// Runs the sprite builders on a small made-up view and compares the surfaces and vertices they
// leave behind. SetUp prepares a view, an empty surface list and one bitmap instance; a builder
// then takes vertices and surfaces from the render memory pool and links the surfaces into the
// list. The tests read results in two ways: surfaces walks the list, and pool_vertex looks
// straight into the pool from a mark taken before the call. Tests that build several times start a
// new scene and a new list in each round, so that counts and marks refer to that round alone.
class bitmap_builders : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
        view = {};
        view.screen = screen;
        view.resolution_width = 640;
        view.resolution_height = 480;
        view.half_resolution_width = 320;
        view.half_resolution_height = 240;
        view.tan_half_fov = 0.5f;
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
        // Viewer space is world space here, so that directions and extents read directly.
        view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
        new_render_scene(0);
        new_surface_list(&list);
        // The rectangle builder is given no list, so its surface has to arrive here through the
        // view. The quad and triangle builders are handed the same list directly.
        view.main_surface_list = &list;
        instance = {};
        instance.bitmap_index = 7;
        // The four extents are measured from the sprite's position and all differ in size, so a
        // builder that swaps two of them gives a wrong corner.
        instance.world_top = 40;
        instance.world_bottom = -10;
        instance.world_left = -20;
        instance.world_right = 30;
        instance.flags = _bitmap_instance_texture_flag;
    }
    // Only the screen bitmap is released here; surfaces and vertices belong to the render pool. If
    // SetUp stopped at its null check, freeing a null pointer does nothing.
    void TearDown() override { std::free(screen); }

    // Follows the next_surface links to the end of the list. The pointers lead into the render
    // pool and are meant for use before the next new_render_scene.
    std::vector<render_surface *> surfaces() const
    {
        std::vector<render_surface *> result;
        for (render_surface *s = list.first_surface; s; s = s->next_surface) result.push_back(s);
        return result;
    }
    // The k-th render vertex the builder took from the pool after the mark.
    static render_vertex *pool_vertex(byte *mark, int k)
    {
        // Rounds the size up to the pool's alignment: with an alignment of 16, say, 40 bytes
        // become (40 + 15) & ~15 = 48. The mask works only for a power of two.
        int32_t size = (int32_t(sizeof(render_vertex)) + RENDER_POOL_ALIGNMENT - 1) & ~(RENDER_POOL_ALIGNMENT - 1);
        // Holds only if the vertices are the first things the builder takes from the pool;
        // anything taken before them would shift every index.
        return reinterpret_cast<render_vertex *>(mark + k * size);
    }

    bitmap_data *screen = nullptr;
    view_data view = {};
    render_surface_list list = {};
    bitmap_instance_data instance = {};
};

TEST_F(bitmap_builders, rectangles_take_their_flags_from_the_instance_and_the_transparency)
{
    // The instance's transparent flag sets both transparency bits, while a transparency value
    // above 0 sets only the plain one. The mirror flags pass through one by one.
    struct row {
        uint32_t instance_flags;
        fixed_fraction transparency;
        uint16_t flags;
    } rows[] = {
        {_bitmap_instance_transparent_flag, 0, _surface_transparent_flag | _surface_transparent_overlay_flag},
        {0, 0, 0},
        {0, 100, _surface_transparent_flag},
        {_bitmap_instance_mirror_horizontal_flag | _bitmap_instance_mirror_vertical_flag, 0,
            _surface_mirror_horizontal_flag | _surface_mirror_vertical_flag},
    };
    world_point3d position = {5, 6, -500};
    rectangle2d_32 viewer = {-20, 40, 30, -10};
    for (const row &r : rows) {
        SCOPED_TRACE(r.instance_flags);
        new_render_scene(0);
        new_surface_list(&list);
        instance.flags = r.instance_flags;
        // The last four arguments are x0, x1, y0 and y1, in that order.
        build_bitmap_surface_rectangle(&instance, &view, 3, 2, r.transparency, &position, &viewer, 100, 140, 50, 90);
        auto added = surfaces();
        ASSERT_EQ(added.size(), 1u);
        auto *rectangle = reinterpret_cast<render_rectangle *>(added[0]);
        // The precise z bit is masked out, so the comparison holds whether or not the builder sets
        // it.
        EXPECT_EQ(rectangle->header.flags & ~_surface_precise_z_flag, r.flags);
        EXPECT_EQ(rectangle->header.subtype, _surface_subtype_object_rectangle);
        // Made of the collection 3, the instance's bitmap index 7 and the 2 passed above.
        EXPECT_EQ(rectangle->bitmap_identifier, make_bitmap_identifier(3, 7, 2, 0));
        EXPECT_EQ(rectangle->object_index, NONE);
        EXPECT_EQ(rectangle->header.z, -500);
        EXPECT_EQ(rectangle->header.obj_view_y, 6);
        EXPECT_EQ(rectangle->x0, 100);
        EXPECT_EQ(rectangle->x1, 140);
        EXPECT_EQ(rectangle->y0, 50);
        EXPECT_EQ(rectangle->y1, 90);
        // The precise depth is the same -500 in fixed point, where 16384 stands for one:
        // -8,192,000.
        EXPECT_EQ(rectangle->header.precise_z, -500 * 16384);
    }
}

TEST_F(bitmap_builders, a_quad_is_two_triangles_sharing_corners_0_and_2)
{
    render_vertex corners[4] = {};
    // The corners run top left, bottom left, bottom right, top right, with y growing downwards.
    const point2d screen_points[4] = {{100, 100}, {100, 200}, {200, 200}, {200, 100}};
    render_vertex *vertices[4];
    for (int k = 0; k < 4; ++k) {
        corners[k].p = {0, 0, -1000};
        corners[k].screen = screen_points[k];
        // The flags say that projection and clipping are done, so the screen points set here
        // stand. The depth of -1000 differs on purpose from the quad's -900, to show which one the
        // triangles take.
        corners[k].flags = _vertex_screen_transformed_flag | _vertex_clipped_flag;
        vertices[k] = &corners[k];
    }
    for (bool reflection : {false, true}) {
        SCOPED_TRACE(reflection);
        new_render_scene(0);
        new_surface_list(&list);
        // The reflection flag alone does not choose the permutation.
        quad_triangle_data quad = {_surface_reflection_flag | _surface_transparent_flag, reflection, 4, 1, 0x2000,
            &instance, vertices, -900};
        quad_into_triangles(&view, &quad, &list);
        auto added = surfaces();
        ASSERT_EQ(added.size(), 2u);
        // Both triples turn the same way on the screen. For 0, 3, 2 the cross product is 100 x 100
        // - 0 x 100 = 10,000, and for 2, 1, 0 it is (-100) x (-100) - 0 x (-100), again 10,000.
        // Reversing one of them would make it face away.
        const int16_t expected_corners[2][3] = {{0, 3, 2}, {2, 1, 0}};
        for (int t = 0; t < 2; ++t) {
            auto *triangle = reinterpret_cast<render_triangle *>(added[t]);
            EXPECT_EQ(triangle->color_table_permutation, reflection ? 3u : 0u);
            EXPECT_EQ(triangle->collection_index, 4u);
            EXPECT_EQ(triangle->bitmap_index, 7u);
            EXPECT_EQ(triangle->header.transparency, 0x2000);
            EXPECT_EQ(triangle->header.z, -900);
            EXPECT_EQ(triangle->header.subtype, _surface_subtype_object_triangle);
            for (int k = 0; k < 3; ++k) {
                int16_t c = expected_corners[t][k];
                EXPECT_EQ(triangle->corners[k].vertex, vertices[c]);
                // Corners 0 and 1, on the left, take the high u, and the lower corners 1 and 2
                // take the high v. The two values, 64 and 65,472, each keep 64 away from an end of
                // the 16-bit range.
                EXPECT_EQ(triangle->corners[k].interpolants[_texture_u], c < 2 ? 0xFFC0 : 0x0040);
                EXPECT_EQ(triangle->corners[k].interpolants[_texture_v], c == 1 || c == 2 ? 0xFFC0 : 0x0040);
            }
        }
    }
}

TEST_F(bitmap_builders, extended_quads_run_back_along_the_motion_or_centre_on_the_position)
{
    world_point3d position = {0, 0, -1000};
    struct row {
        const char *name;
        int32_t flags;
        world_vector3d direction;
        int32_t overlap;
        // vertices 0 to 3: x, y, z
        world_point3d expected[4];
    } rows[] = {
        // Length 100 and overlap 20: 120 back from the position; across by top 40 and bottom -10.
        {"stretched", 0, {100, 0, 0}, 20, {{-120, 40, -1000}, {-120, -10, -1000}, {0, -10, -1000}, {0, 40, -1000}}},
        // Centred: right 30 back and left -20 forward, whatever the length.
        {"centred", _orient_about_bitmap_center_flag, {3000, 0, 0}, 20,
            {{-30, 40, -1000}, {-30, -10, -1000}, {20, -10, -1000}, {20, 40, -1000}}},
        {"zero", 0, {0, 0, 0}, 20, {{0, 0, -1000}, {0, 0, -1000}, {0, 0, -1000}, {0, 0, -1000}}},
        // A reflection takes -bottom and -top as its extents.
        {"reflected", _is_reflection_flag, {100, 0, 0}, 0,
            {{-100, 10, -1000}, {-100, -40, -1000}, {0, -40, -1000}, {0, 10, -1000}}},
        // Long components: 64-bit normalisation gives the unit vector exactly.
        {"long", 0, {32767, 0, 0}, 0, {{-32767, 40, -1000}, {-32767, -10, -1000}, {0, -10, -1000}, {0, 40, -1000}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        new_render_scene(0);
        new_surface_list(&list);
        // The two values of 256 are the horizontal and vertical scales, and 256 leaves a size as
        // it is.
        build_bitmap_triangles_data data = {r.flags, 2, 0, 0, 256, 256, r.overlap};
        // Read after the new scene and just before the build, so that vertex 0 lies exactly at the
        // mark.
        byte *mark = top_of_render_memory_pool;
        build_extended_bitmap_surface_triangles(&instance, &position, &r.direction, &view, &list, &data);
        // The vertices are read from the pool and not through the triangles, because the zero
        // motion leaves four vertices but no triangle to reach them by.
        for (int k = 0; k < 4; ++k) {
            render_vertex *v = pool_vertex(mark, k);
            EXPECT_EQ(v->p.x, r.expected[k].x) << k;
            EXPECT_EQ(v->p.y, r.expected[k].y) << k;
            EXPECT_EQ(v->p.z, r.expected[k].z) << k;
        }
        auto added = surfaces();
        EXPECT_EQ(added.size(), std::string(r.name) == "zero" ? 0u : 2u); // coincident corners have no area
        for (render_surface *s : added) {
            auto *triangle = reinterpret_cast<render_triangle *>(s);
            EXPECT_EQ(triangle->header.z, -1000);
            EXPECT_EQ(triangle->color_table_permutation, (r.flags & _is_reflection_flag) ? 3u : 0u);
            EXPECT_EQ(triangle->header.flags & ~_surface_precise_z_flag,
                (r.flags & _is_reflection_flag)
                    ? _surface_reflection_flag | _surface_transparent_flag | _surface_mirror_vertical_flag
                    : _surface_transparent_flag);
        }
    }
}

TEST_F(bitmap_builders, a_reflection_mirrors_only_the_vertical_row_of_the_direction)
{
    // A camera looking down the world y axis: world k is viewer y.
    view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 0, -16384}, {0, 16384, 0}}};
    world_point3d position = {0, 0, -1000};
    world_vector3d up = {0, 0, 100};
    double ys[2];
    for (int reflected = 0; reflected < 2; ++reflected) {
        new_render_scene(0);
        new_surface_list(&list);
        build_bitmap_triangles_data data = {reflected ? _is_reflection_flag : 0, 2, 0, 0, 256, 256, 0};
        byte *mark = top_of_render_memory_pool;
        build_extended_bitmap_surface_triangles(&instance, &position, &up, &view, &list, &data);
        // The motion runs along viewer y, so the sprite's width lies along x and this y shows the
        // length alone.
        ys[reflected] = pool_vertex(mark, 0)->p.y;
    }
    // The direction becomes (0, 100, 0) in viewer space, and vertex 0 lies its full length of 100
    // back from y 0.
    EXPECT_EQ(ys[0], -100);
    // The reflection negates the direction's y, so going back now leads up to 100.
    EXPECT_EQ(ys[1], 100);
}

TEST_F(bitmap_builders, an_instance_without_the_texture_flag_is_built_all_the_same)
{
    instance.flags = 0;
    world_point3d position = {0, 0, -1000};
    world_vector3d direction = {100, 0, 0};
    // A horizontal scale of 512 is 512 / 256 = 2 and a vertical one of 128 is 128 / 256 = 0.5.
    build_bitmap_triangles_data data = {0, 2, 0, 0, 512, 128, 0};
    byte *mark = top_of_render_memory_pool;
    build_extended_bitmap_surface_triangles(&instance, &position, &direction, &view, &list, &data);
    // Scales: top 40 at half, right 30 doubled, centred or not the across extent is scaled vertically.
    EXPECT_EQ(pool_vertex(mark, 0)->p.y, 20);
    // The bottom of -10 times 0.5; the doubled horizontal scale has no part in it.
    EXPECT_EQ(pool_vertex(mark, 1)->p.y, -5);
    EXPECT_EQ(surfaces().size(), 2u);
}

} // namespace
} // namespace vesk
