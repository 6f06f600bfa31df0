// crash_handler.h: what happens on a fatal signal or an interrupt.
#pragma once

namespace vesk {

void initialize_crash_handler();

} // namespace vesk
