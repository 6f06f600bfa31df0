// markers.cpp: markers: how a map places everything on it.

#include "world/markers.h"

namespace vesk {

// Least version: markers are not built yet, so there is nothing to set up.
void initialize_markers()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_markers_for_new_map()
{
}

void add_markers_to_new_map()
{
}

} // namespace vesk
