// motion_interpolation.h: the game-speed-aware interpolation clock. Presentation only.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct lerp_logic_state {
    int32_t state_identifier;
    float lerp_start;
    float lerp_fraction;
    uint32_t lerp_begin_time;
    uint32_t lerp_end_time;
    short_fixed speed;
    int16_t padding;
};

float game_speed_aware_lerp_logic(lerp_logic_state *state, int32_t current_interval_identifier,
    float current_interval_length_in_ticks);

} // namespace vesk
