// wind.h: the wind.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_wind();

void initialize_wind_for_new_map(tag wind_tag);
void dispose_wind_from_old_map();
void update_wind();

} // namespace vesk
