// units_determinism_test.cpp: the scripted units run (players built with their draws, units made, edited and removed
// by identifier, alliances formed and broken) gives the same checksums every time, in this process and in another;
// with VESK_DETERMINISM_OUT set it also writes them beside the world's, for CI to compare the builds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/demo_content.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "support/world_determinism.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/ranking_overlay.h"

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
    std::vector<test::units_tick_checksums> run(const std::function<void(int32_t tick)> &after_tick = {})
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
        return test::run_units_script(UNITS_SCRIPT_TICKS, UNITS_SCRIPT_SEED, after_tick);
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

TEST_F(units_determinism, the_rankings_overlay_drawn_every_tick_leaves_the_run_as_it_was)
{
    // Both runs rank the teams alike (the overlay shows no team without them); one of them draws the overlay,
    // team boxes and debug lines by turns, over a frame after every tick.
    test::bitmap_pointer frame(new_bitmap(640, 480, 0, _32bit_encoding, 0));
    ASSERT_TRUE(frame);
    const statistics_globals_data saved_statistics = statistics_globals;
    const boolean saved_switch = display_in_game_stats;
    const int saved_mode = debug_hud_mode;
    int32_t boxes_drawn = 0;
    auto ranked = [&](bool draw) {
        return [&, draw](int32_t tick) {
            if (tick == 0) {
                statistics_globals.initialized = true;
                statistics_globals.ticks_until_reranking = 3;
                for (int16_t team = 0; team < get_number_of_teams(); ++team) {
                    statistics_globals.team_rankings[team].team_index = team;
                    statistics_globals.team_rankings[team].extant_unit_count = 1;
                }
                // Computer captains get no box: the players are made human, in both runs.
                for (int16_t p = 0; p < player_data_globals.count; ++p)
                    if (player_data *player = try_and_get_player_data(p)) player->type = _player_is_human;
            }
            if (!draw) return;
            display_in_game_stats = true;
            debug_hud_mode = tick % 3 == 2 ? 1 : 0;
            view_data view = {};
            view.screen = frame.get();
            view.rasterizer_code = _rasterizer_software;
            reset_recorded_ranking_boxes();
            rasterize_rankings(&view);
            const ranking_box_record *boxes = nullptr;
            boxes_drawn += get_recorded_ranking_boxes(&boxes);
        };
    };
    const std::string plain = test::format_units_checksums(run(ranked(false)));
    statistics_globals = saved_statistics;
    const std::string drawn = test::format_units_checksums(run(ranked(true)));
    statistics_globals = saved_statistics;
    display_in_game_stats = saved_switch;
    debug_hud_mode = saved_mode;
    EXPECT_GT(boxes_drawn, UNITS_SCRIPT_TICKS) << "the overlay drew its boxes";
    EXPECT_EQ(drawn, plain);
}

} // namespace
} // namespace vesk
