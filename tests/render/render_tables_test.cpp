// render_tables_test.cpp: transparency tables, lighting and tinted shading rows, tint records and the blend table.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/shapes.h"
#include "render/render_tables.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

class render_tables : public testing::Test {
protected:
    void SetUp() override { reset_shading_table_permutation_data(); }
    void TearDown() override { reset_shading_table_permutation_data(); }
};

color_table three_colors()
{
    color_table colors = {};
    colors.color_count = 3;
    colors.colors[0] = {65535, 65535, 65535, 0};
    colors.colors[1] = {32768, 16384, 8192, 0};
    colors.colors[2] = {1000, 60000, 30000, 0};
    return colors;
}

TEST_F(render_tables, transparency_tables)
{
    std::vector<byte> normal(TRANSPARENCY_TABLE_SIZE), overlay(TRANSPARENCY_TABLE_SIZE);
    build_transparency_table(_transparency_normal, normal.data());
    build_transparency_table(_transparency_overlay, overlay.data());
    auto at = [](const std::vector<byte> &t, int level, int d, int s) { return t[size_t(level * 1024 + d * 32 + s)]; };
    for (int d = 0; d < 32; ++d) {
        for (int s = 0; s < 32; ++s) {
            EXPECT_EQ(at(normal, 0, d, s), s);
            EXPECT_EQ(at(normal, 15, d, s), d);
            EXPECT_EQ(at(overlay, 15, d, s), d);
        }
    }
    EXPECT_EQ(at(normal, 8, 31, 0), 17);
    EXPECT_EQ(at(overlay, 0, 0, 31), 31);
    EXPECT_EQ(at(overlay, 0, 31, 0), 31);
    EXPECT_EQ(at(overlay, 0, 16, 4), (465 * 16 + 15 * 4 * (4 - 16) + 232) / 465); // dark sources barely move it

    std::vector<byte> untouched(TRANSPARENCY_TABLE_SIZE, 0xAB);
    test::log_capture log;
    build_transparency_table(2, untouched.data());
    EXPECT_EQ(untouched, std::vector<byte>(TRANSPARENCY_TABLE_SIZE, 0xAB));
    EXPECT_NE(log.text().find("halt"), std::string::npos);
}

TEST_F(render_tables, lighting_rows)
{
    color_table colors = three_colors();
    rgb_color dark = {0, 0, 0, 0}, light = {65535, 65535, 65535, 0};
    std::vector<uint16_t> table(64 * 256, 0xDEAD);
    build_colored_shading_table(_16bit_565_encoding, 64, &colors, table.data(), 256, &dark, 32768, 128, &light);
    bitmap_data screen = {};
    set_bitmap_encoding(&screen, _16bit_565_encoding);
    auto packed = [&](const rgb_color &c) { return uint16_t(rgb_color_to_pixel(&screen, &c, 0)); };
    // D = 63 * 32768 >> 16 = 31: level 31 holds the plain colours, level 0 is fully dark, level 63 half light.
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(table[31 * 256 + size_t(j)], packed(colors.colors[j])) << j;
        EXPECT_EQ(table[size_t(j)], 0) << j;
    }
    const rgb_color &c1 = colors.colors[1];
    rgb_color half_light = {uint16_t((c1.red * 128 + 65535 * 128) >> 8), uint16_t((c1.green * 128 + 65535 * 128) >> 8),
        uint16_t((c1.blue * 128 + 65535 * 128) >> 8), 0};
    EXPECT_EQ(table[63 * 256 + 1], packed(half_light));
    // Entries beyond the colour count are not written.
    EXPECT_EQ(table[5 * 256 + 3], 0xDEAD);

    // A transition point that leaves no dark level: level 0 is the plain colour.
    std::vector<uint32_t> safe(4 * 256);
    build_colored_shading_table(_32bit_encoding, 4, &colors, safe.data(), 256, &dark, 1000, 0, &light);
    EXPECT_EQ(safe[1], 0x804020u);
    EXPECT_EQ(safe[3 * 256 + 1], 0x804020u);

    std::vector<uint16_t> refused(256, 0x1234);
    test::log_capture log;
    build_colored_shading_table(4, 1, &colors, refused.data(), 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(refused[0], 0x1234);
    EXPECT_NE(log.text().find("encoding #4 is invalid"), std::string::npos);
}

TEST_F(render_tables, tinted_rows)
{
    color_table colors = three_colors();
    bitmap_data screen = {};
    set_bitmap_encoding(&screen, _16bit_555_encoding);
    std::vector<uint16_t> row(256, 0xBEEF);
    // One level, no tint: the temporary shading table, colours packed unchanged.
    build_shading_table(_16bit_555_encoding, 1, &colors, row.data(), NONE, 0, nullptr, 0, nullptr);
    EXPECT_EQ(row[0], 0x7FFF);
    EXPECT_EQ(row[1], rgb_color_to_pixel(&screen, &colors.colors[1], 0));
    EXPECT_EQ(row[3], 0xBEEF);

    // Ramps run from black at level 0 to the full colour at the last level.
    std::vector<uint32_t> ramp(4 * 256);
    build_shading_table(_32bit_encoding, 4, &colors, ramp.data(), NONE, 0, nullptr, 0, nullptr);
    EXPECT_EQ(ramp[0], 0u);
    EXPECT_EQ(ramp[3 * 256], 0xFFFFFFu);
    EXPECT_EQ(ramp[1 * 256], uint32_t((65535 + 1) / 3 >> 8) * 0x010101u);

    // Each mode on white (luminance 78642) with a tint of (0, 0, 65535) at one half.
    rgb_color tint = {0, 0, 65535, 0}, second = {65535, 0, 0, 0};
    set_shading_table_permutation_data(_shading_table_reflection, _shading_mode_blend, 64, &second);
    std::vector<uint32_t> tinted(256);
    const int32_t h = (78642 * 128) >> 16; // 153
    const struct {
        int16_t mode;
        short_fixed second_fraction;
        uint32_t expected;
    } cases[] = {
        {_shading_mode_blend, 0, uint32_t(32767 >> 8) << 16 | uint32_t(32767 >> 8) << 8 | (65535 >> 8)},
        // Blue comes to (65535 * 128 + 65535 * 153) >> 8, above 65535, and is limited at the end.
        {_shading_mode_tint, 0, uint32_t(32767 >> 8) << 16 | uint32_t(32767 >> 8) << 8 | 0xFF},
        // The media blend toward permutation 3's red at one quarter after the tint, before any limit.
        {_shading_mode_tint_and_blend_with_media, 0,
            uint32_t(((32767 * 192 + 65535 * 64) >> 8) >> 8) << 16 | uint32_t((32767 * 192 >> 8) >> 8) << 8
                | uint32_t(((((65535 * 128 + 65535 * h) >> 8) * 192) >> 8) >> 8)},
        {_shading_mode_untinted, 256, 0xFFFFFF},
        {NONE, 0, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        build_shading_table(_32bit_encoding, 1, &colors, tinted.data(), c.mode, 128, &tint, c.second_fraction, &second);
        EXPECT_EQ(tinted[0], c.expected) << c.mode;
    }
    // A second tint applies after any first one but untinted.
    build_shading_table(_32bit_encoding, 1, &colors, tinted.data(), NONE, 0, nullptr, 256, &second);
    // Red: 65535 * ((78642 * 256) >> 16) >> 8 is above 65535 and limited; the others go to 0.
    EXPECT_EQ(tinted[0], 0xFF0000u);
}

TEST_F(render_tables, tint_records)
{
    byte record[TINT_SHADER_DATA_SIZE];
    for (int16_t mode :
        {int16_t(NONE), int16_t(_shading_mode_tint), int16_t(_shading_mode_blend), int16_t(_shading_mode_untinted)}) {
        memset(record, 0xCC, sizeof(record));
        build_tinting_shader(record, mode, 0, nullptr, 0, nullptr);
        const byte expected[8] = {255, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(record, expected, 8), 0) << mode;
    }
    // Mode 2 blends toward permutation 3 even without a first tint: (0, 0, 32768) at one half by default.
    build_tinting_shader(record, _shading_mode_tint_and_blend_with_media, 0, nullptr, 0, nullptr);
    EXPECT_EQ(record[0], 127);
    EXPECT_EQ(record[3], 63);
    EXPECT_EQ(record[1], 0);
    // Mode 1 at one half toward white: half of c plus half of white.
    rgb_color white_tint = {65535, 65535, 65535, 0};
    build_tinting_shader(record, _shading_mode_blend, 128, &white_tint, 0, nullptr);
    EXPECT_EQ(record[0], 127);
    EXPECT_EQ(record[1], 127);
    EXPECT_EQ(record[4], 0);
    // Mode 3 still applies the second tint.
    build_tinting_shader(record, _shading_mode_untinted, 0, nullptr, 256, &white_tint);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[4], 254);
    EXPECT_EQ(record[7], 0);
}

TEST_F(render_tables, permutation_table_defaults_and_accessors)
{
    short_fixed fraction;
    rgb_color color;
    EXPECT_EQ(get_shading_table_permutation_data(_shading_table_normal, &fraction, &color), NONE);
    EXPECT_EQ(get_shading_table_permutation_data(_shading_table_stone, &fraction, &color), _shading_mode_tint);
    EXPECT_EQ(fraction, 224);
    EXPECT_EQ(color.green, 51772);
    EXPECT_EQ(get_shading_table_permutation_data(_shading_table_paralyzed_reflection, &fraction, &color),
        _shading_mode_tint_and_blend_with_media);
    EXPECT_EQ(color.red, 41942);
    rgb_color media = {1, 2, 3, 0};
    set_shading_table_permutation_data(_shading_table_reflection, _shading_mode_blend, 77, &media);
    EXPECT_EQ(get_shading_table_permutation_data(_shading_table_reflection, &fraction, &color), _shading_mode_blend);
    EXPECT_EQ(fraction, 77);
    EXPECT_EQ(color.blue, 3);
    test::log_capture log;
    EXPECT_EQ(get_shading_table_permutation_data(8, &fraction, &color), NONE);
    EXPECT_NE(log.text().find("permutation_index>=0 && permutation_index<NUMBER_OF_SHADING_TABLE_PERMUTATIONS"),
        std::string::npos);
}

TEST_F(render_tables, blend_table)
{
    color_table colors = {};
    colors.color_count = 4;
    colors.colors[0] = {0, 0, 0, 0};
    colors.colors[1] = {65535, 0, 0, 0};
    colors.colors[2] = {0, 0, 65535, 0};
    colors.colors[3] = {32767, 0, 32767, 0};
    std::vector<byte> table(BLEND_TABLE_SIZE, 0xEE);
    build_blend_table(&colors, table.data());
    EXPECT_EQ(table[2 * 256 + 0], 2); // index 0 is neutral
    EXPECT_EQ(table[0 * 256 + 3], 3);
    EXPECT_EQ(table[2 * 256 + 1], 3); // red and blue average to purple
    EXPECT_EQ(table[1 * 256 + 1], 1);
    EXPECT_EQ(table[4], 0xEE);
}

} // namespace
} // namespace vesk
