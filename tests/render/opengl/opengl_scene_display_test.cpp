// opengl_scene_display_test.cpp: the golden scenes (the terrain, a textured model and a local sprite by the lake)
// drawn through OpenGL on Mesa under Xvfb and compared with the software frame of the same view by image statistics.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/inifile.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "support/bmp_reader.h"
#include "support/golden_frames.h"
#include "support/golden_lake_scenes.h"
#include "support/mesh_fixture.h"
#include "support/opengl_display.h"
#include "support/opengl_screen.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr int W = test::GOLDEN_FRAME_WIDTH, H = test::GOLDEN_FRAME_HEIGHT;

// 0x00RRGGBB pixels, top row first.
using frame_pixels = std::vector<uint32_t>;

frame_pixels read_golden(const std::string &name)
{
    test::parsed_bmp bmp = test::parse_bmp(test::read_file(std::string(VESK_GOLDEN_DIR) + "/" + name + ".bmp"));
    frame_pixels pixels;
    if (!bmp.valid || bmp.width != W || (bmp.bit_count != 24 && bmp.bit_count != 32)) return pixels;
    int step = bmp.bit_count / 8;
    int rows = int(bmp.rows.size());
    pixels.resize(size_t(W * H));
    for (int y = 0; y < H && y < rows; ++y) {
        // Stored bottom row first unless the height is negative.
        const std::vector<uint8_t> &row = bmp.rows[size_t(bmp.height > 0 ? rows - 1 - y : y)];
        for (int x = 0; x < W; ++x) {
            const uint8_t *p = row.data() + x * step;
            pixels[size_t(y * W + x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    return pixels;
}

struct frame_statistics {
    double mean_difference[3]; // red, green, blue, 0..255
    double agreeing_blocks;    // share of 16 x 16 blocks whose mean colours lie within 6 of each other
};

frame_statistics compare_frames(const frame_pixels &a, const frame_pixels &b)
{
    frame_statistics result = {};
    double sums[3] = {};
    for (size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            sums[c] += std::abs(int((a[i] >> (16 - 8 * c)) & 0xFF) - int((b[i] >> (16 - 8 * c)) & 0xFF));
    }
    for (int c = 0; c < 3; ++c) result.mean_difference[c] = sums[c] / double(a.size());
    int blocks = 0, agreeing = 0;
    for (int by = 0; by < H / 16; ++by) {
        for (int bx = 0; bx < W / 16; ++bx) {
            double mean_a[3] = {}, mean_b[3] = {};
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    size_t i = size_t((by * 16 + y) * W + bx * 16 + x);
                    for (int c = 0; c < 3; ++c) {
                        mean_a[c] += double((a[i] >> (16 - 8 * c)) & 0xFF) / 256.0;
                        mean_b[c] += double((b[i] >> (16 - 8 * c)) & 0xFF) / 256.0;
                    }
                }
            }
            bool agree = true;
            for (int c = 0; c < 3; ++c) agree &= std::fabs(mean_a[c] - mean_b[c]) <= 6.0;
            ++blocks;
            agreeing += agree;
        }
    }
    result.agreeing_blocks = double(agreeing) / double(blocks);
    return result;
}

frame_pixels shifted(const frame_pixels &frame, int dx)
{
    frame_pixels result(frame.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) result[size_t(y * W + x)] = frame[size_t(y * W + std::min(W - 1, x + dx))];
    return result;
}

frame_pixels red_blue_swapped(const frame_pixels &frame)
{
    frame_pixels result(frame);
    for (uint32_t &p : result) p = (p & 0x00FF00) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
    return result;
}

// How far a scene's OpenGL frame may lie from its software frame, fixed per scene from the first honest run on
// llvmpipe: the hardware's filtering and rounding differ from the software spans by a level here and there.
struct frame_limits {
    double maximum_mean_difference; // per channel
    double minimum_agreeing_blocks;
};

// The terrain: 0.5-0.6 per channel, 98-99 % of the blocks agreeing; shifted by 8 pixels 2-4 levels and 84 %, red and
// blue swapped 29 levels.
constexpr frame_limits TERRAIN_LIMITS = {1.5, 0.95};
// The model: 1.4-1.6 per channel (the stone's fine texture filtered by the hardware), 98.3 % of the blocks; shifted
// by 8 pixels 1.7-2.3 levels and 93.7 %, so the block share carries the separation; swapped 35 levels.
constexpr frame_limits MODEL_LIMITS = {2.0, 0.97};
// The local sprite: 0.1-0.3 per channel, 99.4 % of the blocks; the frame is mostly flat grass, so shifted by 8 pixels
// it still differs by only 0.4-1.0 levels and agrees in 96.6 % of the blocks: the limits sit between the two.
constexpr frame_limits SPRITE_LIMITS = {0.6, 0.98};

::testing::AssertionResult looks_alike(const frame_pixels &a, const frame_pixels &b, const frame_limits &limits)
{
    frame_statistics s = compare_frames(a, b);
    for (int c = 0; c < 3; ++c) {
        if (s.mean_difference[c] > limits.maximum_mean_difference)
            return ::testing::AssertionFailure() << "channel " << c << " differs by " << s.mean_difference[c];
    }
    if (s.agreeing_blocks < limits.minimum_agreeing_blocks)
        return ::testing::AssertionFailure() << "only " << s.agreeing_blocks << " of the blocks agree";
    return ::testing::AssertionSuccess();
}

TEST(opengl_scene_display, the_golden_scenes_through_opengl_look_like_the_software_frames_on_mesa)
{
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("opengl_scene_display_child.DISABLED_*");
}

class opengl_scene_display_child : public test::mesh_fixture {
protected:
    // The frame of the view through OpenGL with these settings, 0x00RRGGBB top row first.
    frame_pixels render(const std::string &settings, view_data view)
    {
        mkdir("preferences", 0777);
        test::write_file("preferences/poweruser.txt", "[Renderer.OpenGL]\n" + settings);
        inifile_load();
        frame_pixels pixels;
        if (!test::open_opengl_test_window(W, H)) return pixels;
        active_screen.width = W;
        active_screen.height = H;
        device_info_opengl opengl;
        if (!get_opengl_device_info(&opengl)) return pixels;
        test::opengl_test_screen screen(opengl, 64, _screen_pref_32bit_flag);
        active_screen.rasterizer_code = _rasterizer_opengl;
        if (!initialize_opengl_rasterizer_for_new_map()) return pixels;
        resize_opengl_screen(W, H);
        initialize_opengl_mesh_parameters_for_new_map();

        view.rasterizer_code = _rasterizer_opengl;
        // A new tick for each frame: the terrain maps refill only then.
        static int32_t tick = 1;
        view.tick_count = ++tick;
        bitmap_data frame = {};
        frame.width = W, frame.height = H;
        frame.encoding = _opengl_frame_buffer_encoding;
        view.screen = &frame;
        render_scene(&view);
        glFinish();
        rectangle2d all = {0, 0, H, W};
        bitmap_data *read = copy_bits_from_opengl_render_buffer(&all);
        if (read) {
            pixels.resize(size_t(W * H));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    uint32_t p;
                    memcpy(&p, read->row_addresses[y] + 4 * x, 4);
                    pixels[size_t(y * W + x)] = p & 0xFFFFFF;
                }
            free(read);
        }
        dispose_opengl_rasterizer_from_old_map();
        inifile_free();
        test::close_opengl_test_window();
        return pixels;
    }

    // The scene through OpenGL in the three settings against its software reference, and the negative controls.
    void compare_with_software(const std::string &golden, const view_data &view, const frame_limits &limits)
    {
        frame_pixels software = read_golden(golden);
        ASSERT_EQ(software.size(), size_t(W * H)) << golden;
        // Shaders with colour-map tiles, shaders with the volatile maps, fixed-function.
        const char *settings[] = {"UseShaders=1\nUseCMapTiles=1\n", "UseShaders=1\nUseCMapTiles=0\n",
            "UseShaders=0\nUseCMapTiles=0\n"};
        for (const char *setting : settings) {
            frame_pixels opengl = render(setting, view);
            // On a loaded machine the test window now and then fails to open; a second try tells that apart from
            // a renderer that gives no frame.
            if (opengl.empty()) opengl = render(setting, view);
            ASSERT_EQ(opengl.size(), size_t(W * H)) << golden << " " << setting;
            EXPECT_TRUE(looks_alike(opengl, software, limits)) << golden << " " << setting;
        }
        EXPECT_FALSE(looks_alike(shifted(software, 8), software, limits)) << golden;
        EXPECT_FALSE(looks_alike(red_blue_swapped(software), software, limits)) << golden;
    }

    ::testing::AssertionResult load_scene(const content_map &map, std::vector<content_tag> tags = {})
    {
        // The shapes start at 32 bits, as the references' and the OpenGL screen's do; else the texture cache would
        // hand 16-bit texels to a 32-bit upload.
        active_screen.bit_depth = 32;
        active_screen.encoding = _32bit_encoding;
        ::testing::AssertionResult written = write_map(map, std::move(tags));
        if (!written) return written;
        if (!volatile_color_map) initialize_render();
        if (!load()) return ::testing::AssertionFailure() << "the map did not load";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(opengl_scene_display_child, DISABLED_the_terrain_in_three_settings_against_the_software_frame)
{
    ASSERT_TRUE(load_scene(test::golden_terrain_map()));
    compare_with_software("across_the_map_32bit_plain", test::golden_view({-4096, -4096, 9000}, 8192, 59000, false),
        TERRAIN_LIMITS);
}

TEST_F(opengl_scene_display_child, DISABLED_the_model_by_the_lake_in_three_settings_against_the_software_frame)
{
    ASSERT_TRUE(load_scene(test::golden_lake_map(), test::golden_tower_tags()));
    test::initialize_models_once();
    initialize_models_for_new_map();
    ASSERT_NE(test::place_golden_tower(), NONE);
    view_data view = test::golden_lake_view();
    view.flags &= ~uint32_t(_render_view_omit_models_flag);
    compare_with_software("model_by_the_lake_32bit", view, MODEL_LIMITS);
    dispose_models_from_old_map();
}

TEST_F(opengl_scene_display_child, DISABLED_the_local_sprite_by_the_lake_in_three_settings_against_the_software_frame)
{
    ASSERT_TRUE(load_scene(test::golden_lake_map(), test::golden_sprite_tags()));
    ASSERT_TRUE(test::place_golden_local_sprite());
    view_data view = test::golden_lake_view();
    view.flags &= ~uint32_t(_render_view_omit_objects_flag);
    compare_with_software("local_sprite_by_the_lake_32bit", view, SPRITE_LIMITS);
    initialize_local_sprites_for_new_map();
}

} // namespace
} // namespace vesk
