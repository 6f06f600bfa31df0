// dialog_runner.cpp: a test program: starts the shell in its own folder as the game does, opens one dialog
// definition there and runs it modally over the menu's frame, printing the item hit. A run that outlasts its time
// limit ends with status 3, so that a hung dialog fails its test instead of holding it.
//
//   dialog_runner DEFINITION [SECONDS]

#include <cstdio>
#include <cstdlib>

#include "dialog_runner/runner_kind.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "interface/vesk_controls.h"
#include "net/net_module_manager.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/main.h"
#include "shell/vesk.h"

using namespace vesk;

namespace {

constexpr int STARTING_FRAMES = 10;
constexpr int DEFAULT_SECONDS = 30;

struct run_limit {
    uint32_t end_tick;
    bool expired;
};

bool end_at_the_time_limit(void *user_data, action_data *action)
{
    auto *limit = static_cast<run_limit *>(user_data);
    if (action || int32_t(machine_tick_count() - limit->end_tick) < 0) return false;
    limit->expired = true;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DEFINITION [SECONDS]\n", argv[0]);
        return 2;
    }
    tag definition = string_to_tag(argv[1]);
    int seconds = argc > 2 ? atoi(argv[2]) : DEFAULT_SECONDS;
    if (seconds < 1 || seconds > 600) seconds = DEFAULT_SECONDS;

    set_keyboard_queue_task_state(false);
    initialize_environment(argc, argv);
    register_vesk_controls();
    register_control_handler(RUNNER_BOX_KIND, runner_box_def_proc);
    initialize_vesk();
    InitUber();
    initialize_main_globals();
    set_game_state(_game_state_displaying_main_menu);
    set_keyboard_queue_task_state(true);
    // The menu is entered and its screen opened by the first frames.
    for (int frame = 0; frame < STARTING_FRAMES; ++frame) update_everything();

    dialog_data *dialog = new_dialog(definition, nullptr, nullptr, NONE, 0);
    if (!dialog) {
        printf("no dialog\n");
        quit_quietly(2);
    }
    printf("dialog open\n");
    fflush(stdout);
    run_limit limit = {machine_tick_count() + uint32_t(seconds) * 1000, false};
    int16_t hit = custom_modal_dialog(dialog, &limit, end_at_the_time_limit);
    dispose_dialog(dialog);
    set_keyboard_queue_task_state(false);
    if (limit.expired) {
        printf("timed out\n");
        fflush(stdout);
        quit_quietly(3);
    }
    printf("item hit: %d\n", int(hit));
    fflush(stdout);
    quit_quietly(0);
}
