// wind.cpp: the wind.

#include "world/wind.h"

namespace vesk {

// Least version: wind is not built yet, so there is nothing to set up.
void initialize_wind()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_wind_for_new_map(tag /*wind_tag*/)
{
}

void dispose_wind_from_old_map()
{
}

void update_wind()
{
}

// Least version: no map has a wind before the wind kind is built.
const fixed_vector3d *get_wind_velocity()
{
    return nullptr;
}

} // namespace vesk
