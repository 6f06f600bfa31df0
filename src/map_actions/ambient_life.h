// ambient_life.h: the behaviours of animals and peasants that live on a map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Starts the behaviour a unit's definition names; the map action's index, NONE for none.
int16_t create_map_action_for_monster(int16_t monster_index, tag behaviour_tag);

// Test seams:
// The units a map action was asked for since the last reset, in order (the first 64 kept); the number asked.
int32_t get_recorded_map_action_requests(const int16_t **monster_indexes);
void reset_recorded_map_action_requests();

} // namespace vesk
