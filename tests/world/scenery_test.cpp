// scenery_test.cpp: scenery placed from markers, the terrain it blocks and frees, its animation and its answer to
// damage.

#include <gtest/gtest.h>

#include <cmath>

#include "game/new_game_data.h"
#include "support/big_endian.h"
#include "support/log_capture.h"
#include "support/scenery_fixture.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::cell_set;

// Builds small maps and tags, starts them through the shared fixture, and checks the objects that
// the scenery markers place, the terrain those objects block, and what damage and ticks do to
// them. Blocked cells read as terrain 0xEE and freed ones as 0x66, so most terrain checks compare
// sets of cells with such a value. Game settings, marker fields and the random seed are set before
// a start, because scenery is placed during it. Later tests run the demo map, compare checksums
// between runs, stand scenery on an animated model, and load definitions with a missing reference.
inline constexpr tag TEST_SCENERY_TAG = make_tag("tsc0");
inline constexpr tag BIG_OBJECT_TAG = make_tag("tob4");
inline constexpr tag BIG_STONE_TAG = make_tag("tsbg");

// A definition on the demo's extras and its scenery object.
scenery_definition test_scenery(int16_t sequence, uint32_t flags, tag object = DEMO_SCENERY_OBJECT_TAG)
{
    return content_scenery_definition(DEMO_SCENERY_EXTRAS_REFERENCE_TAG, object, sequence, flags);
}

content_tag scenery_tag(tag subgroup, int16_t sequence, uint32_t flags, tag object = DEMO_SCENERY_OBJECT_TAG)
{
    return make_scenery_definition_tag(subgroup, "test scenery", test_scenery(sequence, flags, object));
}

// An object twice the usual size, so that its stone marks a radius of 1040.
content_tag big_object_tag()
{
    object_definition definition = *get_default_object_definition();
    definition.maximum_vitality = 4 * SHORT_FIXED_ONE;
    // Only the lower bound is doubled; the default definition's scale_delta stays as it is.
    definition.scale_lower_bound = 2 * SHORT_FIXED_ONE;
    return make_object_definition_tag(BIG_OBJECT_TAG, "big", definition);
}

// A cell is 512 world units wide, so the centre of cell (5, 5) is 5 × 512 + 256 = 2816 on both
// axes.
world_point2d cell_center(int32_t x, int32_t y)
{
    return {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
}

class scenery_test : public test::scenery_fixture {};

TEST_F(scenery_test, a_marker_places_scenery_only_at_its_minimum_difficulty_or_above)
{
    struct row {
        int16_t minimum, game;
        bool placed;
    };
    // The level equal to the minimum is the edge that matters: 3 at 3 places the scenery, 3 at 2
    // does not.
    const row rows[] = {{3, 2, false}, {3, 3, true}, {0, 0, true}, {2, 4, true}};
    for (const row &r : rows) {
        content_map map = map_with_scenery({{DEMO_ROCK_SCENERY_TAG, cell_center(5, 5)}});
        map.markers[0].minimum_difficulty_level = r.minimum;
        game_.difficulty_level = r.game;
        ASSERT_TRUE(start(map));
        int16_t object = scenery_object(0);
        EXPECT_EQ(object != NONE, r.placed) << "minimum " << r.minimum << " at " << r.game;
        // The palette entry counts what was really placed, so a marker held back by difficulty
        // adds nothing to it.
        EXPECT_EQ(get_marker_palette_entry(_marker_scenery, 0)->count, r.placed ? 1 : 0);
        if (object == NONE) {
            EXPECT_EQ(scenery_marker(0)->data_identifier, NONE);
            continue;
        }
        const object_data *placed = get_object_data(object);
        EXPECT_EQ(placed->owner, _object_is_scenery);
        // Marker and object are tied by identifier as well as by index, and a marker that placed
        // nothing keeps NONE.
        EXPECT_EQ(scenery_marker(0)->data_identifier, placed->identifier);
        EXPECT_TRUE(placed->flags & _object_is_solid_flag);
        EXPECT_TRUE(placed->flags & _object_at_rest_flag);
        EXPECT_EQ(placed->shape_sequence_index, 3);
        const object_definition *definition = get_object_definition(placed->type);
        EXPECT_GE(placed->scale, definition->scale_lower_bound);
        // The scale is drawn from a half-open range, so the upper end is never reached and the
        // rock's definition needs a scale_delta above 0.
        EXPECT_LT(placed->scale, definition->scale_lower_bound + definition->scale_delta);
    }
}

TEST_F(scenery_test, a_definition_with_a_projectile_lies_as_a_dormant_projectile_of_that_type)
{
    ASSERT_TRUE(start(map_with_scenery({{DEMO_HUT_SCENERY_TAG, cell_center(5, 5)}})));
    marker_data *marker = scenery_marker(0);
    ASSERT_NE(marker->data_index, NONE);
    // The object from the start has to go first, so that the same marker can place its scenery
    // again under the changed definition.
    delete_object(marker->data_index);
    marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, 0);
    // The change is made in the loaded definition, found through the palette entry's tag index; it
    // affects what new_scenery places from then on.
    get_scenery_definition(entry->tag_index)->projectile_type = 7;
    int16_t object = new_scenery(marker);
    ASSERT_NE(object, NONE);
    EXPECT_EQ(get_object_data(object)->owner, _object_is_dormant_projectile);
    // For a dormant projectile the owner index holds the projectile type, not the index of another
    // object.
    EXPECT_EQ(get_object_data(object)->owner_index, 7);
    // new_scenery writes the new object's index back into the marker, replacing that of the
    // deleted one.
    EXPECT_EQ(marker->data_index, object);
}

// The cells a radius marks by the corner rule, counted with real distances.
cell_set cells_within(world_point2d p, int32_t radius, int32_t width, int32_t height)
{
    cell_set cells;
    auto clamp = [](int32_t v, int32_t limit) { return std::max(0, std::min(v, limit - 1)); };
    // The shift by 9 divides by 512 and rounds down, also below zero: for x = 100 and radius 700,
    // -600 >> 9 is -2, which the clamp brings to column 0.
    int32_t x0 = clamp((p.x - radius) >> 9, width), x1 = clamp((p.x + radius) >> 9, width);
    int32_t y0 = clamp((p.y - radius) >> 9, height), y1 = clamp((p.y + radius) >> 9, height);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            // Up to a radius of 255 each cell of the box counts, whether or not one of its corners
            // is near enough.
            bool inside = radius <= 255;
            for (int corner = 0; corner < 4; ++corner) {
                // Corners 0 to 3 go round the cell: (x, y), (x + 1, y), (x + 1, y + 1), (x, y +
                // 1). A corner exactly at the radius does not count.
                double cx = (x + (corner == 1 || corner == 2)) * 512.0, cy = (y + (corner >= 2)) * 512.0;
                if (std::hypot(cx - p.x, cy - p.y) < radius) inside = true;
            }
            if (inside) cells.insert({x, y});
        }
    }
    return cells;
}

TEST_F(scenery_test, marking_takes_the_whole_box_up_to_255_and_only_cells_with_a_corner_inside_beyond)
{
    struct row {
        world_point2d p;
        int16_t radius;
        size_t cells;
    };
    // For 2600 and radius 1000 the box spans columns and rows 3 to 7. In column 7 the nearest
    // corner is 984 away along x, which leaves room for at most 178 along y, so rows 3, 6 and 7
    // drop out. Row 7 loses columns 3 and 6 likewise: 25 - 5 = 20. For 2816 and radius 256 the
    // nearest corners are 362 away, so nothing is marked.
    const row rows[] = {
        {{2660, 2660}, 200, 4},   // the box of four cells
        {{2600, 2600}, 255, 4},   // still the box
        {{2600, 2600}, 1000, 20}, // a 5 × 5 box less the far corners' cells
        {{2816, 2816}, 256, 0},   // past 255 the cell under a centred point has no corner near enough
        {{100, 100}, 700, 4},     // clamped at the mesh's corner
    };
    ASSERT_TRUE(start(test::flat_map(1, 1)));
    for (const row &r : rows) {
        mark_cells_for_scenery(&r.p, r.radius, false);
        // Without an unmarked mesh at the outset, cells left from an earlier row would be counted
        // as this row's.
        ASSERT_TRUE(cells_with_terrain(0xEE).empty());
        mark_cells_for_scenery(&r.p, r.radius, true);
        cell_set marked = cells_with_terrain(0xEE);
        EXPECT_EQ(marked, cells_within(r.p, r.radius, mesh_globals.mesh_width, mesh_globals.mesh_height))
            << r.p.x << ", " << r.p.y << " radius " << r.radius;
        EXPECT_EQ(marked.size(), r.cells) << r.p.x << ", " << r.p.y << " radius " << r.radius;
        // Unmarking takes the same point and radius as marking, so it reaches the same cells and
        // leaves none behind.
        mark_cells_for_scenery(&r.p, r.radius, false);
        EXPECT_TRUE(cells_with_terrain(0xEE).empty());
    }
}

TEST_F(scenery_test, cells_that_are_not_rendered_are_never_marked)
{
    ASSERT_TRUE(start(test::flat_map(1, 1)));
    get_mesh_cell(5, 5)->flags |= _mesh_cell_is_not_rendered_flag;
    // Read after the flag is set, so that the later comparison covers the whole flags word and any
    // other change shows.
    uint16_t before = get_mesh_cell(5, 5)->flags;
    world_point2d p = cell_center(5, 5);
    mark_cells_for_scenery(&p, 600, true);
    EXPECT_EQ(get_mesh_cell(5, 5)->flags, before);
    // The neighbour shows that the call did mark something: its corner at (2560, 2560) is 362 from
    // the centre, well within 600.
    EXPECT_EQ(terrain(4, 4), 0xEE);
}

// A wall stone at (10, 10) beside a big stone whose object stands four rows further on but whose cells reach into
// the wall stone's: destroying the wall stone frees its own cells and leaves every cell of the big stone marked.
TEST_F(scenery_test, destroying_a_marking_wall_frees_its_cells_and_marks_a_neighbour_beyond_the_first_rows_again)
{
    content_map map = map_with_scenery(
        {{DEMO_WALL_STONE_SCENERY_TAG, cell_center(10, 10)}, {BIG_STONE_TAG, cell_center(10, 13)}});
    // The stone names its object by tag, so both definitions are passed to the start together.
    ASSERT_TRUE(start(map,
        {big_object_tag(),
            scenery_tag(BIG_STONE_TAG, _demo_sequence_wall_stone, _scenery_marks_terrain_impassable_flag,
                BIG_OBJECT_TAG)}));
    int16_t wall = scenery_object(0), big = scenery_object(1);
    ASSERT_NE(wall, NONE);
    ASSERT_NE(big, NONE);
    const object_data *big_object = get_object_data(big);
    world_point2d big_point = {big_object->location.position.x, big_object->location.position.y};
    // Counted from where the object really stands rather than from its marker, at twice the wall
    // stone's base radius.
    cell_set big_cells = cells_within(big_point, 2 * DEMO_WALL_STONE_RADIUS, 32, 32);
    // The factor is 288 / 256 = 1.125, worked in whole numbers with the fraction dropped; a base
    // radius of 520, half of the big stone's 1040, gives 585.
    int16_t wall_radius = int16_t((DEMO_WALL_STONE_RADIUS * (224 + 64)) >> 8);
    cell_set wall_cells = cells_within(cell_center(10, 10), wall_radius, 32, 32);
    // The neighbour's object lies beyond the wall's first row + 3, while its cells share the wall's last row.
    int32_t wall_first_row = (cell_center(10, 10).y - wall_radius) >> 9;
    // These two checks guard the setup: if the big stone stood nearer or shared no cell with the
    // wall stone, the test would pass without trying the case it is for. Here the first row is 9
    // and the big stone stands in row 13.
    ASSERT_GT(big_point.y >> 9, wall_first_row + 3);
    ASSERT_TRUE(big_cells.count({10, 11}) && wall_cells.count({10, 11})) << big_point.x << ", " << big_point.y;

    cell_set all = big_cells;
    all.insert(wall_cells.begin(), wall_cells.end());
    EXPECT_EQ(cells_with_terrain(0xEE), all);

    destroy(wall);
    EXPECT_FALSE(try_and_get_object_data(wall));
    // Cell (10, 11) belongs to both stones, so freeing the wall stone's cells alone would leave a
    // hole in the big stone's set.
    EXPECT_EQ(cells_with_terrain(0xEE), big_cells);
    for (const auto &cell : wall_cells) {
        // Shared cells are left out because they must still read 0xEE.
        if (!big_cells.count(cell)) {
            EXPECT_EQ(terrain(cell.first, cell.second), 0x66);
        }
    }
}

TEST_F(scenery_test, a_destroyed_hut_becomes_a_wreck_that_keeps_its_cells)
{
    ASSERT_TRUE(start(map_with_scenery({{DEMO_HUT_SCENERY_TAG, cell_center(8, 8)}})));
    int16_t hut = scenery_object(0);
    ASSERT_NE(hut, NONE);
    // Taken while the hut stands and compared again once it is a wreck; the check that it is not
    // empty keeps that comparison from holding for nothing.
    cell_set marked = cells_with_terrain(0xEE);
    ASSERT_FALSE(marked.empty());
    destroy(hut, _damage_explosion, 100); // a scratch: damaged, not destroyed
    EXPECT_EQ(get_object_data(hut)->owner, _object_is_scenery);
    EXPECT_LT(get_object_data(hut)->vitality, get_object_data(hut)->maximum_vitality);
    destroy(hut);
    // The wreck is the same object under the same index, with a new owner and sequence, so no new
    // object has to be looked up.
    const object_data *wreck = get_object_data(hut);
    EXPECT_EQ(wreck->owner, _object_is_garbage);
    EXPECT_EQ(wreck->shape_sequence_index, _demo_sequence_hut_ruin);
    // The wreck is no longer solid, yet its cells stay impassable: the terrain marking and the
    // solid flag are independent.
    EXPECT_FALSE(wreck->flags & _object_is_solid_flag);
    EXPECT_EQ(cells_with_terrain(0xEE), marked);
}

TEST_F(scenery_test, hold_healing_and_charm_leave_scenery_untouched_from_1301)
{
    struct row {
        int16_t type;
        int32_t version;
        bool untouched;
    };
    // The two named versions lie on either side of the change, and the kinetic row shows that a
    // stone is hurt at 1301 when the damage is not one of the three types.
    const row rows[] = {
        {_damage_hold, 1301, true},
        {_damage_healing, 1301, true},
        {_damage_charm, 1301, true},
        {_damage_hold, GAMEPLAY_VERSION_180, true},
        {_damage_hold, GAMEPLAY_VERSION_130, false},
        {_damage_kinetic, 1301, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start(map_with_scenery({{DEMO_WALL_STONE_SCENERY_TAG, cell_center(8, 8)}}), {}, r.version));
        int16_t stone = scenery_object(0);
        ASSERT_NE(stone, NONE);
        destroy(stone, r.type);
        // The lookup comes first because a destroyed stone may be gone, and its vitality could
        // then not be read. Untouched means still there and at full vitality.
        bool untouched = try_and_get_object_data(stone) != nullptr
            && get_object_data(stone)->vitality == get_object_data(stone)->maximum_vitality;
        EXPECT_EQ(untouched, r.untouched) << "type " << r.type << " at " << r.version;
    }
}

TEST_F(scenery_test, animating_scenery_shows_each_frame_for_its_ticks_per_frame_and_one_more)
{
    ASSERT_TRUE(start(map_with_scenery({{DEMO_BANNER_SCENERY_TAG, cell_center(6, 6)}})));
    int16_t banner = scenery_object(0);
    ASSERT_NE(banner, NONE);
    int8_t animation = get_object_data(banner)->animating_scenery_index;
    ASSERT_NE(animation, NONE);
    // The moving frame is kept with the animation, not in the object, so this value must be the
    // same after all the updates.
    int8_t object_frame = get_object_data(banner)->shape_frame_index;
    std::vector<int> frames;
    for (int t = 0; t < 30; ++t) {
        uint8_t sequence = 0;
        int8_t frame = NONE;
        // Read before the update in each pass, so the first sample is the random phase the scenery
        // started with.
        get_animation_parameters_for_scenery(animation, &sequence, &frame);
        EXPECT_EQ(sequence, _demo_sequence_banner);
        frames.push_back(frame);
        update_animating_scenery();
    }
    // Runs of one frame: the first may be cut short by the random phase, every other lasts three ticks.
    std::vector<int> runs(1, 1);
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] == frames[i - 1]) {
            ++runs.back();
        } else {
            // A new frame must be the next one, and the last is followed by frame 0; a skipped or
            // reversed frame fails here.
            EXPECT_EQ(frames[i], (frames[i - 1] + 1) % DEMO_BANNER_FRAMES);
            runs.push_back(1);
        }
    }
    ASSERT_GE(runs.size(), 8u);
    // The last run is left out too, since sampling stops after 30 ticks wherever it happens to be.
    // At three ticks a frame that leaves enough full runs in between to compare.
    for (size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], DEMO_BANNER_TICKS_PER_FRAME + 1) << i;
    EXPECT_EQ(get_object_data(banner)->shape_frame_index, object_frame);
}

TEST_F(scenery_test, a_flag_scenery_that_does_not_become_a_flag_is_removed)
{
    scenery_definition flag = test_scenery(_demo_sequence_banner, _scenery_is_netgame_flag_flag);
    flag.valid_netgame_scoring_type = _game_scoring_capture_the_flag;
    // Kept only in its own scoring type, and then not for a team without players.
    struct row {
        int16_t scoring, team;
        bool kept;
    };
    // The three rows are the wrong scoring type, the right type with a team that has no players,
    // and the right type with no team.
    for (row r : {row{_game_scoring_attrition, NONE, false}, row{_game_scoring_capture_the_flag, 3, false},
             row{_game_scoring_capture_the_flag, NONE, true}}) {
        game_.scoring = r.scoring;
        content_map map = test::flat_map(1, 1);
        map.palette.push_back(content_palette_entry(_marker_scenery, TEST_SCENERY_TAG, r.team));
        map.markers.push_back(content_marker(_marker_scenery, 0, {cell_center(6, 6).x, cell_center(6, 6).y, 0}));
        ASSERT_TRUE(start(map, {make_scenery_definition_tag(TEST_SCENERY_TAG, "flag", flag)}));
        EXPECT_EQ(scenery_object(0) != NONE, r.kept) << r.scoring << " " << r.team;
        EXPECT_EQ(scenery_marker(0)->data_identifier != NONE, r.kept);
        int32_t live = 0;
        // Counting live objects in the whole table catches an object that was cut loose from its
        // marker but not deleted.
        for (int32_t i = 0; i < object_data_globals.count; ++i) live += try_and_get_object_data(i) != nullptr;
        EXPECT_EQ(live, r.kept ? 1 : 0);
    }
}

TEST_F(scenery_test, the_demo_map_places_its_scenery_gate_and_fence_without_a_soft_assertion)
{
    ASSERT_TRUE(write_tags_alone(test::demo_map_and_collection_tags()));
    // Capturing begins before the start so that assertions raised while tags load and markers are
    // placed are seen as well.
    test::log_capture log;
    ASSERT_TRUE(start_written(true, DEMO_MAP_TAG));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    int32_t placed = 0, markers = 0;
    // The marker lookup gives null past the last scenery marker, so the loop ends with markers
    // equal to their number and placed to those that have an object.
    for (marker_data *m = scenery_marker(0); m; m = scenery_marker(++markers)) placed += m->data_index != NONE;
    EXPECT_EQ(placed, markers);
    EXPECT_EQ(connector_data_globals.total_count, 1);
    EXPECT_EQ(get_connector(0)->connector_count, DEMO_FENCE_POST_COUNT);
    EXPECT_EQ(model_animation_data_globals.total_count, 1);
    EXPECT_FALSE(cells_with_terrain(0xEE).empty());
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The demo map with everything its markers place: the scenery, the gate and the fence.
class demo_scenery_test : public test::scenery_fixture {
protected:
    // The base fixture is set up first, then the demo's tags are written once for the test; a test
    // that needs altered tags writes its own set afterwards.
    void SetUp() override
    {
        scenery_fixture::SetUp();
        ASSERT_TRUE(write_tags_alone(test::demo_map_and_collection_tags()));
    }
    ::testing::AssertionResult start_demo(uint32_t seed)
    {
        // The seed has to be set before the map starts, because placing scenery already draws
        // random numbers.
        set_random_seed(seed);
        return start_written(true, DEMO_MAP_TAG);
    }
    // The objects placed from the scenery markers of a definition, in marker order.
    static std::vector<int16_t> placed(tag scenery_tag)
    {
        std::vector<int16_t> objects;
        // Markers that placed nothing are skipped, so a position in the result is not a marker
        // number. The loop ends at the first null marker.
        for (int32_t i = 0; marker_data *marker = scenery_marker(i); ++i) {
            const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
            if (entry && entry->tag == scenery_tag && marker->data_index != NONE) objects.push_back(marker->data_index);
        }
        return objects;
    }
};

TEST_F(demo_scenery_test, breaking_the_fence_and_the_scenery_wall_leaves_default_ground)
{
    ASSERT_TRUE(start_demo(1));
    const int32_t row = 50;
    for (int32_t x = 20; x <= 28; ++x) EXPECT_EQ(terrain(x, row), 0xEE) << x;
    std::vector<int16_t> stones = placed(DEMO_WALL_STONE_SCENERY_TAG);
    ASSERT_EQ(stones.size(), 5u);
    for (int32_t x = 35; x <= 41; ++x) EXPECT_EQ(terrain(x, 36), 0xEE) << x;

    tick();
    // Counting from the first identifier, + 2 is the third post.
    const marker_data *middle = get_marker_by_identifier(_marker_scenery, DEMO_FENCE_FIRST_IDENTIFIER + 2);
    ASSERT_NE(middle, nullptr);
    delete_object(middle->data_index);
    for (int16_t stone : stones) destroy(stone);
    // The post was deleted directly, without telling the connector; the tick gives the connector
    // its chance to notice and let go of the cells.
    tick();

    // Losing one post opens columns 22 to 26, on both sides of it, while the ends of the fence
    // stay blocked.
    for (int32_t x = 22; x <= 26; ++x) EXPECT_EQ(terrain(x, row), 0x66) << x;
    for (int32_t x : {20, 21, 27, 28}) EXPECT_EQ(terrain(x, row), 0xEE) << x;
    EXPECT_EQ(get_connector(0)->connector_count, DEMO_FENCE_POST_COUNT - 1);
    // The wall is checked one row to either side as well, since its stones can mark cells beyond
    // the row they stand in.
    for (int32_t y = 35; y <= 37; ++y) {
        for (int32_t x = 35; x <= 41; ++x) EXPECT_EQ(terrain(x, y), 0x66) << x << ", " << y;
    }
    for (int16_t stone : stones) EXPECT_EQ(try_and_get_object_data(stone), nullptr);
}

struct scenery_tick_checksums {
    test::world_tick_checksums world;
    uint32_t models, animations, connectors, animating_scenery;
    bool operator==(const scenery_tick_checksums &) const = default;
};

uint32_t checksum_table(const datum_globals &table)
{
    // The raw bytes of each slot up to count are summed, so a difference in any field shows, even
    // one that no test reads by name.
    return test::checksum_bytes(table.data, size_t(table.count) * size_t(table.size));
}

// One line per tick, starting with the tick number, so that a text comparison shows at which tick
// and in which column two runs part.
std::string format_scenery_checksums(const std::vector<scenery_tick_checksums> &sums)
{
    std::string text;
    // Large enough: at most 20 digits, seven fields of a space and eight hex digits, the newline
    // and the terminator make 85.
    char line[128];
    for (size_t i = 0; i < sums.size(); ++i) {
        const scenery_tick_checksums &s = sums[i];
        std::snprintf(line, sizeof(line), "%zu %08x %08x %08x %08x %08x %08x %08x\n", i, unsigned(s.world.objects),
            unsigned(s.world.cells), unsigned(s.world.seed), unsigned(s.models), unsigned(s.animations),
            unsigned(s.connectors), unsigned(s.animating_scenery));
        text += line;
    }
    return text;
}

TEST_F(demo_scenery_test, the_demo_scenery_run_repeats_exactly_in_one_process_and_in_another)
{
    constexpr int32_t TICKS = 150;
    auto run = [this] {
        std::vector<scenery_tick_checksums> sums;
        // A failed start gives an empty list, which the size check after the first run turns into
        // a failure.
        if (!start_demo(0x5EED)) return sums;
        std::vector<int16_t> huts = placed(DEMO_HUT_SCENERY_TAG), stones = placed(DEMO_WALL_STONE_SCENERY_TAG);
        for (int32_t t = 0; t <= TICKS; ++t) {
            // Damage comes before the tick of the same pass, so its effects are in that pass's
            // checksums. The first hit only wounds the hut and the second, at 40, fells it.
            if (t == 20 && !huts.empty()) destroy(huts[0], _damage_explosion, 300);
            if (t == 40 && !huts.empty()) destroy(huts[0]);
            if (t == 60 && !stones.empty()) destroy(stones[2]);
            if (t == 80) {
                const marker_data *post = get_marker_by_identifier(_marker_scenery, DEMO_FENCE_FIRST_IDENTIFIER + 1);
                if (post && try_and_get_object_data(post->data_index)) delete_object(post->data_index);
            }
            // Pass 0 records the world as started, before any tick; with TICKS = 150 that makes
            // 151 entries.
            if (t > 0) tick();
            sums.push_back({test::current_world_checksums(), checksum_table(model_data_globals),
                checksum_table(model_animation_data_globals), checksum_table(connector_data_globals),
                checksum_table(animating_scenery_data_globals)});
        }
        return sums;
    };
    test::log_capture log;
    std::vector<scenery_tick_checksums> first = run();
    ASSERT_EQ(first.size(), size_t(TICKS + 1));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    // The run must change what it checks: the gate turns, the hut falls, the fence and the wall break.
    EXPECT_NE(first[1].models, first[TICKS].models);
    EXPECT_NE(first[1].world.cells, first[TICKS].world.cells);
    EXPECT_NE(first[1].connectors, first[TICKS].connectors);
    EXPECT_NE(first[1].animating_scenery, first[TICKS].animating_scenery);

    // The second run follows the first in the same process, so state that a start fails to reset
    // would show as a difference.
    EXPECT_EQ(format_scenery_checksums(run()), format_scenery_checksums(first));
    test::child_result child = test::run_in_child(
        [&] {
            std::fputs(format_scenery_checksums(run()).c_str(), stdout);
            // Flushed by hand, because buffered text would be lost if the child ended without the
            // usual clean-up of its streams.
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, format_scenery_checksums(first));

    // Reached even when a comparison above has failed, since those are not fatal; a bad first run
    // or a failed child returns earlier.
    test::write_checksums_for_ci(".scenery", format_scenery_checksums(first));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

inline constexpr tag STAND_MODEL_TAG = make_tag("tstm");
inline constexpr tag STAND_ANIMATION_TAG = make_tag("tsta");
inline constexpr tag STANDING_SCENERY_TAG = make_tag("tsts");

// Scenery standing on the model of a stopped animation of three permutations of one three-permutation cube: the
// cube at (8, 8) with yaw 0 covers cell (7, 8).
class scenery_on_model_test : public test::scenery_fixture {
protected:
    ::testing::AssertionResult start_standing(uint32_t flags, int16_t permutation_delta = 0)
    {
        content_model model = content_model_over_cells(test::CUBE_GEOMETRY_TAG, 1, 1,
            _mesh_cell_is_impassable_walking_flag);
        model.permutations = {content_model_permutation(0), content_model_permutation(0), content_model_permutation(0)};
        content_model_animation animation;
        // All three frames name the same model and differ only in permutation, so a change of
        // frame needs no new model.
        for (int16_t p = 0; p < 3; ++p) animation.frames.push_back({STAND_MODEL_TAG, p});
        scenery_definition standing = test_scenery(_demo_sequence_post, flags);
        standing.model_permutation_delta = permutation_delta;

        // The scenery stands at the centre of cell (7, 8), at x = 3840 and y = 4352, so it is on
        // top of the cube.
        content_map map = map_with_scenery({{STANDING_SCENERY_TAG, {7 * WORLD_ONE + 256, 8 * WORLD_ONE + 256}}});
        map.palette.push_back(content_palette_entry(_marker_model_animation, STAND_ANIMATION_TAG));
        marker_data marker = content_marker(_marker_model_animation, 0, {8 * WORLD_ONE, 8 * WORLD_ONE, 0});
        marker.location.pitch = test::UPRIGHT_PITCH;
        map.markers.push_back(marker);
        return start(map,
            {make_model_tag(STAND_MODEL_TAG, "stand", model),
                make_model_animation_tag(STAND_ANIMATION_TAG, "stand", animation),
                make_scenery_definition_tag(STANDING_SCENERY_TAG, "standing", standing)});
    }
    static int16_t animation()
    {
        // Looked up afresh through the mesh cell at each call, with the NONE check first because
        // get_model needs a real index.
        return get_model_index_from_mesh_cell(7, 8) == NONE
            ? int16_t(NONE)
            : get_model(get_model_index_from_mesh_cell(7, 8))->owner_model_animation_index;
    }
};

TEST_F(scenery_on_model_test, damage_drives_the_animation_under_the_scenery_by_its_vitality)
{
    ASSERT_TRUE(start_standing(_scenery_vitality_affects_model_animation_flag));
    int16_t object = scenery_object(0);
    ASSERT_NE(object, NONE);
    ASSERT_NE(animation(), NONE);
    EXPECT_EQ(get_model_animation_current_frame(animation()), 0);
    EXPECT_TRUE(get_object_data(object)->flags & _object_must_be_included_in_explosions_flag);
    struct step {
        int16_t damage;
        int16_t frame;
    };
    // Vitality 1024: 900 leaves 124, (255 - 31) × 2 >> 8 = 1; the rest destroys it and shows the last frame.
    const step steps[] = {{900, 1}, {20000, 2}};
    for (const step &s : steps) {
        destroy(object, _damage_kinetic, s.damage);
        EXPECT_EQ(get_model_animation_current_frame(animation()), s.frame) << s.damage;
        // Set on the cube's top, 512 up, after the frame changed.
        if (const object_data *standing = try_and_get_object_data(object)) {
            EXPECT_EQ(standing->location.position.z, 512);
        }
    }
    // The frames are permutations of the one model, so the model stays.
    int16_t model = get_model_index_from_mesh_cell(7, 8);
    EXPECT_EQ(get_model(model)->model_permutation, 2);
    EXPECT_EQ(try_and_get_object_data(object), nullptr); // no ruin: removed
}

TEST_F(scenery_on_model_test, a_destroyed_scenery_starts_the_animation_under_it)
{
    ASSERT_TRUE(start_standing(_scenery_destruction_starts_model_animation_flag));
    ASSERT_NE(animation(), NONE);
    // Checked before the damage, so that the running state afterwards can only come from the
    // destruction.
    EXPECT_EQ(get_model_animation(animation())->state, _animation_stopped);
    destroy(scenery_object(0));
    EXPECT_EQ(get_model_animation(animation())->state, _animation_running);
}

TEST_F(scenery_on_model_test, a_destroyed_scenery_moves_the_model_on_by_its_permutation_delta_within_its_count)
{
    struct row {
        int16_t delta;
        int16_t permutation;
    };
    // The model starts at permutation 0 and has three: 0 + 5 is held to 2 and 0 - 3 to 0, without
    // wrapping round.
    const row rows[] = {{1, 1}, {5, 2}, {-3, 0}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_standing(_scenery_adjusts_model_permutation_flag, r.delta));
        int16_t model = get_model_index_from_mesh_cell(7, 8);
        ASSERT_NE(model, NONE);
        destroy(scenery_object(0));
        // Destruction only sets the wanted permutation; the model itself changes to it in the next
        // tick.
        EXPECT_EQ(get_model(model)->desired_model_permutation, r.permutation) << r.delta;
        tick();
        EXPECT_EQ(get_model(model)->model_permutation, r.permutation) << r.delta;
    }
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A scenery naming a collection reference that is not there fails its definition where it is loaded, as any missing
// name does: the map starts without a soft assertion, its markers place nothing and the rest of the scenery stands.
// The demo's tags with the collection reference a definition names replaced by one that is not there.
std::vector<content_tag> demo_tags_missing_reference(tag group, tag subgroup, size_t reference_offset)
{
    // The bytes are patched before the tags are written, in big-endian order as the tag data is
    // stored, at the field's offset in the definition. Tags of another group or subgroup are left
    // alone.
    std::vector<content_tag> tags = test::demo_map_and_collection_tags();
    for (content_tag &t : tags) {
        if (t.group_tag == group && t.subgroup_tag == subgroup)
            test::put_be32(t.data, reference_offset, make_tag("miss"));
    }
    return tags;
}

TEST_F(demo_scenery_test, a_scenery_naming_a_missing_collection_reference_is_refused_without_a_soft_assertion)
{
    for (tag broken : {DEMO_TREE_SCENERY_TAGS[0], DEMO_HUT_SCENERY_TAG, DEMO_POST_SCENERY_TAG}) {
        ASSERT_TRUE(write_tags_alone(demo_tags_missing_reference(SCENERY_GROUP_TAG, broken,
            offsetof(scenery_definition, collection_reference_tag))));
        test::log_capture log;
        ASSERT_TRUE(start_demo(7)) << tag_to_string(broken);
        EXPECT_FALSE(log.contains("assert")) << tag_to_string(broken) << log.text();
        EXPECT_TRUE(log.contains("scenery definition postprocess failed")) << tag_to_string(broken);
        EXPECT_TRUE(placed(broken).empty()) << tag_to_string(broken);
        // The rock is the control: a start that placed no scenery at all would also satisfy the
        // check before it.
        EXPECT_FALSE(placed(DEMO_ROCK_SCENERY_TAG).empty()) << tag_to_string(broken);
        // The ticks give later code a chance to trip over the refused definition, not just the
        // loading.
        for (int i = 0; i < 10; ++i) tick();
        EXPECT_FALSE(log.contains("assert")) << tag_to_string(broken) << log.text();
        // The refusal leaves an error behind; it is cleared so that the next definition in the
        // loop starts without it.
        reset_error_state();
    }
}

// The same for the fence's connector, which the map's header names: refused where it is loaded, and the map with it.
TEST_F(demo_scenery_test, a_connector_naming_a_missing_collection_reference_is_refused_without_a_soft_assertion)
{
    ASSERT_TRUE(write_tags_alone(demo_tags_missing_reference(CONNECTOR_GROUP_TAG, DEMO_FENCE_CONNECTOR_TAG,
        offsetof(connector_definition, collection_reference_tag))));
    test::log_capture log;
    // Unlike a refused scenery definition, which costs only its own markers, a refused connector
    // makes the start itself fail.
    EXPECT_FALSE(start_demo(7));
    EXPECT_TRUE(log.contains("connector definitions definition postprocess failed")) << log.text();
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

} // namespace
} // namespace vesk
