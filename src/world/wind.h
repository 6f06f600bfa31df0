// wind.h: the wind ('wind'): a velocity that drifts toward a randomly chosen target, advanced once per game tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "world/world.h"

namespace vesk {

// Version 1. A change of the record changes the version, the code table and the 'wind' writer of tools/content.
inline constexpr tag WIND_DEFINITION_GROUP_TAG = WIND_GROUP_TAG;
inline constexpr int32_t WIND_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_WIND_DEFINITIONS_PER_MAP = 1;
inline constexpr int16_t WIND_DEFINITION_SIZE = 128;
inline constexpr uint32_t NUMBER_OF_WIND_DEFINITION_FLAGS = 0;

struct wind_definition {
    uint32_t flags;
    int32_t time_between_adjustments_lower_bound;
    int32_t time_between_adjustments_delta;
    fixed maximum_adjustment_per_tick;
    fixed_vector3d velocity_lower_bound;
    fixed_vector3d velocity_delta;
    // Run time, not swapped.
    int32_t ticks_until_wind_changes;
    fixed_vector3d velocity;
    fixed_vector3d target_wind;
    int16_t unused[30];
};
static_assert(sizeof(wind_definition) == WIND_DEFINITION_SIZE);
static_assert(offsetof(wind_definition, ticks_until_wind_changes) == 40);
inline constexpr byte_swap_code wind_definition_byte_swapping_data[] = {_begin_bs_array, 1, _begin_bs_array, 10, _4byte,
    _end_bs_array, 4, 24, 60, _end_bs_array};
static_assert(byte_swap_codes_measure(wind_definition_byte_swapping_data, sizeof(wind_definition)));

extern definition_globals wind_definitions;

void initialize_wind();
// False, doing nothing, for a map without a wind (tag NONE or 0) or one whose wind is missing.
bool initialize_wind_for_new_map(tag wind_tag);
void dispose_wind_from_old_map();
void update_wind();

// The current wind, or null when the map has none.
const fixed_vector3d *get_wind_velocity();

const wind_definition *get_default_wind_definition();
int32_t get_wind_definition_tag_header_user_data(const wind_definition *definition);

} // namespace vesk
