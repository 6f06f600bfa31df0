// map_actions.cpp: the map-action engine.

#include "map_actions/map_actions.h"

namespace vesk {

void initialize_map_actions()
{
}

} // namespace vesk
