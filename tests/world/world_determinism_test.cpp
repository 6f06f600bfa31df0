// world_determinism_test.cpp: the scripted world run gives the same checksums every time, in this process and
// in another; with VESK_DETERMINISM_OUT set it also writes them there, for CI to compare the builds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "content/demo_content.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/world_determinism.h"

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
        initialize_objects_for_new_map();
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
    initialize_objects_for_new_map();
    objects_started = true;
    std::vector<test::world_tick_checksums> other = test::run_world_script(SCRIPT_TICKS, SCRIPT_SEED + 1);
    EXPECT_NE(other.back(), first.back());
}

} // namespace
} // namespace vesk
