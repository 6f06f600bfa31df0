// presentation_determinism_test.cpp: the demo map's barrels burst into chunks with smoke and shockwaves and a
// lightning projectile strikes a point, while frames of 1, 3 or 6 ticks, with interpolation on or off, advance and
// draw the presentation in between; the simulation's checksums come out the same every way, and no frame draws
// from the synchronised generator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_effects.h"
#include "content/object_writer.h"
#include "foundation/game_preferences.h"
#include "support/effects_fixture.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/models.h"
#include "world/motion_interpolation.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/wind.h"

namespace vesk {
namespace {

// Plays one fixed script on the demo map under different frame lengths and interpolation settings,
// and requires the same simulation checksums after each tick. A run reloads the map, reseeds both
// generators, then updates lightning, projectiles, mesh effects and wind each tick, drawing a
// frame after the last tick of each group. The run with one tick per frame and no interpolation is
// the reference for the others. A second test follows a lightning projectile tick by tick and
// compares its position with the tip of its bolt. The length of 240 ticks divides evenly by 1, 3
// and 6, so each run ends on a drawn frame.
constexpr int32_t SCRIPT_TICKS = 240;
constexpr uint32_t SCRIPT_SEED = 0xB0175;
// A multiple of 1, 3 and 6, so at each pacing the shot is fired in the last tick of a frame.
constexpr int32_t LIGHTNING_TICK = 30;

// The checksums must agree between runs. The draw count must be zero in each run. The remaining
// totals and maxima are checked on the reference run to prove that the effects really appeared;
// the surface totals add up over frames, so they depend on the pacing.
struct run_result {
    std::vector<std::string> checksums; // one line per tick
    int32_t vesk_draws_in_frames = 0;
    int32_t rectangles = 0, rings = 0, bolt_segments = 0;
    int32_t most_waves = 0, most_bolts = 0, most_groups = 0, most_ripples = 0;
};

class presentation_determinism : public test::effects_fixture {
protected:
    void SetUp() override
    {
        effects_fixture::SetUp();
        test::initialize_models_once();
        // The preferences are global and run() rewrites the interpolation bit, so the old value is
        // kept for TearDown to put back.
        saved_preferences = game_preferences.flags;
        std::vector<content_tag> tags = demo_map_tags();
        for (content_tag &content : demo_object_definition_tags()) tags.push_back(std::move(content));
        for (content_tag &content : demo_collection_tags()) tags.push_back(std::move(content));
        ASSERT_TRUE(write_tags_alone(tags));
    }
    void TearDown() override
    {
        dispose_motion_interpolation_from_old_map();
        game_preferences.flags = saved_preferences;
        effects_fixture::TearDown();
    }

    // Six hexadecimal columns: objects, cells, seed, projectiles, lightning and mesh effects. When
    // two runs differ, the column that differs names the state that diverged first. Six groups of
    // eight digits and five spaces take 53 characters, well within the buffer.
    static std::string tick_line()
    {
        test::world_tick_checksums sums = test::current_world_checksums();
        char line[96];
        std::snprintf(line, sizeof(line), "%08x %08x %08x %08x %08x %08x", unsigned(sums.objects), unsigned(sums.cells),
            unsigned(sums.seed), unsigned(checksum_datum_array(&projectile_data_globals)),
            unsigned(checksum_datum_array(&lightning_data_globals)),
            unsigned(checksum_datum_array(&mesh_effect_data_globals)));
        return line;
    }

    // Fires from 28, 28 at a fixed target 6 cells along x and 2 along y, with no owner or target
    // monster, so the shot does not depend on which objects exist. The new index is kept in
    // last_lightning_projectile for the test that follows it.
    static void fire_lightning()
    {
        new_projectile_data request = {};
        request.type = index_of(&projectile_definitions, DEMO_LIGHTNING_PROJECTILE_TAG);
        request.flags = _projectile_has_valid_target_location_flag;
        request.location.position = {28 * WORLD_ONE, 28 * WORLD_ONE, 900};
        request.damage_scale = SHORT_FIXED_ONE;
        request.owner_monster_index = NONE;
        request.owner_projectile_index = NONE;
        request.owner_object_index = NONE;
        request.target_monster_index = NONE;
        request.target_location = {34 * WORLD_ONE, 30 * WORLD_ONE, 200};
        last_lightning_projectile = new_projectile(&request);
        EXPECT_NE(last_lightning_projectile, NONE);
    }
    static inline int16_t last_lightning_projectile = NONE;

    run_result run(int32_t ticks_per_frame, bool interpolation)
    {
        run_result result;
        end_map();
        dispose_motion_interpolation_from_old_map();
        // Set before the map is loaded and interpolation is initialised, so one setting holds for
        // the whole run.
        if (interpolation) game_preferences.flags |= _game_pref_motion_interpolation_flag;
        else game_preferences.flags &= ~uint32_t(_game_pref_motion_interpolation_flag);
        // A failed load returns an empty checksum list, which the callers' size comparisons turn
        // into a test failure.
        if (!load(DEMO_MAP_TAG)) return result;
        initialize_models_for_new_map();
        objects_started = true;
        initialize_motion_interpolation_for_new_map();
        // Seeded after loading and before the markers are added, so placement and all later ticks
        // start from the same state in each run.
        set_random_seed(SCRIPT_SEED);
        // The local seed differs on purpose: 2, 6 and 12 without interpolation, 3, 7 and 13 with
        // it. If the simulation ever used a local random number, the checksums would diverge.
        set_local_random_seed(uint32_t(ticks_per_frame * 2 + interpolation));
        add_markers_to_new_map();
        view_data view = view_from({24 * WORLD_ONE, 28 * WORLD_ONE, 3500}, 0, angle(65536 - 5000));
        for (int32_t tick = 1; tick <= SCRIPT_TICKS; ++tick) {
            bool last_of_frame = tick % ticks_per_frame == 0;
            // Recorded before the updates of the frame's last tick, so the history holds the
            // positions from one tick before the state being drawn.
            if (interpolation && last_of_frame) record_object_history();
            if (tick == LIGHTNING_TICK) fire_lightning();
            // This order is part of the simulation and must be the same in each run. Lightning
            // goes first so that a projectile riding a bolt is updated after the bolt's tip has
            // moved.
            update_lightning();
            update_projectiles();
            update_mesh_effects();
            update_wind();
            // Taken before the frame is drawn, so a change made by drawing shows up in the next
            // tick's line.
            result.checksums.push_back(tick_line());
            result.most_waves = std::max<int32_t>(result.most_waves, mesh_effect_data_globals.total_count);
            result.most_bolts = std::max<int32_t>(result.most_bolts, lightning_data_globals.total_count);
            result.most_groups = std::max<int32_t>(result.most_groups, local_projectile_group_data_globals.total_count);
            if (!last_of_frame) continue;
            // Created after the updates, which may use the synchronised generator, so its count
            // covers the drawing alone.
            test::vesk_random_trip_wire wire;
            // Tells the frame how many ticks of presentation it has to catch up on.
            view.game_ticks_elapsed = int16_t(ticks_per_frame);
            draw_frame(&view);
            result.vesk_draws_in_frames += wire.count();
            const auto *media = static_cast<const media_definition *>(
                try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
            // Without a media definition the index is NONE, and a null group leaves the ripple
            // maximum as it was.
            if (const local_projectile_group_data *ripples = get_local_projectile_group(
                    media ? media->surface_effect_local_projectile_group : int16_t(NONE))) {
                result.most_ripples = std::max<int32_t>(result.most_ripples, ripples->current_number);
            }
            result.rectangles += int32_t(rectangles().size());
            result.rings += int32_t(surfaces_of_kind(_scene_surface_quad).size());
            result.bolt_segments += int32_t(surfaces_of_kind(_scene_surface_bitmap_triangles).size());
        }
        return result;
    }

    uint32_t saved_preferences = 0;
};

TEST_F(presentation_determinism, frame_pacing_and_interpolation_leave_the_simulation_alone)
{
    test::log_capture log;
    run_result reference = run(1, false);
    ASSERT_EQ(reference.checksums.size(), size_t(SCRIPT_TICKS));
    EXPECT_EQ(reference.vesk_draws_in_frames, 0);
    // The script shows what it claims: barrels burst with shockwaves, the bolt strikes, groups are drawn.
    EXPECT_GT(reference.most_waves, 0);
    EXPECT_GT(reference.most_bolts, 0);
    // At least two groups must have existed at the same time.
    EXPECT_GT(reference.most_groups, 1);
    EXPECT_GT(reference.most_ripples, 0);
    EXPECT_GT(reference.rectangles, 0);
    EXPECT_GT(reference.rings, 0);
    EXPECT_GT(reference.bolt_segments, 0);
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_FALSE(log.contains("Error")) << log.text();

    struct row {
        int32_t ticks_per_frame;
        bool interpolation;
    };
    const row rows[] = {{3, false}, {6, false}, {1, true}, {3, true}, {6, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.ticks_per_frame) + (r.interpolation ? " with interpolation" : ""));
        run_result other = run(r.ticks_per_frame, r.interpolation);
        EXPECT_EQ(other.vesk_draws_in_frames, 0);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // reference's size.
        ASSERT_EQ(other.checksums.size(), reference.checksums.size());
        for (size_t tick = 0; tick < reference.checksums.size(); ++tick) {
            // Stops at the first differing tick, since later differences would mostly follow from
            // it. Index 0 is tick 1.
            ASSERT_EQ(other.checksums[tick], reference.checksums[tick]) << "tick " << tick + 1;
        }
    }
    std::string lines;
    for (const std::string &line : reference.checksums) lines += line + "\n";
    // Reached only when the runs agree, so the lines written hold for each pacing.
    test::write_checksums_for_ci(".presentation", lines);
}

// The bolt's projectile flies with the bolt: after each tick it stands where the bolt's tip was (or nearer, when it
// struck something on the way), until the bolt strikes and the projectile detonates.
TEST_F(presentation_determinism, a_lightning_projectile_rides_its_bolts_tip_until_the_bolt_strikes)
{
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    initialize_models_for_new_map();
    objects_started = true;
    set_random_seed(SCRIPT_SEED);
    add_markers_to_new_map();
    fire_lightning();
    const projectile_data *projectile = try_and_get_projectile_data(last_lightning_projectile);
    ASSERT_NE(projectile, nullptr);
    ASSERT_NE(projectile->lightning_index, NONE);
    // The identifier is copied because the slot may be reused after the projectile is gone; the
    // same index with another identifier counts as ended.
    const int16_t identifier = projectile->identifier, object_index = projectile->object_index;
    int32_t ticks_followed = 0;
    bool ended = false;
    for (int32_t tick = 0; tick < 120 && !ended; ++tick) {
        update_lightning();
        const lightning_data *bolt = get_lightning(projectile->lightning_index);
        // The tip is copied before update_projectiles, which may end the bolt and change its slot.
        const world_point3d tip = bolt ? bolt->tip : world_point3d{};
        const bool shocking = bolt && bolt->state != 0;
        update_projectiles();
        projectile = try_and_get_projectile_data(last_lightning_projectile);
        ended = !projectile || projectile->identifier != identifier;
        // Without a bolt the tip is just zeros, and in a nonzero state the bolt is no longer
        // travelling, so neither is measured.
        if (ended || !bolt || shocking) continue;
        const world_point3d &p = get_object_data(object_index)->location.position;
        // Sums the x and y distances and ignores height. The two cells of tolerance allow for a
        // projectile stopped short of the tip.
        EXPECT_LE(std::abs(p.x - tip.x) + std::abs(p.y - tip.y), 2 * WORLD_ONE) << "tick " << tick;
        ++ticks_followed;
    }
    // Guards against a bolt that ends at once, where the loop would pass without a single
    // comparison.
    EXPECT_GT(ticks_followed, 0);
    EXPECT_TRUE(ended) << "the bolt never struck";
}

} // namespace
} // namespace vesk
