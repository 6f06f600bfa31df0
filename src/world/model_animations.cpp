// model_animations.cpp: model animations.

#include "world/model_animations.h"

namespace vesk {

// Least version: model animations are not built yet, so there is nothing to set up.
void initialize_model_animations()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_model_animations_for_new_map()
{
}

void dispose_model_animations_from_old_map()
{
}

void update_model_animations()
{
}

} // namespace vesk
