// projectile_writer.h: projectile ('proj'), projectile group ('prgr') and wind ('wind') definition tags, and the
// record-to-tag conversion the definition writers of this folder share.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "foundation/byte_swapping.h"
#include "world/projectile_definitions.h"
#include "world/wind.h"

namespace vesk {

// A fixed-size record in host order, converted to disk order with its code table.
content_tag make_swapped_record_tag(tag group_tag, tag subgroup_tag, const char *name, const void *record, int16_t size,
    const byte_swap_code *codes);

content_tag make_projectile_tag(tag subgroup_tag, const char *name, const projectile_definition &definition);
content_tag make_projectile_group_tag(tag subgroup_tag, const char *name,
    const projectile_group_definition &definition);
content_tag make_wind_tag(tag subgroup_tag, const char *name, const wind_definition &definition);

// A group of the given parts (at most 15), the rest of the record the default's.
projectile_group_definition make_projectile_group(const std::vector<projectile_group_part_definition> &parts);
// A part of a projectile with a count, from the default part.
projectile_group_part_definition make_projectile_group_part(tag projectile_tag, int16_t count_lower_bound,
    int16_t count_delta, uint32_t flags = 0);

} // namespace vesk
