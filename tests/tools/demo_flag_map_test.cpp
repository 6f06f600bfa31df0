// demo_flag_map_test.cpp: the demo valley set for team games: under each scoring type its own flags stand (banners
// and tokens, numbered and not, the sides' banners theirs and the hill's neutral), the others are gone, and both
// sides' goal lines are in place.

#include <gtest/gtest.h>

#include <sstream>

#include "content/demo_flag_films.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "shell/film_fixtures.h"
#include "units/game_flags.h"
#include "world/objects.h"

namespace vesk {
namespace {

// The flags standing after a few ticks: "numbered unnumbered banners tokens owners... goals".
std::string flags_under(int16_t scoring)
{
    std::string text;
    film_script script;
    script.scenario_tag = DEMO_FLAG_MAP_TAG;
    script.game_type = _game_type_local;
    script.random_seed = 7;
    script.player_count = 2;
    script.scoring = scoring;
    script.game_ticks = 20;
    script.after_frame = [&](int32_t frame) {
        if (frame != 3) return;
        std::ostringstream out;
        int banners = 0, tokens = 0;
        std::string owners;
        for (int32_t i = 0; i < flag_data_globals.count; ++i) {
            const flag_data *flag = try_and_get_flag_data(i);
            if (!flag) continue;
            (flag->type == _flag_is_token ? tokens : banners)++;
            owners += " " + std::to_string(flag->owner_team_index) + ":" + std::to_string(flag->number);
        }
        const flag_globals *globals = get_flag_globals();
        int goals = 0;
        for (const goal_data &goal : globals->goals) goals += (goal.flags & _goal_is_valid_flag) != 0;
        out << get_number_of_numbered_flags() << " " << get_number_of_unnumbered_flags() << " " << banners << " "
            << tokens << " |" << owners << " | " << goals << " " << globals->goals[0].vertices[0].x / WORLD_ONE << " "
            << globals->goals[1].vertices[0].x / WORLD_ONE;
        text = out.str();
    };
    if (!build_film(script)) return "no game";
    return text;
}

using demo_flag_map = test::film_folder;

TEST_F(demo_flag_map, each_scoring_type_keeps_its_own_flags_and_both_goal_lines)
{
    struct row {
        int16_t scoring;
        const char *flags; // numbered, unnumbered, banners, tokens | owner:number of each flag | goals, their columns
    } rows[] = {
        {_game_scoring_attrition, "0 0 0 0 | | 2 26 58"},
        {_game_scoring_capture_the_flag, "0 2 2 0 | 0:-1 1:-1 | 2 26 58"},
        {_game_scoring_king_of_the_hill, "0 1 1 0 | -1:-1 | 2 26 58"},
        {_game_scoring_king_of_the_hill_krv, "0 1 1 0 | -1:-1 | 2 26 58"},
        {_game_scoring_flag_rally, "4 0 3 1 | -1:0 -1:1 -1:2 -1:3 | 2 26 58"},
    };
    std::string text = test::in_started_shell([&] {
        std::string all;
        for (const row &r : rows) all += flags_under(r.scoring) + "\n";
        return all;
    });
    std::istringstream lines(text);
    for (const row &r : rows) {
        SCOPED_TRACE(r.scoring);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << text;
        EXPECT_EQ(line, r.flags);
    }
}

} // namespace
} // namespace vesk
