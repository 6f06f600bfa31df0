// mesh_walks_test.cpp: the cells a line crosses, the segment against the terrain, and the level-of-detail words.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/mesh_fixture.h"
#include "world/mesh_walks.h"

namespace vesk {
namespace {

using cells = std::vector<std::pair<int32_t, int32_t>>;

// The visitor gets its list through user_data and appends, so comparing the list afterwards checks
// the order of the visits as well as their cells. Returning 0 lets the walk go on; a nonzero value
// would end it.
int32_t collect(void *user_data, int32_t x, int32_t y)
{
    static_cast<cells *>(user_data)->push_back({x, y});
    return 0;
}

TEST(cell_walks, dda_and_traverse2d_visit_their_lines)
{
    struct row {
        bool four_connected;
        int32_t x0, y0, x1, y1;
        cells expected;
    };
    // DDA takes one step per cell of the longer axis and does not round the other axis to the
    // nearest cell: from (0, 0) to (3, 1) the line is at y 2/3 in column 2, yet the cell is (2,
    // 0). The row towards (-1, -3) shows the same cut towards zero on the negative side.
    // traverse2d changes one coordinate per step, so (0, 0) to (-2, 1) takes 2 + 1 steps and
    // visits 4 cells. A line of no length still visits its one cell.
    const row rows[] = {
        {false, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}}, {false, 2, 2, 2, 2, {{2, 2}}},
        {false, 0, 0, -1, -3, {{0, 0}, {0, -1}, {0, -2}, {-1, -3}}}, {true, 0, 0, 1, 1, {{0, 0}, {1, 0}, {1, 1}}},
        {true, 5, 5, 5, 5, {{5, 5}}}, {true, 0, 0, -2, 1, {{0, 0}, {-1, 0}, {-2, 0}, {-2, 1}}}, // ties step in x
    };
    for (const row &r : rows) {
        cells visited;
        if (r.four_connected) {
            traverse2d(r.x0, r.y0, r.x1, r.y1, &visited, collect);
        } else {
            DDA(r.x0, r.y0, r.x1, r.y1, &visited, collect);
        }
        EXPECT_EQ(visited, r.expected) << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
}

TEST(cell_walks, a_visitor_stops_the_walk_with_its_result)
{
    int32_t count = 0;
    // The lambda captures nothing, so it converts to the plain function pointer the walk takes,
    // and the count has to travel through user_data.
    auto stop_at_third = [](void *user_data, int32_t, int32_t) -> int32_t {
        return ++*static_cast<int32_t *>(user_data) == 3 ? 42 : 0;
    };
    // The line has 11 cells. The third call answers 42, which must come back unchanged, and a
    // count of 3 shows that no cell was visited after it.
    EXPECT_EQ(DDA(0, 0, 10, 0, &count, stop_at_third), 42);
    EXPECT_EQ(count, 3);
}

TEST(cell_walks, the_grid_iterator_starts_at_the_first_cell_inside_its_bounds)
{
    grid_iterator_2d walk;
    // The last four arguments are the lowest x and y and the highest x and y, in cells. Here x
    // would run from 5 to 4, so the bounds hold no cell.
    EXPECT_FALSE(grid_traverse_2d_init_generic(&walk, true, 9, 0, 0, 100, 100, 5, 5, 4, 10));
    // Wholly outside the bounds.
    EXPECT_FALSE(grid_traverse_2d_init_generic(&walk, true, 9, 0, 0, 1000, 0, 5, 5, 10, 10));
    // With a shift of 9 a cell is 512 units. The start x is -1526, which is cell -3, and the end
    // is cell 4: 8 cells in all, of which the three at -3, -2 and -1 lie before the bounds and are
    // skipped.
    ASSERT_TRUE(grid_traverse_2d_init_generic(&walk, true, 9, -3 * 512 + 10, 256, 4 * 512, 256, 0, 0, 10, 10));
    EXPECT_EQ(walk.v[0], 0);
    EXPECT_EQ(walk.v[1], 0);
    EXPECT_EQ(walk.n, 5); // cells 0 .. 4 remain
}

// The cells the obstruction walk checks, in order.
std::vector<std::pair<int16_t, int16_t>> checked_cells;
// This callback has no user_data, so the cells go to a variable outside it, which must be cleared
// before each walk. Answering false for each cell lets the walk reach its end and return false
// itself.
bool record_cell(int16_t x, int16_t y, const world_point3d *, const world_point3d *)
{
    checked_cells.push_back({x, y});
    return false;
}

TEST(cell_walks, the_obstruction_walk_checks_the_start_cell_first_and_every_cell_of_the_line)
{
    struct row {
        world_point3d p0, p1;
        std::vector<std::pair<int16_t, int16_t>> expected;
    };
    // In the last row y is 256 + (x - 256) / 2. It reaches 512 at x 768, inside column 1, and 1024
    // at x 1792, inside column 3. That is why (1, 1) comes before (2, 1) and (3, 2) before (4, 2):
    // a change of row is checked in the column being left.
    const row rows[] = {
        {{100, 100, 0}, {400, 300, 0}, {{0, 0}}},
        {{100, 100, 0}, {3 * 512 + 10, 100, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{100, 2 * 512 + 10, 0}, {100, 100, 0}, {{0, 2}, {0, 1}, {0, 0}}},
        // Slope 0.5: the row changes at the crossings into columns 2 and 4.
        {{256, 256, 0}, {4 * 512 + 256, 2 * 512 + 256, 0}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 2}}},
    };
    for (const row &r : rows) {
        checked_cells.clear();
        EXPECT_FALSE(obstruction_in_cells_crossed_by_segment(&r.p0, &r.p1, record_cell));
        EXPECT_EQ(checked_cells, r.expected);
    }
}

// The minor delta is cut to 16 bits before the slope is taken: up to 32767 units the walk keeps its line (32 cells
// over 64, slope 128 exactly), past it the slope turns. 100 cells north over 200 east: dy 51200 is -14336 as 16 bits, slope -35 in 8.8, base 291, so at
// column 200 the row is (291 + ((200 * 512 * -35) >> 8)) >> 9 = -27. The y-major walk is the same with the axes
// exchanged.
TEST(cell_walks, a_long_obstruction_walk_takes_its_minor_delta_in_16_bits)
{
    struct row {
        const char *what;
        world_point3d p1;
        std::pair<int16_t, int16_t> last;
    };
    // By the same formula the first row has slope 128 and base 256 - 128 = 128, so at column 64
    // its row is (128 + 16384) >> 9 = 32, the true end of the line.
    const row rows[] = {
        {"x-major, minor delta 32 cells", {64 * 512 + 256, 32 * 512 + 256, 0}, {64, 32}},
        {"x-major, minor delta 100 cells", {200 * 512 + 256, 100 * 512 + 256, 0}, {200, -27}},
        {"y-major, minor delta 32 cells", {32 * 512 + 256, 64 * 512 + 256, 0}, {32, 64}},
        {"y-major, minor delta 100 cells", {100 * 512 + 256, 200 * 512 + 256, 0}, {-27, 200}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        world_point3d p0 = {256, 256, 0};
        checked_cells.clear();
        obstruction_in_cells_crossed_by_segment(&p0, &r.p1, record_cell);
        // back() on an empty vector is undefined, so the test has to stop here if no cell was
        // checked.
        ASSERT_FALSE(checked_cells.empty());
        EXPECT_EQ(checked_cells.back(), r.last);
    }
}

using test::mesh_fixture;

TEST_F(mesh_fixture, segments_meet_the_terrain_only_where_they_cross_it)
{
    ASSERT_TRUE(write_map(test::flat_map(1, 1, 1000)));
    ASSERT_TRUE(load());
    struct row {
        const char *what;
        world_point3d p0, p1;
        bool hit;
    };
    // A point on the surface counts as lying under it. Starting at z 1000 and rising changes sides
    // and is a hit at the very start; starting there and falling stays on the same side and is
    // none.
    const row rows[] = {
        {"above to above", {1000, 1000, 1500}, {9000, 7000, 1200}, false},
        {"down through", {1000, 1000, 1500}, {9000, 7000, 500}, true},
        {"up through", {9000, 7000, 500}, {1000, 1000, 1500}, true},
        {"down through, one cell", {1000, 1000, 1500}, {1010, 1020, 500}, true},
        {"from the surface up", {3000, 3000, 1000}, {3100, 3300, 1400}, true},
        {"from the surface down", {3000, 3000, 1000}, {3100, 3300, 600}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        world_point3d point = {};
        rational t = {};
        const world_vector3d *normal = nullptr;
        EXPECT_EQ(mesh_segment_intersection(&r.p0, &r.p1, &point, &normal, &t), r.hit);
        // The point, the normal and t are looked at only after a hit.
        if (!r.hit) continue;
        EXPECT_GE(t.n, 0);
        EXPECT_LT(t.n, t.d);
        EXPECT_EQ(point.z, 1001); // the surface, one unit up
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(normal->k, 16384);
    }
    world_point3d p0 = {3000, 3000, 1000}, p1 = {3100, 3300, 1400};
    rational t = {};
    // The point and the normal may be left out by passing null; the hit and t are still reported.
    ASSERT_TRUE(mesh_segment_intersection(&p0, &p1, nullptr, nullptr, &t));
    EXPECT_EQ(t.n, 0);
    // The crossing of a straight drop lies under its start.
    world_point3d top = {5000, 6000, 3000}, bottom = {5000, 6000, -3000}, point = {};
    ASSERT_TRUE(mesh_segment_intersection(&top, &bottom, &point, nullptr, nullptr));
    EXPECT_EQ(point.x, 5000);
    EXPECT_EQ(point.y, 6000);
}

TEST_F(mesh_fixture, level_of_detail_words_recomputed_are_the_stored_ones)
{
    content_map map = test::flat_map(2, 2);
    for (int32_t y = 0; y < 64; ++y) {
        // The heights run from 0 to 720 in uneven steps, for example (1 + 6) * 20 = 140 at (1, 2),
        // so the comparison covers more than flat blocks.
        for (int32_t x = 0; x < 64; ++x) map.heights[size_t(y * 64 + x)] = int16_t(((x * x + 3 * y) % 37) * 20);
    }
    map.media_triangles.assign(64 * 64, 0);
    map.media_triangles[10 * 64 + 10] = _content_first_triangle_media | _content_second_triangle_media;
    ASSERT_TRUE(write_map(map));
    ASSERT_TRUE(load());
    ASSERT_NE(mesh_globals.mesh_LOD_data, nullptr);
    // The words are copied out because the recalculation writes over them in place. The second
    // pass then shows that the result does not depend on what the words held before.
    std::vector<uint16_t> stored(mesh_globals.mesh_LOD_data, mesh_globals.mesh_LOD_data + 32 * 32);
    recalculate_LOD_for_cell_region(0, 0, 63, 63);
    std::vector<uint16_t> once(mesh_globals.mesh_LOD_data, mesh_globals.mesh_LOD_data + 32 * 32);
    recalculate_LOD_for_cell_region(0, 0, 63, 63);
    std::vector<uint16_t> twice(mesh_globals.mesh_LOD_data, mesh_globals.mesh_LOD_data + 32 * 32);
    EXPECT_EQ(once, stored);
    EXPECT_EQ(twice, once);
    // Block (5, 5) holds the media cell (10, 10) as c00: both its triangles, and the edges it touches.
    uint16_t word = mesh_globals.mesh_LOD_data[5 * 32 + 5];
    EXPECT_TRUE(word & (1u << 15));
    EXPECT_TRUE(word & (1u << 8));
    EXPECT_TRUE(word & 1);
    EXPECT_TRUE(word & 8);
}

TEST_F(mesh_fixture, a_flat_block_needs_no_detail_until_forced_and_its_neighbours_follow)
{
    ASSERT_TRUE(write_map(test::flat_map(1, 1)));
    ASSERT_TRUE(load());
    uint16_t *words = mesh_globals.mesh_LOD_data;
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[3 * 16 + 3], 0xF0); // every cell rendered, no edge needs detail
    // A block is 2 by 2 cells, so cells 6 to 7 are block (3, 3). An edge between two blocks is
    // kept in the words of both, under opposite bits: 1 south, 2 east, 4 north and 8 west. Forcing
    // one block must therefore also set one bit in each of its four neighbours.
    make_cell_region_high_LOD(6, 6, 7, 7);
    EXPECT_EQ(words[3 * 16 + 3] & _cell_edge_detail_flags, 15);
    EXPECT_EQ(words[3 * 16 + 4] & _cell_edge_detail_flags, 8); // the east neighbour's west edge
    EXPECT_EQ(words[4 * 16 + 3] & _cell_edge_detail_flags, 1); // the north neighbour's south edge
    EXPECT_EQ(words[3 * 16 + 2] & _cell_edge_detail_flags, 2);
    EXPECT_EQ(words[2 * 16 + 3] & _cell_edge_detail_flags, 4);
    // The diagonal neighbour shares a corner but no edge, so nothing in it changes.
    EXPECT_EQ(words[2 * 16 + 2] & _cell_edge_detail_flags, 0);
}

} // namespace
} // namespace vesk
