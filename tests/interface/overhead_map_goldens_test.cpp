// overhead_map_goldens_test.cpp: the overhead map drawn by the software renderer at each screen encoding against
// reference frames: the demo valley's picture with friendly and enemy blips, a neutral banner, a teammate's sketch
// and the camera's outline; and a map of limited terrain visibility half explored, its window cut at the corners and
// its explored part centred.

#include <gtest/gtest.h>

#include <string>

#include "content/demo_content.h"
#include "content/overhead_map_writer.h"
#include "graphics/bitmap_drawing.h"
#include "support/dialog_goldens.h"
#include "support/golden_frames.h"
#include "support/overhead_map_fixture.h"
#include "support/soldier.h"
#include "units/game_flags.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"

namespace vesk::test {
namespace {

class overhead_map_goldens : public overhead_map_fixture_base, public ::testing::WithParamInterface<golden_screen> {
protected:
    void SetUp() override
    {
        overhead_map_fixture_base::SetUp();
        use_screen(GetParam().bit_depth, GetParam().encoding);
    }
    void TearDown() override
    {
        dispose_overhead_map_from_old_game();
        if (units_started) dispose_monsters_from_old_map();
        if (flags_started) dispose_flags_from_old_map();
        if (visibility_started) dispose_monster_visibility_from_old_map();
        overhead_map_fixture_base::TearDown();
    }

    // The map set up on the demo valley's own picture, with the units and flags tables started for it.
    void start_demo_picture(uint32_t header_flags = 0)
    {
        start_overhead(build_overhead_map_collection(demo_map()), header_flags);
        ASSERT_EQ(pending_error_code(), _error_none);
        initialize_monsters();
        initialize_monsters_for_new_map();
        units_started = true;
        initialize_flags();
        initialize_flags_for_new_map();
        flags_started = true;
    }
    world_distance across() const { return world_distance(512 * mesh_globals.mesh_width); }
    world_distance down() const { return world_distance(512 * mesh_globals.mesh_height); }
    void soldier(double x, double y, int8_t team, int8_t player)
    {
        world_location3d location = {};
        location.position = {world_distance(x * across()), world_distance(y * down()), 0};
        ASSERT_NE(new_soldier(location, 0, NONE, team, player), NONE);
    }
    void banner(double x, double y)
    {
        int32_t slot = new_datum(&flag_data_globals);
        ASSERT_NE(slot, NONE);
        flag_data *flag = try_and_get_flag_data(slot);
        flag->type = 0;
        flag->flags = 0;
        flag->object_index = make_object(world_distance(x * across()), world_distance(y * down()), 0);
        flag->owner_team_index = flag->last_owner_team_index = flag->original_owner_team_index = NONE;
        flag->number = NONE;
        ASSERT_NE(flag->object_index, NONE);
    }

    // The map shown, its fade run out, and frames drawn over a dark ground with a lighter stripe, so that the
    // picture's transparency shows against both. The second frame is kept: a frame places the map by the centring
    // that the rebuild before it found.
    bitmap_pointer frame()
    {
        set_overhead_map_visibility(true);
        tick(15);
        bitmap_pointer bitmap(new_bitmap(640, 480, 0, GetParam().encoding, 0));
        for (int i = 0; i < 2; i++) {
            const rgb_color ground = {0x2000, 0x4000, 0x3000, 0}, stripe = {0xC000, 0xB000, 0x9000, 0};
            const rectangle2d whole = {0, 0, 480, 640}, band = {60, 0, 130, 640};
            fill_rectangle_clipped(bitmap.get(), &ground, &whole, nullptr, 0, nullptr);
            fill_rectangle_clipped(bitmap.get(), &stripe, &band, nullptr, 0, nullptr);
            view_data view = whole_view(bitmap.get());
            view.rasterizer_code = _rasterizer_software;
            view.region = region;
            rasterize_overhead_map(&view);
        }
        return bitmap;
    }
    ::testing::AssertionResult matches(const bitmap_data *bitmap, const std::string &name)
    {
        return matches_golden_bitmap(bitmap, name + "_" + GetParam().name, INTERFACE_GOLDEN_FOLDER);
    }

    bool units_started = false, flags_started = false, visibility_started = false;
};

TEST_P(overhead_map_goldens, the_demo_picture_with_blips_a_banner_a_sketch_and_the_camera)
{
    start_demo_picture();
    game_.option_flags |= _game_option_allow_overhead_map_flag;
    // Three of the local player's units in a row, two of the enemy's behind them, a banner between.
    for (double x : {0.34, 0.38, 0.42}) soldier(x, 0.62, 0, 0);
    for (double x : {0.55, 0.60}) soldier(x, 0.40, 1, 1);
    banner(0.45, 0.5);
    // A teammate's stroke across the top, ended, then a second one begun.
    const sketch_point2d stroke[] = {{30, 30}, {60, 40}, {90, 35}, {120, 60}, {0, 0}, {200, 200}, {220, 180}};
    submit_sketch_points_to_overhead_map(1, int16_t(std::size(stroke)), stroke);
    // The camera at the west of the units looking east along +x, which runs right to left on the map.
    world_point2d corners[4];
    const world_point2d eye = {world_distance(0.2 * across()), world_distance(0.55 * down())};
    get_overhead_map_view_projection_corners(eye, 0, corners);
    mesh_region camera = {};
    camera.central_ray[0] = eye;
    camera.central_ray[1] = {world_distance(eye.x + 12 * WORLD_ONE), eye.y};
    camera.polygon_corner_count = 4;
    camera.polygon_corners = corners;
    region = &camera;

    bitmap_pointer bitmap = frame();
    region = nullptr;
    EXPECT_TRUE(matches(bitmap.get(), "overhead_map_demo"));
}

TEST_P(overhead_map_goldens, a_limited_map_half_explored_shows_only_what_was_seen_centred_in_its_window)
{
    start_demo_picture(_mesh_has_limited_terrain_visibility_flag);
    initialize_monster_visibility();
    initialize_monster_visibility_for_new_map();
    visibility_started = true;
    // One unit's sight painted at three places in the map's west half (x is the far half of the picture), then
    // published: what it saw is explored for good.
    for (int16_t y : {int16_t(mesh_globals.mesh_height / 4), int16_t(mesh_globals.mesh_height / 2),
             int16_t(3 * mesh_globals.mesh_height / 4)})
        rasterize_visibility_bitmap(_visibility_bitmap_farsighted, int16_t(mesh_globals.mesh_width / 4), y, false);
    swap_visibility_buffers();

    bitmap_pointer bitmap = frame();
    EXPECT_TRUE(matches(bitmap.get(), "overhead_map_half_explored"));
}

INSTANTIATE_TEST_SUITE_P(screens, overhead_map_goldens, ::testing::ValuesIn(GOLDEN_SCREENS), golden_screen_name);

} // namespace
} // namespace vesk::test
