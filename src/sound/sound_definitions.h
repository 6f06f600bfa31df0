// sound_definitions.h: sound definitions ('soun').
#pragma once

#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_SOUND_DEFINITIONS_PER_MAP = 1024;
inline constexpr int16_t SOUND_DEFINITION_SIZE = 64;

extern definition_globals sound_definitions;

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
