// connectors.cpp: connectors between objects.

#include "world/connectors.h"

namespace vesk {

// Least version: connectors are not built yet, so there is nothing to set up.
void initialize_connectors()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_connectors_for_new_map()
{
}

void dispose_connectors_from_old_map()
{
}

void create_connectors_for_new_map()
{
}

void update_connectors()
{
}

} // namespace vesk

namespace vesk {

// Least version: connectors are not drawn yet, so there is nothing to draw.
void build_connector_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
