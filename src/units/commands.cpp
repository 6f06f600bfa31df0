// commands.cpp: the command record's stored header, the encoder and decoder of its body, the two ring queues and
// the executor.

#include "units/commands.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/overhead_map.h"
#include "interface/selection.h"
#include "net/net_module_manager.h"
#include "sound/game_sounds.h"
#include "units/alliances.h"
#include "units/monster_commands.h"
#include "units/monster_entrances.h"
#include "units/monster_initializers.h"
#include "units/monster_movement_orders.h"
#include "units/monsters.h"
#include "units/players.h"
#include "units/postgame_reports.h"
#include "units/units_private.h"
#include "world/objects.h"

namespace vesk {

// Carries player commands from their encoding to their effect on the game. An encoder builds a
// command step by step in a caller's buffer, two ring queues hold outgoing and incoming commands
// between map start and map end, and a decoder reads a body in the order it was written. Each tick
// the executor drains the incoming queue up to the game time, refuses commands whose sender is not
// valid, and dispatches the rest by verb. Commands that arrive too late, overflow the queue or
// disagree on the synchronization seed mark the game as out of sync.
struct command_queue_data {
    const char *name;
    // Offset of the oldest unread command. The queue is empty when this equals write_offset.
    int32_t read_offset;
    int32_t write_offset;
    // Where the last command before the wrap ended. It means something only while write_offset is
    // below read_offset; the reader goes back to 0 on reaching it.
    int32_t wrap_offset;
    // The latest time stamp accepted so far, used only to warn about commands queued out of order.
    int32_t last_queue_time;
    int32_t buffer_size;
    byte *buffer; // directly behind the record
    // Commands lie unaligned in the buffer: each is handed out as an aligned copy, valid until the next one.
    byte *handed_out;
    // True between a map's start and its end; outside that span the queue refuses to store or hand
    // out commands.
    boolean initialized;
};

struct command_globals_data {
    command_queue_data *incoming_queue;
    command_queue_data *outgoing_queue;
    // Optional observer, called with each dequeued command before it is checked or run.
    executed_command_proc executed_command;
    int32_t checkpoints_compared; // since the map started
    boolean monster_command_debug;
};

static command_globals_data command_globals;

// Makes one allocation for three parts: the record, the space for the handed-out copy, and the
// ring itself. The first two sizes are rounded up to a multiple of 8 so that the next part starts
// aligned; 61 bytes, for example, would take (61 + 7) & ~7 = 64. The queue starts out not
// initialized, and only a map start opens it.
static command_queue_data *new_command_queue(const char *name, int32_t buffer_size)
{
    size_t record_size = (sizeof(command_queue_data) + 7) & ~size_t(7);
    size_t copy_size = (size_t(MAXIMUM_COMMAND_SIZE) + 7) & ~size_t(7);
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
    // Each queue is allocated once and kept across maps, so a repeated call changes nothing. After
    // a failed allocation the pointer stays null and a later call tries again.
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
    // A queue must have been closed by dispose_commands_from_old_map before it is opened again.
    vassert(queue && !queue->initialized, "queue && !queue->initialized");
    if (!queue) return;
    queue->read_offset = queue->write_offset = queue->wrap_offset = 0;
    // The lowest possible value, so that the first command of the map can't count as late.
    queue->last_queue_time = INT32_MIN;
    queue->initialized = true;
}

void initialize_commands_for_new_map()
{
    command_globals.checkpoints_compared = 0;
    reset_command_queue(command_globals.incoming_queue);
    reset_command_queue(command_globals.outgoing_queue);
}

// Only closes the queues. Their memory stays for the next map, and commands still inside are
// forgotten when the next start resets the offsets.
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

// What every command must be before a queue takes it. Films and peers hand in outside bytes: a size that lied
// would send the reader astray and a player index would index the player table, so a command failing here is
// refused whole rather than queued all the same.
static bool command_is_sound(const command_header *command, int32_t bytes_received)
{
    // The size must cover at least a header, because the reader copies a whole header before
    // looking at anything else, and must not exceed what actually arrived. A command claiming 40
    // bytes when 24 were received is therefore refused.
    int32_t size = command->size;
    return command->verb >= 0 && command->verb < NUMBER_OF_COMMAND_VERBS && size >= int32_t(sizeof(command_header))
        && size <= MAXIMUM_COMMAND_SIZE && size <= bytes_received && command->time >= 0;
}

static bool command_player_is_valid(const command_header *command)
{
    int32_t index = command->player_index;
    // NONE is a legal sender, standing for a command that comes from no player. Whether a verb
    // accepts it is decided later, in command_player_may_run.
    if (index == NONE) return true;
    return index >= 0 && player_data_globals.count != NONE && index < player_data_globals.count
        && try_and_get_player_data(index) != nullptr;
}

// Refused and full are kept apart because only a full incoming queue means that a good command was
// lost, which puts the game out of sync.
enum command_queue_result { _command_queued, _command_refused, _command_queue_full };

// Commands lie whole in the buffer: the writer goes back to 0 when the next one does not fit behind the last, and
// one byte always stays free, so equal offsets mean empty.
static command_queue_result command_queue(command_queue_data *queue, const command_header *command,
    int32_t bytes_received)
{
    if (!queue_ready(queue)) return _command_refused;
    if (!command_check(command_is_sound(command, bytes_received),
            "command->verb>=0 && command->size>=sizeof(struct command_header) && command->time>=0",
            "bad command verb or size in %s queue(): %p", queue->name, (const void *)command)) {
        return _command_refused;
    }
    if (!command_player_is_valid(command)) {
        log_message(__FILE__, __LINE__, "#%d is not a valid player_index: %p", (int)command->player_index,
            (const void *)command);
        return _command_refused;
    }
    // A late command is reported but still queued, and the recorded time keeps the larger value.
    // It will then be read after commands with later stamps.
    if (command->time < queue->last_queue_time) {
        vwarn(command->time >= queue->last_queue_time, "command (#%d,#%d,#%d) queued before last command (#%d<#%d);g;",
            (int)command->size, (int)command->verb, (int)command->player_index, (int)command->time,
            (int)queue->last_queue_time);
    } else {
        queue->last_queue_time = command->time;
    }

    int32_t size = command->size;
    int32_t free_space;
    // The writer has wrapped and the reader has not, so the only free stretch lies between the two
    // offsets.
    if (queue->write_offset < queue->read_offset) {
        free_space = queue->read_offset - queue->write_offset;
    } else if (queue->write_offset + size <= queue->buffer_size) {
        // The space before the reader is counted as well, though the command goes behind the
        // writer. With a buffer of 100, the writer at 92 and the reader at 0, an 8-byte command
        // finds 8 free and is turned away; with the reader at 20 it finds 28 and fits.
        free_space = queue->buffer_size - queue->write_offset + queue->read_offset;
    } else {
        // Wrapping onto unread commands at 0 would overwrite them.
        bool empty = queue->write_offset == queue->read_offset;
        if (queue->read_offset == 0 && !empty) return _command_queue_full;
        // The wrap is recorded before the room is known. With a buffer of 100, the reader at 40
        // and the writer at 90, a 20-byte command sets wrap_offset to 90 and lands at 0 to 20. If
        // it doesn't fit there, the wrap stands: the reader runs to wrap_offset, goes to 0 and
        // meets the writer.
        queue->wrap_offset = queue->write_offset;
        queue->write_offset = 0;
        free_space = queue->read_offset;
    }
    // Equality is refused too. Filling the last byte could bring the writer onto the reader, and a
    // full queue would then look empty.
    if (size >= free_space) return _command_queue_full;
    memcpy(queue->buffer + queue->write_offset, command, size_t(size));
    queue->write_offset += size;
    return _command_queued;
}

// Hands out the oldest command if its stamp is not past the given time, else null. Only the head
// is examined, so a command due now waits behind one that is due later. The result points into the
// queue's copy area and is overwritten by the next command taken from the same queue.
static command_header *command_dequeue(command_queue_data *queue, int32_t time)
{
    if (!queue_ready(queue)) return nullptr;
    // The reader has consumed the last command before the wrap. This has to come before the
    // emptiness test, since after a wrap with nothing written the two offsets become equal only at
    // 0.
    if (queue->write_offset < queue->read_offset && queue->read_offset >= queue->wrap_offset) {
        vassert(queue->read_offset == queue->wrap_offset, "queue->read_offset==queue->wrap_offset");
        queue->read_offset = 0;
    }
    if (queue->write_offset == queue->read_offset) return nullptr;
    byte *stored = queue->buffer + queue->read_offset;
    // Copied out first because the stored header may be unaligned.
    command_header header;
    memcpy(&header, stored, sizeof(header));
    // Only sound commands are queued; a command that is not sound here means the queue itself was damaged, and the
    // rest of it is dropped rather than read astray.
    int32_t limit = queue->buffer_size - queue->read_offset;
    if (!command_check(command_is_sound(&header, limit),
            "command->verb>=0 && command->size>=sizeof(struct command_header) && command->time>=0",
            "bad command verb or size in %s dequeue(): %p", queue->name, (void *)stored)) {
        queue->read_offset = queue->write_offset;
        return nullptr;
    }
    if (header.time > time) return nullptr;
    // The ring space may be reused from here on, which is harmless to the caller because the bytes
    // are copied out before anything else is queued.
    queue->read_offset += header.size;
    memcpy(queue->handed_out, stored, size_t(header.size));
    return reinterpret_cast<command_header *>(queue->handed_out);
}

bool queue_outgoing_command(const command_header *command)
{
    // The maximum size stands in for a received length, so the size field is checked only against
    // that limit. The caller must make sure that many bytes are readable.
    return command_queue(command_globals.outgoing_queue, command, MAXIMUM_COMMAND_SIZE) == _command_queued;
}

command_header *dequeue_outgoing_command()
{
    return command_dequeue(command_globals.outgoing_queue, INT32_MAX);
}

bool queue_incoming_command(const command_header *command, int32_t bytes_received)
{
    command_queue_result result = command_queue(command_globals.incoming_queue, command, bytes_received);
    // A lost command would leave this machine's game different from the others. The flag test
    // avoids reporting a game that is already marked.
    if (result == _command_queue_full && !(game_.flags & _game_is_out_of_sync_flag)) {
        game_is_out_of_sync(__FILE__, __LINE__);
    }
    return result == _command_queued;
}

command_header *dequeue_incoming_command(int32_t time)
{
    return command_dequeue(command_globals.incoming_queue, time);
}

void flush_incoming_queue()
{
    // INT32_MAX makes every stamp count as due, so the loop goes on until the queue is empty.
    while (command_dequeue(command_globals.incoming_queue, INT32_MAX)) {}
}

int32_t free_space_in_incoming_queue()
{
    const command_queue_data *queue = command_globals.incoming_queue;
    if (!queue) return 0;
    // Total free bytes, not the longest free run: with no wrap it adds the stretch behind the
    // writer to the one before the reader. A command can therefore still be turned away although
    // this reports enough room. The reserve is held back, and the result stops at zero.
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

// Commands leave at the tick they are stamped with: there is no latency of the local machine to add.
int32_t get_local_command_latency()
{
    return 0;
}

// Index 0 names the incoming queue and any other value the outgoing one. A queue that was never
// allocated gives all zeros.
command_queue_offsets get_command_queue_offsets(int16_t queue_index)
{
    const command_queue_data *queue = queue_index == 0 ? command_globals.incoming_queue
                                                       : command_globals.outgoing_queue;
    if (!queue) return {};
    return {queue->read_offset, queue->write_offset, queue->wrap_offset, queue->last_queue_time};
}

// ---- the encoder

static byte *command_bytes(const command_codec_state *state)
{
    return reinterpret_cast<byte *>(state->header);
}

// Whether the step of that many bytes still fits in a command; the message names the command as it stands.
static bool command_has_room(const command_codec_state *state, int32_t step_size, const char *expression)
{
    // Tested before anything is written, so a step that doesn't fit leaves the command as it was,
    // complete up to the previous step.
    return command_check(state->offset + step_size <= MAXIMUM_COMMAND_SIZE, expression,
        "#%d byte command @%p was about to exceed #%d bytes", (int)state->offset, (void *)state->header,
        (int)MAXIMUM_COMMAND_SIZE);
}

static void command_encoded(command_codec_state *state, int32_t step_size)
{
    state->offset = int16_t(state->offset + step_size);
    // The size in the header follows the offset after each step, so the command can be queued at
    // any point without a closing call.
    state->header->size = state->offset;
}

// Starts a command that holds only a header, with no player and time 0; the caller fills in those
// two. The later steps are limited by MAXIMUM_COMMAND_SIZE alone, so the buffer must be that
// large. With a null buffer the state keeps a null header, and the encoding steps after it return
// false.
command_header *command_encode_new(command_codec_state *state, void *buffer, int8_t verb)
{
    state->header = static_cast<command_header *>(buffer);
    state->offset = 0;
    if (!command_check(buffer != nullptr, "buffer", "no buffer for a command")) return nullptr;
    *state->header = {int16_t(sizeof(command_header)), verb, int8_t(NONE), 0};
    state->offset = int16_t(sizeof(command_header));
    return state->header;
}

bool command_encode_data(command_codec_state *state, int32_t data_size, const void *data, const byte_swap_code *bs_data)
{
    if (!state->header) return false;
    if (!command_check(bs_data != nullptr, "bs_data", "no byte-swap table")) return false;
    if (!command_check(data != nullptr, "data", "no record")) return false;
    if (!command_check(data_size > 0, "data_size>0", "#%d byte record", (int)data_size)) return false;
    if (!command_has_room(state, data_size, "state->offset+data_size<=MAXIMUM_COMMAND_SIZE")) return false;
    byte *at = command_bytes(state) + state->offset;
    // The swap runs on the copy inside the command, which leaves the caller's record in the
    // machine's own order.
    memcpy(at, data, size_t(data_size));
    byte_swap_data("command data", at, data_size, 1, bs_data);
    command_encoded(state, data_size);
    return true;
}

// Writes an element count followed by the elements. An empty array still writes its count, so the
// decoder finds the next field where it expects it, and its data pointer may be null.
bool command_encode_array(command_codec_state *state, int32_t array_size, int32_t data_size, const void *data,
    const byte_swap_code *bs_data)
{
    if (!state->header) return false;
    if (!command_check(bs_data != nullptr, "bs_data", "no byte-swap table")) return false;
    if (!command_check(array_size >= 0 && data_size > 0, "array_size>=0 && data_size>0", "#%d elements of #%d bytes",
            (int)array_size, (int)data_size)) {
        if (data_size <= 0) return false;
        array_size = 0; // a negative count puts no elements into the command
    }
    if (!command_check(array_size == 0 || data != nullptr, "data", "no elements")) return false;
    int64_t bytes = int64_t(data_size) * array_size;
    if (!command_has_room(state, int32_t(sizeof(command_array_header)) + int32_t(bytes > INT32_MAX ? INT32_MAX : bytes),
            "state->offset + sizeof(struct command_array_header) + data_size*array_size<=MAXIMUM_COMMAND_SIZE")) {
        return false;
    }
    byte *at = command_bytes(state) + state->offset;
    command_array_header count = {int16_t(array_size)};
    memcpy(at, &count, sizeof(count));
    byte_swap_data("command array header", at, int32_t(sizeof(count)), 1, command_array_header_bs_data);
    if (array_size > 0) {
        memcpy(at + sizeof(count), data, size_t(bytes));
        byte_swap_data("command array", at + sizeof(count), data_size, array_size, bs_data);
    }
    command_encoded(state, int32_t(sizeof(count) + bytes));
    return true;
}

// Stores at most maximum_string_length characters and then a zero. With a maximum of 3, "hello"
// becomes "hel" and takes 4 bytes; an empty string takes 1.
bool command_encode_string(command_codec_state *state, const char *string, int32_t maximum_string_length)
{
    if (!state->header) return false;
    if (!command_check(string != nullptr, "string", "no string")) return false;
    int32_t string_length = int32_t(strnlen(string, size_t(maximum_string_length < 0 ? 0 : maximum_string_length)));
    if (!command_has_room(state, string_length + 1, "state->offset+string_length+1<=MAXIMUM_COMMAND_SIZE")) {
        return false;
    }
    byte *at = command_bytes(state) + state->offset;
    memcpy(at, string, size_t(string_length));
    at[string_length] = 0;
    command_encoded(state, string_length + 1);
    return true;
}

// ---- the decoder: nothing outside the command's size bytes is ever read or written

bool command_decode_new(command_codec_state *state, command_header *header, int8_t verb)
{
    state->header = header;
    state->offset = int16_t(sizeof(command_header));
    if (!command_check(header != nullptr, "header", "no command")) return false;
    // A command with the wrong verb has its header taken out of the state, so decoding steps that
    // follow return null instead of reading one record as another.
    if (!command_check(header->verb == verb, "header->verb==verb", "expected command @%p to have verb #%d (NOT #%d).",
            (void *)header, (int)verb, (int)header->verb)) {
        state->header = nullptr;
        return false;
    }
    return true;
}

// Returns a pointer into the command itself, swapped in place. A record can be decoded only once,
// as a second pass would swap it back, and the pointer lasts no longer than the command's own
// memory.
void *command_decode_data(command_codec_state *state, int32_t data_size, const byte_swap_code *bs_data)
{
    if (!state->header) return nullptr;
    if (!command_check(bs_data != nullptr, "bs_data", "no byte-swap table")) return nullptr;
    if (!command_check(data_size > 0 && state->offset + data_size <= state->header->size,
            "state->offset+data_size<=state->header->size", "data [#%d,#%d) can't be decoded from %p [0,#%d)",
            (int)state->offset, (int)(state->offset + data_size), (void *)state->header, (int)state->header->size)) {
        return nullptr;
    }
    byte *at = command_bytes(state) + state->offset;
    state->offset = int16_t(state->offset + data_size);
    byte_swap_data("command data", at, data_size, 1, bs_data);
    return at;
}

void *command_decode_array(command_codec_state *state, int16_t *array_size, int32_t data_size,
    const byte_swap_code *bs_data)
{
    *array_size = 0;
    if (!state->header) return nullptr;
    if (!command_check(bs_data != nullptr && data_size > 0, "bs_data", "no byte-swap table")) return nullptr;
    int32_t offset = state->offset;
    if (!command_check(offset + int32_t(sizeof(command_array_header)) <= state->header->size,
            "state->offset+sizeof(struct command_array_header)<=state->header->size",
            "array header [#%d,#%d) can't be decoded from %p [0,#%d)", (int)offset,
            (int)(offset + int32_t(sizeof(command_array_header))), (void *)state->header, (int)state->header->size)) {
        return nullptr;
    }
    byte *at = command_bytes(state) + offset;
    // The count is swapped inside the command and then copied out, since it may lie at an
    // unaligned offset.
    byte_swap_data("command array header", at, int32_t(sizeof(command_array_header)), 1, command_array_header_bs_data);
    command_array_header count;
    memcpy(&count, at, sizeof(count));
    offset += int32_t(sizeof(count));
    state->offset = int16_t(offset);
    if (!command_check(count.size >= 0, "array_header->size>=0", "array @%p has #%d elements", (void *)state->header,
            (int)count.size)) {
        return nullptr;
    }
    // The whole array must lie inside the command before any element is swapped. With the offset
    // at 10 after the count, three elements of 4 bytes end at 22, so a 20-byte command gives null
    // and an array size of 0.
    if (!command_check(offset + count.size * data_size <= state->header->size,
            "state->offset+array_header->size*data_size<=state->header->size",
            "array [#%d,#%d) can't be decoded from %p [0,#%d)", (int)offset, (int)(offset + count.size * data_size),
            (void *)state->header, (int)state->header->size)) {
        return nullptr;
    }
    byte *elements = at + sizeof(count);
    if (count.size > 0) byte_swap_data("command array", elements, data_size, count.size, bs_data);
    state->offset = int16_t(offset + count.size * data_size);
    *array_size = count.size;
    // An empty array returns a pointer too, so null means failure and not a count of zero.
    return elements;
}

char *command_decode_string(command_codec_state *state, int32_t maximum_string_length)
{
    if (!state->header) return nullptr;
    int32_t offset = state->offset;
    int32_t room = state->header->size - offset;
    if (room < 0) room = 0;
    char *string = reinterpret_cast<char *>(command_bytes(state) + offset);
    int32_t limit = maximum_string_length < 0 ? 0 : maximum_string_length;
    // The search stops at the end of the command as well as at the maximum, so a missing
    // terminator can't lead it outside.
    int32_t string_length = int32_t(strnlen(string, size_t(limit < room ? limit : room)));
    // The byte after the string must belong to the command. A string that fills the remaining room
    // without a zero gives a length equal to that room, ends one byte past the size, and is
    // refused.
    if (!command_check(offset + string_length + 1 <= state->header->size,
            "state->offset+string_length+1<=state->header->size", "string [#%d,#%d) can't be decoded from %p [0,#%d)",
            (int)offset, (int)(offset + string_length + 1), (void *)state->header, (int)state->header->size)) {
        return nullptr;
    }
    // A string longer than its maximum is cut there: the byte behind it is inside the command.
    if (!command_check(!string[string_length], "!((char *)string)[string_length]",
            "string @%p decode from %p wasn't null terminated", (void *)string, (void *)state->header)) {
        string[string_length] = 0;
    }
    state->offset = int16_t(offset + string_length + 1);
    return string;
}

// ---- the executor

void set_executed_command_proc(executed_command_proc procedure)
{
    // One procedure at a time: a new one replaces the last, and null turns the reporting off.
    command_globals.executed_command = procedure;
}

static void execute_sync_command(command_header *command)
{
    command_codec_state state;
    if (!command_decode_new(&state, command, _command_sync)) return;
    const command_sync_data *sync = static_cast<const command_sync_data *>(
        command_decode_data(&state, int32_t(sizeof(command_sync_data)), command_sync_data_bs_data));
    if (!sync) return;
    vassert(!sync->flags, "!(command->flags&~_command_sync_flags)");
    // Seeds can be compared only when both machines took them at the same checkpoint; a command
    // for any other checkpoint is ignored and not counted.
    if (sync->last_synchronization_verification_time != game_.last_synchronization_verification_time) return;
    command_globals.checkpoints_compared++;
    if (sync->last_synchronization_verification_seed != game_.last_synchronization_verification_seed
        && !(game_.flags & _game_is_out_of_sync_flag)) {
        game_is_out_of_sync(__FILE__, __LINE__);
    }
}

// ---- the other verbs: the ones that touch no unit directly

static void execute_drop_player_command(const command_header *command)
{
    int16_t dropped_index = command->player_index;
    player_data *dropped = get_player_data(dropped_index);
    if (game_.type == _game_type_networked) remove_player_from_player_list(dropped->unique_identifier);
    int16_t team_index = dropped->team_index;
    // A player who has already been dropped has no team, so a second drop command ends here.
    if (team_index == NONE) return;
    team_data *team = try_and_get_team_data(team_index);
    if (!team) return;

    int16_t new_owner = NONE;
    bool captain_dropped = team->captain_player_index == dropped_index;
    if (captain_dropped) {
        for (int16_t i = 0; i < player_data_globals.count && new_owner == NONE; ++i) {
            const player_data *player = try_and_get_player_data(i);
            if (i != dropped_index && player && !(player->flags & _player_has_been_dropped_flag)
                && player->team_index == team_index) {
                new_owner = i;
            }
        }
    } else {
        // The captain is still present and receives the units.
        new_owner = team->captain_player_index;
    }
    if (new_owner == NONE) {
        eliminate_team(team_index);
    } else {
        for (int16_t i = 0; monster_data_globals.count != NONE && i < monster_data_globals.count; ++i) {
            const monster_data *monster = try_and_get_monster_data(i);
            if (monster && monster->owner_player_index == dropped_index) detach_monster(i, new_owner, false);
        }
        if (captain_dropped) {
            team->captain_player_index = new_owner;
            // The new captain may never have seen the trading dialog, so it opens here if the game
            // has not started, trading is allowed and the team has not traded yet.
            if (gameplay_version_above(GAMEPLAY_VERSION_160) && new_owner == local_player_index()) {
                player_globals.local_player_is_team_captain = true;
                if (game_.time_state == _game_time_pregame
                    && (game_.option_flags & _game_option_allow_unit_trading_flag)
                    && !(team->flags & _team_has_already_traded_units_flag)) {
                    open_unit_trading_dialog();
                }
            }
        }
        team->number_of_players--;
    }
    dropped->flags |= _player_has_been_dropped_flag;
    dropped->team_index = NONE;
    if (game_.type == _game_type_replay && get_replay_game_type() != _game_type_local) {
        // The string list is outside input: only a format of exactly one name is used as one.
        const char *format = get_networking_string(7);
        if (format && format_takes_exactly_strings(format, 1)) {
            char text[CACHED_CONSOLE_LINE_LENGTH];
            // The name is put into the text first and the text is then printed through "%s", so a
            // percent sign in a player's name is not taken as a format.
            slprintf(text, sizeof(text), format, dropped->appearance.name);
            cprintf(false, "%s", text);
        }
    }
}

static void execute_chat_command(command_header *command)
{
    decoded_command chat;
    if (!decode_monster_command(command, &chat)) return;
    int16_t sender = command->player_index;
    bool is_private = static_cast<const command_chat_data *>(chat.record)->flags & (1 << _command_chat_private_bit);
    int16_t local_team = local_player_team_index();
    // A private message is shown only to the sender's team, except that a machine with no local
    // team sees it too.
    if (is_private && local_team != NONE && local_team != get_player_data(sender)->team_index) return;
    append_chat(sender, chat.string, is_private);
    if (game_.type == _game_type_replay) return;
    bool always_message = game_.type == _game_type_networked && (game_.option_flags & _game_option_cooperative_flag)
        && (game_.option_flags & _game_option_uses_krv_flag);
    // In a networked cooperative game that also has the second option set, private messages use
    // the ordinary message sound instead of the whisper.
    queue_game_sound(always_message || !is_private ? _game_sound_incoming_message : _game_sound_incoming_whisper);
}

static void execute_unit_adjustment_command(command_header *command)
{
    decoded_command trade;
    if (!decode_monster_command(command, &trade)) return;
    vassert(!static_cast<const command_unit_adjustment_data *>(trade.record)->flags,
        "!(command->flags&~_command_unit_adjustment_flags)");
    int16_t sender = command->player_index;
    team_data *team = try_and_get_team_data(get_player_data(sender)->team_index);
    if (!team) return;
    // Above version 160 a team may trade once, and only where the option allows it. Older games
    // skip this test, so there a later command adjusts the placement again.
    if (gameplay_version_above(GAMEPLAY_VERSION_160)
        && ((team->flags & _team_has_already_traded_units_flag)
            || !(game_.option_flags & _game_option_allow_unit_trading_flag))) {
        return;
    }
    // Only the captain may change the placement; the same command from a teammate has no effect.
    if (team->captain_player_index != sender) return;
    adjust_unit_placement(get_player_data(sender)->team_index, trade.unit_count, trade.unit_counts);
    team->flags |= _team_has_already_traded_units_flag;
}

static void execute_sketch_command(command_header *command)
{
    decoded_command sketch;
    if (!decode_monster_command(command, &sketch)) return;
    int16_t sender = command->player_index;
    int16_t flags = static_cast<const command_sketch_data *>(sketch.record)->flags;
    bool cooperative_replay = game_.type == _game_type_replay && (game_.option_flags & _game_option_cooperative_flag);
    // Outside a cooperative replay, the local player's own sketches are skipped here, and so are
    // those of other teams unless there is no local team.
    if (!cooperative_replay) {
        int16_t local_team = local_player_team_index();
        if (sender == local_player_index()) return;
        if (local_team != NONE && local_team != get_player_data(sender)->team_index) return;
    }
    submit_sketch_points_to_overhead_map(sender, sketch.point_count, sketch.points);
    if (flags & (1 << _command_sketch_start_bit)) push_overhead_map_button(1);
    if (flags & (1 << _command_sketch_erase_bit)) erase_sketch_points(false);
}

static void execute_ally_command(command_header *command)
{
    decoded_command ally;
    if (!decode_monster_command(command, &ally)) return;
    const command_ally_data *teams = static_cast<const command_ally_data *>(ally.record);
    vassert(!teams->flags, "!(command->flags&~_command_ally_flags)");
    // Only the issuer's own team may change whom it holds an ally.
    if (!command_check(teams->team0 == get_player_data(command->player_index)->team_index, "team0==player->team_index",
            "player #%d may not ally team #%d", (int)command->player_index, (int)teams->team0)) {
        return;
    }
    // The command carries no direction, so it toggles: if team 2 does not hold team 5 as an ally,
    // the first command forms the alliance and the next one breaks it. The state is read at
    // execution, which gives each machine the same answer at the same tick.
    ally_with_team(teams->team0, teams->team1, !teams_are_allied(teams->team0, teams->team1));
}

static void execute_preset_selection_command(command_header *command)
{
    decoded_command preset;
    if (!decode_monster_command(command, &preset)) return;
    const command_preset_selection_data *selection = static_cast<const command_preset_selection_data *>(preset.record);
    vassert(!selection->flags, "!(command->flags&~_command_preset_selection_flags)");
    // Applied only when a replay is watched from the issuing player's side; in a live game the
    // command leaves the selection alone.
    if (game_.type != _game_type_replay || command->player_index != local_player_index()) return;
    set_preset_selection_by_identifiers(selection->preset_index, preset.monster_count, preset.monster_identifiers);
}

static void execute_forced_endgame_command(command_header *command)
{
    // Games of 1720 and before know no forced end: a peer's verb 21 there is someone else's bytes.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)) return;
    decoded_command forced;
    if (!decode_monster_command(command, &forced)) return;
    int16_t type = static_cast<const command_forced_endgame_data *>(forced.record)->forced_endgame_type;
    if (type == _forced_endgame_rehost) add_chat_to_back_log(2, nullptr, nullptr, "Rehosting...");
    if (type == _forced_endgame_restart) add_chat_to_back_log(2, nullptr, nullptr, "Restarting...");
    // The types from quit to restart, both included, end the game; any other value stops here with
    // the game unchanged.
    if (type < _forced_endgame_quit || type > _forced_endgame_restart) return;
    game_.forced_endgame_type = type;
    suspend_end_game(false);
    end_game(true);
    build_zorvex_net_game_standings(2);
}

// The unit orders skipped while the game has not started: general, movement, target, attack location, pick up and
// rotation.
inline constexpr uint32_t INVALID_PREGAME_COMMAND_FLAGS = 380;
// Checks the sum 4 + 8 + 16 + 32 + 64 + 256 = 380. Bit 7, worth 128, is absent, so renaming a unit
// still works before the start.
static_assert(INVALID_PREGAME_COMMAND_FLAGS
    == (1u << _command_general | 1u << _command_movement | 1u << _command_target | 1u << _command_attack_location
        | 1u << _command_pick_up | 1u << _command_rotation));

// The verbs that read their sender's own records: a command of one of them from no player names nobody's.
inline constexpr uint32_t SENDER_COMMAND_VERBS = (1u << _command_general) | (1u << _command_movement)
    | (1u << _command_target) | (1u << _command_attack_location) | (1u << _command_pick_up) | (1u << _command_rename)
    | (1u << _command_rotation) | (1u << _command_drop_player) | (1u << _command_chat) | (1u << _command_detach)
    | (1u << _command_unit_adjustment) | (1u << _command_sketch) | (1u << _command_ally)
    | (1u << _command_preset_selection) | (1u << _command_sync_formation) | (1u << _command_inventory)
    | (1u << _command_inventory_drop) | (1u << _command_inventory_prev) | (1u << _command_inventory_next);

// Checks the sender again at execution, because the player may have left the table since the
// command was queued. A sender of NONE passes only for verbs outside the mask, such as sync and
// forced endgame.
static bool command_player_may_run(const command_header *command)
{
    if (!command_player_is_valid(command)) return false;
    return command->player_index != NONE || !(SENDER_COMMAND_VERBS & (1u << command->verb));
}

// Must be called only after command_player_may_run has accepted the command, since several
// executors look up the sender's record and use it without a null test.
static void dispatch_monster_command(command_header *command)
{
    switch (command->verb) {
    case _command_null: break;
    case _command_sync: execute_sync_command(command); break;
    case _command_general: execute_general_command(command, NONE); break;
    case _command_movement: execute_movement_command(command, NONE); break;
    case _command_target: execute_target_command(command, NONE); break;
    case _command_attack_location: execute_attack_location_command(command, NONE); break;
    case _command_pick_up: execute_pick_up_command(command, NONE); break;
    case _command_rename: execute_rename_command(command, NONE); break;
    case _command_rotation: execute_rotation_command(command, NONE); break;
    case _command_drop_player: execute_drop_player_command(command); break;
    case _command_chat: execute_chat_command(command); break;
    case _command_detach: execute_detach_command(command, NONE); break;
    case _command_unit_adjustment: execute_unit_adjustment_command(command); break;
    case _command_sketch: execute_sketch_command(command); break;
    case _command_ally: execute_ally_command(command); break;
    case _command_preset_selection: execute_preset_selection_command(command); break;
    case _command_sync_formation: execute_sync_formation_command(command); break;
    case _command_inventory: execute_inventory_command(command, NONE); break;
    case _command_inventory_drop: execute_inventory_drop_command(command, NONE); break;
    case _command_inventory_prev: execute_inventory_prev_command(command, NONE); break;
    case _command_inventory_next: execute_inventory_next_command(command, NONE); break;
    case _command_forced_endgame: execute_forced_endgame_command(command); break;
    default: log_message(__FILE__, __LINE__, "unknown command #%d at %p", (int)command->verb, (void *)command); break;
    }
}

void execute_monster_commands(int32_t game_time)
{
    command_header *command;
    // The pointer is the incoming queue's shared copy, so nothing called from this loop may take
    // another incoming command while it still needs this one.
    while ((command = dequeue_incoming_command(game_time)) != nullptr) {
        // Dequeuing also gives out commands stamped earlier than this tick. Such a command missed
        // its moment and would act at a different time than on the other machines.
        if (command->time != game_time && !(game_.flags & _game_is_out_of_sync_flag)) {
            game_is_out_of_sync(__FILE__, __LINE__);
        }
        // Called before the checks, so the observer also sees commands that are then skipped, and
        // before decoding, which swaps the body in place.
        if (command_globals.executed_command) command_globals.executed_command(command);
        if (!command_player_may_run(command)) {
            log_message(__FILE__, __LINE__, "#%d is not a valid player_index: %p", (int)command->player_index,
                (void *)command);
            continue;
        }
        // Skipped orders are used up, not held back until the game starts.
        if (game_.time_state == _game_time_pregame && (INVALID_PREGAME_COMMAND_FLAGS & (1u << command->verb))) {
            continue;
        }
        dispatch_monster_command(command);
    }
}

// ---- the unit-order preamble's own steps

void toggle_monster_command_debug_status()
{
    command_globals.monster_command_debug = !command_globals.monster_command_debug;
    cprintf(false, "monster command debug %s", command_globals.monster_command_debug ? "ON" : "OFF");
}

void debug_monster_command(const command_header *command, const int16_t *monster_indexes, int32_t monster_count,
    const char *description)
{
    // Prints only during a replay with the switch on, and only for an order that includes at least
    // one selected unit, so that a single unit can be followed.
    if (game_.type != _game_type_replay || !command_globals.monster_command_debug) return;
    bool selected = false;
    for (int32_t i = 0; i < monster_count && !selected; ++i) {
        const monster_data *monster = try_and_get_monster_data(monster_indexes[i]);
        const object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        selected = object && (object->flags & _object_is_selected_flag);
    }
    if (!selected) return;
    cprintf(false, "%d : %04x #%d #%d #%02d %s", (int)game_.game_time, (unsigned)command->time,
        (int)command->player_index, (int)command->verb, (int)command->size, description ? description : "");
}

// Filters the list in place to the units that will obey and returns how many remain. Kept units
// move to the front in their old order, and the write position can't pass the read position. With
// 4, 7 and 9 given and 7 paralyzed, the list begins 4, 9 and the result is 2; entries past that
// count are leftovers.
int32_t verify_monster_list_ownership(int16_t player_index, int32_t monster_count, int16_t *monster_indexes,
    int16_t internal_command_identifier)
{
    int32_t kept = 0;
    // NONE marks an order given by a player, which needs ownership; any other identifier marks an
    // internal order, which does not.
    if (internal_command_identifier == NONE) {
        const player_data *player = try_and_get_player_data(player_index);
        int16_t commanding_team = NONE;
        if (player) {
            const team_data *team = try_and_get_team_data(player->team_index);
            // A captain may command the units of the whole team, other players only their own.
            if (team && team->captain_player_index == player_index) commanding_team = player->team_index;
        }
        for (int32_t i = 0; i < monster_count; ++i) {
            monster_data *monster = get_monster_data(monster_indexes[i]);
            bool commandable = monster->owner_player_index == player_index
                || (commanding_team != NONE && monster->owner_team_index == commanding_team);
            // Another side's units keep the script identifier they walk under.
            if (!commandable) continue;
            // A player's order ends the unit's internal command, even for a unit that the next
            // test then leaves out.
            monster->internal_command_identifier = NONE;
            if ((monster->flags & _monster_ignores_user_commands_flag) || monster->action == _monster_action_paralyzed
                || (gameplay_version_above(GAMEPLAY_VERSION_170)
                    && (monster->flags & _monster_has_left_the_mesh_flag))) {
                continue;
            }
            // Set before the confused and berserk test, so those units are marked as having been
            // ordered although they do not obey.
            monster->flags |= _monster_has_received_user_command_flag;
            if (monster->extra_flags & (_monster_is_confused_extra_flag | _monster_is_berserk_extra_flag)) continue;
            monster_indexes[kept++] = monster_indexes[i];
        }
    } else {
        vassert(player_index == NONE, "header->player_index==NONE");
        for (int32_t i = 0; i < monster_count; ++i) {
            monster_data *monster = get_monster_data(monster_indexes[i]);
            // Confused and berserk units also take on the identifier, though they are left out of
            // the list.
            monster->internal_command_identifier = internal_command_identifier;
            if (monster->extra_flags & (_monster_is_confused_extra_flag | _monster_is_berserk_extra_flag)) continue;
            monster_indexes[kept++] = monster_indexes[i];
        }
    }
    return kept;
}

int32_t synchronization_checkpoints_compared()
{
    return command_globals.checkpoints_compared;
}

} // namespace vesk
