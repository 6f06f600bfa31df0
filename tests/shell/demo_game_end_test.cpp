// demo_game_end_test.cpp: the menu's demo game, left alone, plays until one side is wiped out: that team is
// eliminated (its sound queued, its elimination logged), the other wins, and two fresh processes agree tick by tick
// on the units, the statistics, the teams, the flags and the veterans to the end.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "shell/film_fixtures.h"
#include "shell/main_menu.h"
#include "shell/vesk.h"
#include "sound/game_sounds.h"
#include "support/test_support.h"
#include "support/world_determinism.h"
#include "units/player_statistics.h"
#include "units/players.h"

namespace vesk {
namespace {

inline constexpr int32_t TEN_MINUTES = 10 * TICKS_PER_MINUTE;

// The demo game with fixed seeds, a tick a call until it is over (or well past its time limit): a checksum line per
// tick, then the end: game over, winner, the teams eliminated, the elimination sounds queued, the log's lines.
std::string run_to_game_over()
{
    new_game_data data;
    build_demo_game_data(&data);
    data.parameters.random_seed = 0x1D1E;
    data.parameters.initial_team_random_seed = 0x1D1E;
    if (!initialize_vesk_for_new_map(&data, false)) return "the demo game did not start";
    set_maximum_ticks_per_frame(1);
    std::string text;
    char line[160];
    for (int32_t guard = 0, last = NONE; !(game_.flags & _game_is_over_flag) && guard < TEN_MINUTES + 1000; ++guard) {
        update_vesk(1);
        if (game_.game_time == last) continue;
        last = game_.game_time;
        const test::units_tick_checksums sums = test::current_units_checksums();
        std::snprintf(line, sizeof(line), "%d %08x %08x %08x %08x %08x\n", int(game_.game_time), unsigned(sums.units),
            unsigned(sums.statistics), unsigned(sums.teams), unsigned(sums.flags), unsigned(sums.veterans));
        text += line;
    }
    int16_t sounds[256];
    const int32_t queued = std::min<int32_t>(get_queued_game_sounds(sounds, 256), 256);
    int32_t eliminated_sounds = 0;
    for (int32_t i = 0; i < queued; ++i)
        eliminated_sounds += sounds[i] == _game_sound_player_eliminated || sounds[i] == _game_sound_team_eliminated;
    std::snprintf(line, sizeof(line), "over %d at %d winner %d eliminated %d %d sounds %d\n",
        int(bool(game_.flags & _game_is_over_flag)), int(game_.game_time_at_end), int(game_.winning_team_index),
        int(team_has_been_eliminated(0)), int(team_has_been_eliminated(1)), int(eliminated_sounds));
    text += line;
    const std::string log = test::read_file(LOG_FILE_NAME);
    text += "logged " + std::to_string(log.find("eliminated at game time") != std::string::npos) + "\n";
    return text;
}

class demo_game_end : public test::film_folder {};

TEST_F(demo_game_end, left_alone_the_demo_game_ends_when_a_side_is_wiped_out_alike_in_two_processes)
{
    const std::string first = test::in_started_shell(run_to_game_over, 240);
    const size_t end = first.rfind("over ");
    ASSERT_NE(end, std::string::npos) << first.substr(0, 400);
    int over = 0, at = 0, winner = 0, out[2] = {}, sounds = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + end, "over %d at %d winner %d eliminated %d %d sounds %d", &over, &at,
                  &winner, &out[0], &out[1], &sounds),
        6)
        << first.substr(end);
    EXPECT_EQ(over, 1) << first.substr(end);
    EXPECT_GT(at, 0);
    EXPECT_LT(at, TEN_MINUTES) << "the time limit ended it, not a wipe-out";
    ASSERT_TRUE(winner == 0 || winner == 1) << winner;
    EXPECT_EQ(out[winner], 0);
    EXPECT_EQ(out[1 - winner], 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_NE(first.find("logged 1"), std::string::npos);

    const std::string second = test::in_started_shell(run_to_game_over, 240);
    EXPECT_TRUE(second == first) << "the two processes' games differ";
    test::write_checksums_for_ci(".demo_end", first);
}

} // namespace
} // namespace vesk
