// detail_map_writer.cpp: detail map tags ('dmap') with their run-coded index arrays and detail texture tags ('dtex')
// with their zentile streams.

#include "content/detail_map_writer.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/tag_groups.h"
#include "graphics/zentile.h"

namespace vesk {

namespace {

// Writes the high byte first, so 64 becomes 00 00 00 40. The vector must already reach at + 4
// bytes, as nothing here grows it.
void put_big_endian(std::vector<byte> *data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*data)[at + size_t(i)] = byte(value >> (24 - 8 * i));
}

} // namespace

// Each run becomes two bytes, the value and its length less one, which lets a byte cover runs of 1
// to 256. For example, 300 ones become 1, 255, 1, 43. Empty input gives empty output.
std::vector<byte> encode_detail_map_runs(const std::vector<byte> &values)
{
    std::vector<byte> runs;
    for (size_t i = 0; i < values.size();) {
        // Starting from 1 makes every pass advance and keeps length - 1 from going below zero.
        size_t length = 1;
        while (i + length < values.size() && length < 256 && values[i + length] == values[i]) ++length;
        runs.push_back(values[i]);
        runs.push_back(byte(length - 1));
        i += length;
    }
    return runs;
}

detail_map_entry content_detail_map_entry(tag dtex_id, byte pixels_per_cell, const char *name)
{
    detail_map_entry entry = {};
    entry.dtex_id = dtex_id;
    entry.pixels_per_cell = pixels_per_cell;
    // Cuts a name that is too long and still ends it with a zero.
    strlcpy(entry.name, name, sizeof(entry.name));
    return entry;
}

std::vector<byte> build_detail_map_tag_data(const content_detail_map &map)
{
    // The table has a fixed size: unused slots are zeroed and marked NONE, and entries beyond the
    // maximum are not written.
    std::vector<detail_map_entry> entries(MAX_DTEX_TAGS_PER_DMAP);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = i < map.entries.size() ? map.entries[i] : detail_map_entry{};
        if (i >= map.entries.size()) entries[i].dtex_id = tag(NONE);
    }
    // Swaps the local copy, leaving the caller's map in native order.
    byte_swap_data("detail map entries", entries.data(), DETAIL_MAP_ENTRY_SIZE, MAX_DTEX_TAGS_PER_DMAP,
        detail_map_entry_bs_data);
    std::vector<byte> vertex_runs = encode_detail_map_runs(map.vertex_indices);
    std::vector<byte> triangle_runs = encode_detail_map_runs(map.triangle_indices);

    detail_map_definition record = {};
    record.width = map.width;
    record.height = map.height;
    record.entries_offset = DETAIL_MAP_DEFINITION_SIZE;
    record.v_indices_offset = record.entries_offset + DETAIL_MAP_ENTRIES_SIZE;
    // Depends on the coded size, not the number of vertices, so the runs must be encoded before
    // the record is filled in.
    record.t_indices_offset = record.v_indices_offset + int32_t(vertex_runs.size());
    // The offsets build on one another in native order, so the swap has to come after the last of
    // them.
    byte_swap_data("detail map", &record, DETAIL_MAP_DEFINITION_SIZE, 1, detail_map_bs_data);

    // The pieces must be joined in the order the offsets assume: record, entries, vertex runs,
    // triangle runs.
    std::vector<byte> data(size_t(DETAIL_MAP_DEFINITION_SIZE + DETAIL_MAP_ENTRIES_SIZE));
    std::memcpy(data.data(), &record, DETAIL_MAP_DEFINITION_SIZE);
    std::memcpy(data.data() + DETAIL_MAP_DEFINITION_SIZE, entries.data(), DETAIL_MAP_ENTRIES_SIZE);
    data.insert(data.end(), vertex_runs.begin(), vertex_runs.end());
    data.insert(data.end(), triangle_runs.begin(), triangle_runs.end());
    return data;
}

content_tag make_detail_map_tag(tag subgroup_tag, const char *name, const content_detail_map &map)
{
    return make_content_tag(DETAIL_MAP_GROUP_TAG, subgroup_tag, name, build_detail_map_tag_data(map));
}

std::vector<byte> build_detail_texture_tag_data(const std::vector<byte> &pixels24, int32_t width, int32_t height)
{
    byte *stream = nullptr;
    int32_t length = 0;
    // A failed encoding gives empty data rather than a header without a stream.
    if (!zentile_encode(pixels24.data(), width, height, &stream, &length)) return {};
    std::vector<byte> data(size_t(DETAIL_TEXTURE_STREAM_OFFSET) + size_t(length), 0);
    put_big_endian(&data, 0, uint32_t(width));
    put_big_endian(&data, 4, uint32_t(height));
    // The length is stored low byte first, unlike the width and height: 0x1234 becomes 34 12 00
    // 00.
    for (int i = 0; i < 4; ++i) data[size_t(16 + i)] = byte(uint32_t(length) >> (8 * i));
    std::memcpy(data.data() + DETAIL_TEXTURE_STREAM_OFFSET, stream, size_t(length));
    // The encoder hands over its buffer, which is released once the stream has been copied.
    std::free(stream);
    return data;
}

content_tag make_detail_texture_tag(tag subgroup_tag, const char *name, const std::vector<byte> &pixels24,
    int32_t width, int32_t height)
{
    return make_content_tag(DETAIL_TEXTURE_GROUP_TAG, subgroup_tag, name,
        build_detail_texture_tag_data(pixels24, width, height));
}

} // namespace vesk
