// fire.h: fire on the mesh.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_fire();

void initialize_fire_for_new_map();
void dispose_fire_from_old_map();
void update_fire();

// Whether a fire cell burns at the mesh cell; path finding avoids such cells.
bool cell_is_on_fire(int16_t x, int16_t y);

struct view_data;
struct mesh_region;
// On maps that can catch fire: the mirror groups seen in the frame.
void build_mirror_groups_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
