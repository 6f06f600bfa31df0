// motion_interpolation_test.cpp: the copies drawn between ticks and the game-speed-aware clock.

#include <gtest/gtest.h>

#include "foundation/game_preferences.h"
#include "render/render.h"
#include "shell/vesk.h"
#include "support/object_fixture.h"
#include "world/motion_interpolation.h"

namespace vesk {
namespace {

// Milliseconds that the code under test reads through fake_clock. Both fixtures install that
// clock, so time passes only when a test stores a new value here, and each fraction below can be
// worked out by hand.
uint32_t fake_now = 0;
uint32_t fake_clock()
{
    return fake_now;
}

object_data moving_record(world_distance x, angle yaw, int8_t frame)
{
    object_data object = {};
    object.location.position = {x, 100, -50};
    object.location.yaw = yaw;
    object.shape_frame_index = frame;
    object.radius = 10;
    return object;
}

TEST(motion_interpolation, positions_and_angles_go_the_short_way_and_shapes_switch_at_the_half)
{
    // The yaw goes from 0xFFF0 to 0x0010 through the wrap, 32 units forward: at fraction 49152 it
    // has gained 24 and reads 0x0008. At 32767 the gain is 15.99, cut to 15, which gives 0xFFFF,
    // and the shape frame is still the past one.
    object_data past = moving_record(0, 0xFFF0, 3);
    object_data live = moving_record(2000000000, 0x0010, 4);
    // With the live y at 100 the difference is 2000000100, and its product with a fraction of up
    // to 65536 needs a 64-bit intermediate.
    past.location.position.y = -2000000000; // a difference beyond 32 bits
    live.radius = 30;
    object_data drawn;
    struct row {
        fixed f;
        world_distance x, y;
        angle yaw;
        int8_t frame;
        int16_t radius;
    };
    const row rows[] = {
        {0, 0, -2000000000, 0xFFF0, 3, 10},
        {32767, 999969482, -1000030468, 0xFFFF, 3, 19},
        {32768, 1000000000, -999999950, 0x0000, 4, 20},
        {49152, 1500000000, -499999925, 0x0008, 4, 25},
        {65536, 2000000000, 100, 0x0010, 4, 30},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.f);
        interpolate_object_record(&past, &live, r.f, &drawn);
        EXPECT_EQ(drawn.location.position.x, r.x);
        EXPECT_EQ(drawn.location.position.y, r.y);
        EXPECT_EQ(drawn.location.yaw, r.yaw);
        EXPECT_EQ(drawn.shape_frame_index, r.frame);
        EXPECT_EQ(drawn.radius, r.radius);
    }
}

// The state lives through one test, so each call of at() continues from the one before. SetUp sets
// its identifier to NONE, which makes the first call open a new interval and return 0.
class lerp_clock_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_speed = game_.speed;
        set_motion_interpolation_clock(fake_clock);
        game_.speed = _game_speed_normal;
        fake_now = 1000;
        state.state_identifier = NONE;
    }
    void TearDown() override
    {
        set_motion_interpolation_clock(nullptr);
        game_.speed = saved_speed;
    }
    // Sets the clock before asking for the fraction. The interval stands for the tick being drawn:
    // the same number continues it, a different one starts again from 0.
    float at(uint32_t now, int32_t interval = 7)
    {
        fake_now = now;
        return game_speed_aware_lerp_logic(&state, interval, 1.0f);
    }
    lerp_logic_state state = {};
    int16_t saved_speed = 0;
};

TEST_F(lerp_clock_test, a_tick_lasts_a_thirtieth_of_a_second_at_normal_speed)
{
    EXPECT_EQ(at(1000), 0.0f);
    EXPECT_NEAR(at(1000 + 16), 16.0f / 33.0f, 1e-4);
    // 40 ms is more than the 33 ms of a tick, so the fraction stops at 1 and does not run past the
    // live state.
    EXPECT_EQ(at(1000 + 40), 1.0f);
    EXPECT_EQ(at(1040, 8), 0.0f); // a new interval starts over
}

TEST_F(lerp_clock_test, doubling_the_speed_finishes_the_rest_in_half_the_time_without_a_jump)
{
    at(1000);
    float before = at(1016);
    game_.speed = _game_speed_two_times;
    // The clock has not moved since the last call, so a change here could only come from the new
    // speed. The elapsed part, 16/33, has to be carried over, not computed again from the shorter
    // tick.
    float after = at(1016);
    EXPECT_FLOAT_EQ(after, before);
    // 33 ms a tick at normal speed, so 17 ms were left; at twice the speed they take 8.
    EXPECT_NEAR(at(1020), before + (1.0f - before) * 4.0f / 8.0f, 1e-4);
    EXPECT_EQ(at(1024), 1.0f);
}

TEST_F(lerp_clock_test, at_speed_zero_the_fraction_holds)
{
    at(1000);
    float before = at(1010);
    game_.speed = _game_speed_stopped;
    EXPECT_FLOAT_EQ(at(1010), before);
    // At normal speed the tick would have ended at 1033, so a clock that still ran would return 1
    // here.
    EXPECT_FLOAT_EQ(at(5000), before);
}

class interpolation_fixture : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_flags = game_preferences.flags;
        set_motion_interpolation_clock(fake_clock);
    }
    void TearDown() override
    {
        // The history goes before the base TearDown, in the reverse of the order in which the
        // tests set up: start_map first, then initialize_motion_interpolation_for_new_map.
        dispose_motion_interpolation_from_old_map();
        set_motion_interpolation_clock(nullptr);
        game_preferences.flags = saved_flags;
        object_fixture::TearDown();
    }
    uint32_t saved_flags = 0;
};

TEST_F(interpolation_fixture, without_the_preference_nothing_is_kept_and_the_live_table_is_drawn)
{
    game_preferences.flags &= ~_game_pref_motion_interpolation_flag;
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    initialize_motion_interpolation_for_new_map();
    EXPECT_FALSE(motion_interpolation_enabled());
    int16_t index = make_object(3000, 3000, 0);
    record_object_history();
    begin_motion_interpolated_frame();
    interpolate_object_history();
    EXPECT_EQ(get_current_frame_lerp_fraction(), 0);
    // The pointers themselves are compared: with the preference off, the drawn record is the live
    // record and not an equal copy.
    EXPECT_EQ(get_drawn_object_data(index), get_object_data(index));
}

TEST_F(interpolation_fixture, objects_are_drawn_between_their_recorded_and_live_states_and_new_ones_where_they_are)
{
    game_preferences.flags |= _game_pref_motion_interpolation_flag;
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    initialize_motion_interpolation_for_new_map();
    ASSERT_TRUE(motion_interpolation_enabled());
    game_.speed = _game_speed_normal;
    int16_t index = make_object(3000, 3000, 0);
    game_.game_time = 10;
    fake_now = 5000;
    // Recording takes x = 3000 as the past state. The move to 3100 has to come after it, or both
    // ends would be the same, and the newcomer is made after it so that it has no past state at
    // all.
    record_object_history();
    get_object_data(index)->location.position.x = 3100;
    int16_t newcomer = make_object(4000, 4000, 0);
    // The first frame, at 5000, opens the interval with fraction 0. Only the second, 16 ms later,
    // gives a fraction between the ends, 16/33 or about 31775 of 65536, which puts x at 3048.
    begin_motion_interpolated_frame();
    fake_now = 5000 + 33 / 2;
    begin_motion_interpolated_frame();
    interpolate_object_history();
    fixed f = get_current_frame_lerp_fraction();
    EXPECT_GT(f, 0);
    EXPECT_LT(f, 65536);
    EXPECT_EQ(get_drawn_object_data(index)->location.position.x, 3000 + ((100 * f) >> 16));
    EXPECT_EQ(get_object_data(index)->location.position.x, 3100); // the live table is untouched
    EXPECT_EQ(get_drawn_object_data(newcomer)->location.position.x, 4000);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

TEST_F(interpolation_fixture, a_frame_draws_each_object_between_its_last_two_ticks)
{
    game_preferences.flags |= _game_pref_motion_interpolation_flag;
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    initialize_motion_interpolation_for_new_map();
    game_.speed = _game_speed_normal;
    int16_t moving = make_object(3000, 3000, 0);
    game_.game_time = 20;
    fake_now = 9000;
    record_object_history();
    get_object_data(moving)->location.position.x = 3200;
    begin_motion_interpolated_frame();
    // Here the first frame is interpolated too, at fraction 0, so the second call has to replace
    // copies that were already made. With 16 of 33 ms gone, x is drawn near 3096.
    interpolate_object_history();
    fake_now = 9000 + 33 / 2;
    begin_motion_interpolated_frame();
    interpolate_object_history();
    int32_t drawn_x = get_drawn_object_data(moving)->location.position.x;
    EXPECT_EQ(drawn_x, 3000 + ((200 * get_current_frame_lerp_fraction()) >> 16));
    EXPECT_GT(drawn_x, 3000);
    EXPECT_LT(drawn_x, 3200);
}

} // namespace
} // namespace vesk
