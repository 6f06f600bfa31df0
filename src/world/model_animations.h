// model_animations.h: model animations.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_model_animations();

void initialize_model_animations_for_new_map();
void dispose_model_animations_from_old_map();
void update_model_animations();

void new_model_animation_palette_entry(marker_palette_entry *entry);
int16_t new_model_animation_from_marker(marker_data *marker);
void delete_model_animation(int16_t animation_index);
// Forgets a deleted model in the animations that show it as a frame.
void update_model_animations_for_deleted_model(int16_t model_index);

struct view_data;
// Per frame, from the terrain maps' update: the shadows of the animations' current frames as map overlays.
void build_visible_animating_shadow_overlays(view_data *view);

} // namespace vesk
