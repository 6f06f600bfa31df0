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

// Least version: no bolt can be made before lightning is built, so every request fails.
int16_t new_lightning(const new_lightning_data * /*data*/)
{
    return NONE;
}

// Least version: no bolt is ever made before lightning is built, so none has an identifier.
int16_t get_lightning_identifier(int16_t /*bolt_index*/)
{
    return NONE;
}

} // namespace vesk

namespace vesk {

// Least version: no bolt exists yet, so there is nothing to draw.
void build_lightning_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
