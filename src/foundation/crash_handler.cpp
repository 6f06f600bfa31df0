// crash_handler.cpp: fatal signals and interrupts.

#include "foundation/crash_handler.h"

namespace vesk {

void initialize_crash_handler()
{
}

} // namespace vesk
