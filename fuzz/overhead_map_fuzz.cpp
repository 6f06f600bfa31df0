// overhead_map_fuzz.cpp: a landscape picture made from the input checked, its palette slots freed, its explored
// window rebuilt and drawn over with blips, flags and received sketch points.

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "graphics/bitmaps.h"
#include "interface/overhead_map.h"

using namespace vesk;

namespace {

struct reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t byte8() { return at < size ? data[at++] : 0; }
    int16_t short16()
    {
        int16_t high = int16_t(byte8());
        return int16_t((high << 8) | byte8());
    }
};

bool explored_by_parity(int32_t x, int32_t y, void *context)
{
    uint8_t pattern = *static_cast<uint8_t *>(context);
    return ((x ^ y) & pattern) == 0;
}

} // namespace

// Header: width, height, flags, bytes per row (big-endian shorts), encoding, mesh size, pattern, window size,
// visibility centre; then 768 palette bytes, the pixels (height rows of bytes per row) and sketch points to the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size > (1 << 22)) return 0;
    reader in{data, size};
    bitmap_data header{};
    header.width = in.short16();
    header.height = in.short16();
    header.flags = in.short16();
    header.bytes_per_row = in.short16();
    header.encoding = in.byte8();
    int32_t mesh_width = 1 + in.byte8(), mesh_height = 1 + in.byte8();
    uint8_t pattern = in.byte8();
    point2d window_size = overhead_map_window_size(int16_t(in.short16()), int16_t(in.short16()));
    point2d center{int16_t(in.byte8() % mesh_width), int16_t(in.byte8() % mesh_height)};
    bool limited = pattern & 0x80, doesnt_scroll = pattern & 0x40;

    char text[128];
    if (check_overhead_map_picture(&header, text, sizeof text)) return 0;
    rgb_color palette[256];
    for (auto &c : palette) {
        uint16_t r = uint16_t(in.byte8() * 257), g = uint16_t(in.byte8() * 257), b = uint16_t(in.byte8() * 257);
        c = {r, g, b, 0};
    }
    // The picture must be in the input whole before anything is allocated for it.
    size_t picture_bytes = size_t(header.bytes_per_row) * size_t(header.height);
    if (in.at > size || size - in.at < picture_bytes) return 0;
    std::vector<byte> pixels(data + in.at, data + in.at + picture_bytes);
    in.at += picture_bytes;
    overhead_map_image picture{pixels.data(), header.width, header.height, header.bytes_per_row};

    // Slots are chosen over whole rows only: the padding past the width is not picture.
    std::vector<byte> packed(size_t(header.width) * size_t(header.height));
    for (int32_t y = 0; y < header.height; y++)
        memcpy(packed.data() + size_t(y) * size_t(header.width),
            pixels.data() + size_t(y) * size_t(header.bytes_per_row), size_t(header.width));
    byte slots[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    int16_t slot_count = int16_t(NUMBER_OF_COMMON_OVERHEAD_MAP_COLORS + 2 + pattern % 15);
    choose_overhead_map_color_slots(packed.data(), int32_t(packed.size()), palette, slot_count, slots);
    rgb_color colors[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS; i++) colors[i] = overhead_map_slot_color(i);
    uint32_t table[256];
    fill_overhead_map_shading_table(palette, slot_count, slots, colors, _16bit_565_encoding, table);

    point2d working = overhead_map_working_size(header.width, header.height, limited, doesnt_scroll, window_size);
    std::vector<byte> window_pixels(size_t(working.x) * size_t(working.y));
    overhead_map_image window{window_pixels.data(), working.x, working.y, working.x};
    point2d offset{0, 0}, visual{0, 0};
    if (limited) {
        build_limited_overhead_map_window(picture, window, mesh_width, mesh_height, center, explored_by_parity,
            &pattern, &offset, &visual);
    } else {
        for (int32_t y = 0; y < working.y; y++)
            memcpy(window_pixels.data() + size_t(y) * size_t(working.x),
                pixels.data() + size_t(y) * size_t(header.bytes_per_row), size_t(working.x));
    }
    for (int i = 0; i < 8; i++) {
        int32_t x = int32_t(in.short16()), y = int32_t(in.short16());
        draw_overhead_map_blip(window, x, y, slots[i % slot_count]);
        draw_overhead_map_flag_icon(window, x, y, int16_t(i & 1), slots[2], bool(i & 2));
    }
    std::vector<sketch_point2d> points;
    while (in.at + 1 < size && points.size() < 400) points.push_back({in.byte8(), in.byte8()});
    point2d granularity = overhead_map_sketch_granularity(header.width, header.height, pattern & 0x20);
    float scale = 0.5f + float(pattern % 7) * 0.25f;
    draw_overhead_map_sketch(window, points.data(), int16_t(points.size()), granularity, scale, offset, slots[3]);
    submit_sketch_points_to_overhead_map(NONE, int16_t(points.size()), points.data());
    return 0;
}
