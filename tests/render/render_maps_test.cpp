// render_maps_test.cpp: the media coverage region: its checks and the texel test that reads it.

#include <gtest/gtest.h>

#include <vector>

#include "render/render_maps.h"
#include "world/mesh.h"

namespace vesk {
namespace {

std::vector<byte> stored(const std::vector<uint16_t> &words)
{
    std::vector<byte> bytes;
    for (uint16_t word : words) {
        bytes.push_back(byte(word >> 8));
        bytes.push_back(byte(word));
    }
    return bytes;
}

// A 32 x 32 cell mesh: 256 texel rows of texel x coordinates up to 256.
std::vector<uint16_t> region_with_first_row(std::vector<uint16_t> first_row, int32_t rows = 256)
{
    std::vector<uint16_t> region = std::move(first_row);
    for (int32_t row = 1; row < rows; ++row) region.push_back(256);
    return region;
}

TEST(media_coverage, a_region_must_list_every_row_in_rising_order_and_fill_its_size)
{
    struct row {
        const char *what;
        std::vector<uint16_t> words;
        int32_t size_change;
        bool valid;
    };
    const row rows[] = {
        {"all dry", region_with_first_row({256}), 0, true},
        {"a pond", region_with_first_row({10, 20, 256}), 0, true},
        {"media from the first texel", region_with_first_row({0, 256}), 0, true},
        {"not rising", region_with_first_row({20, 20, 256}), 0, false},
        {"past the width", region_with_first_row({257}), 0, false},
        {"a row too few", region_with_first_row({256}, 255), 0, false},
        {"a word too many", region_with_first_row({256}, 257), 0, false},
        {"an odd size", region_with_first_row({256}), -1, false},
    };
    for (const row &r : rows) {
        std::vector<byte> bytes = stored(r.words);
        EXPECT_EQ(media_coverage_region_is_valid(bytes.data(), int32_t(bytes.size()) + r.size_change, 32, 32), r.valid)
            << r.what;
    }
    EXPECT_TRUE(media_coverage_region_is_valid(nullptr, 0, 32, 32));
}

TEST(media_coverage, a_texel_is_under_media_after_an_odd_number_of_entries_below_it)
{
    mesh_globals_data saved = mesh_globals;
    mesh_globals.mesh_width = 32;
    mesh_globals.mesh_height = 32;
    std::vector<uint16_t> region = region_with_first_row({10, 20, 256});
    initialize_media_coverage_region(region.data(), int32_t(region.size() * 2));
    const std::pair<int32_t, bool> texels[] = {{9, false}, {10, false}, {11, true}, {20, true}, {21, false},
        {255, false}};
    for (auto [x, media] : texels) EXPECT_EQ(mesh_texture_pixel_is_media(x, 0), media) << x;
    EXPECT_FALSE(mesh_texture_pixel_is_media(15, 1));
    EXPECT_FALSE(mesh_texture_pixel_is_media(-1, 0));
    EXPECT_FALSE(mesh_texture_pixel_is_media(15, 256));
    dispose_media_coverage_region();

    // Without a region every texel is dry.
    initialize_media_coverage_region(nullptr, 0);
    EXPECT_FALSE(mesh_texture_pixel_is_media(15, 0));
    dispose_media_coverage_region();
    mesh_globals = saved;
}

} // namespace
} // namespace vesk
