// recording.cpp: films.

#include "shell/recording.h"

#include <ctime>

#include <cstdlib>
#include <ctime>

#include "shell/vesk.h"

namespace vesk {

void initialize_recording()
{
    atexit(stop_recording);
}

// Least version: no film is recorded yet, so there is none to stop or close after a crash.
void stop_recording()
{
}

void recording_crash_handler()
{
    // No film is recorded yet, so there is none to save.
}

const char *get_recording_time_string()
{
    static char time_string[32];
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || !strftime(time_string, sizeof(time_string), "%Y-%m-%d %H.%M.%S", &local))
        time_string[0] = 0;
    return time_string;
}

} // namespace vesk

namespace vesk {

// Least version: no film can be read before the tag files are.
bool enter_replay_immediately(tag, new_game_data *)
{
    return false;
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_recording_for_new_map(const new_game_data */*data*/)
{
}

void dispose_recording_from_old_map()
{
}

// Least version: false, since no film can be replayed yet.
bool game_is_solo_replay(const new_game_data */*data*/)
{
    return false;
}

void update_replay(int32_t /*ticks*/)
{
}

// Least version: true, so that a saved game's restore, which replays to its time, ends at once.
bool replay_over()
{
    return true;
}

// Least version: true, as for a command recorded: with no film open nothing can fail to be written.
bool record_incoming_command(const command_header */*command*/)
{
    return true;
}

void save_game_statistics_to_last_viewed_recording_csv()
{
}

// Least version: films are not read yet, so no replay is of a networked game.
int16_t get_replay_game_type()
{
    return _game_type_local;
}


} // namespace vesk
