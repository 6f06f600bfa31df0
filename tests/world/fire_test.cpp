// fire_test.cpp: ignition, the terrain's chances, spreading over at most three generations, the mirror groups'
// states and the end of a fire, and a fire that does not hang on its presentation-side parents.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "shell/vesk.h"
#include "support/mesh_fixture.h"
#include "world/fire.h"
#include "world/mirror_groups.h"
#include "world/random.h"

namespace vesk {
namespace {

// A test calls start for its map and then steps the fire and the mirror groups together with tick,
// or one of them directly when it needs a single system.
class fire : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        // Static, so the fire system is initialized once for the run; what belongs to a map is set
        // up in start.
        static bool initialized = false;
        if (!initialized) initialize_fire();
        initialized = true;
        // start sets the game time to 0 and tick advances it, so the old value is kept here for
        // TearDown.
        saved_time = game_.game_time;
    }
    void TearDown() override
    {
        dispose_fire_from_old_map();
        game_.game_time = saved_time;
        mesh_fixture::TearDown();
    }
    // A 32 x 32 map of one terrain (the first triangle's in the high nibble) that can burn.
    bool start(uint8_t terrain = 0x66, bool can_burn = true)
    {
        // Clears what an earlier call left, so that a test can start a fresh map for each row of
        // its table.
        dispose_fire_from_old_map();
        content_map map = test::flat_map(1, 1);
        map.terrain.assign(size_t(content_map_width(map) * content_map_height(map)), terrain);
        if (can_burn) map.header.flags |= _mesh_can_catch_fire_flag;
        if (!write_map(map) || !load()) return false;
        // A fixed seed, set after loading, makes the random draws of every run the same. The
        // comparison of two runs at the end of the file depends on it.
        set_random_seed(7);
        game_.game_time = 0;
        initialize_fire_for_new_map();
        return true;
    }
    static void set_terrain(int16_t x, int16_t y, int first, int second)
    {
        mesh_cell *cell = get_mesh_cell(x, y);
        // The mask clears both terrain types and keeps the cell's other flags, such as the mark of
        // a fire.
        cell->flags = uint16_t((cell->flags & ~CELL_TERRAIN_MASK) | (first << TERRAIN_TYPE_BITS) | second);
    }
    // The order is fixed: the fire first, then the mirror groups, and the clock last, so both
    // updates of a tick see the same game time.
    static void tick()
    {
        update_fire();
        update_mirror_groups();
        game_.game_time += 1;
    }
    // A slot below count may be empty, so the live ones are counted one by one.
    static int32_t burning_count()
    {
        int32_t count = 0;
        for (int32_t i = 0; i < fire_cell_globals.count; ++i) count += try_and_get_fire_cell(i) != nullptr;
        return count;
    }
    // True during a fire and after it, since the flag is not cleared when the cell burns out;
    // cell_is_on_fire tells the two apart.
    static bool burnt(int16_t x, int16_t y) { return get_mesh_cell(x, y)->flags & _mesh_cell_was_or_is_on_fire_flag; }
    int32_t saved_time = 0;
};

// The mean is rounded down: grass at 65535 beside deep media at 0 gives 32767. Starting and
// spreading are averaged apart, so steep ground with grass starts at the full 65535 but spreads at
// 16384, half of grass.
TEST_F(fire, a_cell_takes_the_mean_of_its_triangles_chances)
{
    ASSERT_TRUE(start());
    struct row {
        int first, second;
        fixed_fraction starting, spreading;
    };
    const row rows[] = {
        {_terrain_grass, _terrain_grass, 65535, 32768},
        {_terrain_grass, _terrain_media_deep, 32767, 16384},
        {_terrain_steep, _terrain_grass, 65535, 16384},
        {_terrain_snow, _terrain_snow, 0, 0},
        {_terrain_forest, _terrain_flying_impassable, 65535, 32768},
        {_terrain_desert, _terrain_rocky, 65535, 0},
    };
    for (const row &r : rows) {
        set_terrain(3, 3, r.first, r.second);
        EXPECT_EQ(cell_fire_starting_chance(3, 3), r.starting) << r.first << " " << r.second;
        EXPECT_EQ(cell_fire_spreading_chance(3, 3), r.spreading) << r.first << " " << r.second;
    }
}

TEST_F(fire, ignition_needs_a_fresh_cell_away_from_models_on_a_map_that_can_burn)
{
    struct row {
        const char *what;
        bool can_burn;
        bool burnt_before;
        int model_dx, model_dy; // a model at that offset; 9 for none
        bool starts;
    };
    const row rows[] = {
        {"fresh grass", true, false, 9, 9, true},
        {"a burnt-out cell never burns again", true, true, 9, 9, false},
        {"a model in the cell", true, false, 0, 0, false},
        {"a model beside it", true, false, 1, -1, false},
        {"a model two cells off does not matter", true, false, 2, 0, true},
        {"a map that cannot burn", false, false, 9, 9, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start(0x66, r.can_burn));
        // The mark is set by hand, which gives the state of a burnt-out cell without running a
        // fire to its end.
        if (r.burnt_before) get_mesh_cell(10, 10)->flags |= _mesh_cell_was_or_is_on_fire_flag;
        // The offset (1, -1) is a diagonal neighbour, so the ban on models reaches past the four
        // cells that share a side. Index 0 already counts as a model.
        if (r.model_dx != 9) get_mesh_cell(int16_t(10 + r.model_dx), int16_t(10 + r.model_dy))->model_index = 0;
        try_to_start_fire(NONE, NONE, NONE, 10, 10);
        EXPECT_EQ(cell_is_on_fire(10, 10), r.starts);
        // A refused ignition must leave the cell unmarked, or it could not burn later.
        EXPECT_EQ(burnt(10, 10), r.starts || r.burnt_before);
    }
}

TEST_F(fire, with_every_fire_cell_burning_a_new_ignition_only_marks_the_cell)
{
    ASSERT_TRUE(start());
    for (int16_t i = 0; i < MAXIMUM_CELLS_ON_FIRE_PER_MAP; ++i) {
        // Sixteen fires to a row, two cells apart: i = 17 lands on (2, 2). The coordinates are all
        // even, so (31, 31) stays free for the extra one.
        new_fire_cell_data data = {int16_t(i % 16 * 2), int16_t(i / 16 * 2), 65535, NONE, NONE, NONE};
        start_fire(&data);
    }
    ASSERT_EQ(burning_count(), MAXIMUM_CELLS_ON_FIRE_PER_MAP);
    new_fire_cell_data one_more = {31, 31, 65535, NONE, NONE, NONE};
    start_fire(&one_more);
    // The mark is made even though no fire cell is left to hold the fire, so this ground counts as
    // burnt without having burned.
    EXPECT_TRUE(burnt(31, 31));
    EXPECT_FALSE(cell_is_on_fire(31, 31));
    EXPECT_EQ(burning_count(), MAXIMUM_CELLS_ON_FIRE_PER_MAP);
}

// The limit is checked by distance: a generation moves one cell along x or y, so three of them
// reach at most three steps from (16, 16), and a diagonal neighbour takes two.
TEST_F(fire, a_fire_spreads_at_most_three_generations_and_burns_out)
{
    ASSERT_TRUE(start());
    try_to_start_fire(NONE, NONE, NONE, 16, 16);
    ASSERT_TRUE(cell_is_on_fire(16, 16));
    int32_t most = 0;
    // The loop ends with the last fire; 6000 ticks is a bound that keeps a fire that never dies
    // from hanging the test.
    for (int t = 0; t < 6000 && burning_count(); ++t) {
        tick();
        most = std::max(most, burning_count());
    }
    // Without this check a fire that never spread would pass the distance test below.
    EXPECT_GT(most, 1) << "the fire never spread";
    EXPECT_EQ(burning_count(), 0) << "every fire burns out";
    for (int16_t y = 0; y < 32; ++y)
        for (int16_t x = 0; x < 32; ++x)
            if (burnt(x, y)) {
                EXPECT_LE(std::abs(x - 16) + std::abs(y - 16), 3) << x << " " << y;
            }
    // Burnt cells stay marked, so a second ignition there starts nothing.
    try_to_start_fire(NONE, NONE, NONE, 16, 16);
    EXPECT_FALSE(cell_is_on_fire(16, 16));
}

TEST_F(fire, fire_never_spreads_to_media_or_snow)
{
    ASSERT_TRUE(start(0xAA)); // snow: no start, no spread
    new_fire_cell_data data = {16, 16, 65535, NONE, NONE, NONE};
    // The neighbours along x become deep media while those along y stay snow, so one fire tries
    // both kinds of ground.
    for (int16_t x : {15, 17}) set_terrain(x, 16, _terrain_media_deep, _terrain_media_deep);
    // Snow has a starting chance of 0, so the fire is lit through start_fire, which lights the
    // cell all the same.
    start_fire(&data);
    for (int t = 0; t < 1000; ++t) tick();
    int32_t marked = 0;
    for (int16_t y = 0; y < 32; ++y)
        for (int16_t x = 0; x < 32; ++x) marked += burnt(x, y);
    // The one marked cell is the origin itself.
    EXPECT_EQ(marked, 1);
}

// The numbers 90, 150 and 150 in the data are the duration and the lengths of the start and the
// end. The running state takes 90 + 1 ticks, so the group lives for 150 + 91 + 150 = 391.
TEST_F(fire, a_running_mirror_group_lasts_its_duration_and_one_tick_more)
{
    ASSERT_TRUE(start());
    new_mirror_group_data data = {NONE, NONE, {16 * WORLD_ONE, 16 * WORLD_ONE, 0}, 90, 150, 150, 0};
    int16_t index = new_mirror_group(&data);
    ASSERT_NE(index, NONE);
    const mirror_group_data *group = try_and_get_mirror_group(index);
    int32_t starting = 0, running = 0, ending = 0;
    fixed_fraction last_opacity = 0;
    while ((group = try_and_get_mirror_group(index)) != nullptr) {
        // The state is read before the update, so a tick counts for the state it began in,
        // including the tick that changes it.
        int16_t state = group->state;
        update_mirror_groups();
        // Looked up again because the update may have ended the group, and the pointer could then
        // be null.
        group = try_and_get_mirror_group(index);
        if (state == _mirror_state_starting_up) {
            ++starting;
            // The tick that leaves the starting state is passed over, so the strict rise of the
            // opacity is asked for within that state alone.
            if (group && group->state == _mirror_state_starting_up) {
                EXPECT_GT(group->opacity, last_opacity);
                last_opacity = group->opacity;
            }
        }
        if (state == _mirror_state_running) ++running;
        if (state == _mirror_state_ending) ++ending;
        // Well above the expected 391, this bound stops the loop if a group never ends.
        ASSERT_LT(starting + running + ending, 1000);
    }
    EXPECT_EQ(starting, 150);
    EXPECT_EQ(running, 91);
    EXPECT_EQ(ending, 150);
}

// The two passes differ in the group's flag alone, so the flag decides whether the end of a group
// also ends the fire in the cell beneath it.
TEST_F(fire, only_a_flame_group_puts_out_its_cell)
{
    for (uint16_t flags : {uint16_t(0), uint16_t(_mirror_group_extinguishes_cell_flag)}) {
        SCOPED_TRACE(flags ? "flame" : "smoke");
        ASSERT_TRUE(start());
        new_fire_cell_data cell = {5, 5, 0, NONE, NONE, NONE};
        start_fire(&cell);
        // A lone group over the cell, shorter than the fire's own.
        new_mirror_group_data data = {NONE, NONE, {5 * WORLD_ONE + 100, 5 * WORLD_ONE + 400, 640}, 0, 1, 1, flags};
        ASSERT_NE(new_mirror_group(&data), NONE);
        // With duration 0 and one tick each for start and end, the group lasts 1 + 1 + 1 = 3
        // ticks, so five are enough to see it go.
        for (int t = 0; t < 5; ++t) tick();
        EXPECT_EQ(cell_is_on_fire(5, 5), flags == 0);
    }
}

// A fire is put out by the end of its flame group, so one that could not get a group has nothing
// to end it.
TEST_F(fire, a_fire_without_a_flame_group_burns_on)
{
    ASSERT_TRUE(start());
    for (int32_t i = 0; i < MAXIMUM_MIRROR_GROUPS_PER_MAP; ++i) {
        new_mirror_group_data data = {NONE, NONE, {0, 0, 0}, -1, 0, 0, 0};
        ASSERT_NE(new_mirror_group(&data), NONE);
    }
    new_mirror_group_data full = {NONE, NONE, {0, 0, 0}, -1, 0, 0, 0};
    // Confirms that the table is full, so that start_fire below cannot get a group either.
    EXPECT_EQ(new_mirror_group(&full), NONE);
    new_fire_cell_data data = {8, 8, 0, NONE, NONE, NONE};
    start_fire(&data);
    ASSERT_TRUE(cell_is_on_fire(8, 8));
    const fire_cell_data *cell = nullptr;
    // This is the one fire on the map, so the first live slot is the right one.
    for (int32_t i = 0; i < fire_cell_globals.count && !cell; ++i) cell = try_and_get_fire_cell(i);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->fire_mirror_group_index, NONE);
    for (int t = 0; t < 2000; ++t) tick();
    EXPECT_TRUE(cell_is_on_fire(8, 8));
}

// The rule depends on the gameplay version: at GAMEPLAY_VERSION_170 the fire keeps its dead owner,
// one version later it drops it.
TEST_F(fire, a_dead_owner_is_forgotten_from_1701_on)
{
    struct row {
        int32_t version;
        bool forgotten;
    };
    for (const row &r : {row{GAMEPLAY_VERSION_170, false}, row{GAMEPLAY_VERSION_170 + 1, true}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start());
        current_gameplay_version = r.version;
        // The last three values are the owner's unit 3, monster 12 and identifier 0x8123, which is
        // negative as an int16_t and has to come back unchanged.
        new_fire_cell_data data = {4, 4, 0, 3, 12, int16_t(0x8123)};
        start_fire(&data);
        orphan_monster_fires(12, 0);
        const fire_cell_data *cell = nullptr;
        for (int32_t i = 0; i < fire_cell_globals.count && !cell; ++i) cell = try_and_get_fire_cell(i);
        ASSERT_NE(cell, nullptr);
        // The unit is kept in both versions; the monster's index and identifier are what gets
        // cleared, and they go together.
        EXPECT_EQ(cell->owner_unit_index, 3);
        EXPECT_EQ(cell->owner_monster_index, r.forgotten ? NONE : 12);
        EXPECT_EQ(cell->owner_monster_identifier, r.forgotten ? int16_t(NONE) : int16_t(0x8123));
    }
}

TEST_F(fire, a_unit_steps_one_cell_away_from_the_fire_within_the_map)
{
    ASSERT_TRUE(start());
    struct row {
        world_point2d position;
        int16_t dx, dy;
        world_point2d destination;
    };
    // A step is one cell of 512 units: {5000, 6000} with (1, -1) gives {5512, 5488}. From {100,
    // 16300} the step would reach -412 and 16812, which are held to 0 and 32 * 512 - 1 = 16383.
    const row rows[] = {
        {{5000, 6000}, 0, 0, {5000, 6000}},                                     // in the burning cell: where it stands
        {{5000, 6000}, 1, -1, {5512, 5488}}, {{100, 16300}, -1, 1, {0, 16383}}, // clamped to the map
    };
    for (const row &r : rows) {
        world_point2d destination = fire_retreat_destination(&r.position, r.dx, r.dy);
        EXPECT_EQ(destination.x, r.destination.x);
        EXPECT_EQ(destination.y, r.destination.y);
    }
}

// Presentation may drop a parent group at any frame (or a restore may): the fire must end on the same tick.
TEST_F(fire, detaching_the_parents_changes_nothing_in_the_fire)
{
    // Both runs begin with start, which resets the map, the seed and the clock, so dropping the
    // parents is the one difference between them.
    auto run = [this](bool drop_parents) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return its sums.
        EXPECT_TRUE(start());
        try_to_start_fire(NONE, NONE, NONE, 16, 16);
        std::vector<uint32_t> sums;
        for (int t = 0; t < 1500; ++t) {
            // The parents are dropped before ticks 3, 10, 17 and so on, which strikes groups at
            // different ages.
            if (drop_parents && t % 7 == 3) {
                for (int32_t i = 0; i < mirror_group_globals.count; ++i)
                    if (const mirror_group_data *group = try_and_get_mirror_group(i))
                        delete_mirrors_for_projectile_group(group->parent_projectile_group_index);
            }
            tick();
            // The random seed is part of the sum, so a single extra draw shows up on the tick
            // where it happens, even if the fire still looks the same.
            sums.push_back(checksum_fire() ^ checksum_mirror_groups() ^ get_random_seed());
        }
        return sums;
    };
    std::vector<uint32_t> kept = run(false);
    EXPECT_EQ(run(true), kept);
}

} // namespace
} // namespace vesk
