// formation_definitions.cpp: formation definitions.

#include "units/formation_definitions.h"

namespace vesk {

// Least version: formations are not built yet, so there is nothing to set up.
void initialize_formation_definitions()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_formation_definitions_for_new_map(tag /*formation_tag*/)
{
}

void dispose_formation_definitions_from_old_map()
{
}

void broadcast_formation_definition()
{
}

} // namespace vesk
