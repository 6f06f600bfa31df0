// terrain_window_test.cpp: the demo's terrain end to end: vesk2 under Xvfb writes the main menu's 3-D view on the
// screenshot key: the terrain's pixels are entries of the landscape's shading table at the screen's depth, and the
// demo's models add pixels that are not.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/mesh_writer.h"
#include "graphics/shapes.h"
#include "render/render_tables.h"
#include "support/bmp_reader.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// Every pixel the landscape's lighting set can give at the depth, as the BMP writer stores it.
std::set<uint32_t> shading_table_pixels(int16_t encoding)
{
    color_table colors = {};
    std::vector<rgb_color> palette = landscape_palette();
    colors.color_count = int32_t(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) colors.colors[i] = palette[i];
    mesh_header lighting = default_content_mesh_header();
    set_content_map_lighting(&lighting);
    bool wide = encoding == _32bit_encoding;
    int16_t levels = wide ? SHADING_TABLES32 : SHADING_TABLES16;
    std::vector<byte> table(size_t(wide ? SHADING_TABLES_SIZE32 : SHADING_TABLES_SIZE16));
    build_colored_shading_table(encoding, levels, &colors, table.data(), lighting.dark_fraction, &lighting.dark_color,
        lighting.transition_point, lighting.light_fraction, &lighting.light_color);
    std::set<uint32_t> pixels;
    for (size_t i = 0; i < size_t(levels) * 256; ++i)
        pixels.insert(wide ? load32(&table[4 * i]) & 0xFFFFFF : load16(&table[2 * i]));
    return pixels;
}

TEST(terrain_window, the_main_menus_view_shows_the_demo_terrain_through_the_landscapes_shading_table)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // The print-screen key by its keycode; a server without GLX leaves the software renderer the only device.
    test::child_result result = test::run_program_under_xvfb_pressing(folder.path(), {"191"},
        "1024x768x24 -extension GLX", test::steps_to_the_first_film())
                                    .result;
    ASSERT_TRUE(result.exited) << result.output;
    std::vector<std::string> names = test::list_folder(folder.path() + "/screenshots");
    ASSERT_EQ(names.size(), 1u) << result.output << test::read_file(folder.path() + "/vesk_log.txt");
    test::parsed_bmp bmp = test::parse_bmp(test::read_file(folder.path() + "/screenshots/" + names[0]));
    ASSERT_TRUE(bmp.valid);
    ASSERT_TRUE(bmp.bit_count == 16 || bmp.bit_count == 32) << bmp.bit_count;
    int16_t encoding = bmp.bit_count == 32 ? _32bit_encoding
        : bmp.masks[1] == 0x7E0            ? _16bit_565_encoding
                                           : _16bit_555_encoding;
    std::set<uint32_t> allowed = shading_table_pixels(encoding);
    allowed.insert(0);

    size_t terrain = 0, foreign = 0;
    const size_t bytes = bmp.bit_count / 8;
    for (const std::vector<uint8_t> &row : bmp.rows) {
        for (size_t x = 0; x + bytes <= row.size(); x += bytes) {
            uint32_t pixel = row[x] | uint32_t(row[x + 1]) << 8;
            if (bytes == 4) pixel |= uint32_t(row[x + 2]) << 16;
            if (!allowed.count(pixel)) {
                ++foreign;
            } else if (pixel != 0) {
                ++terrain;
            }
        }
    }
    // The demo's models stand in the first view: their texels are no entry of the landscape's table.
    EXPECT_GT(foreign, 0u);
    // The terrain fills most of the view.
    EXPECT_GT(terrain, bmp.rows.size() * size_t(bmp.width) / 2) << test::read_file(folder.path() + "/vesk_log.txt");
}

} // namespace
} // namespace vesk
