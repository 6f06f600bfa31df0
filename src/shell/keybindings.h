// keybindings.h: the key binding overlay.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_keybindings();

} // namespace vesk
