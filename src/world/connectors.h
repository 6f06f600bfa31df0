// connectors.h: connectors between objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_connectors();

void initialize_connectors_for_new_map();
void dispose_connectors_from_old_map();
void create_connectors_for_new_map();
void update_connectors();

struct view_data;
struct mesh_region;

void build_connector_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
