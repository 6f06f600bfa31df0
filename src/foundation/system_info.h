// system_info.h: what the running system is, for the log banner.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : int16_t {
    _system_type_unknown,
    _system_type_macintosh,
    _system_type_win95,
    _system_type_win98,
    _system_type_winME,
    _system_type_winNT,
    _system_type_linux,
};

struct system_info {
    boolean initialized;
    int16_t type;
    float version;
    uint32_t better_version;
};

extern system_info sys_info;

void initialize_system_info();
// The operating system's name as the log banner writes it.
void get_system_name(char *buffer, int buffer_size);

} // namespace vesk
