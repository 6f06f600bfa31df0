// unit_writer.cpp: the unit definition kinds' tags.

#include "content/unit_writer.h"

#include "content/projectile_writer.h"

namespace vesk {

// Writes monsters, artifacts and units as byte-swapped record tags, and makes monster and unit
// records to start from. Attacks nested in a record are swapped first, on a copy, and
// make_swapped_record_tag then takes the record as a whole. The definitions passed in stay in host
// order.
content_tag make_monster_tag(tag subgroup_tag, const char *name, const monster_definition &definition)
{
    monster_definition stored = definition;
    byte_swap_data("monster attack", stored.attacks, MONSTER_ATTACK_DEFINITION_SIZE,
        MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER, monster_attack_definition_bs_data);
    return make_swapped_record_tag(MONSTER_DEFINITION_GROUP_TAG, subgroup_tag, name, &stored, MONSTER_DEFINITION_SIZE,
        monster_definition_bs_data);
}

content_tag make_artifact_tag(tag subgroup_tag, const char *name, const artifact_definition &definition)
{
    artifact_definition stored = definition;
    // The single attack has its own swap codes, apart from those of the artifact around it.
    byte_swap_data("monster attack", &stored.override_attack, MONSTER_ATTACK_DEFINITION_SIZE, 1,
        monster_attack_definition_bs_data);
    return make_swapped_record_tag(ARTIFACT_DEFINITION_GROUP_TAG, subgroup_tag, name, &stored, ARTIFACT_DEFINITION_SIZE,
        artifact_definition_bs_data);
}

// A unit has no nested record to swap here, so no copy is made first.
content_tag make_unit_tag(tag subgroup_tag, const char *name, const unit_definition &definition)
{
    return make_swapped_record_tag(UNIT_DEFINITION_GROUP_TAG, subgroup_tag, name, &definition, UNIT_DEFINITION_SIZE,
        unit_definition_bs_data);
}

monster_definition make_monster_definition(tag collection_tag, tag object_tag)
{
    monster_definition definition = *get_default_monster_definition();
    definition.collection_tag = collection_tag;
    definition.object_tag = object_tag;
    // The default's entrance marker (-2) names the entrances' own default; a written kind names none.
    definition.entrance_projectile_group_tag = tag(NONE);
    return definition;
}

// Starts from a copy of the default, so everything but the two tags keeps its default value.
unit_definition make_unit_definition(tag monster_tag, tag collection_reference_tag)
{
    unit_definition definition = *get_default_unit_definition();
    definition.monster_tag = monster_tag;
    definition.collection_reference_tag = collection_reference_tag;
    return definition;
}

} // namespace vesk
