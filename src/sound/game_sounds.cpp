// game_sounds.cpp: announcer sounds.

#include "sound/game_sounds.h"

#include <algorithm>

namespace vesk {

namespace {

inline constexpr int32_t MAXIMUM_RECORDED_GAME_SOUNDS = 64;

struct game_sound_globals_data {
    int16_t queued[MAXIMUM_RECORDED_GAME_SOUNDS];
    int32_t queued_count;
};

game_sound_globals_data game_sound_globals;

} // namespace

// Least version: sound is not built yet, so there is nothing to set up.
void initialize_game_sounds()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free beyond the
// record of queued sounds.

void initialize_game_sounds_for_new_map()
{
    reset_queued_game_sounds();
}

void dispose_game_sounds_from_old_map()
{
}

void update_game_sounds(int32_t /*ticks_elapsed*/)
{
}

// Least version: the announcer queue is not built, so a sound is only recorded (in order, the first 64 kept) as
// the queue will receive it; nothing plays.
void queue_game_sound(int16_t index)
{
    if (game_sound_globals.queued_count < MAXIMUM_RECORDED_GAME_SOUNDS)
        game_sound_globals.queued[game_sound_globals.queued_count] = index;
    ++game_sound_globals.queued_count;
}

int32_t get_queued_game_sounds(int16_t *sounds, int32_t maximum)
{
    int32_t kept = std::min(game_sound_globals.queued_count, MAXIMUM_RECORDED_GAME_SOUNDS);
    for (int32_t i = 0; i < kept && i < maximum; ++i) sounds[i] = game_sound_globals.queued[i];
    return game_sound_globals.queued_count;
}

void reset_queued_game_sounds()
{
    game_sound_globals.queued_count = 0;
}

} // namespace vesk
