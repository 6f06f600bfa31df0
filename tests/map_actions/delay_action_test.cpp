// delay_action_test.cpp: "dela" on units of a map: due ticks spread or drawn, units handed over one update after
// they fall due, and success on the trigger after the last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"

namespace vesk {
namespace {

// Builds a map with one delaying and one receiving action, then triggers the delaying action by
// hand at chosen game times and reads both actions' parameters back. start_delay has to come
// first, since it fills units, receiver and delay, which the helpers use. trigger_at drives the
// action, due_ticks shows the schedule it keeps on itself, and received shows what it last wrote
// into the receiver.
constexpr tag SUBJ = make_tag("subj");
constexpr tag TROOPS = make_tag("trps");

class delay_action : public test::units_fixture {
protected:
    // The actions go before the base fixture takes its units down, the reverse of start_delay,
    // which places the units first.
    void TearDown() override
    {
        dispose_map_actions_from_old_map();
        units_fixture::TearDown();
    }
    // Four units on team 0, map actions started, and a delay of seconds handing them to a receiving action.
    ::testing::AssertionResult start_delay(int32_t seconds_fixed, bool evenly, bool typed)
    {
        std::vector<marker_data> markers;
        for (int32_t i = 0; i < 4; ++i) markers.push_back(test::unit_marker(WORLD_ONE / 2 + i * 64, WORLD_ONE / 2));
        auto started = start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0}}, markers);
        if (!started) return started;
        for (int32_t i = 0; i < 4; ++i) units.push_back(place(i));
        initialize_map_actions_for_new_map();
        receiver = new_map_action(NONE);
        delay = new_map_action(NONE);
        std::vector<int16_t> identifiers;
        // The parameter holds monster identifiers, while units keeps monster indexes, so each one
        // is translated first.
        for (int16_t unit_index : units) identifiers.push_back(get_monster_identifier(unit_index));
        add(delay, SUBJ, _parameter_monster_identifier, identifiers.data(), int16_t(identifiers.size()));
        add(delay, make_tag("time"), _parameter_fixed, &seconds_fixed, 1);
        int16_t receiver_identifier = get_map_action_identifier(receiver);
        add(delay, make_tag("resu"), _parameter_action_identifier, &receiver_identifier, 1);
        if (evenly) add(delay, make_tag("dist"), _parameter_flag, nullptr, 0);
        if (typed) {
            int32_t name = int32_t(TROOPS);
            add(delay, make_tag("type"), _parameter_field_name, &name, 1);
        }
        set_map_action_tag(delay, make_tag("dela"));
        get_map_action_engine_state()->debug = true;
        return ::testing::AssertionSuccess();
    }
    // Returns void because the fatal gtest assertions inside return without a value. A count of 0
    // leaves the parameter without elements and data unread, which is why the "dist" flag can pass
    // a null pointer.
    static void add(int16_t action, tag field_name, int16_t type, const void *data, int16_t count)
    {
        map_action_parameter parameter;
        ASSERT_TRUE(new_map_action_parameter(&parameter, action, field_name, type));
        if (count) {
            ASSERT_TRUE(set_map_action_parameter(&parameter, count, data));
        }
    }
    // The identifiers the receiver holds under the field name.
    std::vector<int16_t> received(tag field_name) const
    {
        std::vector<int16_t> identifiers(8);
        int32_t count = get_combined_map_action_parameter(receiver, field_name, _parameter_monster_identifier,
            identifiers.data(), 8);
        identifiers.resize(size_t(count));
        return identifiers;
    }
    std::vector<int32_t> due_ticks() const
    {
        // The schedule sits in the delay's own "#del" field, one tick per unit; a unit already
        // handed over reads -1.
        std::vector<int32_t> ticks(8);
        int32_t count = get_combined_map_action_parameter(delay, make_tag("#del"), _parameter_integer, ticks.data(), 8);
        ticks.resize(size_t(count));
        return ticks;
    }
    // Sets the clock without running the ticks between, so a test can leap from 320 to 352 and
    // find two units due in one update.
    uint32_t trigger_at(int32_t time)
    {
        game_.game_time = time;
        return trigger_map_action(delay);
    }

    std::vector<int16_t> units;
    int16_t receiver = NONE, delay = NONE;
};

TEST_F(delay_action, evenly_spread_units_are_handed_over_after_their_ticks_and_succeed_after_the_last)
{
    ASSERT_TRUE(start_delay(2 * 65536, true, false));
    const int16_t first = get_monster_identifier(units[0]), second = get_monster_identifier(units[1]);
    const int16_t third = get_monster_identifier(units[2]), fourth = get_monster_identifier(units[3]);
    test::log_capture log;
    EXPECT_EQ(trigger_at(320), _map_action_proc_executed_flag);
    // Two seconds are 60 ticks, and 60 / 4 units gives steps of 15: 320 + 15 = 335 up to 320 + 60
    // = 380.
    EXPECT_EQ(due_ticks(), (std::vector<int32_t>{335, 350, 365, 380}));
    EXPECT_EQ(trigger_at(352), _map_action_proc_executed_flag);
    // 335 and 350 lie before 352, so both go in one handover, while 365 has to wait.
    EXPECT_EQ(received(SUBJ), (std::vector<int16_t>{first, second}));
    EXPECT_TRUE(get_map_action(receiver)->flags & _map_action_is_active_flag);
    EXPECT_TRUE(log.contains("using default type 'subj'"));
    EXPECT_TRUE(log.contains("2 monsters added to subj\n"));
    EXPECT_EQ(trigger_at(380), _map_action_proc_executed_flag); // 380 falls due only after 380
    // The third unit stands alone: this handover replaced the earlier pair instead of adding to
    // it.
    EXPECT_EQ(received(SUBJ), (std::vector<int16_t>{third}));
    EXPECT_EQ(trigger_at(384), _map_action_proc_executed_flag);
    EXPECT_EQ(received(SUBJ), (std::vector<int16_t>{fourth}));
    // Nothing is left to hand over, yet the trigger at 384 reported no success; that comes only
    // with the next one.
    EXPECT_EQ(due_ticks(), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(trigger_at(416), _map_action_proc_executed_flag | _map_action_proc_succeeded_flag);
}

TEST_F(delay_action, drawn_ticks_take_one_draw_per_unit_within_the_delay)
{
    ASSERT_TRUE(start_delay(65536, false, true));
    // The expected ticks are drawn from the saved seed, which is then put back so that the action
    // meets the same draws. One second is 30 ticks, hence the share of 30. An extra draw between
    // two units would shift the later ticks and fail the comparison.
    uint32_t seed = get_random_seed();
    std::vector<int32_t> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(100 + vesk_random_share(30));
    set_random_seed(seed);
    trigger_at(100);
    EXPECT_EQ(due_ticks(), expected);
    // 131 lies past 100 + 30, so all four units are due whatever was drawn.
    trigger_at(131);
    EXPECT_EQ(received(TROOPS).size(), 4u);
    EXPECT_TRUE(received(SUBJ).empty());
}

TEST_F(delay_action, missing_settings_fail_with_their_lines)
{
    ASSERT_TRUE(start_delay(65536, true, false));
    map_action_parameter parameter;
    ASSERT_TRUE(get_map_action_parameter(&parameter, delay, 0, make_tag("resu"), NONE));
    delete_map_action_parameter(&parameter);
    test::log_capture log;
    // The schedule is drawn up here, while "resu" is already gone. One second from tick 10 ends at
    // 40, so at 64 there are units to hand over and the lack of a receiver comes to light.
    trigger_at(10);
    EXPECT_EQ(trigger_at(64), _map_action_proc_executed_flag);
    EXPECT_TRUE(log.contains("XXX MA [dela] <unnamed action>  no action to add the results to!\n"));
    ASSERT_TRUE(get_map_action_parameter(&parameter, delay, 0, make_tag("time"), NONE));
    delete_map_action_parameter(&parameter);
    EXPECT_EQ(trigger_at(96), _map_action_proc_executed_flag);
    EXPECT_TRUE(log.contains("no delay time!\n"));
}

} // namespace
} // namespace vesk
