// world_determinism_test.cpp: the scripted world run gives the same checksums every time, in this process and
// in another; with VESK_DETERMINISM_OUT set it also writes them there, for CI to compare the builds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/demo_content.h"
#include "content/demo_projectiles.h"
#include "render/render_maps.h"
#include "support/fire_weather_determinism.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/object_fixture.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "world/fire.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/models.h"

namespace vesk {
namespace {

// Number of ticks in the scripted world run. Its result has one entry more, from index 0 to index
// 120, so tests can use SCRIPT_TICKS itself as the index of the last entry.
inline constexpr int32_t SCRIPT_TICKS = 120;
inline constexpr uint32_t SCRIPT_SEED = 0x5EED;

// Tests here share global game state, so each ends the current map and loads the demo map again
// before it measures anything.
class world_determinism : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        // The gameplay version is a global, so it is pinned here and the checksums cannot depend
        // on what an earlier test left in it.
        current_gameplay_version = GAMEPLAY_VERSION_180;
        ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    }
    // A fresh start of the demo map and the script run on it.
    std::vector<test::world_tick_checksums> run()
    {
        // Ending the old map first makes a repeated run start from the loaded map and not from
        // where the previous run stopped. A failed load gives an empty vector, which the callers'
        // size checks or comparisons with a full run then catch.
        end_map();
        if (!load(DEMO_MAP_TAG)) return {};
        objects_started = true;
        return test::run_world_script(SCRIPT_TICKS, SCRIPT_SEED);
    }
};

TEST_F(world_determinism, the_scripted_run_repeats_exactly_in_one_process_and_in_another)
{
    test::log_capture log;
    std::vector<test::world_tick_checksums> first = run();
    ASSERT_EQ(first.size(), size_t(SCRIPT_TICKS + 1));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_EQ(object_data_globals.total_count, test::DETERMINISM_OBJECT_COUNT);
    // The run changes the table every tick; a script that moved nothing would prove nothing.
    EXPECT_NE(first[1].objects, first[SCRIPT_TICKS].objects);
    EXPECT_NE(first[0].cells, first[SCRIPT_TICKS].cells);

    // A second run in the same process finds state that outlives end_map and load. Both sides are
    // compared as text, the same form the child prints below.
    std::vector<test::world_tick_checksums> second = run();
    EXPECT_EQ(test::format_world_checksums(second), test::format_world_checksums(first));

    test::child_result child = test::run_in_child(
        [this] {
            // The parent reads the child's stdout, so the child prints nothing but the checksums.
            // The flush pushes the buffered text out before the child ends, however it exits.
            std::fputs(test::format_world_checksums(run()).c_str(), stdout);
            std::fflush(stdout);
        },
        60);
    // Checked before the output, so a child that crashed or timed out is reported as that and not
    // as a checksum mismatch.
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, test::format_world_checksums(first));

    // Reached only when the ASSERTs above held. A failed EXPECT does not stop the test, so the
    // checksums can still be written then.
    test::write_checksums_for_ci("", test::format_world_checksums(first));
}

// The demo barrels fall, burst into chunks that leave contrails and stains, and set each other off; every run of
// the chain gives the same checksums.
TEST_F(world_determinism, the_demo_barrels_chain_reactions_repeat_exactly)
{
    constexpr int32_t BARREL_TICKS = 240;
    // The landscape's shadow maps, which the stains darken.
    auto shadow_maps = [] {
        // The maps are joined in submesh order and a submesh without one is skipped, so an index
        // means the same texel in two snapshots only while the same submeshes have maps.
        std::vector<byte> texels;
        for (int16_t k = 0; k < mesh_globals.submesh_width * mesh_globals.submesh_height; ++k) {
            const byte *map = get_submesh_shadow_map_base_address(k, false);
            if (map) texels.insert(texels.end(), map, map + SUBMESH_TEXTURE_WIDTH * SUBMESH_TEXTURE_WIDTH);
        }
        return texels;
    };
    // Overwritten by each call of barrels below, so it has to be read before the next run starts.
    size_t stained_texels = 0;
    auto barrels = [&](int32_t *most_projectiles) {
        end_map();
        // The vector type is spelled out because both return statements of the lambda must deduce
        // the same type.
        if (!load(DEMO_MAP_TAG)) return std::vector<test::world_tick_checksums>{};
        objects_started = true;
        initialize_internal_projectiles_for_new_map();
        // Looked up after each load, so no index is carried over from an earlier map.
        int16_t type = try_definition_tag_to_index(&projectile_definitions, DEMO_BARREL_PROJECTILE_TAG, true, false);
        // Taken after the load and before the first tick, so the difference holds only what the
        // script did to the ground.
        std::vector<byte> before = shadow_maps();
        std::vector<test::world_tick_checksums> sums = test::run_barrel_script(BARREL_TICKS, SCRIPT_SEED, type,
            most_projectiles);
        std::vector<byte> after = shadow_maps();
        stained_texels = 0;
        // Each comparison adds 0 or 1, and only darkening counts: a texel going from 200 to 180
        // adds one, while one that stays at 200 or rises to 210 adds nothing.
        for (size_t i = 0; i < before.size() && i < after.size(); ++i) stained_texels += after[i] < before[i];
        return sums;
    };
    test::log_capture log;
    // Receives the projectile count from the script. The later runs pass nullptr because only
    // their checksums matter.
    int32_t midway = 0;
    std::vector<test::world_tick_checksums> first = barrels(&midway);
    ASSERT_EQ(first.size(), size_t(BARREL_TICKS + 1));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    // The bursts made chunks, and their detonations stained the ground.
    EXPECT_GT(midway, test::DETERMINISM_BARREL_COUNT);
    EXPECT_GT(stained_texels, size_t(test::DETERMINISM_BARREL_COUNT));
    EXPECT_NE(first[0].cells, first[BARREL_TICKS].cells);
    EXPECT_EQ(test::format_world_checksums(barrels(nullptr)), test::format_world_checksums(first));

    test::child_result child = test::run_in_child(
        [&] {
            std::fputs(test::format_world_checksums(barrels(nullptr)).c_str(), stdout);
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, test::format_world_checksums(first));
    test::write_checksums_for_ci(".barrels", test::format_world_checksums(first));
}

// Guards the equality tests above: if the script ignored its seed, they would still pass, but this
// one would fail.
TEST_F(world_determinism, another_seed_gives_another_run)
{
    std::vector<test::world_tick_checksums> first = run();
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    objects_started = true;
    // Called directly because run() always uses SCRIPT_SEED. The map is ended and loaded the same
    // way, so the seed is the only intended difference.
    std::vector<test::world_tick_checksums> other = test::run_world_script(SCRIPT_TICKS, SCRIPT_SEED + 1);
    EXPECT_NE(other.back(), first.back());
}


// Movers thrown along the ground at the demo map's building from its four sides reach its walls and stay outside:
// each stops against the wall it was thrown at, within its radius and a unit of it.
TEST_F(world_determinism, movers_thrown_at_the_demo_building_stop_at_its_walls)
{
    test::initialize_models_once();
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    initialize_models_for_new_map();
    objects_started = true;
    add_markers_to_new_map();
    // A cell that the demo building covers. NONE would mean no model was found there, and the test
    // stops before using it as an index.
    int16_t building_index = get_model_index_from_mesh_cell(27, 20);
    ASSERT_NE(building_index, NONE);
    const model_data *building = get_model(building_index);
    const world_point3d low = building->bounds.minimum_corner, high = building->bounds.maximum_corner;
    // The bounds' corners are not assumed to be in order; the throws and checks below need x0 <=
    // x1 and y0 <= y1.
    const int32_t x0 = std::min(low.x, high.x), x1 = std::max(low.x, high.x);
    const int32_t y0 = std::min(low.y, high.y), y1 = std::max(low.y, high.y);
    // Aiming at the middle of each wall keeps a mover from slipping past a corner.
    const world_distance middle_x = (x0 + x1) / 2, middle_y = (y0 + y1) / 2, ground = building->location.z;
    constexpr int16_t RADIUS = 16, SPEED = 80;
    struct throw_case {
        world_point3d from;
        int16_t di, dj;
        int32_t wall; // the coordinate along the throw where the mover must stop
    };
    // Each mover starts three world units outside a wall, and its centre should stop one radius
    // short of it. With x0 at 1000, the mover thrown towards +x should stop at 984, and 983 to 985
    // pass.
    const throw_case throws[] = {
        {{x0 - 3 * WORLD_ONE, middle_y, ground}, 1, 0, x0 - RADIUS},
        {{x1 + 3 * WORLD_ONE, middle_y, ground}, -1, 0, x1 + RADIUS},
        {{middle_x, y0 - 3 * WORLD_ONE, ground}, 0, 1, y0 - RADIUS},
        {{middle_x, y1 + 3 * WORLD_ONE, ground}, 0, -1, y1 + RADIUS},
    };
    for (const throw_case &t : throws) {
        new_object_data data = {};
        data.type = NONE;
        data.owner = _object_is_projectile;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = t.from;
        data.collection_index = 0;
        int16_t index = new_object(&data);
        ASSERT_NE(index, NONE);
        object_data *object = get_object_data(index);
        // The radius is set on the object after it is created, and before its first move, because
        // the expected stopping points depend on it.
        object->radius = RADIUS;
        for (int tick = 0; tick < 60; ++tick) { // far enough to cross the building twice if nothing stopped it
            // Set again before every move, so whatever a collision does to the velocity, the mover
            // keeps pressing on the wall for the remaining ticks.
            object->location.velocity = {int16_t(t.di * SPEED), int16_t(t.dj * SPEED), 0};
            move_object(index);
        }
        const world_point3d &p = object->location.position;
        // One of di and dj is always zero, so the nonzero one picks the axis to measure.
        int32_t along = t.di ? p.x : p.y;
        EXPECT_LE(std::abs(along - t.wall), 1)
            << "thrown from " << t.from.x << ", " << t.from.y << " ended at " << p.x << ", " << p.y;
        // When the check above fails, this tells a mover that got inside from one that stopped
        // short. The comparisons are strict, so a centre exactly on a wall counts as outside.
        EXPECT_FALSE(p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1);
    }
    end_map();
    dispose_models_from_old_map();
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// ---- fire and weather

class fire_and_weather_determinism : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        // SetUp runs for every test, but these two initializers must run once per process here, so
        // a static flag guards them.
        static bool initialized = false;
        if (!initialized) {
            initialize_fire();
            initialize_particle_system();
        }
        initialized = true;
        current_gameplay_version = GAMEPLAY_VERSION_180;
        // Saved because run() sets the game time to zero. It comes before the ASSERT since
        // TearDown runs even when SetUp fails, and would otherwise restore the wrong time.
        saved_time = game_.game_time;
        ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    }
    void TearDown() override
    {
        // Fire and particles are released while the base fixture is still set up.
        stop();
        game_.game_time = saved_time;
        mesh_fixture::TearDown();
    }
    int32_t saved_time = 0;
    // Called before the first run as well as after the last, so both calls have to cope with
    // nothing having been started for a map.
    void stop()
    {
        dispose_particle_system_from_old_map();
        dispose_fire_from_old_map();
    }
    std::vector<uint32_t> run(const test::presentation_pacing &pacing)
    {
        stop();
        if (!load(DEMO_MAP_TAG)) return {};
        // Time and seed are fixed before fire and particles start, so anything they draw or time
        // while starting is the same in each run.
        game_.game_time = 0;
        set_random_seed(SCRIPT_SEED);
        initialize_fire_for_new_map();
        if (!initialize_particle_system_for_new_map(get_mesh_header()->particle_system_tag)) return {};
        return test::run_fire_and_weather_script(FIRE_SCRIPT_TICKS, SCRIPT_SEED, pacing);
    }
    static constexpr int32_t FIRE_SCRIPT_TICKS = 900;
};

// The default pacing gives the reference, and each row must match it tick for tick: how often
// frames are presented must not reach the simulation.
TEST_F(fire_and_weather_determinism, frame_pacing_restores_and_dropped_parents_change_nothing)
{
    test::log_capture log;
    std::vector<uint32_t> steady = run({});
    // One checksum per tick, with no extra entry for the starting state, unlike the world script.
    ASSERT_EQ(steady.size(), size_t(FIRE_SCRIPT_TICKS));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_NE(steady[10], steady.back()) << "the script must change the fire or the weather";

    struct row {
        const char *what;
        test::presentation_pacing pacing;
    };
    const row rows[] = {
        {"a frame every third tick", {3, 0, 0, 99}},
        {"a saved game's replay first", {2, 300, 0, 5}},
        {"parents dropped by presentation", {1, 0, 17, 7}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(run(r.pacing), steady);
    }

    test::child_result child = test::run_in_child(
        [this] {
            // The sums go out as raw bytes, which suits a child on the same machine: 900 sums make
            // 3600 bytes.
            std::vector<uint32_t> sums = run({});
            std::fwrite(sums.data(), sizeof(uint32_t), sums.size(), stdout);
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0);
    // The size must match first, since memcmp reads that many bytes from both buffers.
    ASSERT_EQ(child.output.size(), steady.size() * sizeof(uint32_t));
    EXPECT_EQ(std::memcmp(child.output.data(), steady.data(), child.output.size()), 0);
    // For CI the sums become decimal text, one per line, which does not depend on a build's byte
    // order.
    std::string lines;
    for (uint32_t sum : steady) lines += std::to_string(sum) + "\n";
    test::write_checksums_for_ci(".fire_weather", lines);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The demo's barrels detonate on grass that can burn: their bursts light fires, cell by cell, at most once each.
TEST_F(world_determinism, the_demo_barrels_set_the_grass_alight)
{
    static bool fire_started = false;
    if (!fire_started) initialize_fire();
    fire_started = true;
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    objects_started = true;
    initialize_internal_projectiles_for_new_map();
    // Clears fire left from an earlier map, so what is counted below was lit by this run's
    // barrels.
    dispose_fire_from_old_map();
    initialize_fire_for_new_map();
    int16_t type = try_definition_tag_to_index(&projectile_definitions, DEMO_BARREL_PROJECTILE_TAG, true, false);
    test::run_barrel_script(240, SCRIPT_SEED, type);
    int32_t burnt = 0;
    // The flag covers cells that have burnt out as well as those still burning, and each cell adds
    // at most one.
    for (int32_t y = 0; y < mesh_globals.mesh_height; ++y)
        for (int32_t x = 0; x < mesh_globals.mesh_width; ++x)
            burnt += (get_mesh_cell(x, y)->flags & _mesh_cell_was_or_is_on_fire_flag) != 0;
    EXPECT_GT(burnt, 0);
    bool burning = false;
    // Slots can be empty, so null ones are passed over and the search ends at the first live fire
    // cell.
    for (int32_t i = 0; i < fire_cell_globals.count && !burning; ++i) burning = try_and_get_fire_cell(i) != nullptr;
    EXPECT_TRUE(burning);
    // The fixture class itself does not handle fire, so the test that started it disposes of it.
    dispose_fire_from_old_map();
}

} // namespace
} // namespace vesk
