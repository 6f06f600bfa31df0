// commands.cpp: the command queues.

#include "units/commands.h"

namespace vesk {

void initialize_commands()
{
}

} // namespace vesk
