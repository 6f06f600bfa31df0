// screen.h: the screen and its back buffer.
#pragma once

namespace vesk {

void initialize_screen();

} // namespace vesk
