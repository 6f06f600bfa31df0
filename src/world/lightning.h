// lightning.h: lightning bolts.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

void initialize_lightning();

void initialize_lightning_for_new_map();
void dispose_lightning_from_old_map();
void update_lightning();

struct view_data;
struct mesh_region;

void build_lightning_surface_list(view_data *view, mesh_region *region);
struct new_lightning_data {
    int16_t type;
    int16_t source_object_index;
    int16_t target_object_index;
    world_point3d p0, p1;
};
int16_t new_lightning(const new_lightning_data *data);
// The identifier of a live bolt, kept by its projectile to find it again; NONE for none.
int16_t get_lightning_identifier(int16_t bolt_index);

} // namespace vesk
