// particle_system_writer.h: particle system tags ('part'): a map's weather.
#pragma once

#include "content/content_writer.h"
#include "world/particle_systems.h"

namespace vesk {

// Light rain: an 8-cell box, states that alternate between a drizzle and a downpour.
particle_system_definition default_content_particle_system(tag collection_reference_tag);
// The tag data, big-endian; the run-time fields are written as the engine's default leaves them.
content_tag make_particle_system_tag(tag subgroup_tag, const char *name, const particle_system_definition &definition);

} // namespace vesk
