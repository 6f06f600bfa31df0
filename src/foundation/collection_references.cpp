// collection_references.cpp: collection references: loading them into shading tables, players' coloured copies, and
// the map's global tint.

#include "foundation/collection_references.h"

#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

namespace {

// Loads collection references through the definition registry and turns each of their colour
// permutations into a shading table of the collection, keeping the table indexes in the record.
// Lookups go from a tag to an index in that registry and from there to the record. For a player's
// colours, a loaded reference is copied into a new definition that gets a single recoloured table.
// The global tint is shared state read while a reference is postprocessed, so it has to be set
// before the references that use it are loaded; setting it later rebuilds no table here.
const collection_reference default_collection_reference = {tag(NONE), 1, 0, {}, {0, 0, 0, 0}, 0, {}, NONE,
    {NONE, NONE, NONE, NONE, NONE}};

struct collection_references_globals {
    rgb_color global_tint_color;
    short_fixed global_tint_fraction;
};

// Zero until set_global_tint_color runs, so a globally tinted reference postprocessed before that
// is built with a tint fraction of 0.
collection_references_globals references_globals;

// The record holds five colour sets; a stored count outside [0, 5] is taken as what fits.
int16_t permutation_count(const collection_reference *reference)
{
    int16_t count = reference->number_of_permutations;
    if (count < 0) return 0;
    return count > MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS ? MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS : count;
}

} // namespace

definition_globals collection_reference_definitions = {"collection reference", COLLECTION_REFERENCE_GROUP_TAG, 1,
    MAXIMUM_COLLECTION_REFERENCES_PER_MAP, int16_t(sizeof(collection_reference)), collection_reference_dependencies,
    postprocess_collection_reference, nullptr, &default_collection_reference, collection_reference_byte_swapping_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// This and the two map calls below only forward to the registry; none of them resets the global
// tint, which therefore carries over from one map to the next.
void initialize_collection_references()
{
    initialize_definitions(&collection_reference_definitions);
}

void initialize_collection_references_for_new_map()
{
    initialize_definitions_for_new_map(&collection_reference_definitions);
}

void dispose_collection_references_from_old_map()
{
    dispose_definitions_from_old_map(&collection_reference_definitions);
}

// Fails when the collection does not resolve, when there are no permutations, or when at least one
// shading table cannot be added.
bool postprocess_collection_reference(definition_globals *, int16_t, int32_t tag_index, void *data)
{
    auto *reference = static_cast<collection_reference *>(data);
    int16_t collection_index = try_definition_tag_to_index(&collection_definitions, reference->collection_tag, true,
        false);
    if (collection_index == NONE) return false;
    if (reference->number_of_permutations <= 0) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "collection reference %s has no permutations.",
            tag_file_name_get(tag_index) ? tag_file_name_get(tag_index) : "<unknown>");
        return false;
    }
    // The clamped count is written back, so a stored 7 becomes 5 and the loop below stays inside
    // colors and color_table_indexes.
    reference->number_of_permutations = permutation_count(reference);
    reference->collection_index = collection_index;
    const rgb_color *tint_color = &reference->tint_color;
    short_fixed tint_fraction = reference->tint_fraction;
    // The flag swaps colour and fraction together; the reference's own tint stays in the record
    // but is not used for its tables.
    if (reference->tint_color.flags & _color_use_global_tint_flag) {
        tint_color = &references_globals.global_tint_color;
        tint_fraction = references_globals.global_tint_fraction;
    }
    bool success = true;
    for (int16_t i = 0; i < reference->number_of_permutations; ++i) {
        int16_t table = add_shading_table_to_collection_index(collection_index, reference->colors[i],
            _add_shading_table_for_tinting, tint_fraction, tint_color);
        if (table == NONE) {
            // One failure makes the whole result false, yet the loop goes on and builds the
            // remaining tables.
            success = false;
        } else {
            reference->color_table_indexes[i] = table;
        }
    }
    return success;
}

void collection_reference_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *reference = static_cast<collection_reference *>(data);
    report(COLLECTION_GROUP_TAG, reference->collection_tag, &reference->collection_index, 0);
}

// Works on a copy of the base, so the base keeps its own tables. The refusals that return NONE
// come no later than new_definition; once a definition exists its index is returned even if the
// recoloured table fails, and the copy then still has the base's permutations and tables.
int16_t custom_collection_reference(tag base_collection_reference_tag, const rgb_color *primary_color,
    const rgb_color *secondary_color, boolean use_global_tint)
{
    int16_t base_index = try_definition_tag_to_index(&collection_reference_definitions, base_collection_reference_tag,
        true, false);
    if (base_index == NONE) return NONE;
    const auto *base = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, base_index));
    int16_t count = permutation_count(base);
    // Also keeps the modulo of the random draw below from dividing by zero.
    if (count == 0) return NONE;

    // Later gameplay versions refuse a copy that would look the same, or whose base overrides
    // player tints. Up to GAMEPLAY_VERSION_130 the copy is made without either test.
    if (primary_color && current_gameplay_version > GAMEPLAY_VERSION_130) {
        if (!secondary_color) return NONE;
        bool changes = false;
        // One permutation that the colours would change is enough, so the search stops at the
        // first.
        for (int16_t i = 0; i < count && !changes; ++i) {
            changes = test_collection_replacement_colors(base->collection_index, base->colors[i], primary_color,
                secondary_color);
        }
        if (!changes || (base->flags & _core_override_player_tints_flag)) return NONE;
    }
    // Still needed after the block above, which is skipped for older versions and for a null
    // primary colour.
    if (!primary_color || !secondary_color) return NONE;

    // Later steps read this copy and the new record, so nothing after new_definition depends on
    // the base pointer.
    collection_reference copy = *base;
    int16_t index = new_definition(&collection_reference_definitions, 0, &copy);
    if (index == NONE) return NONE;
    auto *reference = static_cast<collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, index));
    // Exactly one draw, whatever follows: every machine of the game draws it here.
    int16_t permutation = int16_t(vesk_random() % uint16_t(count));

    short_fixed tint_fraction = 0;
    const rgb_color *tint_color = nullptr;
    // Otherwise the table is requested with fraction 0 and no tint colour, leaving use_global_tint
    // as the only tint setting passed on.
    if (current_gameplay_version > GAMEPLAY_VERSION_160 && !(copy.tint_color.flags & _color_use_global_tint_flag)) {
        tint_fraction = copy.tint_fraction;
        tint_color = &reference->tint_color;
    }
    int16_t table = add_adjusted_shading_table_to_collection_index(copy.collection_index, copy.colors[permutation],
        primary_color, secondary_color, _add_shading_table_for_tinting, use_global_tint, tint_fraction, tint_color);
    if (table == NONE) return index;
    // With a count of 1, get_collection_reference_permutation searches slot 0 alone and the base's
    // indexes in slots 1 to 4 go unread.
    reference->number_of_permutations = 1;
    reference->color_table_indexes[0] = table;
    return index;
}

bool resolve_collection_reference_tag(file_tag reference_tag, int16_t *reference_index, int16_t *collection_index,
    int16_t *color_table_index)
{
    *reference_index = try_definition_tag_to_index(&collection_reference_definitions, reference_tag, true, false);
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, *reference_index));
    if (!reference) return false;
    *collection_index = reference->collection_index;
    *color_table_index = reference->color_table_indexes[0];
    return true;
}

// Finds which permutation a table belongs to: with indexes 7, 9, 12, table 9 gives 1. An unknown
// table or reference gives 0, the same answer as a match in the first slot.
int16_t get_collection_reference_permutation(int16_t collection_reference_index, int16_t color_table_index)
{
    const auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, collection_reference_index));
    if (!reference) return 0;
    for (int16_t i = 0; i < permutation_count(reference); ++i) {
        if (reference->color_table_indexes[i] == color_table_index) return i;
    }
    return 0;
}

// Copies the colour, so the caller's may go away afterwards; the pointer must not be null.
void set_global_tint_color(const rgb_color *tint_color, short_fixed tint_fraction)
{
    references_globals.global_tint_color = *tint_color;
    references_globals.global_tint_fraction = tint_fraction;
}

// Points at the live global: a later set_global_tint_color changes what the holder sees.
const rgb_color *get_global_tint_color()
{
    return &references_globals.global_tint_color;
}

short_fixed get_global_tint_fraction()
{
    return references_globals.global_tint_fraction;
}

const collection_reference *get_default_collection_reference()
{
    return static_cast<const collection_reference *>(get_default_definition(&collection_reference_definitions));
}

uint32_t get_collection_reference_tag_header_user_data(const collection_reference *reference)
{
    return reference->collection_tag;
}

// Gives the whole record, so a caller can reach every permutation and not just the first table.
const collection_reference *resolve_collection_reference(file_tag reference_tag, int16_t *reference_index)
{
    *reference_index = try_definition_tag_to_index(&collection_reference_definitions, reference_tag, true, false);
    if (*reference_index == NONE) return nullptr;
    return static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, *reference_index));
}

} // namespace vesk
