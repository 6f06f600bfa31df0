// model_animations.h: model animations ('anim'): a sequence of models shown in turn at one place, with a shadow
// map per frame; the placed models block units and projectiles, so the frames change only in the game tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct view_data;

// Version 1. A change of either record changes MODEL_ANIMATION_VERSION_NUMBER, its code table, the load checks of
// model_animations.cpp and the 'anim' writer of tools/content together.
inline constexpr int32_t MODEL_ANIMATION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_MODEL_ANIMATION_DEFINITIONS_PER_MAP = 8;
inline constexpr int16_t MODEL_ANIMATION_DEFINITION_SIZE = 1024;
inline constexpr int16_t MAXIMUM_FRAMES_PER_ANIMATION = 31;
inline constexpr int16_t MAXIMUM_MODEL_ANIMATIONS_PER_MAP = 32;

enum : uint32_t {
    _random_initial_frame_flag = 1,
    _animation_cycles_flag = 2,
    _animation_back_and_forth_flag = 4,
    _animation_initially_running_flag = 8,
};

struct model_animation_frame_definition {
    uint32_t flags; // none defined
    file_tag model_tag;
    int16_t model_type; // run time
    int16_t permutation_index;
    byte unused[4];
};
static_assert(sizeof(model_animation_frame_definition) == 16);

struct model_animation_definition {
    uint32_t flags;
    int16_t number_of_frames;
    int16_t ticks_per_frame; // a frame lasts one tick more
    model_animation_frame_definition frames[MAXIMUM_FRAMES_PER_ANIMATION];
    byte unused[444];
    int16_t shadow_map_width;
    int16_t shadow_map_height;
    int16_t shadow_bytes_per_row;
    int16_t pad;
    int16_t origin_offset_x, origin_offset_y;
    file_tag forward_sound_tag;
    file_tag backward_sound_tag;
    int16_t forward_sound_type; // run time
    int16_t backward_sound_type;
    byte unused2[40];
    int32_t shadow_maps_offset;
    int32_t shadow_maps_size;
    uint32_t shadow_maps; // the loaded maps live in model_animations.cpp
};
static_assert(sizeof(model_animation_definition) == MODEL_ANIMATION_DEFINITION_SIZE);
static_assert(offsetof(model_animation_definition, shadow_map_width) == 948);
static_assert(offsetof(model_animation_definition, forward_sound_type) == 968);
static_assert(offsetof(model_animation_definition, shadow_maps_offset) == 1012);
inline constexpr byte_swap_code model_animation_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte,
    _2byte, _begin_bs_array, MAXIMUM_FRAMES_PER_ANIMATION, _4byte, _4byte, 2, _2byte, 4, _end_bs_array, 444, _2byte,
    _2byte, _2byte, 2, _2byte, _2byte, _4byte, _4byte, 2, 2, 40, _4byte, _4byte, _4byte, _end_bs_array};
static_assert(
    byte_swap_codes_measure(model_animation_definition_byte_swapping_data, sizeof(model_animation_definition)));

enum : uint16_t {
    _private_animating_forward_flag = 1,
    _private_animating_back_and_forth_flag = 2,
    _private_animating_cycling_flag = 4,
};

enum : int16_t { _animation_stopped, _animation_running };

struct model_animation_data {
    int16_t identifier;
    uint16_t flags;
    int16_t type;
    int16_t state;
    world_location3d location; // only the position and pitch are used
    int16_t ticks_elapsed;
    int16_t current_frame_index;
    int16_t current_model_index;
};
static_assert(sizeof(model_animation_data) == 40);

struct new_model_animation_data {
    uint16_t flags; // not used
    int16_t type;
    world_location3d location;
};

extern definition_globals model_animation_definitions;
extern datum_globals model_animation_data_globals;

void initialize_model_animations();
void initialize_model_animations_for_new_map();
void dispose_model_animations_from_old_map();
void update_model_animations();

// The kind's hooks.
void model_animation_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_model_animation_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
int32_t get_model_animation_definition_tag_header_user_data(const model_animation_definition *definition);
model_animation_definition *get_model_animation_definition(int16_t index);
// The loaded shadow maps of a definition, frame after frame; null without any.
const byte *get_model_animation_shadow_maps(int16_t definition_index);

// The marker row.
void new_model_animation_palette_entry(marker_palette_entry *entry);
int16_t new_model_animation_from_marker(marker_data *marker);
void delete_model_animation(int16_t animation_index);

int16_t new_model_animation(const new_model_animation_data *data);
void jump_model_animation_to_frame(int16_t animation_index, int16_t frame_index);
void advance_model_animation(int16_t animation_index);
void start_model_animation(int16_t animation_index);
void play_model_animation_sound(int16_t animation_index, int16_t sound_index);
// Forgets a deleted model in the animations that show it as a frame.
void update_model_animations_for_deleted_model(int16_t model_index);

// Per frame, from the renderer's terrain map update: each animation's current shadow map.
void build_visible_animating_shadow_overlays(view_data *view);

// ---- look-ups

model_animation_data *get_model_animation(int16_t animation_index);
int16_t model_animation_identifier_to_model_animation_index(int16_t identifier);
int16_t model_animation_identifiers_to_model_animation_indexes(const int16_t *identifiers, int16_t *indexes,
    int16_t count);
int16_t get_model_animation_definition_index(tag subgroup);
int16_t get_model_animation_index_from_current_model_index(int16_t model_index);
// The frames of an animation's definition, 0 for no animation; its shown frame and model, NONE for none.
int16_t get_model_animation_frame_count(int16_t animation_index);
int16_t get_model_animation_current_frame(int16_t animation_index);
int16_t get_model_animation_current_model(int16_t animation_index);

} // namespace vesk
