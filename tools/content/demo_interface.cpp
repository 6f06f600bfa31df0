// demo_interface.cpp: the interface collection: the colour-index image and the palette of the interface colours.

#include "content/demo_interface.h"

namespace vesk {

namespace {

constexpr int INTERFACE_COLORS = 57, VITALITY_SHADES = 22;

} // namespace

std::vector<rgb_color> demo_interface_colors()
{
    std::vector<rgb_color> colors = {
        {0, 0, 0, 0},                // black
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // band selection
        {0, 0xFFFF, 0, 0},           // friendly unit
        {0xFFFF, 0, 0, 0},           // enemy unit
        {0xFFFF, 0xFFFF, 0, 0},      // allied unit
        {0xC000, 0xC000, 0xC000, 0}, // inanimate object
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // overhead map: observer
        {0, 0xFFFF, 0, 0},           // friendly
        {0xFFFF, 0, 0, 0},           // enemy
        {0xFFFF, 0xFFFF, 0, 0},      // allied
        {0, 0xFFFF, 0xFFFF, 0},      // flag
        {0xFFFF, 0xFFFF, 0xFFFF, 0}, // sketch
    };
    for (int shade = 0; shade < VITALITY_SHADES; ++shade) {
        uint16_t green = uint16_t(0xFFFF * shade / (VITALITY_SHADES - 1));
        colors.push_back({uint16_t(0xFFFF - green), green, 0, 0});
    }
    for (int shade = 0; shade < VITALITY_SHADES; ++shade) {
        uint16_t green = uint16_t(0x3FFF * shade / (VITALITY_SHADES - 1));
        colors.push_back({uint16_t(0x3FFF - green), green, 0x2000, 0});
    }
    colors.push_back({0xFFFF, 0xFFFF, 0xFFFF, 0}); // font
    return colors;
}

content_collection demo_interface_collection()
{
    content_collection collection;
    collection.colors.assign(DEMO_INTERFACE_FIRST_COLOR, rgb_color{0, 0, 0, 0});
    std::vector<rgb_color> interface_colors = demo_interface_colors();
    collection.colors.insert(collection.colors.end(), interface_colors.begin(), interface_colors.end());
    content_bitmap table = {INTERFACE_COLORS, 1, 0, 8, _8bit_encoding, {}};
    for (int i = 0; i < INTERFACE_COLORS; ++i) table.pixels.push_back(byte(DEMO_INTERFACE_FIRST_COLOR + i));
    collection.bitmaps.push_back({"colors", std::move(table), false});
    return collection;
}

} // namespace vesk
