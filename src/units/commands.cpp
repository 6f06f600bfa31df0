// commands.cpp: the command record's stored header, the two ring queues and the executor.

#include "units/commands.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"

namespace vesk {

struct command_queue_data {
    const char *name;
    int32_t read_offset;
    int32_t write_offset;
    int32_t wrap_offset;
    int32_t last_queue_time;
    int32_t buffer_size;
    byte *buffer; // directly behind the record
    // Commands lie unaligned in the buffer: each is handed out as an aligned copy, valid until the next one.
    byte *handed_out;
    boolean initialized;
};

struct command_globals_data {
    command_queue_data *incoming_queue;
    command_queue_data *outgoing_queue;
    executed_command_proc executed_command;
    int32_t checkpoints_compared; // since the map started
};

static command_globals_data command_globals;

static command_queue_data *new_command_queue(const char *name, int32_t buffer_size)
{
    size_t record_size = (sizeof(command_queue_data) + 7) & ~size_t(7);
    size_t copy_size = (size_t(buffer_size) + 7) & ~size_t(7);
    byte *block = static_cast<byte *>(malloc(record_size + copy_size + size_t(buffer_size)));
    if (!block) return nullptr;
    command_queue_data *queue = reinterpret_cast<command_queue_data *>(block);
    memset(queue, 0, sizeof(*queue));
    queue->name = name;
    queue->buffer_size = buffer_size;
    queue->handed_out = block + record_size;
    queue->buffer = block + record_size + copy_size;
    return queue;
}

void initialize_commands()
{
    if (!command_globals.incoming_queue) {
        command_globals.incoming_queue = new_command_queue("incoming", INCOMING_QUEUE_BUFFER_SIZE);
        if (!command_globals.incoming_queue) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate incoming command queues");
        }
    }
    if (!command_globals.outgoing_queue) {
        command_globals.outgoing_queue = new_command_queue("outgoing", OUTGOING_QUEUE_BUFFER_SIZE);
        if (!command_globals.outgoing_queue) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate outgoing command queues");
        }
    }
}

static void reset_command_queue(command_queue_data *queue)
{
    vassert(queue && !queue->initialized, "queue && !queue->initialized");
    if (!queue) return;
    queue->read_offset = queue->write_offset = queue->wrap_offset = 0;
    queue->last_queue_time = INT32_MIN;
    queue->initialized = true;
}

void initialize_commands_for_new_map()
{
    command_globals.checkpoints_compared = 0;
    reset_command_queue(command_globals.incoming_queue);
    reset_command_queue(command_globals.outgoing_queue);
}

void dispose_commands_from_old_map()
{
    for (command_queue_data *queue : {command_globals.incoming_queue, command_globals.outgoing_queue}) {
        if (queue) queue->initialized = false;
    }
}

static bool queue_ready(const command_queue_data *queue)
{
    return vassert_true(queue && queue->initialized, "%s", queue ? queue->name : "no queue");
}

static bool command_is_sound(const command_header *command)
{
    return command->verb >= 0 && uint16_t(command->size) >= sizeof(command_header) && command->time >= 0;
}

// Commands lie whole in the buffer: the writer goes back to 0 when the next one does not fit behind the last, and
// one byte always stays free, so equal offsets mean empty.
static bool command_queue(command_queue_data *queue, const command_header *command)
{
    if (!queue_ready(queue)) return false;
    vassert(command_is_sound(command), "bad command verb or size in %s queue(): %p", queue->name, (const void *)command);
    if (command->time < queue->last_queue_time) {
        vwarn(command->time >= queue->last_queue_time, "command (#%d,#%d,#%d) queued before last command (#%d<#%d);g;",
            (int)command->size, (int)command->verb, (int)command->player_index, (int)command->time,
            (int)queue->last_queue_time);
    } else {
        queue->last_queue_time = command->time;
    }

    int32_t size = uint16_t(command->size);
    if (size < int32_t(sizeof(command_header)) || size > queue->buffer_size) return false;
    int32_t free_space;
    if (queue->write_offset < queue->read_offset) {
        free_space = queue->read_offset - queue->write_offset;
    } else if (queue->write_offset + size <= queue->buffer_size) {
        free_space = queue->buffer_size - queue->write_offset + queue->read_offset;
    } else {
        bool empty = queue->write_offset == queue->read_offset;
        if (queue->read_offset == 0 && !empty) return false;
        queue->wrap_offset = queue->write_offset;
        queue->write_offset = 0;
        free_space = queue->read_offset;
    }
    if (size >= free_space) return false;
    memcpy(queue->buffer + queue->write_offset, command, size_t(size));
    queue->write_offset += size;
    return true;
}

static command_header *command_dequeue(command_queue_data *queue, int32_t time)
{
    if (!queue_ready(queue)) return nullptr;
    if (queue->write_offset < queue->read_offset && queue->read_offset >= queue->wrap_offset) {
        vassert(queue->read_offset == queue->wrap_offset, "queue->read_offset==queue->wrap_offset");
        queue->read_offset = 0;
    }
    if (queue->write_offset == queue->read_offset) return nullptr;
    byte *stored = queue->buffer + queue->read_offset;
    command_header header;
    memcpy(&header, stored, sizeof(header));
    vassert(command_is_sound(&header), "bad command verb or size in %s dequeue(): %p", queue->name, (void *)stored);
    if (header.time > time) return nullptr;
    // A damaged size would send the reader astray: the rest of the queue is dropped instead.
    int32_t size = uint16_t(header.size);
    if (size < int32_t(sizeof(command_header)) || queue->read_offset + size > queue->buffer_size) {
        queue->read_offset = queue->write_offset;
        return nullptr;
    }
    queue->read_offset += size;
    memcpy(queue->handed_out, stored, size_t(size));
    return reinterpret_cast<command_header *>(queue->handed_out);
}

bool queue_outgoing_command(const command_header *command)
{
    return command_queue(command_globals.outgoing_queue, command);
}

command_header *dequeue_outgoing_command()
{
    return command_dequeue(command_globals.outgoing_queue, INT32_MAX);
}

void queue_incoming_command(const command_header *command)
{
    if (!command_queue(command_globals.incoming_queue, command) && !(game_.flags & _game_is_out_of_sync_flag)) {
        game_is_out_of_sync(__FILE__, __LINE__);
    }
}

command_header *dequeue_incoming_command(int32_t time)
{
    return command_dequeue(command_globals.incoming_queue, time);
}

int32_t free_space_in_incoming_queue()
{
    const command_queue_data *queue = command_globals.incoming_queue;
    if (!queue) return 0;
    int32_t free_space = queue->write_offset < queue->read_offset
        ? queue->read_offset - queue->write_offset
        : queue->read_offset + queue->buffer_size - queue->write_offset;
    free_space -= INCOMING_QUEUE_RESERVE;
    return free_space < 0 ? 0 : free_space;
}

void byte_swap_command_header_big(command_header *command)
{
    byte_swap_data("command header", command, int32_t(sizeof(*command)), 1, command_header_bs_data);
}

void set_executed_command_proc(executed_command_proc procedure)
{
    command_globals.executed_command = procedure;
}

static void execute_sync_command(const command_header *command)
{
    if (uint16_t(command->size) < sizeof(command_header) + sizeof(command_sync_data)) return;
    command_sync_data sync;
    memcpy(&sync, reinterpret_cast<const byte *>(command) + sizeof(command_header), sizeof(sync));
    byte_swap_data("command sync data", &sync, int32_t(sizeof(sync)), 1, command_sync_data_bs_data);
    vassert(!sync.flags, "!(command->flags&~_command_sync_flags)");
    if (sync.last_synchronization_verification_time != game_.last_synchronization_verification_time) return;
    command_globals.checkpoints_compared++;
    if (sync.last_synchronization_verification_seed != game_.last_synchronization_verification_seed
        && !(game_.flags & _game_is_out_of_sync_flag)) {
        game_is_out_of_sync(__FILE__, __LINE__);
    }
}

// Least version: the unit verbs are not built, so only the sync verb runs and the others are only heard.
void execute_monster_commands(int32_t game_time)
{
    command_header *command;
    while ((command = dequeue_incoming_command(game_time)) != nullptr) {
        if (command->time != game_time && !(game_.flags & _game_is_out_of_sync_flag)) {
            game_is_out_of_sync(__FILE__, __LINE__);
        }
        if (command_globals.executed_command) command_globals.executed_command(command);
        if (command->verb == _command_sync) execute_sync_command(command);
    }
}

int32_t synchronization_checkpoints_compared()
{
    return command_globals.checkpoints_compared;
}

void queue_sync_command(int32_t checkpoint_time, uint32_t checkpoint_seed)
{
    vassert(checkpoint_time >= 0, "game->last_synchronization_verification_time>=0");
    struct {
        command_header header;
        command_sync_data sync;
    } command = {{int16_t(sizeof(command_header) + sizeof(command_sync_data)), _command_sync, int8_t(NONE), 0},
        {0, 0, checkpoint_seed, checkpoint_time}};
    static_assert(sizeof(command) == 20);
    byte_swap_data("command sync data", &command.sync, int32_t(sizeof(command.sync)), 1, command_sync_data_bs_data);
    queue_outgoing_command(&command.header);
}

} // namespace vesk
