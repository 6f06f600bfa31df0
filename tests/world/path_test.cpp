// path_test.cpp: path finding over small hand-built maps, the steering around obstacles near the waypoint, and
// the same answers in another process.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/demo_content.h"
#include "content/demo_ridge.h"
#include "content/obstacle_map_writer.h"
#include "foundation/game_preferences.h"
#include "game/new_game_data.h"
#include "shell/vesk.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/monster_definition_slots.h"
#include "support/object_fixture.h"
#include "support/test_support.h"
#include "units/monsters.h"
#include "world/motion_interpolation.h"
#include "world/path.h"

namespace vesk {
namespace {

inline constexpr uint16_t WALKER = uint16_t(1u << _terrain_walking_impassable | 1u << _terrain_media_deep);
inline constexpr uint8_t OPEN = 0x66;
inline constexpr uint8_t BLOCKED = 0xEE;
inline constexpr int16_t UNIT_RADIUS = 40;

content_map open_map(int16_t submesh_width, int16_t submesh_height)
{
    content_map map = test::flat_map(submesh_width, submesh_height);
    map.terrain.assign(size_t(content_map_width(map) * content_map_height(map)), OPEN);
    return map;
}

void set_terrain(content_map &map, int32_t x, int32_t y, uint8_t terrain)
{
    map.terrain[size_t(y * content_map_width(map) + x)] = terrain;
}

world_point2d center(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
}

std::set<std::pair<int32_t, int32_t>> burning_cells;
bool test_fire(int16_t x, int16_t y)
{
    return burning_cells.count({x, y}) != 0;
}

class path_fixture : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        static bool initialized = false;
        if (!initialized) {
            initialized = true;
            test::initialize_objects_once();
            test::initialize_models_once();
            initialize_monsters();
        }
        saved_options = game_.option_flags;
        game_.option_flags = 0;
        burning_cells.clear();
        set_pathfinding_fire_test(test_fire);
    }
    void TearDown() override
    {
        end_map();
        set_pathfinding_fire_test(nullptr);
        game_.option_flags = saved_options;
        mesh_fixture::TearDown();
    }

    ::testing::AssertionResult start_map(int32_t version, const content_map &map,
        const std::vector<world_point2d> &model_cells = {})
    {
        end_map();
        current_gameplay_version = version;
        if (auto written = write_map(map, obstacle_map_model_tags(DEMO_MEDIA_COLLECTION_REFERENCE_TAG)); !written) {
            return written;
        }
        if (!load()) return ::testing::AssertionFailure() << "the map did not load";
        initialize_models_for_new_map();
        initialize_monsters_for_new_map();
        started = true;
        definition_count = 0;
        for (const world_point2d &cell : model_cells) {
            new_model_data data = {get_model_definition_index(OBSTACLE_MODEL_TAG), 0,
                {cell.x * WORLD_ONE, cell.y * WORLD_ONE, 0}, test::IDENTITY_YAW, test::UPRIGHT_PITCH, NONE};
            if (new_model(&data) == NONE) return ::testing::AssertionFailure() << "no model at " << cell.x;
        }
        return ::testing::AssertionSuccess();
    }
    void end_map()
    {
        if (!started) return;
        dispose_monsters_from_old_map();
        dispose_models_from_old_map();
        // The map's load started the objects, so its unload ends them.
        unload();
        started = false;
    }

    // An object type whose magical damage modifier is the given one.
    int16_t object_type_with_magical_modifier(short_fixed modifier)
    {
        object_definition definition = *get_default_object_definition();
        definition.effect_modifiers[_effect_modifier_magical_damage] = modifier;
        return new_definition(&object_definitions, make_tag("pt00") + tag(definition_count++), &definition);
    }

    int16_t unit(world_point2d position, int8_t team = 0, int16_t type = 0, int16_t object_type = NONE)
    {
        int16_t index = int16_t(new_datum(&monster_data_globals));
        new_object_data data = {};
        data.type = object_type;
        data.owner = _object_is_monster;
        data.owner_index = index;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {position.x, position.y, 0};
        int16_t object_index = new_object(&data);
        object_data *object = get_object_data(object_index);
        object->radius = UNIT_RADIUS;
        object->flags |= _object_is_solid_flag;
        monster_data *monster = get_monster_data(index);
        monster->type = type;
        monster->object_index = object_index;
        monster->owner_team_index = team;
        monster->path_index = NONE;
        monster->target_monster_index = NONE;
        monster->avoiding_object_index = NONE;
        monster->pick_up_object_index = NONE;
        monster->pick_up_object_identifier = NONE;
        monster->action = _monster_action_idle;
        monster->base_movement_speed = 25;
        test::monster_definition_slot(type)->object_type = object_type;
        return index;
    }
    int16_t scenery(world_point2d position, int16_t radius)
    {
        new_object_data data = {};
        data.type = NONE;
        data.owner = _object_is_scenery;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {position.x, position.y, 0};
        int16_t index = new_object(&data);
        get_object_data(index)->radius = radius;
        get_object_data(index)->flags |= _object_is_solid_flag;
        return index;
    }
    static object_data *object_of(int16_t monster_index)
    {
        return get_object_data(get_monster_data(monster_index)->object_index);
    }
    static world_point2d position_of(int16_t monster_index)
    {
        const world_point3d &p = object_of(monster_index)->location.position;
        return {p.x, p.y};
    }

    path_variables request(int16_t monster_index, world_point2d goal, uint16_t impassability = WALKER)
    {
        path_variables variables = {};
        variables.terrain_impassability_flags = impassability;
        variables.owner_object_index = get_monster_data(monster_index)->object_index;
        variables.p0 = position_of(monster_index);
        variables.p1 = goal;
        return variables;
    }
    // The unit's path to the goal, kept as its current path.
    int16_t walk(int16_t monster_index, world_point2d goal, uint16_t impassability = WALKER)
    {
        path_variables variables = request(monster_index, goal, impassability);
        int16_t path = new_path(monster_index, &variables);
        get_monster_data(monster_index)->path_index = path;
        return path;
    }

    bool started = false;
    int definition_count = 0;
    uint32_t saved_options = 0;
};

// ---- the search

TEST_F(path_fixture, a_goal_in_the_start_cell_needs_no_search)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({5 * WORLD_ONE + 10, 5 * WORLD_ONE + 10});
    path_variables variables = request(m, {5 * WORLD_ONE + 400, 5 * WORLD_ONE + 300});
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_last_path_search_node_count(), 0);
    EXPECT_EQ(get_path_data(path)->flags, 0);
    EXPECT_EQ(get_path_data(path)->waypoint.x, 5 * WORLD_ONE + 400);
    EXPECT_EQ(get_path_data(path)->waypoint.y, 5 * WORLD_ONE + 300);
    EXPECT_EQ(get_monster_data(m)->path_destination.x, 5 * WORLD_ONE + 400);
    EXPECT_EQ(get_path_data(path)->monster_index, m);
}

TEST_F(path_fixture, points_are_clamped_into_the_mesh_and_their_cells_filled_in)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit(center(3, 3));
    path_variables variables = request(m, {-700, 40000});
    ASSERT_GE(new_path(m, &variables), 0);
    EXPECT_EQ(variables.p1.x, 0);
    EXPECT_EQ(variables.p1.y, 32 * WORLD_ONE - 1);
    EXPECT_EQ(variables.x1, 0);
    EXPECT_EQ(variables.y1, 31);
    EXPECT_EQ(variables.x0, 3);
}

// Beyond the 128-cell window the search stops at the first passable cell outside it, the window placed around the
// start; on a mesh narrower than the window its corner is still 64 cells behind the start.
TEST_F(path_fixture, a_goal_beyond_the_window_gives_a_partial_path_to_its_edge)
{
    struct row {
        const char *name;
        int16_t submesh_width;
        int32_t start_x, goal_x;
        bool partial;
        int32_t end_x; // the end cell of a partial path
    } rows[] = {
        {"100 cells east on a wide mesh", 8, 70, 170, true, 133},
        {"140 cells west near the east edge", 8, 250, 110, true, 128},
        {"within the window", 8, 70, 120, false, 0},
        {"80 cells west on a mesh narrower than the window", 3, 90, 10, true, 26},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(r.submesh_width, 1)));
        int16_t m = unit(center(r.start_x, 16));
        path_variables variables = request(m, center(r.goal_x, 16));
        int16_t path = new_path(m, &variables);
        ASSERT_GE(path, 0);
        EXPECT_EQ(bool(get_path_data(path)->flags & _partial_path_flag), r.partial);
        EXPECT_EQ(bool(variables.flags & _partial_path_flag), r.partial);
        if (r.partial) {
            // A straight run: one temporary waypoint, the end cell's centre.
            EXPECT_EQ(get_path_data(path)->waypoint.x, center(r.end_x, 16).x);
            EXPECT_EQ(get_path_data(path)->waypoint.y, center(r.end_x, 16).y);
        } else {
            EXPECT_EQ(get_path_data(path)->waypoint.x, center(r.goal_x, 16).x);
        }
    }
}

TEST_F(path_fixture, a_start_boxed_in_gives_no_path_and_resets_the_goal)
{
    content_map map = open_map(1, 1);
    for (int32_t y = 9; y <= 11; ++y) {
        for (int32_t x = 9; x <= 11; ++x) {
            if (x != 10 || y != 10) set_terrain(map, x, y, BLOCKED);
        }
    }
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    int16_t m = unit(center(10, 10));
    path_variables variables = request(m, center(20, 20));
    EXPECT_EQ(new_path(m, &variables), PATH_MUST_BE_RECOMPUTED);
    EXPECT_EQ(variables.p1.x, variables.p0.x);
    EXPECT_EQ(variables.p1.y, variables.p0.y);
    // The slot went back to the table; a walker without the wall in its mask gets through.
    path_variables flier = request(m, center(20, 20), 0);
    EXPECT_EQ(new_path(m, &flier), 0);
}

// Which neighbours a half-blocked start cell can step to: a goal in an allowed neighbour is reached by the start's
// own expansion, after the nodes of the allowed directions before it; any other is reached only later.
TEST_F(path_fixture, a_half_blocked_cell_is_left_only_across_its_open_triangle)
{
    struct row {
        const char *name;
        uint8_t terrain;
        bool odd;
        uint8_t allowed;
    } rows[] = {
        {"open, odd", OPEN, true, 0xFF},
        {"high nibble blocked, odd", 0xE6, true, 0x3B},
        {"high nibble blocked, even", 0xE6, false, 0x67},
        {"low nibble blocked, odd", 0x6E, true, 0xCE},
        {"low nibble blocked, even", 0x6E, false, 0x9D},
        {"both blocked, odd", BLOCKED, true, 0x0A},
        {"both blocked, even", BLOCKED, false, 0x05},
    };
    for (const row &r : rows) {
        int32_t sx = r.odd ? 11 : 10, sy = 10;
        content_map map = open_map(1, 1);
        set_terrain(map, sx, sy, r.terrain);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
        int16_t m = unit(center(sx, sy));
        for (int16_t direction = 0; direction < NUMBER_OF_DIRECTIONS; ++direction) {
            SCOPED_TRACE(std::string(r.name) + ", direction " + std::to_string(direction));
            path_variables variables = request(m,
                center(sx + direction_delta_x[direction], sy + direction_delta_y[direction]));
            int16_t path = new_path(m, &variables);
            ASSERT_GE(path, 0);
            int32_t allowed_before = std::popcount(unsigned(r.allowed & ((2u << direction) - 1)));
            if (r.allowed & (1u << direction)) {
                EXPECT_EQ(get_last_path_search_node_count(), 1 + allowed_before);
            } else {
                EXPECT_GT(get_last_path_search_node_count(), 1 + std::popcount(unsigned(r.allowed)));
            }
            delete_path(&path);
            EXPECT_EQ(path, NONE);
        }
    }
}

// A wall straight across the way, symmetric about the line: the west end and the east end cost the same, and the
// nodes west of the line are made after their eastern twins, so the newer ones lead the search round the west.
TEST_F(path_fixture, of_equal_totals_the_newer_node_is_expanded_first)
{
    content_map map = open_map(1, 1);
    for (int32_t x = 6; x <= 14; ++x) set_terrain(map, x, 13, BLOCKED);
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    int16_t m = unit(center(10, 10));
    path_variables variables = request(m, center(10, 16));
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_FALSE(get_path_data(path)->flags & _partial_path_flag);
    EXPECT_LT(get_path_data(path)->waypoint.x, center(10, 10).x);
    // The mirror image of the map goes round the east end only because the wall's west end is then closed.
    content_map mirrored = map;
    set_terrain(mirrored, 5, 13, BLOCKED);
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, mirrored));
    m = unit(center(10, 10));
    variables = request(m, center(10, 16));
    path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_GT(get_path_data(path)->waypoint.x, center(10, 10).x);
}

TEST_F(path_fixture, the_node_cap_ends_the_search_at_the_best_heuristic_as_a_partial_path)
{
    // The goal inside a closed ring; the rest of the 96 × 96 mesh is more than 1024 nodes of open ground.
    content_map map = open_map(3, 3);
    for (int32_t y = 46; y <= 50; ++y) {
        for (int32_t x = 58; x <= 62; ++x) {
            if (x == 58 || x == 62 || y == 46 || y == 50) set_terrain(map, x, y, BLOCKED);
        }
    }
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    int16_t m = unit(center(10, 48));
    path_variables variables = request(m, center(60, 48));
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_last_path_search_node_count(), 1024);
    EXPECT_TRUE(get_path_data(path)->flags & _partial_path_flag);
    EXPECT_EQ(get_path_data(path)->waypoint.x, center(57, 48).x);
    EXPECT_EQ(get_path_data(path)->waypoint.y, center(57, 48).y);
}

TEST_F(path_fixture, a_clear_line_walks_to_the_goal_point_and_a_blocked_one_to_the_last_corner_before_it)
{
    content_map map = open_map(1, 1);
    for (int32_t y = 0; y <= 20; ++y) set_terrain(map, 15, y, BLOCKED);
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    int16_t m = unit(center(5, 10));
    world_point2d goal = {8 * WORLD_ONE + 37, 14 * WORLD_ONE + 411};
    path_variables variables = request(m, goal);
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_path_data(path)->waypoint.x, goal.x);
    EXPECT_EQ(get_path_data(path)->waypoint.y, goal.y);

    // Round the north end of the wall: the first point is a cell centre at the wall's end.
    variables = request(m, center(25, 10));
    path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    const world_point2d &waypoint = get_path_data(path)->waypoint;
    EXPECT_EQ(waypoint.x % WORLD_ONE, WORLD_ONE_HALF);
    EXPECT_EQ(waypoint.y % WORLD_ONE, WORLD_ONE_HALF);
    EXPECT_GE(waypoint.y >> WORLD_FRACTIONAL_BITS, 20);
    EXPECT_LE(waypoint.x >> WORLD_FRACTIONAL_BITS, 16);
}

// A column of fire from edge to edge: the immune unit's line runs through it, the others' cannot; a gap in it is
// worth a detour only to a unit that fire hurts enough.
TEST_F(path_fixture, fire_blocks_lines_unless_the_unit_is_immune_and_costs_by_the_unit_s_sensitivity)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(2, 1)));
    for (int32_t y = 0; y < 32; ++y) {
        burning_cells.insert({20, y});
        get_mesh_cell(20, y)->flags |= _mesh_cell_was_or_is_on_fire_flag;
    }
    struct row {
        const char *name;
        short_fixed modifier;
        bool goal_in_line;
    } rows[] = {{"immune", 0, true}, {"sensitive", 256, false}};
    const world_point2d goal = {30 * WORLD_ONE + 100, 16 * WORLD_ONE + 100};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int16_t m = unit(center(10, 16), 0, 1, object_type_with_magical_modifier(r.modifier));
        path_variables variables = request(m, goal);
        int16_t path = new_path(m, &variables);
        ASSERT_GE(path, 0);
        EXPECT_EQ(get_path_data(path)->waypoint.x == goal.x, r.goal_in_line);
        delete_path(&path);
    }

    // The column with a gap at rows 2 and 3: a barely sensitive unit walks straight through the flames, a sensitive
    // one goes round by the gap.
    for (int32_t y = 2; y <= 3; ++y) burning_cells.erase({20, y});
    struct detour_row {
        const char *name;
        short_fixed modifier;
        bool straight;
    } detours[] = {{"barely sensitive", 1, true}, {"sensitive", 2048, false}};
    for (const detour_row &r : detours) {
        SCOPED_TRACE(r.name);
        int16_t m = unit(center(10, 16), 0, 2, object_type_with_magical_modifier(r.modifier));
        path_variables variables = request(m, goal);
        int16_t path = new_path(m, &variables);
        ASSERT_GE(path, 0);
        int32_t row_of_waypoint = get_path_data(path)->waypoint.y >> WORLD_FRACTIONAL_BITS;
        if (r.straight) {
            EXPECT_EQ(row_of_waypoint, 16);
        } else {
            EXPECT_LE(row_of_waypoint, 4);
        }
        delete_path(&path);
    }
}

// Costs that would pass 32767 stay there. Under the largest fire factor a burning cell costs 2063. Two lanes,
// parted by a wall, lead to the goal: the straight one crosses 16 burning cells, which passes 32767 and would wrap
// negative to be taken first; the one north of the wall, reached round the wall's west end, crosses 15.
TEST_F(path_fixture, saturated_costs_keep_a_crossing_past_32767_behind_a_cheaper_one)
{
    content_map map = open_map(2, 1);
    for (int32_t y = 12; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x) set_terrain(map, x, y, BLOCKED);
    }
    for (int32_t x = 8; x <= 44; ++x) set_terrain(map, x, 2, BLOCKED);
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 12; x <= (y < 2 ? 26 : 27); ++x) {
            burning_cells.insert({x, y});
            get_mesh_cell(x, y)->flags |= _mesh_cell_was_or_is_on_fire_flag;
        }
    }
    int16_t m = unit(center(5, 8), 0, 1, object_type_with_magical_modifier(6553));
    path_variables variables = request(m, center(50, 8));
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_FALSE(get_path_data(path)->flags & _partial_path_flag);
    EXPECT_LE(get_path_data(path)->waypoint.x >> WORLD_FRACTIONAL_BITS, 8) << get_path_data(path)->waypoint.y;
    EXPECT_LE(get_path_data(path)->waypoint.y >> WORLD_FRACTIONAL_BITS, 2) << get_path_data(path)->waypoint.x;
}

TEST_F(path_fixture, a_direct_approach_is_clipped_at_a_model_cell_beside_the_goal)
{
    // The model's cell south of the goal's, its terrain closed by the model itself.
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1), {{10, 9}}));
    ASSERT_NE(get_mesh_cell(10, 9)->model_index, NONE);
    int16_t m = unit(center(12, 6));
    // Diagonally past the model's corner to the goal just north of it.
    world_point2d goal = {10 * WORLD_ONE + 100, 10 * WORLD_ONE + 20};
    path_variables variables = request(m, goal, 0);
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    const world_point2d &waypoint = get_path_data(path)->waypoint;
    EXPECT_FALSE(waypoint.x == goal.x && waypoint.y == goal.y);
    // Held where the line from the start enters the model cell's rectangle grown by the unit's radius.
    EXPECT_NEAR(waypoint.y, 9 * WORLD_ONE - UNIT_RADIUS, 1);
    EXPECT_GT(waypoint.x, 10 * WORLD_ONE - UNIT_RADIUS);
    EXPECT_LT(waypoint.x, 11 * WORLD_ONE + UNIT_RADIUS);

    // Without the model the line runs to the goal itself.
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    m = unit(center(12, 6));
    variables = request(m, goal, 0);
    path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_path_data(path)->waypoint.x, goal.x);
}

TEST_F(path_fixture, the_path_table_holds_400_paths)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit(center(5, 5));
    for (int32_t i = 0; i < MAXIMUM_PATHS; ++i) {
        path_variables variables = request(m, center(9, 9));
        ASSERT_EQ(new_path(m, &variables), i);
    }
    path_variables variables = request(m, center(9, 9));
    EXPECT_EQ(new_path(m, &variables), NONE);
}

// The demo map's ridge parts its west from its east but for one pass: a path across it heads for the pass.
TEST_F(path_fixture, the_demo_map_s_ridge_sends_paths_across_it_through_its_pass)
{
    current_gameplay_version = GAMEPLAY_VERSION_180;
    ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    initialize_models_for_new_map();
    initialize_monsters_for_new_map();
    started = true;
    for (int32_t y = 0; y < mesh_globals.mesh_height; ++y) {
        bool pass = y >= DEMO_RIDGE_PASS_FIRST_ROW && y < DEMO_RIDGE_PASS_FIRST_ROW + DEMO_RIDGE_PASS_ROWS;
        const mesh_cell *cell = get_mesh_cell(DEMO_RIDGE_COLUMN, y);
        EXPECT_EQ((cell->flags & CELL_TERRAIN_MASK) == BLOCKED, !pass) << y;
    }
    int16_t m = unit(center(24, 36));
    path_variables variables = request(m, center(40, 36));
    int16_t path = new_path(m, &variables);
    ASSERT_GE(path, 0);
    const world_point2d &waypoint = get_path_data(path)->waypoint;
    EXPECT_LE(waypoint.x >> WORLD_FRACTIONAL_BITS, DEMO_RIDGE_COLUMN + 1);
    EXPECT_GE(waypoint.y >> WORLD_FRACTIONAL_BITS, DEMO_RIDGE_PASS_FIRST_ROW - 1);
}

// ---- obstacle avoidance

TEST_F(path_fixture, a_unit_without_a_path_stands_where_it_is)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({3000, 4000});
    get_monster_data(m)->path_destination = {9, 9};
    adjust_path_destination_for_obstacles(m);
    EXPECT_EQ(get_monster_data(m)->path_destination.x, 3000);
    EXPECT_EQ(get_monster_data(m)->path_destination.y, 4000);
}

// Scenery just off the line, near enough to the destination to pull it back but too far from the line to be
// walked round: each piece at a tenth of the way pulls the destination back by one more tenth.
TEST_F(path_fixture, an_obstacle_on_the_destination_pulls_it_back_by_tenths_at_most_ten_times)
{
    const world_point2d start = {4096, 4096};
    // Walked round from 40 + 20 + 85 off the line, pulled back from within 40 + 20 + 95 of the destination.
    const int32_t offset = UNIT_RADIUS + 20 + 90;
    struct row {
        const char *name;
        int32_t first_tenth, last_tenth; // the pieces of scenery, at these tenths of the way
        int32_t expected_tenth;
    } rows[] = {
        {"none", 0, -1, 10},
        {"on the waypoint", 10, 10, 9},
        {"on the last three tenths", 8, 10, 7},
        {"all the way back", 0, 10, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_130, open_map(1, 1)));
        int16_t m = unit(start);
        ASSERT_GE(walk(m, {start.x + 2000, start.y}), 0);
        for (int32_t tenth = r.first_tenth; tenth <= r.last_tenth; ++tenth) {
            scenery({start.x + 200 * tenth, start.y + offset}, 20);
        }
        adjust_path_destination_for_obstacles(m);
        EXPECT_EQ(get_monster_data(m)->path_destination.x, start.x + 200 * r.expected_tenth);
        EXPECT_EQ(get_monster_data(m)->path_destination.y, start.y);
    }
}

// An obstacle 120 beside the waypoint: inside the full reach of 40 + 20 + 95, outside half of it. Pulled back, the
// destination stops a tenth short; left where it is, the obstacle is walked round instead.
TEST_F(path_fixture, small_scenery_and_items_pull_the_destination_back_only_from_half_as_far)
{
    const world_point2d start = {4096, 4096};
    struct row {
        const char *name;
        int32_t version;
        int8_t owner;
        uint32_t object_flags;
        bool pulled_back;
    } rows[] = {
        {"scenery before 1301", GAMEPLAY_VERSION_130, _object_is_scenery, 0, true},
        {"scenery from 1301", 1301, _object_is_scenery, 0, false},
        {"a projectile from 1301", 1301, _object_is_projectile, 0, false},
        {"a projectile that is a flag", 1301, _object_is_projectile, _object_is_flag_flag, true},
        {"an item lying on the map", GAMEPLAY_VERSION_180, _object_is_dormant_projectile, 0, false},
        {"a projectile at 1500 with no scenery definition", GAMEPLAY_VERSION_150, _object_is_projectile, 0, true},
        {"an item at 1500 with no scenery definition", GAMEPLAY_VERSION_150, _object_is_dormant_projectile, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(r.version, open_map(1, 1)));
        int16_t m = unit(start);
        ASSERT_GE(walk(m, {start.x + 2000, start.y}), 0);
        int16_t index = scenery({start.x + 2000, start.y + 120}, 20);
        get_object_data(index)->owner = r.owner;
        get_object_data(index)->flags |= r.object_flags;
        adjust_path_destination_for_obstacles(m);
        EXPECT_EQ(get_monster_data(m)->path_destination.x == start.x + 1800, r.pulled_back);
        EXPECT_EQ(bool(get_monster_data(m)->flags & _monster_has_obstructed_path_flag), !r.pulled_back);
    }

    // A unit on the move is a passing obstacle: walked round, never pulled back from. (Under the close rules units
    // further apart than 1536 beyond their radii are not considered at all, so this one is nearer.)
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit(start);
    ASSERT_GE(walk(m, {start.x + 1000, start.y}), 0);
    int16_t other = unit({start.x + 1000, start.y + 120}, 1);
    get_monster_data(other)->action = _monster_action_moving;
    object_of(other)->location.yaw = 32768;
    adjust_path_destination_for_obstacles(m);
    EXPECT_NE(get_monster_data(m)->path_destination.x, start.x + 900);
    EXPECT_EQ(get_monster_data(m)->avoiding_object_index, get_monster_data(other)->object_index);
}

// The unit's own radius in the reach of an obstacle (a flag lying on the map, never halved), found by where the
// destination stops being pulled back: pulled from one inside monster radius + 20 + 95, not from that distance.
TEST_F(path_fixture, the_unit_s_radius_follows_the_version_the_options_and_its_walking_round)
{
    const world_point2d start = {4096, 4096};
    struct row {
        const char *name;
        int32_t version;
        uint32_t options;
        bool walks_around;
        int32_t monster_radius;
    } rows[] = {
        {"1500: the pathfinding radius and 21", GAMEPLAY_VERSION_150, 0, false, 121},
        {"1500 walking round", GAMEPLAY_VERSION_150, 0, true, 121},
        {"1301: the object's", 1301, 0, false, UNIT_RADIUS},
        {"1301 walking round: still the object's", 1301, 0, true, UNIT_RADIUS},
        {"1805: the object's", GAMEPLAY_VERSION_180, 0, false, UNIT_RADIUS},
        {"1805 walking round: the larger", GAMEPLAY_VERSION_180, 0, true, 100},
        {"anti-clump: the larger", GAMEPLAY_VERSION_180, _game_option_uses_anticlump_flag, false, 100},
        {"the first game's rules: the larger", GAMEPLAY_VERSION_180, _game_option_uses_krv_flag, false, 100},
    };
    for (const row &r : rows) {
        for (int32_t inside = 0; inside <= 1; ++inside) {
            SCOPED_TRACE(std::string(r.name) + (inside ? ", inside" : ", at the edge"));
            ASSERT_TRUE(start_map(r.version, open_map(1, 1)));
            game_.option_flags = r.options;
            int16_t m = unit(start, 0, 1);
            test::monster_definition_slot(1)->pathfinding_radius = 100;
            test::monster_definition_slot(1)->more_hack_flags = r.walks_around
                ? _monster_more_hack_walks_around_blockage_flag
                : 0;
            ASSERT_GE(walk(m, {start.x + 2000, start.y}), 0);
            int16_t flag = scenery({start.x + 2000, start.y + r.monster_radius + 20 + 95 - inside}, 20);
            get_object_data(flag)->owner = _object_is_projectile;
            get_object_data(flag)->flags |= _object_is_flag_flag;
            adjust_path_destination_for_obstacles(m);
            EXPECT_EQ(get_monster_data(m)->path_destination.x == start.x + 1800, bool(inside));
        }
    }
}

TEST_F(path_fixture, a_far_destination_is_brought_within_8192_along_the_same_line)
{
    struct row {
        world_point2d waypoint, expected;
    } rows[] = {
        {{1000 + 20000, 1000}, {1000 + 8192, 1000}},
        {{1000 + 12000, 1000 + 16000}, {1000 + 4915, 1000 + 6553}},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(2, 2)));
        int16_t m = unit({1000, 1000});
        ASSERT_GE(walk(m, r.waypoint), 0);
        ASSERT_EQ(get_path_data(get_monster_data(m)->path_index)->waypoint.x, r.waypoint.x);
        adjust_path_destination_for_obstacles(m);
        EXPECT_EQ(get_monster_data(m)->path_destination.x, r.expected.x);
        EXPECT_EQ(get_monster_data(m)->path_destination.y, r.expected.y);
    }
}

TEST_F(path_fixture, with_a_free_line_the_unit_s_flags_and_avoided_object_are_untouched)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({3000, 3000});
    ASSERT_GE(walk(m, {6000, 3000}), 0);
    scenery({4500, 4200}, 60); // beside the way, not on it
    monster_data *monster = get_monster_data(m);
    monster->flags |= _monster_has_obstructed_path_flag;
    monster->extra_flags |= _monster_deviating_left_extra_flag;
    monster->avoiding_object_index = 77;
    adjust_path_destination_for_obstacles(m);
    EXPECT_EQ(monster->path_destination.x, 6000);
    EXPECT_EQ(monster->path_destination.y, 3000);
    EXPECT_TRUE(monster->flags & _monster_has_obstructed_path_flag);
    EXPECT_TRUE(monster->extra_flags & _monster_deviating_left_extra_flag);
    EXPECT_EQ(monster->avoiding_object_index, 77);
}

TEST_F(path_fixture, scenery_on_the_way_is_walked_round_on_an_open_side)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({3000, 3000});
    ASSERT_GE(walk(m, {6000, 3000}), 0);
    int16_t rock = scenery({4500, 3040}, 60);
    adjust_path_destination_for_obstacles(m);
    monster_data *monster = get_monster_data(m);
    EXPECT_TRUE(monster->flags & _monster_has_obstructed_path_flag);
    EXPECT_EQ(monster->avoiding_object_index, rock);
    // The rock lies north of the line, so the way round is south of it: to the right.
    EXPECT_FALSE(monster->extra_flags & _monster_deviating_left_extra_flag);
    EXPECT_LT(monster->path_destination.y, 3000);
}

// Scenery on the way, walked round unless one of the rules for objects other than units passes it by.
TEST_F(path_fixture, objects_on_the_way_are_passed_by_when_picked_up_flags_of_the_first_game_or_below_a_flyer)
{
    enum : int { _plain, _picked_up, _other_identifier, _flag, _low, _tall, _not_solid, _invisible };
    struct row {
        const char *name;
        int32_t version;
        int kind;
        uint32_t options;
        bool flies, floats;
        bool avoided;
    } rows[] = {
        {"plain scenery", GAMEPLAY_VERSION_180, _plain, 0, false, false, true},
        {"what the unit goes to pick up", GAMEPLAY_VERSION_180, _picked_up, 0, false, false, false},
        {"another object in that slot", GAMEPLAY_VERSION_180, _other_identifier, 0, false, false, true},
        {"a flag, first game's rules, 1600", GAMEPLAY_VERSION_160, _flag, _game_option_uses_krv_flag, false, false,
            false},
        {"a flag, first game's rules, 1601", 1601, _flag, _game_option_uses_krv_flag, false, false, true},
        {"a flag, 1601, the unit floating", 1601, _flag, _game_option_uses_krv_flag, false, true, false},
        {"a flag, other rules", GAMEPLAY_VERSION_160, _flag, 0, false, false, true},
        {"low scenery under a flyer from 1510", GAMEPLAY_VERSION_151, _low, 0, true, false, false},
        {"low scenery under a flyer at 1509", GAMEPLAY_VERSION_151_DEMO, _low, 0, true, false, true},
        {"tall scenery before a flyer", GAMEPLAY_VERSION_151, _tall, 0, true, false, true},
        {"low scenery before a walker", GAMEPLAY_VERSION_151, _low, 0, false, false, true},
        {"scenery that is not solid", GAMEPLAY_VERSION_180, _not_solid, 0, false, false, false},
        {"invisible scenery", GAMEPLAY_VERSION_180, _invisible, 0, false, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(r.version, open_map(1, 1)));
        game_.option_flags = r.options;
        int16_t m = unit({3000, 3000}, 0, 1);
        test::monster_definition_slot(1)->flags = r.flies ? uint32_t(_monster_flies_flag) : 0u;
        monster_data *monster = get_monster_data(m);
        monster->height_over_mesh = 200;
        if (r.floats) object_of(m)->flags |= _object_floats_on_media_flag;
        ASSERT_GE(walk(m, {6000, 3000}), 0);
        int16_t index = scenery({4500, 3040}, 60);
        object_data *object = get_object_data(index);
        object->height0 = 0;
        object->height1 = r.kind == _tall ? 300 : 100;
        if (r.kind == _picked_up || r.kind == _other_identifier) {
            monster->flags |= _monster_wants_to_pick_up_object_flag;
            monster->pick_up_object_index = index;
            monster->pick_up_object_identifier = int16_t(object->identifier + (r.kind == _other_identifier ? 1 : 0));
        }
        if (r.kind == _flag) object->flags |= _object_is_flag_flag;
        if (r.kind == _not_solid) object->flags &= ~_object_is_solid_flag;
        if (r.kind == _invisible) object->flags |= _object_is_invisible_flag;
        adjust_path_destination_for_obstacles(m);
        EXPECT_EQ(bool(monster->flags & _monster_has_obstructed_path_flag), r.avoided);
        EXPECT_EQ(monster->path_destination.x != 6000, r.avoided);
    }
}

// A unit standing on the way of another, for each pairing of sizes and of flying and walking.
TEST_F(path_fixture, sizes_and_flight_decide_whether_units_avoid_each_other)
{
    struct row {
        const char *name;
        int32_t version;
        int16_t size, other_size;
        bool flies, other_flies;
        bool avoided;
    } rows[] = {
        {"man-sized pair", GAMEPLAY_VERSION_180, _size_man, _size_man, false, false, true},
        {"small pair", GAMEPLAY_VERSION_180, _size_small, _size_small, false, false, true},
        {"small past man-sized", GAMEPLAY_VERSION_180, _size_small, _size_man, false, false, false},
        {"giant past small", GAMEPLAY_VERSION_180, _size_giant, _size_small, false, false, false},
        {"flyer past walker from 1301", 1301, _size_man, _size_man, true, false, false},
        {"walker past flyer from 1301", 1301, _size_man, _size_man, false, true, false},
        {"flyer and walker at 1300", GAMEPLAY_VERSION_130, _size_man, _size_man, true, false, true},
        {"two flyers", 1301, _size_man, _size_man, true, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(r.version, open_map(1, 1)));
        int16_t m = unit({3000, 3000}, 0, 1);
        int16_t other = unit({4500, 3040}, 1, 2);
        test::monster_definition_slot(1)->size = r.size;
        test::monster_definition_slot(2)->size = r.other_size;
        test::monster_definition_slot(1)->flags = r.flies ? uint32_t(_monster_flies_flag) : 0u;
        test::monster_definition_slot(2)->flags = r.other_flies ? uint32_t(_monster_flies_flag) : 0u;
        ASSERT_GE(walk(m, {6000, 3000}), 0);
        adjust_path_destination_for_obstacles(m);
        const monster_data *monster = get_monster_data(m);
        EXPECT_EQ(bool(monster->flags & _monster_has_obstructed_path_flag), r.avoided);
        EXPECT_EQ(monster->path_destination.x != 6000, r.avoided);
        if (r.avoided) {
            EXPECT_EQ(monster->avoiding_object_index, get_monster_data(other)->object_index);
        }
    }
}

// An ally ahead walking the same way: passed only when it is slower and close; one walking the other way always.
TEST_F(path_fixture, a_slower_ally_walking_the_same_way_far_ahead_is_ignored)
{
    struct row {
        const char *name;
        int32_t distance;
        int16_t speed;
        angle yaw;
        bool avoided;
    } rows[] = {
        {"slower, far ahead", 1500, 10, 0, false},
        {"slower, close", 800, 10, 0, true},
        {"as fast, close", 800, 25, 0, false},
        {"slower, far ahead, coming the other way", 1500, 10, 32768, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_150, open_map(1, 1)));
        int16_t m = unit({3000, 3000}, 0, 1);
        int16_t ally = unit({3000 + r.distance, 3040}, 0, 1);
        monster_data *other = get_monster_data(ally);
        other->action = _monster_action_moving;
        other->base_movement_speed = r.speed;
        object_of(ally)->location.yaw = r.yaw;
        ASSERT_GE(walk(m, {6000, 3000}), 0);
        adjust_path_destination_for_obstacles(m);
        EXPECT_EQ(bool(get_monster_data(m)->flags & _monster_has_obstructed_path_flag), r.avoided);
    }
}

// The side chosen by angle, then the same object met again: under the close rules the side taken last time holds.
TEST_F(path_fixture, under_close_rules_the_side_avoided_last_time_is_kept)
{
    struct row {
        const char *name;
        int32_t version;
        bool remembered_left;
        bool same_object;
        bool expected_left;
    } rows[] = {
        {"close rules, left remembered", GAMEPLAY_VERSION_180, true, true, true},
        {"close rules, right remembered", GAMEPLAY_VERSION_180, false, true, false},
        {"close rules, another object", GAMEPLAY_VERSION_180, true, false, false},
        {"before the close rules", GAMEPLAY_VERSION_160, true, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start_map(r.version, open_map(1, 1)));
        int16_t m = unit({3000, 3000});
        ASSERT_GE(walk(m, {6000, 3000}), 0);
        int16_t rock = scenery({3400, 3030}, 60); // north of the line: by angle the way round is to the right
        monster_data *monster = get_monster_data(m);
        monster->avoiding_object_index = r.same_object ? rock : NONE;
        if (r.remembered_left) monster->extra_flags |= _monster_deviating_left_extra_flag;
        adjust_path_destination_for_obstacles(m);
        EXPECT_TRUE(monster->flags & _monster_has_obstructed_path_flag);
        EXPECT_EQ(bool(monster->extra_flags & _monster_deviating_left_extra_flag), r.expected_left);
        EXPECT_EQ(monster->avoiding_object_index, rock);
    }
}

TEST_F(path_fixture, with_both_tangent_points_on_closed_ground_the_unit_is_obstructed_and_keeps_its_destination)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({3000, 3000}, 0, 1);
    ASSERT_GE(walk(m, {6000, 3000}, 0), 0);
    scenery({4500, 3040}, 60);
    // Grass everywhere, closed to this unit's own definition though not to the path it was given.
    test::monster_definition_slot(1)->terrain_impassability_flags = 1u << _terrain_grass;
    monster_data *monster = get_monster_data(m);
    monster->avoiding_object_index = 55;
    adjust_path_destination_for_obstacles(m);
    EXPECT_TRUE(monster->flags & _monster_has_obstructed_path_flag);
    EXPECT_EQ(monster->path_destination.x, 6000);
    EXPECT_EQ(monster->path_destination.y, 3000);
    EXPECT_EQ(monster->avoiding_object_index, 55);
}

TEST_F(path_fixture, the_search_depth_is_bounded)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, open_map(1, 1)));
    int16_t m = unit({3000, 3000});
    ASSERT_GE(walk(m, {6000, 3000}), 0);
    scenery({4500, 3040}, 60);
    adjust_path_destination_for_obstacles(m);
    world_point2d end = {6000, 3000};
    EXPECT_FALSE(find_avoidance_point(&end, _finding_leftmost, NONE, 21));
    EXPECT_TRUE(find_avoidance_point(&end, _finding_leftmost, NONE, 20));
}

// ---- determinism

// Every query of a scattered map and the steering of its units, written out as text.
std::string run_path_script()
{
    std::string out;
    char line[128];
    for (int32_t i = 0; i < 64; ++i) {
        int16_t m = int16_t(i % 8);
        monster_data *monster = get_monster_data(m);
        const world_point3d &p = get_object_data(monster->object_index)->location.position;
        path_variables variables = {};
        variables.terrain_impassability_flags = WALKER;
        variables.p0 = {p.x, p.y};
        variables.p1 = {int32_t((i * 7919) % (64 * WORLD_ONE)), int32_t((i * 104729) % (64 * WORLD_ONE))};
        if (monster->path_index != NONE) delete_path(&monster->path_index);
        int16_t path = new_path(m, &variables);
        monster->path_index = path >= 0 ? path : NONE;
        monster->desired_yaw = angle(i * 4099);
        adjust_path_destination_for_obstacles(m);
        std::snprintf(line, sizeof(line), "%d %d %d %d %u %u %d\n", (int)path, (int)monster->path_destination.x,
            (int)monster->path_destination.y, (int)get_last_path_search_node_count(), (unsigned)monster->flags,
            (unsigned)monster->extra_flags, (int)monster->avoiding_object_index);
        out += line;
    }
    return out;
}

class path_determinism : public path_fixture {
protected:
    std::string run()
    {
        obstacle_map_parameters parameters;
        parameters.submesh_width = 2;
        parameters.submesh_height = 2;
        parameters.seed = 26;
        obstacle_map generated = build_obstacle_map(parameters);
        generated.map.header = test::flat_map(1, 1).header;
        if (auto started_map = start_map(GAMEPLAY_VERSION_180, generated.map, generated.model_cells); !started_map) {
            ADD_FAILURE() << started_map.message();
            return {};
        }
        for (int32_t i = 0; i < 8; ++i) unit({2000 + 3000 * i, 2000 + 2500 * i}, int8_t(i % 2));
        for (int32_t i = 0; i < 40; ++i) scenery({(i * 3331) % (64 * WORLD_ONE), (i * 5113) % (64 * WORLD_ONE)}, 50);
        return run_path_script();
    }
};

TEST_F(path_determinism, the_same_queries_give_the_same_paths_twice_in_one_process_and_in_another)
{
    test::log_capture log;
    std::string first = run();
    ASSERT_FALSE(first.empty()) << log.text();
    EXPECT_FALSE(log.contains("assert")) << log.text();
    // The script ends searches at the node cap and walks round obstacles; a run that did nothing would prove nothing.
    EXPECT_NE(first.find(" 1024 "), std::string::npos);
    EXPECT_NE(first.find(" 128 "), std::string::npos) << first;

    EXPECT_EQ(run(), first);

    test::child_result child = test::run_in_child(
        [this] {
            std::fputs(run().c_str(), stdout);
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, first);
    test::write_checksums_for_ci(".paths", first);

    // Motion interpolation keeps copies of the objects for drawing; the answers stay those of the live table.
    uint32_t saved_flags = game_preferences.flags;
    game_preferences.flags |= _game_pref_motion_interpolation_flag;
    initialize_motion_interpolation_for_new_map();
    record_object_history();
    begin_motion_interpolated_frame();
    interpolate_object_history();
    std::string interpolated = run();
    dispose_motion_interpolation_from_old_map();
    game_preferences.flags = saved_flags;
    EXPECT_EQ(interpolated, first);
}

} // namespace
} // namespace vesk
