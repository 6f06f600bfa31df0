// monster_collision_test.cpp: which triangles around a unit its terrain closes, the height an object takes where it
// arrives (ground, media, constant height), the boxes of impassable model cells, and a unit's step against the
// border, other objects, closed terrain and media.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_collections.h"
#include "content/object_writer.h"
#include "content/unit_writer.h"
#include "game/game.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/orders_fixture.h" // comparing and printing world points
#include "support/projectile_fixture.h"
#include "support/scenery_fixture.h"
#include "units/monster_collision.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/object_movement.h"

namespace vesk {
namespace {

constexpr int32_t CLOSED = _terrain_marsh; // the one terrain the unit under test cannot enter
// One bit per terrain type, set at the type's number. This is the form
// build_cell_impassability_flags takes, and the form a unit kind keeps in
// terrain_impassability_flags.
constexpr uint16_t CLOSED_FLAGS = 1u << CLOSED;
// Both triangles of a cell packed into one byte, four bits each, with grass in both. Tests write
// this value back to reopen a cell.
constexpr uint16_t OPEN_NIBBLES = (_terrain_grass << TERRAIN_TYPE_BITS) | _terrain_grass;

// A flat map of 32 x 32 cells at height 100 with a pond of 3 x 3 cells (10..12) whose media stands at 300.
constexpr world_distance GROUND = 100, MEDIA = 300;
// The media arrays run parallel to the heights and are indexed by y * width + x, so they get the
// size of the height array and start at zero, which leaves the rest of the map dry. Both triangles
// of a pond cell are marked, so a point anywhere in the cell is over media. The media lies 200
// above the floor, deeper than the 150 tall bodies used further down.
content_map pond_map()
{
    content_map map = test::flat_map(1, 1, GROUND);
    size_t width = size_t(content_map_width(map));
    map.media_heights.assign(map.heights.size(), 0);
    map.media_triangles.assign(map.heights.size(), 0);
    for (size_t y = 10; y <= 12; ++y) {
        for (size_t x = 10; x <= 12; ++x) {
            map.media_heights[y * width + x] = MEDIA;
            map.media_triangles[y * width + x] = _content_first_triangle_media | _content_second_triangle_media;
        }
    }
    return map;
}

// The terrain of a cell sits in the low byte of its flags. The upper byte holds other cell flags,
// such as the one that marks a cell as not rendered, so the mask keeps it and replaces only the
// two nibbles.
void set_terrain(int32_t x, int32_t y, uint16_t nibbles)
{
    mesh_cell *cell = get_mesh_cell(x, y);
    cell->flags = uint16_t((cell->flags & ~0xFF) | nibbles);
}
// Gives the whole mesh one known terrain, so that a closed triangle met later is one the test
// closed itself.
void open_all_terrain()
{
    for (int32_t y = 0; y < mesh_globals.mesh_height; ++y)
        for (int32_t x = 0; x < mesh_globals.mesh_width; ++x) set_terrain(x, y, OPEN_NIBBLES);
}

// Starts each test on a freshly loaded pond map with grass everywhere. The tests call the
// collision functions directly, without units; closing a triangle writes CLOSED into one nibble,
// and flags_at asks which flag bits that raises for a point.
class monster_collision_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, pond_map()));
        open_all_terrain();
    }
    // Closes triangle t of a cell: the odd triangles are the low four bits, the even ones the next four.
    static void close_triangle(int32_t x, int32_t y, int32_t t)
    {
        mesh_cell *cell = get_mesh_cell(x, y);
        uint16_t nibbles = cell->flags & 0xFF;
        // Replaces one nibble and keeps the other, so the second triangle of the cell stays as it
        // was. Triangle 3 is odd and goes to the low nibble, triangle 2 is even and goes to the
        // high one.
        nibbles = (t & 1) ? uint16_t((nibbles & 0xF0) | CLOSED) : uint16_t((nibbles & 0x0F) | (CLOSED << 4));
        set_terrain(x, y, nibbles);
    }
    // Passes the set that holds only CLOSED, so grass counts as open and a bit can come only from
    // a closed triangle.
    static byte flags_at(world_distance x, world_distance y)
    {
        world_point2d p = {x, y};
        return build_cell_impassability_flags(CLOSED_FLAGS, &p);
    }
    // The offsets 200 and 300 keep the point off both possible diagonals of a cell: the two
    // differ, and their sum is 500, not 511. The point thus lies clearly inside one triangle
    // whichever way the cell is split.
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
    // Each row closes a single triangle and expects at most one bit. The own triangles give 1 and
    // 2, and the neighbours towards lower y, lower x, higher y and higher x give 16, 32, 64 and
    // 128. Of each neighbour only the triangle that shares the edge counts, and which one that is
    // swaps with parity: towards higher x it is triangle 2 from cell (5, 4) but triangle 0 from
    // cell (5, 5).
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
        // The same closed triangle must give no bit when the set of impassable terrains is empty,
        // which shows that the result depends on the caller's set and not on the terrain alone.
        EXPECT_EQ(build_cell_impassability_flags(0, &p), 0);
        // Reopens the cell, since a triangle left closed would add its own bit to the rows that
        // follow.
        set_terrain(r.cell_x + r.dx, r.cell_y + r.dy, OPEN_NIBBLES);
    }
    // Everything closed: the six bits, never bits 2 and 3.
    for (int32_t y = 3; y <= 7; ++y)
        for (int32_t x = 3; x <= 7; ++x) set_terrain(x, y, (CLOSED << 4) | CLOSED);
    // 0xF3 is 1 + 2 + 16 + 32 + 64 + 128. Both parities must reach it, so each finds two own
    // triangles and four neighbours.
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
    // The cell is moved inside while the choice of triangle still follows the raw point. In the
    // last column, cell (31, 6) is mixed and reads as (30, 6), so its neighbour (30, 5) is asked
    // for triangle 3. In row 0, cell (6, 0) has equal parity and reads as (6, 1), so (6, 2) is
    // asked for triangle 1.
    const row rows[] = {
        {"column 0 reads column 1 with mixed rows", {100, 5 * WORLD_ONE + 100}, 1, 4, 3, 16},
        {"column 0 does not use the rows of column 1", {100, 5 * WORLD_ONE + 100}, 1, 4, 0, 0},
        {"the last column reads the one before", {last * WORLD_ONE + 100, 6 * WORLD_ONE + 100}, last - 1, 5, 3, 16},
        {"row 0 reads row 1 towards higher y", {6 * WORLD_ONE + 100, 100}, 6, 2, 1, 64},
    };
    // Captures the log before the border points are read, because looking up a neighbour outside
    // the mesh would show there as an assertion and not in the returned flags.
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
    // Takes the surface away from cell (20, 20), the one case in which there is no height to stand
    // on or to measure from.
    get_mesh_cell(20, 20)->flags |= _mesh_cell_is_not_rendered_flag;
    const world_point2d dry = middle_of(5, 5), pond = middle_of(10, 10), model = middle_of(20, 20);
    struct row {
        const char *what;
        world_point2d p;
        bool floats, constant;
        world_distance z;
        bool over_media;
    };
    // The surface is the media's where the object floats and the ground's elsewhere, and a
    // constant height adds its 50 to that surface: 100 + 50 = 150 on dry land, 300 + 50 = 350 over
    // the pond. Whether the point is over media is reported apart from the height, so a walker on
    // the pond's floor at 100 still gets true.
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
        // 777 matches no surface on the map, so a height that was not written cannot pass for a
        // computed one. In the last row it is the expected answer.
        world_point3d p = {r.p.x, r.p.y, 777};
        // Starts from the opposite of the expected value, so the check fails if the function
        // leaves the variable untouched.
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
    // With a radius of 30 the box of cell (4, 6) runs from 4 * 512 - 30 = 2018 to 5 * 512 + 30 =
    // 2590 in x. In column 31 the far side is cut: the maximum is 31 * 512 + 30 = 15902, measured
    // from the cell's near edge, not from the edge beyond it. A cell is reported only if it has a
    // model and at least one of its triangles is impassable.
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
        // Two rows ask about a column outside the mesh, which has no cell to prepare. The nearest
        // real column is dressed up as an impassable model cell instead, while the call below
        // still gets the raw x, so an answer that clamped the column would show up as a reported
        // box.
        int32_t cx = std::clamp(r.x, 0, last_x);
        mesh_cell *cell = get_mesh_cell(cx, r.y);
        int16_t saved_model = cell->model_index;
        cell->model_index = r.model;
        set_terrain(cx, r.y, r.nibbles);
        // Room for two boxes with the first slot already counted as taken. A reported box must
        // land in slot 1 and raise the count to 2; otherwise the count stays at 1.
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

// ---- a unit's step

constexpr short_world_distance RADIUS = 40, HEIGHT = 150;
constexpr int32_t CONTACT = 2 * RADIUS + MONSTER_MELEE_RADIUS; // 165: two bodies and the melee margin
// The tests put movers on kind 0 and obstacles on kind 1, so that the size or the hack flags of
// one can change without touching the other.
constexpr int16_t KINDS = 4;

// The pond map with KINDS unit kinds on the soldier collection, all alike (man-sized, pathfinding radius 51, the
// closed terrain impassable) until a test reshapes them in memory; units made directly in the unit table with
// bodies of RADIUS and HEIGHT standing on the ground.
class unit_step_test : public test::projectile_fixture {
protected:
    // Keeps a copy of the shared game state, which the tests change through the version and the
    // option flags, and runs initialize_monsters once per process, guarded by a static because
    // each test gets a new fixture object. Options are cleared so that a step depends only on what
    // the test sets.
    void SetUp() override
    {
        test::projectile_fixture::SetUp();
        saved_game = game_;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        game_.option_flags = 0;
    }
    // Releases in reverse order of setup: the monsters of the map go first, then the saved game
    // state returns, and the base fixture closes down last. The guard covers a test whose map did
    // not start.
    void TearDown() override
    {
        if (map_started) dispose_monsters_from_old_map();
        game_ = saved_game;
        test::projectile_fixture::TearDown();
    }
    // Tests call this once per table row, so it first disposes of the monsters of the row before.
    // Each call builds the kinds and the map anew, which drops the kind changes, terrain and units
    // of the last row; a row must therefore make its changes after this call.
    void load(int32_t version)
    {
        if (map_started) dispose_monsters_from_old_map();
        // Stays false until the monsters of the new map are initialized, so a failed start does
        // not leave TearDown disposing of something that was not set up.
        map_started = false;
        monster_definition kind = make_monster_definition(DEMO_UNIT_COLLECTION_TAG, DEMO_UNIT_OBJECT_TAG);
        // A cost of -1 makes a terrain impassable for the kind. The assertion at the end of this
        // method confirms that the loaded definition turns it into exactly the one bit of
        // CLOSED_FLAGS.
        kind.terrain_costs[CLOSED] = -1;
        std::vector<content_tag> tags = {
            make_collection_tag(DEMO_UNIT_COLLECTION_TAG, "soldier", demo_unit_collection())};
        // Adding k to the tag gives each kind a tag of its own. The same sum finds the definition
        // again below, where its index goes into types.
        for (int16_t k = 0; k < KINDS; ++k) tags.push_back(make_monster_tag(make_tag("tsk0") + tag(k), "kind", kind));
        ASSERT_TRUE(start(version, tags, pond_map()));
        initialize_monsters_for_new_map();
        map_started = true;
        open_all_terrain();
        for (int16_t k = 0; k < KINDS; ++k) {
            types[k] = try_definition_tag_to_index(&monster_definitions, make_tag("tsk0") + tag(k), true, false);
            ASSERT_NE(get_monster_definition(types[k]), nullptr);
            ASSERT_EQ(get_monster_definition(types[k])->terrain_impassability_flags, CLOSED_FLAGS);
        }
    }
    monster_definition *kind(int16_t k) { return get_monster_definition(types[k]); }

    // Takes the unit's slot first, since the object needs it as owner index, then makes the object
    // and stores its index in the unit, so each points to the other. The checks are EXPECT because
    // an ASSERT of GoogleTest cannot be used in a function that returns a value.
    int16_t make_unit(world_distance x, world_distance y, int16_t k = 0, int8_t team = 0)
    {
        const monster_definition *definition = kind(k);
        int16_t slot = int16_t(new_datum(&monster_data_globals));
        EXPECT_NE(slot, NONE);
        monster_data *monster = get_monster_data(slot);
        new_object_data data = at(x, y, GROUND, definition->object_type);
        data.owner = _object_is_monster;
        data.owner_index = slot;
        int16_t object_index = new_object(&data);
        EXPECT_NE(object_index, NONE);
        object_data *object = get_object_data(object_index);
        // Marks the body as solid and gives it the test's own radius and height, so the contact
        // distances follow from RADIUS and HEIGHT and not from the demo object.
        object->flags |= _object_is_solid_flag;
        object->radius = RADIUS;
        object->height0 = 0;
        object->height1 = HEIGHT;
        monster->type = types[k];
        monster->object_index = object_index;
        monster->owner_team_index = team;
        // Zero is a valid index, so a field left at zero would name a real path, target or object.
        // NONE says that the unit has none.
        for (int16_t *index : {&monster->path_index, &monster->target_monster_index, &monster->pick_up_object_index,
                 &monster->carrying_object_index, &monster->artifact_index}) {
            *index = NONE;
        }
        monster->terrain_impassability_flags = definition->terrain_impassability_flags;
        world_point2d p = {x, y};
        // The flags describe the terrain at the moment of this call. Tests that close cells do so
        // before making the unit, or it would start with stale flags.
        monster->cell_impassability_flags = build_cell_impassability_flags(monster->terrain_impassability_flags, &p);
        return slot;
    }
    static monster_data *unit(int16_t slot) { return get_monster_data(slot); }
    static object_data *body(int16_t slot) { return get_object_data(unit(slot)->object_index); }
    static int16_t body_index(int16_t slot) { return unit(slot)->object_index; }
    // Sets the velocity for one tick and moves the body once. The result carries the flags in its
    // low 16 bits and, after a contact, the index of the struck object, which
    // move_object_struck_object_index takes out.
    static uint32_t step(int16_t slot, int16_t i, int16_t j)
    {
        body(slot)->location.velocity = {i, j, 0};
        return move_monster_object(body_index(slot));
    }
    static world_point2d where(int16_t slot)
    {
        return {body(slot)->location.position.x, body(slot)->location.position.y};
    }

    game_data saved_game;
    bool map_started = false;
    int16_t types[KINDS] = {};
};

TEST_F(unit_step_test, a_free_step_moves_the_body_relinks_it_and_takes_the_new_cells_flags)
{
    load(GAMEPLAY_VERSION_180);
    // The unit goes from x 3062 in cell (5, 5) to 3082 in cell (6, 5). Cell (7, 5) touches only
    // the second of these, so the flags have to change from 0 to 128 with the step.
    set_terrain(7, 5, (CLOSED << 4) | CLOSED); // beside the cell the unit steps into, not beside its own
    int16_t slot = make_unit(6 * WORLD_ONE - 10, 5 * WORLD_ONE + 100);
    // The attached object starts far away at the origin, so finding it at the unit's new x shows
    // that the move carried it along.
    int16_t parasite = make_object(0, 0, 0);
    add_parasitic_object(body_index(slot), parasite);
    // Plants a height above ground and two movement flags that do not fit a unit walking on dry
    // ground. The step must reset the height to 0 and leave only the on-ground flag.
    body(slot)->location.height = 77;
    body(slot)->flags |= _object_at_rest_flag | _object_on_media_flag;
    EXPECT_EQ(unit(slot)->cell_impassability_flags, 0);

    uint32_t result = step(slot, 20, 0);
    EXPECT_EQ(result, _object_changed_cells_flag);
    EXPECT_EQ(where(slot), (world_point2d{6 * WORLD_ONE + 10, 5 * WORLD_ONE + 100}));
    EXPECT_EQ(body(slot)->location.position.z, GROUND);
    EXPECT_EQ(body(slot)->location.height, 0);
    EXPECT_EQ(get_mesh_cell(6, 5)->first_object_index, body_index(slot));
    EXPECT_EQ(body(slot)->flags & _object_movement_flags, _object_on_ground_flag);
    EXPECT_TRUE(unit(slot)->extra_flags & _monster_actually_moved_extra_flag);
    EXPECT_EQ(unit(slot)->cell_impassability_flags, 128) << "the closed cell is now the one towards higher x";
    EXPECT_EQ(get_object_data(parasite)->location.position.x, 6 * WORLD_ONE + 10);
    EXPECT_TRUE(cell_lists_hold());

    // A step of no length, or one paused for an obstacle, does nothing and ends any leave to overlap.
    for (uint32_t pausing : {0u, uint32_t(_object_pausing_for_obstacle_to_move_flag)}) {
        SCOPED_TRACE(pausing);
        body(slot)->flags |= pausing;
        unit(slot)->extra_flags |= _monster_inside_object_allowed_extra_flag;
        EXPECT_EQ(step(slot, pausing ? 20 : 0, 0), 0u);
        EXPECT_EQ(where(slot), (world_point2d{6 * WORLD_ONE + 10, 5 * WORLD_ONE + 100}));
        EXPECT_FALSE(
            unit(slot)->extra_flags & (_monster_actually_moved_extra_flag | _monster_inside_object_allowed_extra_flag));
        body(slot)->flags &= ~pausing;
    }
}

TEST_F(unit_step_test, the_border_margin_stops_a_unit_at_992_units_from_the_edge)
{
    const world_distance far = 32 * WORLD_ONE;
    struct row {
        const char *what;
        world_point2d from;
        int16_t i, j;
        world_point2d expected;
        bool edge;
    };
    // The map is 16384 units wide, and the allowed range runs from 992 to 16384 - 993 = 15391,
    // both included. Reaching a limit exactly is no strike: 1000 - 8 = 992 passes, while 1000 - 9
    // is put back to 992 and sets the edge flag. In the corner row both coordinates are limited in
    // one step.
    const row rows[] = {
        {"west", {1000, 4000}, -20, 0, {992, 4000}, true},
        {"north", {4000, 1000}, 0, -9, {4000, 992}, true},
        {"north, to the margin's edge", {4000, 1000}, 0, -8, {4000, 992}, false},
        {"east", {far - 1000, 4000}, 20, 0, {far - 993, 4000}, true},
        {"south", {4000, far - 1000}, 0, 8, {4000, far - 993}, true},
        {"south, to the margin's edge", {4000, far - 1000}, 0, 7, {4000, far - 993}, false},
        {"diagonally into the corner", {1000, far - 1000}, -30, 30, {992, far - 993}, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(GAMEPLAY_VERSION_180);
        int16_t slot = make_unit(r.from.x, r.from.y);
        uint32_t result = step(slot, r.i, r.j);
        EXPECT_EQ(bool(result & _object_struck_edge_of_mesh_flag), r.edge);
        EXPECT_EQ(where(slot), r.expected);
    }
}

TEST_F(unit_step_test, small_units_pass_larger_ones_and_collide_with_each_other_and_allies_keep_their_path_radii)
{
    // The mover steps 20 east to 130 from the obstacle: inside the contact distance of 165, outside the allies'
    // pathfinding radii of 2 x 51. A collision puts it back on the contact circle, 165 west of the obstacle.
    const world_point2d from = {2500, 2500}, passed = {2520, 2500}, slid = {2650 - CONTACT, 2500};
    struct row {
        const char *what;
        int16_t mover_size, obstacle_size;
        int8_t obstacle_team;
        bool collides;
    };
    // A small unit and a larger one pass each other whichever of them moves, but two of equal size
    // collide. Allies are measured by their pathfinding radii instead: 51 + 51 = 102 is less than
    // the 130 that remain, so the same step is free for them.
    const row rows[] = {
        {"small through man-sized", _size_small, _size_man, 1, false},
        {"man-sized through small", _size_man, _size_small, 1, false},
        {"giant through small", _size_giant, _size_small, 1, false},
        {"two small", _size_small, _size_small, 1, true},
        {"two man-sized", _size_man, _size_man, 1, true},
        {"two allies keep their pathfinding radii", _size_man, _size_man, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(GAMEPLAY_VERSION_180);
        kind(0)->size = r.mover_size;
        kind(1)->size = r.obstacle_size;
        int16_t mover = make_unit(from.x, from.y, 0, 0);
        int16_t obstacle = make_unit(2650, 2500, 1, r.obstacle_team);
        uint32_t result = step(mover, 20, 0);
        EXPECT_EQ(bool(result & _object_struck_object_flag), r.collides);
        EXPECT_EQ(where(mover), r.collides ? slid : passed);
        if (r.collides) {
            EXPECT_EQ(move_object_struck_object_index(result), body_index(obstacle));
        }
        EXPECT_FALSE(result & (_object_struck_objects_flag | _object_struck_object_softly_flag));
    }
}

TEST_F(unit_step_test, a_second_contact_leaves_the_unit_in_place_unless_the_version_lets_it_go)
{
    // Facing west, the unit steps from (2540, 2300) to (2520, 2300). The first obstacle, 130 ahead in its own cell,
    // is met first; a second one in the next cell lies 150 behind the new point (or, in the last row, ahead in
    // the first cell, made later and so met first).
    const world_point2d from = {2540, 2300};
    // The place after one contact: 165 east of the first obstacle, at x 2555, which is 15 behind
    // the start because the unit faces west.
    const world_point2d slid = {2390 + CONTACT, 2300};
    struct row {
        const char *what;
        int32_t version;
        world_point2d second;
        bool both;
    };
    // The second obstacle at (2670, 2300) is 130 from the old point and 150 from the new one, so
    // the step leaves it. At version 1700 its contact distance shrinks to two thirds, 110, which
    // 150 exceeds. The one at (2400, 2380) goes from about 161 to about 144, nearer and inside
    // 165, so it still counts. With two contacts the unit stays at its old point.
    const row rows[] = {
        {"1300: any second contact", GAMEPLAY_VERSION_130, {2670, 2300}, true},
        {"1600: behind is within half a turn of the heading", GAMEPLAY_VERSION_160, {2670, 2300}, true},
        {"1601..1700: behind counts with two thirds of the distance", GAMEPLAY_VERSION_170, {2670, 2300}, false},
        {"from 1701: an obstacle the step leaves is passed", GAMEPLAY_VERSION_180, {2670, 2300}, false},
        {"from 1701: an obstacle the step nears holds it", GAMEPLAY_VERSION_180, {2400, 2380}, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        int16_t mover = make_unit(from.x, from.y, 0, 0);
        body(mover)->location.yaw = HALF_CIRCLE;
        int16_t first = make_unit(2390, 2300, 1, 1);
        int16_t second = make_unit(r.second.x, r.second.y, 1, 1);
        uint32_t result = step(mover, -20, 0);
        EXPECT_TRUE(result & _object_struck_object_flag);
        EXPECT_EQ(bool(result & _object_struck_objects_flag), r.both);
        // The head of a cell's list is the object linked last.
        int16_t met_first = r.second.x < 2560 ? second : first;
        EXPECT_EQ(move_object_struck_object_index(result), body_index(met_first));
        EXPECT_EQ(where(mover), r.both ? from : slid);
        EXPECT_EQ(bool(unit(mover)->extra_flags & _monster_actually_moved_extra_flag), !r.both);
    }
}

TEST_F(unit_step_test, a_unit_allowed_to_overlap_passes_through_the_unit_it_stands_inside)
{
    // An ally 80 away, within the two pathfinding radii of 60; a collision slides the mover to 120 from it.
    const world_point2d from = {2500, 2500}, passed = {2520, 2500}, slid = {2580 - 120, 2500};
    struct row {
        const char *what;
        int32_t version;
        bool allowed;
        uint32_t target_flags;
        bool passes;
    };
    // The leave holds only while the unit overlaps and has no target: either target flag is enough
    // to end it. In the rows that collide the flag is cleared, in the row that passes it stays, so
    // the unit can go on walking out over several steps.
    const row rows[] = {
        {"allowed, no target", GAMEPLAY_VERSION_180, true, 0, true},
        {"not allowed", GAMEPLAY_VERSION_180, false, 0, false},
        {"allowed but targeting", GAMEPLAY_VERSION_180, true, _monster_has_valid_target_flag, false},
        {"allowed but with a target unit", GAMEPLAY_VERSION_180, true, _monster_has_valid_target_index_flag, false},
        {"1300 knows no leave", GAMEPLAY_VERSION_130, true, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        // Allies meet at the sum of their pathfinding radii, so 60 + 60 = 120 exceeds both the 80
        // at the start and the 60 after the step. The unit is inside the other from the beginning.
        kind(0)->pathfinding_radius = kind(1)->pathfinding_radius = 60;
        int16_t mover = make_unit(from.x, from.y, 0, 0);
        make_unit(2580, 2500, 1, 0);
        if (r.allowed) unit(mover)->extra_flags |= _monster_inside_object_allowed_extra_flag;
        unit(mover)->flags |= r.target_flags;
        uint32_t result = step(mover, 20, 0);
        EXPECT_EQ(bool(result & _object_struck_object_flag), !r.passes);
        EXPECT_EQ(where(mover), r.passes ? passed : slid);
        EXPECT_EQ(bool(unit(mover)->extra_flags & _monster_inside_object_allowed_extra_flag), r.passes);
    }
}

TEST_F(unit_step_test, a_diagonal_step_into_a_closed_corner_triangle_turns_by_version_and_a_closed_cell_refuses)
{
    // From near the corner of cell (6, 6) one step of (20, 20) into cell (7, 7), whose triangle under the new
    // point is closed; the cells beside both, (7, 6) and (6, 7), are open, so neither single-axis move is closed.
    const world_point2d from = {6 * WORLD_ONE + 500, 6 * WORLD_ONE + 500};
    const world_point2d to = {from.x + 20, from.y + 20}, old_x_new_y = {from.x, to.y};
    struct row {
        const char *what;
        int32_t version;
        bool whole_cell;
        world_point2d expected;
        bool struck;
    };
    // With one triangle closed the outcome depends on the version: no strike, a strike that leaves
    // the unit on the new point, or a strike that keeps the new y and takes back x, which ends in
    // the open cell (6, 7). With both closed the unit stays at its start in the old version as
    // well as in the new one.
    const row rows[] = {
        {"1300 walks in", GAMEPLAY_VERSION_130, false, to, false},
        {"1500 stays on the new point", GAMEPLAY_VERSION_150, false, to, true},
        {"1501 keeps the old x", GAMEPLAY_VERSION_150 + 1, false, old_x_new_y, true},
        {"both triangles closed refuse the step", GAMEPLAY_VERSION_180, true, from, true},
        {"and did so at 1300", GAMEPLAY_VERSION_130, true, from, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        if (r.whole_cell) {
            set_terrain(7, 7, (CLOSED << 4) | CLOSED);
        } else {
            // The new point is at (8, 8) within its cell, on the diagonal itself, so the triangle
            // it belongs to is looked up rather than assumed. If closing the high nibble does not
            // close the point, the low one is closed instead.
            set_terrain(7, 7, (CLOSED << 4) | _terrain_grass);
            if (get_mesh_terrain_type(&to) != CLOSED) set_terrain(7, 7, (_terrain_grass << 4) | CLOSED);
            ASSERT_EQ(get_mesh_terrain_type(&to), CLOSED);
        }
        int16_t slot = make_unit(from.x, from.y);
        // The closed cell is a diagonal neighbour, which the flags do not cover. The strike must
        // therefore come from looking at the new point.
        ASSERT_EQ(unit(slot)->cell_impassability_flags, 0);
        uint32_t result = step(slot, 20, 20);
        EXPECT_EQ(bool(result & _object_struck_cell_flag), r.struck);
        EXPECT_EQ(where(slot), r.expected);
        EXPECT_FALSE(unit(slot)->flags & _monster_needs_new_path_flag);
        EXPECT_TRUE(cell_lists_hold());
    }
}

TEST_F(unit_step_test, a_water_walker_keeps_the_media_flags_while_over_media_and_stands_on_dry_ground)
{
    // The pond's media stands 200 over its floor; a body is 150 tall.
    const world_point2d pond = {5700, 5700}, dry = {2500, 2500};
    constexpr uint32_t ground = _object_on_ground_flag, partly = _object_partially_under_media_flag,
                       wholly = _object_wholly_under_media_flag;
    struct row {
        const char *what;
        world_point2d at;
        bool floats, walks_on_water, was_partly;
        world_distance z;
        uint32_t movement_flags, media_result;
    };
    // Entering and leaving media is judged by the partly-under flag before and after the step. The
    // wader has 200 of media over a body of 150 and is wholly under. A floating unit at 300 is
    // clear of the media, yet a water walker at the same height counts as partly under; on dry
    // ground it loses the flag and reports leaving.
    const row rows[] = {
        {"wading on the floor", pond, false, false, false, GROUND, ground | partly | wholly,
            _object_entered_media_flag},
        {"floating on the surface is not in it", pond, true, false, true, MEDIA, ground, _object_exited_media_flag},
        {"a water walker on the surface is", pond, true, true, false, MEDIA, ground | partly,
            _object_entered_media_flag},
        {"and stays so", pond, true, true, true, MEDIA, ground | partly, 0},
        {"a water walker on dry ground", dry, true, true, true, GROUND, ground, _object_exited_media_flag},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(GAMEPLAY_VERSION_180);
        if (r.walks_on_water) kind(0)->hack_flags |= _monster_hack_walks_on_water_flag;
        int16_t slot = make_unit(r.at.x, r.at.y);
        object_data *object = body(slot);
        // Swaps the movement flags for two that the step has to clear, then adds the starting
        // state of the row. Without this the expected flags could simply be left over from the
        // creation of the object.
        object->flags = (object->flags & ~uint32_t(_object_movement_flags)) | _object_at_rest_flag
            | _object_on_media_flag;
        if (r.floats) object->flags |= _object_floats_on_media_flag;
        if (r.was_partly) object->flags |= partly;
        uint32_t result = step(slot, 20, 0);
        EXPECT_EQ(result & (_object_entered_media_flag | _object_exited_media_flag), r.media_result);
        EXPECT_EQ(object->flags & _object_movement_flags, r.movement_flags);
        EXPECT_EQ(object->location.position.z, r.z);
    }
}

TEST_F(unit_step_test, a_closed_edge_sends_its_coordinate_back_and_a_closed_own_triangle_puts_the_unit_on_the_diagonal)
{
    // Cell (6, 6) has the same parity, (6, 5) mixed. Bit 0 of the flags is the high terrain nibble of the unit's
    // cell, bit 1 the low one. The diagonal is y = x locally in a same-parity cell, x + y = 511 in a mixed one.
    constexpr uint16_t BIT0_CLOSED = (CLOSED << 4) | _terrain_grass, BIT1_CLOSED = (_terrain_grass << 4) | CLOSED;
    // The corners of the cells in world units, so the table can give points as offsets from 0 to
    // 511 within a cell.
    const int32_t x6 = 6 * WORLD_ONE, y6 = 6 * WORLD_ONE, y5 = 5 * WORLD_ONE;
    struct row {
        const char *what;
        int32_t version;
        bool curves;
        int32_t cell_y;
        uint16_t nibbles;
        world_point2d from;
        int16_t i, j;
        world_point2d expected;
    };
    // The unit lands in the closed triangle and is put beside the diagonal. In the first row x 300
    // - 150 = 150 with y 200 becomes 201, one past x = y. In a mixed cell with y 300 the diagonal
    // is at 511 - 300 = 211, so x becomes 212; from the other side with y 100 it is at 411, so x
    // becomes 410. Version 1300 uses the equal-parity rule in the mixed cell too and gives x 300.
    const row rows[] = {
        {"same parity, bit 0 closed, low on the diagonal: x one past it", GAMEPLAY_VERSION_180, false, 6, BIT0_CLOSED,
            {x6 + 300, y6 + 200}, -150, 0, {x6 + 201, y6 + 200}},
        {"same parity, bit 0 closed, high on it: y one down", GAMEPLAY_VERSION_180, false, 6, BIT0_CLOSED,
            {x6 + 400, y6 + 300}, -150, 0, {x6 + 300, y6 + 299}},
        {"1300 puts it on the diagonal", GAMEPLAY_VERSION_130, false, 6, BIT0_CLOSED, {x6 + 300, y6 + 200}, -150, 0,
            {x6 + 200, y6 + 200}},
        {"so does turning in a curve", GAMEPLAY_VERSION_180, true, 6, BIT0_CLOSED, {x6 + 300, y6 + 200}, -150, 0,
            {x6 + 200, y6 + 200}},
        {"mixed parity, bit 0 closed: x one past the diagonal", GAMEPLAY_VERSION_180, false, 5, BIT0_CLOSED,
            {x6 + 300, y5 + 300}, -150, 0, {x6 + 212, y5 + 300}},
        {"mixed parity at 1300 takes y's offset for x", GAMEPLAY_VERSION_130, false, 5, BIT0_CLOSED,
            {x6 + 300, y5 + 300}, -150, 0, {x6 + 300, y5 + 300}},
        {"mixed parity, bit 1 closed, high v: x one short", GAMEPLAY_VERSION_180, false, 5, BIT1_CLOSED,
            {x6 + 200, y5 + 100}, 250, 0, {x6 + 410, y5 + 100}},
        {"mixed parity, bit 1 closed, low v: y one up", GAMEPLAY_VERSION_180, false, 5, BIT1_CLOSED,
            {x6 + 100, y5 + 300}, 150, 0, {x6 + 211, y5 + 299}},
        {"a closed edge sends x back, y goes on", GAMEPLAY_VERSION_180, false, 5, OPEN_NIBBLES, {x6 + 500, y5 + 200},
            20, 5, {x6 + 500, y5 + 205}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        if (r.curves) kind(0)->hack_flags |= _monster_hack_turns_in_a_curve_flag;
        // The terrain is set before the unit is made, because make_unit works out the cell flags
        // that the step relies on.
        set_terrain(6, r.cell_y, r.nibbles);
        set_terrain(7, r.cell_y, (CLOSED << 4) | CLOSED); // the cell beside, for the closed edge
        int16_t slot = make_unit(r.from.x, r.from.y);
        uint32_t result = step(slot, r.i, r.j);
        EXPECT_EQ(result & _object_struck_cell_flag, _object_struck_cell_flag);
        EXPECT_EQ(where(slot), r.expected);
    }
}

TEST_F(unit_step_test, a_unit_that_walks_into_an_impassable_model_cell_slides_along_its_side_by_its_whole_step)
{
    // The model cell (6, 5) is boxed from (3032, 2520) to (3624, 3112), its edges grown by the body's radius.
    struct row {
        const char *what;
        bool flies;
        world_point2d from;
        int16_t i, j;
        world_point2d expected;
        bool struck;
    };
    // The first step ends at x 3040, past the box side at 3032. Its length, the root of 40 * 40 +
    // 30 * 30, is 50, and that whole length goes into y. The second has length 58 and crosses y
    // 2520, so x gains 58. The third ends at 3030, two short of the side, and moves freely.
    const row rows[] = {
        {"into the west side: along y by 50", false, {3000, 2700}, 40, 30, {3000, 2750}, true},
        {"into the north side: along x by 58", false, {3300, 2480}, 30, 50, {3358, 2480}, true},
        {"short of the box", false, {3000, 2700}, 30, 30, {3030, 2730}, false},
        {"a flier passes over", true, {3000, 2700}, 40, 30, {3040, 2730}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(GAMEPLAY_VERSION_180);
        if (r.flies) kind(0)->flags |= _monster_flies_flag;
        mesh_cell *model_cell = get_mesh_cell(6, 5);
        model_cell->model_index = 0;
        // The unit's own set of closed terrains holds only the marsh, so this cell raises none of
        // its triangle flags. What stops the unit is the box of the model cell.
        set_terrain(6, 5, (_terrain_walking_impassable << 4) | _terrain_walking_impassable);
        int16_t slot = make_unit(r.from.x, r.from.y);
        uint32_t result = step(slot, r.i, r.j);
        EXPECT_EQ(bool(result & _object_struck_cell_flag), r.struck);
        EXPECT_EQ(where(slot), r.expected);
        model_cell->model_index = NONE;
    }
}

TEST_F(unit_step_test, scenery_projectiles_and_the_object_to_pick_up_block_by_their_kind_and_the_version)
{
    // A step of 20 from near ends 130 from the obstacle, inside the contact distance of 165, and a collision slides
    // the mover back to 165 west of it. A step of 120 from far starts 250 away, past the 40 + 40 + 170 within which
    // a projectile is already beside the unit.
    test::initialize_scenery_once();
    const world_point2d obstacle_at = {2650, 2500}, near = {2500, 2500}, far = {2400, 2500}, passed = {2520, 2500};
    const world_point2d slid = {obstacle_at.x - CONTACT, 2500};
    constexpr int8_t scenery = _object_is_scenery, projectile = _object_is_projectile,
                     dormant = _object_is_dormant_projectile;
    struct row {
        const char *what;
        int32_t version;
        int8_t owner;
        uint32_t scenery_flags, object_flags;
        bool from_far, to_pick_up;
        bool struck;
        world_point2d expected;
    };
    // An obstacle is passed if it marks impassable terrain, is the object to pick up, or, except
    // at 1300, is a netgame flag or a dormant projectile already beside the unit. The same dormant
    // projectile stops a unit that walks up to it from 250 away. A live projectile does not make
    // the unit slide: it ends the step at its start.
    const row rows[] = {
        {"scenery", GAMEPLAY_VERSION_180, scenery, 0, 0, false, false, true, slid},
        {"permeable scenery, softly", GAMEPLAY_VERSION_180, scenery, 0, _object_is_permeable_flag, false, false, true,
            slid},
        {"scenery marking impassable terrain", GAMEPLAY_VERSION_180, scenery, _scenery_marks_terrain_impassable_flag, 0,
            false, false, false, passed},
        {"a netgame flag", GAMEPLAY_VERSION_180, scenery, _scenery_is_netgame_flag_flag, 0, false, false, false,
            passed},
        {"a netgame flag at 1300", GAMEPLAY_VERSION_130, scenery, _scenery_is_netgame_flag_flag, 0, false, false, true,
            slid},
        {"a dormant projectile beside the unit", GAMEPLAY_VERSION_180, dormant, 0, 0, false, false, false, passed},
        {"and at 1300", GAMEPLAY_VERSION_130, dormant, 0, 0, false, false, true, slid},
        {"a dormant projectile walked into", GAMEPLAY_VERSION_180, dormant, 0, 0, true, false, true, slid},
        {"the object to pick up", GAMEPLAY_VERSION_180, dormant, 0, 0, true, true, false, passed},
        {"a projectile ends the step where it began", GAMEPLAY_VERSION_180, projectile, 0, 0, true, false, true, far},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        initialize_scenery_for_new_map();
        // Works on a copy of the default definition, so the flags of one row do not leak into the
        // default that the next row starts from.
        scenery_definition definition = *get_default_scenery_definition();
        definition.flags = r.scenery_flags;
        int16_t scenery_type = new_definition(&scenery_definitions, make_tag("tsc0"), &definition);
        ASSERT_NE(scenery_type, NONE);

        const world_point2d from = r.from_far ? far : near;
        int16_t mover = make_unit(from.x, from.y);
        int16_t index = make_object(obstacle_at.x, obstacle_at.y, GROUND);
        object_data *obstacle = get_object_data(index);
        obstacle->flags |= _object_is_solid_flag | r.object_flags;
        obstacle->radius = RADIUS;
        obstacle->height0 = 0;
        obstacle->height1 = HEIGHT;
        obstacle->owner = r.owner;
        // For scenery the owner index names the definition whose flags decide whether it blocks.
        // The projectile rows have no definition here and use 0.
        obstacle->owner_index = r.owner == scenery ? scenery_type : int16_t(0);
        if (r.to_pick_up) {
            unit(mover)->flags |= _monster_wants_to_pick_up_object_flag;
            unit(mover)->pick_up_object_index = index;
        }

        // The step length follows from the start, 20 from near and 120 from far, so both aim at
        // the same point, 130 from the obstacle.
        uint32_t result = step(mover, int16_t(passed.x - from.x), 0);
        EXPECT_EQ(bool(result & _object_struck_object_flag), r.struck);
        // Only the permeable row sets object flags, so this expects a soft strike there and in no
        // other row. A soft strike still counts as a strike and still slides the unit.
        EXPECT_EQ(bool(result & _object_struck_object_softly_flag), r.object_flags != 0);
        if (r.struck) {
            EXPECT_EQ(move_object_struck_object_index(result), index);
        }
        EXPECT_EQ(where(mover), r.expected);
        dispose_scenery_from_old_map();
    }
}

TEST_F(unit_step_test, a_unit_walking_around_blockages_stays_put_rather_than_slide_onto_closed_terrain)
{
    // Stepping east from (2570, 2500) in cell (5, 4) to 130 from an obstacle at (2720, 2500), the unit would slide
    // back to (2555, 2500) in cell (4, 4), whose high triangle is closed; the slid point itself lies in its open
    // low triangle, so only the slide's own terrain rule can send the unit back.
    const world_point2d from = {2570, 2500}, slid = {2720 - CONTACT, 2500};
    struct row {
        const char *what;
        int32_t version;
        bool walks_around;
        world_point2d expected;
    };
    const row rows[] = {
        {"walking around blockages", GAMEPLAY_VERSION_180, true, from},
        {"without the rule", GAMEPLAY_VERSION_180, false, slid},
        {"1300 knows no such rule", GAMEPLAY_VERSION_130, true, slid},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        load(r.version);
        if (r.walks_around) kind(0)->more_hack_flags |= _monster_more_hack_walks_around_blockage_flag;
        set_terrain(4, 4, (CLOSED << 4) | _terrain_grass);
        // Makes sure that the slid point is on open terrain. If it were closed, the ordinary check
        // of the point could send the unit back and the table would not show the slide's own rule.
        ASSERT_NE(get_mesh_terrain_type(&slid), CLOSED);
        int16_t mover = make_unit(from.x, from.y, 0, 0);
        int16_t obstacle = make_unit(2720, 2500, 1, 1);
        uint32_t result = step(mover, 20, 0);
        // The upper half of the result holds the struck object's index, so only the low 16 bits
        // are compared, and compared whole to rule out other flags. Sliding back to x 2555 crosses
        // the cell line at 2560 and adds the changed-cells flag; staying at 2570 does not.
        EXPECT_EQ(result & 0xFFFF,
            uint32_t(_object_struck_object_flag) | (r.expected == from ? 0 : uint32_t(_object_changed_cells_flag)));
        EXPECT_EQ(move_object_struck_object_index(result), body_index(obstacle));
        EXPECT_EQ(where(mover), r.expected);
    }
}

} // namespace
} // namespace vesk
