// demo_training_test.cpp: the demo folder's training map played as a player starts it, in a started shell: the
// answers given as input through the input routing and as orders through the local command feed, each step passing
// in turn, a wrong key after the grace period bringing the reminder, the map won at the end, and no film written.

#include <gtest/gtest.h>

#include <string>

#include "content/demo_training.h"
#include "content/film_builder.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/sniffing.h"
#include "shell/film_fixtures.h"
#include "shell/game_states.h"
#include "shell/input_routing.h"
#include "shell/main_menu.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "support/test_support.h"
#include "units/monster_commands.h"

namespace vesk {
namespace {

// Game ticks the player takes to answer each step once the watch waits for it.
constexpr int32_t ANSWER_TICKS = 20;
// Before answering the first step the player presses a wrong key this long after the step began: past the grace.
constexpr int32_t WRONG_KEY_TICKS = 160;
constexpr int32_t LIMIT_TICKS = 6000;

void press(uint32_t bits, int16_t key_code = NONE)
{
    action_data action = {};
    action.flags[0] = bits;
    action.key_code = key_code;
    action.ascii_code = key_code == NONE ? NONE : 'x';
    process_action(&action);
}

// The answer to each step: input for the camera and the overhead map, an order for the rest.
void answer(int16_t test)
{
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int16_t count = get_team_units(0, units, DEMO_TRAINING_UNITS);
    switch (test) {
    case _test_action_zooming_camera: press(1u << 8); break;
    case _test_action_orbiting_camera: press(1u << 0); break;
    case _test_action_bring_up_overhead_map: press(1u << 30); break;
    case _test_command_stop: {
        const command_general_data stop = {0, _command_general_stop};
        handle_general_command(NONE, &stop, count, units);
        break;
    }
    case _test_command_movement_formation_any: {
        const command_movement_data march = {int16_t(1 << _command_movement_formation_bit), 2, 0, 0};
        const world_point2d to = {30 * WORLD_ONE, 30 * WORLD_ONE};
        handle_movement_command(NONE, &march, count, units, 1, &to);
        break;
    }
    default: break;
    }
}

std::string play_the_training_map()
{
    change_single_player_map(DEMO_TRAINING_TAG, false);
    update_game_state();
    if (game_.state != _game_state_running)
        return "the training map did not start: state " + std::to_string(game_.state) + "\n"
            + test::read_file(LOG_FILE_NAME);
    std::string text = "recorded " + std::to_string(game_is_being_recorded()) + "\n";
    set_maximum_ticks_per_frame(1);
    int16_t waiting = _no_test;
    int32_t since = 0;
    bool wrong_key_pressed = false;
    for (int32_t tick = 0; tick < LIMIT_TICKS && !(game_.flags & _game_is_over_flag); ++tick) {
        update_vesk(1);
        const int16_t test = get_sniffing_test_case();
        if (test != waiting) {
            waiting = test;
            since = game_.game_time;
            if (test != _no_test) text += "step " + std::to_string(test) + "\n";
        }
        if (test == _no_test) continue;
        if (!wrong_key_pressed && test == DEMO_TRAINING_STEPS[0]) {
            if (game_.game_time - since < WRONG_KEY_TICKS) continue;
            press(0, 40);
            wrong_key_pressed = true;
            text += "wrong key\n";
            continue;
        }
        if (game_.game_time - since >= ANSWER_TICKS) answer(test);
    }
    text += "over " + std::to_string(bool(game_.flags & _game_is_over_flag)) + " winner "
        + std::to_string(game_.winning_team_index) + "\n";
    const std::string log = test::read_file(LOG_FILE_NAME);
    for (const char *line : {"had an error", "team 0 victory (endgame_state==#1"})
        text += std::string(line) + " " + std::to_string(log.find(line) != std::string::npos) + "\n";
    size_t successes = 0;
    for (size_t at = log.find("succeeded"); at != std::string::npos; at = log.find("succeeded", at + 1)) ++successes;
    text += "successes " + std::to_string(successes) + "\n";
    return text;
}

class demo_training : public test::film_folder {};

TEST_F(demo_training, each_step_passes_in_turn_a_wrong_key_brings_the_reminder_and_the_map_is_won_unrecorded)
{
    const std::string text = test::in_started_shell(play_the_training_map, 240);
    std::string expected = "recorded 0\nstep 55\nwrong key\n";
    for (size_t k = 1; k < std::size(DEMO_TRAINING_STEPS); ++k)
        expected += "step " + std::to_string(DEMO_TRAINING_STEPS[k]) + "\n";
    expected += "over 1 winner 0\nhad an error 1\nteam 0 victory (endgame_state==#1 1\nsuccesses 5\n";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(test::list_folder("recordings").empty()) << "a training game is never recorded";
}

} // namespace
} // namespace vesk
