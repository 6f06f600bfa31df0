// object_writer.cpp: object definition tags ('obje') and the demo folder's object definitions.

#include "content/object_writer.h"

#include "foundation/byte_swapping.h"

namespace vesk {

// Turns object definitions in memory into tags. The demo functions start from the engine's default
// definition and override selected fields, then make_object_definition_tag() swaps a copy of each
// and stores its bytes. The swap works in place, which is why a copy is taken: the caller's record
// keeps its native byte order and can be used again.
content_tag make_object_definition_tag(tag subgroup_tag, const char *name, const object_definition &definition)
{
    object_definition stored = definition;
    byte_swap_data("object definition", &stored, OBJECT_DEFINITION_SIZE, 1, object_definition_byte_swapping_data);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return make_content_tag(OBJECT_DEFINITION_GROUP_TAG, subgroup_tag, name,
        std::vector<byte>(bytes, bytes + OBJECT_DEFINITION_SIZE));
}

object_definition demo_scenery_object_definition()
{
    // Dereferencing copies the default, so the edits below leave the engine's own record alone.
    object_definition scenery = *get_default_object_definition();
    scenery.flags = _object_definition_is_solid_flag | _object_cannot_be_deflected_flag | _draw_vitality_box_flag;
    scenery.maximum_vitality = 4 * SHORT_FIXED_ONE;
    // A lower bound of 224 and a delta of 64 span 224 to 288, centred on 256.
    scenery.scale_lower_bound = 224;
    scenery.scale_delta = 64;
    scenery.effect_modifiers[_effect_modifier_explosive_damage] = 2 * SHORT_FIXED_ONE;
    return scenery;
}

std::vector<content_tag> demo_object_definition_tags()
{
    object_definition scenery = demo_scenery_object_definition();

    object_definition unit = *get_default_object_definition();
    // Assignment replaces the default's flags instead of adding to them, so each wanted flag must
    // be listed.
    unit.flags = _object_definition_is_solid_flag | _draw_selection_box_flag | _draw_vitality_box_flag;
    unit.maximum_vitality = SHORT_FIXED_ONE;
    unit.maximum_vitality_delta = 64;
    unit.minimum_damage = 8;

    object_definition projectile = *get_default_object_definition();
    projectile.flags = _object_cannot_be_deflected_flag | _object_ignores_area_of_effect_damage_flag;
    // Gravity and terminal velocity are both negative: falling is the negative direction.
    projectile.gravity = -3;
    projectile.elasticity = 64;
    projectile.terminal_velocity = -60;

    return {make_object_definition_tag(DEMO_SCENERY_OBJECT_TAG, "demo scenery", scenery),
        make_object_definition_tag(DEMO_UNIT_OBJECT_TAG, "demo unit body", unit),
        make_object_definition_tag(DEMO_PROJECTILE_OBJECT_TAG, "demo arrow", projectile)};
}

} // namespace vesk
