// console.h: the console: errors, chat, menus and mission text.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : int16_t {
    _console_error_out_of_sync = 0,
    _console_error_assert_encountered = 2,
};

void initialize_console();
void set_console_error(int16_t error);

} // namespace vesk
