// recording.h: films: the recorder, the replay reader and the copies kept of the last recording.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"

namespace vesk {

struct command_header;

inline constexpr tag REPLAY_FILENAMES_STRING_LIST_TAG = make_tag("inrf");
enum : int16_t {
    _string_index_last_recording_filename,
    _string_index_new_saved_game_filename,
    _string_index_untitled_replay,
};

inline constexpr int16_t RECORDING_VERSION_NUMBER = 3;
inline constexpr int32_t RECORDING_BUFFER_SIZE = 2048; // command bytes in one block
inline constexpr int32_t RECORDING_STREAM_PIECE_SIZE = 1024;
inline constexpr int16_t NORMAL_REPLAY_SPEED_INDEX = 5;
inline constexpr int32_t MAXIMUM_REPLAYS = 2048;
// How far a film's end time may lie from its last command. A running game stores a sync command every 170 ticks
// (and a frame's commands are stamped ahead of its ticks), so a sound film never comes near it either way.
inline constexpr int32_t RECORDING_END_TIME_LEEWAY = 1800;

enum : int16_t { _normal_recording_type, _saved_game_recording_type };

enum : int16_t {
    _state_uninitialized,
    _state_recording,
    _state_starting_replay,
    _state_replaying,
    _state_replay_finishing,
    _state_replay_done,
};

// The head of every film and saved game, stored big-endian at offset 0 of the tag's data. Its sections follow in
// this order: snapshot, veterans, unit placement, then the command blocks from data_offset. A change of layout
// raises RECORDING_VERSION_NUMBER (which readers refuse above their own) and this record's codes.
struct recording_file_header {
    int16_t version;
    int16_t type;
    int32_t data_offset;           // monster_placement_offset + monster_placement_length
    int32_t recording_ending_time; // 0 while recording
    int32_t snapshot_offset;       // the header's size
    int32_t snapshot_length;       // 0 for films
    int32_t monster_initializers_offset;
    int32_t monster_initializers_length;
    int32_t monster_placement_offset;
    int32_t monster_placement_length;
    new_game_data game;             // players past player_count zeroed
    uint32_t public_tags_checksum;  // written as 0
    uint32_t private_tags_checksum; // written as 0
};
static_assert(sizeof(recording_file_header) == 2600);
inline constexpr int32_t RECORDING_FILE_HEADER_SIZE = 2600;
// The game is swapped with its own codes (byte_swap_new_game_data).
inline constexpr byte_swap_code recording_file_header_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, int16_t(sizeof(new_game_data)), _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(recording_file_header_codes, sizeof(recording_file_header)));

enum : uint32_t { _block_header_last_flag = 1 };

// Before every run of commands; stored big-endian. The commands keep their headers' size and time big-endian.
struct recording_block_header {
    uint32_t flags;
    int16_t size; // bytes of commands behind it, at most RECORDING_BUFFER_SIZE
    int16_t command_count;
};
static_assert(sizeof(recording_block_header) == 8);
inline constexpr byte_swap_code recording_block_header_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(recording_block_header_codes, sizeof(recording_block_header)));

void initialize_recording();
void initialize_recording_for_new_map(const new_game_data *data);
void dispose_recording_from_old_map();
void stop_recording();
// recording_crash_handler (declared in foundation/upcalls.h) saves the film in progress after a crash; it is
// async-signal-safe, and the crash film's name takes its time from crash_time_string(), as the crash log's does.

// A film (group "reco") or, with film false, a saved game (group "save"), opened and its game copied into data.
bool private_start_replay(tag subgroup, new_game_data *data, boolean film);
bool enter_replay_immediately(tag subgroup, new_game_data *data);
void update_replay(int32_t ticks);
bool replay_over();
// The game time a replay plays to: a finished film's end time; for a film cut short, one past the last command
// read, once its reader is done (NONE until then); the game time itself when nothing is replaying.
int32_t get_replay_end_tick();
int16_t get_recording_state();
// Ends a restored saved game's replay: the last recording becomes the saved game's film, and recording goes on.
bool duplicate_current_recording_into_last_recording();

// The last recording and its copies.
tag get_last_recording_subgroup();
void duplicate_last_replay(tag subgroup);
bool duplicate_last_replay_as(const char *name);
bool save_last_replay(const char *name, int32_t *tag_index);

// Queries.
bool replay_saved_game_available();
bool valid_replay_or_save_version(int32_t tag_index);
const char *get_replay_string(int16_t index);
void save_game_statistics_to_last_viewed_recording_csv();

// What a saved game needs of the recorder: the film being recorded or replayed (TAG_NONE for none), the commands
// not yet written (false unless recording), and the saved game made or continued last in this run.
tag get_recording_subgroup();
bool get_unwritten_recording_commands(const byte **commands, int16_t *size, int16_t *count);
tag get_last_save_game_tag();
void set_last_save_game_tag(tag subgroup);
const char *get_last_save_game_name();
void set_last_save_game_name(const char *name);
// The host-order header of a film or saved game, checked; a refusal is reported.
bool read_recording_header_reporting(int32_t tag_index, recording_file_header *header);

void byte_swap_recording_header(recording_file_header *header);
bool write_recording_header(int32_t *tag_index, int16_t type, const new_game_data *data, int32_t end_time,
    int32_t veterans_length, int32_t placement_length, int32_t snapshot_length);

// The checks a film passes before any of it is used; data_size is the tag's data length.
// A host-order header: its sections agree with each other and lie inside the data.
bool recording_header_is_sound(const recording_file_header *header, int32_t data_size);
// The commands of a host-order block header, as stored: each at least a header long, inside the block, the sizes
// adding up to exactly the block's size in exactly its count; each of a verb and flags the command queue takes and
// of a time no earlier than the one before it, the first no earlier than *latest_time (0 when null), which is
// then the last command's time.
bool recording_block_commands_are_sound(const recording_block_header *block, const byte *commands,
    int32_t *latest_time = nullptr);

} // namespace vesk
