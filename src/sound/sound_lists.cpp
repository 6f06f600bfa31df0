// sound_lists.cpp: sound lists ('soli').

#include "sound/sound_lists.h"

#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "sound/sound_definitions.h"

namespace vesk {

namespace {

// Turns the sound tags stored in a list into sound indices once, at postprocessing, so that a
// later lookup by position is a plain array read. The definition table ties together the callback
// that reports the sounds a list needs and the one that resolves them. Lookups trust the stored
// index, so postprocessing has to come first, and it resolves tags only when the sound definitions
// have a count.
const sound_list_definition default_sound_list_definition{};
const sound_list_entry default_sound_list_entry{tag(NONE), 0, 0};

// Only the entries in use count; a stored count past the table is held to it.
int16_t sounds_in_use(const sound_list_definition *definition)
{
    // A stored count of 45 gives 30 and one of -3 gives 0, so the loops and the lookup below stay
    // inside the table.
    const int16_t count = definition->number_of_sounds;
    return count < 0                                       ? 0
        : count > MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION ? MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION
                                                           : count;
}

} // namespace

definition_globals sound_list_definitions = {"sound list", make_tag("soli"), 1, MAXIMUM_SOUND_LIST_DEFINITIONS_PER_MAP,
    SOUND_LIST_DEFINITION_SIZE, sound_list_definition_dependencies, postprocess_sound_list_definition, nullptr,
    &default_sound_list_definition, sound_list_definition_bs_data, DEFINITION_GLOBALS_VERSION_CODE};

void sound_list_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<sound_list_definition *>(data);
    for (int16_t i = 0; i < sounds_in_use(definition); i++) {
        report(SOUND_GROUP_TAG, definition->sounds[i].sound, &definition->sounds[i].index, 0);
    }
}

bool postprocess_sound_list_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<sound_list_definition *>(data);
    for (int16_t i = 0; i < sounds_in_use(definition); i++) {
        sound_list_entry &entry = definition->sounds[i];
        // An entry without a tag, or one met while the sound kind has no count, gets NONE and the
        // list still loads.
        entry.index = entry.sound == tag(NONE) || sound_definitions.count == NONE
            ? int16_t(NONE)
            : try_definition_tag_to_index(&sound_definitions, entry.sound, true, false);
    }
    return true;
}

// The position is asserted before the list is looked at, so a bad one is reported even for the
// NONE list. A position inside the table but past the list's count, such as 4 in a list of four,
// quietly gives NONE.
int16_t get_sound_list_sound_index(int16_t sound_list_index, int16_t sound_index)
{
    if (!vassert_true(sound_index >= 0 && sound_index < MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION,
            "sound_index>=0 && sound_index<MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION")) {
        return NONE;
    }
    if (sound_list_index == NONE) return NONE;
    const auto *definition = static_cast<const sound_list_definition *>(
        try_and_get_definition(&sound_list_definitions, sound_list_index));
    if (!definition || sound_index >= sounds_in_use(definition)) return NONE;
    return definition->sounds[sound_index].index;
}

const sound_list_definition *get_default_sound_list_definition()
{
    return &default_sound_list_definition;
}

const sound_list_entry *get_default_sound_list_entry()
{
    return &default_sound_list_entry;
}

uint32_t get_sound_list_definition_tag_header_user_data()
{
    return uint32_t(NONE);
}

} // namespace vesk
