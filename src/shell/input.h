// input.h: input sampling, the action queue and the input definition (key bindings).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

union SDL_Event;

namespace vesk {

void initialize_input_definition();
void initialize_actions();
int update_actions();
void flush_actions();
void set_keyboard_queue_task_state(boolean state);
void queue_input_event_if_necessary(const SDL_Event *event);

// Keys by their SDL key symbol.
enum : int16_t {
    _key_space = 32,
    _key_shift = 304,
};
// Whether the key is held now.
bool key_down(int16_t key);

} // namespace vesk
