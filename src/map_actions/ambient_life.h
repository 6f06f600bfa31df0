// ambient_life.h: the behaviours of animals and peasants that live on a map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Starts the behaviour a unit's definition names; the map action's index, NONE for none.
int16_t create_map_action_for_monster(int16_t monster_index, tag behaviour_tag);

} // namespace vesk
