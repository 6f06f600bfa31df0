// input.h: input sampling, the action queue and the input definition (key bindings).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

union SDL_Event;

namespace vesk {

// The keys the shell asks about directly.
enum : int16_t {
    _key_space,
    _key_shift,
    _key_f3,
    _key_f4,
    NUMBER_OF_SHELL_KEYS
};

void initialize_input_definition();
void initialize_actions();
void initialize_actions_for_new_map();
void dispose_actions_from_old_map();
// The local ticks that passed since the last call.
int update_actions();
void flush_actions();
// True starts the input sampling task (30 times a second), false stops it.
void set_keyboard_queue_task_state(boolean state);
void queue_input_event_if_necessary(const SDL_Event *event);
boolean key_down(int16_t key);
// The keys that ask a map start for its dependency report (space) and its text file (shift).
boolean dependency_report_key_down();
boolean dependency_text_key_down();

} // namespace vesk
