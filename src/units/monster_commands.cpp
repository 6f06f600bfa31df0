// monster_commands.cpp: the builders of the 22 command verbs and the decoder every executor reads a command through.

#include "units/monster_commands.h"

#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "units/alliances.h"
#include "units/artifact_definitions.h"
#include "units/formations.h"
#include "units/monster_definitions.h"
#include "units/monster_movement_orders.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/units_private.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"

namespace vesk {

// Packs unit orders and player messages into byte commands and unpacks them again for execution. A
// builder caps and checks its input, writes the verb, the record and then the lists into a stack
// buffer, and ends by queueing the command for the peers or running its executor on the spot; an
// internal command identifier of NONE selects the queue. The decoder must read the parts in the
// order the builder wrote them, so the two change together. On the executing side
// begin_monster_order decodes, turns identifiers into slots, filters by ownership and tells the
// one registered listener.
const char *const general_command_names[NUMBER_OF_GENERAL_COMMAND_TYPES] = {"stop", "scatter", "retreat",
    "special ability", "stand ground", "taunt", "celebrate"};

struct monster_command_globals_data {
    // Null until a listener is set, since static storage starts zeroed; both places that call it
    // test for null first.
    executed_order_proc executed_order;
};

static monster_command_globals_data monster_command_globals;

// There is room for one listener: a second call replaces the first, and a null procedure turns the
// notice off.
void set_executed_order_proc(executed_order_proc procedure)
{
    monster_command_globals.executed_order = procedure;
}

// Up to 1300 an order carried at most 30 units: films of those versions must cut the same units.
static int16_t maximum_monster_identifiers_per_command()
{
    // Both the builders and the decoder take their limit from here, so a list is cut to the same
    // length when it is written and when it is read.
    return int16_t(gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                                : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13);
}

// Step 1 of every unit order: the count capped, then checked; an order of no units is built all the same.
static int16_t capped_monster_count(int16_t monster_count, const char *expression)
{
    // With a limit of 30, an order for 45 units keeps the first 30 of the caller's list and drops
    // the other 15 without a message. The cap comes before the check, so too many units is not an
    // error; what the check is left to catch is a count of zero or less. Its result is not used,
    // and the count is returned either way.
    int16_t maximum = maximum_monster_identifiers_per_command();
    if (monster_count > maximum) monster_count = maximum;
    command_check(monster_count > 0 && monster_count <= MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND, expression,
        "#%d units", (int)monster_count);
    return monster_count;
}

// Fails when a bit outside the mask is set: with mask 0x0003, flags 0x0005 leave 0x0004 and fail,
// while 0x0002 leaves nothing and passes. The cast to uint16_t stops sign extension, so flags of
// -1 print as 0xffff and not as 0xffffffff.
static void check_command_flags(int16_t flags, int16_t mask, const char *expression)
{
    command_check(!(flags & ~mask), expression, "flags 0x%04x", (unsigned)uint16_t(flags));
}

// The units travel by identifier: slots differ from machine to machine only in films of other builds, identifiers
// never do.
static void encode_monster_indexes(command_codec_state *state, int16_t monster_count, const int16_t *monster_indexes)
{
    // The table has a fixed size, so the caller must have capped the count first. An empty list
    // skips the conversion but is still written as an array of count 0, because the decoder
    // expects an array at this place in the command.
    int16_t identifiers[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    if (monster_count > 0) monster_indexes_to_monster_identifiers(monster_indexes, identifiers, monster_count);
    command_encode_array(state, monster_count, int32_t(sizeof(int16_t)), identifiers, monster_identifier_bs_data);
}

using order_executor = void (*)(command_header *command, int16_t internal_command_identifier);

// Step 6: a player's order leaves through the outgoing queue; a script's runs here and goes nowhere else.
static void send_or_execute(command_header *command, int16_t internal_command_identifier, order_executor executor)
{
    // A null command is dropped here, which lets the builders hand over the state's header without
    // testing it themselves. The command lies in a buffer on the caller's stack, so nothing may
    // keep this pointer once the builder has returned.
    if (!command) return;
    if (internal_command_identifier == NONE) {
        queue_outgoing_command(command);
    } else {
        executor(command, internal_command_identifier);
    }
}

// A unit order of one record and one unit list, the shape of all but the movement, target and rename orders.
static void handle_unit_order(int16_t internal_command_identifier, int8_t verb, int32_t record_size, const void *record,
    const byte_swap_code *bs_data, int16_t monster_count, const int16_t *monster_indexes, order_executor executor)
{
    // The bytes are used as a command_header, and a plain byte array promises no alignment, hence
    // the alignas. The builders that own a buffer all declare it this way.
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, verb);
    // The record goes first and the unit list second, the order in which decode_monster_command
    // reads them back; swapping the two calls would make the decoder take identifiers for the
    // record.
    command_encode_data(&state, record_size, record, bs_data);
    encode_monster_indexes(&state, monster_count, monster_indexes);
    send_or_execute(state.header, internal_command_identifier, executor);
}

void handle_general_command(int16_t internal_command_identifier, const command_general_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    // The usual course of a unit order: cap the list, check the flags against the verb's mask,
    // then encode and send. The capped count must be stored back, since the encoder relies on it
    // to stay within its table.
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_general_flags, "!(command->flags&~_command_general_flags)");
    handle_unit_order(internal_command_identifier, _command_general, int32_t(sizeof(*command)), command,
        command_general_data_bs_data, monster_count, monster_indexes, execute_general_command);
}

void handle_movement_command(int16_t internal_command_identifier, const command_movement_data *command,
    int16_t monster_count, const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    // Unlike the units, the waypoints are not capped here but only checked, and zero of them is a
    // valid order.
    command_check(waypoint_count >= 0 && waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER,
        "waypoint_count>=0 && waypoint_count<=MAXIMUM_WAYPOINTS_PER_MONSTER", "#%d waypoints", (int)waypoint_count);
    check_command_flags(command->flags, _command_movement_flags, "!(command->flags&~_command_movement_flags)");

    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *header = build_movement_command(buffer, command, monster_count, monster_indexes, waypoint_count,
        waypoints);
    send_or_execute(header, internal_command_identifier, execute_movement_command);
}

// Encodes only, into a buffer the caller owns, and sends nothing. It neither caps nor checks, so
// the caller must do what handle_movement_command does first: a unit count above
// MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND would overrun the identifier table. The buffer has to be
// aligned for a command_header, and the returned header is only good while that buffer lives.
command_header *build_movement_command(void *buffer, const command_movement_data *command, int16_t monster_count,
    const int16_t *monster_indexes, int16_t waypoint_count, const world_point2d *waypoints)
{
    command_codec_state state;
    command_encode_new(&state, buffer, _command_movement);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_movement_data_bs_data);
    encode_monster_indexes(&state, monster_count, monster_indexes);
    // Waypoints come last, after the units, and the decoder depends on that order.
    command_encode_array(&state, waypoint_count, int32_t(sizeof(world_point2d)), waypoints, world_point2d_bs_data);
    return state.header;
}

void handle_target_command(int16_t internal_command_identifier, const command_target_data *command,
    int16_t aggressor_monster_count, const int16_t *aggressor_monster_indexes, int16_t target_monster_count,
    const int16_t *target_monster_indexes)
{
    // The two lists are capped separately, so with a limit of 30 one order may carry 30 aggressors
    // and 30 targets.
    aggressor_monster_count = capped_monster_count(aggressor_monster_count,
        "aggressor_monster_count>0 && aggressor_monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    target_monster_count = capped_monster_count(target_monster_count,
        "target_monster_count>0 && target_monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_target_flags, "!(command->flags&~_command_target_flags)");

    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_target);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_target_data_bs_data);
    // Both lists have the same format and nothing in them tells which is which: only their order
    // does. The decoder takes the first as the units ordered and the second as their targets.
    encode_monster_indexes(&state, aggressor_monster_count, aggressor_monster_indexes);
    encode_monster_indexes(&state, target_monster_count, target_monster_indexes);
    send_or_execute(state.header, internal_command_identifier, execute_target_command);
}

void handle_attack_location_command(int16_t internal_command_identifier, const command_attack_location_data *command,
    int16_t aggressor_monster_count, const int16_t *aggressor_monster_indexes)
{
    aggressor_monster_count = capped_monster_count(aggressor_monster_count,
        "aggressor_monster_count>0 && aggressor_monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_attack_location_flags,
        "!(command->flags&~_command_attack_location_flags)");
    handle_unit_order(internal_command_identifier, _command_attack_location, int32_t(sizeof(*command)), command,
        command_attack_location_data_bs_data, aggressor_monster_count, aggressor_monster_indexes,
        execute_attack_location_command);
}

void handle_pick_up_command(int16_t internal_command_identifier, const command_pick_up_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_pick_up_flags, "!(command->flags&~_command_pick_up_flags)");
    handle_unit_order(internal_command_identifier, _command_pick_up, int32_t(sizeof(*command)), command,
        command_pick_up_data_bs_data, monster_count, monster_indexes, execute_pick_up_command);
}

void handle_rename_command(int16_t internal_command_identifier, const command_rename_data *command,
    int16_t monster_count, const int16_t *monster_indexes, const char *name)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_rename_flags, "!(command->flags&~_command_rename_flags)");

    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_rename);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_rename_data_bs_data);
    encode_monster_indexes(&state, monster_count, monster_indexes);
    // One name travels, however many units the list holds. The decoder reads the string with the
    // same MAXIMUM_MONSTER_NAME_LENGTH, so the limit must stay equal on both sides.
    command_encode_string(&state, name, MAXIMUM_MONSTER_NAME_LENGTH);
    send_or_execute(state.header, internal_command_identifier, execute_rename_command);
}

void handle_rotation_command(int16_t internal_command_identifier, const command_rotation_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_rotation_flags, "!(command->flags&~_command_rotation_flags)");
    handle_unit_order(internal_command_identifier, _command_rotation, int32_t(sizeof(*command)), command,
        command_rotation_data_bs_data, monster_count, monster_indexes, execute_rotation_command);
}

void handle_detach_command(int16_t internal_command_identifier, const command_detach_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    check_command_flags(command->flags, _command_detach_flags, "!(command->flags&~_command_detach_flags)");
    handle_unit_order(internal_command_identifier, _command_detach, int32_t(sizeof(*command)), command,
        command_detach_data_bs_data, monster_count, monster_indexes, execute_detach_command);
}

// Shared by the plain inventory and the drop orders, which differ only in verb and executor. The
// prev and next orders have a path of their own because their units are filtered first.
static void handle_inventory_order(int16_t internal_command_identifier, int8_t verb,
    const command_inventory_data *command, int16_t monster_count, const int16_t *monster_indexes,
    order_executor executor)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    handle_unit_order(internal_command_identifier, verb, int32_t(sizeof(*command)), command,
        command_inventory_data_bs_data, monster_count, monster_indexes, executor);
}

void handle_inventory_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    handle_inventory_order(internal_command_identifier, _command_inventory, command, monster_count, monster_indexes,
        execute_inventory_command);
}

void handle_inventory_drop_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    handle_inventory_order(internal_command_identifier, _command_inventory_drop, command, monster_count,
        monster_indexes, execute_inventory_drop_command);
}

// A unit whose carried item may not be put away cannot step through its items: stepping past the last would
// holster it.
static bool monster_cannot_step_through_items(int16_t monster_index)
{
    // Follows a chain from the unit to the object it carries, to that object's projectile
    // definition, to the artifact definition and its flags. A missing link at any point gives
    // false, so a unit is held back only when the flag has really been found. The object's
    // owner_index serves here as the index of the projectile definition.
    const monster_data *monster = try_and_get_monster_data(monster_index);
    if (!monster) return false;
    if (!(get_monster_definition_flags(monster_index) & _monster_carries_multiple_artifacts_flag)) return false;
    if (monster->held_object_count <= 0 || monster->carrying_object_index == NONE) return false;
    const object_data *object = try_and_get_object_data(monster->carrying_object_index);
    const projectile_definition *projectile = object ? get_projectile_definition(object->owner_index) : nullptr;
    const artifact_definition *artifact = projectile ? get_artifact_definition(projectile->artifact_index) : nullptr;
    return artifact && (artifact->flags & _artifact_cannot_be_holstered_flag);
}

// Copies the units that may step, keeping their order: from 4, 9 and 12, with 9 held back, kept
// becomes 4, 12 and the result is 2. The count never runs ahead of i, so a table of monster_count
// entries is enough.
static int16_t filter_inventory_step_units(int16_t monster_count, const int16_t *monster_indexes, int16_t *kept)
{
    int16_t count = 0;
    for (int16_t i = 0; i < monster_count; i++) {
        if (!monster_cannot_step_through_items(monster_indexes[i])) kept[count++] = monster_indexes[i];
    }
    return count;
}

// The filter runs on the capped list and the order is built even when it leaves no unit.
static void handle_inventory_step_order(int16_t internal_command_identifier, int8_t verb,
    const command_inventory_data *command, int16_t monster_count, const int16_t *monster_indexes,
    order_executor executor)
{
    monster_count = capped_monster_count(monster_count,
        "monster_count>0 && monster_count<=MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND");
    // Capping before this point is what makes the fixed table large enough. The caller's list is
    // const and stays as it was; the survivors go into the copy.
    int16_t kept[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t kept_count = filter_inventory_step_units(monster_count, monster_indexes, kept);
    handle_unit_order(internal_command_identifier, verb, int32_t(sizeof(*command)), command,
        command_inventory_data_bs_data, kept_count, kept, executor);
}

void handle_inventory_prev_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    handle_inventory_step_order(internal_command_identifier, _command_inventory_prev, command, monster_count,
        monster_indexes, execute_inventory_prev_command);
}

void handle_inventory_next_command(int16_t internal_command_identifier, const command_inventory_data *command,
    int16_t monster_count, const int16_t *monster_indexes)
{
    handle_inventory_step_order(internal_command_identifier, _command_inventory_next, command, monster_count,
        monster_indexes, execute_inventory_next_command);
}

// Used both for a script's direct change of alliance and by the decoder, so the two accept the
// same range of teams.
static bool valid_team_index(int16_t team_index)
{
    return team_index >= 0 && team_index < MAXIMUM_TEAMS_PER_MAP;
}

void handle_ally_command(int16_t internal_command_identifier, const command_ally_data *command)
{
    // A script's order is applied at once, without building a command. The teams are checked here
    // because this path does not go through the decoder, which makes the same check for orders
    // that arrive as commands.
    if (internal_command_identifier != NONE) {
        check_command_flags(command->flags, _command_ally_flags, "!(command->flags&~_command_ally_flags)");
        if (!vassert_true(valid_team_index(command->team0) && valid_team_index(command->team1), "teams #%d and #%d",
                (int)command->team0, (int)command->team1)) {
            return;
        }
        // The order is a toggle: it carries no wanted state but sets the opposite of the present
        // one. If teams 0 and 1 are allied, it passes false and ends the alliance; given a second
        // time, it passes true and restores it.
        ally_with_team(command->team0, command->team1, !teams_are_allied(command->team0, command->team1));
        return;
    }
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_ally);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_ally_data_bs_data);
    queue_outgoing_command(state.header);
}

void handle_sync_formation_command(int16_t internal_command_identifier, const command_sync_formation_data *command)
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_sync_formation);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_sync_formation_data_bs_data);
    // Makes the same choice as send_or_execute, written out because this executor takes no
    // internal command identifier and so does not match order_executor.
    if (internal_command_identifier == NONE) {
        queue_outgoing_command(state.header);
    } else {
        execute_sync_formation_command(state.header);
    }
}

command_header *build_sync_command(void *buffer)
{
    // A verification must have taken place before this is called; a negative time means there is
    // none to report.
    vassert(game_.last_synchronization_verification_time >= 0, "game->last_synchronization_verification_time>=0");
    // The seed and the time are sent as a pair taken from the same verification, so that a
    // receiver can tell which moment the seed belongs to. The flags field carries the whole
    // _command_sync_flags value.
    command_sync_data sync = {_command_sync_flags, 0, game_.last_synchronization_verification_seed,
        game_.last_synchronization_verification_time};
    command_codec_state state;
    command_encode_new(&state, buffer, _command_sync);
    command_encode_data(&state, int32_t(sizeof(sync)), &sync, command_sync_data_bs_data);
    return state.header;
}

void queue_sync_command()
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_header *command = build_sync_command(buffer);
    if (command) queue_outgoing_command(command);
}

// This verb has no record, so the header is the whole command and the local time its only content
// set here. The caller owns the buffer and does the sending; the result is null when the encoder
// gives no header.
command_header *build_null_command(void *buffer)
{
    command_codec_state state;
    command_header *command = command_encode_new(&state, buffer, _command_null);
    if (command) command->time = game_.local_time;
    return command;
}

command_header *build_drop_player_command(void *buffer, int16_t player_index)
{
    command_codec_state state;
    command_header *command = command_encode_new(&state, buffer, _command_drop_player);
    if (command) {
        // The player is named in the header, not in a record, which is why the decoder has nothing
        // to read for this verb. The index is narrowed to int8_t, so it must fit in one.
        command->player_index = int8_t(player_index);
        command->time = game_.local_time;
    }
    return command;
}

// Chat has no local path: it goes to the outgoing queue whoever calls. The message follows the
// record, and the decoder reads it with the same length limit.
void queue_chat_command(const command_chat_data *command, const char *message)
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_chat);
    command_encode_data(&state, int32_t(sizeof(*command)), command, command_chat_data_bs_data);
    command_encode_string(&state, message, MAXIMUM_CHAT_MESSAGE_LENGTH);
    queue_outgoing_command(state.header);
}

namespace {

// A verb whose command is its record followed by one array, sent to the peers.
void queue_record_and_array_command(int16_t verb, int32_t record_size, const void *record,
    const byte_swap_code *record_codes, int16_t count, int32_t element_size, const void *elements,
    const byte_swap_code *element_codes)
{
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    // The decoder reads the record and then one array for the verbs sent through here, so these
    // two encode calls must keep their order.
    command_encode_new(&state, buffer, verb);
    command_encode_data(&state, record_size, record, record_codes);
    command_encode_array(&state, count, element_size, elements, element_codes);
    queue_outgoing_command(state.header);
}

} // namespace

void queue_sketch_command(const command_sketch_data *command, int16_t point_count, const sketch_point2d *points)
{
    // The same limit is enforced on arrival, where a longer list makes the decoder refuse the
    // whole command instead of cutting it.
    command_check(point_count >= 0 && point_count <= MAXIMUM_POINTS_PER_SKETCH_COMMAND,
        "point_count>=0 && point_count<=MAXIMUM_POINTS_PER_SKETCH_COMMAND", "#%d sketch points", (int)point_count);
    queue_record_and_array_command(_command_sketch, int32_t(sizeof(*command)), command, command_sketch_data_bs_data,
        point_count, int32_t(sizeof(sketch_point2d)), points, sketch_point2d_bs_data);
}

// The decoder refuses a command with more than MAXIMUM_UNIT_ADJUSTMENT_COUNTS counts, so the
// caller has to keep unit_count within that. The values are plain numbers, not unit identifiers,
// and need no conversion.
void queue_unit_adjustment_command(const command_unit_adjustment_data *command, int16_t unit_count,
    const int16_t *unit_counts)
{
    check_command_flags(command->flags, _command_unit_adjustment_flags,
        "!(command->flags&~_command_unit_adjustment_flags)");
    queue_record_and_array_command(_command_unit_adjustment, int32_t(sizeof(*command)), command,
        command_unit_adjustment_data_bs_data, unit_count, int32_t(sizeof(int16_t)), unit_counts, short_bs_data);
}

// Takes identifiers, not slots, so the list goes out as given, without the conversion the unit
// orders make. The decoder reads it as an ordinary unit list, and therefore cuts it to the limit
// of the gameplay version.
void queue_preset_selection_command(const command_preset_selection_data *command, int16_t identifier_count,
    const int16_t *monster_identifiers)
{
    check_command_flags(command->flags, _command_preset_selection_flags,
        "!(command->flags&~_command_preset_selection_flags)");
    queue_record_and_array_command(_command_preset_selection, int32_t(sizeof(*command)), command,
        command_preset_selection_data_bs_data, identifier_count, int32_t(sizeof(int16_t)), monster_identifiers,
        short_bs_data);
}

// Games of 1720 and before know no forced end: their peers would not understand the verb.
void handle_forced_endgame_command(int16_t forced_endgame_type)
{
    // On an older gameplay version the call does nothing and gives the caller no sign of it.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)) return;
    command_forced_endgame_data forced = {forced_endgame_type, 0};
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_encode_new(&state, buffer, _command_forced_endgame);
    command_encode_data(&state, int32_t(sizeof(forced)), &forced, command_forced_endgame_data_bs_data);
    queue_outgoing_command(state.header);
}

// ---- the decoder

// A unit list: a negative count or one past the command is refused by the codec; a longer list than the version
// allows is cut, as every build cuts it, after the cursor has passed all of it.
static bool decode_monster_identifiers(command_codec_state *state, int16_t *count, int16_t **identifiers)
{
    *identifiers = static_cast<int16_t *>(
        command_decode_array(state, count, int32_t(sizeof(int16_t)), monster_identifier_bs_data));
    // A null array means the codec refused the list, and the whole command fails with it.
    if (!*identifiers) return false;
    int16_t maximum = maximum_monster_identifiers_per_command();
    // Only the count shrinks: of 45 identifiers under a limit of 30, the first 30 remain visible,
    // and whatever is read next still starts after the 45th.
    if (*count > maximum) *count = maximum;
    return true;
}

// A count an executor copies into a table of its own: beyond the table the command is refused, not cut.
static bool count_fits(int16_t count, int16_t maximum, const char *expression, const command_header *command)
{
    return command_check(count <= maximum, expression, "#%d elements in command @%p", (int)count,
        (const void *)command);
}

bool decode_monster_command(command_header *command, decoded_command *decoded)
{
    // Clearing comes before the null test, so even a refused command leaves counts of 0 and null
    // pointers where nothing was read. After a false result some fields may already be filled and
    // must not be used. Apart from the waypoints, the lists, strings and records are pointers
    // handed out by the codec, not copies.
    memset(decoded, 0, sizeof(*decoded));
    decoded->header = command;
    if (!command) return false;
    command_codec_state state;
    int8_t verb = command->verb;
    // The verb comes from the command itself and is signed, so both ends of the range are tested
    // before it is passed on to the codec.
    if (!command_check(verb >= 0 && verb < NUMBER_OF_COMMAND_VERBS, "verb>=0 && verb<NUMBER_OF_COMMAND_VERBS",
            "unknown command #%d at %p", (int)verb, (void *)command)) {
        return false;
    }
    if (!command_decode_new(&state, command, verb)) return false;

    // Both lambdas work on the one state and move its cursor, so the order of calls in each case
    // is the layout of the command. The && between them keeps that order and stops at the first
    // part that fails.
    auto record = [&](int32_t size, const byte_swap_code *bs_data) {
        decoded->record = command_decode_data(&state, size, bs_data);
        return decoded->record != nullptr;
    };
    auto units = [&] {
        return decode_monster_identifiers(&state, &decoded->monster_count, &decoded->monster_identifiers);
    };

    switch (verb) {
    // These verbs consist of the header alone, so there is nothing more to read.
    case _command_null:
    case _command_drop_player: return true;
    case _command_sync: return record(int32_t(sizeof(command_sync_data)), command_sync_data_bs_data);
    case _command_general:
        return record(int32_t(sizeof(command_general_data)), command_general_data_bs_data) && units();
    case _command_movement: {
        if (!record(int32_t(sizeof(command_movement_data)), command_movement_data_bs_data) || !units()) return false;
        const byte *waypoints = static_cast<const byte *>(command_decode_array(&state, &decoded->waypoint_count,
            int32_t(sizeof(world_point2d)), world_point2d_bs_data));
        if (!waypoints) return false;
        // The waypoints are copied into a table inside decoded, so the count is cut to the table's
        // size before the memcpy. Extra waypoints are dropped and the order still stands. Reading
        // them as bytes also avoids relying on how they are aligned after a unit list of varying
        // length.
        if (decoded->waypoint_count > MAXIMUM_WAYPOINTS_PER_MONSTER) {
            decoded->waypoint_count = MAXIMUM_WAYPOINTS_PER_MONSTER;
        }
        memcpy(decoded->waypoints, waypoints, sizeof(world_point2d) * size_t(decoded->waypoint_count));
        return true;
    }
    case _command_target:
        // Each list is cut to the version's limit on its own, the targets just like the
        // aggressors.
        return record(int32_t(sizeof(command_target_data)), command_target_data_bs_data) && units()
            && decode_monster_identifiers(&state, &decoded->target_count, &decoded->target_identifiers);
    case _command_attack_location:
        return record(int32_t(sizeof(command_attack_location_data)), command_attack_location_data_bs_data) && units();
    case _command_pick_up:
        return record(int32_t(sizeof(command_pick_up_data)), command_pick_up_data_bs_data) && units();
    case _command_rename:
        if (!record(int32_t(sizeof(command_rename_data)), command_rename_data_bs_data) || !units()) return false;
        decoded->string = command_decode_string(&state, MAXIMUM_MONSTER_NAME_LENGTH);
        return decoded->string != nullptr;
    case _command_rotation:
        return record(int32_t(sizeof(command_rotation_data)), command_rotation_data_bs_data) && units();
    case _command_chat:
        if (!record(int32_t(sizeof(command_chat_data)), command_chat_data_bs_data)) return false;
        decoded->string = command_decode_string(&state, MAXIMUM_CHAT_MESSAGE_LENGTH);
        return decoded->string != nullptr;
    case _command_detach: return record(int32_t(sizeof(command_detach_data)), command_detach_data_bs_data) && units();
    case _command_unit_adjustment:
        if (!record(int32_t(sizeof(command_unit_adjustment_data)), command_unit_adjustment_data_bs_data)) return false;
        decoded->unit_counts = static_cast<int16_t *>(
            command_decode_array(&state, &decoded->unit_count, int32_t(sizeof(int16_t)), short_bs_data));
        // Refused, not cut, when there are too many. The pointer is tested first, so the count is
        // only judged once the array has been read.
        return decoded->unit_counts
            && count_fits(decoded->unit_count, MAXIMUM_UNIT_ADJUSTMENT_COUNTS,
                "unit_count<=MAXIMUM_UNIT_ADJUSTMENT_COUNTS", command);
    case _command_sketch:
        if (!record(int32_t(sizeof(command_sketch_data)), command_sketch_data_bs_data)) return false;
        decoded->points = static_cast<sketch_point2d *>(command_decode_array(&state, &decoded->point_count,
            int32_t(sizeof(sketch_point2d)), sketch_point2d_bs_data));
        return decoded->points
            && count_fits(decoded->point_count, MAXIMUM_POINTS_PER_SKETCH_COMMAND,
                "point_count>=0 && point_count<=MAXIMUM_POINTS_PER_SKETCH_COMMAND", command);
    case _command_ally: {
        if (!record(int32_t(sizeof(command_ally_data)), command_ally_data_bs_data)) return false;
        const command_ally_data *ally = static_cast<const command_ally_data *>(decoded->record);
        // The teams are judged here, before any executor sees them, since a queued ally order
        // leaves its builder without this check.
        return command_check(valid_team_index(ally->team0) && valid_team_index(ally->team1),
            "team0>=0 && team0<MAXIMUM_TEAMS_PER_MAP && team1>=0 && team1<MAXIMUM_TEAMS_PER_MAP",
            "teams #%d and #%d in command @%p", (int)ally->team0, (int)ally->team1, (void *)command);
    }
    case _command_preset_selection: {
        if (!record(int32_t(sizeof(command_preset_selection_data)), command_preset_selection_data_bs_data)) {
            return false;
        }
        const command_preset_selection_data *preset = static_cast<const command_preset_selection_data *>(
            decoded->record);
        // The index is checked before the units are read, so a command with a bad preset fails
        // without touching its list.
        if (!command_check(preset->preset_index >= 0 && preset->preset_index < MAXIMUM_PRESET_SELECTIONS,
                "preset_index>=0 && preset_index<MAXIMUM_PRESET_SELECTIONS", "preset #%d in command @%p",
                (int)preset->preset_index, (void *)command)) {
            return false;
        }
        return units();
    }
    case _command_sync_formation:
        return record(int32_t(sizeof(command_sync_formation_data)), command_sync_formation_data_bs_data);
    // The four inventory verbs share one record type and layout; what sets them apart is the
    // executor, not the decoding.
    case _command_inventory:
    case _command_inventory_drop:
    case _command_inventory_prev:
    case _command_inventory_next:
        return record(int32_t(sizeof(command_inventory_data)), command_inventory_data_bs_data) && units();
    case _command_forced_endgame:
        return record(int32_t(sizeof(command_forced_endgame_data)), command_forced_endgame_data_bs_data);
    }
    // A verb within the range but without a case of its own is refused. A new verb therefore needs
    // a case here before it can be executed.
    return false;
}

// ---- the executors

bool begin_monster_order(command_header *command, int16_t internal_command_identifier, const char *description,
    int16_t flags_mask, const char *flags_expression, monster_order *order)
{
    // Cleared first, so a command that fails to decode leaves an empty order. True means only that
    // the command was read: the list may still be empty, when no identifier matched or no unit
    // passed the ownership step, and the caller has to allow for that.
    order->monster_count = 0;
    if (!decode_monster_command(command, &order->decoded)) return false;
    const decoded_command &decoded = order->decoded;
    // The identifiers stay as they came, for whoever hears the order; the slots go to a table of their own.
    int16_t count = decoded.monster_count < 0 ? int16_t(0) : decoded.monster_count;
    // Identifiers become slots first, because the ownership step works on slots. Each step returns
    // the count to go on with and the second works on the table the first filled, so they cannot
    // change places.
    order->monster_count = int16_t(
        monster_identifiers_to_monster_indexes(decoded.monster_identifiers, order->monster_indexes, count));
    order->monster_count = int16_t(verify_monster_list_ownership(command->player_index, order->monster_count,
        order->monster_indexes, internal_command_identifier));
    // Only a general order without a description of its own gets a name by type: type 2 gives
    // "retreat". The type comes from the command, so one outside the table, such as -1, falls back
    // to "general" and never indexes it.
    if (!description && command->verb == _command_general) {
        int16_t type = static_cast<const command_general_data *>(decoded.record)->type;
        description = type >= 0 && type < NUMBER_OF_GENERAL_COMMAND_TYPES ? general_command_names[type] : "general";
    }
    debug_monster_command(command, order->monster_indexes, order->monster_count, description);
    if (flags_expression) {
        // The flags are taken from the first two bytes of the record, whatever its type. A caller
        // that passes a flags_expression must therefore have a record that begins with an int16_t
        // flags field; one that passes null skips the check. The order goes on whatever the check
        // returns.
        int16_t flags;
        memcpy(&flags, decoded.record, sizeof(flags));
        check_command_flags(flags, flags_mask, flags_expression);
    }
    // The listener hears the order after the ownership step but before the caller carries it out.
    // It gets the decoded command, whose list still names units that step may have removed from
    // monster_indexes.
    if (monster_command_globals.executed_order) {
        monster_command_globals.executed_order(&decoded, internal_command_identifier);
    }
    return true;
}

// A sender's definition replaces its entry of the formation table; one from no player (a script's) touches none.
void execute_sync_formation_command(command_header *command)
{
    // Decodes directly, not through begin_monster_order, because this command has no unit list to
    // resolve or verify.
    decoded_command order;
    if (!decode_monster_command(command, &order)) return;
    // The listener is told before the player test, so it also hears a definition that changes no
    // table. It gets NONE as the identifier, even when a script gave the order.
    if (monster_command_globals.executed_order) monster_command_globals.executed_order(&order, NONE);
    formation_definition definition;
    // The record is taken byte for byte as a formation_definition, so command_sync_formation_data
    // must begin with the same layout and be at least as large.
    memcpy(&definition, order.record, sizeof(definition));
    if (command->player_index != NONE) set_formation_definition_for_player(command->player_index, &definition);
}

} // namespace vesk
