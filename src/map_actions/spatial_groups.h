// spatial_groups.h: the units of the map gathered into groups by where they stand, rebuilt before each script pass.
#pragma once

namespace vesk {

void build_spatial_groups();

} // namespace vesk
