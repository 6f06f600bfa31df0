// recording_sound_back_end.h: a sound back end that records what the manager tells it and answers the channel
// states a test sets; a queued buffer makes an idle channel busy, a freed channel idle.
#pragma once

#include <vector>

#include "sound/sound_manager.h"

namespace vesk::test {

// What the back end was told, and the states it answers; the test sets the states.
struct recorded_call {
    int slot;
    int16_t channel;
    sound_variables variables;
};
struct recording_back_end_state {
    int32_t states[TOTAL_NUMBER_OF_SOUND_CHANNELS];
    std::vector<recorded_call> calls;
};
inline recording_back_end_state recording;

inline void record(int slot, int16_t channel = int16_t(NONE), const sound_variables *variables = nullptr)
{
    recording.calls.push_back({slot, channel, variables ? *variables : sound_variables{}});
}

inline const platform_sound_impl recording_back_end = {
    [] { return record(0), true; },
    [](uint16_t) { return record(1), true; },
    [] { return record(2), true; },
    [] { record(3); },
    [] { record(4); },
    [](bool) { record(5); },
    [](int16_t c) { return recording.states[c]; },
    [](int16_t c) {
        record(7, c);
        recording.states[c] = _sound_channel_idle;
    },
    [](int16_t c, const sound_variables *v, bool) { record(8, c, v); },
    [](int16_t c, const sampled_sound_header *, tag) {
        record(9, c);
        if (recording.states[c] == _sound_channel_idle) recording.states[c] = _sound_channel_busy;
    },
    [](int16_t c, bool) { record(10, c); },
};

inline int32_t count_calls(int slot, int16_t channel = int16_t(NONE))
{
    int32_t n = 0;
    for (const recorded_call &call : recording.calls)
        n += call.slot == slot && (channel == NONE || call.channel == channel);
    return n;
}

} // namespace vesk::test
