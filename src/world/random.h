// random.h: the two random generators: vesk_random for everything that can change the game, local_random for presentation.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr uint32_t DEFAULT_RANDOM_SEED = 65005;
inline constexpr int32_t RAND_BITS = 16;

// A seed of 0 would be a poor start for the generator, so it becomes DEFAULT_RANDOM_SEED.
void set_random_seed(uint32_t seed);
uint32_t get_random_seed();
// Only code that runs identically on every machine of a game may draw from it: one draw more desynchronises the game.
uint16_t vesk_random();

void set_local_random_seed(uint32_t seed);
uint32_t get_local_random_seed();
uint16_t local_random();

// A share in [0, delta) of one 16-bit draw; a delta of 0 or less gives 0 and draws nothing (the order of draws is
// simulation state).
inline int32_t vesk_random_share(int32_t delta)
{
    return delta > 0 ? int32_t((int64_t(delta) * vesk_random()) >> 16) : 0;
}

inline int32_t local_random_share(int32_t delta)
{
    return delta > 0 ? int32_t((int64_t(delta) * local_random()) >> 16) : 0;
}

void start_recording_random_seed();
void stop_recording_random_seed();

// Test seams: compiled in for the tests, not used by the game.
// Tests arm a procedure run on every draw of vesk_random, to prove that a path draws none; null disarms it.
using random_draw_hook = void (*)();
void set_vesk_random_draw_hook(random_draw_hook hook);

} // namespace vesk
