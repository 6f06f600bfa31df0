// monster_commands.h: the bodies of the 22 command verbs, their builders, and the decoder every executor reads a
// command through.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "units/commands.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

// Every body below is stored big-endian behind the 8-byte header, records field by field by their tables, in the
// order the verb gives. A change of a record changes every film and the network protocol, and its verb's builder
// and decoder with it.

inline constexpr int32_t MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND = 126;
inline constexpr int32_t MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13 = 30; // gameplay 1300 and lower
inline constexpr int32_t MAXIMUM_POINTS_PER_SKETCH_COMMAND = 20;
inline constexpr int32_t MAXIMUM_CHAT_MESSAGE_LENGTH = 192;
inline constexpr int16_t MAXIMUM_PRESET_SELECTIONS = 16;
inline constexpr int16_t MAXIMUM_UNIT_ADJUSTMENT_COUNTS = 15;

// The elements of arrays.
inline constexpr byte_swap_code monster_identifier_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(monster_identifier_bs_data, sizeof(int16_t)));
inline constexpr byte_swap_code short_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(short_bs_data, sizeof(int16_t)));
inline constexpr byte_swap_code world_point2d_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(world_point2d_bs_data, sizeof(world_point2d)));

// Overhead-map coordinates, one byte each: never swapped.
struct sketch_point2d {
    uint8_t x, y;
};
static_assert(sizeof(sketch_point2d) == 2);
inline constexpr byte_swap_code sketch_point2d_bs_data[] = {_begin_bs_array, 1, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(sketch_point2d_bs_data, sizeof(sketch_point2d)));

// Verb 2: then the unit identifiers.
enum : int16_t {
    _command_general_stop,
    _command_general_scatter,
    _command_general_retreat,
    _command_general_special_ability,
    _command_general_guard,
    _command_general_taunt,
    _command_general_celebrate,
    NUMBER_OF_GENERAL_COMMAND_TYPES
};
extern const char *const general_command_names[NUMBER_OF_GENERAL_COMMAND_TYPES];
struct command_general_data {
    int16_t flags; // always 0
    int16_t type;
};
static_assert(sizeof(command_general_data) == 4);
inline constexpr byte_swap_code command_general_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_general_data_bs_data, sizeof(command_general_data)));

// Verb 3: then the unit identifiers and 0 to 4 waypoints.
enum : int16_t {
    _command_movement_loop_bit,
    _command_movement_loop_back_and_forth_bit,
    _command_movement_preserves_target_index_bit,
    _command_movement_formation_bit,
    _command_movement_final_facing_bit,
    _command_movement_run_bit,
    _command_movement_last_waypoint_is_centerpoint_bit,
    NUMBER_OF_COMMAND_MOVEMENT_FLAGS
};
struct command_movement_data {
    int16_t flags;
    int16_t formation_index; // 0 to 9
    angle final_facing;
    int16_t pad;
};
static_assert(sizeof(command_movement_data) == 8);
inline constexpr byte_swap_code command_movement_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, 2,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_movement_data_bs_data, sizeof(command_movement_data)));

// Verb 4: then the aggressor identifiers and the target identifiers.
enum : int16_t {
    _command_target_close_bit,
    _command_target_special_ability_bit,
    _command_target_dont_override_local_ai_bit,
    _command_target_attack_closest_bit,
    _command_target_dont_override_existing_target_bit,
    _command_target_use_command_bit,
    _command_target_player_initiated_bit,
    _command_target_attack_individual_bit,
    _command_target_use_closest_attack_bit,
    NUMBER_OF_COMMAND_TARGET_FLAGS
};
struct command_target_data {
    int16_t flags;
};
static_assert(sizeof(command_target_data) == 2);
inline constexpr byte_swap_code command_target_data_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_target_data_bs_data, sizeof(command_target_data)));

// Verb 5: then the aggressor identifiers.
enum : int16_t {
    _command_attack_location_special_ability_bit,
    _command_attack_location_ignore_model_collision_bit,
    _command_attack_location_from_map_action_bit,
    NUMBER_OF_COMMAND_ATTACK_LOCATION_FLAGS
};
struct command_attack_location_data {
    int16_t flags;
    int16_t pad;
    world_point3d point;
};
static_assert(sizeof(command_attack_location_data) == 16);
inline constexpr byte_swap_code command_attack_location_data_bs_data[] = {_begin_bs_array, 1, _2byte, 2, _4byte, _4byte,
    _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_attack_location_data_bs_data, sizeof(command_attack_location_data)));

// Verb 6: then the unit identifiers.
struct command_pick_up_data {
    int16_t flags; // always 0
    int16_t pad;
    int16_t object_index;
    int16_t object_identifier; // checked against the slot
};
static_assert(sizeof(command_pick_up_data) == 8);
inline constexpr byte_swap_code command_pick_up_data_bs_data[] = {_begin_bs_array, 1, _2byte, 2, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_pick_up_data_bs_data, sizeof(command_pick_up_data)));

// Verb 7: then the unit identifiers and the new name (17 characters at most and a zero byte).
struct command_rename_data {
    int16_t flags; // always 0
};
static_assert(sizeof(command_rename_data) == 2);
inline constexpr byte_swap_code command_rename_data_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_rename_data_bs_data, sizeof(command_rename_data)));

// Verb 8: then the unit identifiers.
struct command_rotation_data {
    int16_t flags; // always 0
    angle rotation_angle;
    world_point2d center;
};
static_assert(sizeof(command_rotation_data) == 12);
inline constexpr byte_swap_code command_rotation_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_rotation_data_bs_data, sizeof(command_rotation_data)));

// Verb 10: then the message (192 characters at most and a zero byte).
enum : int16_t { _command_chat_private_bit, NUMBER_OF_COMMAND_CHAT_FLAGS = 16 };
struct command_chat_data {
    int16_t flags;
};
static_assert(sizeof(command_chat_data) == 2);
inline constexpr byte_swap_code command_chat_data_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_chat_data_bs_data, sizeof(command_chat_data)));

// Verb 11: then the unit identifiers.
struct command_detach_data {
    int16_t flags; // always 0
    int16_t new_owner_player_index;
};
static_assert(sizeof(command_detach_data) == 4);
inline constexpr byte_swap_code command_detach_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_detach_data_bs_data, sizeof(command_detach_data)));

// Verb 12: then one unit count per tradable unit type, in the order of the unit-trading dialog.
struct command_unit_adjustment_data {
    int16_t flags; // always 0
};
static_assert(sizeof(command_unit_adjustment_data) == 2);
inline constexpr byte_swap_code command_unit_adjustment_data_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_unit_adjustment_data_bs_data, sizeof(command_unit_adjustment_data)));

// Verb 13: then 0 to 20 sketch points.
enum : int16_t { _command_sketch_start_bit, _command_sketch_erase_bit, NUMBER_OF_COMMAND_SKETCH_FLAGS = 16 };
struct command_sketch_data {
    int16_t flags;
};
static_assert(sizeof(command_sketch_data) == 2);
inline constexpr byte_swap_code command_sketch_data_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_sketch_data_bs_data, sizeof(command_sketch_data)));

// Verb 14.
struct command_ally_data {
    int16_t flags; // always 0
    int16_t pad;
    int16_t team0;
    int16_t team1;
};
static_assert(sizeof(command_ally_data) == 8);
inline constexpr byte_swap_code command_ally_data_bs_data[] = {_begin_bs_array, 1, _2byte, 2, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_ally_data_bs_data, sizeof(command_ally_data)));

// Verb 15: then the unit identifiers.
struct command_preset_selection_data {
    int16_t flags;        // always 0
    int16_t preset_index; // 0 to 15
};
static_assert(sizeof(command_preset_selection_data) == 4);
inline constexpr byte_swap_code command_preset_selection_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_preset_selection_data_bs_data, sizeof(command_preset_selection_data)));

// Verb 16: one formation definition as it is stored, nineteen 16-bit fields from the short line's row maximum to
// the circle's unit separation, then a word that is never swapped.
inline constexpr int32_t NUMBER_OF_FORMATION_DEFINITION_FIELDS = 19;
struct command_sync_formation_data {
    int16_t fields[NUMBER_OF_FORMATION_DEFINITION_FIELDS];
    int16_t unused;
};
static_assert(sizeof(command_sync_formation_data) == 40);
inline constexpr byte_swap_code command_sync_formation_data_bs_data[] = {_begin_bs_array, 1, _begin_bs_array,
    NUMBER_OF_FORMATION_DEFINITION_FIELDS, _2byte, _end_bs_array, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(command_sync_formation_data_bs_data, sizeof(command_sync_formation_data)));

// Verbs 17 to 20: then the unit identifiers.
struct command_inventory_data {
    int16_t type;   // the item's projectile type, NONE for none
    int16_t number; // where in the held objects the item is expected, NONE to holster
};
static_assert(sizeof(command_inventory_data) == 4);
inline constexpr byte_swap_code command_inventory_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_inventory_data_bs_data, sizeof(command_inventory_data)));

// Verb 21.
struct command_forced_endgame_data {
    int16_t forced_endgame_type; // _forced_endgame_none ...
    int16_t padding;             // 0
};
static_assert(sizeof(command_forced_endgame_data) == 4);
inline constexpr byte_swap_code command_forced_endgame_data_bs_data[] = {_begin_bs_array, 1, _2byte, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(command_forced_endgame_data_bs_data, sizeof(command_forced_endgame_data)));

// The flags each verb's record may carry.
inline constexpr int16_t _command_sync_flags = 0;
inline constexpr int16_t _command_general_flags = 0;
inline constexpr int16_t _command_movement_flags = 127;
inline constexpr int16_t _command_target_flags = 511;
inline constexpr int16_t _command_attack_location_flags = 7;
inline constexpr int16_t _command_pick_up_flags = 0;
inline constexpr int16_t _command_rename_flags = 0;
inline constexpr int16_t _command_rotation_flags = 0;
inline constexpr int16_t _command_chat_flags = int16_t(0xFFFF);
inline constexpr int16_t _command_detach_flags = 0;
inline constexpr int16_t _command_unit_adjustment_flags = 0;
inline constexpr int16_t _command_sketch_flags = int16_t(0xFFFF);
inline constexpr int16_t _command_ally_flags = 0;
inline constexpr int16_t _command_preset_selection_flags = 0;

// ---- builders
// A unit order names its units by slot; it travels by identifier. Internal command identifier NONE makes it a
// player's order, put on the outgoing queue; any other is a map-action script's, run at once under that identifier
// and never queued, sent or recorded, since every machine runs the same scripts.
void handle_general_command(int16_t internal_command_identifier, const command_general_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_movement_command(int16_t internal_command_identifier, const command_movement_data *command,
    int16_t monster_count, const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints);
void handle_target_command(int16_t internal_command_identifier, const command_target_data *command,
    int16_t aggressor_monster_count, const int16_t *aggressor_monster_indexes, int16_t target_monster_count,
    const int16_t *target_monster_indexes);
void handle_attack_location_command(int16_t internal_command_identifier, const command_attack_location_data *command,
    int16_t aggressor_monster_count, const int16_t *aggressor_monster_indexes);
void handle_pick_up_command(int16_t internal_command_identifier, const command_pick_up_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_rename_command(int16_t internal_command_identifier, const command_rename_data *command,
    int16_t monster_count, const int16_t *monster_indexes, const char *name);
void handle_rotation_command(int16_t internal_command_identifier, const command_rotation_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_detach_command(int16_t internal_command_identifier, const command_detach_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_inventory_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_inventory_drop_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
// The two below leave out units whose carried item may not be put away (it would have to be).
void handle_inventory_prev_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes);
void handle_inventory_next_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes);

void handle_ally_command(int16_t internal_command_identifier, const command_ally_data *command);
void handle_sync_formation_command(int16_t internal_command_identifier, const command_sync_formation_data *command);

void queue_sync_command();
command_header *build_sync_command(void *buffer);
command_header *build_null_command(void *buffer);
// A movement order as handle_movement_command sends it, encoded into buffer (MAXIMUM_COMMAND_SIZE bytes) and not
// queued: the form in which another machine's order arrives.
command_header *build_movement_command(void *buffer, const command_movement_data *command, int16_t monster_count,
    const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints);
command_header *build_drop_player_command(void *buffer, int16_t player_index);
void queue_chat_command(const command_chat_data *command, const char *message);
void queue_sketch_command(const command_sketch_data *command, int16_t point_count, const sketch_point2d *points);
void queue_unit_adjustment_command(const command_unit_adjustment_data *command, int16_t unit_count,
    const int16_t *unit_counts);
void queue_preset_selection_command(const command_preset_selection_data *command, int16_t identifier_count,
    const int16_t *monster_identifiers);
void handle_forced_endgame_command(int16_t forced_endgame_type);

// ---- the decoder of every verb
// One command read once, in place: its record, arrays and string point into it. Every count is checked before
// anything behind it is read: identifiers 0 to 126 (capped at 30 up to gameplay 1300, at 126 above), waypoints
// clamped to 4, sketch points 0 to 20, unit counts 0 to 15, presets 0 to 15, teams of an alliance 0 to 15.
struct decoded_command {
    command_header *header;
    void *record; // the verb's record; null for the verbs without one
    int16_t monster_count;
    int16_t *monster_identifiers;
    int16_t target_count; // verb 4's targets
    int16_t *target_identifiers;
    int16_t waypoint_count; // verb 3
    // Copied out: behind an odd number of identifiers the waypoints lie off their alignment.
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    int16_t point_count; // verb 13
    sketch_point2d *points;
    int16_t unit_count; // verb 12
    int16_t *unit_counts;
    char *string; // verb 7's name, verb 10's message
};
// False, with what failed logged, when the command does not hold what its verb says; nothing outside it is read.
bool decode_monster_command(command_header *command, decoded_command *decoded);

// A unit order after the preamble every unit-order executor begins with: decoded in place, its units turned into
// slots (units gone drop out) and filtered by who may command them.
struct monster_order {
    decoded_command decoded;
    int16_t monster_count;
    int16_t monster_indexes[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
};
// False when the command does not hold what its verb says (logged); the executor then does nothing more. The flags
// of the record are checked against flags_mask when flags_expression is given.
bool begin_monster_order(command_header *command, int16_t internal_command_identifier, const char *description,
    int16_t flags_mask, const char *flags_expression, monster_order *order);

// The executors of the unit orders, run by the dispatcher with NONE and by the builders at once for the scripts;
// the movement and rotation orders are in monster_movement_orders.
void execute_general_command(command_header *command, int16_t internal_command_identifier);
void execute_target_command(command_header *command, int16_t internal_command_identifier);
void execute_attack_location_command(command_header *command, int16_t internal_command_identifier);
void execute_pick_up_command(command_header *command, int16_t internal_command_identifier);
void execute_rename_command(command_header *command, int16_t internal_command_identifier);
void execute_detach_command(command_header *command, int16_t internal_command_identifier);
void execute_inventory_command(command_header *command, int16_t internal_command_identifier);
void execute_inventory_drop_command(command_header *command, int16_t internal_command_identifier);
void execute_inventory_prev_command(command_header *command, int16_t internal_command_identifier);
void execute_inventory_next_command(command_header *command, int16_t internal_command_identifier);
void execute_sync_formation_command(command_header *command);

// Test seams: compiled in for the tests, not used by the game.
// Hears each order an executor ran, after its preamble, with the identifier it ran under.
using executed_order_proc = void (*)(const decoded_command *order, int16_t internal_command_identifier);
void set_executed_order_proc(executed_order_proc procedure);

} // namespace vesk
