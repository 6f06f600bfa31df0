// collection_references.h: collection references ('core'): a collection with up to five colour permutations and a
// tint, built into shading tables when loaded; players' coloured copies; the map's global tint.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/upcalls.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS = 5;
inline constexpr int16_t MAXIMUM_COLLECTION_REFERENCES_PER_MAP = 512;
inline constexpr int16_t COLLECTION_REFERENCE_COLORS_PER_PERMUTATION = 8;

enum : uint16_t {
    _core_override_player_tints_flag = 1,
};

struct collection_reference {
    file_tag collection_tag;
    int16_t number_of_permutations;
    short_fixed tint_fraction;
    rgb_color colors[MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS][COLLECTION_REFERENCE_COLORS_PER_PERMUTATION];
    rgb_color tint_color;
    uint16_t flags;
    int16_t unused[17];
    int16_t collection_index;                                               // in memory
    int16_t color_table_indexes[MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS]; // in memory
};
static_assert(sizeof(collection_reference) == 384);

inline constexpr byte_swap_code collection_reference_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _begin_bs_array, 5, _begin_bs_array, 8, _2byte, _2byte, _2byte, _2byte, _end_bs_array, _end_bs_array, _2byte,
    _2byte, _2byte, _2byte, _2byte, 34, 2, 10, _end_bs_array};
static_assert(byte_swap_codes_measure(collection_reference_byte_swapping_data, sizeof(collection_reference)));

extern definition_globals collection_reference_definitions;

void initialize_collection_references();
void initialize_collection_references_for_new_map();
void dispose_collection_references_from_old_map();

bool postprocess_collection_reference(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *reference);
void collection_reference_dependencies(definition_globals *definitions, int32_t tag_index, void *reference,
    report_definition_dependency_proc report);
// A new reference in the player's colours, found by no tag lookup; NONE when the colours would change nothing.
int16_t custom_collection_reference(tag base_collection_reference_tag, const rgb_color *primary_color,
    const rgb_color *secondary_color, boolean use_global_tint);
// A definition's collection reference resolved (and loaded): the reference, with its index, or null.
const collection_reference *resolve_collection_reference(file_tag reference_tag, int16_t *reference_index);
int16_t get_collection_reference_permutation(int16_t collection_reference_index, int16_t color_table_index);
// For kinds that draw from a reference: its index, its collection and its first colour table; false, with only the
// index written (NONE), when the tag resolves to no reference.
bool resolve_collection_reference_tag(file_tag reference_tag, int16_t *reference_index, int16_t *collection_index,
    int16_t *color_table_index);

void set_global_tint_color(const rgb_color *tint_color, short_fixed tint_fraction);
const rgb_color *get_global_tint_color();
short_fixed get_global_tint_fraction();

const collection_reference *get_default_collection_reference();
uint32_t get_collection_reference_tag_header_user_data(const collection_reference *reference);

} // namespace vesk
