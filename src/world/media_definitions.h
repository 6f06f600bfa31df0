// media_definitions.h: media definitions ('medi'): a map's water or lava, its splashes, reflections and surface
// effects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "graphics/shapes.h"
#include "world/world.h"

namespace vesk {

// Version 1. A change of the record changes MEDIA_DEFINITION_VERSION_NUMBER and the code table together, and the
// 'medi' writer of tools/content.
inline constexpr int32_t MEDIA_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_MEDIA_DEFINITIONS_PER_MAP = 2;
inline constexpr int16_t MEDIA_DEFINITION_SIZE = 256;

// The bit number and the mask are separate: bit 0 gives a flag count of 1 and a mask of 1u << 0,
// which is 1. Test flags with the mask.
enum : uint32_t {
    _media_does_not_reflect_bit,
    NUMBER_OF_MEDIA_DEFINITION_FLAGS,
    _media_does_not_reflect_flag = 1u << _media_does_not_reflect_bit,
};

// Seven purposes are named, 0 to 6, while the record keeps room for 16. Postprocessing resolves
// all 16 slots, but get_mesh_media_projectile_group_type accepts only the named ones.
enum : int16_t {
    _media_projectile_group_small_splash,
    _media_projectile_group_medium_splash,
    _media_projectile_group_large_splash,
    _media_projectile_group_bloody_splash,
    _media_projectile_group_floating_splash,
    _media_projectile_group_steam_splash,
    _media_projectile_group_disturbance,
    NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS,
    MAXIMUM_NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS = 16,
};

struct media_definition {
    uint32_t flags;
    file_tag collection_reference_tag;
    int16_t unused[8];
    file_tag projectile_group_tags[MAXIMUM_NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS];
    short_fixed reflection_tint_fraction;
    rgb_color reflection_tint_color;
    fixed_fraction surface_effect_density;
    file_tag surface_effect_local_projectile_group_tag;
    world_vector3d wobble_magnitude;
    world_vector3d wobble_phase_multiplier;
    int16_t effects_per_cell;
    int16_t time_between_building_effects;
    fixed_fraction reflection_transparency;
    int16_t unused2[48];
    // Run time, not swapped.
    int16_t surface_effect_local_projectile_group;
    // The type is resolved from the tag in postprocessing; the group in the field before it is the
    // instance made from this type when a map is loaded.
    int16_t surface_effect_local_projectile_group_type;
    int16_t collection_reference_index;
    // Entry i belongs to projectile_group_tags[i] and is NONE where that tag is NONE or did not
    // resolve.
    int16_t projectile_group_types[MAXIMUM_NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS];
};
static_assert(sizeof(media_definition) == MEDIA_DEFINITION_SIZE);
static_assert(offsetof(media_definition, surface_effect_local_projectile_group) == 218);

// The codes follow the fields in order: 88 bytes up to the last projectile group tag, 12 for tint
// and density, 4 for the effect tag, 18 for the wobble and the three values after it, then 96
// unused. That makes 218, and the run-time 6 and 32 bytes complete the 256.
inline constexpr byte_swap_code media_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, 16,
    _begin_bs_array, MAXIMUM_NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS, _4byte, _end_bs_array, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 96,
    6, 32, _end_bs_array};
static_assert(byte_swap_codes_measure(media_definition_byte_swapping_data, sizeof(media_definition)));

extern definition_globals media_definitions;

const media_definition *get_default_media_definition();
bool postprocess_media_definition(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);

} // namespace vesk
