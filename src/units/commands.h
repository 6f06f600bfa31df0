// commands.h: the command queues.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Least version: only what stamping a command needs.
struct command_header {
    int32_t time;
    byte player_index;
};

void initialize_commands();

void initialize_commands_for_new_map();
void dispose_commands_from_old_map();
command_header *dequeue_outgoing_command();
void queue_incoming_command(command_header *command);
void execute_monster_commands(int32_t game_time);
void queue_sync_command(int32_t checkpoint_time, uint32_t checkpoint_seed);

} // namespace vesk
