// timer_test.cpp: the timer thread's deadlines, its rate and catch-up, and stopping a task.

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>

#include "foundation/timer.h"

namespace vesk {
namespace {

// Each test's procedure has counters of its own: a thread of an earlier test may still end its last turn.

double monotonic_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// Waits, bounded, until the counter reaches a value; true if it did.
bool wait_for_count(const std::atomic<int> &counter, int value, double timeout_seconds = 10)
{
    double give_up = monotonic_seconds() + timeout_seconds;
    while (counter.load() < value) {
        if (monotonic_seconds() > give_up) return false;
        usleep(1000);
    }
    return true;
}

TEST(timer_deadline, carries_whole_seconds_out_of_the_nanoseconds)
{
    struct {
        timespec deadline;
        time_t period_seconds;
        long period_nanoseconds;
        timespec expected;
    } cases[] = {
        {{10, 100000000}, 0, 33333333, {10, 133333333}},
        {{10, 966666667}, 0, 33333333, {11, 0}},
        {{10, 999999999}, 0, 1, {11, 0}},
        {{10, 980000000}, 0, 33333333, {11, 13333333}},
        {{10, 999999999}, 0, 999999999, {11, 999999998}},
        {{10, 500000000}, 2, 500000000, {13, 0}},
        {{10, 200000000}, 1, 0, {11, 200000000}},
    };
    for (auto &c : cases) {
        timespec deadline = c.deadline;
        advance_timer_deadline(&deadline, c.period_seconds, c.period_nanoseconds);
        EXPECT_EQ(deadline.tv_sec, c.expected.tv_sec) << c.deadline.tv_sec << "." << c.deadline.tv_nsec;
        EXPECT_EQ(deadline.tv_nsec, c.expected.tv_nsec) << c.deadline.tv_sec << "." << c.deadline.tv_nsec;
    }
}

TEST(timer_task, cannot_be_installed_without_a_rate_or_a_procedure)
{
    EXPECT_EQ(install_timer_task(0, [] { return false; }), nullptr);
    EXPECT_EQ(install_timer_task(-30, [] { return false; }), nullptr);
    EXPECT_EQ(install_timer_task(30, nullptr), nullptr);
}

std::atomic<int> once_calls;
std::atomic<double> once_time;

TEST(timer_task, that_returns_false_runs_once_one_period_after_installation)
{
    double installed = monotonic_seconds();
    ASSERT_NE(install_timer_task(10,
                  [] {
                      once_time.store(monotonic_seconds());
                      once_calls.fetch_add(1);
                      return false;
                  }),
        nullptr);
    ASSERT_TRUE(wait_for_count(once_calls, 1));
    double delay = once_time.load() - installed;
    EXPECT_GE(delay, 0.1 - 0.001);
    EXPECT_LT(delay, 0.1 + 1.0); // generous: the machine may be busy
    usleep(500 * 1000);
    EXPECT_EQ(once_calls.load(), 1);
}

// Stops itself after a fixed number of turns, so the rate is measured between its own first and last call.
constexpr int RATE_TURNS = 60;
std::atomic<int> rate_calls;
std::atomic<double> rate_first, rate_last;

TEST(timer_task, keeps_its_rate)
{
    ASSERT_NE(install_timer_task(30,
                  [] {
                      int call = rate_calls.fetch_add(1) + 1;
                      if (call == 1) rate_first.store(monotonic_seconds());
                      if (call == RATE_TURNS) rate_last.store(monotonic_seconds());
                      return call < RATE_TURNS;
                  }),
        nullptr);
    ASSERT_TRUE(wait_for_count(rate_calls, RATE_TURNS));
    double expected = (RATE_TURNS - 1) / 30.0;
    double elapsed = rate_last.load() - rate_first.load();
    EXPECT_NEAR(elapsed, expected, expected * 0.15);
}

// The third turn takes three periods; turns four and five have deadlines already passed and run back to back.
constexpr int CATCH_UP_TURNS = 10;
constexpr int SLOW_TURN = 3;
constexpr double CATCH_UP_PERIOD = 0.2;
std::atomic<int> catch_up_calls;
std::atomic<double> catch_up_start[CATCH_UP_TURNS + 1];
std::atomic<double> slow_turn_end;

TEST(timer_task, catches_up_after_a_long_turn_without_losing_its_rate)
{
    ASSERT_NE(install_timer_task(5,
                  [] {
                      int call = catch_up_calls.load() + 1;
                      catch_up_start[call].store(monotonic_seconds());
                      if (call == SLOW_TURN) {
                          usleep((useconds_t)(3 * CATCH_UP_PERIOD * 1e6));
                          slow_turn_end.store(monotonic_seconds());
                      }
                      catch_up_calls.store(call);
                      return call < CATCH_UP_TURNS;
                  }),
        nullptr);
    ASSERT_TRUE(wait_for_count(catch_up_calls, CATCH_UP_TURNS));

    const double margin = CATCH_UP_PERIOD / 2;
    EXPECT_LT(catch_up_start[SLOW_TURN + 1].load() - slow_turn_end.load(), margin) << "no wait after the long turn";
    EXPECT_LT(catch_up_start[SLOW_TURN + 2].load() - catch_up_start[SLOW_TURN + 1].load(), margin)
        << "no wait on the second catch-up turn";
    double first = catch_up_start[1].load();
    for (int call = SLOW_TURN + 3; call <= CATCH_UP_TURNS; call++) {
        EXPECT_NEAR(catch_up_start[call].load() - first, (call - 1) * CATCH_UP_PERIOD, margin) << "turn " << call;
    }
}

std::atomic<int> removed_calls;
std::atomic<bool> removed_turn_running;

// Removal waits for a turn that is running and no turn starts after it: the count read on return is final.
// The turns take a while, so many removals land inside one.
TEST(timer_task, runs_no_turn_after_its_removal_returns)
{
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        removed_calls.store(0);
        timer_task task = install_timer_task(500, [] {
            removed_turn_running.store(true);
            usleep(1000);
            removed_calls.fetch_add(1);
            removed_turn_running.store(false);
            return true;
        });
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(wait_for_count(removed_calls, 1 + round % 3));
        remove_timer_task(task);
        EXPECT_FALSE(removed_turn_running.load());
        int at_removal = removed_calls.load();
        usleep(10 * 1000); // five periods
        EXPECT_EQ(removed_calls.load(), at_removal);
    }
}

} // namespace
} // namespace vesk
