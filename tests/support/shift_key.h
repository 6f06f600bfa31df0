// shift_key.h: a key (the shift key most often) held or let go as the window would report it, for code that reads the
// keyboard's state.
#pragma once

#include <SDL.h>

#include "game/upcalls.h"
#include "shell/input.h"
#include "shell/sdl_input.h"

namespace vesk::test {

// The key's event, with the modifiers given, goes through the input layer and the actions it queued are dropped.
inline void hold_key(SDLKey symbol, bool down, SDLMod modifiers = KMOD_NONE)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = modifiers;
    queue_input_event_if_necessary(&event);
    action_data action;
    while (take_queued_action(&action)) {}
}

inline void press_shift(bool down)
{
    hold_key(SDLK_LSHIFT, down, down ? KMOD_LSHIFT : KMOD_NONE);
}

} // namespace vesk::test
