// collection_loading_test.cpp: collections load from their stored form, and refuse what does not fit it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "foundation/errors.h"
#include "graphics/shape_file.h"
#include "support/big_endian.h"
#include "support/mesh_fixture.h"

namespace vesk {
namespace {

using test::mesh_fixture;

using test::get_be32;
using test::put_be16;
using test::put_be32;

// A small collection: a palette, two 8 x 4 bitmaps, a blend and a remapping table.
content_collection small_collection()
{
    content_collection collection;
    collection.colors = landscape_palette();
    for (int i = 0; i < 2; ++i) {
        // Bitmap i is filled with i + 7, so a pixel that reads back as 8 can only come from the
        // second one.
        content_bitmap bitmap = {8, 4, 0, 8, _8bit_encoding, std::vector<byte>(32, byte(i + 7))};
        collection.bitmaps.push_back({i ? "Second" : "First", bitmap});
    }
    collection.blend_table.assign(65536, 3);
    collection.remapping_table.assign(256, 9);
    return collection;
}

// Loads one hand-built collection through the tag files, restarting the shapes for every load so
// that no collection from an earlier call is still in place.
class collection_loading : public mesh_fixture {
protected:
    // Returns the collection's definition index, or NONE when it is refused. NONE also stands for
    // tags that could not be written, so a test that expects a refusal should load good data as
    // well.
    int16_t load_collection(const std::vector<byte> &data, int16_t version = COLLECTION_VERSION_NUMBER)
    {
        content_tag content = make_content_tag(COLLECTION_GROUP_TAG, make_tag("coll"), "collection", data);
        content.version = version;
        if (!write_tags_alone({content})) return NONE;
        unload();
        // Only a second or later call within a test has shapes to dispose. The flag keeps each
        // disposal paired with an earlier initialisation.
        if (loaded_shapes) dispose_shapes_from_old_map();
        initialize_shapes_for_new_map(false);
        loaded_shapes = true;
        // Clears what a refused load before this one left pending, so that the load below starts
        // without an error.
        reset_error_state();
        return try_definition_tag_to_index(&collection_definitions, make_tag("coll"), true, false);
    }
    void TearDown() override
    {
        // The shapes go first, before the base fixture takes down what it set up.
        if (loaded_shapes) dispose_shapes_from_old_map();
        mesh_fixture::TearDown();
    }
    bool loaded_shapes = false;
};

TEST_F(collection_loading, a_written_collection_loads_its_colours_bitmaps_and_tables)
{
    int16_t index = load_collection(build_collection_tag_data(small_collection()));
    ASSERT_NE(index, NONE);
    const color_table *colors = get_color_table(index);
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->color_count, 256);
    EXPECT_EQ(colors->colors[0].red, 0); // colour 0 of a sprite collection is black
    EXPECT_EQ(colors->colors[LANDSCAPE_BLOOD_COLOR].red, landscape_palette()[LANDSCAPE_BLOOD_COLOR].red);
    const bitmap_data *second = get_bitmap(index, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->width, 8);
    EXPECT_EQ(second->height, 4);
    // Row 3, column 7 is the last pixel of the 8 x 4 bitmap, so the row addresses and the pixel
    // data must both be right to find 8 here.
    EXPECT_EQ(second->row_addresses[3][7], 8);
    EXPECT_EQ(get_bitmap(index, 2), nullptr);
    EXPECT_EQ(get_bitmap(index, -1), nullptr);
    ASSERT_NE(get_blend_table(index), nullptr);
    // 65535 and, below, 255 are the last entries of their tables, so a table cut short would show.
    EXPECT_EQ(get_blend_table(index)[65535], 3);
    EXPECT_EQ(get_remapping_table(index)[255], 9);
    EXPECT_TRUE(add_blend_table_to_collection_index(index));
    EXPECT_EQ(get_submesh_bitmap_base_address(index, 0), nullptr); // not a 256 x 256 colour map
}

// Version 3 is where the kind decides: the collection with the colour-map flag loads and the one
// without it is refused.
TEST_F(collection_loading, versions_older_than_the_current_load_as_their_kind_allows)
{
    std::vector<byte> sprites = build_collection_tag_data(small_collection());
    content_collection map = small_collection();
    map.user_data_flags = _collection_is_color_map_flag;
    std::vector<byte> color_map = build_collection_tag_data(map);
    EXPECT_NE(load_collection(sprites, 1), NONE);
    EXPECT_EQ(load_collection(sprites, 2), NONE);
    EXPECT_EQ(load_collection(sprites, 3), NONE);
    EXPECT_NE(load_collection(color_map, 3), NONE);
    EXPECT_EQ(load_collection(sprites, 5), NONE);
}

TEST_F(collection_loading, a_corrupt_collection_is_refused)
{
    const std::vector<byte> good = build_collection_tag_data(small_collection());
    const size_t header = 0;
    const size_t block = COLLECTION_HEADER_SIZE;
    // Entries are 16 bytes each from offset 64, so table 2, the bitmap references, has its count
    // at 96, its offset at 100 and its size at 104.
    auto table = [](size_t index) { return size_t(64 + 16 * index); }; // count, offset, size of table index
    // Stored offsets count from the start of the data block, so the header size is added to reach
    // a place in the tag. A reference holds its bitmap's own offset 64 bytes in.
    auto first_reference = [&](const std::vector<byte> &d) { return block + get_be32(d, table(2) + 4); };
    struct row {
        const char *what;
        std::function<void(std::vector<byte> &)> corrupt;
        const char *message;
    };
    // Offset 252 holds the size of the data block, which several cases use to place something just
    // beyond its end. The expected messages quote the bitmap's name in lower case although it was
    // written as "First".
    const row rows[] = {
        {"block past the tag", [&](auto &d) { put_be32(d, header + 252, get_be32(d, 252) + 1); }, "corrupt"},
        {"colour table past the block", [&](auto &d) { put_be32(d, table(0) + 4, get_be32(d, 252) - 8); }, "corrupt"},
        {"257 colours", [&](auto &d) { put_be32(d, block + get_be32(d, table(0) + 4), 257); }, "corrupt"},
        {"references beyond their size", [&](auto &d) { put_be32(d, table(2), 3); }, "corrupt"},
        {"a bitmap past the block", [&](auto &d) { put_be32(d, first_reference(d) + 64, get_be32(d, 252)); },
            "corrupt"},
        {"a bitmap 4097 wide", [&](auto &d) { put_be16(d, block + get_be32(d, first_reference(d) + 64), 4097); },
            "invalid bitmap data for bitmap \"first\" (index 0)"},
        {"a bitmap 0 wide", [&](auto &d) { put_be16(d, block + get_be32(d, first_reference(d) + 64), 0); },
            "invalid bitmap data"},
        {"rows past the bitmap", [&](auto &d) { put_be16(d, block + get_be32(d, first_reference(d) + 64) + 2, 40); },
            "corrupt"},
        {"a 65535-byte blend table", [&](auto &d) { put_be32(d, table(6) + 8, 65535); }, "corrupt"},
        {"a remapping table past the block", [&](auto &d) { put_be32(d, table(7) + 4, get_be32(d, 252) - 100); },
            "corrupt"},
        {"16385 bitmaps", [&](auto &d) { put_be32(d, table(2), 16385); },
            "bitmap count (16385) exceeds MAXIMUM_BITMAPS_PER_COLLECTION (16384)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each case damages a fresh copy, so no damage carries over to the next.
        std::vector<byte> data = good;
        r.corrupt(data);
        test::log_capture log;
        EXPECT_EQ(load_collection(data), NONE);
        EXPECT_NE(log.text().find(r.message), std::string::npos) << log.text();
    }
    // The undamaged bytes still load after all the refusals, which ties those to the damage and
    // shows that a refusal does not block later loads.
    EXPECT_NE(load_collection(good), NONE);
}

} // namespace
} // namespace vesk
