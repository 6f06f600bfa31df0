// render_test.cpp: the render pool, the view, the surface list, the builders' helpers and screenshots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "support/log_capture.h"
#include "support/opengl_fake.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "world/world.h"

namespace vesk {
namespace {

// Tests the memory a frame is built in, the view it is seen through, the surface list it fills and
// the pictures taken of it. The view tests set up a view_data over a plain bitmap; the surface
// tests extend that fixture, hang a list on the view and take triangles from the pool that
// new_render_scene has just rewound. The pool, the last view and the active screen outlive a
// single test, so expectations allow for what earlier tests left behind. Screenshots are checked
// against known patterns, written into the render destination or into a fake OpenGL frame buffer.
class render_screenshots : public test::screen_under_dummy_driver, public ::testing::WithParamInterface<int16_t> {};

TEST_P(render_screenshots, capture_screenshot_equals_the_render_destination)
{
    // The software device offers its modes at one depth; the mode is asked at the depth under test.
    device_info *device = get_screen_device(software);
    // Has to come before open_mode, which takes the screen's depth from this mode entry; the
    // assertion after it stops the test if the depth did not carry over.
    device->modes[0].bit_depth = GetParam();
    open_mode(0);
    ASSERT_EQ(active_screen.bit_depth, GetParam());
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *frame = get_render_destination(&bounds);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->logical_bit_depth, GetParam());
    // Bytes of visible pixels in a row, the width shifted by the pixel size: with a shift of 1,
    // 640 pixels are 1280 bytes. Padding at the end of a row is neither filled nor compared.
    size_t row_bytes = size_t(frame->width) << frame->pixel_upshift;
    // Neighbouring bytes differ by 13 and neighbouring rows by 7, modulo 256, so a copy that is
    // shifted by a byte or a row does not match. Row 0 starts 1, 14, 27 and row 1 starts 8, 21,
    // 34.
    for (int16_t y = 0; y < frame->height; ++y)
        for (size_t i = 0; i < row_bytes; ++i) frame->row_addresses[y][i] = byte(i * 13 + size_t(y) * 7 + 1);

    // Taken while the render destination is still held, so the frame's rows can be compared
    // directly with the copy.
    bitmap_data *shot = capture_screenshot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, frame->width);
    EXPECT_EQ(shot->height, frame->height);
    EXPECT_EQ(shot->encoding, frame->encoding);
    for (int16_t y = 0; y < frame->height; ++y)
        ASSERT_EQ(memcmp(shot->row_addresses[y], frame->row_addresses[y], row_bytes), 0) << "row " << y;
    // The picture belongs to the caller and is one block for free, while the frame is only
    // borrowed and goes back through release_render_destination.
    free(shot);
    release_render_destination(frame);
}

// Names the two runs depth_16 and depth_32 in place of bare indices.
INSTANTIATE_TEST_SUITE_P(depths, render_screenshots, ::testing::Values(int16_t(16), int16_t(32)),
    [](const ::testing::TestParamInfo<int16_t> &info) { return "depth_" + std::to_string(info.param); });


// ---- the pool

TEST(render_pool, a_frame_keeps_or_doubles_the_pool_by_its_cells_and_the_last_high_water_mark)
{
    constexpr int32_t MiB = 1 << 20;
    // The byte counts fit 1 MiB plus 144 bytes a cell: 7000 cells give 1048576 + 1008000 =
    // 2056576, under the 2097152 of a 2 MiB pool. For 30000 cells the need is 5368576, which 4 MiB
    // cannot hold, so doubling stops at 8 MiB. The mark works separately: MiB + 8 doubled is 16
    // bytes more than 2 MiB. A current size of 0 needs its own case, since doubling it would never
    // get anywhere.
    struct pool_case {
        int32_t cells, current, high_water, expected;
    } cases[] = {
        {7000, 2 * MiB, 0, 2 * MiB},            // 2056576 bytes fit
        {8000, 2 * MiB, 0, 4 * MiB},            // 2200576 do not
        {30000, 2 * MiB, 0, 8 * MiB},           // doubled until it fits
        {8000, 8 * MiB, 0, 8 * MiB},            // a pool never shrinks
        {0, 2 * MiB, MiB, 2 * MiB},             // half the pool used: kept
        {0, 2 * MiB, MiB + 8, 4 * MiB},         // past half: twice the mark
        {0, 2 * MiB, 3 * MiB / 2 + 8, 4 * MiB}, // twice the mark, rounded up by doubling
        {0, 0, 0, RENDER_MEMORY_POOL_SIZE},     // a pool never set up starts at the start-up size
    };
    for (const pool_case &c : cases)
        EXPECT_EQ(render_pool_size_for_frame(c.cells, c.current, c.high_water), c.expected)
            << c.cells << " cells, " << c.current << " bytes, mark " << c.high_water;
}

TEST(render_pool, allocations_are_aligned_bumps_and_scratch_comes_from_the_end)
{
    // The pool belongs to the process: earlier frames may have grown it already, and it never shrinks.
    new_render_scene(0);
    // Read after a first scene, so that the pool exists and its size is the one the next scene
    // starts from.
    int32_t before = render_memory_pool_size;
    new_render_scene(8000);
    // 8000 cells need 2200576 bytes, so a 2 MiB pool doubles to 4194304; a pool that was already 8
    // MiB stays at 8 MiB.
    int32_t grown = std::max(before, 4194304);
    EXPECT_EQ(render_memory_pool_size, grown);
    EXPECT_EQ(render_memory_pool_end, render_memory_pool + render_memory_pool_size);
    EXPECT_EQ(top_of_render_memory_pool, render_memory_pool);
    // Sizes are rounded up to 8 bytes: 3 takes 8, so the second block starts at offset 8, and 12
    // takes 16, which leaves the top at offset 24.
    byte *first = static_cast<byte *>(render_malloc_inline(3));
    byte *second = static_cast<byte *>(render_malloc_inline(12));
    EXPECT_EQ(first, render_memory_pool);
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(top_of_render_memory_pool, second + 16);
    // 20 rounds up to 24, counted back from the end of the pool and not from the top. What is
    // written to scratch memory therefore lasts only until the next render_temporary call.
    EXPECT_EQ(render_temporary(20), render_memory_pool_end - 24);
    EXPECT_EQ(render_temporary(8), render_memory_pool_end - 8); // each call overlaps the last
    // A new scene rewinds the top to the start but keeps the grown size, so pointers from the
    // frame before must not be used past this call.
    new_render_scene(0);
    EXPECT_EQ(top_of_render_memory_pool, render_memory_pool);
    EXPECT_EQ(render_memory_pool_size, grown);
}

TEST(render_pool, a_frame_that_exhausts_the_pool_ends_the_program_as_out_of_memory)
{
    test::log_capture log;
    for (bool temporary : {false, true}) {
        // Running out ends the process with an exit status, so each attempt runs in a child and
        // the test itself survives to read the result.
        test::child_result child = test::run_in_child([temporary] {
            new_render_scene(0);
            // With 16 bytes already taken, a request as large as the whole pool can no longer fit,
            // whatever size the pool has grown to.
            render_malloc_inline(16);
            if (temporary) render_temporary(render_memory_pool_size);
            render_malloc_inline(render_memory_pool_size);
        });
        EXPECT_TRUE(child.exited) << child.output;
        EXPECT_EQ(child.exit_status, _error_out_of_memory) << child.output;
    }
    EXPECT_NE(log.text().find("Out of render memory!"), std::string::npos) << log.text();
}

// ---- the view

struct view_fixture : public ::testing::Test {
    // A fatal assertion here makes GoogleTest skip the test body but still run TearDown, where
    // freeing a null screen does nothing.
    void SetUp() override
    {
        screen = new_bitmap(1024, 768, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override { std::free(screen); }
    // A view ready for update_view_data_with_bars, which the caller still has to run to fill the
    // hole, the perspective bounds and yk. The half resolutions are stored separately and must
    // stay half of 1024 and 768.
    view_data make_view(int16_t yaw = 0, int16_t pitch = 0)
    {
        view_data view = {};
        view.screen = screen;
        view.resolution_width = 1024;
        view.resolution_height = 768;
        view.half_resolution_width = 512;
        view.half_resolution_height = 384;
        view.tan_half_fov = 0.7f;
        view.vertical_offset = -1.0f / 7;
        view.location.position = {10 * WORLD_ONE, 10 * WORLD_ONE, 5 * WORLD_ONE};
        view.location.yaw = angle(yaw);
        view.location.pitch = angle(pitch);
        return view;
    }
    bitmap_data *screen = nullptr;
};

TEST_F(view_fixture, bars_over_the_screen_cut_the_hole_and_bars_beside_it_narrow_the_window)
{
    view_data full = make_view();
    // Bars of no height leave the hole as the whole screen; its bottom and right are exclusive,
    // hence 768 and 1024.
    view_bars none = {};
    update_view_data_with_bars(&full, &none);
    EXPECT_EQ(full.hole.top, 0);
    EXPECT_EQ(full.hole.bottom, 768);
    EXPECT_EQ(full.hole.right, 1024);
    // The vertical offset moves the centre up by a seventh of the height: -768 / 7 + 0.5 is about
    // -109.2, cut toward zero to -109, so yk is 384 - 109 = 275.
    EXPECT_EQ(full.yk, 384 + int32_t(-768.0f / 7 + 0.5f));

    view_data over = make_view();
    // Bars of 40 rows above and 100 below that lie over the picture: the hole ends at 768 - 100 =
    // 668, while the projection stays that of the full view.
    view_bars overlapping = {40, 100, true, false, 0};
    update_view_data_with_bars(&over, &overlapping);
    EXPECT_EQ(over.hole.top, 40);
    EXPECT_EQ(over.hole.bottom, 668); // rows 40..667
    EXPECT_EQ(over.perspective_top, full.perspective_top);
    EXPECT_EQ(over.perspective_bottom, full.perspective_bottom);
    EXPECT_EQ(over.yk, full.yk);

    view_data beside = make_view();
    // The same heights with the overlap flag off. Now the hole stays whole and the projection
    // gives way: both perspective bounds move and the centre rises by the top bar, from 275 to
    // 235.
    view_bars narrowing = {40, 100, false, false, 0};
    update_view_data_with_bars(&beside, &narrowing);
    EXPECT_EQ(beside.hole.top, 0);
    EXPECT_EQ(beside.hole.bottom, 768);
    EXPECT_LT(beside.perspective_top, full.perspective_top);
    EXPECT_GT(beside.perspective_bottom, full.perspective_bottom);
    EXPECT_EQ(beside.yk, full.yk - 40);

    view_data trading = make_view();
    // Both bar heights are zero here, so the hole's top of 120 can only come from the last field.
    view_bars dialog = {0, 0, false, true, 120};
    update_view_data_with_bars(&trading, &dialog);
    EXPECT_EQ(trading.hole.top, 120);
}

TEST_F(view_fixture, the_view_counts_as_moved_unless_position_angles_and_size_are_the_last_ones)
{
    view_bars none = {};
    // Angles that the other tests of this fixture do not use, so the view remembered from them, if
    // there is one, cannot equal this one.
    view_data first = make_view(100, 200);
    update_view_data_with_bars(&first, &none);
    EXPECT_TRUE(first.flags & _render_view_moved_flag);
    view_data same = make_view(100, 200);
    update_view_data_with_bars(&same, &none);
    EXPECT_FALSE(same.flags & _render_view_moved_flag);
    // One angle unit of pitch is enough to count as movement, and the view is then remembered in
    // its turn, as the check of last_render_view shows.
    view_data pitched = make_view(100, 201);
    update_view_data_with_bars(&pitched, &none);
    EXPECT_TRUE(pitched.flags & _render_view_moved_flag);
    ASSERT_NE(last_render_view(), nullptr);
    EXPECT_EQ(last_render_view()->location.pitch, 201);
}

TEST_F(view_fixture, a_point_beside_the_viewer_is_not_in_view_and_one_ahead_is)
{
    view_data view = make_view();
    view_bars none = {};
    update_view_data_with_bars(&view, &none);
    // Yaw 0 looks along +x: a point at the viewer's x has viewer z 0.
    world_point3d beside = {view.location.position.x, view.location.position.y + 300, view.location.position.z};
    world_point3d viewer_space;
    transform_world_point_to_viewer_space(&view, &beside, &viewer_space, false);
    // Makes sure the point really sits at depth 0, the case where there is no depth to divide by
    // in a projection; otherwise the check after it would prove less.
    ASSERT_EQ(viewer_space.z, 0);
    EXPECT_FALSE(world_point3d_in_view(&view, &beside));
    // Ahead of the viewer means a negative viewer z, the sign the surface tests below also use for
    // their visible triangles.
    world_point3d ahead = {view.location.position.x + 4000, view.location.position.y, view.location.position.z};
    transform_world_point_to_viewer_space(&view, &ahead, &viewer_space, false);
    EXPECT_LT(viewer_space.z, 0);
    EXPECT_TRUE(world_point3d_in_view(&view, &ahead));
}

TEST(rasterizer_codes, identifiers_by_code)
{
    // Codes outside the known range, above it or negative, give -1. Three-letter tags are filled
    // up with a zero character.
    struct id_case {
        int16_t code;
        int32_t id;
    } cases[] = {{0, make_tag("soft")}, {1, make_tag("d3d\0")}, {4, make_tag("ogl\0")}, {5, make_tag("dx11")}, {6, -1},
        {-1, -1}};
    for (const id_case &c : cases) EXPECT_EQ(rasterizer_code_to_id(c.code), c.id) << c.code;
    // The last character of a tag sits in its lowest byte, so the zero that fills up a
    // three-letter tag shows there.
    EXPECT_EQ(rasterizer_code_to_id(4) & 0xFF, 0);
    // The result for this id is the same tag again, not the code 0 that the table pairs with it.
    EXPECT_EQ(rasterizer_id_to_code(make_tag("soft")), make_tag("soft"));
}

// ---- the surface list

struct surface_list_fixture : public view_fixture {
    // The scene comes first because triangles are allocated from its pool. The list is hung on the
    // view because add_surface_to_surface_list receives only the view and finds the list through
    // it.
    void SetUp() override
    {
        view_fixture::SetUp();
        new_render_scene(0);
        view = make_view();
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
        new_surface_list(&list);
        view.main_surface_list = &list;
    }
    // A triangle of viewer-space vertices, already projected.
    render_triangle *triangle(uint16_t subtype, world_point3d a, world_point3d b, world_point3d c)
    {
        // Triangle and vertices live in the pool: nothing frees them, and they are gone with the
        // next new_render_scene.
        render_triangle *t = render_new<render_triangle>();
        *t = {};
        set_surface_kind(&t->header, _surface_type_triangle, subtype);
        world_point3d points[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            render_vertex *v = render_new<render_vertex>();
            *v = {};
            v->p = points[i];
            t->corners[i].vertex = v;
        }
        // The first corner's depth stands for the whole triangle, which is exact here because the
        // callers give all three corners the same z.
        t->header.z = a.z;
        return t;
    }
    view_data view;
    render_surface_list list;
};

TEST_F(surface_list_fixture, depth_keys_come_from_z_unless_overridden_or_set_by_the_builder)
{
    render_rectangle *plain = render_new<render_rectangle>();
    *plain = {};
    set_surface_kind(&plain->header, _surface_type_rectangle, _surface_subtype_object_rectangle);
    // Without a flag the key is z times 16384: -100 gives -1638400.
    plain->header.z = -100;
    add_surface_to_surface_list(&view, &plain->header);
    EXPECT_EQ(plain->header.precise_z, -1638400);
    EXPECT_EQ(list.first_surface, &plain->header);
    EXPECT_EQ(list.last_surface, &plain->header);
    EXPECT_EQ(plain->header.previous_surface, nullptr);
    EXPECT_EQ(plain->header.next_surface, nullptr);
    EXPECT_EQ(list.surface_count, 1);
    EXPECT_EQ(surface_word(&plain->header) >> 8, 0x70);

    render_rectangle *precise = render_new<render_rectangle>();
    *precise = {};
    set_surface_kind(&precise->header, _surface_type_rectangle, _surface_subtype_filled_rectangle);
    // The flag keeps the builder's key. z is 0 here, so a key worked out from it would be 0 and
    // not 77.
    precise->header.flags = _surface_precise_z_flag;
    precise->header.precise_z = 77;
    add_surface_to_surface_list(&view, &precise->header);
    EXPECT_EQ(precise->header.precise_z, 77);

    list.override_precise_z = -2;
    // Copied after precise was linked, so the copy starts with that surface's flag, key and links.
    // Adding it must replace the key 77 by the list's override, which outranks the flag, and must
    // point the previous link at precise instead of plain.
    render_rectangle *overridden = render_new<render_rectangle>();
    *overridden = *precise;
    add_surface_to_surface_list(&view, &overridden->header);
    EXPECT_EQ(overridden->header.precise_z, -2);
    EXPECT_EQ(list.surface_count, 3);
    EXPECT_EQ(overridden->header.previous_surface, &precise->header);
    EXPECT_EQ(precise->header.next_surface, &overridden->header);
}

TEST_F(surface_list_fixture, terrain_off_screen_is_kept_for_opengl_and_dropped_in_software)
{
    // Far to the right of the view (viewer x grows to the right): every vertex is out on the right.
    for (int16_t code : {_rasterizer_software, _rasterizer_opengl, _rasterizer_dx11}) {
        view.rasterizer_code = code;
        // Empties the list for each rasterizer, so the counts below belong to one pass.
        new_surface_list(&list);
        // At depth 1000 an x of 50000 is 50 times the depth, against a half field of view of 0.7.
        render_triangle *mesh = triangle(_surface_subtype_mesh_triangle, {50000, 0, -1000}, {50000, 10, -1000},
            {50010, 0, -1000});
        add_surface_to_surface_list(&view, &mesh->header);
        // The same corners as an object triangle are dropped under all three rasterizers, so the
        // hardware count of 1 is the terrain triangle alone.
        render_triangle *object = triangle(_surface_subtype_object_triangle, {50000, 0, -1000}, {50000, 10, -1000},
            {50010, 0, -1000});
        add_surface_to_surface_list(&view, &object->header);
        EXPECT_EQ(list.surface_count, code == _rasterizer_software ? 0 : 1) << code;
        EXPECT_EQ(list.first_surface, code == _rasterizer_software ? nullptr : &mesh->header) << code;
    }
}

TEST_F(surface_list_fixture, statistics_count_extant_and_discarded_surfaces_by_kind)
{
    render_triangle *mesh = triangle(_surface_subtype_mesh_triangle, {0, 0, -1000}, {0, 10, -1000}, {10, 0, -1000});
    render_triangle *reflected = triangle(_surface_subtype_mesh_triangle, {0, 0, -1000}, {0, 10, -1000},
        {10, 0, -1000});
    reflected->header.flags = _surface_reflection_flag;
    render_triangle *discarded = triangle(_surface_subtype_model_triangle, {0, 0, -1000}, {0, 10, -1000},
        {10, 0, -1000});
    discarded->header.flags = _surface_discarded_flag;
    view.rasterizer_code = _rasterizer_opengl; // keeps the terrain whatever its winding
    render_surface *all[] = {&mesh->header, &reflected->header, &discarded->header};
    for (render_surface *surface : all) {
        append_surface_to_list(&list, surface);
    }
    // Left without values, so get_render_statistics has to clear the counters itself before it
    // adds to them.
    render_statistics statistics;
    get_render_statistics(&view, &statistics);
    EXPECT_EQ(statistics.total_memory, render_memory_pool_size);
    EXPECT_EQ(statistics.used_memory, int32_t(top_of_render_memory_pool - render_memory_pool));
    EXPECT_EQ(statistics.extant.triangle_count, 2);
    // A reflected terrain triangle goes into its own counter and not into this one as well: 1
    // plain and 1 reflected make up the 2 extant triangles.
    EXPECT_EQ(statistics.extant.mesh_triangle_count, 1);
    EXPECT_EQ(statistics.extant.reflected_mesh_triangle_count, 1);
    EXPECT_EQ(statistics.discarded.triangle_count, 1);
    EXPECT_EQ(statistics.discarded.model_triangle_count, 1);
}

// ---- screenshots

class render_screenshot_sizes : public test::screen_under_dummy_driver {};

TEST_F(render_screenshot_sizes, a_picture_needing_tiles_in_software_is_null_and_leaves_the_bars_alone)
{
    open_mode(0);
    ASSERT_EQ(active_screen.rasterizer_code, _rasterizer_software);
    // Shown before the refused picture, so a call that hid the bars and then returned early would
    // be noticed.
    set_status_bar_visibility(true);
    EXPECT_EQ(render_screenshot(8000, 6000), nullptr);
    EXPECT_TRUE(status_bar_visible(nullptr));
    set_status_bar_visibility(false);
    // Small enough to be rendered in one piece, so the software rasterizer can deliver it, in the
    // encoding of the screen.
    bitmap_data *small = render_screenshot(160, 120);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 160);
    EXPECT_EQ(small->height, 120);
    EXPECT_EQ(small->encoding, active_screen.encoding);
    free(small);
}

// Under OpenGL a picture larger than the screen is rendered tile by tile and read back; the last column and row of
// tiles reach past the picture and are cut at its edge.
TEST(render_screenshot_tiles, a_picture_larger_than_an_opengl_screen_is_put_together_from_read_back_tiles)
{
    test::opengl_fake fake;
    // The screen is a global that other tests use, so it is kept here and put back at the end.
    active_color_environment saved = active_screen;
    active_screen = {};
    active_screen.rasterizer_code = _rasterizer_opengl;
    active_screen.width = 100;
    active_screen.height = 80;
    active_screen.screen_initialized = true;
    // Each pixel of the frame buffer holds its own position, rows counted from the bottom.
    fake.framebuffer_width = 100;
    // Row in the upper half of the value and column in the lower: the pixel at column 50 of the
    // fourth row from the bottom holds 3 << 16 | 50.
    for (uint32_t r = 0; r < 80; ++r)
        for (uint32_t x = 0; x < 100; ++x) fake.framebuffer.push_back(r << 16 | x);
    // 250 over 100 and 170 over 80 both round up to 3 tiles. The last column keeps 50 of its 100
    // pixels and the last row 10 of its 80.
    bitmap_data *picture = render_screenshot(250, 170);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 250);
    EXPECT_EQ(picture->height, 170);
    EXPECT_EQ(picture->encoding, _32bit_encoding);
    EXPECT_EQ(fake.calls_named("glReadPixels").size(), 9u); // 3 x 3 tiles
    // Both sides of a tile seam, the picture's two extreme corners and a point inside. For (249,
    // 169) the tile position is column 49, row 9, so the value is 70 << 16 | 49.
    struct pixel_case {
        int16_t x, y;
    } cases[] = {{0, 0}, {99, 79}, {100, 0}, {249, 169}, {150, 85}};
    for (const pixel_case &c : cases) {
        uint32_t value;
        memcpy(&value, picture->row_addresses[c.y] + 4 * c.x, 4);
        // The tile's row y from the top is the frame buffer's row 79 - y from the bottom.
        EXPECT_EQ(value, uint32_t(79 - c.y % 80) << 16 | uint32_t(c.x % 100)) << c.x << "," << c.y;
    }
    free(picture);
    active_screen = saved;
}

} // namespace
} // namespace vesk
