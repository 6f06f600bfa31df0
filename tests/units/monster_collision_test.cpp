// monster_collision_test.cpp: which triangles around a unit its terrain closes, the height an object takes where it
// arrives (ground, media, constant height) and the boxes of impassable model cells.

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "units/monster_collision.h"
#include "world/mesh.h"

namespace vesk {
namespace {

constexpr int32_t CLOSED = _terrain_marsh; // the one terrain the unit under test cannot enter
constexpr uint16_t CLOSED_FLAGS = 1u << CLOSED;
constexpr uint16_t OPEN_NIBBLES = (_terrain_grass << TERRAIN_TYPE_BITS) | _terrain_grass;

class monster_collision_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        content_map map = test::flat_map(1, 1, 100);
        // A pond of 3 x 3 cells whose media stands at 300 over ground at 100.
        size_t width = size_t(content_map_width(map));
        map.media_heights.assign(map.heights.size(), 0);
        map.media_triangles.assign(map.heights.size(), 0);
        for (size_t y = 10; y <= 12; ++y) {
            for (size_t x = 10; x <= 12; ++x) {
                map.media_heights[y * width + x] = 300;
                map.media_triangles[y * width + x] = _content_first_triangle_media | _content_second_triangle_media;
            }
        }
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
        for (int32_t y = 0; y < mesh_globals.mesh_height; ++y)
            for (int32_t x = 0; x < mesh_globals.mesh_width; ++x) set_terrain(x, y, OPEN_NIBBLES);
    }
    static void set_terrain(int32_t x, int32_t y, uint16_t nibbles)
    {
        mesh_cell *cell = get_mesh_cell(x, y);
        cell->flags = uint16_t((cell->flags & ~0xFF) | nibbles);
    }
    // Closes triangle t of a cell: the odd triangles are the low four bits, the even ones the next four.
    static void close_triangle(int32_t x, int32_t y, int32_t t)
    {
        mesh_cell *cell = get_mesh_cell(x, y);
        uint16_t nibbles = cell->flags & 0xFF;
        nibbles = (t & 1) ? uint16_t((nibbles & 0xF0) | CLOSED) : uint16_t((nibbles & 0x0F) | (CLOSED << 4));
        set_terrain(x, y, nibbles);
    }
    static byte flags_at(world_distance x, world_distance y)
    {
        world_point2d p = {x, y};
        return build_cell_impassability_flags(CLOSED_FLAGS, &p);
    }
    static world_point2d middle_of(int32_t x, int32_t y) { return {x * WORLD_ONE + 200, y * WORLD_ONE + 300}; }
};

TEST_F(monster_collision_test, each_flag_bit_is_one_triangle_of_the_cell_or_of_a_neighbour_by_the_cells_parity)
{
    struct row {
        const char *what;
        int32_t cell_x, cell_y; // (5, 4) differs in parity, (5, 5) does not
        int32_t dx, dy, triangle;
        byte expected;
    };
    const row rows[] = {
        {"mixed: own triangle 0", 5, 4, 0, 0, 0, 1},
        {"mixed: own triangle 1", 5, 4, 0, 0, 1, 2},
        {"mixed: towards lower y", 5, 4, 0, -1, 3, 16},
        {"mixed: towards lower x", 5, 4, -1, 0, 3, 32},
        {"mixed: towards higher y", 5, 4, 0, 1, 2, 64},
        {"mixed: towards higher x", 5, 4, 1, 0, 2, 128},
        {"mixed: the other triangle towards lower y is not looked at", 5, 4, 0, -1, 2, 0},
        {"same: own triangle 2", 5, 5, 0, 0, 2, 1},
        {"same: own triangle 3", 5, 5, 0, 0, 3, 2},
        {"same: towards lower y", 5, 5, 0, -1, 0, 16},
        {"same: towards lower x", 5, 5, -1, 0, 1, 32},
        {"same: towards higher y", 5, 5, 0, 1, 1, 64},
        {"same: towards higher x", 5, 5, 1, 0, 0, 128},
        {"same: the other triangle towards higher x is not looked at", 5, 5, 1, 0, 1, 0},
        {"diagonal neighbours never count", 5, 5, 1, 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        close_triangle(r.cell_x + r.dx, r.cell_y + r.dy, r.triangle);
        world_point2d p = middle_of(r.cell_x, r.cell_y);
        EXPECT_EQ(flags_at(p.x, p.y), r.expected);
        EXPECT_EQ(build_cell_impassability_flags(0, &p), 0);
        set_terrain(r.cell_x + r.dx, r.cell_y + r.dy, OPEN_NIBBLES);
    }
    // Everything closed: the six bits, never bits 2 and 3.
    for (int32_t y = 3; y <= 7; ++y)
        for (int32_t x = 3; x <= 7; ++x) set_terrain(x, y, (CLOSED << 4) | CLOSED);
    for (world_point2d p : {middle_of(5, 4), middle_of(5, 5)}) EXPECT_EQ(flags_at(p.x, p.y), 0xF3);
}

TEST_F(monster_collision_test, at_the_border_the_cell_is_clamped_inside_but_keeps_the_parity_of_the_point)
{
    // A point in column 0, row 5 reads column 1 as its own cell, with the rows of mixed parity (0 and 5), which
    // take the low triangle of the cell towards lower y; the same-parity rows (of column 1) would take the other.
    int32_t last = mesh_globals.mesh_width - 1;
    struct row {
        const char *what;
        world_point2d p;
        int32_t cell_x, cell_y, triangle;
        byte expected;
    };
    const row rows[] = {
        {"column 0 reads column 1 with mixed rows", {100, 5 * WORLD_ONE + 100}, 1, 4, 3, 16},
        {"column 0 does not use the rows of column 1", {100, 5 * WORLD_ONE + 100}, 1, 4, 0, 0},
        {"the last column reads the one before", {last * WORLD_ONE + 100, 6 * WORLD_ONE + 100}, last - 1, 5, 3, 16},
        {"row 0 reads row 1 towards higher y", {6 * WORLD_ONE + 100, 100}, 6, 2, 1, 64},
    };
    test::log_capture log;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        close_triangle(r.cell_x, r.cell_y, r.triangle);
        EXPECT_EQ(flags_at(r.p.x, r.p.y), r.expected);
        set_terrain(r.cell_x, r.cell_y, OPEN_NIBBLES);
    }
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

TEST_F(monster_collision_test, the_height_of_a_new_position_over_ground_media_and_at_a_constant_height)
{
    get_mesh_cell(20, 20)->flags |= _mesh_cell_is_not_rendered_flag;
    const world_point2d dry = middle_of(5, 5), pond = middle_of(10, 10), model = middle_of(20, 20);
    struct row {
        const char *what;
        world_point2d p;
        bool floats, constant;
        world_distance z;
        bool over_media;
    };
    const row rows[] = {
        {"on dry ground", dry, false, false, 100, false},
        {"floating on dry ground", dry, true, false, 100, false},
        {"walking under the pond", pond, false, false, 100, true},
        {"floating on the pond", pond, true, false, 300, true},
        {"50 over the ground", dry, false, true, 150, false},
        {"50 over the pond's surface", pond, true, true, 350, true},
        {"no surface keeps the height", model, false, true, 777, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        world_point3d p = {r.p.x, r.p.y, 777};
        boolean over_media = !r.over_media;
        get_height_for_new_position(&p, r.floats, r.constant, 50, &over_media);
        EXPECT_EQ(p.z, r.z);
        EXPECT_EQ(bool(over_media), r.over_media);
        EXPECT_EQ(p.x, r.p.x);
        EXPECT_EQ(p.y, r.p.y);
    }
}

TEST_F(monster_collision_test, an_impassable_model_cell_reports_its_box_grown_by_the_radius_and_cut_at_the_last_cell)
{
    int32_t last_x = mesh_globals.mesh_width - 1, last_y = mesh_globals.mesh_height - 1;
    struct row {
        const char *what;
        int32_t x, y;
        int16_t model;
        uint16_t nibbles;
        bool reported;
        world_rectangle2d box;
    };
    const row rows[] = {
        {"walking-impassable model cell", 4, 6, 0, (_terrain_walking_impassable << 4) | _terrain_grass, true,
            {{4 * 512 - 30, 6 * 512 - 30}, {5 * 512 + 30, 7 * 512 + 30}}},
        {"flying-impassable second triangle", 4, 6, 0, (_terrain_grass << 4) | _terrain_flying_impassable, true,
            {{4 * 512 - 30, 6 * 512 - 30}, {5 * 512 + 30, 7 * 512 + 30}}},
        {"the last column ends at its own edge", last_x, 6, 0, 0xEE, true,
            {{last_x * 512 - 30, 6 * 512 - 30}, {last_x * 512 + 30, 7 * 512 + 30}}},
        {"the last row too", 3, last_y, 0, 0xEE, true,
            {{3 * 512 - 30, last_y * 512 - 30}, {4 * 512 + 30, last_y * 512 + 30}}},
        {"impassable terrain without a model", 4, 6, NONE, 0xEE, false, {}},
        {"a model cell that can be walked", 4, 6, 0, OPEN_NIBBLES, false, {}},
        {"outside the mesh", -1, 6, 0, 0xEE, false, {}},
        {"past the last column", last_x + 1, 6, 0, 0xEE, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int32_t cx = std::clamp(r.x, 0, last_x);
        mesh_cell *cell = get_mesh_cell(cx, r.y);
        int16_t saved_model = cell->model_index;
        cell->model_index = r.model;
        set_terrain(cx, r.y, r.nibbles);
        world_rectangle2d bounds[2] = {};
        int32_t count = 1; // appended after what the caller holds
        report_obstructed_cell_bounds(r.x, r.y, bounds, &count, 30);
        EXPECT_EQ(count, r.reported ? 2 : 1);
        if (r.reported) {
            EXPECT_EQ(bounds[1].minimum_corner.x, r.box.minimum_corner.x);
            EXPECT_EQ(bounds[1].minimum_corner.y, r.box.minimum_corner.y);
            EXPECT_EQ(bounds[1].maximum_corner.x, r.box.maximum_corner.x);
            EXPECT_EQ(bounds[1].maximum_corner.y, r.box.maximum_corner.y);
        }
        cell->model_index = saved_model;
        set_terrain(cx, r.y, OPEN_NIBBLES);
    }
}

} // namespace
} // namespace vesk
