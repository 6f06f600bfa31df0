// hardware_rasterizers_test.cpp: the hardware layer's answers by rasterizer code: capabilities, shapes and frame
// buffer depths, frame-buffer bitmaps and the operations without a back end.

#include <gtest/gtest.h>

#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_drawing.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// Each test runs against the global active_screen, with the preferences swapped for a zeroed set
// owned by the fixture. Questions about capabilities take the device or code as an argument, while
// depths, frame-buffer bitmaps and map start depend on active_screen.rasterizer_code, so tests of
// those set it first.
struct hardware_layer : public ::testing::Test {
    void SetUp() override
    {
        saved = active_screen;
        prefs = {};
        active_screen.prefs = &prefs;
    }
    // Restoring the whole structure also puts back the old prefs pointer; otherwise the global
    // would keep pointing into a fixture that is destroyed after the test.
    void TearDown() override { active_screen = saved; }
    active_color_environment saved;
    screen_parameters prefs;
};

// The codes are passed in directly and active_screen.rasterizer_code is left alone, so each answer
// has to come from the argument.
TEST_F(hardware_layer, capabilities_by_the_devices_rasterizer_code)
{
    // High resolution under OpenGL depends on opengl2_device in the extra data, so the table's
    // OpenGL row needs a device with it set.
    device_info_opengl modern = {};
    modern.opengl2_device = true;
    struct capability_case {
        int16_t code;
        bool format_cache, fog, highres;
    } cases[] = {
        {_rasterizer_software, false, false, false},
        {_rasterizer_direct3d, true, false, false},
        {_rasterizer_rave, true, false, false},
        {_rasterizer_3dfx, true, true, false},
        {_rasterizer_opengl, true, true, true},
        {_rasterizer_dx11, true, false, false},
    };
    for (const capability_case &c : cases) {
        device_info device = {};
        device.rasterizer_code = c.code;
        device.extra_data = &modern;
        SCOPED_TRACE(c.code);
        EXPECT_EQ(rasterizer_requires_hardware_format_cache(c.code), c.format_cache);
        EXPECT_EQ(rasterizer_supports_fog(&device), c.fog);
        EXPECT_EQ(rasterizer_supports_highres(&device), c.highres);
        // Extended zoom shares the highres column: both are expected for the OpenGL 2 device and
        // for no other row.
        EXPECT_EQ(rasterizer_supports_extended_zoom(&device), c.highres);
        EXPECT_EQ(rasterizer_supports_vsync(c.code), c.code == _rasterizer_opengl);
        EXPECT_FALSE(rasterizer_supports_direct_dialog_rasterization(c.code));
        EXPECT_FALSE(rasterizer_supports_gamma(&device)); // no gamma ramps on this platform
        // Starts false so that the true expected below can only have been written by the call.
        boolean requires_32bit = false;
        EXPECT_TRUE(rasterizer_supports_32bit(&device, &requires_32bit));
        EXPECT_TRUE(requires_32bit);
    }
    device_info old_opengl = {};
    old_opengl.rasterizer_code = _rasterizer_opengl;
    // Value-initialized, so opengl2_device is false. That is the one difference from the OpenGL
    // row above, and it is enough to lose high resolution.
    device_info_opengl old = {};
    old_opengl.extra_data = &old;
    EXPECT_FALSE(rasterizer_supports_highres(&old_opengl));
    EXPECT_FALSE(rasterizer_requires_square_textures());
}

TEST_F(hardware_layer, shapes_and_frame_buffers_follow_the_32_bit_preference_under_opengl)
{
    active_screen.rasterizer_code = _rasterizer_opengl;
    struct depth_case {
        uint16_t flags;
        int16_t depth, encoding;
    } cases[] = {{_screen_pref_32bit_flag, 32, _32bit_encoding}, {0, 16, _16bit_555_encoding}};
    // The flag is changed through the fixture's prefs, which active_screen points to, so each pass
    // sees the new depth without any set-up call in between.
    for (const depth_case &c : cases) {
        prefs.flags = c.flags;
        int16_t depth = 0, encoding = 0;
        get_shapes_bit_depth_and_encoding_hardware(&depth, &encoding);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(encoding, c.encoding);
        get_framebuffer_bit_depth_and_encoding_hardware(&depth, &encoding);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(encoding, c.encoding);
        get_shapes_bit_depth_and_encoding_hardware(nullptr, nullptr); // either pointer may be null
    }

    // Rectangles run top, left, bottom, right: x0 is 20 and y0 is 10, the width 220 - 20 = 200 and
    // the height 110 - 10 = 100.
    rectangle2d frame_bounds = {10, 20, 110, 220};
    bitmap_data *frame = initialize_render_bitmap_hardware(&frame_bounds);
    EXPECT_EQ(frame->encoding, _opengl_frame_buffer_encoding);
    EXPECT_EQ(frame->x0, 20);
    EXPECT_EQ(frame->y0, 10);
    EXPECT_EQ(frame->width, 200);
    EXPECT_EQ(frame->height, 100);
    EXPECT_EQ(frame->flags, _no_row_address_table_flag);
    EXPECT_EQ(frame->logical_bit_depth, -1);
}

TEST_F(hardware_layer, without_a_back_end_the_layer_logs_halt_and_answers_neutrally)
{
    active_screen.rasterizer_code = _rasterizer_software;
    // The capture begins before the first call, so the empty text after the clear shows that it
    // declines silently, while the release logs a halt.
    test::log_capture log;
    EXPECT_FALSE(clear_linear_backbuffer_hardware());
    EXPECT_EQ(log.text(), "");
    release_render_bitmap_hardware(nullptr);
    EXPECT_NE(log.text().find("halt"), std::string::npos);
    int16_t depth = 0, encoding = 0;
    get_shapes_bit_depth_and_encoding_hardware(&depth, &encoding);
    EXPECT_EQ(depth, -1);
    EXPECT_EQ(encoding, -1);
    get_framebuffer_bit_depth_and_encoding_hardware(&depth, &encoding);
    // The shapes query left encoding at -1, so the 0 here shows that this query wrote its own
    // answer.
    EXPECT_EQ(encoding, 0);
    rectangle2d bounds = {0, 0, 10, 10};
    EXPECT_EQ(copy_bits_from_render_view_hardware(&bounds), nullptr);
    EXPECT_FALSE(initialize_hardware_rasterizer_for_new_map());

    // A destination of another frame-buffer encoding reaches no back end.
    bitmap_data other = {};
    other.encoding = _3dfx_frame_buffer_encoding;
    // Cleared first, so that a count of 0 after the line means that this call recorded nothing.
    reset_hardware_drawing_record();
    point2d a = {0, 0}, b = {1, 1};
    draw_line_hardware(&other, 0, &a, &b);
    EXPECT_EQ(get_hardware_drawing_record()->call_count, 0);
}

} // namespace
} // namespace vesk
