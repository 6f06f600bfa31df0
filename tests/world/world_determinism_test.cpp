// world_determinism_test.cpp: the scripted world run gives the same checksums every time, in this process and
// in another; with VESK_DETERMINISM_OUT set it also writes them there, for CI to compare the builds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "content/demo_content.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "support/object_fixture.h"
#include "support/world_determinism.h"
#include "world/markers.h"
#include "world/models.h"

namespace vesk {
namespace {

inline constexpr int32_t SCRIPT_TICKS = 120;
inline constexpr uint32_t SCRIPT_SEED = 0x5EED;

class world_determinism : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        current_gameplay_version = GAMEPLAY_VERSION_180;
        ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    }
    // A fresh start of the demo map and the script run on it.
    std::vector<test::world_tick_checksums> run()
    {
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

    std::vector<test::world_tick_checksums> second = run();
    EXPECT_EQ(test::format_world_checksums(second), test::format_world_checksums(first));

    test::child_result child = test::run_in_child(
        [this] {
            std::fputs(test::format_world_checksums(run()).c_str(), stdout);
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, test::format_world_checksums(first));

    if (const char *path = std::getenv("VESK_DETERMINISM_OUT")) {
        std::ofstream(path) << test::format_world_checksums(first);
    }
}

TEST_F(world_determinism, another_seed_gives_another_run)
{
    std::vector<test::world_tick_checksums> first = run();
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    objects_started = true;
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
    int16_t building_index = get_model_index_from_mesh_cell(27, 20);
    ASSERT_NE(building_index, NONE);
    const model_data *building = get_model(building_index);
    const world_point3d low = building->bounds.minimum_corner, high = building->bounds.maximum_corner;
    const int32_t x0 = std::min(low.x, high.x), x1 = std::max(low.x, high.x);
    const int32_t y0 = std::min(low.y, high.y), y1 = std::max(low.y, high.y);
    const world_distance middle_x = (x0 + x1) / 2, middle_y = (y0 + y1) / 2, ground = building->location.z;
    constexpr int16_t RADIUS = 16, SPEED = 80;
    struct throw_case {
        world_point3d from;
        int16_t di, dj;
        int32_t wall; // the coordinate along the throw where the mover must stop
    };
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
        object->radius = RADIUS;
        for (int tick = 0; tick < 60; ++tick) { // far enough to cross the building twice if nothing stopped it
            object->location.velocity = {int16_t(t.di * SPEED), int16_t(t.dj * SPEED), 0};
            move_object(index);
        }
        const world_point3d &p = object->location.position;
        int32_t along = t.di ? p.x : p.y;
        EXPECT_LE(std::abs(along - t.wall), 1)
            << "thrown from " << t.from.x << ", " << t.from.y << " ended at " << p.x << ", " << p.y;
        EXPECT_FALSE(p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1);
    }
    end_map();
    dispose_models_from_old_map();
}

} // namespace
} // namespace vesk
