// render_scene_test.cpp: the visible mesh region on generated maps, and the scene build's order and rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "shell/vesk.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

// An angle is 16 bits for a full turn, so a downward pitch is written as 65536 minus its size:
// 8192 is an eighth of a turn, 45 degrees, and 5461 is a twelfth rounded down, 30 degrees.
constexpr angle DOWN_45 = angle(65536 - 8192);
constexpr angle DOWN_30 = angle(65536 - 5461);

// Gives the region tests a loaded mesh, a 1024 x 768 16-bit screen and views onto it. The maps
// mode is a global that tests change freely, so TearDown sets it back to volatile before the next
// test runs.
class region_fixture : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        test::mesh_fixture::SetUp();
        screen = new_bitmap(1024, 768, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override
    {
        global_maps_mode = _maps_mode_volatile;
        // The screen is freed here with std::free, so every view from make_view borrows it and
        // must not outlive the test.
        std::free(screen);
        test::mesh_fixture::TearDown();
    }
    bool load_map(const content_map &map) { return write_map(map) && load(); }
    // Builds a view from a zeroed struct, so roll and the fields not named here start at zero. The
    // half resolutions must stay half of the full ones. The bars are all zero, leaving the whole
    // screen to the view.
    view_data make_view(world_point3d position, angle yaw, angle pitch, uint32_t flags = 0)
    {
        view_data view = {};
        view.screen = screen;
        view.flags = flags;
        view.resolution_width = 1024;
        view.resolution_height = 768;
        view.half_resolution_width = 512;
        view.half_resolution_height = 384;
        // The tangent of 25 degrees, about 0.466, times an aspect factor. At 1024 x 768 that
        // factor is 1024 * 0.75 / 768 = 1, so it matters only if the resolution changes.
        view.tan_half_fov = std::tan(25.0f * 3.14159265f / 180) * (1024.0f * 0.75f / 768.0f);
        view.vertical_offset = -1.0f / 7;
        view.location.position = position;
        view.location.yaw = yaw;
        view.location.pitch = pitch;
        view_bars none = {};
        // Runs last, because the resolution, field of view and location have to be in the view
        // before it is updated from them.
        update_view_data_with_bars(&view, &none);
        return view;
    }
    bitmap_data *screen = nullptr;
};

// Sweeps two modes, four yaws and three pitches, 24 views in all, from the middle of the map. The
// checks are bounds rather than exact squares, so they hold whichever way the viewer faces.
TEST_F(region_fixture, a_viewer_in_a_large_map_sees_at_most_the_maps_modes_square_near_it)
{
    ASSERT_TRUE(load_map(test::flat_map(8, 8))); // 256 x 256 cells
    struct mode_case {
        int16_t mode;
        int32_t largest, farthest;
    } modes[] = {{_maps_mode_volatile, 64, 30}, {_maps_mode_tiles, 256, 126}};
    for (const mode_case &m : modes) {
        global_maps_mode = m.mode;
        for (angle yaw : {angle(0), angle(5000), angle(16384), angle(40000)}) {
            for (angle pitch : {DOWN_45, DOWN_30, angle(65536 - 1000)}) {
                SCOPED_TRACE(testing::Message() << "mode " << m.mode << " yaw " << yaw << " pitch " << pitch);
                // Cell 128 of 256 on both axes, 100 and 300 units into the cell, so the position
                // is not on a cell corner. At 512 units a cell, the shift by 9 below gives 128
                // again.
                view_data view = make_view({128 * 512 + 100, 128 * 512 + 300, 3000}, yaw, pitch);
                mesh_region *region = build_mesh_region(&view);
                EXPECT_LE(region->original_width, m.largest);
                EXPECT_LE(region->original_height, m.largest);
                EXPECT_EQ(region->original_x0 % 2, 0);
                EXPECT_EQ(region->original_y0 % 2, 0);
                // With x0 = 96 and a width of 64 the columns run from 96 to 159, and the last span
                // position is 158, one short of the last column.
                EXPECT_EQ(region->max_span_x, region->original_x0 + region->original_width - 2);
                // Fatal, because with y0 past y1 the row loop below would run zero times and its
                // span checks would pass without testing anything.
                ASSERT_LE(region->y0, region->y1);
                // The square of the mode's half size about a centre within its limit reaches the viewer's cell.
                int32_t vx = view.location.position.x >> 9, vy = view.location.position.y >> 9;
                EXPECT_LE(region->original_x0, vx + 1);
                EXPECT_LE(region->original_y0, vy + 1);
                EXPECT_GE(region->original_x0 + region->original_width, vx);
                EXPECT_GE(region->original_y0 + region->original_height, vy);
                for (int32_t y = region->y0; y <= region->y1; ++y) {
                    const mesh_span &span = region->spans[y - region->y0];
                    // A row with nothing visible has x0 greater than x1. Its ends are not
                    // positions, so they are not held to the region's bounds.
                    if (span.x0 > span.x1) continue;
                    EXPECT_GE(span.x0, region->x0);
                    EXPECT_LE(span.x1, region->x1);
                }
                EXPECT_EQ(region->central_ray[0].x, view.location.position.x);
                EXPECT_GT(region->polygon_corner_count, 2u);
            }
        }
    }
}

// Looks from cell (-40, 16) and from cell (90, 90) at a map of 32 x 32 cells. The region's square
// may hang over the edge of the mesh, but get_region_vertex must give null for positions out
// there.
TEST_F(region_fixture, a_view_from_beyond_the_mesh_makes_no_vertex_outside_it)
{
    ASSERT_TRUE(load_map(test::flat_map(1, 1)));
    for (world_point3d eye : {world_point3d{-40 * 512, 16 * 512, 3000}, world_point3d{90 * 512, 90 * 512, 3000}}) {
        view_data view = make_view(eye, angle(0), DOWN_45);
        mesh_region *region = build_mesh_region(&view);
        // Walks the whole original square, not just the visible rows, so a vertex made outside the
        // spans would be found too.
        for (int32_t y = region->original_y0; y < region->original_y0 + region->original_height; ++y)
            for (int32_t x = region->original_x0; x < region->original_x0 + region->original_width; ++x)
                if (get_region_vertex(region, x, y)) {
                    EXPECT_GE(x, 0);
                    EXPECT_LT(x, 32);
                    EXPECT_GE(y, 0);
                    EXPECT_LT(y, 32);
                }
    }
}

// Checks the state build_mesh_region leaves in each vertex: its own mesh position, the clipped
// flag and the four screen edge flags. Positions without a vertex return null and are skipped.
TEST_F(region_fixture, the_visible_vertices_are_projected_once_and_classified_against_the_screen)
{
    ASSERT_TRUE(load_map(test::flat_map(4, 4)));
    view_data view = make_view({64 * 512, 40 * 512, 4000}, angle(16384), DOWN_45);
    mesh_region *region = build_mesh_region(&view);
    ASSERT_LE(region->y0, region->y1);
    int32_t on_screen = 0;
    for (int32_t y = region->original_y0; y < region->original_y0 + region->original_height; ++y) {
        for (int32_t x = region->original_x0; x < region->original_x0 + region->original_width; ++x) {
            const render_vertex *v = get_region_vertex(region, x, y);
            if (!v) continue;
            EXPECT_EQ(v->mesh_vertex.x, x);
            EXPECT_EQ(v->mesh_vertex.y, y);
            EXPECT_TRUE(v->flags & _vertex_clipped_flag);
            // A discarded vertex is left out because its screen position is not compared with the
            // edges.
            if (v->flags & _vertex_discarded_flag) continue;
            // The edges themselves count as outside on all four sides. A vertex at y = 0 carries
            // the top flag and one at y = screen_height the bottom flag, so an on-screen vertex
            // lies strictly between them.
            EXPECT_EQ((v->flags & _vertex_out_top_flag) != 0, v->screen.y <= 0);
            EXPECT_EQ((v->flags & _vertex_out_left_flag) != 0, v->screen.x <= 0);
            EXPECT_EQ((v->flags & _vertex_out_bottom_flag) != 0, v->screen.y >= view.screen_height);
            EXPECT_EQ((v->flags & _vertex_out_right_flag) != 0, v->screen.x >= view.screen_width);
            if (!(v->flags & _vertex_out_flags)) ++on_screen;
        }
    }
    // Keeps the loop from passing on an empty or wholly clipped region, where few of the
    // comparisons above would have run.
    EXPECT_GT(on_screen, 100);
    // The chunk list names 8 x 8-cell chunks of the visible rows, each once.
    ASSERT_GT(region->volatile_chunk_coverage_list_size, 0u);
    // 64 counters, since a square of 64 x 64 cells holds 8 x 8 chunks. The list entries index this
    // vector directly, so each one has to be below 64.
    std::vector<int> seen(64, 0);
    for (uint32_t i = 0; i < region->volatile_chunk_coverage_list_size; ++i)
        EXPECT_EQ(++seen[region->volatile_chunk_coverage_list[i]], 1);
}

// Puts a lake with its bed at -400 and its surface at 100 into flat ground, then reads back which
// height one vertex got as the view flag, the cell's model and the map's flag change.
TEST_F(region_fixture, media_vertices_take_the_media_height_unless_omitted_or_under_a_model_that_keeps_them)
{
    content_map lake = test::flat_map(4, 4, 0);
    lake.media_heights.assign(lake.heights.size(), 0);
    int32_t width = content_map_width(lake);
    for (int32_t y = 30; y < 70; ++y)
        for (int32_t x = 40; x < 90; ++x) {
            lake.heights[size_t(y * width + x)] = -400;
            lake.media_heights[size_t(y * width + x)] = 100;
        }
    lake.media_triangles.assign(lake.heights.size(), 0);
    // Starts one row and one column before the lowered vertices, as the cell at (39, 29) has the
    // lake vertex (40, 30) as its far corner.
    for (int32_t y = 29; y < 70; ++y)
        for (int32_t x = 39; x < 90; ++x) lake.media_triangles[size_t(y * width + x)] = 3;
    ASSERT_TRUE(load_map(lake));
    int32_t x = 60, y = 36;
    mesh_cell *cell = get_mesh_cell(x, y);
    ASSERT_TRUE(cell->flags & _mesh_vertex_is_media_flag);
    // Takes the animation flag off this vertex, so that its media height can be compared with
    // exactly 100.
    cell->flags &= uint16_t(~_mesh_vertex_is_animated_media_flag);
    // Six cells short of the vertex along y and 2900 above the media: 3072 ahead against 2900 down
    // is close to the 45 degree pitch, which keeps the vertex near the middle of the view.
    world_point3d eye = {60 * 512, 30 * 512, 3000};

    // Builds a new view and region on each call, so changes to the cell or the header made between
    // calls take effect. It returns 100 or -400 for the height matched, 12345 for neither and 0
    // when there is no vertex.
    auto vertex_height = [&](uint32_t flags) {
        view_data view = make_view(eye, angle(16384), DOWN_45, flags);
        mesh_region *region = build_mesh_region(&view);
        const render_vertex *v = get_region_vertex(region, x, y);
        EXPECT_NE(v, nullptr) << region->original_x0 << "," << region->original_y0 << " " << region->original_width
                              << "x" << region->original_height << " rows " << region->y0 << ".." << region->y1;
        // ASSERT cannot be used in a lambda that returns a value, so the null case needs its own
        // return after the EXPECT.
        if (!v) return int32_t(0);
        // Back from viewer space to the world height through the rotation's vertical column.
        world_point3d at_media = {x * 512, y * 512, 100}, at_ground = {x * 512, y * 512, -400};
        world_point3d media_space, ground_space;
        // Both candidate heights go through the same view as the vertex, so the comparison below
        // can ask for exact equality with no tolerance for rounding.
        transform_world_point_to_viewer_space(&view, &at_media, &media_space, false);
        transform_world_point_to_viewer_space(&view, &at_ground, &ground_space, false);
        if (v->p.z == media_space.z && v->p.y == media_space.y) return int32_t(100);
        if (v->p.z == ground_space.z && v->p.y == ground_space.y) return int32_t(-400);
        return int32_t(12345);
    };
    EXPECT_EQ(vertex_height(0), 100);
    EXPECT_EQ(vertex_height(_render_view_omit_media_flag), -400);
    // Model index 0 is a real index, since NONE marks a cell without a model. The model and the
    // map's flag together bring the ground height back; with the flag cleared again the same model
    // changes nothing.
    cell->model_index = 0;
    mesh_globals.header->flags |= _mesh_models_dont_limit_rendering_flag;
    EXPECT_EQ(vertex_height(0), -400);
    mesh_globals.header->flags &= ~uint32_t(_mesh_models_dont_limit_rendering_flag);
    EXPECT_EQ(vertex_height(0), 100);
    cell->model_index = NONE;
}

// A vertex outside the view enters its row's span only when its cell has a model and the map's
// flag is set. The three calls to in_span add those two conditions one at a time.
TEST_F(region_fixture, a_cell_with_a_model_keeps_its_vertex_in_the_span_when_the_map_says_models_do_not_limit)
{
    ASSERT_TRUE(load_map(test::flat_map(1, 1)));
    world_point3d eye = {16 * 512 + 256, 12 * 512 + 256, 3000};
    int32_t x = 16, y = 10; // two cells behind the viewer's plane, which looks toward +y
    auto in_span = [&]() {
        view_data view = make_view(eye, angle(16384), angle(65536 - 1820)); // 10 degrees down
        mesh_region *region = build_mesh_region(&view);
        // The row must lie inside y0..y1 before it can index the spans; a row outside the region
        // counts as not in the span.
        if (y < region->y0 || y > region->y1) return false;
        const mesh_span &span = region->spans[y - region->y0];
        return x >= span.x0 && x <= span.x1;
    };
    // The starting point has to be false, or the final true would not show that the model brought
    // the vertex in.
    ASSERT_FALSE(in_span());
    get_mesh_cell(x, y)->model_index = 0;
    EXPECT_FALSE(in_span()); // the map's flag is off
    mesh_globals.header->flags |= _mesh_models_dont_limit_rendering_flag;
    EXPECT_TRUE(in_span());
    mesh_globals.header->flags &= ~uint32_t(_mesh_models_dont_limit_rendering_flag);
    get_mesh_cell(x, y)->model_index = NONE;
}

// Calls mesh_region_centre directly with the corner points, their count, the viewer's position and
// the mode's limit, so no map or view is needed.
TEST(region_centre, the_centroid_is_exact_and_pulled_in_to_the_modes_limit)
{
    world_point2d near_square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // The centroid of the square from 10 to 20 is (15, 15). It is 10 away from the viewer at (15,
    // 5), within the limit of 30, and comes back unchanged.
    world_point2d centre = mesh_region_centre(near_square, 4, {15, 5}, 30);
    EXPECT_EQ(centre.x, 15);
    EXPECT_EQ(centre.y, 15);
    struct pull_case {
        int32_t farthest;
        world_point2d expected;
    } cases[] = {{30, {30, 0}}, {126, {100, 0}}};
    // This square's centroid is (100, 0), seen from the origin. A limit of 30 pulls it in to (30,
    // 0), while a limit of 126 leaves it alone.
    world_point2d far_square[] = {{90, -10}, {110, -10}, {110, 10}, {90, 10}};
    for (const pull_case &c : cases) {
        world_point2d pulled = mesh_region_centre(far_square, 4, {0, 0}, c.farthest);
        EXPECT_EQ(pulled.x, c.expected.x) << c.farthest;
        EXPECT_EQ(pulled.y, c.expected.y) << c.farthest;
    }
}

// Feeds build_volatile_chunk_list a region made by hand. A span counts vertices, and a cell needs
// two of them side by side, so a span of one vertex covers no cell.
TEST(region_chunks, rows_with_two_vertices_or_more_mark_their_chunks_once_and_a_one_vertex_row_none)
{
    new_render_scene(0);
    mesh_region *region = render_new<mesh_region>();
    *region = {};
    region->y0 = 10, region->y1 = 13, region->x0 = 5, region->x1 = 60;
    // One span for each row from 10 to 13: a single vertex, sixteen vertices, an empty row and
    // seven vertices. Columns are measured from x0 = 5, so 5..20 becomes 0..15 and falls in chunks
    // 0 and 1.
    mesh_span spans[] = {{55, 55}, {5, 20}, {30, 29}, {6, 12}};
    region->spans = spans;
    build_volatile_chunk_list(region);
    // Row 1 reaches chunk row 0 (rows 1 and 2) in columns 0 and 1; row 3 adds nothing new; rows 0 and 2 nothing.
    std::vector<int> chunks(region->volatile_chunk_coverage_list,
        region->volatile_chunk_coverage_list + region->volatile_chunk_coverage_list_size);
    EXPECT_EQ(chunks, (std::vector<int>{0, 1}));
}

// Tests the two routes to visibility. The row's span is enough in both modes, and a cell outside
// it can still be visible in tile mode through a covered tile, which is reported in tile_only.
TEST(region_visibility, cells_are_visible_in_their_rows_span_or_in_tile_mode_in_a_covered_tile)
{
    mesh_region region = {};
    region.y0 = 10, region.y1 = 11;
    mesh_span spans[] = {{20, 30}, {31, 30}};
    region.spans = spans;
    byte coverage[] = {0, 1}; // tiles (1, 0) and (2, 0)
    region.tile_x0 = 1, region.tile_x1 = 2, region.tile_y0 = 0, region.tile_y1 = 0;
    region.tile_width = 2, region.tile_height = 1;
    region.tile_coverage_array = coverage;
    struct visibility_case {
        int16_t mode;
        int32_t x, y;
        bool visible, tile_only;
    } cases[] = {
        {_maps_mode_volatile, 20, 10, true, false}, {_maps_mode_volatile, 30, 10, true, false},
        {_maps_mode_volatile, 31, 10, false, false}, {_maps_mode_volatile, 25, 11, false, false}, // an empty span
        {_maps_mode_volatile, 25, 12, false, false}, {_maps_mode_tiles, 25, 10, true, false},
        {_maps_mode_tiles, 29, 12, true, true},   // tile (2, 0), covered
        {_maps_mode_tiles, 15, 12, false, false}, // tile (1, 0), not covered
        {_maps_mode_tiles, 45, 12, false, false}, // tile (3, 0), outside the rectangle
    };
    for (const visibility_case &c : cases) {
        global_maps_mode = c.mode;
        // Starts as true so that the test function has to write false itself, also for cells that
        // are not visible.
        boolean tile_only = true;
        EXPECT_EQ(cell_region_visibility_test(&region, c.x, c.y, &tile_only), c.visible) << c.x << "," << c.y;
        EXPECT_EQ(bool(tile_only), c.tile_only) << c.x << "," << c.y;
        // The y offset of 511 is the last unit inside the cell; one more would move the point to
        // the next row. The point test must agree with the spans alone, so cells seen through a
        // tile count as outside.
        world_point2d point = {c.x * 512 + 100, c.y * 512 + 511};
        EXPECT_EQ(point_in_visible_mesh_region(&point, &region), c.visible && !c.tile_only) << c.x << "," << c.y;
    }
    // There is no fixture here to put the global back, so the test does it before it ends.
    global_maps_mode = _maps_mode_volatile;
}

// convex_hull works in place: it moves the corners to the front of the array and returns how many
// there are, or 0 when the points enclose no area.
TEST(region_hull, the_hull_keeps_the_outer_points_in_order_and_drops_degenerate_sets)
{
    // Four corners, one point in the middle and two on the edges. The edge points (5, 0) and (10,
    // 5) lie on straight sides and must be dropped with the inner one.
    world_point2d square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {5, 0}, {10, 5}};
    uint32_t count = convex_hull(square, 7);
    EXPECT_EQ(count, 4u);
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (uint32_t i = 0; i < count; ++i) corners.push_back({square[i].x, square[i].y});
    EXPECT_EQ(corners[0], (std::pair<int32_t, int32_t>{0, 0})); // the lowest point starts
    // Only the first corner's place is fixed above; the other three are looked for anywhere, so
    // the test accepts either direction round the hull.
    for (auto corner : {std::pair<int32_t, int32_t>{10, 0}, {10, 10}, {0, 10}})
        EXPECT_NE(std::find(corners.begin(), corners.end(), corner), corners.end());
    world_point2d line[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(convex_hull(line, 4), 0u);
    world_point2d two[] = {{0, 0}, {1, 1}};
    EXPECT_EQ(convex_hull(two, 2), 0u);
    // Far apart corners need 64-bit products.
    world_point2d wide[] = {{-200000, -200000}, {200000, -200000}, {200000, 200000}, {-200000, 200000}};
    // The sides are 400000 long, so a product of two of them is 160000000000, far above the 32-bit
    // limit of 2147483647.
    EXPECT_EQ(convex_hull(wide, 4), 4u);
}

// ---- the scene

std::vector<std::string> scene_calls;
// Receives the text of each traced call and keeps what stands before the first bracket, so the
// arguments do not matter to the comparison. Text without a bracket is kept whole, because substr
// then takes everything.
void record_scene_call(const char *call)
{
    std::string text = call;
    scene_calls.push_back(text.substr(0, text.find('(')));
}

std::vector<int32_t> overrides_seen;
// Stands in for a real effect and notes the override depth in force while it runs. The callback
// gets no context pointer, so the values go to a global that the fixture clears.
void overlay_effect(view_data *, mesh_region *, render_surface_list *surfaces)
{
    overrides_seen.push_back(surfaces->override_precise_z);
}

// Replaces the registered pre-render effects with two recording ones and puts the saved ones back
// afterwards, in their old order. The effects table is global, so leaving the recorders in it
// would affect later tests.
class scene_fixture : public region_fixture {
protected:
    void SetUp() override
    {
        region_fixture::SetUp();
        // The count and the entries must be copied before the reset, which empties the table they
        // are read from.
        saved_count = get_number_of_registered_pre_effects();
        for (int16_t i = 0; i < saved_count; ++i) saved[i] = *get_registered_pre_effect(i);
        reset_prerender_effects();
        register_prerender_effect(-1, overlay_effect);
        register_prerender_effect(-2, overlay_effect);
        overrides_seen.clear();
        scene_calls.clear();
    }
    void TearDown() override
    {
        // Repeated here although build already clears it, so no trace is left on whichever way a
        // test ends.
        set_startup_trace(nullptr);
        reset_prerender_effects();
        for (int16_t i = 0; i < saved_count; ++i)
            register_prerender_effect(saved[i].priority, saved[i].function_pointer);
        region_fixture::TearDown();
    }
    // Builds the region first, as build_scene takes it from the view, and turns the trace on only
    // around build_scene. Calls made while building the region therefore stay out of the returned
    // names.
    std::vector<std::string> build(view_data &view)
    {
        view.region = build_mesh_region(&view);
        new_surface_list(&list);
        scene_calls.clear();
        set_startup_trace(record_scene_call);
        build_scene(&view, &list);
        set_startup_trace(nullptr);
        return scene_calls;
    }
    render_surface_list list;
    pre_effect saved[MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS];
    int16_t saved_count = 0;
};

// Compares the full sequence of builder calls for four combinations of view flags, elapsed ticks
// and the map's fire flag. The groups below are the pieces that come and go together.
TEST_F(scene_fixture, the_builders_run_in_their_one_order_and_the_view_flags_leave_theirs_out)
{
    ASSERT_TRUE(load_map(test::flat_map(2, 2)));
    // The trace gives the call as it is written in the source, so both effects appear under the
    // same expression, once for each registered entry.
    const std::vector<std::string> effects = {"scene_globals.pre_effects[i].function_pointer",
        "scene_globals.pre_effects[i].function_pointer"};
    const std::vector<std::string> projectiles = {"record_local_projectile_history", "update_local_projectiles"};
    const std::vector<std::string> middle = {"interpolate_local_projectile_history",
        "build_media_local_projectile_effects", "build_particle_system_splashes",
        "build_local_projectiles_surface_list"};
    const std::vector<std::string> world = {"build_mesh_effect_surface_list", "build_lightning_surface_list",
        "build_connector_surface_list"};
    const std::vector<std::string> objects = {"interpolate_object_history", "build_objects_surface_list"};
    const std::vector<std::string> models = {"build_models_surface_list"};
    const std::vector<std::string> terrain = {"update_maps", "build_mesh_surface_list"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<std::string> start = {"begin_motion_interpolated_frame"};
    const std::vector<std::string> mirrors = {"build_mirror_groups_surface_list"};

    // With two ticks elapsed the projectile pair still appears once, and with none it is left out.
    // The fire flag adds the mirror groups between the middle and world groups.
    struct scene_case {
        uint32_t flags;
        int16_t ticks;
        bool fire;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 2, false, join({start, effects, projectiles, middle, world, objects, models, terrain})},
        {0, 0, false, join({start, effects, middle, world, objects, models, terrain})},
        {_render_view_omit_rasterization_effects_flag | _render_view_omit_objects_flag | _render_view_omit_models_flag,
            1, false, join({start, projectiles, middle, world, terrain})},
        {0, 0, true, join({start, effects, middle, mirrors, world, objects, models, terrain})},
    };
    for (const scene_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " ticks " << c.ticks << " fire " << c.fire);
        if (c.fire) {
            // The header lasts through the whole loop, so the flag is set or cleared for each case
            // and nothing carries over from the one before.
            mesh_globals.header->flags |= _mesh_can_catch_fire_flag;
        } else {
            mesh_globals.header->flags &= ~uint32_t(_mesh_can_catch_fire_flag);
        }
        view_data view = make_view({32 * 512, 10 * 512, 3000}, angle(16384), DOWN_45, c.flags);
        view.game_ticks_elapsed = c.ticks;
        overrides_seen.clear();
        EXPECT_EQ(build(view), c.calls);
        EXPECT_EQ(list.override_precise_z, 0);
        EXPECT_EQ(view.main_surface_list, &list);
        if (c.flags & _render_view_omit_rasterization_effects_flag) {
            EXPECT_TRUE(overrides_seen.empty());
        } else {
            // Each effect runs with the override equal to its own priority, in the order
            // registered. The check for 0 above shows that the override is taken off again before
            // the surface builders' result is used.
            EXPECT_EQ(overrides_seen, (std::vector<int32_t>{-1, -2}));
        }
    }
}

// The fixture has already filled both places in the table, so a third registration must leave the
// count at 2 and log the failed condition.
TEST_F(scene_fixture, a_third_pre_render_effect_is_logged_and_never_stored)
{
    test::log_capture log;
    register_prerender_effect(-3, overlay_effect);
    EXPECT_EQ(get_number_of_registered_pre_effects(), 2);
    EXPECT_NE(log.text().find("number_of_registered_pre_effects<MAXIMUM_NUMBER_OF_REGISTERED_PRE_EFFECTS"),
        std::string::npos);
}

} // namespace
} // namespace vesk
