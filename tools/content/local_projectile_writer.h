// local_projectile_writer.h: local physics ('phys') and local projectile group ('lpgr') definition tags.
#pragma once

#include "content/content_writer.h"
#include "world/local_projectile_definitions.h"

namespace vesk {

// The tag data, big-endian; the physics buffer is converted by the record's kind, as the loader reads it.
content_tag make_local_physics_tag(tag subgroup_tag, const char *name, const local_physics_definition &definition);
content_tag make_local_projectile_group_tag(tag subgroup_tag, const char *name,
    const local_projectile_group_definition &definition);

// A physics record of a kind, its kind record copied into the buffer.
template <typename kind_record> local_physics_definition make_local_physics(int16_t type, const kind_record &record)
{
    local_physics_definition definition = *get_default_local_physics_definition();
    definition.type = type;
    *get_physics_kind_record<kind_record>(&definition) = record;
    return definition;
}

} // namespace vesk
