// local_projectile_writer.cpp: local physics ('phys') and local projectile group ('lpgr') definition tags.

#include "content/local_projectile_writer.h"

#include "content/projectile_writer.h"

namespace vesk {

content_tag make_local_physics_tag(tag subgroup_tag, const char *name, const local_physics_definition &definition)
{
    local_physics_definition stored = definition;
    // The kind must still be readable when the buffer is converted, so the buffer goes first.
    byte_swap_local_physics_buffer(&stored);
    return make_swapped_record_tag(LOCAL_PHYSICS_DEFINITION_GROUP_TAG, subgroup_tag, name, &stored,
        LOCAL_PHYSICS_DEFINITION_SIZE, local_physics_definition_byte_swapping_data);
}

content_tag make_local_projectile_group_tag(tag subgroup_tag, const char *name,
    const local_projectile_group_definition &definition)
{
    return make_swapped_record_tag(LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, subgroup_tag, name, &definition,
        LOCAL_PROJECTILE_GROUP_DEFINITION_SIZE, local_projectile_group_definition_byte_swapping_data);
}

} // namespace vesk
