// lightning.h: lightning bolts.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_lightning();

void initialize_lightning_for_new_map();
void dispose_lightning_from_old_map();
void update_lightning();

struct view_data;
struct mesh_region;

void build_lightning_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
