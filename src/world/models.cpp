// models.cpp: models placed on the map.

#include "world/models.h"

namespace vesk {

// Least version: models are not built yet, so there is nothing to set up.
void initialize_models()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_models_for_new_map()
{
}

void dispose_models_from_old_map()
{
}

// Least version: the model kind is not built yet, so no palette entry resolves.
void new_model_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: the model kind is not built yet, so a marker places no model.
int16_t new_model_from_marker(marker_data * /*marker*/)
{
    return NONE;
}

// Least version: no model is made yet, so there is none to delete.
void delete_model(int16_t /*model_index*/)
{
}


// Least version: no model is placed on a map before models are built, so every segment misses.
bool object_hit_model_index(int16_t, const world_point3d *, const world_point3d *, world_point3d *, world_vector3d *,
    world_distance)
{
    return false;
}

// Least version: no model is placed on a map before models are built, so every segment misses.
bool object_hit_model(const world_point3d *, const world_point3d *, world_point3d *, world_vector3d *, world_distance)
{
    return false;
}

} // namespace vesk
