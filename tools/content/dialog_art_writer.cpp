// dialog_art_writer.cpp: the art of the dialog elements collection: a nine-part bevelled frame and the dialog colours
// as a row of swatches, with the palette both draw from.

#include "content/dialog_art_writer.h"

namespace vesk {

namespace {

// Palette indexes of the frame.
enum : byte {
    _art_black,
    _art_face,      // the centre's ground
    _art_face_dark, // its weave
    _art_highlight,
    _art_light,
    _art_shadow,
    _art_dark_shadow,
    _art_edge,
    NUMBER_OF_FRAME_COLORS
};

constexpr rgb_color frame_colors[NUMBER_OF_FRAME_COLORS] = {
    {0, 0, 0, 0},
    {0x3000, 0x3400, 0x3C00, 0},
    {0x2A00, 0x2E00, 0x3600, 0},
    {0xD800, 0xD000, 0xB000, 0},
    {0x8C00, 0x8800, 0x7800, 0},
    {0x1C00, 0x1C00, 0x2400, 0},
    {0x0C00, 0x0C00, 0x1000, 0},
    {0x5800, 0x5000, 0x3C00, 0},
};

constexpr rgb_color dialog_colors[NUMBER_OF_DIALOG_ART_COLORS] = {
    {0xEF00, 0x9200, 0x0E00, 0}, // static text
    {0xFFFF, 0xFFFF, 0xFFFF, 0}, // edit text
    {0xF400, 0xE000, 0xA000, 0}, // button text
    {0xE000, 0xE000, 0xD000, 0}, // list enabled text
    {0x7000, 0x7000, 0x7000, 0}, // list disabled text
    {0xFF00, 0x3000, 0x2000, 0}, // list warning text
    {0x4000, 0x6000, 0xA000, 0}, // list highlight
    {0xFFFF, 0xFFFF, 0x8000, 0}, // list highlighted text
    {0x2000, 0xB000, 0x3000, 0}, // progress bar
    {0xFFFF, 0xD000, 0x2000, 0}, // focus box
    {0xE800, 0xD800, 0xB800, 0}, // checkbox text
    {0xE800, 0xD800, 0xB800, 0}, // radio text
};

// The bevel's 8 pixels across its depth, outermost first: light above and left, shadow below and right.
constexpr byte lit_edge[DIALOG_BEVEL_PART_SIZE] = {_art_edge, _art_highlight, _art_light, _art_light, _art_edge,
    _art_face, _art_face, _art_face};
constexpr byte shaded_edge[DIALOG_BEVEL_PART_SIZE] = {_art_dark_shadow, _art_shadow, _art_edge, _art_edge, _art_shadow,
    _art_face, _art_face, _art_face};

// depth: how far in from the frame's outside edge; shaded: the bottom or right edge.
byte edge_pixel(int depth, bool shaded)
{
    return shaded ? shaded_edge[depth] : lit_edge[depth];
}

} // namespace

std::vector<rgb_color> dialog_art_palette()
{
    std::vector<rgb_color> palette(frame_colors, frame_colors + NUMBER_OF_FRAME_COLORS);
    palette.insert(palette.end(), dialog_colors, dialog_colors + NUMBER_OF_DIALOG_ART_COLORS);
    return palette;
}

const rgb_color *dialog_art_colors()
{
    return dialog_colors;
}

byte dialog_art_color_index(int16_t color_index)
{
    return byte(NUMBER_OF_FRAME_COLORS + color_index);
}

content_bitmap dialog_bevel_part(int16_t part)
{
    constexpr int N = DIALOG_BEVEL_PART_SIZE;
    content_bitmap bitmap;
    bitmap.width = bitmap.height = N;
    bitmap.logical_bit_depth = 8;
    bitmap.pixels.resize(N * N);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            byte pixel = (x + y) % 4 == 0 ? _art_face_dark : _art_face;
            // Distances from the outer edges this part touches; the nearer one decides.
            int from_top = y, from_left = x, from_bottom = N - 1 - y, from_right = N - 1 - x;
            switch (part) {
            case 1: pixel = from_top < from_left ? edge_pixel(from_top, false) : edge_pixel(from_left, false); break;
            case 2: pixel = from_top <= from_right ? edge_pixel(from_top, false) : edge_pixel(from_right, true); break;
            case 3:
                pixel = from_bottom <= from_left ? edge_pixel(from_bottom, true) : edge_pixel(from_left, false);
                break;
            case 4:
                pixel = from_bottom < from_right ? edge_pixel(from_bottom, true) : edge_pixel(from_right, true);
                break;
            case 5: pixel = edge_pixel(from_top, false); break;
            case 6: pixel = edge_pixel(from_left, false); break;
            case 7: pixel = edge_pixel(from_bottom, true); break;
            case 8: pixel = edge_pixel(from_right, true); break;
            }
            bitmap.pixels[size_t(y * N + x)] = pixel;
        }
    }
    return bitmap;
}

std::vector<content_bitmap> dialog_bevel_parts()
{
    std::vector<content_bitmap> parts;
    for (int16_t part = 0; part < 9; ++part) parts.push_back(dialog_bevel_part(part));
    return parts;
}

content_bitmap dialog_color_swatches()
{
    content_bitmap bitmap;
    bitmap.width = NUMBER_OF_DIALOG_ART_COLORS;
    bitmap.height = 1;
    bitmap.logical_bit_depth = 8;
    for (int16_t i = 0; i < NUMBER_OF_DIALOG_ART_COLORS; ++i) bitmap.pixels.push_back(dialog_art_color_index(i));
    return bitmap;
}

content_collection dialog_elements_collection()
{
    content_collection collection;
    collection.colors = dialog_art_palette();
    auto add_sequence = [&](const char *name, const std::vector<content_bitmap> &frames) {
        content_sequence sequence;
        sequence.name = name;
        for (const content_bitmap &bitmap : frames) {
            int16_t bitmap_index = int16_t(collection.bitmaps.size());
            collection.bitmaps.push_back({std::string(name) + " " + std::to_string(sequence.frames.size()), bitmap});
            content_bitmap_instance instance;
            instance.bitmap_index = bitmap_index;
            instance.registration_point = {int16_t(bitmap.width / 2), int16_t(bitmap.height / 2)};
            collection.instances.push_back(instance);
            sequence.frames.push_back({NONE, {int16_t(collection.instances.size() - 1)}});
        }
        collection.sequences.push_back(sequence);
    };
    for (int16_t i = 0; i < NUMBER_OF_DIALOG_ELEMENTS_SEQUENCES; ++i) {
        if (i == DIALOG_ELEMENTS_BACKGROUND_SEQUENCE) add_sequence("dialog background", dialog_bevel_parts());
        else if (i == DIALOG_ELEMENTS_COLORS_SEQUENCE) add_sequence("dialog colors", {dialog_color_swatches()});
        else add_sequence("reserved", {});
    }
    return collection;
}

content_tag dialog_elements_collection_tag()
{
    return make_collection_tag(INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG, "dialog elements",
        dialog_elements_collection());
}

} // namespace vesk
