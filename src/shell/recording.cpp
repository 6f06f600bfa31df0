// recording.cpp: films.

#include "shell/recording.h"

#include <cstdlib>

namespace vesk {

void initialize_recording()
{
    atexit(stop_recording);
}

void stop_recording()
{
}

void recording_crash_handler()
{
    // No film is recorded yet, so there is none to save.
}

} // namespace vesk

namespace vesk {

// No film can be read before the tag files are.
bool enter_replay_immediately(tag, new_game_data *)
{
    return false;
}

} // namespace vesk
