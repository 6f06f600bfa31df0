// overhead_map_opengl_test.cpp: the overhead map drawn by OpenGL on Mesa under Xvfb at scale 1: the stretch of the
// working image through the colour table at the map's transparency shows at probes what the software frame shows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "content/demo_content.h"
#include "content/overhead_map_writer.h"
#include "foundation/inifile.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_drawing.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "support/bitmap_fixtures.h"
#include "support/opengl_display.h"
#include "support/opengl_screen.h"
#include "support/overhead_map_fixture.h"
#include "support/test_support.h"

namespace vesk::test {
namespace {

TEST(overhead_map_opengl, the_picture_at_scale_1_equals_the_software_frame_at_probes_on_mesa)
{
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("overhead_map_opengl_child.DISABLED_*");
}

class overhead_map_opengl_child : public overhead_map_fixture_base {};

TEST_F(overhead_map_opengl_child, DISABLED_the_demo_picture_at_scale_1)
{
    constexpr int16_t W = 640, H = 480;
    ASSERT_TRUE(open_opengl_test_window(W, H));
    const content_collection picture = build_overhead_map_collection(demo_map());

    // The software frame over black.
    start_overhead(picture);
    ASSERT_EQ(pending_error_code(), _error_none);
    shown();
    bitmap_pointer software(new_bitmap(W, H, 0, _32bit_encoding, 0));
    ASSERT_NE(software, nullptr);
    for (int16_t y = 0; y < H; y++) memcpy(software->row_addresses[y], screen->row_addresses[y], size_t(W) * 4);
    dispose_overhead_map_from_old_game();

    // The same map set up again on OpenGL, zoomed to 1, drawn over a frame cleared to black.
    active_screen.width = W;
    active_screen.height = H;
    active_screen.encoding = _32bit_encoding;
    active_screen.screen_initialized = true;
    device_info_opengl opengl;
    ASSERT_TRUE(get_opengl_device_info(&opengl));
    opengl_test_screen gl_screen(opengl, 64, _screen_pref_32bit_flag);
    active_screen.rasterizer_code = _rasterizer_opengl;
    mkdir("preferences", 0777);
    write_file("preferences/poweruser.txt", "[Renderer.OpenGL]\nUseShaders=1\n");
    inifile_load();
    ASSERT_TRUE(initialize_opengl_rasterizer_for_new_map());
    resize_opengl_screen(W, H);
    initialize_overhead_map_for_new_game();
    zoom_overhead_map(1.0f);
    set_overhead_map_visibility(true);
    tick(15);
    ASSERT_TRUE(get_overhead_map_state());
    set_clear_color_opengl(0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    bitmap_data frame = {};
    frame.encoding = _opengl_frame_buffer_encoding;
    frame.width = W;
    frame.height = H;
    view_data view = whole_view(&frame);
    view.rasterizer_code = _rasterizer_opengl;
    rasterize_overhead_map(&view);
    glFinish();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    rectangle2d all = {0, 0, H, W};
    bitmap_data *composite = copy_bits_from_opengl_render_buffer(&all);
    ASSERT_NE(composite, nullptr);

    // Probes across the picture (the pond, the hill, the valley floor), its corners, and outside it.
    const int left = W - 5 - CONTENT_OVERHEAD_MAP_SIZE, top = 5;
    int compared = 0;
    for (int v = 8; v < CONTENT_OVERHEAD_MAP_SIZE; v += 31) {
        for (int u = 8; u < CONTENT_OVERHEAD_MAP_SIZE; u += 29) {
            uint32_t expected = test::rgb_at(software.get(), left + u, top + v),
                     got = test::rgb_at(composite, left + u, top + v);
            // The software copy blends the picture at the map's transparency in steps of 8 per channel (its
            // transparency table's 32 levels), OpenGL in steps of 1.
            EXPECT_TRUE(test::near_rgb(got, expected, 10))
                << u << ", " << v << ": software " << std::hex << expected << ", OpenGL " << got;
            compared += expected != 0;
        }
    }
    EXPECT_GT(compared, 50);
    for (point2d outside : {point2d{int16_t(left - 2), 40}, point2d{int16_t(left + 40), int16_t(top + 260)}}) {
        EXPECT_EQ(test::rgb_at(composite, outside.x, outside.y), 0u) << outside.x << ", " << outside.y;
        EXPECT_EQ(test::rgb_at(software.get(), outside.x, outside.y), 0u) << outside.x << ", " << outside.y;
    }
    free(composite);
    dispose_overhead_map_from_old_game();
    dispose_opengl_rasterizer_from_old_map();
    inifile_free();
    close_opengl_test_window();
}

} // namespace
} // namespace vesk::test
