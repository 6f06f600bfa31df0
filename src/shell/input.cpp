// input.cpp: input sampling and the action queue.

#include "shell/input.h"

namespace vesk {

static boolean keyboard_queue_task_state;

void initialize_input_definition()
{
}

void initialize_actions()
{
}

// No sampling task runs yet, so no local time passes between frames.
int update_actions()
{
    return 0;
}

// Nothing samples the keyboard yet, so no key is ever held.
bool key_down(int16_t)
{
    return false;
}

void flush_actions()
{
}

void set_keyboard_queue_task_state(boolean state)
{
    keyboard_queue_task_state = state;
}

void queue_input_event_if_necessary(const SDL_Event *)
{
}

} // namespace vesk
