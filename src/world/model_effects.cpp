// model_effects.cpp: model effects.

#include "world/model_effects.h"

namespace vesk {

// Least version: model effects are not built yet, so there is nothing to set up.
void initialize_model_effects()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_model_effects_for_new_map()
{
}

void dispose_model_effects_from_old_map()
{
}

void update_model_effects()
{
}

} // namespace vesk
