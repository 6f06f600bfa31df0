// picture_controls_writer.cpp: the art and data of the picture items, drawn in code with a small palette of their
// own.

#include "content/picture_controls_writer.h"

#include <cstring>

namespace vesk {

namespace {

// Black, white, then a ramp of hues.
std::vector<rgb_color> picture_palette()
{
    std::vector<rgb_color> palette = {{0, 0, 0, 0}, {65535, 65535, 65535, 0}};
    for (int i = 0; i < 30; ++i) {
        // Six hues in each of five brightness rows, from 0x4000 up to 0xE000.
        int step = i % 6, shade = 0x4000 + (i / 6) * 0x2800;
        // Each channel is bright for three steps of six, offset by its phase: step 0 lights red
        // and green, step 1 red alone, step 2 red and blue.
        auto part = [&](int phase) { return uint16_t(((step + phase) % 6) < 3 ? shade : 0x1000); };
        palette.push_back({part(0), part(2), part(4), 0});
    }
    return palette;
}

// These must match picture_palette(): two fixed colours, then 30 hues, 32 entries in all.
constexpr byte PALETTE_BLACK = 0, PALETTE_WHITE = 1, PALETTE_HUES = 2, NUMBER_OF_PALETTE_HUES = 30;

content_bitmap flat_bitmap(int16_t width, int16_t height, byte color)
{
    content_bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(size_t(width) * size_t(height), color);
    return bitmap;
}

// One instance over each bitmap added, registered at its centre; the instance's index.
int16_t add_picture(content_collection &collection, const std::string &name, const content_bitmap &bitmap)
{
    collection.bitmaps.push_back({name, bitmap});
    content_bitmap_instance instance;
    // The bitmap has just been added, so the last index is its own.
    instance.bitmap_index = int16_t(collection.bitmaps.size() - 1);
    instance.registration_point = {int16_t(bitmap.width / 2), int16_t(bitmap.height / 2)};
    collection.instances.push_back(instance);
    return int16_t(collection.instances.size() - 1);
}

// Each instance becomes a frame with a single view; an empty list gives a sequence without frames.
content_sequence one_view_sequence(const std::string &name, const std::vector<int16_t> &instances)
{
    content_sequence sequence;
    sequence.name = name;
    for (int16_t instance : instances) sequence.frames.push_back({NONE, {instance}});
    return sequence;
}

} // namespace

content_collection banner_collection(const std::vector<int16_t> &ticks_per_frame, int16_t frames_per_sequence)
{
    content_collection collection;
    collection.colors = picture_palette();
    // One sequence for each tick count, so the list's length sets how many there are.
    for (size_t s = 0; s < ticks_per_frame.size(); ++s) {
        std::string name = std::string("http://") + char('a' + s) + "/";
        std::vector<int16_t> instances;
        for (int16_t f = 0; f < frames_per_sequence; ++f) {
            // The colour shifts by 7 per sequence and 3 per frame, wrapping within the hues:
            // sequence 1, frame 1 gives 10, palette entry 12.
            content_bitmap bitmap = flat_bitmap(BANNER_WIDTH, BANNER_HEIGHT,
                byte(PALETTE_HUES + (s * 7 + size_t(f) * 3) % NUMBER_OF_PALETTE_HUES));
            // A white bar whose place tells the frame.
            for (int16_t y = 4; y < BANNER_HEIGHT - 4; ++y) {
                // Frame 0 has its bar at columns 8 to 15, frame 1 at 24 to 31. The banner must be
                // at least 16 pixels wide per frame, or the bar runs into the next row.
                for (int16_t x = 0; x < 8; ++x)
                    bitmap.pixels[size_t(y * BANNER_WIDTH + 8 + f * 16 + x)] = PALETTE_WHITE;
            }
            instances.push_back(add_picture(collection, name + " " + std::to_string(f), bitmap));
        }
        content_sequence sequence = one_view_sequence(name, instances);
        sequence.ticks_per_frame = ticks_per_frame[s];
        collection.sequences.push_back(sequence);
    }
    return collection;
}

content_tag banner_collection_tag()
{
    return make_collection_tag(BANNER_COLLECTION_TAG, "lobby banner", banner_collection({30, 45}, 2));
}

content_collection icon_collection()
{
    content_collection collection;
    collection.colors = picture_palette();
    std::vector<int16_t> icons;
    // Hues repeat every 30 icons, so the number is also written as bits in the top row. Seven bits
    // are enough for 0 to 99.
    for (int16_t i = 0; i < 100; ++i) {
        content_bitmap bitmap = flat_bitmap(ICON_SIZE, ICON_SIZE, byte(PALETTE_HUES + i % NUMBER_OF_PALETTE_HUES));
        for (int16_t bit = 0; bit < 7; ++bit) {
            // Lowest bit first, at columns 1, 3, 5 and so on to 13. Icon 5 is 101 in binary: white
            // at 1 and 5, black at the others.
            bitmap.pixels[size_t(1 + 2 * bit)] = (i >> bit) & 1 ? PALETTE_WHITE : PALETTE_BLACK;
        }
        icons.push_back(add_picture(collection, "icon " + std::to_string(i), bitmap));
    }
    // The three icon sequences share instances, each taking a run from icon 0, so no picture is
    // stored twice.
    collection.sequences.push_back(one_view_sequence("10 icons", {icons.begin(), icons.begin() + 10}));
    collection.sequences.push_back(one_view_sequence("50 icons", {icons.begin(), icons.begin() + 50}));
    collection.sequences.push_back(one_view_sequence("100 icons", icons));
    // A white square whose inside is then painted black, leaving a border 2 pixels wide.
    content_bitmap highlight = flat_bitmap(ICON_CELL_SIZE, ICON_CELL_SIZE, PALETTE_WHITE);
    for (int16_t y = 2; y < ICON_CELL_SIZE - 2; ++y) {
        for (int16_t x = 2; x < ICON_CELL_SIZE - 2; ++x)
            highlight.pixels[size_t(y * ICON_CELL_SIZE + x)] = PALETTE_BLACK;
    }
    // Added after the icons, so the highlight is instance 100 and sequence 3, and "empty" is
    // sequence 4. Reordering would shift these indexes.
    collection.sequences.push_back(one_view_sequence("highlight", {add_picture(collection, "highlight", highlight)}));
    collection.sequences.push_back(one_view_sequence("empty", {}));
    return collection;
}

content_tag icon_collection_tag()
{
    return make_collection_tag(ICON_COLLECTION_TAG, "icons", icon_collection());
}

std::vector<byte> snapshot_pattern_pixels(int16_t encoding, int16_t width, int16_t height)
{
    // An encoding other than 32-bit takes 2 bytes, and one that is not 565 either is packed as
    // 555.
    size_t pixel_size = encoding == _32bit_encoding ? 4 : 2;
    std::vector<byte> pixels(pixel_size * size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Red grows across and green grows down, each reaching 255 at the far edge; blue
            // alternates in diagonal bands 8 pixels wide. A width or height of 1 divides by 1
            // instead of 0.
            uint32_t r = uint32_t(x * 255 / (width > 1 ? width - 1 : 1)),
                     g = uint32_t(y * 255 / (height > 1 ? height - 1 : 1)), b = uint32_t(((x + y) & 8) ? 255 : 40);
            // The top left pixel has red 0, green 0 and blue 40: 0xFF000028 in 32 bits, 5 in
            // either 16-bit form.
            uint32_t pixel = encoding == _32bit_encoding ? 0xFF000000u | r << 16 | g << 8 | b
                : encoding == _16bit_565_encoding        ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                                         : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            byte *at = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * pixel_size;
            // memcpy writes the pixel in native byte order without needing an aligned address.
            if (pixel_size == 4) memcpy(at, &pixel, 4);
            else {
                auto half = uint16_t(pixel);
                memcpy(at, &half, 2);
            }
        }
    }
    return pixels;
}

std::string prologue_text(int16_t line_count)
{
    std::string text;
    for (int16_t line = 1; line <= line_count; ++line) {
        // The carriage return goes between lines, so there is none at the end; a count of 0 gives
        // an empty string.
        if (line > 1) text += '\r';
        text += "Line " + std::to_string(line);
    }
    return text;
}

} // namespace vesk
