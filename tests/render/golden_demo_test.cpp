// golden_demo_test.cpp: the demo map's scene as its player's camera sees it, drawn in software by the game itself
// after 100 and 300 ticks of a local game, against reference frames; the models keep the pixels they had at the
// start while the terrain round them is cut finer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "graphics/bitmaps.h"
#include "render/render.h"
#include "shell/main.h"
#include "shell/observer.h"
#include "shell/screen.h"
#include "shell/shell_fixtures.h"
#include "support/bmp_reader.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

constexpr int32_t GOLDEN_TICKS[] = {100, 300};
constexpr int32_t LAST_TICK = 300;

std::string frame_name(int32_t tick, bool models)
{
    return "demo_scene_after_" + std::to_string(tick) + "_ticks" + (models ? "" : "_without_models");
}

// The player's first view as the game draws it, written beside the game. The camera stays where the game starts
// it and the frame's clock is the game's: what moves is the world alone. Overlays, whose clock is the wall's, are
// left out.
void write_frame(int32_t tick, bool models)
{
    rectangle2d frame;
    calculate_destination_frame(&frame);
    view_data view = {};
    build_observer_view(&view, 0, active_screen.width, active_screen.height);
    view.location = {};
    view.location.position = {32 * WORLD_ONE, 32 * WORLD_ONE, 4096};
    view.location.pitch = 60620;
    view.tick_count = tick;
    view.game_ticks_elapsed = 1;
    view.rasterizer_code = active_screen.rasterizer_code;
    view.flags |= _render_view_omit_rasterization_effects_flag;
    if (!models) view.flags |= _render_view_omit_models_flag;
    view.screen = get_render_destination(&frame);
    ASSERT_NE(view.screen, nullptr);
    render_scene(&view);
    release_render_destination(view.screen);
    bitmap_data *shot = capture_screenshot();
    std::string file = frame_name(tick, models) + ".bmp";
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(write_bitmap_to_file_highlevel(shot, nullptr, "frames", file.c_str()));
    free(shot);
}

int32_t differing_pixels(const test::parsed_bmp &a, const test::parsed_bmp &b)
{
    int32_t count = 0;
    for (size_t y = 0; y < a.rows.size() && y < b.rows.size(); ++y) {
        for (size_t x = 0; x < a.rows[y].size() && x < b.rows[y].size(); x += 4) {
            count += !std::equal(a.rows[y].begin() + long(x), a.rows[y].begin() + long(x + 4),
                b.rows[y].begin() + long(x));
        }
    }
    return count;
}

// The game runs in a process of its own, started afresh from this test program, so that nothing an earlier test
// left in this process's modules reaches it: the disabled test below, in the demo folder of the test that runs it.
TEST(golden_demo_scene_child, DISABLED_plays_the_demo_map_and_writes_its_frames)
{
    initialize_vesk();
    initialize_main_globals();
    new_game_data data;
    prepare_game(&data, 0, 0);
    ASSERT_TRUE(initialize_vesk_for_new_map(&data, false));
    // One tick a call, so that each frame is drawn at exactly its tick.
    set_maximum_ticks_per_frame(1);
    write_frame(0, true);
    write_frame(0, false);
    for (int32_t guard = 0; game_.game_time < LAST_TICK && guard < 10 * LAST_TICK; ++guard) {
        update_vesk(1);
        for (int32_t tick : GOLDEN_TICKS) {
            if (game_.game_time != tick) continue;
            write_frame(tick, true);
            write_frame(tick, false);
        }
    }
    EXPECT_EQ(game_.game_time, LAST_TICK);
}

TEST(golden_demo_scene, after_100_and_300_ticks_matches_its_references)
{
    test::temporary_working_folder folder;
    for (const char *name : {"local", "tags", "plugins"}) ASSERT_EQ(mkdir(name, 0755), 0);
    ASSERT_TRUE(write_demo_foundation_files());
    ASSERT_TRUE(write_required_patch_files());
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    // The game is started and never shut down: what it holds at exit is no leak of this test's.
    test::child_result child = test::run_program({self, "--gtest_also_run_disabled_tests",
                                                     "--gtest_filter=golden_demo_scene_child.DISABLED_*"},
        folder.path(), {"ASAN_OPTIONS=detect_leaks=0"}, 120);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    ASSERT_NE(child.output.find("[       OK ]"), std::string::npos) << child.output;

    auto read_frame = [](int32_t tick, bool models) {
        return test::read_file("frames/" + frame_name(tick, models) + ".bmp");
    };
    test::parsed_bmp start = test::parse_bmp(read_frame(0, true)), bare_start = test::parse_bmp(read_frame(0, false));
    ASSERT_TRUE(start.valid && bare_start.valid);
    ASSERT_EQ(start.bit_count, 32);
    const int32_t models_at_start = differing_pixels(start, bare_start);
    EXPECT_GT(models_at_start, 10000);
    for (int32_t tick : GOLDEN_TICKS) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        std::string written = read_frame(tick, true);
        EXPECT_TRUE(test::matches_golden_file(written, frame_name(tick, true)));
        // The camera stands still: the models cover what they covered at the start, give or take a few pixels of
        // what moves; the terrain painted over a sixth of them before the wall's top was sorted by its nearest
        // corner.
        test::parsed_bmp shown = test::parse_bmp(written), bare = test::parse_bmp(read_frame(tick, false));
        ASSERT_TRUE(shown.valid && bare.valid);
        EXPECT_GE(differing_pixels(shown, bare), models_at_start * 98 / 100);
    }
}

} // namespace
} // namespace vesk
