// units_determinism_test.cpp: the scripted units run (players built with their draws, units made, edited and removed
// by identifier, alliances formed and broken) gives the same checksums every time, in this process and in another;
// with VESK_DETERMINISM_OUT set it also writes them beside the world's, for CI to compare the builds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/demo_content.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "support/world_determinism.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

inline constexpr int32_t UNITS_SCRIPT_TICKS = 300;
inline constexpr uint32_t UNITS_SCRIPT_SEED = 0x5EED;

class units_determinism : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        static bool started = false;
        if (!started) initialize_monsters();
        started = true;
        ASSERT_TRUE(write_tags_alone(demo_map_tags()));
    }
    void TearDown() override
    {
        players.reset();
        dispose_monsters_from_old_map();
        game_ = saved_game;
        object_fixture::TearDown();
    }
    // A fresh start of the demo map, whose palette names two teams, and the script run on it.
    std::vector<test::units_tick_checksums> run()
    {
        end_map();
        if (!load(DEMO_MAP_TAG)) return {};
        objects_started = true;
        game_.type = _game_type_local;
        game_.scoring = _game_scoring_attrition;
        game_.option_flags = _game_option_allow_alliances_flag;
        game_.maximum_teams = NONE;
        game_.initial_team_random_seed = 0x2468;
        current_gameplay_version = GAMEPLAY_VERSION_180;
        initialize_monsters_for_new_map();
        players.emplace();
        return test::run_units_script(UNITS_SCRIPT_TICKS, UNITS_SCRIPT_SEED);
    }
    game_data saved_game = {};
    std::optional<test::players_scope> players;
};

TEST_F(units_determinism, the_scripted_run_repeats_exactly_in_one_process_and_in_another)
{
    test::log_capture log;
    std::vector<test::units_tick_checksums> first = run();
    ASSERT_EQ(first.size(), size_t(UNITS_SCRIPT_TICKS + 1));
    EXPECT_FALSE(log.contains("assert")) << log.text();
    EXPECT_EQ(get_number_of_teams(), 2);
    EXPECT_EQ(player_data_globals.total_count, test::DETERMINISM_PLAYER_COUNT);
    // The run must change what it checks: units come and go, alliances form.
    EXPECT_NE(first[1].units, first[UNITS_SCRIPT_TICKS].units);
    bool alliances_changed = false;
    for (const test::units_tick_checksums &sums : first) alliances_changed |= sums.alliances != first[0].alliances;
    EXPECT_TRUE(alliances_changed);
    EXPECT_NE(first[0].teams, first[UNITS_SCRIPT_TICKS].teams) << "a team must have been told it is about to win";

    EXPECT_EQ(test::format_units_checksums(run()), test::format_units_checksums(first));
    test::child_result child = test::run_in_child(
        [this] {
            std::fputs(test::format_units_checksums(run()).c_str(), stdout);
            std::fflush(stdout);
        },
        60);
    ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
    EXPECT_EQ(child.output, test::format_units_checksums(first));

    test::write_checksums_for_ci(".units", test::format_units_checksums(first));
}

TEST_F(units_determinism, another_seed_gives_other_teams_and_another_run)
{
    std::vector<test::units_tick_checksums> first = run();
    end_map();
    ASSERT_TRUE(load(DEMO_MAP_TAG));
    objects_started = true;
    initialize_monsters_for_new_map();
    players.emplace();
    std::vector<test::units_tick_checksums> other = test::run_units_script(UNITS_SCRIPT_TICKS, UNITS_SCRIPT_SEED + 1);
    EXPECT_NE(other[0].players, first[0].players);
    EXPECT_NE(other.back(), first.back());
}

} // namespace
} // namespace vesk
