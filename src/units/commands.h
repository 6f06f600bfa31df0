// commands.h: the command record, its stored header form, the encoder and decoder of its body, and the incoming and
// outgoing ring queues.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/errors.h"

// The checks of commands log the condition in the words of the record's own layout, not as the code spells it.
#define command_check(expression, text, ...) \
    VESK_CHECK(::vesk::_assertion_vassert, expression, text, ::vesk::assertion_text(__VA_ARGS__))

namespace vesk {

inline constexpr int32_t MAXIMUM_COMMAND_SIZE = 4096;
inline constexpr int32_t INCOMING_QUEUE_BUFFER_SIZE = 12288;
inline constexpr int32_t OUTGOING_QUEUE_BUFFER_SIZE = 2048;
// Held back from the film reader, so a live command always finds room.
inline constexpr int32_t INCOMING_QUEUE_RESERVE = 4096;

// The verbs; each one's body is laid out in monster_commands.h.
enum : int8_t {
    _command_null,
    _command_sync,
    _command_general,
    _command_movement,
    _command_target,
    _command_attack_location,
    _command_pick_up,
    _command_rename,
    _command_rotation,
    _command_drop_player,
    _command_chat,
    _command_detach,
    _command_unit_adjustment,
    _command_sketch,
    _command_ally,
    _command_preset_selection,
    _command_sync_formation,
    _command_inventory,
    _command_inventory_drop,
    _command_inventory_prev,
    _command_inventory_next,
    _command_forced_endgame,
    NUMBER_OF_COMMAND_VERBS
};
static_assert(NUMBER_OF_COMMAND_VERBS == 22);

// The head of every command. In memory and in the queues it is in host order; films and network packets carry
// size and time big-endian (byte_swap_command_header_big). The body is big-endian everywhere.
// A change of this record changes every film and the network protocol.
struct command_header {
    int16_t size; // the whole command, header included: 8 to MAXIMUM_COMMAND_SIZE
    int8_t verb;
    int8_t player_index; // NONE before stamping
    int32_t time;        // the game tick it runs at
};
static_assert(sizeof(command_header) == 8);
inline constexpr byte_swap_code command_header_bs_data[] = {_begin_bs_array, 1, _2byte, 2, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_header_bs_data, sizeof(command_header)));

// The count in front of every array of a body; the elements follow it without a gap.
struct command_array_header {
    int16_t size; // elements, never negative
};
static_assert(sizeof(command_array_header) == 2);
inline constexpr byte_swap_code command_array_header_bs_data[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(command_array_header_bs_data, sizeof(command_array_header)));

// Verb 1's body, behind the header.
struct command_sync_data {
    int16_t flags; // always 0
    int16_t unused;
    uint32_t last_synchronization_verification_seed;
    int32_t last_synchronization_verification_time;
};
static_assert(sizeof(command_sync_data) == 12);
inline constexpr byte_swap_code command_sync_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(command_sync_data_bs_data, sizeof(command_sync_data)));

void initialize_commands();
void initialize_commands_for_new_map();
void dispose_commands_from_old_map();

// Each copies the command; a pointer handed out is valid until the next one is taken, so it is used at once.
// A command is refused whole, never queued, when its size is below 8, above 4096 or above the bytes it came in
// (bytes_received), its verb is not one of the 22, its time is negative, or its player is neither NONE nor a player
// of the game.
bool queue_outgoing_command(const command_header *command);
command_header *dequeue_outgoing_command();
// A full incoming queue puts the game out of sync (once); a refused command does not.
// True when queued.
bool queue_incoming_command(const command_header *command, int32_t bytes_received = MAXIMUM_COMMAND_SIZE);
command_header *dequeue_incoming_command(int32_t time);
// Takes every incoming command whatever its time.
void flush_incoming_queue();
int32_t free_space_in_incoming_queue();
void byte_swap_command_header_big(command_header *command);
int32_t get_local_command_latency();

// One pass of the encoder or the decoder over one command.
struct command_codec_state {
    command_header *header;
    int16_t offset; // the next byte
};

// The encoder: each step appends to the command and sets its size, so the command is whole after every step. A
// step that would carry it past MAXIMUM_COMMAND_SIZE writes nothing and answers false. Builders encode into a
// buffer of MAXIMUM_COMMAND_SIZE bytes.
command_header *command_encode_new(command_codec_state *state, void *buffer, int8_t verb);
bool command_encode_data(command_codec_state *state, int32_t data_size, const void *data,
    const byte_swap_code *bs_data);
bool command_encode_array(command_codec_state *state, int32_t array_size, int32_t data_size, const void *data,
    const byte_swap_code *bs_data);
bool command_encode_string(command_codec_state *state, const char *string, int32_t maximum_string_length);

// The decoder reads in the order the verb was encoded, converting what it reads to host order in place, so a
// command is decoded once (decode a copy to look without consuming). Each step answers a pointer into the command,
// or null, with its message logged, when what it would read passes the command's size: the caller then ends the
// command, since nothing behind a failed step can be trusted.
bool command_decode_new(command_codec_state *state, command_header *header, int8_t verb);
void *command_decode_data(command_codec_state *state, int32_t data_size, const byte_swap_code *bs_data);
void *command_decode_array(command_codec_state *state, int16_t *array_size, int32_t data_size,
    const byte_swap_code *bs_data);
char *command_decode_string(command_codec_state *state, int32_t maximum_string_length);

// Runs every incoming command due at that time, in queue order: the first step of every game tick.
void execute_monster_commands(int32_t game_time);
// Flips the debug print of unit orders in replays.
void toggle_monster_command_debug_status();
// The debug print of a unit order, in replays while debugging is on and one of its units is selected.
void debug_monster_command(const command_header *command, const int16_t *monster_indexes, int32_t monster_count,
    const char *description);
// Filters an order's units in place, keeping their order, and returns how many are left: a player's order keeps
// the units it may command; a script's (any identifier but NONE) every unit that is not confused or berserk.
int32_t verify_monster_list_ownership(int16_t player_index, int32_t monster_count, int16_t *monster_indexes,
    int16_t internal_command_identifier);
// Sync commands whose checkpoint the game had reached and compared with its own since the map started.
int32_t synchronization_checkpoints_compared();

// Test seams: compiled in for the tests, not used by the game.
// Hears every command the executor runs, as it runs it (films are checked against it).
using executed_command_proc = void (*)(const command_header *command);
void set_executed_command_proc(executed_command_proc procedure);
// The offsets of a queue (0 incoming, 1 outgoing), for the tests of its wrap.
struct command_queue_offsets {
    int32_t read_offset, write_offset, wrap_offset, last_queue_time;
};
command_queue_offsets get_command_queue_offsets(int16_t queue_index);

} // namespace vesk
