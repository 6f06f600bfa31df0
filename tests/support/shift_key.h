// shift_key.h: the shift key held or let go as the window would report it, for code that reads the keyboard's state.
#pragma once

#include <SDL.h>

#include "game/upcalls.h"
#include "shell/input.h"
#include "shell/sdl_input.h"

namespace vesk::test {

// The key's event goes through the input layer and the actions it queued are dropped.
inline void press_shift(bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = SDLK_LSHIFT;
    event.key.keysym.mod = down ? KMOD_LSHIFT : KMOD_NONE;
    queue_input_event_if_necessary(&event);
    action_data action;
    while (take_queued_action(&action)) {}
}

} // namespace vesk::test
