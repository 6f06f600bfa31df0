// map_actions.h: the map-action engine.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;
struct command_header;

void initialize_map_actions();

void initialize_map_actions_for_new_map();
void dispose_map_actions_from_old_map();
void update_map_actions();
void initialize_sniffing_for_new_map();
void dispose_sniffing_from_old_map();
bool handle_command_sniffing(command_header *command);
void handle_action_sniffing(action_data *action);
// Once per game tick while map actions drive the camera.
void handle_observer_movement_actions();
// 0 on, 1 off, 2 toggle.
void set_map_action_debug_status(int16_t status);

// The map's actions from the mesh data block: count actions and a parameter buffer of buffer_size bytes at data,
// of which available bytes lie inside the block; false when the data is invalid, which fails the map load.
bool import_map_actions(int32_t count, int32_t buffer_size, const byte *data, int32_t available, boolean byte_swap);
void preload_map_action_tags();

// The action of an identifier, NONE for none; and the outcome reported for it by the world.
int16_t action_identifier_to_action_index(int32_t action_identifier);
void set_map_action_success(int16_t action_index);
void set_map_action_error(int16_t action_index);

// ---- the action records and their typed parameters

inline constexpr int16_t MAXIMUM_MAP_ACTIONS_PER_MAP = 1024;
inline constexpr int32_t PARAMETER_ALIGNMENT = 4;

enum : int16_t {
    _parameter_flag,
    _parameter_character,
    _parameter_monster_identifier,
    _parameter_action_identifier,
    _parameter_angle,
    _parameter_integer,
    _parameter_world_distance,
    _parameter_field_name,
    _parameter_fixed,
};

// A parameter: this header, then count elements of its type, filled up to a multiple of 4 bytes.
struct map_action_parameter_header {
    int16_t type;
    int16_t count;
    tag field_name;
};
static_assert(sizeof(map_action_parameter_header) == 8);

// A new action (a copy of the parent's when parent_action_index is not NONE), NONE when the table is full.
int16_t new_map_action(int16_t parent_action_index);
void delete_map_action(int16_t action_index);
// One past the highest slot of a live action.
int16_t get_map_action_count();
// NONE for a free slot.
tag get_map_action_tag(int16_t action_index);
void set_map_action_tag(int16_t action_index, tag action_tag);
int16_t get_map_action_parameter_count(int16_t action_index);
// The header of an action's own parameter, its elements right behind it; null past the action's parameters.
const map_action_parameter_header *get_map_action_parameter_header(int16_t action_index, int16_t parameter_index);
// Replaces the action's own parameters of that name and type by one holding count elements from data.
bool set_unique_map_action_parameter(int16_t action_index, tag field_name, int16_t type, int16_t count,
    const void *data);

// Test seams: compiled in for the tests, until actions read their results themselves.
enum : int8_t { _map_action_result_none, _map_action_result_success, _map_action_result_error };
// What the world last reported for an action; for tests until actions read it themselves.
int8_t get_map_action_result(int16_t action_index);

} // namespace vesk
