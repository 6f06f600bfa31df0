// recording.h: films: the recorder, the replay reader and the copies kept of the last recording.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

void initialize_recording();
void stop_recording();
// Saves the film in progress after a crash; must be safe to call from a signal handler. The crash film's
// name takes its time from crash_time_string() (foundation/crash_handler.h), the same as the crash log's.
void recording_crash_handler();

struct new_game_data;

// Opens the film with the given subgroup tag and copies its game into data.
bool enter_replay_immediately(tag subgroup, new_game_data *data);

} // namespace vesk
