// map_actions_private.h: what the map-action modules share among themselves.
#pragma once

#include <cstdint>

namespace vesk {

// A debug line of an action (NONE: of the engine), written while debugging is on.
void map_action_debug(int16_t action_index, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Forgets the cached lookup: a new map starts game time and the change counter again at 0.
void reset_map_action_parameter_cache();

} // namespace vesk
