// wind.cpp: the wind ('wind'): a velocity that drifts toward a randomly chosen target, advanced once per game tick.
// Projectiles read it when they are made, so it is simulation state: every draw is vesk_random.

#include "world/wind.h"

#include <algorithm>

#include "foundation/errors.h"
#include "world/random.h"

namespace vesk {

namespace {

// Keeps at most one wind for the current map and moves its velocity a step closer to a target on
// each update. The running state, that is countdown, target and velocity, lives inside the loaded
// definition record, and wind.local_wind points to it. initialize_wind_for_new_map loads the
// record and makes the first draws, update_wind advances it, and dispose_wind_from_old_map drops
// the pointer before the record goes. A null pointer means a map without wind: updates do nothing
// and get_wind_velocity returns null, which callers must check.
wind_definition make_default_wind_definition()
{
    wind_definition definition = {};
    // Gives 60 to 209 ticks between targets, as the draw never quite reaches the full delta.
    definition.time_between_adjustments_lower_bound = 60;
    definition.time_between_adjustments_delta = 150;
    definition.maximum_adjustment_per_tick = 8192;
    // With 65536 to the unit, i and j range from -10.0 to just under 10.0, k stays 0, and the step
    // above is 0.125 per tick.
    definition.velocity_lower_bound = {-655360, -655360, 0};
    definition.velocity_delta = {1310720, 1310720, 0};
    return definition;
}

const wind_definition default_wind_definition = make_default_wind_definition();

struct wind_globals {
    wind_definition *local_wind;
};

wind_globals wind;

// A delta of 0 or less draws nothing, so the game's random sequence is not advanced for it.
int32_t random_interval(const wind_definition *definition)
{
    int32_t delta = definition->time_between_adjustments_delta;
    int32_t extra = delta > 0 ? int32_t((int64_t(delta) * vesk_random()) >> 16) : 0;
    return definition->time_between_adjustments_lower_bound + extra;
}

// Targets are multiples of 1/256. The product is taken in 64 bits: above a delta of 128.0 a 32-bit one wraps.
fixed random_target_component(fixed lower_bound, fixed delta)
{
    int32_t d = delta >> 8, b = lower_bound >> 8;
    // By default i has d = 5120 and b = -2560, so a draw of 32768 adds 2560 and the target is 0. A
    // component with no delta makes no draw.
    int32_t offset = d > 0 ? int32_t((int64_t(d) * vesk_random()) >> 16) : 0;
    // Shifted as unsigned because the sum may be negative.
    return fixed(uint32_t(b + offset) << 8);
}

void set_target_wind_velocity(wind_definition *definition)
{
    definition->target_wind.i = random_target_component(definition->velocity_lower_bound.i,
        definition->velocity_delta.i);
    definition->target_wind.j = random_target_component(definition->velocity_lower_bound.j,
        definition->velocity_delta.j);
    definition->target_wind.k = random_target_component(definition->velocity_lower_bound.k,
        definition->velocity_delta.k);
}

fixed approach(fixed velocity, fixed target, fixed step)
{
    // The step must not be negative. Clamping to the target prevents overshoot: from 0 toward
    // 20000 by 8192 the values are 8192, 16384, 20000.
    if (target < velocity) return std::max<fixed>(target, velocity - step);
    if (target > velocity) return std::min<fixed>(target, velocity + step);
    return velocity;
}

} // namespace

definition_globals wind_definitions = {"wind", WIND_DEFINITION_GROUP_TAG, WIND_DEFINITION_VERSION_NUMBER,
    MAXIMUM_WIND_DEFINITIONS_PER_MAP, WIND_DEFINITION_SIZE, nullptr, nullptr, nullptr, &default_wind_definition,
    wind_definition_byte_swapping_data, DEFINITION_GLOBALS_VERSION_CODE};

void initialize_wind()
{
    // A repeated call keeps the existing table.
    if (!wind_definitions.definitions) initialize_definitions(&wind_definitions);
    wind.local_wind = nullptr;
}

bool initialize_wind_for_new_map(tag wind_tag)
{
    wind.local_wind = nullptr;
    if (wind_tag == tag(NONE) || wind_tag == 0) return false;
    initialize_definitions_for_new_map(&wind_definitions);
    int16_t wind_index = try_definition_tag_to_index(&wind_definitions, wind_tag, false, false);
    if (wind_index == NONE) {
        error_message(_error_data_missing, __FILE__, __LINE__, "wind definition missing.");
        // Released here because local_wind is still null, and dispose_wind_from_old_map would
        // return without doing it.
        dispose_definitions_from_old_map(&wind_definitions);
        return false;
    }
    vesk_assert(wind_index==0);
    auto *definition = static_cast<wind_definition *>(try_and_get_definition(&wind_definitions, wind_index));
    if (!definition) return false;
    wind.local_wind = definition;
    // The interval is drawn before the target, here as in update_wind; swapping them would change
    // every later random value.
    definition->ticks_until_wind_changes = random_interval(definition);
    set_target_wind_velocity(definition);
    // The map opens with the wind already at its target instead of building up from the stored
    // velocity.
    definition->velocity = definition->target_wind;
    return true;
}

void dispose_wind_from_old_map()
{
    if (!wind.local_wind) return;
    wind.local_wind = nullptr;
    dispose_definitions_from_old_map(&wind_definitions);
}

void update_wind()
{
    wind_definition *definition = wind.local_wind;
    if (!definition) return;
    // An interval of 60 picks a new target on the 60th update, and that same update already steps
    // toward it.
    if (--definition->ticks_until_wind_changes <= 0) {
        definition->ticks_until_wind_changes = random_interval(definition);
        set_target_wind_velocity(definition);
    }
    fixed step = definition->maximum_adjustment_per_tick;
    definition->velocity.i = approach(definition->velocity.i, definition->target_wind.i, step);
    definition->velocity.j = approach(definition->velocity.j, definition->target_wind.j, step);
    definition->velocity.k = approach(definition->velocity.k, definition->target_wind.k, step);
}

const fixed_vector3d *get_wind_velocity()
{
    return wind.local_wind ? &wind.local_wind->velocity : nullptr;
}

const wind_definition *get_default_wind_definition()
{
    return &default_wind_definition;
}

int32_t get_wind_definition_tag_header_user_data(const wind_definition *)
{
    return NONE;
}

} // namespace vesk
