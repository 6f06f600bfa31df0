// interface.h: the interface definition, mouse cursor and interface effects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_interface();

} // namespace vesk
