// render_clip_test.cpp: vertex projection and flags, culling, and the polygon clipper's new corners.

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/render.h"
#include "render/render_clip.h"

namespace vesk {
namespace {

// A 200 x 200 screen whose centre is (100, 100), at 100 pixels per unit of distance.
struct clip_fixture : public ::testing::Test {
    // The viewer looks along negative z, so a point at distance d = -z lands at x 100 + 100 * x /
    // d and y 100 - 100 * y / d. The new scene comes first because vertex and triangle take their
    // memory from the render pool.
    void SetUp() override
    {
        new_render_scene(0);
        view = {};
        view.screen_width = view.screen_height = 200;
        view.xk = view.yk = 100;
        view.fworld_to_screen = 100;
        view.iworld_to_screen = 100;
        // With the scale also 100, each side plane leans 45 degrees: at distance 100 the left
        // plane lies at x -100 and the top one at y 100.
        view.clip_left = view.clip_right = view.clip_top = view.clip_bottom = 100;
    }
    // The vertex lives in the pool and is not freed by the test. It starts with no flags, so it
    // still counts as unprojected and unclipped.
    render_vertex *vertex(world_point3d p)
    {
        render_vertex *v = render_new<render_vertex>();
        *v = {};
        v->p = p;
        return v;
    }
    // A vertex already projected to a screen point.
    render_vertex *screen_vertex(int16_t x, int16_t y, word flags = 0)
    {
        render_vertex *v = vertex({0, 0, -100});
        v->screen = {x, y};
        // The flags mark projection and clipping as done, so the given point is used as it is. The
        // position at z -100 only serves to put the vertex in front of the viewer.
        v->flags = word(flags | _vertex_clipped_flag | _vertex_screen_transformed_flag);
        return v;
    }
    // Corners hold pointers, so triangles can share a vertex, and a flag set on it through one
    // triangle is seen by the others.
    render_triangle *triangle(render_vertex *a, render_vertex *b, render_vertex *c)
    {
        render_triangle *t = render_new<render_triangle>();
        *t = {};
        set_surface_kind(&t->header, _surface_type_triangle, _surface_subtype_object_triangle);
        t->corners[0].vertex = a;
        t->corners[1].vertex = b;
        t->corners[2].vertex = c;
        return t;
    }
    // Clipping marks the surface and leaves it where it is, so the answer is read from its flags.
    bool discarded(render_triangle *t)
    {
        clip_surface(&view, &t->header);
        return t->header.flags & _surface_discarded_flag;
    }
    view_data view;
};

TEST_F(clip_fixture, triangles_are_culled_by_winding_by_a_common_edge_and_by_a_vertex_behind_the_viewer)
{
    // The results fit the cross product (q - p) x (r - p), where only a positive value is kept.
    // The collinear row gives 10 x 20 - 10 x 20 = 0 and is dropped as well.
    struct winding_case {
        point2d p, q, r;
        bool discarded;
    } cases[] = {
        {{0, 0}, {0, 1}, {1, 0}, true},       // the formula gives -1: facing away
        {{0, 0}, {1, 0}, {0, 1}, false},      // 1
        {{10, 10}, {20, 20}, {30, 30}, true}, // collinear: no area
    };
    for (const winding_case &c : cases) {
        render_triangle *t = triangle(screen_vertex(c.p.x, c.p.y), screen_vertex(c.q.x, c.q.y),
            screen_vertex(c.r.x, c.r.y));
        EXPECT_EQ(discarded(t), c.discarded) << c.p.x << "," << c.p.y << " " << c.q.x << "," << c.q.y;
    }

    render_triangle *above = triangle(screen_vertex(10, -5, _vertex_out_top_flag),
        screen_vertex(20, -5, _vertex_out_top_flag), screen_vertex(10, -50, _vertex_out_top_flag));
    EXPECT_TRUE(discarded(above));
    // One vertex is above the screen and two are on it, so no edge is common to all three. The
    // winding is positive too: 10 x 100 - 100 x 0 = 1000.
    render_triangle *mixed = triangle(screen_vertex(10, -50, _vertex_out_top_flag), screen_vertex(20, 50),
        screen_vertex(10, 50));
    EXPECT_FALSE(discarded(mixed));

    // Viewer z 0: the vertex is discarded and every triangle that uses it.
    render_vertex *beside = vertex({10, 10, 0});
    render_triangle *first = triangle(beside, vertex({0, 0, -100}), vertex({10, 0, -100}));
    // Uses the same vertex in another corner, to show that its position in the triangle makes no
    // difference.
    render_triangle *second = triangle(vertex({0, 0, -100}), beside, vertex({10, 0, -100}));
    EXPECT_TRUE(discarded(first));
    EXPECT_TRUE(beside->flags & _vertex_discarded_flag);
    EXPECT_TRUE(discarded(second));

    // Sprites are never discarded by clipping.
    render_rectangle sprite = {};
    set_surface_kind(&sprite.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
    clip_surface(&view, &sprite.header);
    EXPECT_FALSE(sprite.header.flags & _surface_discarded_flag);
}

TEST_F(clip_fixture, a_vertex_on_row_or_column_zero_is_out_and_the_last_row_is_not)
{
    // For instance, y -99 at distance 100 gives row 100 + 99 = 199, which is in, while y 100 gives
    // row 0, which is already out. The columns follow the same rule.
    struct projection_case {
        world_point3d p;
        point2d screen;
        word out;
    } cases[] = {
        {{0, 100, -100}, {100, 0}, _vertex_out_top_flag},
        {{-100, 0, -100}, {0, 100}, _vertex_out_left_flag},
        {{0, -99, -100}, {100, 199}, 0},
        {{0, -100, -100}, {100, 200}, _vertex_out_bottom_flag},
        {{100, 0, -100}, {200, 100}, _vertex_out_right_flag},
        {{99, 0, -100}, {199, 100}, 0},
    };
    for (const projection_case &c : cases) {
        render_vertex *v = vertex(c.p);
        clip_affine_vertex_to_all_planes(&view, v);
        EXPECT_EQ(v->screen.x, c.screen.x);
        EXPECT_EQ(v->screen.y, c.screen.y);
        EXPECT_EQ(v->flags & _vertex_out_flags, c.out) << c.p.x << "," << c.p.y;
        EXPECT_TRUE(v->flags & _vertex_clipped_flag);
    }
    // At distance 1 this projects to a column of about 100 million, far over the 32,767 a 16-bit
    // coordinate can hold, so the vertex has to be dropped and not wrapped round.
    render_vertex *far = vertex({1000000, 0, -1});
    clip_affine_vertex_to_all_planes(&view, far);
    EXPECT_TRUE(far->flags & _vertex_discarded_flag); // beyond the 16-bit screen
}

TEST_F(clip_fixture, the_clipper_puts_its_new_corners_on_the_planes_they_were_cut_by)
{
    // One corner beyond the left edge and one beyond the top, with their edge inside the corner of the screen.
    render_triangle *t = triangle(vertex({-150, -50, -100}), vertex({50, -50, -100}), vertex({50, 150, -100}));
    // Only u is followed here: 0 at the first corner and 65535 at the second, while the third
    // keeps the 0 it was cleared to.
    t->corners[0].interpolants[_texture_u] = 0;
    t->corners[1].interpolants[_texture_u] = 65535;
    // Every vertex is projected and gets its out flags before the clipper runs; the two triangles
    // further down go through the same step.
    for (render_corner &corner : t->corners) clip_affine_vertex_to_all_planes(&view, corner.vertex);
    render_corner *corners[MAXIMUM_VERTICES_PER_CLIPPED_TRIANGLE];
    int16_t count = clip_perspective_triangle_to_all_planes(&view, t, corners);
    // The first vertex is cut off by the left plane and the third by the top one, each leaving two
    // new corners. With the second vertex, which stays, that makes five.
    ASSERT_EQ(count, 5);
    int on_left = 0, on_top = 0;
    for (int16_t i = 0; i < count; ++i) {
        const render_vertex *v = corners[i]->vertex;
        EXPECT_FALSE(v->flags & _vertex_discarded_flag);
        EXPECT_FALSE(v->flags & (_vertex_out_left_flag | _vertex_out_top_flag)) << i;
        if (v->flags & _vertex_on_left_flag) {
            ++on_left;
            EXPECT_EQ(v->screen.x, 0);
            // On the left plane x equals z, as 100 / 100 is 1: -100 - (-100) = 0. The margin of 1
            // allows for integer rounding.
            EXPECT_NEAR(v->p.x - v->p.z * view.clip_left / view.iworld_to_screen, 0, 1);
            // A quarter of the way from the corner at u 0 to the one at u 65535.
            if (v->screen.y == 150) {
                // The cut is at x -100 on the way from -150 to 50, so 50 / 200 of 65535 is
                // 16,383.75, stored as 16383. Row 150 picks this corner out; the other one on the
                // left plane lies at row 100.
                EXPECT_EQ(corners[i]->interpolants[_texture_u], 16383);
            }
        }
        if (v->flags & _vertex_on_top_flag) {
            ++on_top;
            EXPECT_EQ(v->screen.y, 0);
            EXPECT_NEAR(v->p.y + v->p.z * view.clip_top / view.iworld_to_screen, 0, 1);
        }
    }
    // They are at screen points (0, 150) and (0, 100), and the two on the top edge are at (150, 0)
    // and (100, 0).
    EXPECT_EQ(on_left, 2);
    EXPECT_EQ(on_top, 2);

    // All three vertices lie beyond the left plane, x -300 and -310 against -100, so nothing
    // remains and the count is 0.
    render_triangle *gone = triangle(vertex({-300, 0, -100}), vertex({-300, 10, -100}), vertex({-310, 0, -100}));
    for (render_corner &corner : gone->corners) clip_affine_vertex_to_all_planes(&view, corner.vertex);
    EXPECT_EQ(clip_perspective_triangle_to_all_planes(&view, gone, corners), 0);
    // Nothing is cut here, so the count stays at the triangle's own three corners.
    render_triangle *inside = triangle(vertex({0, 0, -100}), vertex({10, 0, -100}), vertex({0, 10, -100}));
    for (render_corner &corner : inside->corners) clip_affine_vertex_to_all_planes(&view, corner.vertex);
    EXPECT_EQ(clip_perspective_triangle_to_all_planes(&view, inside, corners), 3);
}

} // namespace
} // namespace vesk
