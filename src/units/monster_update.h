// monster_update.h: every unit's tick.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The tick of every unit on the map (gameplay 1301 and newer), and the oldest versions' form.
void update_monsters();
void update_monsters_13();

} // namespace vesk
