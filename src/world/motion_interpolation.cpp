// motion_interpolation.cpp: the game-speed-aware interpolation clock.

#include "world/motion_interpolation.h"

#include <algorithm>

namespace vesk {

// Least version: the interpolation clock is not built yet; the fraction last stored in the state answers, so a
// caller shows a fixed point of its interval (the start for a cleared state) and tests choose it.
float game_speed_aware_lerp_logic(lerp_logic_state *state, int32_t current_interval_identifier, float)
{
    state->state_identifier = current_interval_identifier;
    return std::clamp(state->lerp_fraction, 0.0f, 1.0f);
}

} // namespace vesk
