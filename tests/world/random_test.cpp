// random_test.cpp: the synchronised and the local generators from known seeds.

#include <gtest/gtest.h>

#include <vector>

#include "world/random.h"
#include "world/world.h"

namespace vesk {
namespace {

struct sequence_case {
    uint32_t seed;
    uint32_t stored_seed;
    std::vector<uint16_t> draws;
};

// Every machine of a game and every replay of a film must draw exactly these.
const sequence_case sequences[] = {
    {0, 65005, {28109, 31248, 18401, 60079, 1518, 37140}},
    {1, 1, {15496, 24200, 33046, 46195, 3312, 24216}},
    {12345, 12345, {1337, 1084, 35596, 41609, 59639, 7370}},
};

TEST(vesk_random, draws_the_documented_sequence_from_each_seed)
{
    for (const sequence_case &c : sequences) {
        set_random_seed(c.seed);
        EXPECT_EQ(get_random_seed(), c.stored_seed) << "seed " << c.seed;
        for (size_t i = 0; i < c.draws.size(); ++i) {
            EXPECT_EQ(vesk_random(), c.draws[i]) << "seed " << c.seed << " draw " << i;
        }
    }
}

TEST(vesk_random, state_advances_once_per_draw)
{
    set_random_seed(1);
    vesk_random();
    EXPECT_EQ(get_random_seed(), 1015568748u);
    set_random_seed(0);
    vesk_random();
    EXPECT_EQ(get_random_seed(), 1842169448u);
    start_recording_random_seed();
    stop_recording_random_seed();
    EXPECT_EQ(get_random_seed(), 1842169448u);
}

TEST(local_random, same_generator_on_its_own_state)
{
    for (const sequence_case &c : sequences) {
        if (c.seed == 0) continue;
        set_local_random_seed(c.seed);
        for (size_t i = 0; i < c.draws.size(); ++i) EXPECT_EQ(local_random(), c.draws[i]) << "seed " << c.seed;
    }
    // The clock may give 0; only the synchronised seed replaces it.
    set_local_random_seed(0);
    EXPECT_EQ(local_random(), 15470);
}

TEST(local_random, never_moves_the_synchronised_state)
{
    set_random_seed(777);
    set_local_random_seed(5);
    for (int i = 0; i < 10; ++i) local_random();
    initialize_world();
    EXPECT_EQ(get_random_seed(), 777u);

    uint32_t local_state = get_local_random_seed();
    vesk_random();
    EXPECT_EQ(get_local_random_seed(), local_state);
}

} // namespace
} // namespace vesk
