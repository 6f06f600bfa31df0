// detail_maps_test.cpp: the run coding, the layer descriptors, the compaction of entries, and detail maps and
// textures loaded from tags, with the ones they refuse.

#include <gtest/gtest.h>

#include <vector>

#include "content/bitmap_writer.h"
#include "content/detail_map_writer.h"
#include "render/texture_cache.h"
#include "support/mesh_fixture.h"
#include "world/detail_maps.h"

namespace vesk {
namespace {

// A run is a value followed by its length less one, so {5, 255} stands for 256 fives. The caller
// states how many bytes it expects, and decoding succeeds when the runs reach that number.
TEST(detail_map_runs, runs_decode_to_their_counts_and_refuse_to_end_early)
{
    std::vector<byte> decoded(256, 0);
    const byte one_run[] = {5, 255};
    ASSERT_TRUE(decode_detail_map_runs(one_run, 2, decoded.data(), 256));
    EXPECT_EQ(decoded, std::vector<byte>(256, 5));

    // A run that would pass the end is cut there.
    const byte long_run[] = {1, 2, 9, 200};
    // {1, 2} gives three ones, and {9, 200} would give 201 nines, of which two still fit.
    std::vector<byte> five(5, 0);
    ASSERT_TRUE(decode_detail_map_runs(long_run, 4, five.data(), 5));
    EXPECT_EQ(five, (std::vector<byte>{1, 1, 1, 9, 9}));

    // Runs that stop short of the array, or a half run, are refused.
    std::vector<byte> more(300, 0);
    // 256 decoded bytes fall short of 300. In the next case three ones are followed by a value
    // without its length, so the fourth byte is never produced.
    EXPECT_FALSE(decode_detail_map_runs(one_run, 2, more.data(), 300));
    EXPECT_FALSE(decode_detail_map_runs(long_run, 3, more.data(), 4));

    // The writer's runs read back.
    std::vector<byte> values;
    // The 300 threes exceed the 256 that one run can hold, so the writer has to split them. After
    // them, single fours between stretches of six zeros exercise the shortest runs.
    for (int i = 0; i < 700; ++i) values.push_back(byte(i < 300 ? 3 : i % 7 == 0 ? 4 : 0));
    std::vector<byte> runs = encode_detail_map_runs(values);
    std::vector<byte> back(values.size());
    ASSERT_TRUE(decode_detail_map_runs(runs.data(), int32_t(runs.size()), back.data(), int32_t(back.size())));
    EXPECT_EQ(back, values);
}

// Without the blend flag a descriptor is an entry number shifted by 9 with 7, the mask of three
// corners, below it. With the flag there are up to three such pairs, one for each different
// texture on the corners.
TEST(detail_layer_descriptors, corners_and_explicit_entries_make_their_descriptors)
{
    struct row {
        byte triangle, c, p, q;
        uint32_t descriptor;
    };
    // In blended rows the entries sit at bits 9, 16 and 23 and their corner masks at bits 0, 3 and
    // 6, in rising order of entry. The last row has 4, 1, 4 on its corners: entry 1 comes first
    // with mask 2, then entry 4 with mask 1 | 4 = 5.
    const row rows[] = {
        {0, 3, 3, 3, 1543},                                    // one texture on all corners
        {0, 0, 2, 2, _detail_layer_blends_flag | 2u << 9 | 6}, // 0 is no texture
        {5, 1, 2, 3, 5 * 512 + 7},                             // an explicit entry wins
        {0, 0, 0, 0, _detail_layer_blends_flag},               // nothing at all
        {0, 1, 2, 3, _detail_layer_blends_flag | 1u << 9 | 1 | 2u << 16 | 2 << 3 | 3u << 23 | 4 << 6},
        {0, 4, 1, 4, _detail_layer_blends_flag | 1u << 9 | 2 | 4u << 16 | 5 << 3},
    };
    for (const row &r : rows)
        EXPECT_EQ(detail_layer_descriptor(r.triangle, r.c, r.p, r.q), r.descriptor)
            << int(r.triangle) << " " << int(r.c) << " " << int(r.p) << " " << int(r.q);
}

// Two entries are equal when tag and pixels_per_cell agree; the name does not count. Compaction
// rewrites the vertex and triangle bytes in place along with the table, so that they go on naming
// the same textures.
TEST(detail_map_entries, equal_entries_merge_and_used_ones_move_down)
{
    std::vector<detail_map_entry> entries(MAX_DTEX_TAGS_PER_DMAP);
    // A tag of NONE marks an empty entry, so the whole table starts out empty.
    for (detail_map_entry &entry : entries) entry = content_detail_map_entry(tag(NONE), 0, "");
    entries[0] = content_detail_map_entry(make_tag("base"), 3, "base");
    entries[2] = content_detail_map_entry(make_tag("gras"), 7, "grass");
    entries[5] = content_detail_map_entry(make_tag("gras"), 7, "grass again"); // the same as 2
    entries[6] = content_detail_map_entry(make_tag("gras"), 8, "finer grass"); // not the same
    entries[9] = content_detail_map_entry(make_tag("rock"), 7, "unused rock");
    // Entries 5 and 2 both become 1, and 6 becomes 2. No vertex or triangle names entry 9, so it
    // is dropped.
    std::vector<byte> vertices = {5, 6, 2, 1, 200};
    std::vector<byte> triangles = {0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    compact_detail_map_entries(entries.data(), vertices.data(), 5, triangles.data(), 10);
    // Entry 1 is empty (0), entry 200 is past the table (0); 0, 2 and 6 remain, as 0, 1 and 2.
    EXPECT_EQ(vertices, (std::vector<byte>{1, 2, 1, 0, 0}));
    // The triangle's explicit entry is renumbered by the same mapping as the vertices: 6 becomes 2
    // here too.
    EXPECT_EQ(triangles[1], 2);
    EXPECT_EQ(entries[0].dtex_id, make_tag("base"));
    EXPECT_EQ(entries[1].pixels_per_cell, 7);
    EXPECT_EQ(entries[2].pixels_per_cell, 8);
    // The places freed by moving entries down have to be emptied, or stale copies would remain
    // behind the three kept ones.
    for (int32_t i = 3; i < MAX_DTEX_TAGS_PER_DMAP; ++i) EXPECT_EQ(entries[size_t(i)].dtex_id, tag(NONE)) << i;
}

// The four cells of a 2 x 2 block meet at one vertex, here (1, 1) with value 4, and all eight
// triangles take it as their first corner. The other two corners come from the rim of the block.
TEST(detail_map_layers, each_block_fans_its_eight_triangles_around_its_centre)
{
    // 2 x 2 cells: the vertices 1, 2 / 3, 4 (south row first); beyond the map they are 0.
    const byte vertices[] = {1, 2, 3, 4};
    byte triangles[8] = {};
    // Two bytes belong to each cell, in row order, so cell (1, 1) is number 3 and its second
    // triangle is byte 7.
    triangles[2 * 3 + 1] = 9; // cell (1, 1)'s second triangle names its entry
    mesh_cell_detail_info layers[4];
    build_detail_map_layers(vertices, triangles, 2, 2, layers);
    const byte centre = 4;
    EXPECT_EQ(layers[0].triangle_info[0], detail_layer_descriptor(0, centre, 1, 3));
    EXPECT_EQ(layers[0].triangle_info[1], detail_layer_descriptor(0, centre, 2, 1));
    // This cell's eastern corners lie beyond the map and count as 0, which leaves the centre and
    // vertex 2 with a texture.
    EXPECT_EQ(layers[1].triangle_info[0], detail_layer_descriptor(0, centre, 0, 2));
    EXPECT_EQ(layers[1].triangle_info[1], detail_layer_descriptor(0, centre, 0, 0));
    EXPECT_EQ(layers[3].triangle_info[0], 9u * 512 + 7); // the northern row holds the second triangle first
    EXPECT_EQ(layers[3].triangle_info[1], detail_layer_descriptor(0, centre, 0, 0));
    EXPECT_EQ(layers[2].triangle_info[0], detail_layer_descriptor(0, centre, 0, 0));
    EXPECT_EQ(layers[2].triangle_info[1], detail_layer_descriptor(0, centre, 3, 0));
}

// Stands in for texture creation without reading its arguments. The handles start at 100 and rise,
// so none is 0, the value that get_detail_texture_handle gives for no texture.
uintptr_t fake_texture(void *, bitmap_data *, cached_texture_data *)
{
    static uintptr_t next = 100;
    return next++;
}
// The handles are bare numbers with nothing behind them, so there is nothing to release.
void forget_texture(void *, uintptr_t)
{
}

class detail_maps_loading : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        // Static, so the definitions are initialized once for the whole run, while the texture
        // cache below is set up anew for every test.
        static bool initialized = false;
        if (!initialized) {
            initialize_definitions(&detail_texture_definitions);
            initialize_definitions(&detail_map_definitions);
        }
        initialized = true;
        initialize_texture_cache_for_new_map(nullptr, fake_texture, fake_texture, forget_texture, true, true, false,
            1 << 24);
    }
    // The detail textures and maps go before the texture cache, and the base fixture is torn down
    // last, after everything set up on top of it.
    void TearDown() override
    {
        dispose_detail_textures_from_old_map();
        dispose_detail_maps_from_old_map();
        dispose_texture_cache_from_old_map();
        mesh_fixture::TearDown();
    }
    static content_detail_map two_texture_map(tag first, tag second)
    {
        content_detail_map map;
        map.width = map.height = 4;
        // Eight vertices are two rows of four, so the first two rows name entry 1 and the last two
        // entry 2.
        for (int32_t i = 0; i < 16; ++i) map.vertex_indices.push_back(byte(i < 8 ? 1 : 2));
        // Two bytes for each of the 16 cells; 0 leaves every triangle to the textures of its
        // corners.
        map.triangle_indices.assign(32, 0);
        map.entries = {content_detail_map_entry(tag(NONE), 0, "none"), content_detail_map_entry(first, 15, "grass"),
            content_detail_map_entry(second, 31, "rock")};
        return map;
    }
    // The result tells whether the detail map tagged dmtt was accepted, not whether its textures
    // were found. A false result also covers tags that could not be written.
    bool load_detail_map(std::vector<content_tag> tags)
    {
        // The previous load is dropped first, so a test can call this once for each row of a
        // table.
        dispose_detail_textures_from_old_map();
        dispose_detail_maps_from_old_map();
        if (!write_tags_alone(tags)) return false;
        initialize_definitions_for_new_map(&detail_texture_definitions);
        initialize_definitions_for_new_map(&detail_map_definitions);
        return try_definition_tag_to_index(&detail_map_definitions, make_tag("dmtt"), false, false) != NONE;
    }
};

// Entry 0 has no tag, so the two textures answer to indexes 1 and 2, and index 3 has handle 0.
TEST_F(detail_maps_loading, a_map_with_two_textures_becomes_layers_handles_and_scales)
{
    std::vector<byte> grass = seeded_noise_image(16, 16, 3), rock = gradient_image(32, 8);
    ASSERT_TRUE(load_detail_map(
        {make_detail_map_tag(make_tag("dmtt"), "map", two_texture_map(make_tag("dtg1"), make_tag("dtr1"))),
            make_detail_texture_tag(make_tag("dtg1"), "grass", grass, 16, 16),
            make_detail_texture_tag(make_tag("dtr1"), "rock", rock, 32, 8)}));
    EXPECT_TRUE(detail_maps_active());
    const mesh_cell_detail_info *layers = get_detail_map_layer_info();
    ASSERT_NE(layers, nullptr);
    // The first block's centre and both rim corners lie in the first two rows, so all three name
    // entry 1.
    EXPECT_EQ(layers[0].triangle_info[0], detail_layer_descriptor(0, 1, 1, 1));
    EXPECT_NE(get_detail_texture_handle(1), 0u);
    EXPECT_NE(get_detail_texture_handle(2), 0u);
    EXPECT_EQ(get_detail_texture_handle(3), 0u);
    // The expected scales fit pixels_per_cell plus one, divided by the side of the texture: 16 /
    // 16 for the grass, 32 / 32 and 32 / 8 for the rock.
    EXPECT_FLOAT_EQ(get_detail_texture_scales(1)[0], 1.0f);
    EXPECT_FLOAT_EQ(get_detail_texture_scales(2)[0], 1.0f);
    EXPECT_FLOAT_EQ(get_detail_texture_scales(2)[1], 4.0f);
    // The toggle returns the new state, so the first call reports off and the second on again.
    EXPECT_FALSE(toggle_detail_maps());
    EXPECT_TRUE(toggle_detail_maps());
    EXPECT_TRUE(detail_map_dimensions_match(0, 4, 4));
    EXPECT_FALSE(detail_map_dimensions_match(0, 32, 32));
}

// The map itself is still accepted, but one texture that is absent or unreadable is enough to turn
// detail mapping off as a whole. This is a logged warning and not an error.
TEST_F(detail_maps_loading, missing_or_refused_textures_switch_detail_mapping_off)
{
    std::vector<byte> grass = seeded_noise_image(16, 16, 3);
    std::vector<byte> stated_too_long = build_detail_texture_tag_data(grass, 16, 16);
    // Bytes 16 and 17 hold the length of the stream, low byte first; 0xFFFF claims far more than
    // the tag contains.
    stated_too_long[16] = 0xFF;
    stated_too_long[17] = 0xFF;
    std::vector<byte> cut_stream = build_detail_texture_tag_data(grass, 16, 16);
    cut_stream[16] = 8; // 8 bytes of a longer stream: the decoder must refuse them
    cut_stream[17] = 0;
    // The tag is cut to agree with the stated 8 bytes, so a check of the length against the tag
    // passes and the fault shows up in decoding.
    cut_stream.resize(DETAIL_TEXTURE_STREAM_OFFSET + 8);
    struct row {
        const char *what;
        std::vector<content_tag> textures;
    };
    const row rows[] = {
        {"all textures missing", {}},
        {"one missing", {make_detail_texture_tag(make_tag("dtg1"), "grass", grass, 16, 16)}},
        {"a byte count past the tag",
            {make_content_tag(DETAIL_TEXTURE_GROUP_TAG, make_tag("dtg1"), "grass", stated_too_long),
                make_detail_texture_tag(make_tag("dtr1"), "rock", grass, 16, 16)}},
        {"a truncated stream",
            {make_content_tag(DETAIL_TEXTURE_GROUP_TAG, make_tag("dtg1"), "grass", cut_stream),
                make_detail_texture_tag(make_tag("dtr1"), "rock", grass, 16, 16)}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<content_tag> tags = r.textures;
        tags.push_back(
            make_detail_map_tag(make_tag("dmtt"), "map", two_texture_map(make_tag("dtg1"), make_tag("dtr1"))));
        // Made inside the loop, so each row has to produce the warning itself.
        test::log_capture log;
        EXPECT_TRUE(load_detail_map(tags));
        EXPECT_TRUE(log.contains("Warning: Detail map not applied because some textures could not be found."));
        EXPECT_FALSE(detail_maps_active());
        // The toggle must not switch on a map whose textures are incomplete.
        EXPECT_FALSE(toggle_detail_maps());
        // Entry 1 has no handle even in the row where the grass loads and the rock alone is
        // missing.
        EXPECT_EQ(get_detail_texture_handle(1), 0u);
        EXPECT_FALSE(handle_error());
    }
}

// The same map passes in the test before this one even without its textures, so a refusal here
// comes from the altered bytes.
TEST_F(detail_maps_loading, a_map_whose_offsets_or_runs_leave_the_tag_is_refused)
{
    std::vector<byte> good = build_detail_map_tag_data(two_texture_map(make_tag("dtg1"), make_tag("dtr1")));
    // Writes one 32-bit word, high byte first, into a copy, so the good data stays whole for the
    // next variant.
    auto with_word = [&](size_t at, uint32_t value) {
        std::vector<byte> data = good;
        for (int i = 0; i < 4; ++i) data[at + size_t(i)] = byte(value >> (24 - 8 * i));
        return data;
    };
    std::vector<byte> cut = good;
    cut.resize(cut.size() - 1);
    // Each variant differs from the good tag in one word or in its last byte. The first sets a
    // word to the tag's own size, the smallest value that already lies past its end.
    const std::vector<byte> bad[] = {with_word(24, uint32_t(good.size())), with_word(8, 0x7FFFFFF0u), with_word(0, 0),
        with_word(4, 100000), cut};
    for (const std::vector<byte> &data : bad) {
        EXPECT_FALSE(load_detail_map({make_content_tag(DETAIL_MAP_GROUP_TAG, make_tag("dmtt"), "map", data)}));
        EXPECT_FALSE(detail_maps_active());
        // Unlike a missing texture, a refused map can leave an error set, which must not carry
        // over into the next variant.
        reset_error_state();
    }
}

} // namespace
} // namespace vesk
