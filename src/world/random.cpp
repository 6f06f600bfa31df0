// random.cpp: the synchronised and the local linear congruential generators.

#include "world/random.h"

namespace vesk {

struct random_globals_data {
    uint32_t random_seed;
    uint32_t local_random_seed;
    random_draw_hook draw_hook;
};

static random_globals_data random_globals = {DEFAULT_RANDOM_SEED, DEFAULT_RANDOM_SEED, nullptr};

// Unsigned arithmetic: the state wraps modulo 2^32 by the language's own rules.
static inline uint16_t advance_generator(uint32_t *seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    return static_cast<uint16_t>(*seed >> RAND_BITS);
}

void set_random_seed(uint32_t seed)
{
    random_globals.random_seed = seed ? seed : DEFAULT_RANDOM_SEED;
}

uint32_t get_random_seed()
{
    return random_globals.random_seed;
}

uint16_t vesk_random()
{
    if (random_globals.draw_hook) random_globals.draw_hook();
    return advance_generator(&random_globals.random_seed);
}

void set_vesk_random_draw_hook(random_draw_hook hook)
{
    random_globals.draw_hook = hook;
}

void set_local_random_seed(uint32_t seed)
{
    random_globals.local_random_seed = seed;
}

uint32_t get_local_random_seed()
{
    return random_globals.local_random_seed;
}

uint16_t local_random()
{
    return advance_generator(&random_globals.local_random_seed);
}

// Finished: the seed is not recorded on this platform, so these do nothing.
void start_recording_random_seed()
{
}

void stop_recording_random_seed()
{
}

} // namespace vesk
