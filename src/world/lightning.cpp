// lightning.cpp: lightning bolts.

#include "world/lightning.h"

namespace vesk {

// Least version: lightning is not built yet, so there is nothing to set up.
void initialize_lightning()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_lightning_for_new_map()
{
}

void dispose_lightning_from_old_map()
{
}

void update_lightning()
{
}

} // namespace vesk

namespace vesk {

// Least version: no bolt exists yet, so there is nothing to draw.
void build_lightning_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
