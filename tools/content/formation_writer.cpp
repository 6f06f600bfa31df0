// formation_writer.cpp: the formation definition tags and the formation names.

#include "content/formation_writer.h"

#include "content/string_list_writer.h"
#include "units/formations.h"

namespace vesk {

// Stores a formation definition by writing its fields one after another, high byte first, and then
// its unused tail. The demo's set pairs the engine's default definition with a list of formation
// names, so the spacing comes from the engine and only the names are given here.
content_tag make_formation_definition_tag(tag subgroup_tag, const char *name, const formation_definition &definition)
{
    // The order of this list is the stored layout. Two entries exchanged would still compile but
    // load as each other's values. The casts keep the bits of signed fields, so -2 is stored as FF
    // FE.
    const uint16_t fields[FORMATION_DEFINITION_FIELD_COUNT] = {
        uint16_t(definition.maximum_units_per_short_line_row),
        uint16_t(definition.short_line_unit_separation),
        uint16_t(definition.maximum_units_per_long_line_row),
        uint16_t(definition.long_line_unit_separation),
        uint16_t(definition.maximum_units_per_loose_line_row),
        uint16_t(definition.loose_line_unit_separation),
        uint16_t(definition.maximum_units_per_staggered_line_row),
        uint16_t(definition.staggered_line_unit_separation),
        uint16_t(definition.box_unit_separation),
        uint16_t(definition.minimum_mob_unit_separation),
        uint16_t(definition.mob_x_bias),
        uint16_t(definition.minimum_encirclement_radius),
        uint16_t(definition.encirclement_unit_separation),
        definition.shallow_encirclement_arc_length,
        definition.deep_encirclement_arc_length,
        uint16_t(definition.vanguard_front_row_separation),
        uint16_t(definition.vanguard_unit_separation),
        uint16_t(definition.vanguard_row_separation),
        uint16_t(definition.circle_unit_separation),
    };
    std::vector<byte> data;
    data.reserve(FORMATION_DEFINITION_SIZE);
    for (uint16_t field : fields) {
        // High byte first on any host: 300 is 0x012C and is stored as 1, then 44.
        data.push_back(byte(field >> 8));
        data.push_back(byte(field));
    }
    // The tail is copied as it is, keeping its place after the fields.
    data.insert(data.end(), std::begin(definition.unused), std::end(definition.unused));
    return make_content_tag(FORMATION_DEFINITION_GROUP_TAG, subgroup_tag, name, std::move(data));
}

content_tag make_formation_names_tag(const std::vector<std::string> &names)
{
    return make_string_list_tag(FORMATION_NAMES_STRING_LIST_TAG, "formation names", names);
}

std::vector<content_tag> demo_formation_tags()
{
    // A name's place in the list is its formation's number, from 0 for "Short Line" to 9 for
    // "Circle", so a name must not be inserted or moved alone.
    return {make_formation_definition_tag(DEFAULT_FORMATION_DEFINITION, "formations",
                *get_default_formation_definition()),
        make_formation_names_tag({"Short Line", "Long Line", "Loose Line", "Staggered Line", "Box", "Mob",
            "Shallow Encirclement", "Deep Encirclement", "Vanguard", "Circle"})};
}

} // namespace vesk
