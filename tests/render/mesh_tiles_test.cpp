// mesh_tiles_test.cpp: the terrain tile cache's pages and the colour-map texels of tiles and volatile chunks.

#include "render/mesh_tiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "support/mesh_fixture.h"
#include "support/terrain_fixture.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// The mesh's size alone, for the cache's bookkeeping; restored afterwards.
class scoped_mesh_size {
public:
    // The whole of mesh_globals is copied in the initialiser list, before the body changes the
    // four size fields.
    scoped_mesh_size(int16_t width, int16_t height) : saved_(mesh_globals)
    {
        mesh_globals.mesh_width = width;
        mesh_globals.mesh_height = height;
        // Tile counts round up, so a partly filled edge tile still counts: 30 cells give (30 + 13)
        // / 14 = 3 tiles, and 15 cells give 28 / 14 = 2.
        mesh_globals.mesh_tile_width = int16_t((width + CACHE_TILE_CELLS - 1) / CACHE_TILE_CELLS);
        mesh_globals.mesh_tile_height = int16_t((height + CACHE_TILE_CELLS - 1) / CACHE_TILE_CELLS);
    }
    ~scoped_mesh_size()
    {
        // The tile cache goes first, while the mesh size it was built for is still in place. Being
        // in the destructor, this also runs when an ASSERT leaves a test early.
        dispose_tile_cache_from_old_map();
        mesh_globals = saved_;
    }

private:
    mesh_globals_data saved_;
};

// A region whose tile list is the given tiles, in order.
struct tile_region {
    mesh_region region = {};
    std::vector<word> list;
    // The region points into this object's own vector, so the object must outlive every use of the
    // region and the list must not be resized. A copy's region would still point into the
    // original's list.
    explicit tile_region(std::vector<word> tiles) : list(std::move(tiles))
    {
        region.tile_coverage_list = list.data();
        region.tile_coverage_list_size = uint32_t(list.size());
    }
};

// Tiles 0 to count - 1 in order, so a tile's index equals its position in the list.
std::vector<word> first_tiles(int32_t count)
{
    std::vector<word> tiles;
    for (int32_t i = 0; i < count; ++i) tiles.push_back(word(i));
    return tiles;
}

TEST(tile_cache, tiles_cover_fourteen_cells_clamped_to_the_mesh_and_pages_lie_in_the_atlas)
{
    scoped_mesh_size size(30, 15);
    initialize_tile_cache_for_new_map(false);
    EXPECT_EQ(global_maps_mode, _maps_mode_tiles);
    ASSERT_EQ(get_mesh_tile_count(), 3 * 2);
    // Tiles are numbered row by row: with 3 to a row, index 5 is column 2 of row 1. It starts at
    // cell (28, 14), and its inclusive end cells are cut to the mesh's last cells, 29 and 14.
    const mesh_tile &last = get_mesh_tiles()[5];
    EXPECT_EQ(last.mesh_x, 28);
    EXPECT_EQ(last.mesh_x1, 29);
    EXPECT_EQ(last.mesh_y, 14);
    EXPECT_EQ(last.mesh_y1, 14);
    // Texel position at 8 texels a cell: 28 * 8 = 224 and 14 * 8 = 112.
    EXPECT_EQ(last.x, 224);
    EXPECT_EQ(last.y, 112);
    // The atlas is 16 pages of 128 texels across, so page 17 is column 1 of row 1, and page 255 is
    // column 15, at 15 * 128 = 1920.
    EXPECT_EQ(get_tile_cache_page(17)->x, 128);
    EXPECT_EQ(get_tile_cache_page(17)->y, 128);
    EXPECT_EQ(get_tile_cache_page(255)->x, 1920);
    // Initialised with true, page 17 sits at the origin instead of at an atlas position.
    initialize_tile_cache_for_new_map(true);
    EXPECT_EQ(get_tile_cache_page(17)->x, 0);
    EXPECT_EQ(get_tile_cache_page(17)->y, 0);
    dispose_tile_cache_from_old_map();
    EXPECT_EQ(global_maps_mode, _maps_mode_volatile);
    EXPECT_EQ(get_mesh_tiles(), nullptr);
}

TEST(tile_cache, past_page_255_tiles_get_none_for_the_frame)
{
    // 280 cells a side make 20 by 20 = 400 tiles, more than the 300 listed and the 256 pages there
    // are.
    scoped_mesh_size size(20 * 14, 20 * 14);
    initialize_tile_cache_for_new_map(false);
    new_render_scene(64);
    tile_region visible(first_tiles(300));
    cache_tiles_for_region(&visible.region, true);
    ASSERT_EQ(visible.region.dirty_tile_list_size, 256u);
    const mesh_tile *tiles = get_mesh_tiles();
    // The value -2 marks a tile that asked for a page and got none, as distinct from the -1 of a
    // tile that simply holds no page.
    for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(tiles[i].page, i < 256 ? i : -2) << i;
    // The dirty list holds pointers into the tile array, in the order in which the region listed
    // the tiles.
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(visible.region.dirty_tile_list[i], &tiles[i]);
}

TEST(tile_cache, a_tile_keeps_its_page_within_a_tick_and_is_rebuilt_after_a_new_one)
{
    scoped_mesh_size size(20 * 14, 20 * 14);
    initialize_tile_cache_for_new_map(false);
    new_render_scene(64);
    tile_region first(first_tiles(8));
    cache_tiles_for_region(&first.region, true);
    // A reference into the cache's tile array, so the later checks see each call's changes. It
    // stays good because the cache is not initialised again within the test.
    const mesh_tile &tile = get_mesh_tiles()[7];
    ASSERT_EQ(tile.page, 7);

    // Tile 7 seen again with a new tile in front of it: it keeps page 7, the newcomer takes the first free page.
    new_render_scene(64);
    tile_region again({word(40), word(7)});
    cache_tiles_for_region(&again.region, false);
    EXPECT_EQ(tile.page, 7);
    // Without a new tick only the newcomer is dirty; tile 7's texels are still good in page 7.
    // Page 0 is free because tile 0, its holder, is not in this list.
    ASSERT_EQ(again.region.dirty_tile_list_size, 1u);
    EXPECT_EQ(again.region.dirty_tile_list[0], &get_mesh_tiles()[40]);
    EXPECT_EQ(get_mesh_tiles()[40].page, 0);

    new_render_scene(64);
    tile_region ticked({word(7)});
    cache_tiles_for_region(&ticked.region, true);
    // The true argument stands for a new tick: tile 7 is listed as dirty although it held a page a
    // frame earlier, and tile 40, which is not listed, loses its page.
    ASSERT_EQ(ticked.region.dirty_tile_list_size, 1u);
    EXPECT_EQ(ticked.region.dirty_tile_list[0], &tile);
    EXPECT_EQ(get_mesh_tiles()[40].page, -1);
}

TEST(tile_cache, a_page_given_away_while_its_tile_was_out_of_view_is_not_kept)
{
    scoped_mesh_size size(20 * 14, 20 * 14);
    initialize_tile_cache_for_new_map(false);
    new_render_scene(64);
    tile_region first({word(3)});
    cache_tiles_for_region(&first.region, true);
    tile_region other({word(9)});
    cache_tiles_for_region(&other.region, false); // page 0 is unmarked now, so tile 9 takes it
    EXPECT_EQ(get_mesh_tiles()[9].page, 0);
    tile_region back({word(3)});
    cache_tiles_for_region(&back.region, false);
    EXPECT_EQ(get_mesh_tiles()[3].page, 0);
    // Tile 3 gets page 0 back, but tile 9 has used the page since, so the tile must be built again
    // even though no tick has passed.
    EXPECT_EQ(back.region.dirty_tile_list_size, 1u);
    EXPECT_EQ(get_tile_cache_page(0)->tile, 3);
}

TEST(tile_cache, texture_offsets_count_cells_inside_the_page)
{
    scoped_mesh_size size(20 * 14, 20 * 14);
    initialize_tile_cache_for_new_map(false);
    new_render_scene(64);
    // Page 17 goes to the 18th tile listed: tile 2 (mesh_x 28, mesh_y 0).
    std::vector<word> list = first_tiles(20);
    // Swapping two entries keeps every tile in the list exactly once, so pages still follow list
    // positions.
    list[17] = 2, list[2] = 17;
    tile_region visible(list);
    cache_tiles_for_region(&visible.region, true);
    const mesh_tile &tile = get_mesh_tiles()[2];
    ASSERT_EQ(tile.page, 17);
    EXPECT_EQ(tile.page_x, 128);
    EXPECT_EQ(tile.page_y, 128);
    // The offset turns a mesh cell into an atlas cell: the page starts at cell 128 / 8 = 16, the
    // tile at cell 28, and 1 skips the border cell. That makes -11, so cell 28 lands on atlas cell
    // 17.
    EXPECT_EQ(tile.u_off, 16 - 28 + 1);
    EXPECT_EQ(tile.v_off, 16 - 0 + 1);
    flush_tile_cache();
    EXPECT_EQ(tile.page, -1);
}

// ---- texels, on a loaded map

class tile_textures : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        ASSERT_TRUE(write_map(test::flat_map(1, 1)));
        ASSERT_TRUE(load());
        colors = get_submesh_color_map_base_address(0, true);
        shadows = get_submesh_shadow_map_base_address(0, true);
        ASSERT_TRUE(colors && shadows);
        // The submesh's maps are 256 by 256 texels. Since 256 * 7 wraps to 0 in a byte, the i /
        // 256 term is what makes one colour row differ from the next.
        for (int32_t i = 0; i < 65536; ++i) {
            colors[i] = byte(i * 7 + i / 256);
            shadows[i] = byte(i * 3 + 1);
        }
        initialize_cmap_shading_tables_for_new_map();
        initialize_tile_cache_for_new_map(false);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the map itself going last.
        dispose_tile_cache_from_old_map();
        dispose_cmap_shading_tables_from_old_map();
        mesh_fixture::TearDown();
    }
    // Borrowed from the loaded map, so the fixture does not free them.
    byte *colors = nullptr;
    byte *shadows = nullptr;
};

TEST_F(tile_textures, a_tile_reads_its_border_from_its_neighbours_and_zero_outside_the_mesh)
{
    const int16_t modes[] = {_cmap_texture_mode_16bit, _cmap_texture_mode_32bit, _cmap_texture_mode_32bit_unblended};
    // Tile (1, 0): cells 14..27, with border cells 13 and 28; the row above the mesh is outside.
    const mesh_tile &tile = get_mesh_tiles()[1];
    for (int16_t mode : modes) {
        // The row stride of 130 texels is wider than the 128 written, which catches code that
        // takes width for stride. The filler makes a border texel left unwritten differ from the
        // expected 0.
        std::vector<uint32_t> texels(128 * 130, 0xDEADBEEF);
        build_mesh_tile_texture(&tile, texels.data(), 130, mode);
        for (int32_t y = 0; y < 128; y += 5) {
            for (int32_t x = 0; x < 128; x += 3) {
                // Texel (0, 0) of the tile is the border's corner: cell 13 begins at mesh texel
                // 104, and the 8 border rows give my from -8 to -1, above the mesh.
                int32_t mx = 13 * 8 + x, my = y - 8;
                uint32_t expected = 0;
                if (my >= 0) {
                    int32_t at = my * 256 + mx;
                    expected = cmap_texel(mode, shadows[at], colors[at]);
                }
                // In 16-bit mode the stride counts 16-bit texels, two to each element of the
                // buffer.
                uint32_t got = mode == _cmap_texture_mode_16bit
                    ? reinterpret_cast<const uint16_t *>(texels.data())[y * 130 + x]
                    : texels[size_t(y * 130 + x)];
                ASSERT_EQ(got, expected) << mode << ": " << x << "," << y;
            }
        }
    }
    // The left edge's border column lies outside the mesh too.
    std::vector<uint32_t> texels(128 * 128, 0xDEADBEEF);
    build_mesh_tile_texture(&get_mesh_tiles()[0], texels.data(), 128, _cmap_texture_mode_32bit);
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(texels[size_t(y * 128 + x)], 0u) << x << "," << y;
    }
    // Texel (9, 9) is mesh texel (1, 1), past the border. It shows that the zeros above do not
    // come from an empty tile.
    EXPECT_NE(texels[size_t(9 * 128 + 9)], 0u);
}

TEST_F(tile_textures, the_texel_formulas_of_the_three_modes)
{
    // The unblended mode carries the shadow in the top byte and the colour's high bytes below.
    EXPECT_EQ(cmap_texel(_cmap_texture_mode_32bit_unblended, 0x80, 0) >> 24, 0x80u);
    const color_table *landscape = get_color_table(mesh_globals.header->landscape_collection_index);
    ASSERT_NE(landscape, nullptr);
    const rgb_color &c = landscape->colors[3];
    // Palette components are 16 bits wide and the texel takes their high bytes. Shadow 0 leaves
    // the top byte 0.
    EXPECT_EQ(cmap_texel(_cmap_texture_mode_32bit_unblended, 0, 3),
        uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8));
    // 16-bit texels step every four shadow levels.
    EXPECT_EQ(cmap_texel(_cmap_texture_mode_16bit, 200, 3), cmap_texel(_cmap_texture_mode_16bit, 203, 3));
    EXPECT_NE(cmap_texel(_cmap_texture_mode_32bit, 255, 3), cmap_texel(_cmap_texture_mode_32bit, 64, 3));
}

TEST_F(tile_textures, an_overlay_prints_into_the_tile_at_its_place)
{
    std::vector<uint32_t> plain(128 * 128), shadowed(128 * 128);
    // Works on a copy, so the overlay pointer set below does not stay behind in the cache's own
    // tile.
    mesh_tile tile = get_mesh_tiles()[0];
    build_mesh_tile_texture(&tile, plain.data(), 128, _cmap_texture_mode_32bit_unblended);
    std::vector<byte> pixels(4 * 4, 255);
    render_map_overlay overlay = {};
    // Cell 2 is 2 * 8 = 16 texels in, plus 8 for the border. Row 0 likewise lands on texel 8.
    overlay.x0 = 2 * WORLD_ONE; // cell 2, texel 24 of the working area
    overlay.y0 = 0;
    overlay.pixels = pixels.data();
    overlay.width = overlay.height = overlay.bytes_per_row = 4;
    overlay.density = 65535;
    overlay.mode = _overlay_light_map; // the fixture's shadows there lie below the shadow floor
    tile.light_map_overlays = &overlay;
    build_mesh_tile_texture(&tile, shadowed.data(), 128, _cmap_texture_mode_32bit_unblended);
    int32_t changed = 0;
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            bool differs = plain[size_t(y * 128 + x)] != shadowed[size_t(y * 128 + x)];
            if (differs) {
                ++changed;
                // The 4 by 4 print may touch one texel more on its far sides, hence 24 to 28
                // across and 8 to 12 down.
                EXPECT_TRUE(x >= 24 && x < 29 && y >= 8 && y < 13) << x << "," << y;
            }
            // The unblended mode keeps the shadow in the top byte, so an overlay of this kind must
            // leave the three colour bytes alone.
            EXPECT_EQ(plain[size_t(y * 128 + x)] & 0xFFFFFF, shadowed[size_t(y * 128 + x)] & 0xFFFFFF);
        }
    }
    // Without this, an overlay that printed nothing would pass the loop.
    EXPECT_GT(changed, 0);
}

TEST_F(tile_textures, a_volatile_chunk_converts_sixty_four_texels_square_into_its_place)
{
    std::vector<byte> vcolors(VOLATILE_MAP_BLOCK_SIZE), vshadows(VOLATILE_MAP_BLOCK_SIZE);
    for (size_t i = 0; i < vcolors.size(); ++i) vcolors[i] = byte(i * 5), vshadows[i] = byte(i / 3);
    // The blocks include a margin, and the maps' texel 0 lies VOLATILE_MAP_MARGIN bytes into each.
    test::scoped_volatile_maps maps(vcolors.data() + VOLATILE_MAP_MARGIN, vshadows.data() + VOLATILE_MAP_MARGIN);
    std::vector<uint32_t> out(100 * 70, 7);
    // Reads from texel (128, 64) of the maps and writes from (10, 3) with a stride of 100. Columns
    // 10 to 73 and rows 3 to 66 change; the 7s around them must survive.
    build_volatile_chunk_texture(out.data(), 10, 3, 100, 128, 64, _cmap_texture_mode_32bit);
    for (int32_t y = 0; y < 70; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            bool inside = x >= 10 && x < 74 && y >= 3 && y < 67;
            int32_t at = (64 + y - 3) * VOLATILE_MAP_WIDTH + 128 + x - 10;
            uint32_t expected = inside
                ? cmap_texel(_cmap_texture_mode_32bit, volatile_shadow_map[at], volatile_color_map[at])
                : 7;
            ASSERT_EQ(out[size_t(y * 100 + x)], expected) << x << "," << y;
        }
    }
}

TEST_F(tile_textures, a_subtexture_takes_only_the_texels_inside_the_volatile_maps)
{
    std::vector<byte> vcolors(VOLATILE_MAP_BLOCK_SIZE), vshadows(VOLATILE_MAP_BLOCK_SIZE);
    for (size_t i = 0; i < vcolors.size(); ++i) vcolors[i] = byte(i * 5 + 1), vshadows[i] = byte(i / 3);
    test::scoped_volatile_maps maps(vcolors.data() + VOLATILE_MAP_MARGIN, vshadows.data() + VOLATILE_MAP_MARGIN);
    volatile_maps_data saved = *get_volatile_maps();
    get_volatile_maps()->x0 = 0;
    get_volatile_maps()->y0 = 6;
    // Column 0 starts one cell left of the maps: texels below 8 stay untouched; row 1 starts at the maps' row 0.
    std::vector<byte> out(64 * 64, 0xAB);
    // The argument packs the row in the high byte and the column in the low one; true selects the
    // colour map.
    build_volatile_subtexture((1 << 8) | 0, out.data(), true);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            // Texels 8 to 59 each way come from the maps' texels 0 to 51; the rest keep the
            // filler.
            bool taken = x >= 8 && x < 60 && y >= 8 && y < 60;
            byte expected = taken ? volatile_color_map[(y - 8) * VOLATILE_MAP_WIDTH + x - 8] : byte(0xAB);
            ASSERT_EQ(out[size_t(y * 64 + x)], expected) << x << "," << y;
        }
    }
    *get_volatile_maps() = saved;
}

} // namespace
} // namespace vesk
