// film_busy_tick_test.cpp: a film whose game gave many commands in one tick, as a network game of many players
// does at its start, replays with every command at its own tick.

#include <gtest/gtest.h>

#include <string>

#include "shell/film_fixtures.h"
#include "units/commands.h"

namespace vesk {
namespace {

class film_busy_tick : public test::film_folder {};

TEST_F(film_busy_tick, forty_commands_of_one_tick_replay_in_sync)
{
    std::string result = test::in_started_shell([] {
        film_script script = make_film_script(120, 9);
        script.orders.clear();
        script.marches.clear();
        script.frame_ticks = {1};
        for (int i = 0; i < 40; ++i) script.commands.push_back({3, _command_chat, {0, 0, byte('a' + i % 26), 0}});
        if (!build_film(script, "Busy")) return std::string("not recorded");
        test::executed_commands heard;
        int32_t index = test::film_tag_index("Busy");
        if (index == NONE || !test::replay_film(tag_file_get_header_subgroup(index))) return std::string("no replay");
        return std::string(game_.flags & _game_is_out_of_sync_flag ? "out of sync" : "in sync") + " "
            + std::to_string(heard.commands.size());
    });
    EXPECT_EQ(result.substr(0, 8), "in sync ") << result;
    EXPECT_GE(std::stoi(result.substr(8)), 40) << result;
}

} // namespace
} // namespace vesk
