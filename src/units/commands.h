// commands.h: the command record, its stored header form and the incoming and outgoing ring queues.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_COMMAND_SIZE = 4096;
inline constexpr int32_t INCOMING_QUEUE_BUFFER_SIZE = 12288;
inline constexpr int32_t OUTGOING_QUEUE_BUFFER_SIZE = 2048;
// Held back from the film reader, so a live command always finds room.
inline constexpr int32_t INCOMING_QUEUE_RESERVE = 4096;

enum : int8_t {
    _command_null = 0,
    _command_sync = 1,
    _command_forced_endgame = 21,
    NUMBER_OF_COMMAND_VERBS = 22,
};

// The head of every command. In memory and in the queues it is in host order; films and network packets carry
// size and time big-endian (byte_swap_command_header_big). The payload is big-endian everywhere.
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

// Verb 1's payload, behind the header.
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

// Each copies the command; a pointer handed out points into the queue and is used at once.
bool queue_outgoing_command(const command_header *command);
command_header *dequeue_outgoing_command();
void queue_incoming_command(const command_header *command);
command_header *dequeue_incoming_command(int32_t time);
int32_t free_space_in_incoming_queue();
void byte_swap_command_header_big(command_header *command);

void execute_monster_commands(int32_t game_time);
void queue_sync_command(int32_t checkpoint_time, uint32_t checkpoint_seed);
// Sync commands whose checkpoint the game had reached and compared with its own since the map started.
int32_t synchronization_checkpoints_compared();

// Test seams: compiled in for the tests, not used by the game.
// Hears every command the executor runs, as it runs it (films are checked against it).
using executed_command_proc = void (*)(const command_header *command);
void set_executed_command_proc(executed_command_proc procedure);

} // namespace vesk
