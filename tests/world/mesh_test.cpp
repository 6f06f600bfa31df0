// mesh_test.cpp: maps load from their tags, refuse corrupt data blocks, and answer the terrain queries under the
// version rules films rely on.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "content/string_list_writer.h"
#include "foundation/errors.h"
#include "game/new_game_data.h"
#include "render/render_maps.h"
#include "shell/game_states.h"
#include "shell/vesk.h"
#include "support/big_endian.h"
#include "support/mesh_fixture.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::mesh_fixture;

using test::get_be32;
using test::put_be16;
using test::put_be32;

// Where a part of the data block lies in the tag data.
size_t block_offset(const std::vector<byte> &data, size_t field)
{
    // Offsets in the header count from the end of the header, hence the added header size. The
    // argument is the position of the offset field within the header, as offsetof gives it, not
    // the offset's own value.
    return MESH_HEADER_SIZE + get_be32(data, field);
}

TEST_F(mesh_fixture, the_demo_map_loads_with_its_sizes_media_and_observer)
{
    ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    test::log_capture log;
    ASSERT_TRUE(load(DEMO_MAP_TAG)) << log.text();
    EXPECT_EQ(mesh_globals.mesh_width, 64);
    EXPECT_EQ(mesh_globals.mesh_height, 64);
    EXPECT_EQ(count_markers(_marker_team), 1);
    EXPECT_TRUE(get_mesh_header()->flags & _mesh_can_be_used_by_demo_flag);
    EXPECT_STREQ(get_string_from_list(get_mesh_header()->map_description_string_index, _map_name_string_index),
        DEMO_MAP_NAME);
    EXPECT_LT(mesh_globals.min_cell_height, 200);
    EXPECT_GT(mesh_globals.max_cell_height, 1000);
    // The pond: its centre is under media for the renderer and for the queries alike.
    world_point2d pond = {40 * WORLD_ONE + 100, 14 * WORLD_ONE + 300};
    // The two queries take different units. The first wants world units and the second texels of
    // 64 units, so the point (20580, 7468) becomes texel (321, 116).
    EXPECT_TRUE(get_mesh_reflectivity(&pond));
    EXPECT_TRUE(mesh_texture_pixel_is_media(pond.x >> 6, pond.y >> 6));
    world_point2d dry = {5 * WORLD_ONE, 5 * WORLD_ONE};
    EXPECT_FALSE(mesh_texture_pixel_is_media(dry.x >> 6, dry.y >> 6));
    EXPECT_EQ(log.text().find("assert"), std::string::npos) << log.text();
}

// A submesh is 32 cells on a side, so 3 by 2 submeshes make 96 by 64 cells. The tile counts are
// two per submesh plus one: 2 * 3 + 1 = 7 and 2 * 2 + 1 = 5.
TEST_F(mesh_fixture, map_sizes_come_from_the_submesh_counts)
{
    ASSERT_TRUE(write_map(test::flat_map(3, 2)));
    ASSERT_TRUE(load());
    EXPECT_EQ(mesh_globals.mesh_width, 96);
    EXPECT_EQ(mesh_globals.mesh_height, 64);
    EXPECT_EQ(mesh_globals.mesh_area, 96 * 64);
    EXPECT_EQ(mesh_globals.mesh_tile_width, 7);
    EXPECT_EQ(mesh_globals.mesh_tile_height, 5);
}

TEST_F(mesh_fixture, cells_outside_the_mesh_follow_the_rules_of_each_gameplay_version)
{
    struct row {
        int16_t submesh_height;
        int32_t version, x, y;
        int32_t expected_index;
    };
    const row rows[] = {
        {2, 1700, 70, 3, 3 * 64 + 3},      // column Y, not x
        {2, 1805, 70, 3, 3 * 64 + 63},     // both clamped
        {2, 1500, 70, 3, 262},             // the row-major index wraps into the next row
        {4, 1700, -1, 100, 63 * 64 + 100}, // row clamped beyond the width: the last row's start plus Y
        {2, 1500, -1, 1, 63},              // a negative column takes the previous row's last cell
        {2, 1500, 5, 64, 64 * 63 + 63},    // past the array: as 1511..1799, column Y clamped to the last row
        {2, 1805, -5, -5, 0}, {2, 1700, 10, 20, 20 * 64 + 10}, // inside, every version
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " (" << r.x << ", " << r.y << ")");
        // The map is 64 cells wide in all rows. The row with a submesh height of 4 makes it 128
        // cells high, so that y = 100 is a real row and the limit of 63, taken from the width,
        // becomes visible.
        ASSERT_TRUE(write_map(test::flat_map(2, r.submesh_height)));
        ASSERT_TRUE(load());
        current_gameplay_version = r.version;
        // The cell pointer is turned back into a row-major index, which shows where an outside
        // coordinate ended up. Index 262 is 4 * 64 + 6, so (70, 3) was answered with cell (6, 4).
        EXPECT_EQ(get_mesh_cell_index(get_mesh_cell(r.x, r.y)), r.expected_index);
    }
}

TEST_F(mesh_fixture, heights_interpolate_every_triangle_of_a_plane_exactly)
{
    content_map map = test::flat_map(1, 1);
    for (int32_t y = 0; y < 32; ++y) {
        // A cell is 512 units wide, so a slope of 8 per cell in x and 4 in y gives the height (8 *
        // x + 4 * y) >> 9 in world units. Since the surface is a plane, the answer must not depend
        // on which triangle holds the point.
        for (int32_t x = 0; x < 32; ++x) map.heights[size_t(y * 32 + x)] = int16_t(8 * x + 4 * y);
    }
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    // (cell x, cell y, fx, fy): all four triangles and both diagonals.
    const int32_t points[][4] = {{2, 2, 100, 300}, {2, 2, 300, 100}, {2, 2, 256, 256}, {3, 2, 100, 100},
        {3, 2, 400, 400}, {3, 2, 256, 256}, {10, 7, 0, 511}, {10, 7, 511, 0}};
    for (const auto &p : points) {
        world_point2d point = {p[0] * WORLD_ONE + p[2], p[1] * WORLD_ONE + p[3]};
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        for (int16_t kind : {_true_height, _land_height}) {
            // For the first point, x = 1124 and y = 1324, so the sum is 8992 + 5296 = 14288, and
            // the shift cuts 27.9 down to 27. The map has no media, so both kinds of height must
            // agree.
            EXPECT_EQ(get_mesh_height(&point, kind), (8 * point.x + 4 * point.y) >> 9);
        }
    }
}

TEST_F(mesh_fixture, triangles_terrain_and_media_of_a_point)
{
    content_map map = test::flat_map(1, 1, 100);
    map.terrain.assign(32 * 32, 0x66);
    map.media_triangles.assign(32 * 32, 0);
    map.media_heights.assign(32 * 32, 150);
    // One byte carries the terrain of both triangles of a cell, and 0x66 is grass in both.
    map.terrain[0] = 0x7A;                                   // cell (0, 0): first triangle desert, second snow
    map.media_triangles[1] = _content_second_triangle_media; // cell (1, 0), odd
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    struct row {
        world_distance x, y;
        int16_t triangle, terrain;
        bool media;
    };
    // Even cells use triangles 0 and 1, odd cells 2 and 3. A point exactly on the diagonal belongs
    // to the second triangle in both sorts of cell, which is why (512 + 256, 256) finds the media
    // that (512 + 100, 100) does not.
    const row rows[] = {
        {100, 300, 0, _terrain_desert, false}, {300, 100, 1, _terrain_snow, false},
        {256, 256, 1, _terrain_snow, false}, // on an even cell's diagonal
        {512 + 100, 100, 2, _terrain_grass, false},
        {512 + 256, 256, 3, _terrain_grass, true}, // on an odd cell's diagonal
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        world_point2d point = {r.x, r.y};
        EXPECT_EQ(get_mesh_triangle_index(r.x, r.y), r.triangle);
        EXPECT_EQ(get_mesh_terrain_type(&point), r.terrain);
        EXPECT_EQ(get_mesh_reflectivity(&point), r.media);
    }
    // The surface takes the media height where a corner's cell is media, the ground everywhere else.
    world_point2d corner = {WORLD_ONE, 0};
    // The point is exactly vertex (1, 0), so no neighbour's height is blended in. The second
    // triangle of its cell is media, which makes 150 the surface and leaves 100 as the ground
    // below.
    EXPECT_EQ(get_mesh_height(&corner, _true_height), 150);
    EXPECT_EQ(get_mesh_height(&corner, _land_height), 100);
    EXPECT_EQ(get_mesh_height(&corner, _media_height), 150);

    // The reset must replace the 0x7A set by hand in cell (0, 0) with grass, yet keep the media
    // bit of cell (1, 0), which shares the flags word with the terrain.
    reset_mesh_terrain_types(0, 0, 2, 1);
    EXPECT_EQ(get_mesh_cell(0, 0)->flags & CELL_TERRAIN_MASK, 0x66);
    EXPECT_TRUE(get_mesh_cell(1, 0)->flags & _mesh_cell_triangle1_is_media_flag);

    // The flag is set after loading and the cell's own heights of 100 and 150 stay as they were,
    // so the special height comes from the flag alone.
    get_mesh_cell(5, 5)->flags |= _mesh_cell_is_not_rendered_flag;
    world_point2d hidden = {5 * WORLD_ONE + 10, 5 * WORLD_ONE + 10};
    for (int16_t kind : {_true_height, _land_height, _media_height}) {
        EXPECT_EQ(get_mesh_height(&hidden, kind), NONRENDERED_CELL_HEIGHT);
    }
}

TEST_F(mesh_fixture, the_precalculated_normals_form_rings_from_straight_up)
{
    ASSERT_TRUE(initialize_precalculated_normals());
    std::vector<int> rings;
    int16_t last_k = 0;
    for (int16_t i = 0; i < NUMBER_OF_PRECALCULATED_NORMALS; ++i) {
        const precalculated_normal_data *entry = get_precalculated_normal(i);
        // Entries of one ring are neighbours in the table and share k, so a change of k opens a
        // new count. The test for i == 0 guarantees a first entry, without which rings.back()
        // would be called on an empty vector.
        if (i == 0 || entry->normal.k != last_k) rings.push_back(0);
        rings.back() += 1;
        last_k = entry->normal.k;
    }
    // The ring sizes add up to 256, the size of the table.
    EXPECT_EQ(rings, (std::vector<int>{1, 7, 13, 19, 25, 30, 36, 41, 45, 39}));
    const precalculated_normal_data *up = get_precalculated_normal(0), *first = get_precalculated_normal(1);
    // Normals have a length of 16384, and the elevation is the angle from straight up with 65536
    // to the full circle. The first tilted entry, (1706, 0, 16295), leans by about 5.98 degrees,
    // and 5.98 / 360 * 65536 is about 1088.
    EXPECT_EQ((std::vector<int>{up->normal.i, up->normal.j, up->normal.k, up->direction, up->elevation}),
        (std::vector<int>{0, 0, 16384, 16384, 0}));
    EXPECT_EQ((std::vector<int>{first->normal.i, first->normal.j, first->normal.k, first->direction, first->elevation}),
        (std::vector<int>{1706, 0, 16295, 0, 1088}));
}

TEST_F(mesh_fixture, flat_ground_has_the_upright_normal_and_a_slope_leans_away_from_its_rise)
{
    content_map map = test::flat_map(1, 1);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) map.heights[size_t(y * 32 + x)] = int16_t(x < 16 ? 0 : 200 * (x - 16));
    }
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    world_point2d flat = {3 * WORLD_ONE + 100, 3 * WORLD_ONE + 300};
    EXPECT_EQ(get_mesh_normal(&flat)->k, 16384);
    world_point2d slope = {20 * WORLD_ONE + 100, 3 * WORLD_ONE + 300};
    const world_vector3d *normal = get_mesh_normal(&slope);
    EXPECT_LT(normal->i, 0); // rising eastward: the normal leans west, as near as the table allows
    // The ground does not change along y, so the exact normal would have a j of 0. The table
    // offers a limited set of directions, hence a sideways part of up to half of i is accepted.
    EXPECT_GT(-normal->i, 2 * abs(normal->j));
    // The stored words are what the engine computes from the heights.
    uint16_t stored = get_mesh_cell(20, 3)->normal;
    precalculate_cell_normals(20, 3);
    EXPECT_EQ(get_mesh_cell(20, 3)->normal, stored);
}

TEST_F(mesh_fixture, vertex_flags_mark_corners_that_touch_media)
{
    content_map map = test::flat_map(1, 1);
    map.media_triangles.assign(32 * 32, 0);
    map.media_triangles[5 * 32 + 5] = _content_first_triangle_media | _content_second_triangle_media;
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    // The four corners of cell (5, 5) are those of cells (5, 5), (6, 5), (5, 6) and (6, 6).
    for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {5, 6}, {6, 6}}) {
        // The vertex flags in a cell describe the vertex at that cell's own coordinates. Cell (6,
        // 6) is therefore marked although its triangles are dry, while (4, 5), whose vertex is not
        // a corner of the media cell, stays unmarked.
        EXPECT_TRUE(get_mesh_cell(x, y)->flags & _mesh_vertex_is_media_flag) << x << ", " << y;
        EXPECT_FALSE(get_mesh_cell(x, y)->flags & _mesh_vertex_is_animated_media_flag);
    }
    EXPECT_FALSE(get_mesh_cell(4, 5)->flags & _mesh_vertex_is_media_flag);
    EXPECT_FALSE(get_mesh_cell(7, 7)->flags & _mesh_vertex_is_media_flag);
}

TEST_F(mesh_fixture, an_old_header_gains_the_defaults_of_each_later_version)
{
    content_map map = test::flat_map(1, 1);
    map.version = 6;
    // The values planted here differ from the defaults expected below, so a field that the upgrade
    // leaves alone shows up as a failure.
    map.header.dark_fraction = 1;
    map.header.light_color = {1, 2, 3, 77};
    map.header.connector_tag = make_tag("xxxx");
    map.header.hints_string_list_tag = make_tag("yyyy");
    map.header.fog_density = 5.0f;
    strlcpy(map.header.cutscene_names[1], "old movie", 64);
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    const mesh_header *header = get_mesh_header();
    EXPECT_EQ(header->dark_fraction, 230);
    EXPECT_EQ(header->dark_color.blue, 3932);
    EXPECT_EQ(header->transition_point, 62259);
    EXPECT_EQ(header->light_fraction, 25);
    // The upgrade replaces the three colour components but keeps the flags, so the planted 77 must
    // survive.
    EXPECT_EQ((std::vector<int>{header->light_color.red, header->light_color.green, header->light_color.blue,
                  header->light_color.flags}),
        (std::vector<int>{65535, 41287, 0, 77}));
    EXPECT_EQ(header->connector_tag, tag(NONE));
    EXPECT_EQ(header->connector_type, NONE);
    EXPECT_EQ(header->cutscene_names[1][0], 0);
    EXPECT_EQ(header->hints_string_list_tag, tag(NONE));
    EXPECT_EQ((std::vector<int>{header->fog_color.red, header->fog_color.green, header->fog_color.blue,
                  header->fog_color.flags}),
        (std::vector<int>{65535, 65535, 65535, 0}));
    EXPECT_EQ(header->fog_density, 0.0f);

    map.version = 4;
    ASSERT_TRUE(write_map(map));
    EXPECT_FALSE(load());
}

TEST_F(mesh_fixture, texts_of_a_header_are_terminated_on_every_read)
{
    content_map map = test::flat_map(1, 1);
    // Filling the whole array also overwrites the place of the terminator. The expected lengths
    // are one less than the array sizes, which holds only if the reader puts a zero in the last
    // byte.
    memset(map.header.plugin_name, 'p', sizeof(map.header.plugin_name));
    memset(map.header.cutscene_names, 'c', sizeof(map.header.cutscene_names));
    ASSERT_TRUE(write_map(map));
    mesh_header raw;
    ASSERT_TRUE(read_mesh_header(test::TEST_MAP_TAG, &raw));
    EXPECT_EQ(strlen(raw.plugin_name), size_t(MESH_PLUGIN_NAME_LENGTH));
    EXPECT_EQ(strlen(raw.cutscene_names[2]), size_t(MESH_CUTSCENE_NAME_LENGTH));
    // Loading is a second way to the same texts, so the limits are checked again on the header
    // that the loaded map keeps.
    ASSERT_TRUE(load());
    EXPECT_EQ(strlen(get_mesh_header()->plugin_name), size_t(MESH_PLUGIN_NAME_LENGTH));
    EXPECT_EQ(strlen(get_mesh_header()->cutscene_names[0]), size_t(MESH_CUTSCENE_NAME_LENGTH));
}

// One row per check of the data block; each is refused with "Data Corrupted" and leaves nothing loaded.
TEST_F(mesh_fixture, a_corrupt_data_block_is_refused_and_nothing_stays_allocated)
{
    // The map gets a marker with its palette entry, a connector and a media triangle, so that the
    // parts which the rows damage are present in the data.
    content_map map = test::flat_map(1, 1);
    map.palette.push_back(content_palette_entry(_marker_team, tag(NONE)));
    map.markers.push_back(content_marker(_marker_team, 0, {100, 100, 0}));
    map.connectors.push_back({{1, 2}, 2});
    map.media_triangles.assign(32 * 32, 0);
    map.media_triangles[40] = _content_first_triangle_media;
    const std::vector<byte> good = build_mesh_tag_data(map);
    struct row {
        const char *what;
        std::function<void(std::vector<byte> &)> corrupt;
    };
    // Each row spoils one thing in a copy of the good data. Values just past a limit are used
    // where possible, such as a count of 2 where one entry is stored. A size of 0x7FFFFFFF would
    // overflow a signed 32-bit sum once an offset is added to it.
    const row rows[] = {
        {"block past the tag",
            [&](auto &d) {
                put_be32(d, offsetof(mesh_header, data_size), get_be32(d, offsetof(mesh_header, data_size)) + 1);
            }},
        {"block offset negative", [&](auto &d) { put_be32(d, offsetof(mesh_header, data_offset), uint32_t(-4)); }},
        {"block size wrapping", [&](auto &d) { put_be32(d, offsetof(mesh_header, data_size), 0x7FFFFFFF); }},
        {"mesh size not the cells'",
            [&](auto &d) { put_be32(d, offsetof(mesh_header, mesh_size), 32 * 32 * 12 - 12); }},
        {"cells past the block",
            [&](auto &d) {
                // This leaves 100 bytes between the start of the cells and the end of the block,
                // while the cells need 32 * 32 * 12 = 12288.
                put_be32(d, offsetof(mesh_header, mesh_offset), get_be32(d, offsetof(mesh_header, data_size)) - 100);
            }},
        {"submesh width 0", [&](auto &d) { put_be16(d, offsetof(mesh_header, submesh_width), 0); }},
        {"submesh height 9", [&](auto &d) { put_be16(d, offsetof(mesh_header, submesh_height), 9); }},
        {"markers beyond their size", [&](auto &d) { put_be32(d, offsetof(mesh_header, marker_count), 2); }},
        {"marker count negative", [&](auto &d) { put_be32(d, offsetof(mesh_header, marker_count), uint32_t(-1)); }},
        {"palette beyond its size", [&](auto &d) { put_be32(d, offsetof(mesh_header, marker_palette_entries), 2); }},
        {"marker type 12",
            [&](auto &d) { put_be16(d, block_offset(d, offsetof(mesh_header, markers_offset)) + 4, 12); }},
        {"marker type negative",
            [&](auto &d) { put_be16(d, block_offset(d, offsetof(mesh_header, markers_offset)) + 4, 0xFFFF); }},
        {"LOD words of another size",
            [&](auto &d) { put_be32(d, offsetof(mesh_header, mesh_LOD_data_size), 2 * 16 * 16 - 2); }},
        {"coverage row not increasing",
            [&](auto &d) { put_be16(d, block_offset(d, offsetof(mesh_header, media_coverage_region_offset)) + 2, 0); }},
        {"coverage region short of its rows",
            [&](auto &d) { put_be32(d, offsetof(mesh_header, media_coverage_region_size), 20); }},
        {"coverage entry beyond the width",
            [&](auto &d) { put_be16(d, block_offset(d, offsetof(mesh_header, media_coverage_region_offset)), 257); }},
        {"coverage size odd",
            [&](auto &d) {
                // The region is made of 16-bit words, so taking one byte off its even size leaves
                // half a word at the end.
                put_be32(d, offsetof(mesh_header, media_coverage_region_size),
                    get_be32(d, offsetof(mesh_header, media_coverage_region_size)) - 1);
            }},
        {"connectors beyond their size", [&](auto &d) { put_be32(d, offsetof(mesh_header, connector_count), 2); }},
        {"saved connector count 32",
            [&](auto &d) { put_be16(d, block_offset(d, offsetof(mesh_header, connectors_offset)) + 62, 32); }},
        {"map actions past the block",
            [&](auto &d) { put_be32(d, offsetof(mesh_header, map_actions_offset), 0x7FFFFFF0); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<byte> data = good;
        r.corrupt(data);
        test::log_capture log;
        ASSERT_TRUE(write_mesh_data(data, map)) << log.text();
        // The error state is cleared after writing, so the code checked below belongs to the load.
        reset_error_state();
        EXPECT_FALSE(load());
        EXPECT_EQ(pending_error_code(), _error_data_corrupted);
        EXPECT_EQ(mesh_globals.mesh_cells, nullptr);
        EXPECT_EQ(mesh_globals.data, nullptr);
    }
    // The undamaged data must load after all the refusals. This shows that the damage caused them
    // and that a refused load does not stop a later one.
    ASSERT_TRUE(write_mesh_data(good, map));
    reset_error_state();
    EXPECT_TRUE(load());
    EXPECT_EQ(pending_error_code(), _error_none);
}

TEST_F(mesh_fixture, stains_draw_once_from_the_synchronised_generator_and_blood_only_from_the_local_one)
{
    ASSERT_TRUE(write_map(test::flat_map(1, 1)));
    ASSERT_TRUE(load());
    world_point2d point = {1000, 2000};
    set_random_seed(1234);
    stain_mesh(get_mesh_header()->landscape_collection_index, 0, &point);
    uint32_t after_stain = get_random_seed();
    // Replaying the same seed with a single vesk_random call must end at the same state, which
    // fixes the number of draws made by stain_mesh at one. Another count would change what later
    // synchronised draws return.
    set_random_seed(1234);
    vesk_random();
    EXPECT_EQ(get_random_seed(), after_stain);

    set_random_seed(99);
    byte *color_map = get_submesh_color_map_base_address(0, true);
    ASSERT_NE(color_map, nullptr);
    // A texel covers 64 world units and a row of the colour map holds 256 texels, so the point
    // (1000, 2000) is texel 31 * 256 + 15 = 7951.
    int32_t texel = (2000 >> 6) * 256 + (1000 >> 6);
    bloody_mesh(&point);
    local_stain_mesh(1, 1, &point);
    // The local stain is applied to the same point after the blood, so the blood colour also has
    // to outlast it.
    EXPECT_EQ(color_map[texel], LANDSCAPE_BLOOD_COLOR);
    EXPECT_EQ(get_random_seed(), 99u);
}

TEST_F(mesh_fixture, the_stained_map_is_written_only_into_an_existing_folder)
{
    ASSERT_TRUE(write_map(test::flat_map(2, 1)));
    ASSERT_TRUE(load());
    // The first unload runs without the folder and must not create it. The map then has to be
    // loaded again, because the second unload needs stained colour maps to write.
    unload();
    EXPECT_FALSE(test::file_exists("stained_maps"));

    ASSERT_TRUE(std::filesystem::create_directory("stained_maps"));
    ASSERT_TRUE(load());
    // A pattern that tells every texel of both colour maps apart from its neighbours and its mirror image.
    for (int32_t k = 0; k < 2; ++k) {
        byte *color_map = get_submesh_color_map_base_address(int16_t(k), true);
        ASSERT_NE(color_map, nullptr);
        for (int32_t texel = 0; texel < 256 * 256; ++texel)
            color_map[texel] = byte((texel % 256) + 3 * (texel / 256) + 17 * k);
    }
    test::log_capture log;
    unload();
    std::vector<std::string> files = test::list_folder("stained_maps");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("stained map- ", 0), 0u) << files[0];
    std::string bmp = test::read_file("stained_maps/" + files[0]);
    const size_t width = 512, height = 256;
    // The file is 54 bytes of headers, a palette of 256 entries of 4 bytes, and one byte for each
    // pixel. Rows of 512 bytes are already a multiple of 4, so the format adds no padding.
    ASSERT_EQ(bmp.size(), 54 + 1024 + width * height);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Characters go through byte before they are widened, since a signed char of 0x80 or more
    // would otherwise spread its sign over the upper bits.
    auto le32 = [&](size_t at) {
        return uint32_t(byte(bmp[at])) | uint32_t(byte(bmp[at + 1])) << 8 | uint32_t(byte(bmp[at + 2])) << 16
            | uint32_t(byte(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(le32(10), 1078u);
    EXPECT_EQ(le32(18), width);
    // A negative height in a bitmap header means that the rows are stored from the top down, which
    // is why the loop below reads row y at y * width.
    EXPECT_EQ(int32_t(le32(22)), -int32_t(height));
    EXPECT_NE(log.text().find("Stained colormap saved to stained_maps/" + files[0]), std::string::npos) << log.text();
    // Submesh 0 then 1 from the left, each row reversed across the whole picture.
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // The first pixel of a row, x = 0, comes from column 511. That is texel 255 of submesh
            // 1, so byte(255 + 3 * y + 17) is expected there.
            size_t column = width - 1 - x;
            byte expected = byte(column % 256 + 3 * y + 17 * (column / 256));
            ASSERT_EQ(byte(bmp[1078 + y * width + x]), expected) << x << "," << y;
        }
    }
}

// In a single-player game the map may name the first three players; a NONE list, like 0, names nobody.
TEST_F(mesh_fixture, a_single_player_map_names_the_first_three_players_of_the_pending_game)
{
    // The test changes the type of the global game, so the whole structure is copied here and put
    // back at the end.
    game_data saved = game_;
    new_game_data *pending = get_new_game_data();
    for (file_tag names : {make_tag("tnam"), tag(NONE)}) {
        SCOPED_TRACE(names);
        // The names are reset on each pass, because the first pass renames players and the second
        // must find them unnamed to show that nothing was written.
        for (int i = 0; i < 4; ++i)
            strlcpy(pending->players[i].appearance.name, "unnamed", MAXIMUM_PLAYER_NAME_LENGTH + 1);
        content_map map = test::flat_map(1, 1);
        map.header.team_names_override_string_list_tag = names;
        // The string list is written in both passes, so the header's tag alone decides whether
        // names are taken. It holds four names, and the fourth player must still stay unnamed.
        ASSERT_TRUE(
            write_map(map, {make_string_list_tag(make_tag("tnam"), "team names", {"Red", "Blue", "Gold", "Grey"})}));
        // The type must be set before the load, since it is the load that copies the names into
        // the pending game.
        game_.type = _game_type_local;
        ASSERT_TRUE(load());
        bool named = names != tag(NONE);
        EXPECT_STREQ(pending->players[0].appearance.name, named ? "Red" : "unnamed");
        EXPECT_STREQ(pending->players[2].appearance.name, named ? "Gold" : "unnamed");
        EXPECT_STREQ(pending->players[3].appearance.name, "unnamed");
    }
    game_ = saved;
}

// Editing the terrain: new heights, then the region post-processed, give the normals a map built with those heights
// carries, and the region's object and model lists are emptied.
TEST_F(mesh_fixture, a_postprocessed_region_matches_a_map_built_with_its_heights)
{
    content_map sloped = test::flat_map(1, 1);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x)
            sloped.heights[size_t(y * 32 + x)] = int16_t(x >= 8 && x < 16 ? 90 * (x - 8) + 30 * y : 0);
    }
    ASSERT_TRUE(write_map(sloped));
    ASSERT_TRUE(load());
    std::vector<uint16_t> expected;
    for (int32_t i = 0; i < 32 * 32; ++i) expected.push_back(mesh_globals.mesh_cells[i].normal);
    // Guards against an empty comparison: if slope and flat shared one normal, the edited map
    // could match without being processed at all.
    ASSERT_NE(expected[5 * 32 + 10], expected[5 * 32 + 2]); // the slope leans, the flat does not

    ASSERT_TRUE(write_map(test::flat_map(1, 1)));
    ASSERT_TRUE(load());
    // These indices stand for no real object or model; they are there to show that the region's
    // lists are cleared.
    get_mesh_cell(10, 10)->first_object_index = 7;
    get_mesh_cell(10, 10)->model_index = 3;
    // Writing the heights does not touch the normals, which still describe flat ground until
    // postprocess_mesh recomputes them over the whole map.
    for (int32_t i = 0; i < 32 * 32; ++i) mesh_globals.mesh_cells[i].height = sloped.heights[size_t(i)];
    postprocess_mesh(0, 0, 32, 32);
    std::vector<uint16_t> edited;
    for (int32_t i = 0; i < 32 * 32; ++i) edited.push_back(mesh_globals.mesh_cells[i].normal);
    EXPECT_EQ(edited, expected);
    EXPECT_EQ(get_mesh_cell(10, 10)->first_object_index, NONE);
    EXPECT_EQ(get_mesh_cell(10, 10)->model_index, NONE);
}

} // namespace
} // namespace vesk
