// collection_writer.cpp: collections ('.256') built in memory in their stored form, landscapes for maps, and the
// collection references ('core') that name them.

#include "content/collection_writer.h"

#include <cstring>

#include "content/mesh_writer.h"
#include "foundation/byte_swapping.h"
#include "foundation/collection_references.h"
#include "foundation/tag_groups.h"
#include "render/render_tables.h"

namespace vesk {

namespace {

size_t align4(size_t size)
{
    return (size + 3) & ~size_t(3);
}

template <typename T>
size_t append_record(std::vector<byte> &block, const T &record)
{
    size_t offset = block.size();
    const byte *bytes = reinterpret_cast<const byte *>(&record);
    block.insert(block.end(), bytes, bytes + sizeof(T));
    block.resize(align4(block.size()), 0);
    return offset;
}

void set_table(collection_table_location *table, int32_t count, size_t offset, size_t size)
{
    *table = {count, int32_t(offset), int32_t(size), 0};
}

} // namespace

std::vector<byte> build_collection_tag_data(const content_collection &collection)
{
    std::vector<byte> block;
    collection_header header = {};
    header.user_data_flags = collection.user_data_flags;

    color_table colors = {};
    colors.color_count = int32_t(collection.colors.size() < 256 ? collection.colors.size() : 256);
    for (int32_t i = 0; i < colors.color_count; ++i) colors.colors[i] = collection.colors[size_t(i)];
    std::vector<byte> stored_colors = stored_color_table(colors);
    size_t colors_offset = block.size();
    block.insert(block.end(), stored_colors.begin(), stored_colors.end());
    block.resize(align4(block.size()), 0);
    set_table(&header.color_tables, 1, colors_offset, stored_colors.size());

    size_t references_offset = block.size();
    std::vector<bitmap_reference> references(collection.bitmaps.size());
    block.resize(align4(block.size() + references.size() * sizeof(bitmap_reference)), 0);
    set_table(&header.bitmap_references, int32_t(references.size()), references_offset,
        references.size() * sizeof(bitmap_reference));
    for (size_t i = 0; i < collection.bitmaps.size(); ++i) {
        const content_collection_bitmap &entry = collection.bitmaps[i];
        std::vector<byte> stored = stored_fixed_bitmap(entry.bitmap);
        size_t offset = block.size();
        block.insert(block.end(), stored.begin(), stored.end());
        block.resize(align4(block.size()), 0);
        bitmap_reference &reference = references[i];
        strlcpy(reference.name, entry.name.c_str(), sizeof(reference.name));
        reference.offset = int32_t(offset);
        reference.size = int32_t(stored.size());
        reference.width = entry.bitmap.width;
        reference.height = entry.bitmap.height;
    }
    byte_swap_data("bitmap reference", references.data(), int32_t(sizeof(bitmap_reference)), int32_t(references.size()),
        bitmap_reference_bs_data);
    if (!references.empty()) memcpy(block.data() + references_offset, references.data(), references.size() * sizeof(bitmap_reference));

    if (!collection.blend_table.empty()) {
        set_table(&header.blend_table, 1, block.size(), collection.blend_table.size());
        block.insert(block.end(), collection.blend_table.begin(), collection.blend_table.end());
        block.resize(align4(block.size()), 0);
    }
    if (!collection.remapping_table.empty()) {
        set_table(&header.remapping_table, 1, block.size(), collection.remapping_table.size());
        block.insert(block.end(), collection.remapping_table.begin(), collection.remapping_table.end());
        block.resize(align4(block.size()), 0);
    }
    header.data_offset = COLLECTION_HEADER_SIZE;
    header.data_size = int32_t(block.size());
    byte_swap_data("collection header", &header, COLLECTION_HEADER_SIZE, 1, collection_header_bs_data);
    std::vector<byte> data(size_t(COLLECTION_HEADER_SIZE) + block.size());
    memcpy(data.data(), &header, size_t(COLLECTION_HEADER_SIZE));
    if (!block.empty()) memcpy(data.data() + COLLECTION_HEADER_SIZE, block.data(), block.size());
    return data;
}

content_tag make_collection_tag(tag subgroup_tag, const char *name, const content_collection &collection)
{
    content_tag content = make_content_tag(COLLECTION_GROUP_TAG, subgroup_tag, name, build_collection_tag_data(collection));
    content.version = collection.version;
    return content;
}

std::vector<rgb_color> landscape_palette()
{
    std::vector<rgb_color> colors(256);
    for (int i = 0; i < 64; ++i) {
        uint16_t step = uint16_t(i * 1024);
        colors[size_t(i)] = {uint16_t(0x1000 + step / 4), uint16_t(0x4000 + step / 2), uint16_t(0x1000 + step / 8), 0}; // grass
        colors[size_t(64 + i)] = {uint16_t(0x5000 + step / 2), uint16_t(0x3800 + step / 3), uint16_t(0x2000 + step / 6), 0}; // earth
        colors[size_t(128 + i)] = {uint16_t(0x5000 + step / 2), uint16_t(0x5000 + step / 2), uint16_t(0x5000 + step / 2), 0}; // rock
        colors[size_t(192 + i)] = {uint16_t(0x1000 + step / 8), uint16_t(0x2000 + step / 4), uint16_t(0x6000 + step / 2), 0}; // water
    }
    colors[LANDSCAPE_BLOOD_COLOR] = {0x8000, 0x0800, 0x0800, 0};
    return colors;
}

content_collection build_landscape_collection(const content_map &map)
{
    content_collection collection;
    collection.user_data_flags = _collection_is_color_map_flag | _collection_can_be_used_for_textures_flag;
    collection.colors = landscape_palette();
    int32_t width = content_map_width(map);
    auto height_at = [&](int32_t x, int32_t y) -> int32_t {
        size_t index = size_t(y * width + x);
        return index < map.heights.size() ? map.heights[index] : 0;
    };
    for (int16_t sy = 0; sy < map.submesh_height; ++sy) {
        for (int16_t sx = 0; sx < map.submesh_width; ++sx) {
            content_bitmap color_map = {256, 256, 0, 8, _8bit_encoding, std::vector<byte>(65536)};
            content_bitmap shadow_map = color_map;
            for (int32_t ty = 0; ty < 256; ++ty) {
                for (int32_t tx = 0; tx < 256; ++tx) {
                    int32_t cx = sx * SUBMESH_WIDTH + tx / 8, cy = sy * SUBMESH_WIDTH + ty / 8;
                    size_t cell = size_t(cy * width + cx);
                    uint8_t media = cell < map.media_triangles.size() ? map.media_triangles[cell] : 0;
                    int32_t h = height_at(cx, cy);
                    int32_t shade = (h / 64) & 31;
                    byte color = media ? byte(200 + shade / 2) : h > 1024 ? byte(128 + shade) : h > 256 ? byte(64 + shade) : byte(16 + shade + ((tx ^ ty) & 7));
                    color_map.pixels[size_t(ty * 256 + tx)] = color;
                    int32_t east = cx + 1 < width ? height_at(cx + 1, cy) : h;
                    int32_t slope = east - h;
                    int32_t light = 200 + slope / 8;
                    shadow_map.pixels[size_t(ty * 256 + tx)] = byte(light < 64 ? 64 : light > 255 ? 255 : light);
                }
            }
            collection.bitmaps.push_back({"color map", std::move(color_map)});
            collection.bitmaps.push_back({"shadow map", std::move(shadow_map)});
        }
    }
    // The palette never changes, so neither does its blend table.
    static const std::vector<byte> blend_table = [] {
        color_table colors = {};
        std::vector<rgb_color> palette = landscape_palette();
        colors.color_count = int32_t(palette.size());
        for (size_t i = 0; i < palette.size(); ++i) colors.colors[i] = palette[i];
        std::vector<byte> table(static_cast<size_t>(BLEND_TABLE_SIZE));
        build_blend_table(&colors, table.data());
        return table;
    }();
    collection.blend_table = blend_table;
    collection.remapping_table.assign(size_t(REMAPPING_TABLE_SIZE), LANDSCAPE_BLOOD_COLOR);
    return collection;
}

content_tag make_collection_reference_tag(tag subgroup_tag, const char *name, tag collection_tag)
{
    collection_reference reference = {};
    reference.collection_tag = collection_tag;
    reference.number_of_permutations = 1;
    for (rgb_color &color : reference.colors[0]) color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    byte_swap_data("collection reference", &reference, int32_t(sizeof(reference)), 1,
        collection_reference_byte_swapping_data);
    const byte *bytes = reinterpret_cast<const byte *>(&reference);
    return make_content_tag(COLLECTION_REFERENCE_GROUP_TAG, subgroup_tag, name,
        std::vector<byte>(bytes, bytes + sizeof(reference)));
}

} // namespace vesk
