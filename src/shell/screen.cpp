// screen.cpp: the screen and its back buffer.

#include "shell/screen.h"

#include "shell/screen_setup.h"

namespace vesk {

void initialize_screen()
{
    initialize_drawing_manager();
}

} // namespace vesk
