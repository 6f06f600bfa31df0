// stub_xdg_open.h: an "xdg-open" of the tests' own, first on the search path of the test program and of what it
// starts, so that no test opens the desktop's browser; it records its arguments where the test asks.
#pragma once

#include <string>

namespace vesk::test {

// The variable naming the file the stub appends to: its argument count, then each argument, one a line.
inline constexpr const char XDG_OPEN_RECORD_VARIABLE[] = "VESK_XDG_OPEN_RECORD";

// Once per test program, before any test runs.
void install_stub_xdg_open();

} // namespace vesk::test
