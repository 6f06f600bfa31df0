// shell_fixtures.h: the shell's traced calls collected by name in the order they were made, a started shell in a
// game folder of its own, and a new game to start.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/demo_content.h"
#include "foundation/game_preferences.h"
#include "game/new_game_data.h"
#include "shell/game_states.h"
#include "shell/vesk.h"
#include "support/test_support.h"

namespace vesk::test {

inline std::vector<std::string> traced_calls;

// The called procedure's name alone, without what its result is assigned to or its arguments.
inline void record_call_name(const char *call)
{
    std::string text = call;
    text = text.substr(0, text.find('('));
    size_t assignment = text.find(" = ");
    traced_calls.push_back(assignment == std::string::npos ? text : text.substr(assignment + 3));
}

struct call_trace {
    call_trace()
    {
        traced_calls.clear();
        set_startup_trace(record_call_name);
    }
    ~call_trace() { set_startup_trace(nullptr); }
};

inline std::string join_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

inline std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace vesk::test

namespace vesk {

// A game folder with the foundation and required patch files, the shell started in a child process; the body's
// traced calls come back by name.
class started_shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("local", 0755), 0);
        ASSERT_EQ(mkdir("tags", 0755), 0);
        ASSERT_EQ(mkdir("plugins", 0755), 0);
        ASSERT_TRUE(write_demo_foundation_files());
        ASSERT_TRUE(write_required_patch_files());
    }

    std::vector<std::string> traced(const std::function<void()> &body)
    {
        test::child_result result = test::run_in_child([&] {
            test::forget_definition_kinds();
            initialize_vesk();
            // As the program sets its record up after start-up.
            initialize_main_globals();
            // No network module is loaded here: the menu's warning would wait for a player to dismiss it.
            game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
            test::call_trace trace;
            body();
            test::write_file("trace.txt", test::join_lines(test::traced_calls));
        });
        EXPECT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exit_status, 0) << result.output;
        return test::split_lines(test::read_file("trace.txt"));
    }

    test::temporary_working_folder folder;
};

// A new local game of the current rules with one human player, on the demo map, which has no preload definition.
inline void prepare_game(new_game_data *data, int32_t time_limit, int32_t pregame_time_limit)
{
    memset(data, 0, sizeof(*data));
    data->parameters.version = 2180;
    data->parameters.option_flags = _game_option_version_modifier_flag;
    data->player_count = 1;
    data->players[0].type = _player_is_human;
    new_game_parameter_data *settings = &data->parameters;
    settings->type = _game_type_local;
    settings->scenario_tag = DEMO_MAP_TAG;
    settings->difficulty_level = DEFAULT_DIFFICULTY_LEVEL;
    settings->random_seed = 12345;
    settings->time_limit = time_limit;
    settings->pregame_time_limit = pregame_time_limit;
}

} // namespace vesk
