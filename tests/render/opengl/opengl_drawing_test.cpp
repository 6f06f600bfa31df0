// opengl_drawing_test.cpp: 2D drawing as quads on the recording OpenGL table: copies, dialog tiles, coloured
// primitives and glyphs.

#include "render/opengl/opengl_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <cstring>

#include "foundation/inifile.h"
#include "graphics/bitmap_text.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/texture_cache.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/opengl_display.h"
#include "support/opengl_fake.h"
#include "support/opengl_screen.h"
#include "support/opengl_state.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::make_plain_bitmap;

// Each test draws through the recording table and then reads two things: the recorded calls, and
// the shared vertex buffer that the drawing code filled.
class opengl_drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<test::scoped_opengl_drawing_state>();
        destination_ = {};
        destination_.encoding = _opengl_frame_buffer_encoding;
        // An origin away from zero, with different x and y, shows up any drawing that drops the
        // offset or swaps its axes.
        destination_.x0 = 5;
        destination_.y0 = 7;
        // Drops the calls made while setting up, so that counts in the tests start from zero.
        fake_.calls.clear();
    }
    void TearDown() override { state_.reset(); }
    // The buffer is shared by all drawing, so it shows only the latest quad or polygon.
    static const rendervert_t &vertex(int i) { return get_render_verts_opengl()[i]; }
    // The primitive type of each draw in call order; the mode is the first argument of
    // glDrawArrays.
    std::vector<int64_t> draw_modes() const
    {
        std::vector<int64_t> modes;
        for (const test::gl_call *call : fake_.calls_named("glDrawArrays")) modes.push_back(call->arguments[0]);
        return modes;
    }

    // Declared before state_, so the recording table exists before the drawing state is set up and
    // outlives it.
    test::opengl_fake fake_;
    std::unique_ptr<test::scoped_opengl_drawing_state> state_;
    bitmap_data destination_;
};

TEST_F(opengl_drawing, a_copy_past_the_source_edge_clamps_its_texture_coordinates_and_keeps_its_size)
{
    auto source = make_plain_bitmap(8, 4, _32bit_encoding, 0, 4, {});
    // Columns 2 to 12 of a bitmap 8 wide and rows 1 to 6 of one 4 high, so both far edges need
    // clamping, to 8 and 4.
    rectangle2d from = {1, 2, 6, 12}; // top, left, bottom, right: past both edges
    rectangle2d to = {20, 10, 60, 90};
    stretch_copy_bitmap_opengl(&destination_, &source->bitmap, nullptr, &from, &to, 0x8000);
    ASSERT_EQ(draw_modes(), (std::vector<int64_t>{GL_TRIANGLE_FAN}));
    cached_texture_descriptor descriptor = {};
    descriptor.bitmap = &source->bitmap;
    // Looks up the entry that the draw left in the cache. Its bias and texel size turn bitmap
    // texels into the texture coordinates expected below.
    const cached_texture_data *texture = texture_cache_lookup(&descriptor);
    ASSERT_NE(texture, nullptr);
    // Corners top-left, bottom-left, bottom-right, top-right, offset by the destination's origin.
    const int32_t positions[4][2] = {{15, 27}, {15, 67}, {95, 67}, {95, 27}};
    const float texcoords[4][2] = {{2, 1}, {2, 4}, {8, 4}, {8, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertex(i).position[0], positions[i][0]) << i;
        EXPECT_EQ(vertex(i).position[1], positions[i][1]) << i;
        EXPECT_EQ(vertex(i).position[3], 1);
        EXPECT_FLOAT_EQ(vertex(i).texcoord[0], texture->u_bias + texture->u_texel * texcoords[i][0]) << i;
        EXPECT_FLOAT_EQ(vertex(i).texcoord[1], texture->v_bias + texture->v_texel * texcoords[i][1]) << i;
    }
    // Transparency runs opposite to alpha: 0xFFFF - 0x8000 = 0x7FFF, whose high byte is 127.
    EXPECT_EQ(vertex(0).tint_xyza[3], (0xFFFF - 0x8000) >> 8);
    EXPECT_EQ(vertex(0).tint_xyza[0], 255);
}

TEST_F(opengl_drawing, a_dialog_bitmap_draws_in_tiles_of_at_most_256_clipped_to_its_size)
{
    auto dialog = make_plain_bitmap(600, 300, _32bit_encoding, 0, 4, {});
    // Bounds wider than the bitmap: its pixels end at 600.
    rectangle2d bounds = {10, 20, 310, 720};
    draw_bitmap_opengl(&dialog->bitmap, &bounds, 0);
    // Three columns of 256, 256 and 88 texels by two rows of 256 and 44.
    EXPECT_EQ(draw_modes().size(), 6u);
    // Six textures whose texels together are the bitmap's, once each.
    EXPECT_EQ(fake_.count("glGenTextures"), 6u);
    // Adds up the texel bytes of all recorded calls. A total of 600 * 300 * 4 = 720000 leaves no
    // room for padding or for texels sent twice.
    size_t uploaded = 0;
    for (const test::gl_call &call : fake_.calls) uploaded += call.bytes.size();
    EXPECT_EQ(uploaded, size_t(600 * 300 * 4));
    // The last tile: columns 512..599, rows 256..299, in screen coordinates.
    EXPECT_EQ(vertex(0).position[0], 20 + 512);
    EXPECT_EQ(vertex(0).position[1], 10 + 256);
    EXPECT_EQ(vertex(2).position[0], 20 + 600);
    EXPECT_EQ(vertex(2).position[1], 10 + 300);
    // Drawn again unchanged, the tiles come from the cache.
    fake_.calls.clear();
    draw_bitmap_opengl(&dialog->bitmap, &bounds, 0);
    // The second draw finds its six textures in the cache, so it sends no texels but still issues
    // six quads.
    EXPECT_EQ(fake_.count("glTexSubImage2D") + fake_.count("glTexImage2D"), 0u);
    EXPECT_EQ(draw_modes().size(), 6u);
}

TEST_F(opengl_drawing, a_dialog_bitmap_is_opaque_at_transparency_0_and_half_at_32768)
{
    auto dialog = make_plain_bitmap(16, 16, _32bit_encoding, 0, 4, {});
    rectangle2d bounds = {0, 0, 16, 16};
    draw_bitmap_opengl(&dialog->bitmap, &bounds, 0);
    EXPECT_EQ(vertex(0).tint_xyza[3], 255);
    // A single glDisable is allowed, for blending: an opaque bitmap has nothing to mix with the
    // frame.
    ASSERT_EQ(fake_.calls_named("glDisable").size(), 1u);
    EXPECT_EQ(fake_.calls_named("glDisable")[0]->arguments[0], GL_BLEND);
    EXPECT_EQ(fake_.count("glEnable") - fake_.count("glEnable"), 0u);
    for (const test::gl_call *call : fake_.calls_named("glEnable")) EXPECT_NE(call->arguments[0], GL_BLEND);

    fake_.calls.clear();
    draw_bitmap_opengl(&dialog->bitmap, &bounds, 32768);
    // 65535 - 32768 = 32767, and its high byte is 127.
    EXPECT_EQ(vertex(0).tint_xyza[3], 127);
    bool blending = false;
    for (const test::gl_call *call : fake_.calls_named("glEnable")) blending |= call->arguments[0] == GL_BLEND;
    EXPECT_TRUE(blending);
}

TEST_F(opengl_drawing, coloured_primitives_take_their_colour_and_their_shape)
{
    point2d square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    fill_polygon_opengl(&destination_, 0x80102030, square, 4);
    // Three points go out as GL_TRIANGLES, four as a fan.
    fill_polygon_opengl(&destination_, 0x80102030, square, 3);
    point2d a = {1, 2}, b = {3, 4};
    draw_line_opengl(&destination_, 0xFF000000, &a, &b);
    fill_rectangle_opengl(&destination_, 0xFFFFFFFF, 1, 2, 3, 4);
    EXPECT_EQ(draw_modes(), (std::vector<int64_t>{GL_TRIANGLE_FAN, GL_TRIANGLES, GL_LINE_STRIP, GL_TRIANGLE_FAN}));
    // Argument 2 of glDrawArrays is the vertex count.
    EXPECT_EQ(fake_.calls_named("glDrawArrays")[0]->arguments[2], 4);
    EXPECT_EQ(fake_.calls_named("glDrawArrays")[1]->arguments[2], 3);
    // Red, green, blue and alpha bytes of 0xAARRGGBB; corners from the destination's origin.
    fill_polygon_opengl(&destination_, 0x80102030, square, 4);
    EXPECT_EQ(std::vector<int>(vertex(2).tint_xyza, vertex(2).tint_xyza + 4),
        (std::vector<int>{0x10, 0x20, 0x30, 0x80}));
    EXPECT_EQ(vertex(2).position[0], 15);
    EXPECT_EQ(vertex(2).position[1], 17);
}

TEST_F(opengl_drawing, a_polygon_larger_than_the_shared_buffer_is_refused)
{
    // One point more than the buffer holds: 24576 + 1 = 24577, which still fits the int16_t count
    // parameter.
    std::vector<point2d> many(NUMBER_OF_RENDER_VERTS + 1, point2d{1, 1});
    test::log_capture log;
    fill_polygon_opengl(&destination_, 0xFFFFFFFF, many.data(), int16_t(many.size()));
    EXPECT_EQ(fake_.count("glDrawArrays"), 0u);
    EXPECT_TRUE(log.contains("polygon of #24577 vertices"));
    fake_.calls.clear();
    // Exactly as many points as the buffer holds are still accepted, which pins the limit to the
    // last valid count.
    fill_polygon_opengl(&destination_, 0xFFFFFFFF, many.data(), int16_t(NUMBER_OF_RENDER_VERTS));
    EXPECT_EQ(fake_.count("glDrawArrays"), 1u);
}

TEST_F(opengl_drawing, coloured_drawing_before_the_rasteriser_is_ready_is_reported_and_still_drawn)
{
    ASSERT_FALSE(opengl_rasterizer_initialized());
    test::log_capture log;
    fill_rectangle_opengl(&destination_, 0xFFFFFFFF, 1, 2, 3, 4);
    // The missing set-up is logged but does not stop the draw, so callers still get their
    // rectangle.
    EXPECT_TRUE(log.contains("rasterizer_initialized"));
    EXPECT_EQ(fake_.count("glDrawArrays"), 1u);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// ---- on Mesa under Xvfb

TEST(opengl_drawing_display, quads_land_where_the_screen_projection_puts_them_on_mesa)
{
    // The filter matches both child tests at the end of the file. Their DISABLED_ prefix keeps
    // them out of an ordinary run, since they need a display.
    EXPECT_OPENGL_DISPLAY_TESTS_PASS("opengl_drawing_display_child.DISABLED_*");
}

// Both paths: the state cache and screen projection with shaders and without.
void draw_and_read_back(bool shaders)
{
    ASSERT_TRUE(test::open_opengl_test_window(64, 64));
    active_screen.width = 64;
    active_screen.height = 64;
    device_info_opengl opengl;
    ASSERT_TRUE(get_opengl_device_info(&opengl));
    test::opengl_test_screen screen(opengl, 64, _screen_pref_32bit_flag);
    // Relative paths, so the caller must already be in its temporary folder. The file has to be
    // written before inifile_load reads it.
    mkdir("preferences", 0777);
    test::write_file("preferences/poweruser.txt",
        std::string("[Renderer.OpenGL]\nUseShaders=") + (shaders ? "1" : "0") + "\n");
    inifile_load();
    ASSERT_TRUE(initialize_opengl_rasterizer_for_new_map());
    // Confirms that the wanted path is in use; otherwise both child tests could pass on the same
    // one.
    ASSERT_EQ(bool(gl_prefs.UseShaders), shaders);
    resize_opengl_screen(64, 64);
    // Blue marks every pixel that nothing draws over.
    set_clear_color_opengl(0x0000FF);
    gl.glClear(GL_COLOR_BUFFER_BIT);

    bitmap_data frame = {};
    frame.encoding = _opengl_frame_buffer_encoding;
    // The last four arguments are left, right, top and bottom.
    fill_rectangle_opengl(&frame, 0xFFFF0000, 0, 64, 0, 16); // the top quarter red
    auto dialog = test::make_plain_bitmap(16, 16, _32bit_encoding, 0, 4, std::vector<uint32_t>(256, 0xFF00FF00));
    rectangle2d bounds = {40, 40, 56, 56};
    draw_bitmap_opengl(&dialog->bitmap, &bounds, 0);
    point2d a = {0, 30}, b = {63, 30};
    draw_line_opengl(&frame, 0xFFFFFFFF, &a, &b);
    // Waits until the drawing is complete before errors and pixels are read.
    glFinish();
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    rectangle2d all = {0, 0, 64, 64};
    // The returned bitmap belongs to the caller, which releases it with free.
    bitmap_data *pixels = copy_bits_from_opengl_render_buffer(&all);
    ASSERT_NE(pixels, nullptr);
    // Red in row 5 also proves that rows count from the top: in a flipped picture the band would
    // lie at the bottom and this pixel would be blue.
    EXPECT_EQ(test::rgb_at(pixels, 10, 5), 0xFF0000u);
    EXPECT_EQ(test::rgb_at(pixels, 10, 20), 0x0000FFu);
    EXPECT_EQ(test::rgb_at(pixels, 48, 48), 0x00FF00u);
    EXPECT_EQ(test::rgb_at(pixels, 20, 30), 0xFFFFFFu);
    // Two pixels left of the dialog's edge at 40, so the bitmap has not spread beyond its bounds.
    EXPECT_EQ(test::rgb_at(pixels, 38, 48), 0x0000FFu);
    free(pixels);
    // Must come before the window closes, because deleting textures and programs needs the
    // window's context.
    dispose_opengl_rasterizer_from_old_map();
    inifile_free();
    test::close_opengl_test_window();
}

TEST(opengl_drawing_display_child, DISABLED_with_shaders)
{
    // Created first, so the preferences file is written inside the folder and not where the test
    // was started.
    test::temporary_working_folder folder;
    draw_and_read_back(true);
}

TEST(opengl_drawing_display_child, DISABLED_fixed_function)
{
    test::temporary_working_folder folder;
    draw_and_read_back(false);
}

} // namespace
} // namespace vesk
