// overhead_map_writer.cpp: a map's overhead picture drawn from its cells.

#include "content/overhead_map_writer.h"

#include <algorithm>

#include "content/mesh_writer.h"
#include "content/string_list_writer.h"

namespace vesk {

namespace {

// Draws a map as a 256-colour picture with one sequence. The palette is laid out by formula, so a
// pixel's index can be computed straight from its cell's terrain, height and water without a
// colour search. The palette loops and the pixel formula must therefore change together.
constexpr int32_t SHADES = 8;
// Entry 1 + terrain * 8 + shade for land; the water shades follow the sixteen terrains.
constexpr int32_t WATER_BASE = 1 + 16 * SHADES;

rgb_color terrain_color(int32_t terrain)
{
    static const uint8_t colors[16][3] = {{96, 140, 60}, {60, 90, 160}, {120, 150, 70}, {140, 120, 80}, {150, 130, 90},
        {110, 100, 80}, {80, 130, 50}, {170, 150, 100}, {120, 110, 100}, {190, 180, 120}, {130, 130, 130},
        {70, 110, 40}, {100, 80, 60}, {160, 160, 150}, {90, 120, 90}, {200, 200, 200}};
    // The mask keeps the index inside the sixteen colours.
    const uint8_t *c = colors[terrain & 15];
    // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535.
    return {uint16_t(c[0] * 257), uint16_t(c[1] * 257), uint16_t(c[2] * 257), 0};
}

rgb_color shaded(rgb_color color, int32_t shade)
{
    // Shade 0 is the lowest ground, at half brightness; shade 7 the highest, at full.
    auto channel = [&](uint16_t c) { return uint16_t(int32_t(c) * (SHADES + shade) / (2 * SHADES - 1)); };
    return {channel(color.red), channel(color.green), channel(color.blue), 0};
}

} // namespace

content_collection build_overhead_map_collection(const content_map &map)
{
    content_collection collection;
    // Entry 0 and the entries from 137 up stay black and are not used by the picture.
    collection.colors.assign(256, rgb_color{0, 0, 0, 0});
    // Fills entries 1 to 128: terrain 2 at shade 3 is 1 + 2 * 8 + 3 = 20.
    for (int32_t t = 0; t < 16; t++)
        for (int32_t s = 0; s < SHADES; s++)
            collection.colors[size_t(1 + t * SHADES + s)] = shaded(terrain_color(t), s);
    for (int32_t s = 0; s < SHADES; s++)
        collection.colors[size_t(WATER_BASE + s)] = {0, uint16_t((40 + 10 * s) * 257), uint16_t((140 + 12 * s) * 257),
            0};

    int32_t width = content_map_width(map), height = content_map_height(map);
    // An empty height list keeps this range, and each cell then counts as height 0.
    int16_t lowest = 0, highest = 1;
    if (!map.heights.empty()) {
        lowest = *std::min_element(map.heights.begin(), map.heights.end());
        highest = std::max<int16_t>(int16_t(lowest + 1), *std::max_element(map.heights.begin(), map.heights.end()));
    }
    const int32_t size = CONTENT_OVERHEAD_MAP_SIZE;
    std::vector<byte> pixels(size_t(size * size));
    for (int32_t v = 0; v < size; v++) {
        for (int32_t u = 0; u < size; u++) {
            // Mirrored in x: on a map 32 cells wide, u 0 reads cell 31 and u 255 reads cell 0.
            int32_t x = std::clamp((size - 1 - u) * width / size, 0, width - 1);
            int32_t y = std::clamp(v * height / size, 0, height - 1);
            size_t i = size_t(y * width + x);
            int32_t h = i < map.heights.size() ? map.heights[i] : 0;
            // The extra 1 in the divisor keeps the highest ground at shade 7: with heights 0 to
            // 700, 700 gives 5600 / 701 = 7 and 350 gives 3. The clamp covers the 0 used for a
            // missing height, which may lie outside the range.
            int32_t shade = std::clamp((h - lowest) * SHADES / (highest - lowest + 1), 0, SHADES - 1);
            bool wet = i < map.media_triangles.size() && map.media_triangles[i] != 0;
            // The first triangle's type stands for the whole cell.
            int32_t terrain = i < map.terrain.size() ? map.terrain[i] >> 4 : 0;
            pixels[size_t(v * size + u)] = byte(wet ? WATER_BASE + shade : 1 + terrain * SHADES + shade);
        }
    }
    collection.bitmaps.push_back({"overhead map", {int16_t(size), int16_t(size), 0, 8, _8bit_encoding, pixels}});
    content_bitmap_instance instance;
    instance.bitmap_index = 0;
    collection.instances.push_back(instance);
    content_sequence sequence;
    sequence.name = "overhead map";
    // The frame names instance 0, which in turn names bitmap 0.
    sequence.frames.push_back({NONE, {0}});
    collection.sequences.push_back(sequence);
    return collection;
}

std::vector<content_tag> overhead_map_tags(tag collection_tag, const content_map &map)
{
    return {make_collection_tag(collection_tag, "overhead map", build_overhead_map_collection(map)),
        make_string_list_tag(make_tag("inom"), "overhead map popup", {"Overhead Map", "Friend and Foe", "Teams"})};
}

} // namespace vesk
