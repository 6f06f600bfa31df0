// projectile_writer.cpp: projectile ('proj'), projectile group ('prgr') and wind ('wind') definition tags, and the
// record-to-tag conversion the definition writers of this folder share.

#include "content/projectile_writer.h"

#include <algorithm>
#include <vector>

namespace vesk {

// Turns host-order records into tags, and builds such records from the game's defaults. The three
// typed tag makers hand a record, its fixed size and its swap table to make_swapped_record_tag,
// which does the conversion, so records stay in host order until then. Size and table must both
// describe the record passed, since it arrives as an untyped pointer. The melee, arrow and bomb
// builders share attack_projectile and then set what sets them apart.
content_tag make_swapped_record_tag(tag group_tag, tag subgroup_tag, const char *name, const void *record, int16_t size,
    const byte_swap_code *codes)
{
    // The swap works in place, so it runs on a copy: the caller's record stays in host order and
    // can be used again.
    std::vector<byte> stored(static_cast<const byte *>(record), static_cast<const byte *>(record) + size);
    byte_swap_data(name, stored.data(), size, 1, codes);
    return make_content_tag(group_tag, subgroup_tag, name, std::move(stored));
}

content_tag make_projectile_tag(tag subgroup_tag, const char *name, const projectile_definition &definition)
{
    return make_swapped_record_tag(PROJECTILE_DEFINITION_GROUP_TAG, subgroup_tag, name, &definition,
        PROJECTILE_DEFINITION_SIZE, projectile_definition_byte_swapping_data);
}

content_tag make_projectile_group_tag(tag subgroup_tag, const char *name, const projectile_group_definition &definition)
{
    return make_swapped_record_tag(PROJECTILE_GROUP_DEFINITION_GROUP_TAG, subgroup_tag, name, &definition,
        PROJECTILE_GROUP_DEFINITION_SIZE, projectile_group_definition_byte_swapping_data);
}

content_tag make_wind_tag(tag subgroup_tag, const char *name, const wind_definition &definition)
{
    return make_swapped_record_tag(WIND_DEFINITION_GROUP_TAG, subgroup_tag, name, &definition, WIND_DEFINITION_SIZE,
        wind_definition_byte_swapping_data);
}

projectile_group_definition make_projectile_group(const std::vector<projectile_group_part_definition> &parts)
{
    projectile_group_definition group = *get_default_projectile_group_definition();
    // Each slot gets the default part first, so slots past the given parts hold a default part and
    // not zeros or leftovers.
    for (projectile_group_part_definition &part : group.parts) part = *get_default_projectile_group_part_definition();
    // Parts beyond the limit are dropped: of 17 given, the first 15 are kept and number_of_parts
    // is 15. An empty list gives 0.
    size_t count = std::min<size_t>(parts.size(), MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP);
    for (size_t i = 0; i < count; ++i) group.parts[i] = parts[i];
    group.number_of_parts = int16_t(count);
    return group;
}

projectile_group_part_definition make_projectile_group_part(tag projectile_tag, int16_t count_lower_bound,
    int16_t count_delta, uint32_t flags)
{
    projectile_group_part_definition part = *get_default_projectile_group_part_definition();
    part.projectile_tag = projectile_tag;
    part.count_lower_bound = count_lower_bound;
    part.count_delta = count_delta;
    part.flags = flags;
    return part;
}

damage_definition make_damage(int16_t type, uint16_t flags, short_fixed damage_lower_bound, short_fixed damage_delta,
    short_fixed damage_to_velocity, damage_spread spread)
{
    // Starts from zeros, not from a default record. With the default spread the radii and the rate
    // stay 0, which means damage to the struck object alone.
    damage_definition damage = {};
    damage.type = type;
    damage.flags = flags;
    damage.damage_lower_bound = damage_lower_bound;
    damage.damage_delta = damage_delta;
    damage.radius_lower_bound = spread.radius_lower_bound;
    damage.radius_delta = spread.radius_delta;
    damage.rate_of_expansion = spread.rate_of_expansion;
    damage.damage_to_velocity = damage_to_velocity;
    return damage;
}

namespace {

projectile_definition attack_projectile(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage)
{
    // Only the in-flight sequence is set below; the other sequences keep the default's values. The
    // flags are also still the default's on return, but each caller replaces them outright, so a
    // default flag is lost unless the caller lists it.
    projectile_definition definition = *get_default_projectile_definition();
    definition.collection_tag = collection_tag;
    definition.object_tag = object_tag;
    definition.sequence_indexes[_projectile_sequence_in_flight] = sequence;
    definition.projectile_class = _projectile_class_lethal_object;
    definition.damage = damage;
    return definition;
}

} // namespace

projectile_definition make_melee_strike_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage)
{
    projectile_definition definition = attack_projectile(collection_tag, object_tag, sequence, damage);
    definition.flags = _projectile_is_melee_attack_flag | _projectile_cannot_be_accelerated_flag;
    return definition;
}

projectile_definition make_arrow_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage)
{
    projectile_definition definition = attack_projectile(collection_tag, object_tag, sequence, damage);
    // Whatever it meets first, a unit or the ground, it strikes.
    definition.flags = _projectile_can_be_mirrored_flag | _projectile_detonates_at_rest_flag;
    return definition;
}

projectile_definition make_bomb_definition(tag collection_tag, tag object_tag, int16_t sequence,
    const damage_definition &damage, tag detonation_group_tag)
{
    projectile_definition definition = attack_projectile(collection_tag, object_tag, sequence, damage);
    // Replaces the lethal class that attack_projectile has just set, so it must come after that
    // call.
    definition.projectile_class = _projectile_class_explosive_object;
    definition.flags = _projectile_detonates_at_rest_flag | _projectile_can_animate_backwards_flag;
    // This is only a reference by tag; the group itself has to be written separately, for example
    // with make_projectile_group_tag.
    definition.detonation_projectile_group_tag = detonation_group_tag;
    return definition;
}

} // namespace vesk
