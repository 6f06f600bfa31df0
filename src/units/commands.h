// commands.h: the command queues.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_commands();

} // namespace vesk
