// formation_definitions.h: formation definitions ('form'): the spacing of every formation, loaded per map, and the
// broadcast that gives every machine each player's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "world/angles.h"

namespace vesk {

// Version 1. The record is stored in the 'form' tag and sent in the sync-formation command with the same layout: a
// change of it changes FORMATION_DEFINITION_VERSION, its code table, that command and the 'form' writer of
// tools/content together.
inline constexpr tag FORMATION_DEFINITION_GROUP_TAG = FORMATION_GROUP_TAG;
inline constexpr int32_t FORMATION_DEFINITION_VERSION = 1;
inline constexpr int16_t MAXIMUM_FORMATION_DEFINITIONS_PER_MAP = 1;
inline constexpr int16_t FORMATION_DEFINITION_SIZE = 40;
// The definition the game loads for every map.
inline constexpr tag DEFAULT_FORMATION_DEFINITION = make_tag("info");

struct formation_definition {
    int16_t maximum_units_per_short_line_row;
    int16_t short_line_unit_separation;
    int16_t maximum_units_per_long_line_row;
    int16_t long_line_unit_separation;
    int16_t maximum_units_per_loose_line_row;
    int16_t loose_line_unit_separation;
    int16_t maximum_units_per_staggered_line_row;
    int16_t staggered_line_unit_separation;
    int16_t box_unit_separation;
    int16_t minimum_mob_unit_separation;
    int16_t mob_x_bias; // fixed point; no formation reads it
    int16_t minimum_encirclement_radius;
    int16_t encirclement_unit_separation;
    angle shallow_encirclement_arc_length;
    angle deep_encirclement_arc_length;
    int16_t vanguard_front_row_separation;
    int16_t vanguard_unit_separation;
    int16_t vanguard_row_separation;
    int16_t circle_unit_separation;
    byte unused[2];
};
static_assert(sizeof(formation_definition) == FORMATION_DEFINITION_SIZE);
static_assert(offsetof(formation_definition, circle_unit_separation) == 36);
inline constexpr int FORMATION_DEFINITION_FIELD_COUNT = 19;
inline constexpr byte_swap_code formation_definition_byte_swapping_data[] = {_begin_bs_array, 1, _begin_bs_array,
    FORMATION_DEFINITION_FIELD_COUNT, _2byte, _end_bs_array, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(formation_definition_byte_swapping_data, sizeof(formation_definition)));

extern definition_globals formation_definitions;

void initialize_formation_definitions();
// Loads the map's definition of that subgroup, clamped; a missing tag leaves the kind empty.
void initialize_formation_definitions_for_new_map(tag formation_tag);
void dispose_formation_definitions_from_old_map();
// Sends the map's definition, or the built-in one when none loaded, as this machine's sync-formation command.
void broadcast_formation_definition();

// The map's definition, clamped; null when none loaded.
const formation_definition *get_loaded_formation_definition();
const formation_definition *get_default_formation_definition();
int32_t get_formation_definition_tag_header_user_data();

// A definition from a tag or a peer is made safe to build with: every row holds at least one unit and the arcs and
// the smallest encirclement radius are at least 1, so that no builder loops forever or divides by zero.
void clamp_formation_definition(formation_definition *definition);

} // namespace vesk
