// models.h: models placed on the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_models();

void initialize_models_for_new_map();
void dispose_models_from_old_map();

void new_model_palette_entry(marker_palette_entry *entry);
int16_t new_model_from_marker(marker_data *marker);
void delete_model(int16_t model_index);


// Collision of a segment, widened by a radius, with models: one model, or the models near the segment.
bool object_hit_model_index(int16_t model_index, const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius);
bool object_hit_model(const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius);

} // namespace vesk
