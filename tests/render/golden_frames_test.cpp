// golden_frames_test.cpp: the terrain drawn in software from two cameras at 555, 565 and 32 bits, plain and
// filtered, against reference frames, with probe pixels from the landscape's shading table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "content/collection_writer.h"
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

} // namespace
} // namespace vesk
