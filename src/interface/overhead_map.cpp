// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

namespace vesk {

// Least version: the overhead map is not built yet, so there is nothing to set up.
void initialize_overhead_map()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_overhead_map_for_new_game()
{
}

void dispose_overhead_map_from_old_game()
{
}

} // namespace vesk
