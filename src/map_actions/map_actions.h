// map_actions.h: the map-action engine: the action records, the one buffer of their typed parameters, its stored
// form inside the mesh data block, and the lookup procedures read their settings through.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/upcalls.h"
#include "world/world.h"

namespace vesk {

struct action_data;
struct command_header;

// ---- life cycle

void initialize_map_actions();
void initialize_map_actions_for_new_map();
// Callable when nothing is loaded and twice in a row: the mesh's disposal and the shell's both call it.
void dispose_map_actions_from_old_map();
void update_map_actions();
void initialize_sniffing_for_new_map();
void dispose_sniffing_from_old_map();
bool handle_command_sniffing(command_header *command);
void handle_action_sniffing(action_data *action);
// Once per game tick while map actions drive the camera.
void handle_observer_movement_actions();
enum : int16_t { _map_action_debug_on, _map_action_debug_off, _map_action_debug_toggle };
void set_map_action_debug_status(int16_t status);
// Whether a map's parameter buffer exists (between the new-map set-up and the disposal).
bool map_actions_initialized();

// ---- the action records

inline constexpr int16_t MAXIMUM_MAP_ACTIONS_PER_MAP = 1024;
inline constexpr int32_t MAP_ACTION_SIZE = 64;
inline constexpr int32_t MAP_ACTION_PARAMETER_HEADER_SIZE = 8;
inline constexpr int32_t MAXIMUM_MAP_ACTION_PARAMETERS_SIZE = 1200;
inline constexpr int32_t PARAMETER_BUFFER_SIZE = 98304;
inline constexpr int32_t PARAMETER_ALIGNMENT = 4;
inline constexpr int32_t MAXIMUM_MAP_ACTION_NAME_LENGTH = 31;
inline constexpr int16_t MAXIMUM_MAP_ACTION_VISUAL_INDENT = 5;
inline constexpr int32_t MAXIMUM_TRIGGER_STACK_SIZE = 4;

using action_tag = tag;
using field_tag = tag;

// Bits 0 to 4 are authored, 5 to 8 the run-time state an action carries (stored too).
enum : uint32_t {
    _map_action_initially_active_bit,
    _map_action_activates_only_once_bit,
    _map_action_no_initial_delay_bit,
    _map_action_only_initial_delay_bit,
    _map_action_deleted_on_deactivation_bit,
    _map_action_is_active_bit,
    _map_action_succeeded_bit,
    _map_action_has_been_activated_bit,
    _map_action_was_just_activated_bit,
    NUMBER_OF_MAP_ACTION_FLAGS,

    _map_action_initially_active_flag = 1u << _map_action_initially_active_bit,
    _map_action_activates_only_once_flag = 1u << _map_action_activates_only_once_bit,
    _map_action_no_initial_delay_flag = 1u << _map_action_no_initial_delay_bit,
    _map_action_only_initial_delay_flag = 1u << _map_action_only_initial_delay_bit,
    _map_action_deleted_on_deactivation_flag = 1u << _map_action_deleted_on_deactivation_bit,
    _map_action_is_active_flag = 1u << _map_action_is_active_bit,
    _map_action_succeeded_flag = 1u << _map_action_succeeded_bit,
    _map_action_has_been_activated_flag = 1u << _map_action_has_been_activated_bit,
    _map_action_was_just_activated_flag = 1u << _map_action_was_just_activated_bit,
    _map_action_runtime_flags = _map_action_is_active_flag | _map_action_succeeded_flag
        | _map_action_has_been_activated_flag | _map_action_was_just_activated_flag,
};
static_assert(_map_action_runtime_flags == 480);

enum : int16_t {
    _map_action_deactivates_on_trigger,
    _map_action_deactivates_on_execution,
    _map_action_deactivates_on_successful_execution,
    _map_action_deactivates_never,
    _map_action_deactivates_on_failed_execution,
    NUMBER_OF_MAP_ACTION_DEACTIVATION_MODES
};

// The record in memory is the stored record (big-endian there). Changing it changes the stored form of every map:
// its size check and map_action_byte_swap_data below go with it.
struct map_action {
    int16_t identifier; // 0: a free slot
    int16_t deactivation_mode;
    action_tag tag; // NONE: no procedure
    uint32_t flags;
    int32_t trigger_time_lower_bound;
    int32_t trigger_time_delta;
    int16_t parameter_count;
    int16_t parameters_size;
    int32_t parameters_offset; // from the start of the parameter buffer
    int16_t visual_indent;     // for editors; the engine never reads it
    int16_t unused[15];
    int32_t trigger_time;
};
static_assert(sizeof(map_action) == MAP_ACTION_SIZE);
inline constexpr byte_swap_code map_action_byte_swap_data[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _4byte, _4byte, _2byte, _2byte, _4byte, _2byte, 30, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(map_action_byte_swap_data, MAP_ACTION_SIZE));

extern datum_globals map_actions;

// ---- parameters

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
    _parameter_projectile_group_tag,
    _parameter_string_list_tag,
    _parameter_sound_tag,
    _parameter_projectile_tag,
    _parameter_world_point2d,
    _parameter_world_rectangle2d,
    _parameter_object_identifier,
    _parameter_model_identifier,
    _parameter_sound_source_identifier,
    _parameter_world_point3d,
    _parameter_local_projectile_group_identifier,
    _parameter_model_animation_identifier,
    NUMBER_OF_MAP_ACTION_PARAMETER_TYPES
};

// A parameter: this header, then count elements of its type, filled with zeros up to a multiple of 4 bytes. Stored
// big-endian with map_action_parameter_header_byte_swap_data; its elements with their type's table.
struct map_action_parameter_header {
    int16_t type;
    int16_t count;
    field_tag field_name;
};
static_assert(sizeof(map_action_parameter_header) == MAP_ACTION_PARAMETER_HEADER_SIZE);
inline constexpr byte_swap_code map_action_parameter_header_byte_swap_data[] = {_begin_bs_array, 1, _2byte, _2byte,
    _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(map_action_parameter_header_byte_swap_data, MAP_ACTION_PARAMETER_HEADER_SIZE));

struct parameter_definition {
    int16_t size; // of one element, stored
    const byte_swap_code *byte_swap_data;
};
// The type's row; null (with a soft assertion) for a type outside the table.
const parameter_definition *get_parameter_definition(int16_t type);

// A handle on one parameter: a copy of its header taken when filled, and where it is. It stays valid across moves
// of the buffer; deleting a parameter shifts the positions of those after it in the same action.
struct map_action_parameter {
    field_tag field_name;
    int16_t type;
    int16_t count;
    int16_t action_index;
    int16_t parameter_index;
};

// ---- the stored form (the mesh loader calls these)

// count records then parameters, buffer_size bytes in all at data, of which available bytes lie inside the block;
// false (with "Data Corrupted" reported) when the block is damaged, and then nothing stays imported.
bool import_map_actions(int32_t count, int32_t buffer_size, const byte *data, int32_t available, boolean byte_swap);
// Tag-valued elements become definition indexes.
void preload_map_action_tags();
// A newly allocated block of the stored form (the caller frees it), null when it cannot be allocated; compacts the
// table first.
byte *export_map_actions(int32_t *map_action_count, int32_t *map_action_buffer_size);
void offset_map_actions(world_distance dx, world_distance dy);
int32_t get_map_action_parameter_buffer_size();
// The buffer's used part starts here; null when no map holds the engine.
const byte *get_map_action_parameter_buffer();

// ---- actions

// A new action (a copy of the parent's when parent_action_index is not NONE), NONE when the table is full.
int16_t new_map_action(int16_t parent_action_index);
void delete_map_action(int16_t action_index);
// The lowest slot of a live action with that identifier, NONE for none.
int16_t action_identifier_to_action_index(int32_t action_identifier);
map_action *get_map_action_by_identifier(int32_t action_identifier);
// The record of a live action; null (with a soft assertion) for a free slot.
map_action *get_map_action(int16_t action_index);
// One past the highest slot of a live action.
int16_t get_map_action_count();
action_tag get_map_action_tag(int16_t action_index);
void set_map_action_tag(int16_t action_index, action_tag tag);
int16_t get_map_action_identifier(int16_t action_index);
void set_map_action_trigger_time(int16_t action_index, int32_t trigger_time_lower_bound, int32_t trigger_time_delta);
void set_map_action_name(int16_t action_index, const char *name);
// The action's own name, "<unnamed action>" without one; valid until the next call.
const char *get_map_action_name(int16_t action_index);
int16_t get_map_action_parameter_count(int16_t action_index);
// Bumped by every change of a parameter and by creating or deleting an action.
int32_t get_map_actions_state();

// ---- activation and triggering (NONE is ignored by each)

void activate_map_action(int16_t action_index);
void deactivate_map_action(int16_t action_index);
// The procedure's result flags with the executed flag; 0 when the trigger was refused or inhibited.
uint32_t trigger_map_action(int16_t action_index);
// The outcome reported for an action: by the update, by units finishing its order, by model effects.
void set_map_action_success(int16_t action_index);
void set_map_action_failure(int16_t action_index);
void set_map_action_error(int16_t action_index);
// Drops the action's run-time parameters and state and starts it again as at the map's start.
void reboot_map_action(int16_t action_index);
// For an action made during play: activated now when the map's initial activation has already passed.
void belated_initial_activation(int16_t action_index);

enum : uint32_t {
    _map_action_proc_executed_bit,
    _map_action_proc_succeeded_bit,
    _map_action_proc_deactivate_bit,
    NUMBER_OF_MAP_ACTION_PROC_RESULT_FLAGS,

    _map_action_proc_executed_flag = 1u << _map_action_proc_executed_bit,
    _map_action_proc_succeeded_flag = 1u << _map_action_proc_succeeded_bit,
    _map_action_proc_deactivate_flag = 1u << _map_action_proc_deactivate_bit,
};

inline constexpr int32_t MAP_ACTION_FREQUENCY_BITS = 5;
inline constexpr int32_t MAP_ACTION_FREQUENCY = 1 << MAP_ACTION_FREQUENCY_BITS;
inline constexpr int32_t MAP_ACTION_FREQUENCY_MASK = MAP_ACTION_FREQUENCY - 1;

using action_proc_pointer = uint32_t (*)(int16_t action_index);
enum : uint16_t {
    _map_action_proc_local_bit,
    _map_action_proc_local_flag = 1u << _map_action_proc_local_bit,
};
struct registered_map_action_proc {
    action_tag tag;
    action_proc_pointer action_proc;
    const char *proc_function_str;
    int16_t implemented_after_gameplay_version; // the procedure exists only in versions above this; 0 for all
    uint16_t flags;
};
inline constexpr int32_t NUMBER_OF_REGISTERED_MAP_ACTION_PROCS = 62;
// Sorts the procedure table by tag; once, at program start.
void initialize_action_procs();
// The row of the procedure for a tag in the current gameplay version, null for none.
const registered_map_action_proc *action_tag_to_action_proc(action_tag tag);
// Diagnostics of an action (NONE: of the engine). Debug lines are written while debugging is on or the action
// has a "debg" flag; error lines always.
void map_action_debug(int16_t action_index, const char *format, ...) __attribute__((format(printf, 2, 3)));
void map_action_error(int16_t action_index, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---- parameter operations

int16_t build_map_action_parameter(map_action_parameter *parameter, int16_t action_index, int16_t parameter_index);
// The header of an action's own parameter, its elements right behind it; null past the action's parameters.
map_action_parameter_header *get_map_action_parameter_header(int16_t action_index, int16_t parameter_index);
// The first element; null for a stale handle.
void *extract_parameter_array_address(const map_action_parameter *parameter);
int32_t get_parameter_size(int16_t type, int32_t count, boolean align);
bool new_map_action_parameter(map_action_parameter *parameter, int16_t action_index, field_tag field_name,
    int16_t type);
// new_data may not point into the parameter buffer: the resize can move what it points to.
bool set_map_action_parameter(map_action_parameter *parameter, int16_t new_count, const void *new_data);
bool append_to_map_action_parameter(map_action_parameter *parameter, int16_t appended_count, const void *new_data);
void delete_map_action_parameter(map_action_parameter *parameter);
bool copy_map_action_parameter(const map_action_parameter *source, map_action_parameter *destination);
// Replaces every own parameter of that name and type by one holding count elements from data.
bool set_unique_map_action_parameter(int16_t action_index, field_tag field_name, int16_t type, int16_t count,
    const void *data);
void set_map_action_parameter_type(map_action_parameter *parameter, int16_t type);
void set_map_action_parameter_field_name(map_action_parameter *parameter, field_tag field_name);
bool adjust_map_action_parameters_size(int16_t action_index, int32_t new_parameters_size);
// new_count NONE removes the parameter.
bool adjust_map_action_parameter_size(int16_t action_index, int16_t parameter_index, int32_t new_count);

// ---- lookup

enum : uint32_t {
    _dont_resolve_links_bit,
    _return_empty_arrays_bit,
    _only_return_one_element_arrays_bit,
    NUMBER_OF_FIND_MAP_ACTION_PARAMETER_FLAGS,

    _dont_resolve_links_flag = 1u << _dont_resolve_links_bit,
    _return_empty_arrays_flag = 1u << _return_empty_arrays_bit,
    _only_return_one_element_arrays_flag = 1u << _only_return_one_element_arrays_bit,
};

inline constexpr int16_t MAXIMUM_FIND_MAP_ACTION_PARAMETER_STACK_SIZE = 64;
inline constexpr field_tag LINK_FIELD_NAME = make_tag("link");
inline constexpr field_tag NAME_FIELD_NAME = make_tag("name");

struct find_map_action_parameter_stack_entry {
    int16_t action_index;
    int16_t parameter_index;
};

struct find_map_action_parameter_state {
    uint32_t flags;
    field_tag field_name_filter; // NONE: any
    int16_t type_filter;         // NONE: any
    int16_t stack_index;
    int16_t stack_size;
    find_map_action_parameter_stack_entry stack[MAXIMUM_FIND_MAP_ACTION_PARAMETER_STACK_SIZE];
};

void new_find_map_action_parameter_state(find_map_action_parameter_state *state, int16_t action_index, uint32_t flags,
    field_tag field_name_filter, int16_t type_filter);
bool find_next_map_action_parameter(find_map_action_parameter_state *state, map_action_parameter *result);
// The first match in search order, through the cache; result may be null.
bool get_map_action_parameter(map_action_parameter *result, int16_t action_index, uint32_t flags, field_tag field_name,
    int16_t type);
int32_t get_combined_map_action_parameter(int16_t action_index, field_tag field_name, int16_t type, void *data,
    int32_t maximum_count);
bool get_indexed_byte_parameter(int16_t action_index, field_tag field_name, int16_t type, byte *result, int32_t index);
bool get_indexed_short_integer_parameter(int16_t action_index, field_tag field_name, int16_t type,
    int16_t *short_integer, int32_t index);
bool get_indexed_long_integer_parameter(int16_t action_index, field_tag field_name, int16_t type, int32_t *long_integer,
    int32_t index);
bool get_indexed_world_point2d_parameter(int16_t action_index, field_tag field_name, world_point2d *point,
    int32_t index);
bool get_indexed_world_rectangle2d_parameter(int16_t action_index, field_tag field_name, world_rectangle2d *rectangle,
    int32_t index);
bool get_indexed_world_point3d_parameter(int16_t action_index, field_tag field_name, world_point3d *point,
    int32_t index);
bool get_indexed_color_parameter(int16_t action_index, field_tag field_name, rgb_color *color, int32_t index);
bool get_map_action_structure(int16_t action_index, field_tag field_name, int32_t size, void *buffer);
using map_action_function = void (*)(int16_t action_index);
void call_function_with_action_identifiers(map_action_function function, const int16_t *action_identifiers,
    int32_t count);
bool call_functions_with_actions_in_parameter(map_action_function function, int16_t action_index, field_tag field_name);
bool test_actions_for_success(const int16_t *action_identifiers, int32_t count, boolean all);

} // namespace vesk
