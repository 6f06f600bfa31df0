// sound_lists.h: sound lists ('soli'): numbered lists of sounds, such as the announcer's.
#pragma once

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION = 30;
inline constexpr int16_t MAXIMUM_SOUND_LIST_DEFINITIONS_PER_MAP = 16;
inline constexpr int16_t SOUND_LIST_DEFINITION_SIZE = 256;

struct sound_list_entry {
    tag sound; // a 'soun' subgroup, or NONE
    int16_t unused;
    int16_t index; // run time: the resolved sound, or NONE
};
static_assert(sizeof(sound_list_entry) == 8);

// Stored as version 1; a change of layout changes the version, the swap table below and the content writer.
struct sound_list_definition {
    int16_t number_of_sounds;
    int16_t unused[7];
    sound_list_entry sounds[MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION];
};
static_assert(sizeof(sound_list_definition) == SOUND_LIST_DEFINITION_SIZE);
inline constexpr byte_swap_code sound_list_definition_bs_data[] = {_begin_bs_array, 1, _2byte, 14, _begin_bs_array,
    MAXIMUM_SOUNDS_PER_SOUND_LIST_DEFINITION, _4byte, 4, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(sound_list_definition_bs_data, sizeof(sound_list_definition)));

extern definition_globals sound_list_definitions;

void sound_list_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_sound_list_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *definition);
// The sound of entry sound_index of a list; NONE past the list's sounds or for the NONE list.
int16_t get_sound_list_sound_index(int16_t sound_list_index, int16_t sound_index);

const sound_list_definition *get_default_sound_list_definition();
const sound_list_entry *get_default_sound_list_entry();
uint32_t get_sound_list_definition_tag_header_user_data();

} // namespace vesk
