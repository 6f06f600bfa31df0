// render_wireframe_test.cpp: world lines without a near clip, circle segments and the empty flag ranges.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render/render.h"
#include "render/render_wireframe.h"

namespace vesk {
namespace {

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
        update_view_data_with_bars(&view, &none);
        // Viewer space is world space, the viewer at the origin looking down negative z.
        view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
        view.location.position = {0, 0, 0};
    }
    void TearDown() override { std::free(screen); }
    void clear() { std::memset(screen->row_addresses[0], 0, size_t(screen->bytes_per_row) * size_t(screen->height)); }
    int drawn() const
    {
        int count = 0;
        for (int32_t i = 0; i < screen->bytes_per_row * screen->height; ++i) count += screen->row_addresses[0][i] != 0;
        return count;
    }
    bitmap_data *screen = nullptr;
    view_data view = {};
};

TEST_F(wireframe_lines, a_line_is_drawn_when_either_projected_end_lands_on_the_screen)
{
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
    EXPECT_EQ(get_visible_flag_count(), 0);
    rasterize_flag_contesting_ranges(&view);
    EXPECT_EQ(drawn(), 0);
}

TEST(wireframe_circles, segments_grow_with_the_radius_from_16)
{
    EXPECT_EQ(circle_segment_count(2560), 30);
    EXPECT_EQ(circle_segment_count(1024), 16);
    EXPECT_EQ(circle_segment_count(1450), 16); // 8700 is not above 8702
    EXPECT_EQ(circle_segment_count(1451), 17);
    EXPECT_EQ(circle_segment_count(10240), 120);
}

} // namespace
} // namespace vesk
