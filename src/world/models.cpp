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

} // namespace vesk
