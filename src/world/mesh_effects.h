// mesh_effects.h: effects that move the mesh (shockwaves).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_mesh_effects();

void initialize_mesh_effects_for_new_map();
void dispose_mesh_effects_from_old_map();
void update_mesh_effects();
void update_mirror_groups();

struct view_data;
struct mesh_region;

void build_mesh_effect_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
