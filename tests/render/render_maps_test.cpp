// render_maps_test.cpp: the terrain maps: the media coverage region, overlays printed into a map, stains burned into
// the submesh maps and the volatile maps' copy of the cells.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_collections.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "support/golden_frames.h"
#include "support/mesh_fixture.h"
#include "support/terrain_fixture.h"
#include "world/mesh.h"
#include "world/random.h"

namespace vesk {
namespace {

// Writes the high byte of each word first, the order in which the validity check reads a region:
// 256 becomes 01 00.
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
    // Each later row is the single entry 256, the width, which ends a row without any media. The
    // count includes the first row, so 255 leaves the region one row short of the 32 * 8 = 256
    // texel rows.
    for (int32_t row = 1; row < rows; ++row) region.push_back(256);
    return region;
}

TEST(media_coverage, a_region_must_list_every_row_in_rising_order_and_fill_its_size)
{
    struct row {
        const char *what;
        std::vector<uint16_t> words;
        // Added to the byte count handed to the check, not to the words themselves: -2 hides the
        // last word, -1 cuts it in half.
        int32_t size_change;
        bool valid;
    };
    // An entry may not repeat or fall within a row, nor pass 256. In the row that never ends, the
    // 256 meant for row 1 closes row 0 instead, so the words run out with 255 rows closed.
    const row rows[] = {
        {"all dry", region_with_first_row({256}), 0, true},
        {"a pond", region_with_first_row({10, 20, 256}), 0, true},
        {"media from the first texel", region_with_first_row({0, 256}), 0, true},
        {"not rising", region_with_first_row({20, 20, 256}), 0, false},
        {"past the width", region_with_first_row({257}), 0, false},
        {"a row too few", region_with_first_row({256}, 255), 0, false},
        {"a word too many", region_with_first_row({256}, 257), 0, false},
        {"a falling entry", region_with_first_row({20, 10, 256}), 0, false},
        {"a row that never ends", region_with_first_row({10, 20}), 0, false},
        {"a region one short", region_with_first_row({256}), -2, false},
        {"an odd size", region_with_first_row({256}), -1, false},
    };
    for (const row &r : rows) {
        std::vector<byte> bytes = stored(r.words);
        EXPECT_EQ(media_coverage_region_is_valid(bytes.data(), int32_t(bytes.size()) + r.size_change, 32, 32), r.valid)
            << r.what;
    }
    // No region at all is valid: it stands for a mesh without media.
    EXPECT_TRUE(media_coverage_region_is_valid(nullptr, 0, 32, 32));
}

TEST(media_coverage, a_texel_is_under_media_after_an_odd_number_of_entries_below_it)
{
    // The query takes the mesh size from this global, so it is put back at the end. The checks in
    // between are EXPECTs, which do not return early and skip that.
    mesh_globals_data saved = mesh_globals;
    mesh_globals.mesh_width = 32;
    mesh_globals.mesh_height = 32;
    std::vector<uint16_t> region = region_with_first_row({10, 20, 256});
    // Here the region goes in as native words, unlike the high-byte-first bytes of the validity
    // check, but its size is still in bytes.
    initialize_media_coverage_region(region.data(), int32_t(region.size() * 2));
    // Entries count only when strictly below x. At 10 none is below, so it is dry; at 11 and 20
    // one is (10), so they are wet; at 21 both 10 and 20 are, so it is dry again. The entries 10,
    // 20 thus wet 11..20.
    const std::pair<int32_t, bool> texels[] = {{9, false}, {10, false}, {11, true}, {20, true}, {21, false},
        {255, false}};
    for (auto [x, media] : texels) EXPECT_EQ(mesh_texture_pixel_is_media(x, 0), media) << x;
    // Row 1 holds nothing but its closing 256. The next two texels lie left of the first column
    // and below the last row, 255, and must answer dry.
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

// ---- overlays

// A map of D x D texels of one value, and what an overlay printed into it leaves.
struct overlay_case {
    const char *what;
    int8_t mode;
    // The value the whole map holds before printing.
    byte ground;
    std::vector<byte> pixels; // width x height, row-major
    int16_t width, height;
    // A fraction of 65536, so 65535 is just under full strength and 32768 is half.
    fixed_fraction density;
    // World units from the map's corner, 64 to a texel: 64 + 32 is halfway between texels 1 and 2.
    world_distance x0, y0;
    std::vector<std::pair<int32_t, byte>> expected; // texel index, value; every other texel keeps the ground
};

std::vector<byte> print_overlay(const overlay_case &c, int16_t size = 16)
{
    // A fresh map for each call, so one case cannot colour the next.
    std::vector<byte> map(size_t(size) * size, c.ground);
    // The pixels are packed without gaps, so the row length and the width are the same number.
    rasterize_volatile_shadow_map_overlay(map.data(), size, c.mode, c.density, c.pixels.data(), c.width, c.width,
        c.height, c.x0, c.y0);
    return map;
}

// A half-texel shift puts (31 * 254 * 63) >> 12 = 121 into texel 17 and 125 into texel 18. At half
// density the shadow is 123, and ((255 - 123) * 255) >> 8 leaves 131. Full density would leave 8,
// so the floor of 64 takes over. Animated shadows ignore the density, here 0, and drop the
// sub-texel part: 64 + 40 lands in texel 1, where 50 beats 100, while 200 leaves texel 2 at 100.
TEST(render_map_overlays, print_with_the_sub_texel_weights_and_the_shadow_floor)
{
    // 255 at density 65535 is 254; at an exact texel out = (63 * 63 * 254) >> 12 = 246.
    const overlay_case cases[] = {
        {"an exact texel darkens just its own texels, full light down to 64", _overlay_shadow_map, 255,
            {255, 255, 255, 255}, 2, 2, 65535, 3 * 64, 5 * 64,
            {{5 * 16 + 3, 64}, {5 * 16 + 4, 64}, {6 * 16 + 3, 64}, {6 * 16 + 4, 64}}},
        {"light adds out", _overlay_light_map, 0, {255}, 1, 1, 65535, 64, 64, {{17, 246}}},
        {"light stops at 255", _overlay_light_map, 200, {255}, 1, 1, 65535, 64, 64, {{17, 255}}},
        {"a half-texel shift splits the weights", _overlay_light_map, 0, {255, 0}, 2, 1, 65535, 64 + 32, 64,
            {{17, (31 * 254 * 63) >> 12}, {18, (32 * 254 * 63) >> 12}}},
        {"a shadow never goes below 64", _overlay_shadow_map, 100, {255}, 1, 1, 65535, 0, 0, {{0, 64}}},
        {"a texel already below 64 keeps its value", _overlay_shadow_map, 40, {255}, 1, 1, 65535, 0, 0, {}},
        {"half density", _overlay_shadow_map, 255, {255}, 1, 1, 32768, 0, 0,
            {{0, byte(((255 - ((63 * 63 * 127) >> 12)) * 255) >> 8)}}},
        {"wholly left draws nothing", _overlay_shadow_map, 255, {255, 255}, 2, 1, 65535, -2 * 64, 0, {}},
        {"wholly above draws nothing", _overlay_shadow_map, 255, {255, 255}, 1, 2, 65535, 0, -2 * 64, {}},
        {"a column left of the map is skipped", _overlay_light_map, 0, {255, 128, 64}, 3, 1, 65535, -64, 0,
            {{0, (63 * 63 * 127) >> 12}, {1, (63 * 63 * 63) >> 12}}},
        {"columns past the right edge are dropped", _overlay_light_map, 0, {255, 255}, 2, 1, 65535, 15 * 64, 0,
            {{15, 246}}},
        {"animated shadows take the smaller texel", _overlay_animated_shadow_map, 100, {50, 200}, 2, 1, 0, 64 + 40, 0,
            {{1, 50}}},
        {"another mode draws nothing", 7, 100, {0}, 1, 1, 65535, 0, 0, {}},
    };
    for (const overlay_case &c : cases) {
        // Starting from the ground value makes a stray write outside the listed texels fail the
        // comparison too.
        std::vector<byte> expected(16 * 16, c.ground);
        for (auto [texel, value] : c.expected) expected[size_t(texel)] = value;
        EXPECT_EQ(print_overlay(c), expected) << c.what;
    }
}

TEST(render_map_overlays, a_map_wider_than_the_carry_row_is_refused)
{
    // Must exist before the refused call, whose assert message it is there to catch.
    test::log_capture log;
    overlay_case c = {"", _overlay_shadow_map, 255, {255}, 1, 1, 65535, 0, 0, {}};
    std::vector<byte> map = print_overlay(c, 513);
    // The refusal comes before a single texel is written.
    EXPECT_EQ(map, std::vector<byte>(513 * 513, 255));
    EXPECT_NE(log.text().find("assert"), std::string::npos) << log.text();
    // 512 is the widest map accepted. The same overlay now prints, and texel 0 drops from 255 to
    // the floor of 64.
    EXPECT_EQ(print_overlay(c, 512)[0], 64);
}

TEST(render_map_overlays, a_list_prints_each_overlay_relative_to_the_map)
{
    const byte shadow = 255, light = 255;
    // Made before the overlay that heads the list, which stores its address. The last field links
    // to the next overlay, and nullptr ends the list.
    render_map_overlay second = {10 * 64 + 1000, 3 * 64 + 2000, &light, 1, 1, 1, 65535, _overlay_light_map, nullptr};
    render_map_overlay first = {2 * 64 + 1000, 1 * 64 + 2000, &shadow, 1, 1, 1, 65535, _overlay_shadow_map, &second};
    std::vector<byte> map(16 * 16, 200);
    // The map's corner (1000, 2000) is not on a multiple of 64, so it has to be subtracted before
    // a position is split into texel and remainder. 10 * 64 + 1000 then becomes column 10 exactly,
    // with no weight spilling into column 11.
    rasterize_shadow_map_overlays(map.data(), 16, 1000, 2000, &first);
    std::vector<byte> expected(16 * 16, 200);
    // The shadow would leave ((255 - 246) * 200) >> 8 = 7 and is held at 64; the light would reach
    // 200 + 246 and is held at 255.
    expected[1 * 16 + 2] = 64;
    expected[3 * 16 + 10] = 255;
    EXPECT_EQ(map, expected);
}

// ---- stains and the volatile maps on a loaded map

inline constexpr tag STAIN_COLLECTION_TAG = DEMO_STAIN_COLLECTION_TAG;

// Loads a small map that carries a one-sequence stain collection and lets the tests burn stains
// into it or copy cells from it. load_map_with_media must run before a test uses the members
// below, which it fills; a test that writes its own map looks the collection up itself and leaves
// the two map pointers null.
class render_maps_on_a_map : public test::mesh_fixture {
protected:
    // A 1 x 1 submesh flat map with media in cells 1 and 2 of the first row, so that texel rows 0..7 list 8, 24.
    void load_map_with_media()
    {
        content_map map = test::flat_map(1, 1);
        map.media_triangles.assign(size_t(32 * 32), 0);
        // Both triangles of each cell, so that the whole cell is wet. At 8 texels to a cell, cells
        // 1 and 2 span texels 8..23.
        map.media_triangles[1] = map.media_triangles[2] = _content_first_triangle_media
            | _content_second_triangle_media;
        ASSERT_TRUE(write_map(map, {make_collection_tag(STAIN_COLLECTION_TAG, "stains", stains())}));
        ASSERT_TRUE(load());
        // The index exists only once the map is loaded, so the tag is looked up after load().
        stain_collection = try_definition_tag_to_index(&collection_definitions, STAIN_COLLECTION_TAG, true, false);
        ASSERT_NE(stain_collection, NONE);
        color_map = get_submesh_color_map_base_address(0, true);
        shadow_map = get_submesh_shadow_map_base_address(0, true);
        ASSERT_TRUE(color_map && shadow_map);
    }
    // One sequence: a 24 x 2 stain of landscape-free colour 1 whose shadow halves the light, registered at (0, 0).
    static content_collection stains()
    {
        content_collection collection = demo_stain_collection();
        // One sequence leaves nothing to choose from: sequence 0, frame 0 is the stain the tests
        // burn.
        collection.sequences.resize(1);
        content_bitmap &colors = collection.bitmaps[0].bitmap;
        colors = {24, 2, 0, 8, _8bit_encoding, std::vector<byte>(48, 1)};
        colors.pixels[0] = 0; // transparent: the colour map keeps its texel
        collection.bitmaps[1].bitmap = {24, 2, 0, 8, _8bit_encoding, std::vector<byte>(48, 128)};
        // With the registration point at the corner, a stain's position is the texel of its first
        // column and row.
        collection.instances[0].registration_point = {0, 0};
        // The frame names shadow map 0, which names bitmap 1. Both bitmaps are 24 x 2, as a stain
        // must have equal sizes to be drawn.
        collection.shadow_maps[0].bitmap_index = 1;
        collection.sequences[0].frames[0].shadow_map_index = 0;
        return collection;
    }

    int16_t stain_collection = NONE;
    // These point straight at submesh 0's texels, so a burn shows through them at once; a test
    // that needs the old values copies them first.
    byte *color_map = nullptr;
    byte *shadow_map = nullptr;
};

TEST_F(render_maps_on_a_map, a_stain_burns_the_dry_texels_and_leaves_those_under_media)
{
    load_map_with_media();
    // The query counts entries strictly below x, so the list 8, 24 makes 9..24 wet here.
    EXPECT_FALSE(mesh_texture_pixel_is_media(8, 0));
    EXPECT_TRUE(mesh_texture_pixel_is_media(9, 0));
    EXPECT_TRUE(mesh_texture_pixel_is_media(24, 0));
    // A submesh map is 256 x 256 texels.
    std::vector<byte> colors_before(color_map, color_map + 65536), shadows_before(shadow_map, shadow_map + 65536);
    const byte *blend = volatile_color_map_blend_table;
    ASSERT_NE(blend, nullptr);
    // A seed whose two draws are even, so that the stain is not mirrored.
    uint32_t seed = 1;
    for (;; ++seed) {
        set_local_random_seed(seed);
        // The order matters: the first draw decides the mirroring across, so the two must not be
        // swapped.
        uint16_t first = local_random(), second = local_random();
        if (!(first & 1) && !(second & 1)) break;
    }
    // The search has used up both draws; seeding again hands the same two to the burn.
    set_local_random_seed(seed);
    permanent_overlay_data stain = {uint8_t(stain_collection), 0, 0, {2, 1}};
    rasterize_permanent_overlay(&stain);
    // The stain's colour is now a landscape index.
    const bitmap_data *stain_colors = get_bitmap(stain_collection, 0);
    ASSERT_TRUE(stain_colors->flags & _postprocessed_bitmap_flag);
    // Pixel 1, because pixel 0 is the transparent one.
    byte c = stain_colors->row_addresses[0][1];
    // Rows 0 and 3 and the columns on either side of the stain are walked as well, to catch a burn
    // that spills over its edge.
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            int32_t texel = y * 256 + x;
            // 24 x 2 texels from (2, 1): columns 2..25 of rows 1 and 2.
            bool covered = y >= 1 && y < 3 && x >= 2 && x < 26;
            // The burn counts a span from its first entry up to but not including the second, so 8
            // is wet and 24 is dry. That is one texel left of the query's 9..24, and both readings
            // are pinned here.
            bool wet = x >= 8 && x < 24;
            if (!covered || wet) {
                EXPECT_EQ(shadow_map[texel], shadows_before[size_t(texel)]) << x << "," << y;
                EXPECT_EQ(color_map[texel], colors_before[size_t(texel)]) << x << "," << y;
                continue;
            }
            // The shadow bitmap's 128 takes about half the light: 255 becomes (127 * 255) >> 8 =
            // 126.
            EXPECT_EQ(shadow_map[texel], byte(((255 - 128) * shadows_before[size_t(texel)]) >> 8)) << x << "," << y;
            // The transparent pixel still darkens the shadow map; only the colour stays. Elsewhere
            // the table is indexed by the old colour as the row and the stain's colour as the
            // column.
            byte expected = x == 2 && y == 1 ? colors_before[size_t(texel)]
                                             : blend[c + 256 * colors_before[size_t(texel)]];
            EXPECT_EQ(color_map[texel], expected) << x << "," << y;
        }
    }
}

TEST_F(render_maps_on_a_map, a_stain_over_a_submesh_corner_burns_all_four_and_mirrors_by_the_local_draws)
{
    // 2 x 2 submeshes without media, so that no texel of the stain is masked.
    ASSERT_TRUE(write_map(test::flat_map(2, 2), {make_collection_tag(STAIN_COLLECTION_TAG, "stains", stains())}));
    ASSERT_TRUE(load());
    stain_collection = try_definition_tag_to_index(&collection_definitions, STAIN_COLLECTION_TAG, true, false);
    ASSERT_NE(stain_collection, NONE);
    // Mirrored across: the first draw odd, the second even.
    uint32_t seed = 1;
    for (;; ++seed) {
        set_local_random_seed(seed);
        uint16_t first = local_random(), second = local_random();
        // The second draw stays even so that only the columns are mirrored and the rows keep their
        // order.
        if ((first & 1) && !(second & 1)) break;
    }
    set_local_random_seed(seed);
    // 24 x 2 texels from (250, 255): columns 250..273 and rows 255..256 of the whole mesh.
    permanent_overlay_data stain = {uint8_t(stain_collection), 0, 0, {250, 255}};
    std::vector<std::vector<byte>> before;
    for (int16_t k = 0; k < 4; ++k) {
        const byte *shadows = get_submesh_shadow_map_base_address(k, false);
        // Copies, since the burn changes the maps in place.
        before.emplace_back(shadows, shadows + 65536);
    }
    byte *colors_0 = get_submesh_color_map_base_address(0, true);
    byte *colors_1 = get_submesh_color_map_base_address(1, true);
    // The two ends of the stain's first row: column 250 in submesh 0, and column 273 - 256 = 17 in
    // submesh 1.
    byte left_before = colors_0[255 * 256 + 250], right_before = colors_1[255 * 256 + 17];
    rasterize_permanent_overlay(&stain);
    // The texel just inside each submesh's corner is darkened; one outside the stain is not.
    const std::pair<int16_t, int32_t> corners[] = {{0, 255 * 256 + 255}, {1, 255 * 256 + 0}, {3, 0 * 256 + 0},
        {2, 0 * 256 + 255}};
    for (auto [k, texel] : corners) {
        const byte *shadows = get_submesh_shadow_map_base_address(k, false);
        EXPECT_EQ(shadows[texel], byte(((255 - 128) * before[size_t(k)][size_t(texel)]) >> 8)) << k;
    }
    // Column 24 of submesh 1 is column 280 of the mesh, past the stain's last column, 273.
    EXPECT_EQ(get_submesh_shadow_map_base_address(1, false)[255 * 256 + 24], before[1][255 * 256 + 24]);
    // The transparent first pixel lands at the far end of the mirrored row: 250 + 23 = 273, texel 17 of submesh 1.
    EXPECT_EQ(colors_1[255 * 256 + 17], right_before);
    // Without mirroring the transparent pixel would lie here and keep the colour, so this and the
    // check above tell the two directions apart.
    EXPECT_NE(colors_0[255 * 256 + 250], left_before);
}

TEST_F(render_maps_on_a_map, a_stain_without_a_shadow_map_or_of_unequal_sizes_draws_nothing)
{
    load_map_with_media();
    std::vector<byte> shadows_before(shadow_map, shadow_map + 65536);
    // Far from the wet cells in texel rows 0..7, so media cannot be the reason that nothing is
    // drawn.
    permanent_overlay_data stain = {uint8_t(stain_collection), 0, 0, {40, 40}};
    sequence_data *sequence = get_sequence(stain_collection, 0);
    sequence_frame_data *frame = get_sequence_frame(sequence, stain_collection, 0, 0);
    int16_t shadow_index = frame->shadow_map_index;
    // Edits the loaded frame itself, so the old index is kept and put back before the next case.
    frame->shadow_map_index = NONE;
    rasterize_permanent_overlay(&stain);
    EXPECT_EQ(std::vector<byte>(shadow_map, shadow_map + 65536), shadows_before);
    frame->shadow_map_index = shadow_index;
    // One column narrower than the colour bitmap, which stays at 24.
    get_bitmap(stain_collection, 1)->width = 23;
    rasterize_permanent_overlay(&stain);
    EXPECT_EQ(std::vector<byte>(shadow_map, shadow_map + 65536), shadows_before);
    get_bitmap(stain_collection, 1)->width = 24;
    // The control: with both edits undone the same stain does draw, so the two blanks above came
    // from the edits.
    rasterize_permanent_overlay(&stain);
    EXPECT_NE(std::vector<byte>(shadow_map, shadow_map + 65536), shadows_before);
}

TEST_F(render_maps_on_a_map, the_volatile_maps_copy_cells_from_the_submesh_maps)
{
    load_map_with_media();
    for (int32_t texel = 0; texel < 65536; ++texel) {
        // texel * 7 alone repeats on each row, as 256 * 7 is a multiple of 256. Adding the row
        // number makes a copy from the wrong row show up.
        color_map[texel] = byte(texel * 7 + texel / 256);
        shadow_map[texel] = byte(texel * 3 + 1);
    }
    // Declared before the scoped maps that point into them, so they are destroyed after them. The
    // filler 0xEE marks texels the copy did not reach.
    std::vector<byte> colors(VOLATILE_MAP_BLOCK_SIZE, 0xEE), shadows(VOLATILE_MAP_BLOCK_SIZE, 0xEE);
    test::scoped_volatile_maps maps(colors.data() + VOLATILE_MAP_MARGIN, shadows.data() + VOLATILE_MAP_MARGIN);
    // Cells 3..5 of row 4, the maps placed from cell (2, 1).
    copy_cells_to_volatile_maps(4, 3, 6, 2, 1);
    for (int32_t ty = 0; ty < 8 * 6; ++ty) {
        for (int32_t tx = 0; tx < 8 * 6; ++tx) {
            int32_t at = ty * VOLATILE_MAP_WIDTH + tx;
            bool copied = ty >= 24 && ty < 32 && tx >= 8 && tx < 32;
            // Undoes the placement: one cell is 8 rows and two cells are 16 columns. Texel (8, 24)
            // of the volatile map comes from (24, 32) of the submesh, the corner of cell (3, 4).
            int32_t source = (ty + 8) * 256 + tx + 16;
            EXPECT_EQ(volatile_color_map[at], copied ? color_map[source] : 0xEE) << tx << "," << ty;
            EXPECT_EQ(volatile_shadow_map[at], copied ? shadow_map[source] : 0xEE) << tx << "," << ty;
        }
    }
}

// ---- once per frame

class update_maps_in_frames : public test::golden_frame_fixture {};

TEST_F(update_maps_in_frames, refill_the_volatile_maps_only_on_a_new_tick_or_a_moved_view)
{
    ASSERT_TRUE(open_screen(test::GOLDEN_SCREENS[2]));
    ASSERT_TRUE(load_scene(test::flat_map(1, 1)));
    view_data view = test::golden_view({4096, 4096, 3000}, 0, 57344, false);
    ASSERT_NE(render_frame(view), nullptr);
    volatile_maps_data *maps = get_volatile_maps();
    EXPECT_TRUE(maps->changed);
    // The copy of cell (8, 8), under the view: grass, fully lit.
    auto cell_8_8 = [maps] { return (8 - maps->y0) * 8 * VOLATILE_MAP_WIDTH + (8 - maps->x0) * 8; };
    const int32_t under_view = cell_8_8();
    EXPECT_EQ(volatile_color_map[under_view], LANDSCAPE_GRASS_COLOR);
    EXPECT_EQ(volatile_shadow_map[under_view], 255);

    auto poison = [] {
        // Overwrites the colours and clears the flag, so a refill shows in two independent ways
        // and a skipped one leaves both as they are.
        memset(volatile_color_map, 0xA5, size_t(VOLATILE_MAP_WIDTH) * VOLATILE_MAP_WIDTH);
        get_volatile_maps()->changed = false;
    };
    poison();
    ASSERT_NE(render_frame(view), nullptr); // the same tick, the same place
    EXPECT_EQ(volatile_color_map[under_view], 0xA5);
    EXPECT_FALSE(maps->changed);

    // 64 units is one texel, an eighth of a cell, so the view need not enter another cell to cause
    // a refill.
    view.location.position.x += 64; // moved
    ASSERT_NE(render_frame(view), nullptr);
    EXPECT_EQ(volatile_color_map[cell_8_8()], LANDSCAPE_GRASS_COLOR);
    EXPECT_TRUE(maps->changed);

    poison();
    // The position stays as it was for the last frame, which leaves the tick as the one reason to
    // refill.
    view.tick_count += 1; // a new tick, unmoved
    ASSERT_NE(render_frame(view), nullptr);
    EXPECT_EQ(volatile_color_map[cell_8_8()], LANDSCAPE_GRASS_COLOR);
    EXPECT_TRUE(maps->changed);
}

} // namespace
} // namespace vesk
