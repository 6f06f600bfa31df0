// render_wireframe_test.cpp: world lines without a near clip, circle segments, the empty flag ranges and the mesh
// vertex under the pointer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/font_writer.h"
#include "foundation/cseries.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "render/render.h"
#include "render/render_wireframe.h"
#include "shell/sdl_input.h"
#include "support/golden_frames.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// Tests what is drawn over a finished frame: lines in the world, cubes, flag ranges, the segments
// of circles and the text naming the mesh vertex under the pointer. The line tests draw into a
// small blank bitmap through a view whose rotation is set by hand, and look only at whether
// something was drawn. The pointer tests first render a real frame, because the pick works on the
// surface list that frame leaves behind. They then move the pointer, rasterize over a blank bitmap
// and compare the text with a reference drawn directly.
class wireframe_lines : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = new_bitmap(64, 48, 0, _16bit_555_encoding, 0);
        ASSERT_NE(screen, nullptr);
        clear();
        view = {};
        view.screen = screen;
        view.resolution_width = 64;
        view.resolution_height = 48;
        view.half_resolution_width = 32;
        view.half_resolution_height = 24;
        view.tan_half_fov = 0.5f;
        view_bars none = {};
        // Runs before the rotation and position are set by hand, since the update works out a
        // rotation from the view's angles and would replace the one given here. 16384 stands for
        // 1, so the matrix is the identity.
        update_view_data_with_bars(&view, &none);
        // Viewer space is world space, the viewer at the origin looking down negative z.
        view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
        view.location.position = {0, 0, 0};
    }
    void TearDown() override { std::free(screen); }
    // Treats the bitmap as one run of rows starting at row 0 and clears any padding too, as drawn
    // counts every byte of it.
    void clear() { std::memset(screen->row_addresses[0], 0, size_t(screen->bytes_per_row) * size_t(screen->height)); }
    int drawn() const
    {
        int count = 0;
        // Counts bytes that are not zero, not pixels: a 16-bit pixel can count twice. Only zero or
        // more than zero is meaningful.
        for (int32_t i = 0; i < screen->bytes_per_row * screen->height; ++i) count += screen->row_addresses[0][i] != 0;
        return count;
    }
    bitmap_data *screen = nullptr;
    view_data view = {};
};

TEST_F(wireframe_lines, a_line_is_drawn_when_either_projected_end_lands_on_the_screen)
{
    // The third and last rows show the rule best. A line behind the viewer has no end to project,
    // and the one from x -100000 to 100000 passes through the middle of the view yet is not drawn,
    // because only its ends are tested. In the fourth row the first end lies straight ahead, so it
    // is the short distance that rules it out.
    struct row {
        const char *name;
        world_point3d p0, p1;
        bool drawn;
    } rows[] = {
        {"in front", {0, 0, -1000}, {100, 100, -1000}, true},
        {"one end behind the viewer", {0, 0, -1000}, {0, 0, 500}, true},
        {"both behind", {0, 0, 1000}, {10, 10, 500}, false},
        {"within the minimum distance", {0, 0, -34}, {5, 5, -20}, false},
        {"both ends off the screen", {-100000, 0, -1000}, {100000, 0, -1000}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Without this the pixels of the first row would count for the ones that must draw
        // nothing.
        clear();
        draw_line3d(&view, &r.p0, &r.p1, &wireframe_color);
        EXPECT_EQ(drawn() > 0, r.drawn);
    }
}

TEST_F(wireframe_lines, a_cube_draws_its_edges_and_no_flags_draw_no_ranges)
{
    world_point3d a = {-50, -50, -1000}, b = {50, 50, -900};
    draw_cube(&view, &a, &b, &selection_color);
    EXPECT_GT(drawn(), 0);
    clear();
    // No flags are visible in this test, so the call below has to cope with an empty set; the
    // bitmap was cleared of the cube first.
    EXPECT_EQ(get_visible_flag_count(), 0);
    rasterize_flag_contesting_ranges(&view);
    EXPECT_EQ(drawn(), 0);
}

TEST(wireframe_circles, segments_grow_with_the_radius_from_16)
{
    // The counts agree with six times the radius over 512, cut to a whole number and held to at
    // least 16: 15360 / 512 is 30, while 6144 / 512 is 12 and becomes 16.
    EXPECT_EQ(circle_segment_count(2560), 30);
    EXPECT_EQ(circle_segment_count(1024), 16);
    EXPECT_EQ(circle_segment_count(1450), 16); // 8700 is not above 8702
    EXPECT_EQ(circle_segment_count(1451), 17);
    EXPECT_EQ(circle_segment_count(10240), 120);
}

// Over a rendered frame of flat ground: the pointer's mesh vertex is written at the frame's top left.
class wireframe_pointer_text : public test::golden_frame_fixture {
protected:
    // The order matters: the screen is opened before the scene is loaded, the fonts are set up for
    // the new map only after load_scene has brought in their tags, and the surface list can be
    // read only once the frame is rendered.
    void SetUp() override
    {
        test::golden_frame_fixture::SetUp();
        ASSERT_TRUE(open_screen(test::GOLDEN_SCREENS[1]));
        content_map map = test::flat_map(1, 1);
        set_content_map_lighting(&map.header);
        ASSERT_TRUE(load_scene(map, demo_font_tags()));
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        // Set only after the fonts are loaded, so a SetUp that stops at an earlier assertion does
        // not make TearDown dispose of fonts it never loaded.
        fonts_loaded = true;
        frame = render_frame(test::golden_view({2048, 2048, 1800}, 16384, 60000, false));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(last_render_surface_list(), nullptr);
        // Every terrain vertex of the frame, as the pick sees them.
        for (render_surface *surface = last_render_surface_list()->first_surface; surface;
             surface = surface->next_surface) {
            // Reflected and discarded triangles are left out, as their vertices are not ones the
            // pointer can pick.
            if (surface->type != _surface_type_triangle || surface->subtype != _surface_subtype_mesh_triangle
                || (surface->flags & (_surface_discarded_flag | _surface_reflection_flag)))
                continue;
            for (const render_corner &corner : reinterpret_cast<render_triangle *>(surface)->corners)
                vertices.push_back(corner.vertex);
        }
        ASSERT_GT(vertices.size(), 20u);
    }
    void TearDown() override
    {
        // The pointer position outlasts the test, so it is put back. The fonts go before the base
        // fixture takes down what it set up.
        set_mouse_position(0, 0);
        if (fonts_loaded) dispose_font_definitions_from_old_map();
        test::golden_frame_fixture::TearDown();
    }
    // A blank frame with the pointer's text alone: the mode that draws no lines.
    test::bitmap_pointer overlay(int16_t x, int16_t y)
    {
        // The pointer is placed first because the rasterizing call reads it, along with the
        // surfaces of the last rendered frame; no new scene is started in between.
        set_mouse_position(x, y);
        test::bitmap_pointer blank = blank_frame();
        rasterize_wireframe_over_surfaces(blank.get(), 0, WIREFRAME_REFLECTION_TRIANGLES);
        return blank;
    }
    test::bitmap_pointer blank_frame() const
    {
        test::bitmap_pointer blank(new_bitmap(frame->width, frame->height, 0, frame->encoding, 0));
        std::memset(blank->row_addresses[0], 0, size_t(blank->bytes_per_row) * size_t(blank->height));
        return blank;
    }
    // Returns the number of pixels that are not zero. Rows are walked downward, so bottom ends as
    // the lowest row with a pixel, or -1 for an empty bitmap.
    static int drawn(const bitmap_data *bitmap, int16_t *bottom)
    {
        int count = 0;
        *bottom = -1;
        for (int16_t y = 0; y < bitmap->height; ++y) {
            for (int16_t x = 0; x < bitmap->width; ++x) {
                if (!test::frame_pixel(bitmap, x, y)) continue;
                ++count;
                *bottom = y;
            }
        }
        return count;
    }
    // How near the nearest vertex other than those at this mesh point comes, in the pick's box distance.
    int nearest_other(point2d screen, point2d mesh_vertex) const
    {
        int nearest = 1 << 20;
        for (const render_vertex *v : vertices) {
            // Compares mesh points and not pointers, because triangles that meet at a point can
            // each bring a vertex for it. The distance is the larger of the two offsets: 3 across
            // and 7 down count as 7.
            if (v->mesh_vertex.x == mesh_vertex.x && v->mesh_vertex.y == mesh_vertex.y) continue;
            nearest = std::min(nearest, std::max(std::abs(v->screen.x - screen.x), std::abs(v->screen.y - screen.y)));
        }
        return nearest;
    }
    test::bitmap_pointer frame;
    // Points into the rendered frame's own data, so these stay usable only until another scene is
    // started. A mesh point can appear several times, once for each triangle corner there.
    std::vector<const render_vertex *> vertices;
    bool fonts_loaded = false;
};

TEST_F(wireframe_pointer_text, the_vertex_under_the_pointer_is_written_in_white_at_the_top_left)
{
    // A vertex well inside the frame with no other within the pick's reach, a pixel off its exact place.
    const render_vertex *target = nullptr;
    for (const render_vertex *v : vertices) {
        if (v->screen.x < 40 || v->screen.x > 600 || v->screen.y < 200 || v->screen.y > 460) continue;
        // Vertices on the far edges have a coordinate equal to the mesh's width or height, where
        // no cell exists to read the height and flags from.
        if (v->mesh_vertex.x >= mesh_globals.mesh_width || v->mesh_vertex.y >= mesh_globals.mesh_height) continue;
        // The pointer is put 2 pixels right and 1 up from the target, so any other mesh point is
        // still at least 14 - 2 = 12 away from it.
        if (nearest_other(v->screen, v->mesh_vertex) < 14) continue;
        target = v;
        break;
    }
    ASSERT_NE(target, nullptr);
    test::bitmap_pointer with = overlay(int16_t(target->screen.x + 2), int16_t(target->screen.y - 1));

    const mesh_cell *cell = get_mesh_cell(target->mesh_vertex.x, target->mesh_vertex.y);
    ASSERT_NE(cell, nullptr);
    char text[64];
    slprintf(text, sizeof(text), "Mesh Vertex = (%d, %d, %d, 0x%x)", int(target->mesh_vertex.x),
        int(target->mesh_vertex.y), int(cell->height), unsigned(cell->flags));
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    const rectangle2d bounds = {0, 0, 480, 640};
    // The reference is drawn with the same font, colour and bounds on an equal blank frame, so the
    // comparison covers the wording and the place together.
    test::bitmap_pointer expected = blank_frame();
    draw_string(expected.get(), nullptr, &bounds, nullptr, get_interface_font_index(1), NONE, &white, text,
        _draw_string_wrap_flag, 0);
    EXPECT_TRUE(test::same_pixels(with.get(), expected.get())) << text;

    int16_t bottom;
    // This call also fills bottom, which the line height check and the loop below rely on.
    EXPECT_GT(drawn(with.get(), &bottom), 30);
    EXPECT_LT(bottom, get_font_line_height(get_interface_font_index(1)));
    // Cut to the low 16 bits so that it can be compared with single pixels of the frame.
    const uint32_t ink = rgb_color_to_pixel(with.get(), &white, 0) & 0xFFFFu;
    EXPECT_EQ(test::frame_pixel(with.get(), 0, 0) & 0xFFFFu, 0u);
    int white_pixels = 0;
    for (int16_t y = 0; y <= bottom; ++y)
        for (int16_t x = 0; x < with->width; ++x) white_pixels += test::frame_pixel(with.get(), x, y) == ink;
    EXPECT_GT(white_pixels, 10);
}

TEST_F(wireframe_pointer_text, nothing_is_written_without_a_known_pointer_or_a_vertex_under_it)
{
    // Off the screen the pointer is clamped and so not known.
    int16_t bottom;
    EXPECT_EQ(drawn(overlay(-20, 300).get(), &bottom), 0);
    EXPECT_EQ(drawn(overlay(320, 900).get(), &bottom), 0);

    // A point of the ground between vertices, beyond the pick's reach of every one of them.
    point2d between = {NONE, NONE};
    // Searches a 3-pixel grid over the lower part of the frame. The inner break leaves only one
    // row, so the outer condition ends the search once a point is found.
    for (int16_t y = 300; y < 470 && between.x == NONE; y += 3) {
        for (int16_t x = 20; x < 620; x += 3) {
            // NONE for the mesh point leaves no vertex out, so the point must be at least 10
            // pixels from all of them.
            if (nearest_other({x, y}, {NONE, NONE}) < 10) continue;
            between = {x, y};
            break;
        }
    }
    ASSERT_NE(between.x, NONE);
    EXPECT_EQ(drawn(overlay(between.x, between.y).get(), &bottom), 0);
}

} // namespace
} // namespace vesk
