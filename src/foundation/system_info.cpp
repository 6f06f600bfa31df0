// system_info.cpp: the description of the running system.

#include "foundation/system_info.h"

namespace vesk {

// Keeps one record that describes the running system and turns it into a printable name. The
// initializer fills in fixed values for Linux, and the name is then chosen by the record's type.
// Before the initializer has run, the zeroed record yields the name for an unknown system.
system_info sys_info;

void initialize_system_info()
{
    sys_info.type = _system_type_linux;
    sys_info.version = 0;
    sys_info.better_version = 0;
    sys_info.initialized = true;
}

void get_system_name(char *buffer, int buffer_size)
{
    switch (sys_info.type) {
    case _system_type_macintosh:
        slprintf(buffer, buffer_size, "MacOS %lx (Intel)", (unsigned long)sys_info.better_version);
        break;
    case _system_type_win95: slprintf(buffer, buffer_size, "Win95"); break;
    case _system_type_win98: slprintf(buffer, buffer_size, "Win98"); break;
    case _system_type_winME: slprintf(buffer, buffer_size, "WinME"); break;
    case _system_type_winNT: slprintf(buffer, buffer_size, "Modern Windows %f", (double)sys_info.version); break;
    case _system_type_linux: slprintf(buffer, buffer_size, "Linux"); break;
    default: slprintf(buffer, buffer_size, "Unknown Operating System"); break;
    }
}

} // namespace vesk
