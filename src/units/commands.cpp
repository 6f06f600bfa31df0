// commands.cpp: the command queues.

#include "units/commands.h"

namespace vesk {

// Least version: commands are not built yet, so there is nothing to set up.
void initialize_commands()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_commands_for_new_map()
{
}

void dispose_commands_from_old_map()
{
}

// Least version: none, since no unit can be given an order yet.
command_header *dequeue_outgoing_command()
{
    return 0;
}

void queue_incoming_command(command_header */*command*/)
{
}

void execute_monster_commands(int32_t /*game_time*/)
{
}

void queue_sync_command(int32_t /*checkpoint_time*/, uint32_t /*checkpoint_seed*/)
{
}

} // namespace vesk
