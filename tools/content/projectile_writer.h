// projectile_writer.h: projectile ('proj'), projectile group ('prgr') and wind ('wind') definition tags, and the
// record-to-tag conversion the definition writers of this folder share.
#pragma once

#include <cstdint>
#include <vector>

#include "content/content_writer.h"
#include "foundation/byte_swapping.h"
#include "units/damage.h"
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

// The damage a projectile does where it lands: to the object it strikes, or with a radius to all within it
// (instantaneous, or growing by rate_of_expansion world units a tick from the epicentre).
struct damage_spread {
    int16_t radius_lower_bound = 0, radius_delta = 0, rate_of_expansion = 0;
};
damage_definition make_damage(int16_t type, uint16_t flags, short_fixed damage_lower_bound, short_fixed damage_delta,
    short_fixed damage_to_velocity, damage_spread spread = {});

// The three kinds of attack projectile, from the default record: drawn from collection_tag's sequence on
// object_tag's object, doing damage. A melee strike is never seen: it lands on its target the tick it is made. An
// arrow flies and falls by its object's gravity, striking what it meets. A bomb is lobbed the same way and bursts
// into detonation_group where it lands, doing its damage round it.
projectile_definition make_melee_strike_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage);
projectile_definition make_arrow_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage);
projectile_definition make_bomb_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage, tag detonation_group_tag);

} // namespace vesk
