// render_rasterize_terrain_test.cpp: the software terrain rasteriser on small bitmaps, with maps and a shading table
// whose pixels tell which texel and light level were drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/render_maps.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"

namespace vesk {
namespace {

// A screen over 4-byte-aligned pixels; the maps hold a pattern and the shading table returns level << 8 | colour.
class terrain_rasterizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_maps = {volatile_color_map, volatile_shadow_map};
        saved_tables = {volatile_color_map_shading_table, volatile_color_map_blend_table};
        volatile_color_map = color_block.data() + VOLATILE_MAP_MARGIN;
        volatile_shadow_map = shadow_block.data() + VOLATILE_MAP_MARGIN;
        for (int32_t i = 0; i < MAP_SIZE; ++i) {
            volatile_color_map[i] = byte(i * 37 + (i >> 9) * 11 + 1);
            volatile_shadow_map[i] = 255;
        }
        for (int32_t level = 0; level < 256; ++level) {
            for (int32_t color = 0; color < 256; ++color) {
                uint32_t value = uint32_t(level << 8 | color);
                memcpy(&shading32[size_t(level * 256 + color) * 4], &value, 4);
                if (level < 64) {
                    uint16_t value16 = uint16_t(value);
                    memcpy(&shading16[size_t(level * 256 + color) * 2], &value16, 2);
                }
                blend[size_t(color * 256 + level)] = byte(level + 3 * color);
            }
        }
        volatile_color_map_blend_table = blend.data();
    }
    void TearDown() override
    {
        volatile_color_map = saved_maps.first;
        volatile_shadow_map = saved_maps.second;
        volatile_color_map_shading_table = saved_tables.first;
        volatile_color_map_blend_table = saved_tables.second;
    }
    static constexpr int32_t MAP_SIZE = VOLATILE_MAP_WIDTH * VOLATILE_MAP_WIDTH;

    void open_screen(int16_t width, int16_t height, int32_t depth)
    {
        this->depth = depth;
        pixels.assign(size_t(width) * size_t(height) * size_t(depth / 8) / 4 + 1, 0xDEADBEEF);
        initialize_bitmap_data_lite(&screen, reinterpret_cast<byte *>(pixels.data()), width, height, 0,
            depth == 32 ? _32bit_encoding : _16bit_565_encoding);
        volatile_color_map_shading_table = depth == 32 ? shading32.data() : shading16.data();
    }
    void draw(std::vector<mesh_triangle_corner> corners, bool filtered = false)
    {
        if (depth == 32) rasterize_mesh_triangle_corners_32bit(&screen, corners.data(), filtered);
        else rasterize_mesh_triangle_corners_16bit(&screen, corners.data(), filtered);
    }
    // The pixel, or NONE where nothing was drawn.
    int32_t pixel(int32_t x, int32_t y) const
    {
        const byte *row = screen.row_addresses[0] + y * screen.bytes_per_row;
        if (depth == 32) {
            uint32_t value;
            memcpy(&value, row + 4 * x, 4);
            return value == 0xDEADBEEF ? NONE : int32_t(value);
        }
        uint16_t value;
        memcpy(&value, row + 2 * x, 2);
        return value == 0xBEEF || value == 0xDEAD ? NONE : int32_t(value);
    }
    int32_t drawn_count() const
    {
        int32_t count = 0;
        for (int32_t y = 0; y < screen.height; ++y) {
            for (int32_t x = 0; x < screen.width; ++x) count += pixel(x, y) != NONE;
        }
        return count;
    }
    std::vector<int32_t> all_pixels() const
    {
        std::vector<int32_t> all;
        for (int32_t y = 0; y < screen.height; ++y) {
            for (int32_t x = 0; x < screen.width; ++x) all.push_back(pixel(x, y));
        }
        return all;
    }
    // What the plain mode draws for a texel at full light.
    int32_t lit(int32_t texel) const { return (depth == 32 ? 255 : 63) << 8 | volatile_color_map[texel]; }

    std::pair<byte *, byte *> saved_maps;
    std::pair<const byte *, const byte *> saved_tables;
    std::vector<byte> color_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shadow_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shading16 = std::vector<byte>(64 * 256 * 2);
    std::vector<byte> shading32 = std::vector<byte>(256 * 256 * 4);
    std::vector<byte> blend = std::vector<byte>(65536);
    std::vector<uint32_t> pixels;
    bitmap_data screen;
    int32_t depth = 16;
};

TEST_F(terrain_rasterizer, two_vertices_on_the_top_row_skip_to_the_second_part_and_a_flat_triangle_draws_nothing)
{
    for (int32_t bits : {16, 32}) {
        open_screen(16, 16, bits);
        draw({{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 0, 0}});
        // Rows 0..7 of 8, 7, ... 1 pixels from column 0.
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, y) != NONE, y < 8 && x < 8 - y) << x << "," << y;
        }
        open_screen(16, 16, bits);
        draw({{0, 4, 0, 0}, {8, 4, 0, 0}, {12, 4, 0, 0}});
        EXPECT_EQ(drawn_count(), 0);
        // Counter-clockwise on the screen: empty spans.
        draw({{0, 0, 0, 0}, {0, 8, 0, 0}, {8, 0, 0, 0}});
        EXPECT_EQ(drawn_count(), 0);
    }
}

TEST_F(terrain_rasterizer, a_triangle_above_the_screen_starts_at_row_0_with_its_texture_position_there)
{
    // u and v both change down the rows, so that a wrong start row shows.
    auto triangle = [](int16_t dy) {
        return std::vector<mesh_triangle_corner>{{2, int16_t(dy), 0, 0}, {30, int16_t(dy + 4), 3, 1},
            {6, int16_t(dy + 20), 1, 2}};
    };
    for (int32_t bits : {16, 32}) {
        open_screen(32, 32, bits);
        draw(triangle(0));
        std::vector<int32_t> whole = all_pixels();
        open_screen(32, 32, bits);
        draw(triangle(-6));
        std::vector<int32_t> clipped = all_pixels();
        ASSERT_GT(drawn_count(), 0);
        for (int32_t y = 0; y < 26; ++y) {
            for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(clipped[size_t(y * 32 + x)], whole[size_t((y + 6) * 32 + x)]);
        }
        // The first part wholly above: the top two vertices both above row 0.
        open_screen(32, 32, bits);
        draw(triangle(-10));
        clipped = all_pixels();
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(clipped[size_t(y * 32 + x)], whole[size_t((y + 10) * 32 + x)]);
        }
        open_screen(32, 32, bits);
        draw(triangle(-40));
        EXPECT_EQ(drawn_count(), 0);
    }
}

TEST_F(terrain_rasterizer, a_span_from_left_of_column_0_starts_with_the_texture_position_of_column_0)
{
    // One texel a pixel across: u at column 0 is 2 units, texel column 16.
    for (int32_t bits : {16, 32}) {
        open_screen(16, 16, bits);
        draw({{-16, 0, 0, 0}, {16, 0, 4, 0}, {-16, 16, 0, 0}});
        EXPECT_EQ(pixel(0, 0), lit(16));
        EXPECT_EQ(pixel(1, 0), lit(16));
        EXPECT_EQ(pixel(2, 0), lit(18));
    }
}

TEST_F(terrain_rasterizer, pixels_go_in_pairs_of_one_sample_with_a_lone_unaligned_first_pixel_on_16_bits)
{
    // Nearly 8 texels a pixel: the span's first, second and third pixels fall on texels 0, 8 and 15.
    struct row {
        int32_t bits;
        int16_t x;
        std::vector<int32_t> texels; // of the span's three pixels
    };
    const row rows[] = {
        {16, 0, {0, 0, 0}},                     // an aligned pair, its sample repeated in the third pixel
        {16, 1, {0, 8, 8}},                     // at an odd pixel the first is drawn alone
        {32, 0, {0, 0, 0}}, {32, 1, {0, 0, 0}}, // 32-bit pixels are always aligned
    };
    for (const row &r : rows) {
        open_screen(16, 4, r.bits);
        draw({{r.x, 0, 0, 0}, {int16_t(r.x + 3), 0, 3, 0}, {r.x, 3, 0, 0}});
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(pixel(r.x + k, 0), lit(r.texels[size_t(k)])) << r.bits << " " << r.x;
        EXPECT_EQ(pixel(r.x + 3, 0), NONE);
    }
}

TEST_F(terrain_rasterizer, full_light_selects_the_brightest_level_of_the_screens_depth)
{
    const std::pair<byte, int32_t> levels[][2] = {{{255, 63}, {255, 255}}, {{4, 1}, {4, 4}}, {{3, 0}, {3, 3}}};
    for (const auto &level : levels) {
        memset(volatile_shadow_map, level[0].first, MAP_SIZE);
        open_screen(8, 8, 16);
        draw({{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 0, 0}});
        EXPECT_EQ(pixel(0, 0) >> 8, level[0].second);
        open_screen(8, 8, 32);
        draw({{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 0, 0}});
        EXPECT_EQ(pixel(0, 0) >> 8, level[1].second);
    }
}

TEST_F(terrain_rasterizer, the_filtered_mode_blends_with_the_neighbour_its_sub_texel_position_names)
{
    // A quarter texel a pixel across and a quarter texel a row down: pixel (x, y) lies at texel (x / 4, y / 4) with
    // sub-texel position (x & 3, y & 3).
    for (int32_t i = 0; i < MAP_SIZE; ++i) volatile_shadow_map[i] = byte(i * 13 + 5);
    struct probe {
        int32_t x, y;
        int32_t offset; // secondary_address_offset_table[(x & 3) + 4 * (y & 3)]
    };
    // Pairs start at even columns, whose sample both pixels show.
    const probe probes[] = {{8, 5, -513}, {10, 5, 0}, {10, 6, 0}, {12, 4, -1}, {14, 4, -511}, {14, 7, 512}, {8, 7, 512},
        {8, 6, -1}, {9, 6, -1}};
    for (int32_t bits : {16, 32}) {
        open_screen(64, 64, bits);
        draw({{0, 0, 0, 0}, {64, 0, 2, 0}, {0, 64, 0, 2}}, true);
        for (const probe &p : probes) {
            int32_t x = p.x & ~1;
            int32_t i = (p.y / 4) * 512 + x / 4, o = p.offset;
            ASSERT_EQ(secondary_address_offset_table[(x & 3) + 4 * (p.y & 3)], o);
            int32_t a = volatile_color_map[i], b = volatile_color_map[i + o];
            int32_t level = bits == 32 ? volatile_shadow_map[i + o] : volatile_shadow_map[i + o] >> 2;
            EXPECT_EQ(pixel(p.x, p.y), level << 8 | blend[size_t(b * 256 + a)]) << p.x << "," << p.y;
        }
    }
}

TEST_F(terrain_rasterizer, texture_coordinates_wrap_every_64_units)
{
    for (int32_t bits : {16, 32}) {
        for (bool filtered : {false, true}) {
            open_screen(32, 32, bits);
            draw({{1, 1, 10, 20}, {30, 3, 13, 22}, {4, 29, 11, 24}}, filtered);
            std::vector<int32_t> near = all_pixels();
            open_screen(32, 32, bits);
            draw({{1, 1, 74, 148}, {30, 3, 77, 150}, {4, 29, 75, 152}}, filtered);
            EXPECT_EQ(all_pixels(), near);
            EXPECT_GT(drawn_count(), 300);
        }
    }
}

// Which pixels the terrain walk covers, worked in 64 bits throughout: the top vertex, the turning edge, 16.16 edges
// and the half-open spans, with nothing that can overflow.
std::vector<bool> reference_coverage(const std::vector<mesh_triangle_corner> &corners, int32_t width, int32_t height)
{
    std::vector<bool> covered(size_t(width) * size_t(height));
    int64_t y0 = corners[0].y, y1 = corners[1].y, y2 = corners[2].y;
    int top = (y0 < y1 && y0 < y2) ? 0 : y0 < y1 ? 2 : y1 < y2 ? 1 : 2;
    const mesh_triangle_corner &t = corners[top], &r = corners[(top + 1) % 3], &l = corners[(top + 2) % 3];
    int64_t area = int64_t(l.y - t.y) * (r.x - t.x) - int64_t(l.x - t.x) * (r.y - t.y);
    if (area == 0) return covered;
    auto step = [](const mesh_triangle_corner &from, const mesh_triangle_corner &to) {
        return to.y == from.y ? int64_t(0) : (int64_t(to.x - from.x) << 16) / (to.y - from.y);
    };
    // x of the edge from -> to at row y, the way the walk accumulates it.
    auto x_at = [&](const mesh_triangle_corner &from, const mesh_triangle_corner &to, int64_t y) {
        return (int64_t(from.x) << 16) + (y - from.y) * step(from, to);
    };
    bool left_turns = l.y <= r.y;
    const mesh_triangle_corner &turn = left_turns ? l : r, &other = left_turns ? r : l;
    for (int64_t y = std::max<int64_t>(t.y, 0); y < std::min<int64_t>(other.y, height); ++y) {
        bool second_part = y >= turn.y;
        int64_t left = left_turns && second_part ? x_at(l, r, y) : x_at(t, l, y);
        int64_t right = !left_turns && second_part ? x_at(r, l, y) : x_at(t, r, y);
        for (int64_t x = std::max<int64_t>(0, left >> 16); x < std::min<int64_t>(width, right >> 16); ++x)
            covered[size_t(y * width + x)] = true;
    }
    return covered;
}

TEST_F(terrain_rasterizer, wide_triangles_cover_what_a_64_bit_walk_covers)
{
    const struct {
        const char *name;
        int16_t width, height;
        std::vector<mesh_triangle_corner> corners;
        int32_t minimum_pixels; // what the shape surely covers of the screen
    } cases[] = {
        {"a 40,000-pixel top edge over the whole screen", 640, 480,
            {{-20000, -5, 0, 0}, {20000, -5, 0, 0}, {320, 30000, 0, 0}}, 640 * 480},
        {"a top edge 60,000 wide", 16, 16, {{-30000, 0, 0, 0}, {30000, 0, 0, 0}, {0, 10, 0, 0}}, 16 * 10},
        {"65,534 rows tall", 64, 48, {{-32767, -32767, 0, 0}, {32767, -32767, 0, 0}, {0, 32767, 0, 0}}, 64 * 48},
        {"the right edge turning first", 64, 48, {{32767, -32767, 0, 0}, {32767, 32767, 0, 0}, {-32767, 20, 0, 0}},
            1000},
        {"a one-row step 65,534 wide", 64, 48, {{-32767, 3, 0, 0}, {32767, 4, 0, 0}, {-32767, 40, 0, 0}}, 1000},
        {"a sliver from far left to far right", 64, 48, {{-32767, 0, 0, 0}, {32767, 47, 0, 0}, {-32767, 1, 0, 0}}, 40},
        {"wound the other way", 64, 48, {{-32767, -32767, 0, 0}, {0, 32767, 0, 0}, {32767, -32767, 0, 0}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t bits : {16, 32}) {
            open_screen(c.width, c.height, bits);
            draw(c.corners);
            std::vector<bool> expected = reference_coverage(c.corners, c.width, c.height);
            int32_t expected_count = 0, mismatches = 0;
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    bool covered = expected[size_t(y * c.width + x)];
                    expected_count += covered;
                    mismatches += covered != (pixel(x, y) != NONE);
                }
            }
            EXPECT_GE(expected_count, c.minimum_pixels) << bits << " bits";
            EXPECT_EQ(mismatches, 0) << bits << " bits";
            if (c.minimum_pixels == 0) {
                EXPECT_EQ(drawn_count(), 0) << bits << " bits";
            }
        }
    }
}

// The pair loop's faster forms (with and without batches of texel offsets) draw what its plain form draws:
// triangles of every size and slant, wrapping texture coordinates and varied light, at both depths, plain and
// filtered, at even and odd screen columns, spans shorter and longer than a batch.
TEST_F(terrain_rasterizer, the_fast_pair_loop_draws_what_the_plain_one_draws)
{
    for (int32_t i = 0; i < MAP_SIZE; ++i) volatile_shadow_map[i] = byte(i * 13 + (i >> 9) * 7);
    uint32_t seed = 2026;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % range);
    };
    std::vector<std::vector<mesh_triangle_corner>> triangles;
    for (int32_t t = 0; t < 70; ++t) {
        int16_t x = int16_t(next(120) - 20), y = int16_t(next(100) - 20);
        int16_t w = int16_t(1 + next(t < 30 ? 12 : 90)), h = int16_t(1 + next(t < 30 ? 12 : 90));
        if (t >= 60) { // wider than the screen: spans of more than one batch
            x = int16_t(-next(200));
            w = int16_t(500 + next(400));
        }
        uint16_t u = uint16_t(next(65536)), v = uint16_t(next(65536));
        uint16_t du = uint16_t(next(4096)), dv = uint16_t(next(4096));
        triangles.push_back({{x, y, u, v}, {int16_t(x + w), int16_t(y + next(h)), uint16_t(u + du), v},
            {int16_t(x + next(w)), int16_t(y + h), u, uint16_t(v + dv)}});
    }
    for (int32_t depth_asked : {16, 32}) {
        for (bool filtered : {false, true}) {
            SCOPED_TRACE(::testing::Message() << depth_asked << " bits" << (filtered ? ", filtered" : ""));
            std::vector<int32_t> frames[3];
            for (int32_t form = 0; form < 3; ++form) {
                set_mesh_span_plain_form(form == 0);
                set_mesh_span_batches(form == 2);
                open_screen(301, 77, depth_asked);
                for (const auto &corners : triangles) draw(corners, filtered);
                frames[form] = all_pixels();
            }
            set_mesh_span_plain_form(false);
            set_mesh_span_batches(true);
            EXPECT_GT(drawn_count(), 301 * 77 / 2);
            EXPECT_EQ(frames[1], frames[0]) << "without batches";
            EXPECT_EQ(frames[2], frames[0]) << "with batches";
        }
    }
}

} // namespace
} // namespace vesk
