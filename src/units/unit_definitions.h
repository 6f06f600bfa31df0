// unit_definitions.h: unit definitions ('unit'): a monster definition in a collection reference's colours, and the
// private copy each player gets, painted in that player's colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"

namespace vesk {

// Version 1. A change of the record changes UNIT_DEFINITION_VERSION_NUMBER, its code table and the 'unit' writer of
// tools/content together.
inline constexpr tag UNIT_DEFINITION_GROUP_TAG = make_tag("unit");
inline constexpr int32_t UNIT_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_UNIT_DEFINITIONS_PER_MAP = 512;
inline constexpr int16_t UNIT_DEFINITION_SIZE = 128;
inline constexpr int UNIT_DEFINITION_PLAYER_SLOTS = 16;

struct unit_definition {
    file_tag monster_tag;
    file_tag collection_reference_tag;
    byte unused[78];
    // Derived.
    int16_t player_collection_reference_indexes[UNIT_DEFINITION_PLAYER_SLOTS]; // on the shared definition
    int16_t player_index;                                                      // NONE for the shared definition
    file_tag parent_unit_tag;
    int16_t monster_type;
    int16_t collection_reference_index;
};
static_assert(sizeof(unit_definition) == UNIT_DEFINITION_SIZE);
static_assert(offsetof(unit_definition, player_collection_reference_indexes) == 86);
static_assert(offsetof(unit_definition, parent_unit_tag) == 120);
inline constexpr byte_swap_code unit_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, 120, _end_bs_array};
static_assert(byte_swap_codes_measure(unit_definition_bs_data, sizeof(unit_definition)));

extern definition_globals unit_definitions;

void initialize_unit_definitions();
void initialize_unit_definitions_for_new_map();
void dispose_unit_definitions_from_old_map();

void unit_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_unit_definition(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
const unit_definition *get_default_unit_definition();
int32_t get_unit_definition_tag_header_user_data(const unit_definition *definition);
// A loaded definition; null for NONE or an index outside the map's.
unit_definition *get_unit_definition(int16_t unit_type);

// The player's copy of a unit definition in the player's colours, made on first use; NONE when the tag names no
// definition or no more fit.
int16_t customize_unit_definition_for_player(tag unit_tag, int16_t player_index);
// The player's existing copy, NONE for none; never makes one.
int16_t find_unit_definition_for_player(int16_t player_index, tag parent_unit_tag);
// The colours a unit definition uses (the same for every player: each player's copy holds its own).
int16_t get_unit_collection_reference_index(int16_t unit_type, int16_t player_index);

} // namespace vesk
