// console.cpp: the console: errors, chat, menus and mission text.

#include "interface/console.h"

namespace vesk {

// Least version: the console is not built yet, so there is nothing to set up.
void initialize_console()
{
}

// Least version: the console is not built yet, so there is no line to show the error on.
void set_console_error(int16_t)
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_console_for_new_map()
{
}

void dispose_console_from_old_map()
{
}

void console_popup(const char */*text*/, int16_t /*visible_ticks*/)
{
}

// Least version: the console is not set up yet, and a popup before it is shown nowhere.
void set_console_popup(const char *, const char *, int16_t)
{
}

// Least version: no mission text exists yet to show or hide.
void set_console_mission_text_visibility(boolean)
{
}

// Least version: without a chat line its state is always inactive.
int16_t get_console_input_state()
{
    return 0;
}

// Least version: console lines are dropped before the console is set up, which it never is yet.
void cprintf(boolean, const char *, ...)
{
}

} // namespace vesk
