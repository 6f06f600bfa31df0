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

// Least version: the model animation kind is not built yet, so no palette entry resolves.
void new_model_animation_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: the model animation kind is not built yet, so a marker places no animation.
int16_t new_model_animation_from_marker(marker_data * /*marker*/)
{
    return NONE;
}

// Least version: no animation is made yet, so there is none to delete.
void delete_model_animation(int16_t /*animation_index*/)
{
}

// Least version: no model animation exists yet, so no animation holds a deleted model.
void update_model_animations_for_deleted_model(int16_t /*model_index*/)
{
}

// Least version: animation definitions carry no shadow maps yet, so no animation casts a shadow to print.
void build_visible_animating_shadow_overlays(view_data *)
{
}

} // namespace vesk
