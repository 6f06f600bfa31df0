// ambient_life.cpp: the behaviours of animals and peasants that live on a map.

#include "map_actions/ambient_life.h"

namespace vesk {

// Least version: the behaviours come with the ambient life issue, so a unit gets none.
int16_t create_map_action_for_monster(int16_t /*monster_index*/, tag /*behaviour_tag*/)
{
    return NONE;
}

} // namespace vesk
