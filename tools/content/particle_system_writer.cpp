// particle_system_writer.cpp: particle system tags ('part'): a map's weather.

#include "content/particle_system_writer.h"

#include "content/projectile_writer.h"
#include "foundation/tag_groups.h"

namespace vesk {

// Fills a weather definition from the engine's default, overriding the fields that shape the rain,
// and writes such definitions as swapped tags. Fields not set here keep their default values, and
// the collection comes from the caller.
particle_system_definition default_content_particle_system(tag collection_reference_tag)
{
    particle_system_definition definition = *get_default_particle_system_definition();
    definition.collection_reference_tag = collection_reference_tag;
    definition.minimum_view_distance = 256;
    definition.transparency_rolloff_point = 4096;
    definition.transparency_cutoff_point = 8192;
    definition.sequence_index = 0;
    definition.number_of_particles = 200;
    // Whole numbers shifted left 16 bits as fixed point. Lower bound plus delta gives the range: x
    // from -2 to 2, y from 0 to 1, z from -40 to -32.
    definition.velocity_lower_bound = {-2 << 16, 0, -40 << 16};
    definition.velocity_delta = {4 << 16, 1 << 16, 8 << 16};
    // The two states differ in their third value alone, 16384 against 57344.
    definition.state[_not_snowing] = {300, 300, 16384, 8192, 60, 60};
    definition.state[_snowing] = {300, 300, 57344, 8192, 60, 60};
    definition.box_width = 8;
    definition.box_top_height = 2048;
    definition.box_bottom_height = 0;
    definition.max_splashes_per_cell = 2;
    definition.time_between_building_effects = 4;
    return definition;
}

content_tag make_particle_system_tag(tag subgroup_tag, const char *name, const particle_system_definition &definition)
{
    return make_swapped_record_tag(PARTICLE_SYSTEM_GROUP_TAG, subgroup_tag, name, &definition,
        PARTICLE_SYSTEM_DEFINITION_SIZE, particle_system_definition_bs_data);
}

} // namespace vesk
