// recording.cpp: films: the recorder, the replay reader and the copies kept of the last recording.
//
// The recorder always writes the one film named by string 0 of "inrf" (the last recording); every other film is a
// copy of it. Each command is written as a block of its own as soon as it is recorded, so that a film cut short by
// a crash or a power failure still replays up to its last whole command. Films come from other players and from
// damaged disks: every size, count and offset is checked against the tag's data before it is used.

#include "shell/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/crash_handler.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "interface/tag_pickers.h"
#include "metaserver/metaserver_lib.h"
#include "shell/input_routing.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "units/monster_initializers.h"
#include "units/monsters.h"
#include "units/postgame_reports.h"

namespace vesk {

// Used by get_replay_string when the string list is too short to hold the untitled name, or when
// no list has been loaded yet.
static const char UNTITLED_REPLAY_NAME[] = "Untitled Replay";
static const char CRASH_FILM_PREFIX[] = "Crash- ";
// Size of the piece the crash handler copies at a time. The buffer is allocated at startup because
// a signal handler may not call malloc.
static const int32_t CRASH_COPY_BUFFER_SIZE = 65536;

// The state field decides what the rest means. While recording, buffer collects commands bound for
// the film; in a replay, and while a saved game is copied, the same buffer is scratch space for
// one block read from disk. The two uses must not overlap, so a recording is stopped, or its
// pending size is zero, before blocks are read into it.
struct recording_globals_data {
    int16_t state;
    int16_t original_game_type;
    byte buffer[RECORDING_BUFFER_SIZE]; // commands not yet written, in file byte order
    int16_t buffer_size;
    int16_t command_count;
    file_tag recording_group_tag;
    file_tag recording_subgroup_tag;
    // Counted from the start of the tag's data, not of the file on disk. Code that writes through
    // a raw descriptor must add LOCAL_TAG_FILE_HEADER_SIZE.
    int32_t recording_tag_offset; // where the next block is written or read
    file_tag last_save_game_tag;
    boolean solo_replay;
    int replay_speed;
    boolean game_can_be_reentered;
    int32_t recording_end_time;
    // In spite of its name this ends up as the time of the newest command queued from the film. It
    // rises with each command read and, after the last block, is set to the film's end time. The
    // replay uses it to know how far the game may run.
    int32_t oldest_command_in_buffer_time;
    boolean replay_is_finished; // the film being replayed has its last block
    char last_save_game_name[32];
    char begin_replay_button_name[64];

    // What the crash copy needs, taken while recording: a signal handler may open no tag and allocate nothing.
    int film_descriptor;   // the last recording's file
    int folder_descriptor; // the films' folder
    byte *crash_copy_buffer;
};

// Null until initialize_recording succeeds. The queries below then answer as if nothing were being
// recorded or replayed.
static recording_globals_data *recording_globals;
// Set by private_start_replay once a film has passed its checks, and kept after the replay ends so
// that the statistics can still be saved under its name.
static char last_viewed_recording_file_name[32];

static void close_crash_descriptors();
static bool flush_recording_buffer(bool last_block);

// Allocates the globals and the crash buffer together, so a failure of either leaves neither. Both
// pointers can go to free unchecked because freeing null does nothing.
void initialize_recording()
{
    recording_globals = static_cast<recording_globals_data *>(calloc(1, sizeof(recording_globals_data)));
    byte *crash_copy_buffer = static_cast<byte *>(malloc(CRASH_COPY_BUFFER_SIZE));
    if (!recording_globals || !crash_copy_buffer) {
        free(recording_globals);
        free(crash_copy_buffer);
        recording_globals = nullptr;
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate recording globals");
        return;
    }
    recording_globals->state = _state_uninitialized;
    recording_globals->last_save_game_tag = TAG_NONE;
    recording_globals->solo_replay = false;
    // The zeroes from calloc would be wrong here: 0 is a valid descriptor, and
    // close_crash_descriptors, which runs before the first film's descriptors are opened, would
    // close it.
    recording_globals->film_descriptor = NONE;
    recording_globals->folder_descriptor = NONE;
    recording_globals->crash_copy_buffer = crash_copy_buffer;
    // On a normal exit in the middle of a game the film still gets its last block and end time.
    // The call does nothing when no recording is running.
    atexit(stop_recording);
}

/* ---------- the stored records */

void byte_swap_recording_header(recording_file_header *header)
{
    // The swap works in both directions: writers call it just before the header goes to disk,
    // readers just after it arrives. The game data inside has a swapping routine of its own, so
    // both calls are needed for a complete header.
    byte_swap_data("recording header", header, int32_t(sizeof(*header)), 1, recording_file_header_codes);
    byte_swap_new_game_data(&header->game);
}

static void byte_swap_block_header(recording_block_header *block)
{
    byte_swap_data("recording block header", block, int32_t(sizeof(*block)), 1, recording_block_header_codes);
}

// Accepts only one layout: header, snapshot, veterans, placement and blocks, each starting exactly
// where the one before ends. With a header of H bytes, no snapshot, 200 bytes of veterans and no
// placement, the offsets must be H, H, H + 200, and data at H + 200. The header must already be in
// host byte order.
bool recording_header_is_sound(const recording_file_header *header, int32_t data_size)
{
    const int32_t record_size = MONSTER_INITIALIZER_SIZE;
    // These sums are taken before the lengths have been checked, so they are made in 64 bits: an
    // offset of 2147483000 plus a length of 1000 would overflow 32 bits.
    int64_t veterans_end = int64_t(header->monster_initializers_offset) + header->monster_initializers_length;
    int64_t placement_end = int64_t(header->monster_placement_offset) + header->monster_placement_length;
    return data_size >= RECORDING_FILE_HEADER_SIZE && header->snapshot_offset == RECORDING_FILE_HEADER_SIZE
        && header->snapshot_length >= 0 && header->monster_initializers_length >= 0
        && header->monster_placement_length >= 0
        && header->monster_initializers_offset == int64_t(RECORDING_FILE_HEADER_SIZE) + header->snapshot_length
        && header->monster_placement_offset == veterans_end && header->data_offset == placement_end
        && header->data_offset <= data_size && header->monster_initializers_length % record_size == 0
        && header->monster_initializers_length <= MAXIMUM_MONSTER_INITIALIZERS_PER_MAP * record_size
        && header->game.player_count >= 0 && header->game.player_count <= MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS
        && header->game.parameters.type >= 0 && header->game.parameters.type < NUMBER_OF_GAME_TYPES
        && header->game.parameters.difficulty_level >= 0
        && header->game.parameters.difficulty_level <= _difficulty_total_carnage;
}

// Command sizes are read big-endian, as they lie in the film.
static int32_t stored_command_size(const byte *command)
{
    // Bytes 0x01 0x2C give 300. The result lies between 0 and 65535, so callers must still refuse
    // sizes smaller than a command header before stepping by it.
    return (int32_t(command[0]) << 8) | int32_t(command[1]);
}

static int32_t stored_command_time(const byte *command)
{
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would overflow a signed int. A stored time with its top bit set comes out negative and is
    // then refused by the time order check.
    return int32_t((uint32_t(command[4]) << 24) | (uint32_t(command[5]) << 16) | (uint32_t(command[6]) << 8)
        | uint32_t(command[7]));
}

// What the command queue and the executor take of a stored command: a verb the queue keeps (never negative) and,
// for a sync command, no flags.
static bool stored_command_is_taken(const byte *command, int32_t size)
{
    int8_t verb = int8_t(command[2]);
    if (verb < 0) return false;
    // A sync command too short to hold its data has no flags to look at, and reading them would
    // run past its end.
    if (verb != _command_sync || size < int32_t(sizeof(command_header) + sizeof(command_sync_data))) return true;
    // The two bytes are compared with zero one by one, so their byte order does not matter.
    return command[sizeof(command_header)] == 0 && command[sizeof(command_header) + 1] == 0;
}

// Walks the commands by their own sizes and demands that they fill the block exactly, that their
// number matches the header and that time does not run backwards. Commands of 20 and 24 bytes fill
// a block of 44 with a count of 2. The block header must be in host order, the commands still in
// file order. With latest_time the order is also checked against earlier blocks; without it, only
// inside this one.
bool recording_block_commands_are_sound(const recording_block_header *block, const byte *commands, int32_t *latest_time)
{
    if (block->size < 0 || block->size > RECORDING_BUFFER_SIZE || block->command_count < 0) return false;
    int32_t position = 0;
    int32_t count = 0;
    int32_t time = latest_time ? *latest_time : 0;
    while (position < block->size) {
        // The size field may be read only once a whole command header is known to fit in what
        // remains of the block.
        if (position + int32_t(sizeof(command_header)) > block->size) return false;
        int32_t size = stored_command_size(commands + position);
        // The lower limit also guarantees progress: a stored size of 0 would leave position where
        // it is and the loop would not end.
        if (size < int32_t(sizeof(command_header)) || position + size > block->size) return false;
        int32_t command_time = stored_command_time(commands + position);
        // Equal times are accepted, because several commands may belong to one tick.
        if (command_time < time || !stored_command_is_taken(commands + position, size)) return false;
        time = command_time;
        position += size;
        count++;
    }
    // An empty block with a count of 0 passes, which the last block of a film relies on.
    if (count != block->command_count) return false;
    // Written only on success, so a refused block leaves the caller's time untouched.
    if (latest_time) *latest_time = time;
    return true;
}

// Builds the whole header from the three section lengths, deriving each offset from the one
// before, so that recording_header_is_sound finds the layout it expects. It is called with an end
// time of 0 when a film begins and again by flush_recording_buffer when the film ends, replacing
// the header in place.
bool write_recording_header(int32_t *tag_index, int16_t type, const new_game_data *data, int32_t end_time,
    int32_t veterans_length, int32_t placement_length, int32_t snapshot_length)
{
    recording_file_header file_header;
    // Fields that nothing below sets reach the disk as zero instead of leftover stack contents.
    memset(&file_header, 0, sizeof(file_header));
    file_header.version = RECORDING_VERSION_NUMBER;
    file_header.type = type;
    file_header.recording_ending_time = end_time;
    file_header.snapshot_offset = RECORDING_FILE_HEADER_SIZE;
    file_header.snapshot_length = snapshot_length;
    file_header.monster_initializers_offset = RECORDING_FILE_HEADER_SIZE + snapshot_length;
    file_header.monster_initializers_length = veterans_length;
    file_header.monster_placement_offset = file_header.monster_initializers_offset + veterans_length;
    file_header.monster_placement_length = placement_length;
    file_header.data_offset = file_header.monster_placement_offset + placement_length;
    file_header.game = *data;
    vassert(file_header.game.player_count <= MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS,
        "file_header.game.player_count <= MAXIMUM_PLAYERS_PER_MAP");
    // The slots after the last player are cleared so that whatever the caller's array held there
    // does not enter the film. With 3 players, slots 3 and up are zeroed. The limits keep both the
    // start and the length of the memset inside the array whatever the count is.
    int16_t kept_players = file_header.game.player_count;
    if (kept_players < 0) kept_players = 0;
    if (kept_players > MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS) kept_players = MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS;
    memset(&file_header.game.players[kept_players], 0,
        sizeof(new_player_data) * size_t(MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS - kept_players));
    // From here on the local copy is in file byte order, so its fields must not be read as numbers
    // any more.
    byte_swap_recording_header(&file_header);
    if (!tag_file_write(tag_index, 0, RECORDING_FILE_HEADER_SIZE, &file_header)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write new game data to recording");
        return false;
    }
    return true;
}

// The host-order header of a tag, checked; false reports nothing (callers have their own texts).
enum header_read_result { _header_read, _header_unreadable, _header_too_new };

// Checks in a fixed order: enough data, a successful read, the version, the layout, and last the
// game data. Sanitizing comes after the soundness check because by then the player count and game
// type are known to be in range.
static header_read_result read_recording_header(int32_t tag_index, recording_file_header *header)
{
    int32_t size = tag_file_get_header_data_size(tag_index);
    if (size < RECORDING_FILE_HEADER_SIZE || !tag_file_read(tag_index, 0, RECORDING_FILE_HEADER_SIZE, header)) {
        return _header_unreadable;
    }
    byte_swap_recording_header(header);
    // Tested before the layout, so that a film from a newer version is reported as too new and not
    // as damaged.
    if (header->version > RECORDING_VERSION_NUMBER) return _header_too_new;
    if (!recording_header_is_sound(header, size)) return _header_unreadable;
    sanitize_new_game_data(&header->game);
    return _header_read;
}

// As read_recording_header, with the refusal reported.
bool read_recording_header_reporting(int32_t tag_index, recording_file_header *header)
{
    switch (read_recording_header(tag_index, header)) {
    case _header_read: return true;
    case _header_too_new:
        error_message(_error_file_system_read, __FILE__, __LINE__, "recording '%s' is too new. (%d <= %d)",
            tag_file_name_get(tag_index), (int)header->version, (int)RECORDING_VERSION_NUMBER);
        return false;
    default:
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read the header for recording '%s'",
            tag_file_name_get(tag_index));
        return false;
    }
}

/* ---------- what saved games need */

tag get_recording_subgroup()
{
    // The subgroup tag is not cleared when a recording or replay ends, so the state has to be
    // asked first. During a replay this is the tag of the film or saved game being played.
    if (!recording_globals || recording_globals->state == _state_uninitialized) return TAG_NONE;
    return recording_globals->recording_subgroup_tag;
}

// Hands out a pointer into the live buffer, in file byte order, which is good only until the next
// command is recorded. Since record_incoming_command flushes each command it keeps and a flush
// empties the buffer even on failure, size and count are 0 between its calls.
bool get_unwritten_recording_commands(const byte **commands, int16_t *size, int16_t *count)
{
    if (!recording_globals || recording_globals->state != _state_recording) return false;
    *commands = recording_globals->buffer;
    *size = recording_globals->buffer_size;
    *count = recording_globals->command_count;
    return true;
}

tag get_last_save_game_tag()
{
    return recording_globals ? tag(recording_globals->last_save_game_tag) : TAG_NONE;
}

void set_last_save_game_tag(tag subgroup)
{
    if (recording_globals) recording_globals->last_save_game_tag = subgroup;
}

const char *get_last_save_game_name()
{
    return recording_globals ? recording_globals->last_save_game_name : "";
}

void set_last_save_game_name(const char *name)
{
    if (recording_globals) {
        // A null name clears the stored one, and a name longer than 31 characters is cut.
        strlcpy(recording_globals->last_save_game_name, name ? name : "",
            sizeof(recording_globals->last_save_game_name));
    }
}

/* ---------- names and queries */

// The names are read from the list while a map's string lists are loaded and kept for the times between maps,
// when films are still copied and found.
static char replay_strings[_string_index_untitled_replay + 1][TAG_NAME_LENGTH + 1];
// Kept along with the strings, so that after the lists are unloaded it is still known whether the
// list had an untitled name of its own.
static int16_t replay_string_count;

// While string lists are loaded, each call refreshes every cached name, then answers from the
// cache. Indexes past the cached ones are read straight from the list, and so work only while it
// is loaded; afterwards they give an empty string. The result points to static storage and must
// not be freed.
const char *get_replay_string(int16_t index)
{
    if (index < 0) return "";
    if (string_list_definitions.definitions && string_list_definitions.count != NONE) {
        int16_t list = tag_file_exists(STRING_LIST_GROUP_TAG, REPLAY_FILENAMES_STRING_LIST_TAG)
            ? string_list_tag_to_string_index(REPLAY_FILENAMES_STRING_LIST_TAG)
            : int16_t(NONE);
        replay_string_count = count_strings_in_list(list);
        for (int16_t string = 0; string <= _string_index_untitled_replay; string++) {
            strlcpy(replay_strings[string], get_string_from_list(list, string), sizeof(replay_strings[string]));
        }
        if (index > _string_index_untitled_replay && replay_string_count > _string_index_untitled_replay) {
            return get_string_from_list(list, index);
        }
    }
    // If the untitled name has index U, a list of U strings or fewer does not contain it, and the
    // built-in name stands in. This also covers the time before any list has been loaded, when the
    // count is still 0.
    if (index >= _string_index_untitled_replay && replay_string_count <= _string_index_untitled_replay) {
        return UNTITLED_REPLAY_NAME;
    }
    return index <= _string_index_untitled_replay ? replay_strings[index] : "";
}

static int32_t find_films_named(const char *name, int32_t *tag_indexes, int32_t maximum)
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = RECORDING_GROUP_TAG;
    strlcpy(filter.name, name, sizeof(filter.name));
    return tag_file_enumerate(&filter, tag_indexes, maximum);
}

tag get_last_recording_subgroup()
{
    const char *name = get_replay_string(_string_index_last_recording_filename);
    if (!name[0]) return TAG_NONE;
    // Two slots are enough to tell a single match from several. With several films of that name
    // there is no knowing which is the last recording, so the answer is the same as for none;
    // callers delete or copy what they get here.
    int32_t tag_indexes[2];
    if (find_films_named(name, tag_indexes, 2) != 1) return TAG_NONE;
    return tag_file_get_header_subgroup(tag_indexes[0]);
}

bool game_is_solo_replay()
{
    // Set when a replay starts and not cleared when it ends, so between games it still describes
    // the last replay.
    return recording_globals && recording_globals->solo_replay;
}

int16_t get_replay_game_type()
{
    return recording_globals ? recording_globals->original_game_type : int16_t(NONE);
}

int16_t get_recording_state()
{
    return recording_globals ? recording_globals->state : int16_t(_state_uninitialized);
}

bool game_is_being_recorded()
{
    return get_recording_state() == _state_recording;
}

bool replay_saved_game_available()
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = RECORDING_GROUP_TAG;
    // Only the count matters, so no array is passed.
    return tag_file_enumerate(&filter, nullptr, 1) > 0;
}

bool valid_replay_or_save_version(int32_t tag_index)
{
    tag group = tag_file_get_header_group(tag_index);
    // A wrong group or a newer tag version is turned down silently; what is wrong inside the
    // film's own header is reported by the call below.
    if ((group != RECORDING_GROUP_TAG && group != SAVED_GAME_GROUP_TAG)
        || tag_file_get_header_version(tag_index) > RECORDING_VERSION_NUMBER) {
        return false;
    }
    recording_file_header header;
    return read_recording_header_reporting(tag_index, &header);
}

const char *get_recording_time_string()
{
    static char text[32];
    time_t now = time(nullptr);
    tm local;
    // The text is emptied on failure because strftime leaves the buffer's contents undefined when
    // it returns 0. The static buffer is overwritten by the next call.
    if (!localtime_r(&now, &local) || !strftime(text, sizeof(text), "%Y-%m-%d %H.%M.%S", &local)) text[0] = 0;
    return text;
}

void save_game_statistics_to_last_viewed_recording_csv()
{
    save_game_statistics_csv(last_viewed_recording_file_name);
}

/* ---------- recording */

static int32_t open_recording_tag()
{
    // The tag is looked up again by its group and subgroup at each use; no tag index is kept in
    // the globals. The group tells whether this opens a film or, in a replay, a saved game.
    return tag_file_open(recording_globals->recording_group_tag, recording_globals->recording_subgroup_tag);
}

static void stream_film_start(const byte *bytes, int32_t length)
{
    // A start of two and a half pieces goes out as two whole pieces and a half one; the last piece
    // is cut so that nothing past length is read.
    for (int32_t position = 0; position < length; position += RECORDING_STREAM_PIECE_SIZE) {
        int32_t piece = length - position < RECORDING_STREAM_PIECE_SIZE ? length - position
                                                                        : RECORDING_STREAM_PIECE_SIZE;
        send_recording_stream_header_to_metaserver(bytes + position, piece);
    }
}

// The crash copy reads the film and makes its copy through descriptors of its own, taken now.
static void open_crash_descriptors(int32_t tag_index)
{
    // Closes the previous film's descriptors first, since overwriting them would leave them open
    // for the rest of the program.
    close_crash_descriptors();
    const char *folder = tag_group_get_name(RECORDING_GROUP_TAG);
    char path[512];
    slprintf(path, sizeof(path), "%s/%s", folder, tag_file_full_filename_get(tag_index));
    // Opened for reading and writing, because the crash handler first ends the film through this
    // descriptor and then reads it back for the copy. If either open fails, the negative result
    // makes the handler leave out the step that needs it.
    recording_globals->film_descriptor = open(path, O_RDWR | O_CLOEXEC);
    recording_globals->folder_descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static void close_crash_descriptors()
{
    if (recording_globals->film_descriptor >= 0) close(recording_globals->film_descriptor);
    if (recording_globals->folder_descriptor >= 0) close(recording_globals->folder_descriptor);
    // Resetting the fields makes a second call harmless: the system may by then have given the old
    // numbers to other files.
    recording_globals->film_descriptor = NONE;
    recording_globals->folder_descriptor = NONE;
}

static bool game_is_recorded(const new_game_data *data)
{
    // A replay runs under its own game type, so it is not recorded and does not replace the last
    // recording.
    int16_t type = data->parameters.type;
    return type == _game_type_networked
        || (type == _game_type_local && data->parameters.scenario_tag != TRAINING_MAP_TAG);
}

// Starts a new film: ends one still running, removes the old last recording, writes header and
// veterans, and reads the header back before the state becomes recording. Any failure on the way
// returns with nothing being recorded, which duplicate_current_recording_into_last_recording
// detects by looking at the state.
void initialize_recording_for_new_map(const new_game_data *data)
{
    // A replay started while no map was loaded has had none disposed since: its map is the one starting now.
    if (data && recording_globals && recording_globals->state == _state_starting_replay) {
        recording_globals->state = _state_replaying;
    }
    if (!data || !recording_globals || !game_is_recorded(data)) return;
    if (recording_globals->state == _state_recording) stop_recording();

    tag last = get_last_recording_subgroup();
    // Deleted before the new one is created, because get_last_recording_subgroup finds the last
    // recording only while exactly one film bears its name.
    if (last != TAG_NONE) tag_file_delete(tag_file_open(RECORDING_GROUP_TAG, last));

    int32_t tag_index = tag_file_new_with_random_subgroup_tag(RECORDING_GROUP_TAG,
        get_replay_string(_string_index_last_recording_filename), RECORDING_VERSION_NUMBER);
    if (tag_index == NONE) {
        error_message(_error_file_system_create, __FILE__, __LINE__, "couldn't create new recording");
        return;
    }

    int32_t veterans_length = 0;
    // The first call, without a buffer, asks for the length; the second fills the buffer.
    export_monster_initializers(nullptr, &veterans_length);
    // One allocation holds header and veterans back to back, so the start of the film can be
    // streamed as one run of bytes.
    byte *film_start = static_cast<byte *>(malloc(size_t(RECORDING_FILE_HEADER_SIZE + veterans_length)));
    if (!film_start) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate the veterans of the recording");
        return;
    }
    byte *veterans = film_start + RECORDING_FILE_HEADER_SIZE;
    if (veterans_length) export_monster_initializers(veterans, &veterans_length);

    // A film has no snapshot, so its veterans follow the header; the header read back must then find them.
    bool written = write_recording_header(&tag_index, _normal_recording_type, data, 0, veterans_length, 0, 0);
    if (written && veterans_length
        && !tag_file_write(&tag_index, RECORDING_FILE_HEADER_SIZE, veterans_length, veterans)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "Unable to write the monster_initializers");
        written = false;
    }
    recording_file_header header;
    // The header is read back through the same checks a replay makes, so a film that could not be
    // replayed is noticed before the game starts. It also supplies the offset of the first block.
    written = written && read_recording_header(tag_index, &header) == _header_read;
    // Read a second time, raw, because the checked header has been swapped to host order while the
    // stream needs the bytes as they lie in the film.
    if (!written || !tag_file_read(tag_index, 0, RECORDING_FILE_HEADER_SIZE, film_start)) {
        free(film_start);
        return;
    }

    recording_globals->state = _state_recording;
    recording_globals->recording_group_tag = RECORDING_GROUP_TAG;
    // The subgroup was chosen at random when the tag was created, so it has to be asked for here.
    recording_globals->recording_subgroup_tag = tag_file_get_header_subgroup(tag_index);
    recording_globals->buffer_size = 0;
    recording_globals->command_count = 0;
    recording_globals->recording_tag_offset = header.data_offset;
    open_crash_descriptors(tag_index);

    stream_film_start(film_start, RECORDING_FILE_HEADER_SIZE + veterans_length);
    free(film_start);
}

// Copies the command into the buffer in file byte order, streams it, and flushes it at once as a
// block of its own. Returns false when nothing is being recorded or the block could not be
// written.
bool record_incoming_command(const command_header *command)
{
    if (!recording_globals || recording_globals->state != _state_recording) return false;
    // Read as unsigned, so that a size above 32767 is compared as a large number and not as a
    // negative one.
    int32_t size = uint16_t(command->size);
    if (!vassert_true(size >= int32_t(sizeof(command_header)), "#%d byte command", (int)size)) return false;

    // Makes room by writing out what is pending. An empty buffer is not flushed, as that would
    // only add an empty block. The result can be ignored because the flush empties the buffer
    // either way.
    if (recording_globals->buffer_size + size > RECORDING_BUFFER_SIZE && recording_globals->buffer_size) {
        flush_recording_buffer(false);
    }
    // No block can hold a larger one: the film ends before it, so it replays truthfully as far as it goes.
    if (!vassert_true(recording_globals->buffer_size + size <= RECORDING_BUFFER_SIZE, "#%d byte command", (int)size)) {
        stop_recording();
        return false;
    }

    byte *copy = recording_globals->buffer + recording_globals->buffer_size;
    memcpy(copy, command, size_t(size));
    // Only the header is swapped; the command's data is stored as it was handed in.
    byte_swap_command_header_big(reinterpret_cast<command_header *>(copy));
    send_recording_stream_command_to_metaserver(copy, size);
    // A null command is streamed but does not enter the film: the counters have not moved yet, so
    // the next command overwrites its bytes.
    if (command->verb == _command_null) return true;

    recording_globals->command_count++;
    recording_globals->buffer_size = int16_t(recording_globals->buffer_size + size);
    return flush_recording_buffer(false);
}

// Writes a block header and the buffered commands at the current offset. The offset moves only
// when both writes succeed, so the next block overwrites a failed one: from offset 1000, an 8-byte
// header and 24 bytes of commands move it to 1032. The buffer is emptied in every case, so
// commands of a failed block are lost to the film.
static bool flush_recording_buffer(bool last_block)
{
    int32_t tag_index = open_recording_tag();
    if (tag_index == NONE) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read recording tag header for flushing");
        recording_globals->buffer_size = 0;
        recording_globals->command_count = 0;
        return false;
    }
    // With last_block set and nothing buffered this is an empty block that carries only the flag,
    // which is how a film normally ends.
    recording_block_header block = {last_block ? _block_header_last_flag : 0u, recording_globals->buffer_size,
        recording_globals->command_count};
    byte_swap_block_header(&block);
    int32_t offset = recording_globals->recording_tag_offset;
    bool written = true;
    if (!tag_file_write(&tag_index, offset, int32_t(sizeof(block)), &block)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write block header to recording");
        written = false;
    } else if (recording_globals->buffer_size
        && !tag_file_write(&tag_index, offset + int32_t(sizeof(block)), recording_globals->buffer_size,
            recording_globals->buffer)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write command data to recording");
        written = false;
    }
    if (written) recording_globals->recording_tag_offset += int32_t(sizeof(block)) + recording_globals->buffer_size;

    // Only now is the end known, so the header is written again with the game time in place of 0.
    // A film that never gets here keeps an end time of 0, which survey_film accepts for films
    // without a last block.
    if (written && last_block) {
        recording_file_header header;
        written = read_recording_header(tag_index, &header) == _header_read
            && write_recording_header(&tag_index, header.type, &header.game, game_.game_time,
                header.monster_initializers_length, header.monster_placement_length, header.snapshot_length);
    }
    recording_globals->buffer_size = 0;
    recording_globals->command_count = 0;
    return written;
}

static void end_recording()
{
    // The last block must go out while the state and tags still describe this film, so the state
    // is cleared last. Closing the descriptors also makes the crash handler return early from then
    // on.
    send_recording_stream_end_to_metaserver(game_.game_time);
    flush_recording_buffer(true);
    tag_files_flush();
    close_crash_descriptors();
    recording_globals->state = _state_uninitialized;
}

void stop_recording()
{
    if (recording_globals && recording_globals->state == _state_recording) end_recording();
}

void dispose_recording_from_old_map()
{
    if (!recording_globals) return;
    switch (recording_globals->state) {
    case _state_recording: end_recording(); break;
    case _state_starting_replay:
        recording_globals->state = _state_replaying; // the replay's map is about to start
        break;
    // Leaving the map ends a replay whatever stage it had reached. Its film needs no closing,
    // since it was only read.
    case _state_replaying:
    case _state_replay_finishing:
    case _state_replay_done:
    case _state_uninitialized: recording_globals->state = _state_uninitialized; break;
    default: vhalt("What is state %d?", (int)recording_globals->state); break;
    }
}

/* ---------- replay */

// Walks a film's blocks before any of it plays: each must hold sound commands in time order, and the end time must
// agree with the last command. The walk ends at the last block, or where the data ends between blocks or inside one
// (a film cut short while it was written, whose end time is still 0: the reader stops there when it gets there, and
// the film plays until the commands read before have run). A refusal is reported as corrupted data.
static bool survey_film(int32_t tag_index, const recording_file_header *header, boolean film, boolean *finished)
{
    const char *name = tag_file_name_get(tag_index);
    int32_t data_size = tag_file_get_header_data_size(tag_index);
    // The recording buffer serves as scratch space, which is why private_start_replay stops any
    // recording before it calls this.
    byte *commands = recording_globals->buffer;
    int32_t latest_time = 0;
    *finished = false;
    for (int32_t position = header->data_offset; !*finished;) {
        recording_block_header block;
        if (int64_t(position) + int32_t(sizeof(block)) > data_size) break;
        if (!tag_file_read(tag_index, position, int32_t(sizeof(block)), &block)) {
            error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read command data from replay '%s'",
                name);
            return false;
        }
        byte_swap_block_header(&block);
        position += int32_t(sizeof(block));
        // Only a size that is not negative counts as a film cut short inside a block. A negative
        // one falls through to the check below and is refused as damage.
        if (block.size >= 0 && int64_t(position) + block.size > data_size) break;
        // The order matters: the size is limited before the read, which could otherwise overrun
        // the buffer, and the commands are examined only after they have been read.
        bool sound = block.size >= 0 && block.size <= RECORDING_BUFFER_SIZE
            && (!block.size || tag_file_read(tag_index, position, block.size, commands))
            && recording_block_commands_are_sound(&block, commands, &latest_time);
        if (!sound) {
            error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read command data from replay '%s'",
                name);
            return false;
        }
        position += block.size;
        *finished = (block.flags & _block_header_last_flag) != 0;
    }

    // Only a film can be cut short: a saved game is written whole before it takes its name. A film cut short by
    // hand may keep the end time it had; it plays as any film cut short.
    int32_t end_time = header->recording_ending_time;
    // With a last command at 900 and a leeway of L, end times from 900 - L to 900 + L are
    // accepted. The sums are made in 64 bits because both times come from the film and could be
    // close to the limits of 32.
    bool near = end_time >= 0 && int64_t(end_time) >= int64_t(latest_time) - RECORDING_END_TIME_LEEWAY
        && int64_t(end_time) <= int64_t(latest_time) + RECORDING_END_TIME_LEEWAY;
    // A finished film or saved game must have a matching end time. An unfinished film may also
    // have 0, while an unfinished saved game is refused whatever its end time.
    bool agrees = *finished ? near : film && (end_time == 0 || near);
    if (!agrees) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "recording '%s' ends at %d, which its commands up to %d do not agree with", name, (int)end_time,
            (int)latest_time);
        return false;
    }
    return true;
}

// Opens and checks the film or saved game, fills data with its game, brings in its veterans and
// sets up the reader. The state becomes starting only after all of this has succeeded. The blocks
// are then read by update_replay, once the replay's map has begun.
bool private_start_replay(tag subgroup, new_game_data *data, boolean film)
{
    if (!recording_globals) return false;
    // A replay that has run is left behind by a new one (the film check starts the next film before the map of
    // the last one is disposed); a recording or a replay not yet begun is not.
    int16_t state = recording_globals->state;
    // Depends on the order of the states: those from _state_replaying upward are replays that have
    // begun.
    vassert(state == _state_uninitialized || state >= _state_replaying, "globals: 0x%x state: %d",
        (unsigned)(uintptr_t)recording_globals, (int)state);
    stop_recording();

    tag group = film ? RECORDING_GROUP_TAG : SAVED_GAME_GROUP_TAG;
    int32_t tag_index = tag_file_open(group, subgroup);
    if (tag_index == NONE) {
        error_message(_error_file_system_open, __FILE__, __LINE__, "couldn't open recording tag '%s'",
            tag_to_string(subgroup));
        return false;
    }
    recording_file_header header;
    if (!read_recording_header_reporting(tag_index, &header)) return false;
    boolean finished;
    if (!survey_film(tag_index, &header, film, &finished)) return false;

    strlcpy(last_viewed_recording_file_name, tag_file_name_get(tag_index), sizeof(last_viewed_recording_file_name));
    *data = header.game;
    log_message(__FILE__, __LINE__, film ? "Replaying film \"%s\" ..." : "Loading saved game \"%s\" ...",
        last_viewed_recording_file_name);

    // Remembered before the type is overwritten below; whether the replay is solo and can be
    // re-entered depends on how the game was first played.
    int16_t stored_type = data->parameters.type;
    recording_globals->game_can_be_reentered = stored_type == _game_type_local;
    recording_globals->solo_replay = stored_type == _game_type_local
        || (data->parameters.option_flags & _game_option_cooperative_flag);
    recording_globals->original_game_type = stored_type;
    data->parameters.type = _game_type_replay;
    // Worked out from the film's own game data, not from the running build.
    current_gameplay_version = compute_gameplay_version(&data->parameters, compute_minimum_build_number(data));
    if (!recording_globals->solo_replay) {
        // The viewer of another player's game sees everything and owns no player.
        data->parameters.option_flags &= ~_game_option_limited_visibility_flag;
        data->local_player_index = NONE;
    }

    int32_t veterans_length = header.monster_initializers_length;
    if (veterans_length) {
        byte *veterans = static_cast<byte *>(malloc(size_t(veterans_length)));
        // A failed allocation, read or import all end in the same refusal, and the buffer is freed
        // before the result is tested.
        bool imported = veterans
            && tag_file_read(tag_index, header.monster_initializers_offset, veterans_length, veterans)
            && import_monster_initializers(veterans, veterans_length);
        free(veterans);
        if (!imported) return false;
    } else {
        // Without this, veterans left from an earlier game would remain and the replay would not
        // start from the state that was recorded.
        reset_monster_initializers();
    }

    recording_globals->state = _state_starting_replay;
    recording_globals->recording_group_tag = group;
    recording_globals->recording_subgroup_tag = subgroup;
    recording_globals->buffer_size = 0;
    recording_globals->command_count = 0;
    recording_globals->recording_tag_offset = header.data_offset;
    recording_globals->replay_speed = NORMAL_REPLAY_SPEED_INDEX;
    recording_globals->oldest_command_in_buffer_time = 0;
    recording_globals->recording_end_time = header.recording_ending_time;
    // Tells get_replay_end_tick whether the stored end time can be relied on from the start.
    recording_globals->replay_is_finished = finished;
    return true;
}

bool enter_replay_immediately(tag subgroup, new_game_data *data)
{
    return private_start_replay(subgroup, data, true);
}

static void end_replay_unreadable(int16_t code, const char *name)
{
    error_message(code, __FILE__, __LINE__, "couldn't read command data from replay '%s'", name);
    // Stops the reader only. Commands queued from earlier blocks can still run, and
    // get_replay_end_tick tells up to where.
    recording_globals->state = _state_replay_done;
}

// One block of the film into the incoming queue; a block that fails its checks ends the replay.
static void read_replay_block()
{
    bool saved_game = recording_globals->recording_group_tag == SAVED_GAME_GROUP_TAG;
    int32_t tag_index = open_recording_tag();
    if (tag_index == NONE) {
        error_message(_error_file_system_read, __FILE__, __LINE__,
            "couldn't read recording tag header in update_replay()");
        recording_globals->state = _state_replay_done;
        return;
    }
    const char *name = tag_file_name_get(tag_index);
    int32_t data_size = tag_file_get_header_data_size(tag_index);
    // The stored offset is advanced only at the end, after the whole block has been taken. The
    // caller must have made sure that the queue has room for a full block.
    int32_t position = recording_globals->recording_tag_offset;

    recording_block_header block;
    if (position + int32_t(sizeof(block)) > data_size) {
        // At the very end the film was cut between two blocks (a game still running at a power failure); inside a
        // header it was damaged.
        if (position == data_size) {
            error_message(_error_file_system_read, __FILE__, __LINE__,
                "couldn't read block header from replay '%s' offset: 0x%x size to read: %d size got: %d", name,
                (unsigned)position, (int)sizeof(block), (int)sizeof(block));
            recording_globals->state = _state_replay_done;
        } else {
            end_replay_unreadable(_error_data_corrupted, name);
        }
        return;
    }
    if (!tag_file_read(tag_index, position, int32_t(sizeof(block)), &block)) {
        error_message(_error_file_system_read, __FILE__, __LINE__,
            "couldn't read block header from replay '%s' offset: 0x%x size to read: %d size got: %d", name,
            (unsigned)position, (int)sizeof(block), (int)sizeof(block));
        recording_globals->state = _state_replay_done;
        return;
    }
    byte_swap_block_header(&block);
    position += int32_t(sizeof(block));

    byte *commands = recording_globals->buffer;
    if (block.size < 0 || block.size > RECORDING_BUFFER_SIZE || position + block.size > data_size) {
        end_replay_unreadable(_error_data_corrupted, name);
        return;
    }
    if (block.size && !tag_file_read(tag_index, position, block.size, commands)) {
        end_replay_unreadable(_error_file_system_read, name);
        return;
    }
    // Called without a running time, this checks order only inside the block; order against
    // earlier blocks is checked command by command below.
    if (!recording_block_commands_are_sound(&block, commands)) {
        end_replay_unreadable(_error_data_corrupted, name);
        return;
    }

    for (int32_t offset = 0; offset < block.size;) {
        // Commands lie unaligned in a block.
        alignas(command_header) byte aligned[RECORDING_BUFFER_SIZE];
        int32_t size = stored_command_size(commands + offset);
        // The copy cannot overrun: the block check has shown that each command lies inside the
        // block, and the block is no larger than the buffer.
        memcpy(aligned, commands + offset, size_t(size));
        offset += size;
        command_header *command = reinterpret_cast<command_header *>(aligned);
        byte_swap_command_header_big(command);
        // A skipped command may be a checkpoint, so each is told: a film that skips any has not been checked whole.
        if (saved_game && command->time > recording_globals->recording_end_time) {
            log_message(__FILE__, __LINE__, "Skipped the commands of '%s' from %d on, past its end at %d", name,
                (int)command->time, (int)recording_globals->recording_end_time);
            break;
        }
        if (command->time < recording_globals->oldest_command_in_buffer_time) {
            log_message(__FILE__, __LINE__, "Skipped command (#%d,#%d) of '%s' at %d, before one at %d",
                (int)command->size, (int)command->verb, name, (int)command->time,
                (int)recording_globals->oldest_command_in_buffer_time);
            continue;
        }
        queue_incoming_command(command);
        recording_globals->oldest_command_in_buffer_time = command->time;
    }
    // Moves past the whole block even if the loop above stopped early.
    recording_globals->recording_tag_offset = position + block.size;
    if (block.flags & _block_header_last_flag) {
        recording_globals->state = _state_replay_finishing;
        // Lets the game run on past the last command. For a saved game with its last command at
        // 890 and its end at 900, the target time would otherwise stay at 890 and the game would
        // never reach the end that update_replay waits for.
        recording_globals->oldest_command_in_buffer_time = recording_globals->recording_end_time;
    }
}

// Called with the ticks that may pass, it sets the game's target time, reads blocks ahead and
// notices the end. A film moves on by the ticks given; a saved game ignores them and runs as far
// as its commands have been read.
void update_replay(int32_t ticks)
{
    if (!recording_globals) return;
    int16_t state = recording_globals->state;
    if (state < _state_starting_replay || state > _state_replay_done) return;

    if (recording_globals->recording_group_tag == SAVED_GAME_GROUP_TAG) {
        // A tick runs only once every command of that tick has been read.
        int32_t oldest = recording_globals->oldest_command_in_buffer_time;
        // With commands read up to 340 and an end at 900 the target is 340; it cannot go beyond
        // 900.
        game_.target_time = oldest < recording_globals->recording_end_time ? oldest
                                                                           : recording_globals->recording_end_time;
    } else {
        game_.target_time += ticks;
    }

    // Room for a whole block is required because read_replay_block queues all of a block's
    // commands without looking at the space again.
    if (recording_globals->state == _state_replaying && free_space_in_incoming_queue() >= RECORDING_BUFFER_SIZE) {
        read_replay_block();
    }
    // A film holds one command a block, and a network game may give more in one tick than a block a call keeps up
    // with: the reader goes on until it is past the ticks that may run now, so none runs before its commands.
    while (recording_globals->recording_group_tag != SAVED_GAME_GROUP_TAG
        && recording_globals->state == _state_replaying
        && recording_globals->oldest_command_in_buffer_time <= game_.target_time
        && free_space_in_incoming_queue() >= RECORDING_BUFFER_SIZE) {
        read_replay_block();
    }
    // The last block having been read is not enough: its commands must have run too. A film is
    // then done, while a saved game turns into a live recording and play goes on.
    if (recording_globals->state == _state_replay_finishing
        && game_.game_time >= recording_globals->recording_end_time) {
        if (recording_globals->recording_group_tag == SAVED_GAME_GROUP_TAG) {
            duplicate_current_recording_into_last_recording();
        } else {
            recording_globals->state = _state_replay_done;
        }
    }
}

// Gives the current time when there is no replay, the stored end time when the film has its last
// block, and NONE while the end of a cut film is not yet known.
int32_t get_replay_end_tick()
{
    if (!recording_globals || (replay_over() && recording_globals->state != _state_replay_done)) return game_.game_time;
    if (recording_globals->replay_is_finished) return recording_globals->recording_end_time;
    // The reader is done ahead of the game: the commands it queued have still to run.
    if (recording_globals->state != _state_replay_done) return NONE;
    // For a film cut after a command at 740 this is 741, so that the tick of that last command is
    // included.
    return recording_globals->oldest_command_in_buffer_time + 1;
}

bool replay_over()
{
    if (!recording_globals) return true;
    switch (recording_globals->state) {
    case _state_uninitialized:
    case _state_recording:
    case _state_replay_done: return true;
    case _state_starting_replay:
    case _state_replaying:
    case _state_replay_finishing: return false;
    default: vhalt("What is state %d?", (int)recording_globals->state); return false;
    }
}

/* ---------- the continuation of a saved game */

// Copies the saved game's blocks behind the new film's header, each cut at the saved game's end time.
static bool copy_saved_game_blocks(tag saved_subgroup, const recording_file_header *saved, int32_t film_offset)
{
    // Source and destination advance separately, since a block that loses commands becomes shorter
    // in the new film. A saved game that ends without a last block is refused, because its next
    // header cannot be read.
    int32_t source = saved->data_offset;
    int32_t destination = film_offset;
    byte *commands = recording_globals->buffer;
    for (;;) {
        int32_t saved_index = tag_file_open(SAVED_GAME_GROUP_TAG, saved_subgroup);
        // A missing tag counts as having no data, so the size check below fails before anything is
        // read through an invalid index.
        int32_t data_size = saved_index == NONE ? 0 : tag_file_get_header_data_size(saved_index);
        recording_block_header block;
        if (source + int32_t(sizeof(block)) > data_size
            || !tag_file_read(saved_index, source, int32_t(sizeof(block)), &block)) {
            error_message(_error_file_system_read, __FILE__, __LINE__,
                "couldn't read block header from last recording");
            return false;
        }
        byte_swap_block_header(&block);
        source += int32_t(sizeof(block));
        if (block.size < 0 || block.size > RECORDING_BUFFER_SIZE || source + block.size > data_size
            || (block.size && !tag_file_read(saved_index, source, block.size, commands))
            || !recording_block_commands_are_sound(&block, commands)) {
            error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read commands from last recording");
            return false;
        }
        source += block.size;

        // Nothing later than the saved game's end is kept: the game goes on from there live.
        int32_t kept_size = 0;
        int16_t kept_count = 0;
        // With an end at 500, commands at 498, 500 and 503 leave the first two. Stepping by the
        // stored sizes cannot leave the block, as the check above has walked the same sizes.
        while (kept_size < block.size && stored_command_time(commands + kept_size) <= saved->recording_ending_time) {
            kept_size += stored_command_size(commands + kept_size);
            kept_count++;
        }
        bool last = block.flags & _block_header_last_flag;
        // The last-block flag is dropped because the live game will add blocks after these; with
        // it kept, a replay would stop here. A block that loses all its commands is still written,
        // empty.
        recording_block_header kept = {block.flags & ~_block_header_last_flag, int16_t(kept_size), kept_count};
        byte_swap_block_header(&kept);

        int32_t film_index = open_recording_tag();
        if (film_index == NONE || !tag_file_write(&film_index, destination, int32_t(sizeof(kept)), &kept)) {
            error_message(_error_file_system_write, __FILE__, __LINE__,
                "couldn't write block header to last recording");
            return false;
        }
        if (kept_size && !tag_file_write(&film_index, destination + int32_t(sizeof(kept)), kept_size, commands)) {
            error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write commands to last recording");
            return false;
        }
        destination += int32_t(sizeof(kept)) + kept_size;
        // Updated after each block, so that the next command recorded follows the last block
        // copied whole, even if a later one fails.
        recording_globals->recording_tag_offset = destination;
        if (last) return true;
    }
}

bool duplicate_current_recording_into_last_recording()
{
    // Must be remembered here: starting the new recording replaces the subgroup in the globals
    // with that of the new film.
    tag saved_subgroup = recording_globals->recording_subgroup_tag;
    int32_t saved_index = tag_file_open(recording_globals->recording_group_tag, saved_subgroup);
    if (saved_index == NONE) {
        error_message(_error_file_system_general, __FILE__, __LINE__,
            "Unable to duplicate the current recording into last recording!");
        recording_globals->state = _state_uninitialized;
        return false;
    }
    tag last = get_last_recording_subgroup();
    if (last != TAG_NONE) tag_file_delete(tag_file_open(RECORDING_GROUP_TAG, last));

    recording_file_header saved;
    saved_index = tag_file_open(SAVED_GAME_GROUP_TAG, saved_subgroup);
    if (saved_index == NONE || read_recording_header(saved_index, &saved) != _header_read) {
        error_message(_error_file_system_read, __FILE__, __LINE__,
            "Unable to read the current recording header (%s:%s)!", tag_to_string(SAVED_GAME_GROUP_TAG),
            tag_to_string(saved_subgroup));
        recording_globals->state = _state_uninitialized;
        return false;
    }

    // The replay is over from here on. If the new film cannot be started, the state stays
    // uninitialized, which the test below notices.
    recording_globals->state = _state_uninitialized;
    new_game_data game = saved.game;
    // Turns the game into a kind that game_is_recorded accepts. On the training map it is refused
    // even so, and this function returns false.
    game.parameters.type = _game_type_local;
    initialize_recording_for_new_map(&game);
    if (recording_globals->state != _state_recording) return false;

    int32_t film_index = open_recording_tag();
    recording_file_header film;
    if (film_index == NONE) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read tag header for last recording");
        return false;
    }
    if (read_recording_header(film_index, &film) != _header_read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read new recording header!");
        return false;
    }
    // The new film's own offset is passed, since its veterans were exported afresh and may not
    // take the same space as those of the saved game.
    return copy_saved_game_blocks(saved_subgroup, &saved, film.data_offset);
}

/* ---------- copies of the last recording */

static bool copy_last_recording_into(int32_t *destination_index)
{
    tag last = get_last_recording_subgroup();
    int32_t source_index = last == TAG_NONE ? NONE : tag_file_open(RECORDING_GROUP_TAG, last);
    if (source_index == NONE || *destination_index == NONE) return false;
    int32_t size = tag_file_get_header_data_size(source_index);
    if (size < 0) return false;
    // The extra byte keeps the request above zero: malloc(0) may return null, which would look
    // like a lack of memory.
    void *data = malloc(size_t(size) + 1);
    if (!data) return false;
    // The film is read completely before anything is written, so a failed read leaves the
    // destination's data as it was.
    bool copied = tag_file_read(source_index, 0, size, data) && tag_file_write(destination_index, 0, size, data);
    free(data);
    return copied;
}

void duplicate_last_replay(tag subgroup)
{
    int32_t destination_index = tag_file_open(RECORDING_GROUP_TAG, subgroup);
    copy_last_recording_into(&destination_index);
}

bool duplicate_last_replay_as(const char *name)
{
    // Asked before the new tag is created, so that no empty film is left behind when there is
    // nothing to copy.
    if (get_last_recording_subgroup() == TAG_NONE) return false;
    int32_t destination_index = tag_file_new_with_random_subgroup_tag(RECORDING_GROUP_TAG, name,
        RECORDING_VERSION_NUMBER);
    return copy_last_recording_into(&destination_index);
}

bool save_last_replay(const char *name, int32_t *tag_index)
{
    *tag_index = NONE;
    if (get_last_recording_subgroup() == TAG_NONE) return false;
    int32_t chosen = bitmap_standard_put_tag("", RECORDING_GROUP_TAG,
        name ? name : get_replay_string(_string_index_untitled_replay), RECORDING_VERSION_NUMBER,
        get_replay_string(_string_index_last_recording_filename));
    // tag_index stays NONE if no tag was chosen or the copy failed; the caller gets an index only
    // for a film whose data has been copied.
    if (chosen == NONE || !copy_last_recording_into(&chosen)) return false;
    *tag_index = chosen;
    return true;
}

/* ---------- the crash copy: async-signal-safe from here on */

static void write_whole(int descriptor, const void *data, size_t length, off_t offset)
{
    // Goes on after a partial write and repeats one interrupted by a signal. Any other error, or a
    // write of nothing, ends it quietly, since retrying could keep a crashing program from ending.
    // Each write carries its own offset, so the descriptor's position does not matter.
    const byte *bytes = static_cast<const byte *>(data);
    while (length > 0) {
        ssize_t written = pwrite(descriptor, bytes, length, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= size_t(written);
        offset += written;
    }
}

static void log_line_safely(const char *first, const char *second, const char *third)
{
    // Builds the line on the stack and sends it with one write call, as the formatted output
    // functions may not be used in a signal handler. Text that does not fit is cut, the newline
    // included.
    int log = error_file_descriptor();
    if (log < 0) return;
    char line[MAXIMUM_LOG_LINE_LENGTH + 1];
    line[0] = 0;
    const char *parts[] = {first, second, third, "\n"};
    for (const char *part : parts) {
        size_t length = strlen(line);
        while (*part && length + 1 < sizeof(line)) line[length++] = *part++;
        line[length] = 0;
    }
    ssize_t ignored = write(log, line, strlen(line));
    (void)ignored;
}

static void store_big_endian_32(byte *bytes, uint32_t value)
{
    // A time of 900, or 0x384, is stored as 00 00 03 84, as the rest of the header is.
    bytes[0] = byte(value >> 24);
    bytes[1] = byte(value >> 16);
    bytes[2] = byte(value >> 8);
    bytes[3] = byte(value);
}

void recording_crash_handler()
{
    // Works from what was set up beforehand: the globals, the two descriptors and the copy buffer.
    // It does nothing unless a film is being recorded and its descriptor is open.
    recording_globals_data *globals = recording_globals;
    if (!globals || globals->state != _state_recording || globals->film_descriptor < 0) return;
    // Cleared before anything else, so that a second crash inside this handler, or stop_recording
    // at exit, does not end the same film again.
    globals->state = _state_uninitialized;

    // End the film as stop_recording would: the buffered commands as the last block, then the end time.
    send_recording_stream_end_to_metaserver(game_.game_time);
    // The block header laid out by hand in file byte order: four bytes of flags, then two each for
    // size and count. A size of 300 becomes 0x01, 0x2C.
    byte block[sizeof(recording_block_header)] = {0, 0, 0, byte(_block_header_last_flag),
        byte(uint16_t(globals->buffer_size) >> 8), byte(globals->buffer_size),
        byte(uint16_t(globals->command_count) >> 8), byte(globals->command_count)};
    off_t block_position = LOCAL_TAG_FILE_HEADER_SIZE + off_t(globals->recording_tag_offset);
    write_whole(globals->film_descriptor, block, sizeof(block), block_position);
    if (globals->buffer_size) {
        write_whole(globals->film_descriptor, globals->buffer, size_t(globals->buffer_size),
            block_position + off_t(sizeof(block)));
    }
    byte end_time[4];
    store_big_endian_32(end_time, uint32_t(game_.game_time));
    // Only the end time is patched; the rest of the header has been in the film since the
    // recording began.
    write_whole(globals->film_descriptor, end_time, sizeof(end_time),
        LOCAL_TAG_FILE_HEADER_SIZE + off_t(offsetof(recording_file_header, recording_ending_time)));
    log_line_safely("Recording Buffers Flushed", "", "");

    char name[TAG_NAME_LENGTH + 1];
    crash_time_name(CRASH_FILM_PREFIX, "", name, sizeof(name));
    // Opening relative to the folder's descriptor needs no path to be put together. If it fails
    // there is no copy, but the last recording has already been ended above.
    int copy = globals->folder_descriptor < 0
        ? -1
        : openat(globals->folder_descriptor, name, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (copy < 0) return;

    // Measured after the last block was written, so that the copy includes it.
    off_t film_length = lseek(globals->film_descriptor, 0, SEEK_END);
    tag_header header;
    memset(&header, 0, sizeof(header));
    // One byte less than the field is copied, so the final zero from the memset stays as the
    // terminator.
    memcpy(header.name, name, sizeof(header.name) - 1);
    header.type = _tag_file_type_local;
    header.group_tag = RECORDING_GROUP_TAG;
    // Any subgroup tag will do: duplicates are renamed when the folder is read.
    header.subgroup_tag = make_tag("crsh");
    header.offset = LOCAL_TAG_FILE_HEADER_SIZE;
    header.size = int32_t(film_length - LOCAL_TAG_FILE_HEADER_SIZE);
    header.version = RECORDING_VERSION_NUMBER;
    header.foundation_tag_file_index = NONE;
    header.owner_index = NONE;
    header.signature = TAG_HEADER_SIGNATURE;
    byte_swap_data(nullptr, &header, int32_t(sizeof(header)), 1, tag_header_byte_swapping_codes);
    write_whole(copy, &header, sizeof(header), 0);

    // The copy has its own tag header, so copying begins after the original's. Both are the same
    // size, so each piece goes to the position it came from. A read error ends the loop and leaves
    // the copy with what was written so far.
    for (off_t position = LOCAL_TAG_FILE_HEADER_SIZE; position < film_length;) {
        ssize_t count = pread(globals->film_descriptor, globals->crash_copy_buffer, CRASH_COPY_BUFFER_SIZE, position);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        write_whole(copy, globals->crash_copy_buffer, size_t(count), position);
        position += count;
    }
    close(copy);
    log_line_safely("Saved Recording To '", name, "'");
}

} // namespace vesk
