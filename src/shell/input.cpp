// input.cpp: input sampling and the action queue.

#include "shell/input.h"

#include "foundation/timer.h"
#include "shell/vesk.h"

namespace vesk {

static const int32_t INPUT_SAMPLES_PER_SECOND = 30;

static boolean keyboard_queue_task_state;
static timer_task input_task;
static int32_t local_time_at_last_update;

// The sampling task: for now it only keeps local time.
static bool sample_input()
{
    advance_local_time();
    return true;
}

// Least version: no key bindings are read yet, so there is nothing to set up.
void initialize_input_definition()
{
}

// Least version: no input is sampled yet, so there is no action queue to set up, flush or free.
void initialize_actions()
{
}

void initialize_actions_for_new_map()
{
    local_time_at_last_update = 0;
}

void dispose_actions_from_old_map()
{
}

// A map start puts local time back to 0: the ticks counted from there are the ticks that passed.
int update_actions()
{
    int32_t now = get_local_time();
    if (now < local_time_at_last_update) local_time_at_last_update = 0;
    int elapsed = int(now - local_time_at_last_update);
    local_time_at_last_update = now;
    return elapsed;
}

void flush_actions()
{
}

void set_keyboard_queue_task_state(boolean state)
{
    keyboard_queue_task_state = state;
    if (state && !input_task) {
        input_task = install_timer_task(INPUT_SAMPLES_PER_SECOND, sample_input);
    } else if (!state && input_task) {
        remove_timer_task(input_task);
        input_task = nullptr;
    }
}

void queue_input_event_if_necessary(const SDL_Event *)
{
}

// Least version: no key state is sampled yet.
boolean key_down(int16_t)
{
    return false;
}

boolean dependency_report_key_down()
{
    return key_down(_key_space);
}

boolean dependency_text_key_down()
{
    return key_down(_key_shift);
}

} // namespace vesk
