// spatial_groups.cpp: the units of the map gathered into groups by where they stand, rebuilt before each script pass.

#include "map_actions/spatial_groups.h"

namespace vesk {

// Least version: no procedure reads the groups yet, so there is nothing to build.
void build_spatial_groups()
{
}

} // namespace vesk
