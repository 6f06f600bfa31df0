// wind.h: the wind.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

void initialize_wind();

void initialize_wind_for_new_map(tag wind_tag);
void dispose_wind_from_old_map();
void update_wind();
// The current wind, or null when the map has none.
const fixed_vector3d *get_wind_velocity();

} // namespace vesk
