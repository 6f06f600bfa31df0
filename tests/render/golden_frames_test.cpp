// golden_frames_test.cpp: the terrain drawn in software from two cameras at 555, 565 and 32 bits, plain and
// filtered, against reference frames, with probe pixels from the landscape's shading table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "content/collection_writer.h"
#include "render/render.h"
#include "shell/screen.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

struct golden_camera {
    const char *name;
    world_point3d position;
    angle yaw, pitch;
    test::screen_point grass_probes[3]; // where the frame shows the flat grass near the camera, fully lit
};

void PrintTo(const golden_camera &camera, std::ostream *out)
{
    *out << camera.name;
}

class golden_frames : public test::golden_frame_fixture,
                      public ::testing::WithParamInterface<std::tuple<test::golden_screen, golden_camera, bool>> {};

TEST_P(golden_frames, match_their_references_and_the_shading_table)
{
    auto [screen, camera, filtered] = GetParam();
    ASSERT_TRUE(open_screen(screen));
    ASSERT_TRUE(load_scene(test::golden_terrain_map()));
    view_data view = test::golden_view(camera.position, camera.yaw, camera.pitch, filtered);
    test::bitmap_pointer frame = render_frame(view);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->encoding, screen.encoding);
    std::string name = std::string(camera.name) + "_" + screen.name + (filtered ? "_filtered" : "_plain");
    EXPECT_TRUE(matches_golden(frame.get(), name));
    // A flat patch of one colour at full light is that colour's brightest entry, filtered or not (a colour blended
    // with itself stays itself).
    uint32_t grass = full_light_pixel(LANDSCAPE_GRASS_COLOR);
    ASSERT_NE(grass, 0u);
    for (const test::screen_point &probe : camera.grass_probes)
        EXPECT_EQ(test::frame_pixel(frame.get(), probe.x, probe.y), grass) << probe.x << "," << probe.y;

    // The same view again, on the next tick, gives the same bytes.
    view.tick_count += 1;
    test::bitmap_pointer again = render_frame(view);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(test::same_pixels(frame.get(), again.get()));
}

const golden_camera cameras[] = {
    {"over_the_lake", {4096, 3072, 1800}, 16384, 60000, {{320, 400}, {100, 460}, {560, 300}}},
    {"across_the_map", {-4096, -4096, 9000}, 8192, 59000, {{320, 400}, {250, 330}, {420, 330}}},
};

INSTANTIATE_TEST_SUITE_P(terrain, golden_frames,
    ::testing::Combine(::testing::ValuesIn(test::GOLDEN_SCREENS), ::testing::ValuesIn(cameras), ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name
            + (std::get<2>(info.param) ? "_filtered" : "_plain");
    });

// Where the camera sees past the map's edge nothing draws: those pixels come out black, whatever the back buffer
// held before the frame.
class undrawn_pixels : public test::golden_frame_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    test::bitmap_pointer render_over(const view_data &view, byte earlier)
    {
        view_data frame_view = view;
        rectangle2d bounds;
        get_screen_bounds(&bounds);
        frame_view.screen = get_render_destination(&bounds);
        if (!frame_view.screen) return nullptr;
        bitmap_data *screen = frame_view.screen;
        for (int16_t y = 0; y < screen->height; ++y)
            memset(screen->row_addresses[0] + int32_t(y) * screen->bytes_per_row, earlier,
                size_t(screen->width) << screen->pixel_upshift);
        render_scene(&frame_view);
        release_render_destination(frame_view.screen);
        return test::bitmap_pointer(capture_screenshot());
    }
};

TEST_P(undrawn_pixels, beyond_the_maps_edge_are_black_whatever_the_frame_before_left)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(test::golden_terrain_map()));
    // Over the edge of the 32-cell map, turned a quarter to look along it: half the view lies past it.
    view_data view = test::golden_view({16300, 4000, 2500}, 16384, 62000, false);
    test::bitmap_pointer first = render_over(view, 0x5A);
    test::bitmap_pointer second = render_over(view, 0xC3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int32_t black = 0, stale = 0;
    const uint32_t earlier = GetParam().bit_depth == 32 ? 0x5A5A5A5Au : 0x5A5Au;
    for (int16_t y = 0; y < first->height; ++y) {
        for (int16_t x = 0; x < first->width; ++x) {
            uint32_t pixel = test::frame_pixel(first.get(), x, y);
            black += pixel == 0;
            stale += pixel == earlier;
        }
    }
    const int32_t all = int32_t(first->width) * first->height;
    EXPECT_EQ(stale, 0);
    // The view shows both: the terrain near the edge and what lies past it.
    EXPECT_GT(black, all / 10);
    EXPECT_LT(black, all - all / 10);
    EXPECT_TRUE(test::same_pixels(first.get(), second.get()));
}

INSTANTIATE_TEST_SUITE_P(terrain, undrawn_pixels, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
