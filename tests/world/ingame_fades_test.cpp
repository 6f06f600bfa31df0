// ingame_fades_test.cpp: the fade's timer and the transparency each frame draws at, for fades in and out.

#include <gtest/gtest.h>

#include <vector>

#include "world/ingame_fades.h"

namespace vesk {
namespace {

// The transparency drawn after each tick from the setting on (-1: nothing drawn).
std::vector<int32_t> run_fade(int32_t duration, int32_t current, int32_t ticks)
{
    // The fade is state shared between runs, and a fade out holds its tint for good, so each run
    // starts from a cleared one.
    initialize_ingame_fades_for_new_game();
    rgb_color black = {0, 0, 0, 0};
    set_ingame_fade(&black, duration, current);
    std::vector<int32_t> drawn;
    // The bound is inclusive, giving ticks + 1 entries: drawn[0] is taken before the first update
    // and drawn[n] after n of them.
    for (int32_t tick = 0; tick <= ticks; ++tick) {
        fixed_fraction transparency;
        // Widening to 32 bits keeps the -1 marker apart from a full 65535.
        drawn.push_back(get_ingame_fade_transparency(&transparency) ? int32_t(transparency) : -1);
        update_ingame_fades();
    }
    return drawn;
}

TEST(ingame_fades, the_timer_gives_each_frame_its_transparency)
{
    struct row {
        const char *what;
        int32_t duration, current;
        int32_t at_start, after_29, after_30, after_60;
    };
    // Transparency is the timer's share of 65535, rounded down. A fade in with one tick of 30 left
    // gives 65535 / 30 = 2184, and a fade out 29 ticks along gives 29 * 65535 / 30 = 63350, where
    // it stays.
    const row rows[] = {
        {"a fade in of 30 from 30", 30, 30, 65535, 2184, -1, -1},
        {"a current above the duration starts at the duration", 30, 100, 65535, 2184, -1, -1},
        {"a current of 0 shows one tick", 30, 0, 2184, -1, -1, -1},
        {"a fade out of 30 from -30 holds its last tint", -30, -30, 0, 63350, 63350, 63350},
        {"a current below the duration starts at the duration", -30, -40, 0, 63350, 63350, 63350},
        {"a positive current starts a fade out at its last tint", -30, 5, 63350, 63350, 63350, 63350},
        {"a duration of 0 shows nothing", 0, 30, -1, -1, -1, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<int32_t> drawn = run_fade(r.duration, r.current, 60);
        EXPECT_EQ(drawn[0], r.at_start);
        EXPECT_EQ(drawn[29], r.after_29);
        EXPECT_EQ(drawn[30], r.after_30);
        EXPECT_EQ(drawn[60], r.after_60);
    }
}

TEST(ingame_fades, a_fade_in_grows_more_solid_every_tick)
{
    // Stops after 29 ticks, the last frame in which a fade in of 30 still draws.
    std::vector<int32_t> drawn = run_fade(30, 30, 29);
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i], drawn[i - 1]) << i;
}

TEST(ingame_fades, a_new_map_or_a_zero_duration_clears_a_held_or_running_fade)
{
    rgb_color red = {65535, 0, 0, 0};
    fixed_fraction transparency;
    for (int32_t duration : {30, -30}) {
        SCOPED_TRACE(duration);
        set_ingame_fade(&red, duration, duration);
        // Forty updates outlast the 30 ticks, so the fade in has ended while the fade out is still
        // holding its tint.
        for (int i = 0; i < 40; ++i) update_ingame_fades();
        EXPECT_EQ(get_ingame_fade_transparency(&transparency), duration < 0);
        initialize_ingame_fades_for_new_game();
        EXPECT_FALSE(get_ingame_fade_transparency(&transparency));

        // No updates follow this one, so the zero duration has to clear a fade that has only just
        // begun.
        set_ingame_fade(&red, duration, duration);
        set_ingame_fade(&red, 0, 0);
        EXPECT_FALSE(get_ingame_fade_transparency(&transparency));
    }
}

} // namespace
} // namespace vesk
