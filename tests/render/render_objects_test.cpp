// render_objects_test.cpp: transfer modes, shadow densities, the overlay lists, the local sprites and the view of a
// sequence for an angle.

#include <gtest/gtest.h>

#include <vector>

#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "shell/vesk.h"
#include "world/objects.h"
#include "world/world.h"

namespace vesk {
namespace {

// Checks, without drawing anything, the arithmetic and list handling that object rendering relies
// on. Tables of inputs with worked results cover transfer mode transparency, shadow density by
// height and the choice of a sprite view from an angle. Two fixtures guard the globals their
// functions touch: one sets the maps mode to volatile and begins a new render scene before
// overlays are added, the other empties the local sprite list on both sides of a test and puts the
// game clock back.
TEST(transfer_modes, each_mode_sets_its_transparency_and_fades_shadows_by_its_factor)
{
    // A quarter of the way through the mode. The shadow column works with high bytes: a fade out
    // keeps 128 * (255 - 64) = 24448 of the density, a fade in 128 * 64 = 8192.
    const uint16_t p = 0x4000;
    const fixed_fraction density = 0x8000; // d = 128
    struct row {
        int16_t mode;
        bool changes;
        fixed_fraction transparency;
        fixed_fraction shadow;
    } rows[] = {
        {_transfer_mode_none, false, 0x1234, density},
        {_transfer_mode_transparent_fade_out, true, 0x4000, fixed_fraction(128 * (255 - 0x40))},
        {_transfer_mode_transparent_fade_in, true, 0xBFFF, fixed_fraction(128 * 0x40)},
        {_transfer_mode_shrink_out, false, 0x1234, density},
        {_transfer_mode_shrink_in, false, 0x1234, density},
        {_transfer_mode_transparent_appearing, true, 0xDFFF, fixed_fraction(128 * (255 - 0xDF))},
        {_transfer_mode_transparent_disappearing, true, 0xA000, fixed_fraction(128 * (255 - 0x9F))},
        {_transfer_mode_transparent_cycle, true, fixed_fraction(sine_table[(0x4000 + 32) >> 6] + 0x7FFF), density},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        render_surface surface = {};
        // An arbitrary start value that is not zero, so that rows expecting 0x1234 prove that the
        // mode left the surface alone.
        surface.transparency = 0x1234;
        affect_rectangle_transfer_mode(&surface, r.mode, p);
        EXPECT_EQ(surface.transparency, r.transparency);
        EXPECT_EQ(bool(surface.flags & _surface_transparent_flag), r.changes);
        EXPECT_EQ(transfer_mode_shadow_density(density, r.mode, p), r.shadow);
    }
}

TEST(transfer_modes, the_phase_fraction_is_bounded_and_a_period_of_0_is_complete)
{
    // With no period there is nothing to divide by, so the phase counts as finished whatever it
    // is.
    EXPECT_EQ(transfer_phase_fraction(0, 0), 0xFFFF);
    EXPECT_EQ(transfer_phase_fraction(5, 0), 0xFFFF);
    // One quarter of 65536 is 0x4000. A full period would give 65536, one more than 16 bits hold,
    // so it and anything later stop at 0xFFFF.
    EXPECT_EQ(transfer_phase_fraction(1, 4), 0x4000);
    EXPECT_EQ(transfer_phase_fraction(4, 4), 0xFFFF);
    EXPECT_EQ(transfer_phase_fraction(9, 4), 0xFFFF);
}

TEST(shadow_overlays, density_and_shift_follow_the_height_above_ground)
{
    // The fraction is what remains on the way to the fading limit: 1536 of 3072 leaves half, as
    // does 512 of 1024 for a light. Zero height gives 0xFFFF rather than 0x10000, and heights past
    // a limit stay at 0 instead of wrapping.
    struct row {
        world_distance height;
        bool light;
        fixed_fraction fraction;
    } rows[] = {
        {0, false, 0xFFFF},
        {1536, false, 0x8000},
        {3072, false, 0},    // a shadow fades to nothing at 3072
        {512, true, 0x8000}, // a light map at 1024
        {1024, true, 0},
        {-256, false, 0x8000}, // under the top surface, gone at 512
        {-512, false, 0},
        {-600, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.height);
        EXPECT_EQ(overlay_height_density(r.height, r.light), r.fraction);
    }
    // The shift grows with height up to its maximum, and a height under the ground gives 0 rather
    // than a negative shift.
    EXPECT_EQ(shadow_shift(3072), MAXIMUM_SHADOW_SHIFT);
    EXPECT_EQ(shadow_shift(1024), 511); // f = 21845, truncated
    EXPECT_EQ(shadow_shift(-100), 0);
}

// Each test starts with a new render scene and a cleared view, so both overlay lists begin empty.
// The maps mode is a global and is put back afterwards.
class overlay_lists : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_mode = global_maps_mode;
        global_maps_mode = _maps_mode_volatile;
        new_render_scene(0);
        view = {};
    }
    void TearDown() override { global_maps_mode = saved_mode; }
    int16_t saved_mode = 0;
    view_data view = {};
};

TEST_F(overlay_lists, overlays_go_onto_the_front_of_their_list_unless_their_rows_are_short)
{
    byte pixels[64] = {};
    render_map_overlay shadow = {100, 200, pixels, 8, 8, 8, 0x8000, _overlay_shadow_map, nullptr};
    render_map_overlay light = shadow;
    light.mode = _overlay_light_map;
    render_map_overlay short_rows = shadow;
    // Seven bytes cannot hold a row of 8 one-byte pixels, so this overlay has to be dropped.
    short_rows.bytes_per_row = 7;

    add_overlay_to_overlay_lists(&view, &shadow);
    add_overlay_to_overlay_lists(&view, &short_rows);
    EXPECT_EQ(view.light_map_overlays, nullptr);
    ASSERT_NE(view.shadow_map_overlays, nullptr);
    EXPECT_EQ(view.shadow_map_overlays->next_map_overlay, nullptr);
    EXPECT_EQ(view.shadow_map_overlays->x0, 100);

    render_map_overlay second = shadow;
    second.x0 = 300;
    add_overlay_to_overlay_lists(&view, &second);
    add_overlay_to_overlay_lists(&view, &light);
    // The newest overlay becomes the head, so the list reads 300 and then 100. The light map went
    // to its own list and left this one as it was.
    EXPECT_EQ(view.shadow_map_overlays->x0, 300);
    ASSERT_NE(view.shadow_map_overlays->next_map_overlay, nullptr);
    EXPECT_EQ(view.shadow_map_overlays->next_map_overlay->x0, 100);
    ASSERT_NE(view.light_map_overlays, nullptr);
    EXPECT_EQ(view.light_map_overlays->mode, _overlay_light_map);
}

class local_sprites : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_time = game_.local_time;
        initialize_local_sprites_for_new_map();
    }
    void TearDown() override
    {
        initialize_local_sprites_for_new_map();
        game_.local_time = saved_time;
    }
    // The sequence index doubles as the x position and identifies the sprite in the list
    // afterwards.
    void add(int16_t sequence)
    {
        world_location3d location = {};
        location.position = {sequence, 0, 0};
        new_local_sprite(&location, 1, sequence);
    }
    int32_t saved_time = 0;
};

TEST_F(local_sprites, the_list_holds_126_and_the_127th_is_ignored)
{
    for (int16_t i = 0; i < MAXIMUM_LOCAL_SPRITES + 1; ++i) add(i);
    EXPECT_EQ(get_local_sprites()->count, MAXIMUM_LOCAL_SPRITES);
    // The last slot still holds the last sprite that fitted: the extra one neither replaces it nor
    // pushes out the first.
    EXPECT_EQ(get_local_sprites()->sprites[MAXIMUM_LOCAL_SPRITES - 1].sequence_index, MAXIMUM_LOCAL_SPRITES - 1);
}

TEST_F(local_sprites, a_delayed_removal_keeps_them_7_ticks_and_a_new_sprite_starts_a_fresh_list)
{
    EXPECT_FALSE(local_sprites_drawn(0)); // an empty list
    add(1);
    add(2);
    game_.local_time = 1000;
    remove_local_sprites(_remove_local_sprites_delayed);
    // An immediate removal waits for the pending delayed one.
    remove_local_sprites(_remove_local_sprites_immediately);
    EXPECT_EQ(get_local_sprites()->count, 2);
    // The removal began at 1000, so 1007 is the last tick on which the sprites are drawn, although
    // they stay in the list.
    EXPECT_TRUE(local_sprites_drawn(1007));
    EXPECT_FALSE(local_sprites_drawn(1008));

    add(3);
    // Adding during the fade discards the two fading sprites and clears the start time. Without
    // that, the new sprite would already count as faded at tick 5000.
    EXPECT_EQ(get_local_sprites()->count, 1);
    EXPECT_EQ(get_local_sprites()->sprites[0].sequence_index, 3);
    EXPECT_EQ(get_local_sprites()->fade_out_start_time, NONE);
    EXPECT_TRUE(local_sprites_drawn(5000));
    remove_local_sprites(_remove_local_sprites_immediately);
    EXPECT_EQ(get_local_sprites()->count, 0);
}

TEST(sprite_views, the_angle_rounds_to_the_nearest_view_and_the_last_wraps_to_0)
{
    // Eight views are 8192 apart, so each reaches 4096 to either side. 70000 is 4464 past a full
    // turn and gives view 1. With 5 views, 32768 lies at 2.5 steps and rounds up to 3.
    struct row {
        int32_t angle;
        int16_t views;
        int16_t view;
    } rows[] = {
        {0, 8, 0},
        {4095, 8, 0},
        {4096, 8, 1}, // the boundary rounds up
        {65536 - 4097, 8, 7},
        {65536 - 4096, 8, 0}, // rounds to 8: view 0
        {-100, 8, 0},         // angles are taken modulo a turn
        {-8192, 8, 7},
        {70000, 8, 1},
        {32768, 5, 3},
        {12345, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.angle);
        EXPECT_EQ(sequence_view_for_angle(r.angle, r.views), r.view);
    }
}

} // namespace
} // namespace vesk
