// model_effects.h: model effects: a placed model turned, faded, scaled or cross-fades to another permutation over
// ticks, started by map actions and destroyed scenery and told back to the action at completion.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_ACTIVE_MODEL_EFFECTS_PER_MAP = 16;
inline constexpr int16_t INFINITE_DURATION = -1;
inline constexpr int32_t NO_PERMUTATION_CHANGE = -1;
inline constexpr int MAXIMUM_NUMBER_OF_MODEL_EFFECT_PROJECTILE_GROUPS = 4;

enum : uint16_t {
    _fade_model_in_flag = 1,
    _fade_model_out_flag = 2,
    _delete_model_on_completion_flag = 4,
    _scale_model_flag = 8,
    _create_projectile_flag = 16,
    _permutation_change_only_flag = 32,
    NUMBER_OF_MODEL_EFFECT_BITS = 6,
};

struct new_model_effect_data {
    uint16_t flags;
    int16_t duration; // ticks; a negative one is refused
    angle delta_yaw, delta_pitch;
    int32_t new_permutation; // NONE: no change
    int32_t set_permutation; // NONE: keep the model's
    int32_t material_fading_index;
    fixed_fraction material_final_transparency;
    int16_t initial_scale, final_scale; // 512 as one
    world_point3d projectile_origin;
    file_tag projectile_type_to_create;
};

// The model is held by index and identifier, so that an effect whose model went away lets its slot alone.
struct model_effect_data {
    int16_t identifier;
    int16_t model_index;
    int32_t map_action_identifier;
    int16_t ticks;
    uint16_t flags;
    int16_t duration;
    angle delta_yaw, delta_pitch;
    int16_t new_permutation;
    int16_t material_fading_index;
    fixed_fraction material_initial_transparency, material_final_transparency;
    int16_t initial_scale, final_scale;
    int16_t model_identifier;
};
static_assert(sizeof(model_effect_data) == 32);

extern datum_globals model_effect_data_globals;

void initialize_model_effects();
void initialize_model_effects_for_new_map();
void dispose_model_effects_from_old_map();
void update_model_effects();

// True when an effect was made; a permutation change folded into a running effect makes none.
bool new_model_effect(int16_t model_index, int32_t map_action_identifier, const new_model_effect_data *data);
model_effect_data *get_model_effect(int16_t effect_index);

} // namespace vesk
