// screen_setup.cpp: display devices and modes, the window, and the screen preferences.

#include "shell/screen_setup.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/errors.h"

namespace vesk {

void initialize_drawing_manager()
{
    setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
    setenv("SDL_VIDEO_CENTERED", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        log_message(__FILE__, __LINE__, "Couldn't initialize SDL: %s", SDL_GetError());
        exit(1);
    }
    atexit(restore_world_device);
}

void restore_world_device()
{
    SDL_Quit();
}

void save_screen_parameters()
{
}

} // namespace vesk
