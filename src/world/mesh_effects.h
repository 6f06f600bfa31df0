// mesh_effects.h: effects that move the mesh (shockwaves).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

void initialize_mesh_effects();

void initialize_mesh_effects_for_new_map();
void dispose_mesh_effects_from_old_map();
void update_mesh_effects();

struct view_data;
struct mesh_region;

void build_mesh_effect_surface_list(view_data *view, mesh_region *region);

struct new_mesh_effect_data {
    uint16_t flags;
    int16_t type;
    world_point2d origin;
};
int16_t new_mesh_effect(const new_mesh_effect_data *data);

} // namespace vesk
