// monster_visibility_test.cpp: the local player's picture of the map: the sight circles, painting at the edges,
// publishing, the first picture of a map, which units the local player sees and the camera's limit on unexplored
// ground.

#include <gtest/gtest.h>

#include <vector>

#include "content/observer_writer.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "shell/observer.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"
#include "units/monster_actions.h"
#include "units/monster_definitions.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/real_world.h"

namespace vesk {
namespace {

constexpr uint32_t UNSEEN = 0, FAR = _far_visibility_flag,
                   CLOSE_AND_FAR = _far_visibility_flag | _close_visibility_flag;
constexpr int32_t MAP_CELLS = 64; // the fixture's flat map is 2 x 2 submeshes

world_point2d cell_point(int32_t x, int32_t y)
{
    return {world_distance(x * WORLD_ONE + WORLD_ONE / 2), world_distance(y * WORLD_ONE + WORLD_ONE / 2)};
}

class monster_visibility_test : public test::units_fixture {
protected:
    void TearDown() override
    {
        if (observer_started) {
            dispose_observer_from_old_map();
            set_observer_clock(nullptr);
        }
        dispose_monster_visibility_from_old_map();
        units_fixture::TearDown();
    }

    // The flat map with units of kind 0 for team 0 (local) at the first points and team 1 at the second, the
    // pictures made for it but not painted; limited visibility as asked.
    void start_map(bool limited, std::vector<world_point2d> team0 = {}, std::vector<world_point2d> team1 = {},
        monster_definition kind = plain_kind())
    {
        std::vector<marker_data> markers;
        for (const world_point2d &p : team0) markers.push_back(test::unit_marker(p.x, p.y, 0, 0));
        for (const world_point2d &p : team1) markers.push_back(test::unit_marker(p.x, p.y, 0, 1));
        ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {kind}, {{0, 0}, {0, 1}}, markers,
            {make_observer_physics_constants_tag(make_tag("obpc"), "camera",
                *get_default_observer_physics_constants())}));
        if (limited) game_.option_flags |= _game_option_limited_visibility_flag;
        units.clear();
        for (size_t i = 0; i < markers.size(); ++i) {
            int16_t slot = place(int32_t(i));
            ASSERT_NE(slot, NONE) << "unit " << i;
            units.push_back(slot);
        }
        initialize_monster_visibility_for_new_map();
    }

    // Every cell of the map whose published bits differ from the expected ones, as (x, y, bits) for the message.
    template <typename expected_proc> static std::vector<std::vector<int32_t>> differing_cells(expected_proc expected)
    {
        std::vector<std::vector<int32_t>> cells;
        for (int32_t y = 0; y < MAP_CELLS; ++y) {
            for (int32_t x = 0; x < MAP_CELLS; ++x) {
                uint32_t bits = get_local_cell_visibility(x, y);
                if (bits != expected(x, y)) cells.push_back({x, y, int32_t(bits)});
            }
        }
        return cells;
    }

    std::vector<int16_t> units;
    bool observer_started = false;
};

TEST_F(monster_visibility_test, each_circle_is_close_to_its_inner_radius_and_far_to_its_outer_along_the_axes)
{
    start_map(true);
    struct row {
        int16_t type;
        int32_t inner, outer;
    } rows[] = {{_visibility_bitmap_nearsighted, 20, 22}, {_visibility_bitmap_farsighted, 26, 28},
        {_visibility_bitmap_submerged, 10, 12}, {_visibility_bitmap_2020, 36, 38}};
    // Near a corner, so that even the largest circle's east and south edges lie inside the map.
    const int32_t c = 24;
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        rasterize_visibility_bitmap(r.type, int16_t(c), int16_t(c), false);
        swap_visibility_buffers();
        // Along a row the close cells reach the inner radius; along a column the inner radius itself is far.
        EXPECT_EQ(get_local_cell_visibility(c, c), CLOSE_AND_FAR);
        EXPECT_EQ(get_local_cell_visibility(c + r.inner, c), CLOSE_AND_FAR);
        EXPECT_EQ(get_local_cell_visibility(c + r.inner + 1, c), FAR);
        EXPECT_EQ(get_local_cell_visibility(c + r.outer, c), FAR);
        EXPECT_EQ(get_local_cell_visibility(c + r.outer + 1, c), UNSEEN);
        EXPECT_EQ(get_local_cell_visibility(c, c + r.inner - 1), CLOSE_AND_FAR);
        EXPECT_EQ(get_local_cell_visibility(c, c + r.inner), FAR);
        EXPECT_EQ(get_local_cell_visibility(c, c + r.outer), FAR);
        EXPECT_EQ(get_local_cell_visibility(c, c + r.outer + 1), UNSEEN);
    }
}

TEST_F(monster_visibility_test, a_nearsighted_circle_rounds_its_row_widths_down)
{
    start_map(true);
    rasterize_visibility_bitmap(_visibility_bitmap_nearsighted, 32, 32, false);
    swap_visibility_buffers();
    struct row {
        int32_t dx, dy;
        uint32_t bits;
    } rows[] = {{20, 0, CLOSE_AND_FAR}, {21, 0, FAR}, {22, 0, FAR}, {23, 0, UNSEEN}, {-20, 0, CLOSE_AND_FAR},
        {-21, 0, FAR}, {-22, 0, FAR}, {-23, 0, UNSEEN},
        // Row 7: half-width isqrt(23^2 - 49) = 21, close to isqrt(21^2 - 49) = 19.
        {19, 7, CLOSE_AND_FAR}, {20, 7, FAR}, {21, 7, FAR}, {22, 7, UNSEEN}, {-21, -7, FAR}, {-22, -7, UNSEEN},
        // The diagonal: close to 14, far to 16.
        {14, 14, CLOSE_AND_FAR}, {15, 15, FAR}, {16, -16, FAR}, {17, 17, UNSEEN}, {-14, -14, CLOSE_AND_FAR},
        // Rows 20 and beyond have no close cells, not even the middle one.
        {0, 19, CLOSE_AND_FAR}, {0, 20, FAR}, {0, -20, FAR},
        // Rows 21 and 22: half-widths isqrt(88) = 9 and isqrt(45) = 6.
        {9, 21, FAR}, {10, 21, UNSEEN}, {-6, 22, FAR}, {-7, 22, UNSEEN}, {0, -23, UNSEEN}};
    for (const row &r : rows) {
        EXPECT_EQ(get_local_cell_visibility(32 + r.dx, 32 + r.dy), r.bits) << r.dx << ", " << r.dy;
    }
}

TEST_F(monster_visibility_test, circles_at_the_edges_paint_only_inside_the_mesh_and_never_into_the_next_row)
{
    // Each circle alone on an empty picture: every published cell is what the circle gives clipped to the mesh,
    // so a bit carried past the east edge into the next row, or past the west edge into the row before, shows up.
    struct row {
        int32_t x, y;
    } rows[] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}, {63, 30}, {0, 30}, {5, 40}, {60, 17}, {-10, 30}, {70, 30},
        {30, -20}, {30, 84}};
    start_map(true);
    rasterize_visibility_bitmap(_visibility_bitmap_nearsighted, 32, 32, false);
    swap_visibility_buffers();
    // The middle circle, the one every edge case must match once moved.
    std::vector<uint32_t> disc(45 * 45);
    for (int32_t j = -22; j <= 22; ++j)
        for (int32_t k = -22; k <= 22; ++k)
            disc[size_t((j + 22) * 45 + k + 22)] = get_local_cell_visibility(32 + k, 32 + j);
    auto expected_at = [&](int32_t cx, int32_t cy) {
        return [&, cx, cy](int32_t x, int32_t y) {
            int32_t k = x - cx, j = y - cy;
            return k < -22 || k > 22 || j < -22 || j > 22 ? UNSEEN : disc[size_t((j + 22) * 45 + k + 22)];
        };
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "circle at " << r.x << ", " << r.y);
        rasterize_visibility_bitmap(_visibility_bitmap_nearsighted, int16_t(r.x), int16_t(r.y), false);
        swap_visibility_buffers();
        auto wrong = differing_cells(expected_at(r.x, r.y));
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " cells, first at " << wrong[0][0] << ", " << wrong[0][1]
                                   << " reading " << wrong[0][2];
    }
}

TEST_F(monster_visibility_test, without_limited_visibility_every_cell_of_a_published_picture_reads_three)
{
    start_map(false, {cell_point(10, 10)});
    build_initial_monster_visibility();
    auto wrong = differing_cells([](int32_t, int32_t) { return CLOSE_AND_FAR; });
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " cells";
    EXPECT_EQ(get_local_cell_permanent_visibility(63, 63), CLOSE_AND_FAR);
    // Nobody painting does not stop the publishing without limited visibility: the next picture is full too.
    swap_visibility_buffers();
    swap_visibility_buffers();
    EXPECT_TRUE(differing_cells([](int32_t, int32_t) { return CLOSE_AND_FAR; }).empty());
    // Outside the mesh nothing is seen.
    EXPECT_EQ(get_local_cell_visibility(-1, 5), UNSEEN);
    EXPECT_EQ(get_local_cell_visibility(5, MAP_CELLS), UNSEEN);
}

TEST_F(monster_visibility_test, publishing_with_no_painters_keeps_the_picture_and_centre_and_the_seen_cells_stay_seen)
{
    start_map(true);
    world_point2d center;
    EXPECT_FALSE(should_draw_overhead_observer_position());
    rasterize_visibility_bitmap(_visibility_bitmap_submerged, 12, 10, false);
    rasterize_visibility_bitmap(_visibility_bitmap_submerged, 50, 31, false);
    swap_visibility_buffers();
    get_center_of_visibility_buffer(&center);
    EXPECT_EQ(center.x, 31); // (12 + 50) / 2
    EXPECT_EQ(center.y, 20); // (10 + 31) / 2, truncated
    EXPECT_TRUE(should_draw_overhead_observer_position());
    EXPECT_EQ(get_local_cell_visibility(12, 10), CLOSE_AND_FAR);

    for (int i = 0; i < 3; ++i) swap_visibility_buffers();
    get_center_of_visibility_buffer(&center);
    EXPECT_EQ(center.x, 31);
    EXPECT_EQ(center.y, 20);
    EXPECT_EQ(get_local_cell_visibility(12, 10), CLOSE_AND_FAR);
    EXPECT_EQ(get_local_cell_visibility(50, 31), CLOSE_AND_FAR);

    // The next picture shows only its own circle; the cells seen before stay in the permanent picture.
    rasterize_visibility_bitmap(_visibility_bitmap_submerged, 40, 50, false);
    swap_visibility_buffers();
    get_center_of_visibility_buffer(&center);
    EXPECT_EQ(center.x, 40);
    EXPECT_EQ(center.y, 50);
    EXPECT_EQ(get_local_cell_visibility(12, 10), UNSEEN);
    EXPECT_EQ(get_local_cell_visibility(40, 50), CLOSE_AND_FAR);
    for (auto [x, y] : {std::pair{12, 10}, std::pair{50, 31}, std::pair{40, 50}})
        EXPECT_EQ(get_local_cell_permanent_visibility(x, y), CLOSE_AND_FAR) << x << ", " << y;
    EXPECT_EQ(get_local_cell_permanent_visibility(30, 30), UNSEEN);
}

TEST_F(monster_visibility_test, the_first_picture_shows_the_local_teams_units_in_both_pictures)
{
    start_map(true, {cell_point(10, 12), cell_point(20, 12)}, {cell_point(50, 50)});
    build_initial_monster_visibility();
    world_point2d center;
    get_center_of_visibility_buffer(&center);
    EXPECT_EQ(center.x, 15);
    EXPECT_EQ(center.y, 12);
    EXPECT_EQ(get_local_cell_visibility(10, 12), CLOSE_AND_FAR);
    EXPECT_EQ(get_local_cell_visibility(50, 50), UNSEEN); // the other team's unit paints nothing
    EXPECT_EQ(get_local_cell_permanent_visibility(20, 12), CLOSE_AND_FAR);
    // The picture being painted holds the units too: publishing it before the scan paints again shows the same.
    swap_visibility_buffers();
    EXPECT_EQ(get_local_cell_visibility(10, 12), CLOSE_AND_FAR);
    EXPECT_EQ(get_local_cell_visibility(20, 33), FAR);
    get_center_of_visibility_buffer(&center);
    EXPECT_EQ(center.x, 15);
}

TEST_F(monster_visibility_test, a_submerged_enemy_is_hidden_while_a_submerged_friend_stays_visible)
{
    // The enemy stands in the middle of the local team's circle, so only the media can hide it.
    start_map(false, {cell_point(30, 30), cell_point(31, 30)}, {cell_point(32, 30)});
    build_initial_monster_visibility();
    // The map's media wobbles 4 up and down.
    auto *media = media_definitions.count == NONE
        ? nullptr
        : static_cast<media_definition *>(try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
    ASSERT_NE(media, nullptr);
    const auto saved_wobble = media->wobble_magnitude.k;
    media->wobble_magnitude.k = 4;
    const int16_t friend_unit = units[1], enemy = units[2];
    constexpr int16_t media_height = 1000;
    for (int16_t slot : {friend_unit, enemy}) {
        object_data *object = body_of(slot);
        get_mesh_cell(object->location.position.x >> WORLD_FRACTIONAL_BITS,
            object->location.position.y >> WORLD_FRACTIONAL_BITS)
            ->media_height = media_height;
        object->flags |= _object_wholly_under_media_flag;
        object->height0 = 40;
        object->height1 = 100;
    }
    struct row {
        const char *what;
        int16_t game_type;
        int16_t slot;
        int32_t top_below_media; // media height minus the top of the unit
        bool visible;
    } rows[] = {
        {"an enemy's top five below the surface", _game_type_local, enemy, 5, false},
        {"an enemy's top within the wobble", _game_type_local, enemy, 4, true},
        {"an enemy's top two below the surface", _game_type_local, enemy, 2, true},
        {"a friend far below", _game_type_local, friend_unit, 200, true},
        {"an enemy far below, in a replay", _game_type_replay, enemy, 200, true},
        {"an enemy far below, in a networked game", _game_type_networked, enemy, 200, false},
    };
    int16_t saved_type = game_.type;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.type = r.game_type;
        body_of(r.slot)->location.position.z = world_distance(media_height - r.top_below_media - 100);
        EXPECT_EQ(bool(get_local_monster_visibility(r.slot)), r.visible);
    }
    game_.type = saved_type;
    media->wobble_magnitude.k = saved_wobble;
    // Out of the media it is seen at any depth.
    body_of(enemy)->flags &= ~_object_wholly_under_media_flag;
    EXPECT_TRUE(get_local_monster_visibility(enemy));
}

TEST_F(monster_visibility_test, units_on_unseen_cells_are_hidden_unless_they_ignore_visibility)
{
    start_map(true, {cell_point(10, 10)}, {cell_point(30, 10), cell_point(60, 60), cell_point(10, 31)});
    build_initial_monster_visibility();
    const int16_t near_enemy = units[1], far_enemy = units[2], faint_enemy = units[3];
    ASSERT_TRUE(body_of(far_enemy)->flags & _object_respects_monster_visibility_flag);
    EXPECT_TRUE(get_local_monster_visibility(units[0]));
    EXPECT_TRUE(get_local_monster_visibility(near_enemy)); // 20 cells east: close
    EXPECT_FALSE(get_local_monster_visibility(far_enemy));
    EXPECT_TRUE(get_local_monster_visibility(faint_enemy)); // 21 cells south: far only, seen faintly
    body_of(far_enemy)->flags &= ~_object_respects_monster_visibility_flag;
    EXPECT_TRUE(get_local_monster_visibility(far_enemy));
    body_of(near_enemy)->flags |= _object_is_invisible_flag;
    EXPECT_FALSE(get_local_monster_visibility(near_enemy));
    EXPECT_FALSE(get_local_monster_visibility(NONE));
}

TEST_F(monster_visibility_test, ambient_life_is_never_controllable_and_when_targetable_no_friend)
{
    monster_definition targetable = plain_kind();
    targetable.flags |= _monster_targetable_if_ambient_flag;
    struct row {
        const char *what;
        bool ambient, targetable;
        int16_t team_of_unit;
        uint32_t flags;
    } rows[] = {
        {"an own unit", false, false, 0, 7},
        {"an own ambient unit", true, false, 0, 6},
        {"an own ambient unit that may be attacked", true, true, 0, 4},
        {"an enemy", false, false, 1, 0},
        {"an enemy ambient unit", true, false, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<world_point2d> own, enemy;
        (r.team_of_unit == 0 ? own : enemy).push_back(cell_point(10, 10));
        start_map(false, own, enemy, r.targetable ? targetable : plain_kind());
        if (r.ambient) unit(units[0])->extra_flags |= _monster_is_ambient_life_extra_flag;
        EXPECT_EQ(evaluate_monster_for_selection_purposes(units[0]), r.flags);
    }
}

uint32_t observer_test_time = 0;
uint32_t observer_test_clock()
{
    return observer_test_time;
}

TEST_F(monster_visibility_test, on_a_map_of_limited_terrain_the_camera_keeps_off_ground_until_a_unit_has_seen_it)
{
    // One unit far in the south-west corner; a second one comes to the middle, where the camera stands.
    start_map(true, {cell_point(4, 4)});
    initialize_real_world();
    static bool observer_initialized = false;
    if (!observer_initialized) initialize_observer();
    observer_initialized = true;
    ASSERT_TRUE(initialize_observer_for_new_map(make_tag("obpc")));
    observer_started = true;
    mesh_globals.header->flags |= _mesh_has_limited_terrain_visibility_flag;
    build_initial_monster_visibility();
    set_observer_clock(observer_test_clock);
    observer_test_time = 5000;
    update_observer_physics_variables();

    observer_physics_variables &physics = get_observer()->physics;
    const real x = physics.location.position.x, y = physics.location.position.y;
    ASSERT_NEAR(x, 32, 1);
    physics.location.yaw = 0;
    physics.parallel_velocity.velocity = 0.01f;
    observer_test_time += 1000;
    update_observer_physics_variables();
    EXPECT_FLOAT_EQ(physics.location.position.x, x);
    EXPECT_FLOAT_EQ(physics.location.position.y, y);

    marker_data newcomer = test::unit_marker(cell_point(33, 32).x, cell_point(33, 32).y);
    newcomer.identifier = 2000;
    int16_t slot = new_monster(&newcomer);
    ASSERT_NE(slot, NONE);
    build_monster_visibility(slot);
    swap_visibility_buffers();
    physics.parallel_velocity.velocity = 0.01f;
    observer_test_time += 1000;
    update_observer_physics_variables();
    EXPECT_GT(physics.location.position.x, x + 0.1f);
}

TEST_F(monster_visibility_test, painting_or_publishing_without_pictures_and_a_second_setup_are_logged)
{
    start_map(true);
    dispose_monster_visibility_from_old_map();
    EXPECT_EQ(get_local_cell_visibility(5, 5), CLOSE_AND_FAR); // no picture: everything is seen
    {
        test::log_capture log;
        rasterize_visibility_bitmap(_visibility_bitmap_nearsighted, 5, 5, false);
        swap_visibility_buffers();
        EXPECT_TRUE(log.contains("visibility_globals && visibility_globals->initialized")) << log.text();
        EXPECT_EQ(visibility_front_buffer, nullptr);
    }
    initialize_monster_visibility_for_new_map();
    rasterize_visibility_bitmap(_visibility_bitmap_nearsighted, 5, 5, false);
    test::log_capture log;
    initialize_monster_visibility_for_new_map();
    EXPECT_TRUE(log.contains("!visibility_globals->initialized")) << log.text();
    // The second setup still leaves clean, empty pictures.
    swap_visibility_buffers();
    EXPECT_EQ(get_local_cell_visibility(5, 5), UNSEEN);
    EXPECT_NE(visibility_front_buffer, nullptr);
}

} // namespace
} // namespace vesk
