// pick_test.cpp: picks over hand-built surface lists: exact and sloppy object hits and their order against
// triangles, solid units by their collision shape, selection rectangles, ground locations and vertices.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "render/render.h"
#include "support/object_fixture.h"
#include "world/pick.h"

namespace vesk {
namespace {

// Runs the picker over small surface lists built by hand and compares what it returns, and in what
// order, with results worked out on paper. The fixture sets up a 640 by 480 view with an identity
// rotation, adds sprites and triangles to one list, and walks a pick state until it reports 0.
// Surfaces are examined against the same view and list that built the state, so a test appends its
// surfaces first and then starts a new state. Append order matters, because several tests depend
// on which surface the picker meets first.
class pick_fixture : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
        view = {};
        view.screen_width = 640;
        view.screen_height = 480;
        view.xk = 320;
        view.yk = 240;
        // With this scale and the centre at (320, 240), a point at depth d lands x * 320 / d
        // pixels from the centre. A radius of 50 at depth 1000 gives 16 pixels, which is where the
        // 304..336 span of the solid unit test comes from.
        view.fworld_to_screen = 320.0f;
        for (int i = 0; i < 3; ++i) view.world_to_viewer_rotation.n[i][i] = 16384;
        list = {};
    }
    void append(render_surface *surface) { append_surface_to_list(&list, surface); }
    // The object is created at a valid map position and then moved by writing its fields directly.
    // Radius 50 and heights 0 to 100 are the collision shape that picks of solid objects are
    // measured against, so changing them shifts the screen spans the tests expect.
    int16_t add_object(bool solid, world_point3d position = {0, 0, 0})
    {
        new_object_data data = {};
        data.type = NONE;
        data.owner = _object_is_scenery;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {WORLD_ONE, WORLD_ONE, 0};
        int16_t index = new_object(&data);
        object_data *object = get_object_data(index);
        if (solid) object->flags |= _object_is_solid_flag;
        object->location.position = position; // as the view sees it; the cell lists do not matter here
        object->radius = 50;
        object->height0 = 0;
        object->height1 = 100;
        return index;
    }
    // Corners are given as left, top, right, bottom in screen pixels, unlike rectangle2d, which
    // starts with the top.
    void add_sprite(int16_t object_index, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
    {
        render_rectangle &r = rectangles.emplace_back();
        r = {};
        set_surface_kind(&r.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
        r.x0 = x0;
        r.y0 = y0;
        r.x1 = x1;
        r.y1 = y1;
        r.object_index = object_index;
        append(&r.header);
    }
    // Corners get mesh vertices (0, 0), (1, 0) and (0, 1) in argument order, whatever their screen
    // positions, and viewer points equal to their screen points at depth 1000. Storage is a
    // render_model_triangle for both subtypes, so a caller may cast the result back to reach the
    // model fields.
    render_triangle *add_triangle(uint16_t subtype, point2d a, point2d b, point2d c)
    {
        render_model_triangle &t = triangles.emplace_back();
        t = {};
        set_surface_kind(&t.header, _surface_type_triangle, subtype);
        const point2d corners[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            render_vertex &v = vertices.emplace_back();
            v = {};
            v.screen = corners[i];
            v.mesh_vertex = {int16_t(i == 1), int16_t(i == 2)};
            v.p = {corners[i].x, corners[i].y, -1000};
            t.corners[i].vertex = &v;
        }
        append(&t.header);
        return reinterpret_cast<render_triangle *>(&t);
    }
    std::vector<uint32_t> walk_point(point2d point, uint32_t flags, std::vector<int16_t> *objects = nullptr)
    {
        pick_state state;
        new_pick_by_point_state_in_view(&state, &point, flags, &view, &list);
        return walk(&state, objects);
    }
    std::vector<uint32_t> walk(pick_state *state, std::vector<int16_t> *objects)
    {
        std::vector<uint32_t> kinds;
        // The limit of 20 results ends the loop even if a broken picker never reports 0, so such a
        // fault shows as a failed comparison and not as a hang.
        for (uint32_t kind; (kind = pick_in_view(state, &view)) != 0 && kinds.size() < 20;) {
            kinds.push_back(kind);
            // A result of another kind pushes NONE, which keeps the objects list in step with the
            // kinds list.
            if (objects) objects->push_back(kind == _pick_objects_flag ? state->object_index : int16_t(NONE));
        }
        return kinds;
    }
    view_data view;
    render_surface_list list;
    // The surface list and the triangle corners hold pointers into these containers. A deque keeps
    // references to its elements valid across emplace_back; a vector could reallocate and leave
    // those pointers dangling.
    std::deque<render_rectangle> rectangles;
    std::deque<render_model_triangle> triangles;
    std::deque<render_vertex> vertices;
};

TEST_F(pick_fixture, an_exact_hit_returns_at_once_and_a_sloppy_one_waits)
{
    int16_t near = add_object(false), exact = add_object(false);
    add_sprite(near, 100, 100, 120, 140);
    add_triangle(_surface_subtype_mesh_triangle, {0, 0}, {0, 0}, {0, 0}); // nowhere near
    add_sprite(exact, 125, 110, 150, 130);
    std::vector<int16_t> objects;
    // At (130, 120) the second sprite is hit exactly and returned at once; the sloppy first one was only a
    // candidate of that call.
    EXPECT_EQ(walk_point({130, 120}, _pick_objects_flag | _pick_with_slop_flag, &objects),
        (std::vector<uint32_t>{_pick_objects_flag}));
    EXPECT_EQ(objects, (std::vector<int16_t>{exact}));

    // Without slop a miss is a miss.
    objects.clear();
    // x 121 is one pixel right of the first sprite and four pixels left of the second, so neither
    // contains it. With slop the nearer first sprite is returned, and the second does not follow
    // as another result.
    EXPECT_EQ(walk_point({121, 120}, _pick_objects_flag, &objects), std::vector<uint32_t>{});
    EXPECT_EQ(walk_point({121, 120}, _pick_objects_flag | _pick_with_slop_flag, &objects),
        std::vector<uint32_t>{_pick_objects_flag});
    EXPECT_EQ(objects, (std::vector<int16_t>{near}));
}

TEST_F(pick_fixture, a_sloppy_object_comes_before_the_triangle_hit_after_it)
{
    int16_t unit = add_object(false);
    add_sprite(unit, 100, 100, 120, 140);
    // The point (130, 120) is inside, since 130 + 120 = 250 is below 300, while it misses the
    // sprite by 10 pixels. The sloppy object must still come out first, and the exact triangle hit
    // must survive for the next call.
    add_triangle(_surface_subtype_mesh_triangle, {0, 0}, {300, 0}, {0, 300});
    std::vector<int16_t> objects;
    EXPECT_EQ(walk_point({130, 120}, _pick_objects_flag | _pick_with_slop_flag | _pick_mesh_triangles_flag, &objects),
        (std::vector<uint32_t>{_pick_objects_flag, _pick_mesh_triangles_flag}));
    EXPECT_EQ(objects.front(), unit);
}

TEST_F(pick_fixture, the_closer_sloppy_hit_wins_and_the_first_on_a_tie)
{
    // The best candidate has to be replaced by a strictly smaller distance: b at 5 displaces a at
    // 8, but c, also at 5, must not displace b.
    int16_t a = add_object(false), b = add_object(false), c = add_object(false);
    add_sprite(a, 100, 100, 120, 140); // 8 from x 128
    add_sprite(b, 133, 100, 150, 140); // 5
    add_sprite(c, 123, 100, 123, 140); // 5, later
    std::vector<int16_t> objects;
    walk_point({128, 120}, _pick_objects_flag | _pick_with_slop_flag, &objects);
    EXPECT_EQ(objects, (std::vector<int16_t>{b}));
}

TEST_F(pick_fixture, a_solid_unit_is_picked_by_its_collision_shape_not_its_sprite)
{
    // At 1000 in front of the viewer the shape spans x 304..336 and y 208..240 on screen.
    int16_t solid = add_object(true, {0, 0, -1000});
    // Same position and size as the solid object, so the solid flag is the one difference between
    // the two.
    int16_t open = add_object(false, {0, 0, -1000});
    add_sprite(solid, 300, 150, 340, 245);
    std::vector<int16_t> objects;
    // y 170 is inside the sprite's 150..245 but above the shape's top at 208, so it misses; y 230
    // falls within both.
    EXPECT_EQ(walk_point({320, 170}, _pick_objects_flag), std::vector<uint32_t>{});
    EXPECT_EQ(walk_point({320, 230}, _pick_objects_flag, &objects), std::vector<uint32_t>{_pick_objects_flag});
    add_sprite(open, 300, 150, 340, 245);
    objects.clear();
    walk_point({320, 170}, _pick_objects_flag, &objects);
    EXPECT_EQ(objects, (std::vector<int16_t>{open}));
    objects.clear();
    // The open object is filtered out by the flag and the solid one is missed by its shape, so
    // nothing remains.
    walk_point({320, 170}, _pick_objects_flag | _pick_only_solid_objects_flag, &objects);
    EXPECT_TRUE(objects.empty());
}

TEST_F(pick_fixture, a_selection_rectangle_returns_each_overlapping_object_once)
{
    int16_t a = add_object(false), b = add_object(false), c = add_object(false);
    add_sprite(a, 10, 10, 30, 30);
    add_sprite(b, 200, 200, 220, 220); // outside
    add_sprite(c, 90, 90, 110, 110);
    rectangle2d selection = {20, -40, 100, 100}; // top, left, bottom, right; left raised to 0
    pick_state state;
    new_pick_by_rectangle_state_in_view(&state, &selection, _pick_objects_flag, &view, &list);
    EXPECT_EQ(state.rectangle.left, 0);
    std::vector<int16_t> objects;
    // Partial overlap is enough: a reaches down to y 30 past the top at 20, and c starts at 90,
    // before the edges at 100.
    EXPECT_EQ(walk(&state, &objects), (std::vector<uint32_t>{_pick_objects_flag, _pick_objects_flag}));
    EXPECT_EQ(objects, (std::vector<int16_t>{a, c}));
    EXPECT_EQ(pick_in_view(&state, &view), 0u);

    // The bottom of 40 lies above the top of 50, so the selection encloses nothing.
    rectangle2d empty = {50, 50, 40, 60};
    new_pick_by_rectangle_state_in_view(&state, &empty, _pick_objects_flag, &view, &list);
    EXPECT_EQ(pick_in_view(&state, &view), 0u);
}

TEST_F(pick_fixture, the_ground_location_is_interpolated_across_the_triangle)
{
    add_triangle(_surface_subtype_mesh_triangle, {0, 0}, {100, 0}, {0, 100});
    struct row {
        point2d point;
        uint32_t kind;
        world_point2d location;
    };
    // At (25, 25) the point is a quarter of the way along both unit edges. The expected 128
    // therefore makes one mesh step 512 world units, and (50, 50) gives 256. At (60, 60) the sum
    // of 120 passes the long edge, where x + y = 100.
    const row rows[] = {
        {{25, 25}, _pick_mesh_triangles_flag, {128, 128}},
        {{0, 0}, _pick_mesh_triangles_flag, {0, 0}},
        {{50, 50}, _pick_mesh_triangles_flag, {256, 256}}, // on the edge: inside
        {{60, 60}, 0, {0, 0}},
    };
    for (const row &r : rows) {
        pick_state state;
        new_pick_by_point_state_in_view(&state, &r.point, _pick_mesh_triangles_flag, &view, &list);
        EXPECT_EQ(pick_in_view(&state, &view), r.kind) << r.point.x << " " << r.point.y;
        // After a miss there is no location to compare.
        if (!r.kind) continue;
        EXPECT_EQ(state.mesh_location.x, r.location.x);
        EXPECT_EQ(state.mesh_location.y, r.location.y);
    }
    // A point outside the view finds nothing; with no view there is nothing to pick.
    pick_state state;
    point2d inside = {25, 25};
    new_pick_by_point_state_in_view(&state, &inside, _pick_mesh_triangles_flag, &view, &list);
    // Written after the state is built, so the pick call itself has to reject the point.
    state.point.x = -1;
    EXPECT_EQ(pick_in_view(&state, &view), 0u);
    new_pick_by_point_state_in_view(&state, &inside, _pick_mesh_triangles_flag, &view, &list);
    EXPECT_EQ(pick_in_view(&state, nullptr), 0u);
}

TEST_F(pick_fixture, a_model_triangle_gives_its_model_and_the_world_point)
{
    render_triangle *triangle = add_triangle(_surface_subtype_model_triangle, {0, 0}, {100, 0}, {0, 100});
    auto *model = reinterpret_cast<render_model_triangle *>(triangle);
    model->model_index = 7;
    model->triangle_index = 42;
    view.location.position = {1000, 2000, 300};
    pick_state state;
    point2d point = {25, 25};
    new_pick_by_point_state_in_view(&state, &point, _pick_model_triangles_flag, &view, &list);
    ASSERT_EQ(pick_in_view(&state, &view), uint32_t(_pick_model_triangles_flag));
    EXPECT_EQ(state.model_index, 7);
    EXPECT_EQ(state.model_triangle_index, 42);
    // The corners' viewer points are their screen points at depth 1000; identity rotation, so the origin adds.
    EXPECT_EQ(state.model_location.x, 1000 + 25);
    EXPECT_EQ(state.model_location.y, 2000 + 25);
    EXPECT_EQ(state.model_location.z, 300 - 1000);
}

TEST_F(pick_fixture, vertex_picks_return_each_near_vertex_of_a_triangle_once)
{
    // From (51, 51) the first two corners are at most 2 pixels away on either axis, while the
    // third is 29 away on both. Each call returns one vertex, in corner order.
    add_triangle(_surface_subtype_mesh_triangle, {50, 50}, {53, 52}, {80, 80});
    pick_state state;
    point2d point = {51, 51};
    new_pick_by_point_state_in_view(&state, &point, _pick_mesh_vertices_flag, &view, &list);
    std::vector<point2d> picked;
    for (uint32_t kind; (kind = pick_in_view(&state, &view)) != 0 && picked.size() < 5;) {
        EXPECT_EQ(kind, uint32_t(_pick_mesh_vertices_flag));
        picked.push_back(state.mesh_vertex);
    }
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].x, 0);
    EXPECT_EQ(picked[1].x, 1);
}

TEST_F(pick_fixture, discarded_and_reflected_surfaces_are_never_picked)
{
    int16_t a = add_object(false), b = add_object(false);
    add_sprite(a, 100, 100, 120, 140);
    // The flags are set after the sprite was appended; the list holds a pointer to this header, so
    // the picker sees the change. The point is well inside both sprites, which leaves the flags as
    // the reason for finding nothing.
    rectangles.back().header.flags = _surface_discarded_flag;
    add_sprite(b, 100, 100, 120, 140);
    rectangles.back().header.flags = _surface_reflection_flag;
    EXPECT_EQ(walk_point({110, 120}, _pick_objects_flag), std::vector<uint32_t>{});
}

} // namespace
} // namespace vesk
