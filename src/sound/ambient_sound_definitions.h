// ambient_sound_definitions.h: ambient sound definitions ('amso'): a looping background sound and occasional random
// sounds around a position.
#pragma once

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_AMBIENT_SOUND_DEFINITIONS_PER_MAP = 64;
inline constexpr int16_t AMBIENT_SOUND_DEFINITION_SIZE = 64;
inline constexpr int MAXIMUM_NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS = 6;

enum : int16_t {
    _ambient_sound_background_sound,
    _ambient_sound_random_sound,
    NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS
};
enum : uint32_t {
    _ambient_sound_has_infinite_radius_flag = 1,
    _ambient_sound_has_no_position_flag = 2,
};

// Stored as version 1; a change of layout changes the version, the swap table below and the content writer.
struct ambient_sound_definition {
    uint32_t flags;
    int16_t inner_radius, outer_radius;
    int16_t period_lower_bound, period_delta;
    tag sound_tags[MAXIMUM_NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS];
    int16_t random_sound_radius;
    int16_t unused[5];
    int16_t sound_indexes[MAXIMUM_NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS]; // run time
    int16_t phase, period;                                                    // run time
};
static_assert(sizeof(ambient_sound_definition) == AMBIENT_SOUND_DEFINITION_SIZE);
inline constexpr byte_swap_code ambient_sound_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _2byte, _2byte, _begin_bs_array, MAXIMUM_NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS, _4byte, _end_bs_array, _2byte,
    10, _begin_bs_array, MAXIMUM_NUMBER_OF_AMBIENT_SOUND_DEFINITION_SOUNDS, _2byte, _end_bs_array, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(ambient_sound_definition_bs_data, sizeof(ambient_sound_definition)));

extern definition_globals ambient_sound_definitions;

bool postprocess_ambient_sound_definition(definition_globals *definitions, int16_t definition_index, int32_t tag_index,
    void *definition);
const ambient_sound_definition *get_default_ambient_sound_definition();
uint32_t get_ambient_sound_definition_tag_header_user_data();

// ---- ambient sounds as the world's reporters see them
// What an ambient sound reporter needs of an 'amso' definition: its index, its radii and its first sound's volume.
struct ambient_sound_parameters {
    int16_t index;
    world_distance inner_radius, outer_radius;
    short_fixed volume_lower_bound, volume_delta;
};
bool get_ambient_sound_parameters(tag subgroup, ambient_sound_parameters *parameters);
// What a reporter hands back for each source: its location, the ambient definition's index and its volume.
using report_ambient_sound_source_proc = void (*)(void *user_data, const world_location3d *location,
    int16_t ambient_sound_index, short_fixed volume);

} // namespace vesk
