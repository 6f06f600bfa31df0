// particle_systems.h: particle systems and weather.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_particle_system();

void initialize_particle_system_for_new_map(tag particle_system_tag);
void dispose_particle_system_from_old_map();
void update_particle_clock();
void update_particles(int32_t ticks_elapsed);

struct view_data;
struct mesh_region;
struct render_surface_list;

// Frame builders: the splashes of the particles that reached media, and the weather itself (a pre-render effect).
void build_particle_system_splashes(view_data *view, mesh_region *region);
void build_particle_system_surface_list(view_data *view, mesh_region *region, render_surface_list *surfaces);

} // namespace vesk
