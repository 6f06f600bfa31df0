// formation_definitions.cpp: the 'form' kind, its built-in default, and the broadcast of the map's definition.

#include "units/formation_definitions.h"

#include "units/monster_commands.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// Keeps the formation spacing record a map may supply, with a built-in one to fall back on.
// Starting a map prepares the table, looks the tag up, remembers its index in
// loaded_definition_index and clamps the record where it lies. The getter and the broadcast both
// read through that index, so they see the clamped values. The broadcast copies the record into a
// sync-formation command and hands it straight to the command handler.
constexpr formation_definition default_formation_definition = {
    .maximum_units_per_short_line_row = 4,
    .short_line_unit_separation = 640,
    .maximum_units_per_long_line_row = 8,
    .long_line_unit_separation = 640,
    .maximum_units_per_loose_line_row = 4,
    .loose_line_unit_separation = 1024,
    .maximum_units_per_staggered_line_row = 4,
    .staggered_line_unit_separation = 1024,
    .box_unit_separation = 640,
    .minimum_mob_unit_separation = 768,
    .mob_x_bias = 384,
    .minimum_encirclement_radius = 1536,
    .encirclement_unit_separation = 768,
    .shallow_encirclement_arc_length = 16384, // a quarter turn
    .deep_encirclement_arc_length = 21845,    // a third of a turn
    .vanguard_front_row_separation = 256,
    .vanguard_unit_separation = 512,
    .vanguard_row_separation = 512,
    .circle_unit_separation = 768,
    .unused = {0, 0},
};

// The map's definition as loaded and checked; NONE while none is.
int16_t loaded_definition_index = NONE;

} // namespace

definition_globals formation_definitions = {"formations", FORMATION_DEFINITION_GROUP_TAG, FORMATION_DEFINITION_VERSION,
    MAXIMUM_FORMATION_DEFINITIONS_PER_MAP, FORMATION_DEFINITION_SIZE, nullptr, nullptr, nullptr,
    &default_formation_definition, formation_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

// Started once per process; the tests start the kind again for each of their fixtures.
void initialize_formation_definitions()
{
    if (!formation_definitions.definitions) initialize_definitions(&formation_definitions);
}

void initialize_formation_definitions_for_new_map(tag formation_tag)
{
    initialize_definitions_for_new_map(&formation_definitions);
    // A record that fails its version check stays in the kind's table, so only the index returned counts.
    loaded_definition_index = try_definition_tag_to_index(&formation_definitions, formation_tag, false, false);
    // The clamp works on the table's own record, not on a copy, so it has to come before anything
    // reads the definition for this map.
    auto *loaded = static_cast<formation_definition *>(
        try_and_get_definition(&formation_definitions, loaded_definition_index));
    if (loaded) clamp_formation_definition(loaded);
}

void dispose_formation_definitions_from_old_map()
{
    dispose_definitions_from_old_map(&formation_definitions);
    // Left as it was, the index would outlive its table and could name a record of the next map.
    loaded_definition_index = NONE;
}

void broadcast_formation_definition()
{
    const formation_definition *loaded = get_loaded_formation_definition();
    static_assert(sizeof(formation_definition) == sizeof(command_sync_formation_data));
    command_sync_formation_data command;
    // The bytes are copied as they stand, so both structs must keep their fields in the same
    // order. The assertion above compares only their sizes.
    memcpy(&command, loaded ? loaded : &default_formation_definition, sizeof(command));
    handle_sync_formation_command(NONE, &command);
}

const formation_definition *get_loaded_formation_definition()
{
    // A count of NONE means the table is not set up for a map, so the index is not looked up at
    // all.
    if (formation_definitions.count == NONE) return nullptr;
    return static_cast<const formation_definition *>(
        try_and_get_definition(&formation_definitions, loaded_definition_index));
}

const formation_definition *get_default_formation_definition()
{
    return &default_formation_definition;
}

int32_t get_formation_definition_tag_header_user_data()
{
    return NONE;
}

void clamp_formation_definition(formation_definition *definition)
{
    // build_line subtracts the row maximum from the units remaining, so a maximum of 0 would never
    // bring it to an end, and build_encirclement divides by the radius. A stored -3 becomes 1,
    // while 4 stays 4.
    for (int16_t *field : {&definition->maximum_units_per_short_line_row, &definition->maximum_units_per_long_line_row,
             &definition->maximum_units_per_loose_line_row, &definition->maximum_units_per_staggered_line_row,
             &definition->minimum_encirclement_radius}) {
        *field = std::max<int16_t>(*field, 1);
    }
    // The arc length is the divisor when build_encirclement works out its radius.
    for (angle *arc : {&definition->shallow_encirclement_arc_length, &definition->deep_encirclement_arc_length}) {
        *arc = std::max<angle>(*arc, 1);
    }
}

} // namespace vesk
