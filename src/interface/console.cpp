// console.cpp: the console: errors, chat, menus and mission text.

#include "interface/console.h"

namespace vesk {

void initialize_console()
{
}

void set_console_error(int16_t)
{
}

} // namespace vesk
