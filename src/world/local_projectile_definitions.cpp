// local_projectile_definitions.cpp: local physics ('phys') and local projectile group ('lpgr') definitions: the look
// and the motion of the presentation-only sprites of local projectile groups.

#include "world/local_projectile_definitions.h"

#include "foundation/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectiles.h"
#include "world/markers.h"

namespace vesk {

namespace {

// Owns the registries of the local physics and local projectile group kinds and supplies the
// callbacks the definitions system runs on loaded records. A physics record reaches host order in
// two steps: the registry's table swaps the type, then postprocessing uses that type to pick the
// table for the buffer. Postprocessing a group turns its tags into run-time indexes, and the
// getters then fetch definitions by index. Both defaults live here too, and the registries point
// at them.
const local_physics_definition default_local_physics_definition = {};

// Starts from all zeros and sets the fields for which zero is not the wanted default. The delta
// fields stay 0.
local_projectile_group_definition make_default_local_projectile_group_definition()
{
    local_projectile_group_definition definition = {};
    definition.collection_reference_tag = tag(NONE);
    definition.physics_tag = tag(NONE);
    for (int16_t &sequence : definition.sequence_indexes) sequence = NONE;
    definition.scale_lower_bound = SHORT_FIXED_ONE;
    definition.animation_rate_lower_bound = SHORT_FIXED_ONE;
    definition.target_number_lower_bound = 1;
    // Only one half of each scale pair is set. The starting pairs hold 0 and one, the ending pairs
    // one and 0, with the zeros coming from the initializer above.
    definition.starting_hscale1 = definition.starting_vscale1 = SHORT_FIXED_ONE;
    definition.ending_hscale0 = definition.ending_vscale0 = SHORT_FIXED_ONE;
    definition.collection_reference_index = NONE;
    definition.collection_index = NONE;
    definition.color_table_index = NONE;
    definition.physics_index = NONE;
    return definition;
}

const local_projectile_group_definition default_local_projectile_group_definition =
    make_default_local_projectile_group_definition();

// Pairs the name passed to byte_swap_data with the code table for one kind's buffer.
struct physics_kind {
    const char *name;
    const byte_swap_code *codes;
};
// Indexed directly by the type of a physics record, so the rows must keep the order of the kind
// enum. A row left out at the end would still compile and leave null pointers for that kind.
const physics_kind physics_kinds[NUMBER_OF_LOCAL_PHYSICS_TYPES] = {
    {"linear physics", linear_physics_byte_swapping_data},
    {"cylindrical physics", cylindrical_physics_byte_swapping_data},
    {"spherical spring physics", spherical_spring_physics_byte_swapping_data},
    {"point attractor physics", point_attractor_physics_byte_swapping_data},
    {"converging physics", converging_physics_byte_swapping_data},
    {"explosive gas physics", explosive_gas_physics_byte_swapping_data},
};

} // namespace

// The initializer is positional. The first null is the dependency callback slot, empty because a
// physics record holds no tags of other definitions.
definition_globals local_physics_definitions = {"local physics", LOCAL_PHYSICS_DEFINITION_GROUP_TAG,
    LOCAL_PHYSICS_DEFINITION_VERSION_NUMBER, MAXIMUM_LOCAL_PHYSICS_DEFINITIONS_PER_MAP, LOCAL_PHYSICS_DEFINITION_SIZE,
    nullptr, postprocess_local_physics_definition, nullptr, &default_local_physics_definition,
    local_physics_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

definition_globals local_projectile_group_definitions = {"local proj group",
    LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG, LOCAL_PROJECTILE_GROUP_DEFINITION_VERSION_NUMBER,
    MAXIMUM_LOCAL_PROJECTILE_GROUP_DEFINITIONS_PER_MAP, LOCAL_PROJECTILE_GROUP_DEFINITION_SIZE,
    local_projectile_group_definition_dependencies, postprocess_local_projectile_group_definition, nullptr,
    &default_local_projectile_group_definition, local_projectile_group_definition_byte_swapping_data,
    DEFINITION_GLOBALS_VERSION_CODE};

void initialize_local_projectile_definitions()
{
    // The check on definitions makes a repeated call harmless: a registry that already has its
    // storage is not set up again.
    if (!local_physics_definitions.definitions) initialize_definitions(&local_physics_definitions);
    if (!local_projectile_group_definitions.definitions) initialize_definitions(&local_projectile_group_definitions);
}

void initialize_local_projectile_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&local_physics_definitions);
    initialize_definitions_for_new_map(&local_projectile_group_definitions);
}

void dispose_local_projectile_definitions_from_old_map()
{
    // Groups go before physics, the reverse of the set-up order, since groups hold indexes into
    // the physics definitions.
    dispose_definitions_from_old_map(&local_projectile_group_definitions);
    dispose_definitions_from_old_map(&local_physics_definitions);
}

const byte_swap_code *get_local_physics_kind_byte_swapping_data(int16_t type)
{
    return type >= 0 && type < NUMBER_OF_LOCAL_PHYSICS_TYPES ? physics_kinds[type].codes : nullptr;
}

// Swapping is its own inverse, so a second call undoes the first. The type must be in host order
// at the time of the call, so code that writes a record swaps the buffer before the outer record.
void byte_swap_local_physics_buffer(local_physics_definition *definition)
{
    // The outer table has already put the kind in host order.
    int16_t type = definition->type;
    // An unknown type would index past physics_kinds, so the buffer is left alone.
    if (type < 0 || type >= NUMBER_OF_LOCAL_PHYSICS_TYPES) return;
    // One record of 60 bytes, the 30 shorts of the buffer, is swapped in place.
    byte_swap_data(physics_kinds[type].name, definition->buffer, int32_t(sizeof(definition->buffer)), 1,
        physics_kinds[type].codes);
}

// Succeeds even for an unknown kind, whose buffer then stays in disk order.
bool postprocess_local_physics_definition(definition_globals *, int16_t, int32_t, void *data)
{
    byte_swap_local_physics_buffer(static_cast<local_physics_definition *>(data));
    return true;
}

void local_projectile_group_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<local_projectile_group_definition *>(data);
    report(COLLECTION_REFERENCE_GROUP_TAG, definition->collection_reference_tag, &definition->collection_index, 0);
}

bool postprocess_local_projectile_group_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<local_projectile_group_definition *>(data);
    int16_t reference_index = try_definition_tag_to_index(&collection_reference_definitions,
        definition->collection_reference_tag, true, false);
    // Without a collection reference the group is refused, before a run-time field has been
    // written.
    if (reference_index == NONE) return false;
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, reference_index));
    if (!reference) return false;

    // A physics tag that does not resolve leaves a group whose sprites stay where they were made.
    definition->physics_index = definition->physics_tag == tag(NONE)
        ? int16_t(NONE)
        : try_definition_tag_to_index(&local_physics_definitions, definition->physics_tag, true, false);

    definition->collection_reference_index = reference_index;
    definition->collection_index = reference->collection_index;
    definition->color_table_index = NONE;
    // Only the in-flight sequence decides the result; the stain sequence is not checked here. The
    // run-time fields are already filled in when this check fails.
    return verify_sequence_index(definition->collection_index, definition->sequence_indexes[_group_sequence_in_flight]);
}

const local_physics_definition *get_default_local_physics_definition()
{
    return &default_local_physics_definition;
}

const local_projectile_group_definition *get_default_local_projectile_group_definition()
{
    return &default_local_projectile_group_definition;
}

// The record is ignored: each physics definition gets the same value, -1.
int32_t get_local_physics_definition_tag_header_user_data(const local_physics_definition *)
{
    return -1;
}

int32_t get_local_projectile_group_definition_tag_header_user_data(const local_projectile_group_definition *)
{
    return -1;
}

local_projectile_group_definition *get_local_projectile_group_definition(int16_t type)
{
    if (type == NONE) return nullptr;
    return static_cast<local_projectile_group_definition *>(
        try_and_get_definition(&local_projectile_group_definitions, type));
}

local_physics_definition *get_local_physics_definition(int16_t type)
{
    if (type == NONE) return nullptr;
    return static_cast<local_physics_definition *>(try_and_get_definition(&local_physics_definitions, type));
}

// A tag that does not resolve leaves NONE in the entry, for which
// get_local_projectile_group_definition returns null.
void new_local_projectile_group_palette_entry(marker_palette_entry *entry)
{
    entry->tag_index = try_definition_tag_to_index(&local_projectile_group_definitions, entry->tag, true, false);
}

} // namespace vesk
