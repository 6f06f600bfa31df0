// openal_backend.h: the sound manager's back end on OpenAL, loaded at run time so that the game runs silent without
// it.
#pragma once

#include "sound/sound_manager.h"

namespace vesk {

extern const platform_sound_impl openal_impl;

bool load_openal();
void unload_openal();

// Test seams: compiled in for the tests, not used by the game.
// The library names tried in order (null: the game's three); the list must outlive its use.
void set_openal_library_names_for_tests(const char *const *names, int count);
// What a channel's source and the reverb were last given, read back from OpenAL.
struct openal_channel_readback {
    float gain, pitch;
    float position[3];
    int relative;
    int queued_buffers;
    bool sends_to_reverb;
};
bool read_openal_channel_for_tests(int16_t channel, openal_channel_readback *readback);
struct openal_reverb_readback {
    bool exists;
    float gain, decay_time, decay_hf_ratio;
};
void read_openal_reverb_for_tests(openal_reverb_readback *readback);
// The channel's state refreshed from its source now.
int32_t refresh_openal_channel_for_tests(int16_t channel);

} // namespace vesk
