// golden_frame_overlays_test.cpp: what the frame carries beyond the terrain, through the golden harness at each
// depth: the screenshot is the render destination byte for byte, and the frame-rate read-out draws its white text
// right-justified at the top of the hole, through the renderer's post-rasterisation pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "render/render_rasterize.h"
#include "shell/screen.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

content_map overlay_test_map()
{
    content_map map = test::flat_map(1, 1);
    set_content_map_lighting(&map.header);
    return map;
}

view_data overlay_view()
{
    return test::golden_view({2048, 2048, 1800}, 16384, 60000, false);
}

class golden_frame_overlays : public test::golden_frame_fixture,
                              public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void SetUp() override
    {
        test::golden_frame_fixture::SetUp();
        for (int16_t i = 0; i < get_number_of_registered_post_effects(); ++i)
            saved_effects.push_back(*get_registered_post_effect(i));
    }
    void TearDown() override
    {
        if (fonts_loaded) dispose_font_definitions_from_old_map();
        get_frame_rate_sampler()->display_flags = 0;
        reset_postrasterization_effects();
        for (const post_effect &effect : saved_effects)
            register_postrasterization_effect(effect.priority, effect.function_pointer);
        test::golden_frame_fixture::TearDown();
    }
    // The read-out alone among the post effects, as the screen's start-up registers it.
    void register_only_the_read_out()
    {
        reset_postrasterization_effects();
        register_postrasterization_effect(-100, update_fps_display);
    }
    // The fonts' per-map start, as the shell's map start runs it after the strings.
    void start_fonts()
    {
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_loaded = true;
    }
    std::vector<post_effect> saved_effects;
    bool fonts_loaded = false;
};

TEST_P(golden_frame_overlays, the_screenshot_is_the_render_destination_byte_for_byte)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(overlay_test_map()));
    test::bitmap_pointer shot = render_frame(overlay_view());
    ASSERT_NE(shot, nullptr);
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *destination = get_render_destination(&bounds);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(shot->encoding, GetParam().encoding);
    EXPECT_TRUE(test::same_pixels(shot.get(), destination));
    // Not a blank frame taken for a blank one: the terrain is there.
    EXPECT_NE(test::frame_pixel(destination, test::GOLDEN_FRAME_WIDTH / 2, test::GOLDEN_FRAME_HEIGHT - 40), 0u);
    release_render_destination(destination);
}

TEST_P(golden_frame_overlays, the_frame_rate_read_out_draws_white_text_right_justified_at_the_top_of_the_hole)
{
    ASSERT_TRUE(open_screen(GetParam()));
    ASSERT_TRUE(load_scene(overlay_test_map(), demo_font_tags()));
    start_fonts();
    register_only_the_read_out();
    view_data view = overlay_view();
    view.flags &= ~uint32_t(_render_view_omit_rasterization_effects_flag);
    const int16_t font = get_interface_font_index(2);
    ASSERT_NE(font, NONE);

    get_frame_rate_sampler()->display_flags = 0;
    test::bitmap_pointer without = render_frame(view);
    toggle_fps_display();
    test::bitmap_pointer with = render_frame(view);
    ASSERT_NE(without, nullptr);
    ASSERT_NE(with, nullptr);
    // The frame as a BMP beside the test log, to look at.
    std::string name = std::string("fps_display_") + GetParam().name + ".bmp";
    ASSERT_TRUE(write_bitmap_to_file_highlevel(with.get(), nullptr, "frames", name.c_str()));
    std::filesystem::create_directories(VESK_TEST_OUTPUT_DIR);
    std::filesystem::copy_file("frames/" + name, std::string(VESK_TEST_OUTPUT_DIR) + "/" + name,
        std::filesystem::copy_options::overwrite_existing);

    // The changed pixels lie within the read-out's line at the top right of the hole; the glyphs' ink is white (their
    // edges blend white with the terrain).
    rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    const uint32_t colour_bits = with->logical_bit_depth == 32 ? 0x00FFFFFFu : 0xFFFFu;
    const uint32_t ink = rgb_color_to_pixel(with.get(), &white, 0) & colour_bits;
    ASSERT_NE(last_render_view(), nullptr);
    const rectangle2d hole = last_render_view()->hole;
    ASSERT_GT(hole.right - hole.left, 100);
    const int16_t line = get_font_line_height(font);
    int16_t changed_left = hole.right, changed_right = hole.left, changed_bottom = hole.top, white_pixels = 0;
    for (int16_t y = 0; y < with->height; ++y) {
        for (int16_t x = 0; x < with->width; ++x) {
            uint32_t before = test::frame_pixel(without.get(), x, y), after = test::frame_pixel(with.get(), x, y);
            if (before == after) continue;
            if ((after & colour_bits) == ink) white_pixels += 1;
            changed_left = std::min(changed_left, x);
            changed_right = std::max(changed_right, x);
            changed_bottom = std::max(changed_bottom, y);
        }
    }
    ASSERT_GT(white_pixels, 20);
    EXPECT_LT(changed_bottom, hole.top + line);
    EXPECT_GT(changed_left, (hole.left + hole.right) / 2);
    EXPECT_GE(changed_right, hole.right - 4);
    EXPECT_LT(changed_right, hole.right);

    // Toggled off again, the frame is the plain one.
    char text[64];
    build_fps_display_text(text, sizeof(text), get_frame_rate_sampler()->display_flags,
        get_frame_rate_sampler()->current_fps, -1);
    toggle_fps_display();
    test::bitmap_pointer off = render_frame(view);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(test::same_pixels(off.get(), without.get()));

    // The text is the read-out's own ("fps: " and the rate that frame measured), drawn as the text drawer draws it.
    ASSERT_EQ(strncmp(text, "fps: ", 5), 0);
    draw_string(without.get(), nullptr, &hole, nullptr, font, NONE, &white, text,
        _draw_string_right_justified_flag | _draw_string_wrap_flag, 0);
    EXPECT_TRUE(test::same_pixels(without.get(), with.get()));
}

INSTANTIATE_TEST_SUITE_P(depths, golden_frame_overlays, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
