// ambient_sound_definitions.cpp: ambient sound definitions ('amso').

#include "sound/ambient_sound_definitions.h"

#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "sound/sound_definitions.h"

namespace vesk {

namespace {

// Supplies the ambient sound definitions with defaults, a postprocess step and a lookup for sound
// reporters. The globals record ties the default record, the byte-swap codes and the postprocess
// step together. That step turns sound tags into run-time indexes, and
// get_ambient_sound_parameters uses the background sound's index to reach its volume without a
// second tag lookup.
const ambient_sound_definition default_ambient_sound_definition = [] {
    ambient_sound_definition definition{};
    definition.inner_radius = 6144;
    definition.outer_radius = 10240;
    definition.period_lower_bound = 150;
    definition.period_delta = 150;
    for (tag &sound : definition.sound_tags) sound = tag(NONE);
    definition.random_sound_radius = 3072;
    return definition;
}();

} // namespace

definition_globals ambient_sound_definitions = {"ambient sound", AMBIENT_SOUND_GROUP_TAG, 1,
    MAXIMUM_AMBIENT_SOUND_DEFINITIONS_PER_MAP, AMBIENT_SOUND_DEFINITION_SIZE, nullptr,
    postprocess_ambient_sound_definition, nullptr, &default_ambient_sound_definition, ambient_sound_definition_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// Returns false when a named sound fails to resolve, but still goes through the remaining slots
// and resets the run-time fields.
bool postprocess_ambient_sound_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<ambient_sound_definition *>(data);
    bool found = true;
    // All six slots are cleared although the loop below resolves only the first two, so the other
    // four don't keep values from the stored record.
    for (int16_t &index : definition->sound_indexes) index = NONE;
    for (int i = 0; i < NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS; i++) {
        // An empty slot is not a failure: its index stays NONE and the result is unaffected.
        if (definition->sound_tags[i] == tag(NONE)) continue;
        definition->sound_indexes[i] = sound_definitions.count == NONE
            ? int16_t(NONE)
            : try_definition_tag_to_index(&sound_definitions, definition->sound_tags[i], true, false);
        if (definition->sound_indexes[i] == NONE) found = false;
    }
    definition->phase = 0;
    definition->period = 0;
    return found;
}

const ambient_sound_definition *get_default_ambient_sound_definition()
{
    return &default_ambient_sound_definition;
}

uint32_t get_ambient_sound_definition_tag_header_user_data()
{
    return uint32_t(NONE);
}

// On false, parameters is left unwritten, so a caller must test the result before reading it.
bool get_ambient_sound_parameters(tag subgroup, ambient_sound_parameters *parameters)
{
    if (ambient_sound_definitions.count == NONE) return false;
    const int16_t index = try_definition_tag_to_index(&ambient_sound_definitions, subgroup, false, false);
    const auto *definition = static_cast<const ambient_sound_definition *>(
        try_and_get_definition(&ambient_sound_definitions, index));
    if (!definition) return false;
    const auto *sound = static_cast<const sound_definition *>(
        try_and_get_definition(&sound_definitions, definition->sound_indexes[_ambient_sound_background_sound]));
    parameters->index = index;
    parameters->inner_radius = definition->inner_radius;
    parameters->outer_radius = definition->outer_radius;
    // Without a background sound definition the volume falls back to SHORT_FIXED_ONE with no
    // variation.
    parameters->volume_lower_bound = sound ? sound->volume_lower_bound : SHORT_FIXED_ONE;
    parameters->volume_delta = sound ? sound->volume_delta : 0;
    return true;
}

} // namespace vesk
