// recording.h: films: the recorder, the replay reader and the copies kept of the last recording.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct command_header;

void initialize_recording();
void stop_recording();
// Saves the film in progress after a crash; must be safe to call from a signal handler. The crash film's
// name takes its time from crash_time_string() (foundation/crash_handler.h), the same as the crash log's.
void recording_crash_handler();

struct new_game_data;

// Opens the film with the given subgroup tag and copies its game into data.
bool enter_replay_immediately(tag subgroup, new_game_data *data);

void initialize_recording_for_new_map(const new_game_data *data);
void dispose_recording_from_old_map();
bool game_is_solo_replay(const new_game_data *data);
void update_replay(int32_t ticks);
bool replay_over();
bool record_incoming_command(const command_header *command);
void save_game_statistics_to_last_viewed_recording_csv();
// The game type of the film being replayed.
int16_t get_replay_game_type();
// The local time as "%Y-%m-%d %H.%M.%S", in a static buffer of 32 bytes.
const char *get_recording_time_string();

} // namespace vesk
