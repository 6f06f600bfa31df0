// surround_action_procs_test.cpp: "surr", "look" and "sham" as they run: the ring and its turns, when the band
// charges, when an enemy can reach a band, and whom the healers heal.

#include <gtest/gtest.h>

#include <vector>

#include "small_band_fixture.h"

namespace vesk {
namespace {

using test::integer_row;
using test::order_listener;
using test::soldier_kind;

// The band and its enemies are of different kinds, so an enemy range can be set without touching
// the band. A test calls start_pass before each run of "surr" or "look", then reads the outcome
// from the returned flags, the heard orders, the attack AI's buffer or a watcher action.
class bands : public test::small_band_fixture {
protected:
    ::testing::AssertionResult field(std::vector<world_point2d> own, std::vector<world_point2d> enemies = {},
        short_world_distance enemy_range = 0)
    {
        std::vector<test::soldier_at> soldiers;
        for (const world_point2d &p : own) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : enemies) soldiers.push_back({1, 1, p.x, p.y});
        // As the band is pushed first, this count marks where the enemies begin in slots.
        own_count = own.size();
        // Kind 0 is the band's and keeps the default range; kind 1 takes enemy_range, which is
        // what the ring and reach tests vary.
        return start_field({soldier_kind(_monster_class_melee), soldier_kind(_monster_class_melee, 10, enemy_range)},
            soldiers);
    }
    // Dead units stay in the list, so an index keeps meaning the same unit while the band is being
    // killed off.
    std::vector<int16_t> own() const { return {slots.begin(), slots.begin() + long(own_count)}; }
    std::vector<int16_t> enemies() const { return {slots.begin() + long(own_count), slots.end()}; }
    size_t own_count = 0;
};

// Ten of the band in a row, one enemy far off.
std::vector<world_point2d> row_of_ten()
{
    // The x positions run from 4000 to 6700 on one line, far from the enemy at (20000, 20000), so
    // fighting range plays no part in when the charge starts.
    std::vector<world_point2d> row;
    for (int k = 0; k < 10; ++k) row.push_back({4000 + 300 * k, 4000});
    return row;
}

TEST_F(bands, a_surround_charges_once_after_its_losses_or_on_the_run_its_time_reads_zero)
{
    struct row {
        const char *rule;
        int32_t losses, time;
        int losses_before_run[8];
        int charge_run; // the first run that posts to the attack AI
    };
    // In the first row the third loss falls before run 3, which charges at once. In the second,
    // the time reads 5 on run 0 and one less on each run after, so it reads zero on run 5. The
    // third loses six of ten and still never charges, since neither rule is set.
    const row rows[] = {
        {"three losses of ten", 3, -1, {0, 1, 1, 1, 0, 0, 0, 0}, 3},
        {"time five", -1, 5, {0, 0, 0, 0, 0, 0, 0, 0}, 5},
        {"neither", -1, -1, {0, 2, 2, 2, 0, 0, 0, 0}, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.rule);
        ASSERT_TRUE(field(row_of_ten(), {{20000, 20000}}));
        const int16_t charged = watcher();
        std::vector<content_map_action_parameter> settings = {list_row("acat", {charged})};
        // A value of -1 leaves the setting out of the record altogether, so the rule is absent and
        // not merely large.
        if (r.losses != -1) settings.push_back(integer_row("loss", {r.losses}));
        if (r.time != -1) settings.push_back(integer_row("time", {r.time}));
        const int16_t action = make_action(content_surround_action(identifiers(own()), settings));
        int killed = 0;
        int first_charge = -1, acat_count = 0;
        for (int run = 0; run < 8; ++run) {
            // The index of the next victim carries over from run to run, so no unit is killed
            // twice and the losses add up.
            for (int k = 0; k < r.losses_before_run[run]; ++k) kill(own()[size_t(killed++)]);
            start_pass();
            EXPECT_EQ(surround_action_proc(action), 0u);
            // A charge shows as something in the attack AI's buffer after the run; the first such
            // run is kept, and each later one must post as well.
            if (attack_ai_buffer_used() > 0 && first_charge == -1) first_charge = run;
            if (first_charge != -1) {
                EXPECT_GT(attack_ai_buffer_used(), 0) << "the charge goes on, run " << run;
            }
            acat_count += watched(charged);
        }
        EXPECT_EQ(first_charge, r.charge_run);
        // The "acat" action is set off once even though the charge goes on: the first row charges
        // on runs 3 to 7, five runs, and the sum must still be 1.
        EXPECT_EQ(acat_count, r.charge_run == -1 ? 0 : 1);
    }
}

TEST_F(bands, a_surround_band_of_one_never_moves_and_one_with_nobody_left_deactivates)
{
    ASSERT_TRUE(field({{4000, 4000}}, {{9000, 4000}}));
    const int16_t action = make_action(content_surround_action(identifiers(own())));
    order_listener heard;
    start_pass();
    EXPECT_EQ(surround_action_proc(action), 0u);
    // A single unit can't form a ring, so it gets no order even with an enemy on the field, yet
    // the action stays active until that unit dies.
    EXPECT_TRUE(heard.orders.empty());
    kill(own()[0]);
    start_pass();
    EXPECT_EQ(surround_action_proc(action), _map_action_proc_deactivate_flag);
}

TEST_F(bands, a_surrounding_unit_is_turned_round_the_enemy_towards_the_spread_by_at_most_a_sixth)
{
    // The enemy at (10000, 10000) with reach 2000; the band's second unit stands west of the first, so the first
    // spreads east. Placed on each side, the first unit is sent to the ring, turned towards east by at most 10922.
    struct row {
        world_point2d first;
        int32_t expected_angle;
    };
    // Angles count 65536 to the circle, so 16384 is a quarter, 8192 an eighth and 10922 about a
    // sixth. From the north the unit wants 16384 to face east but gets 10922, which leaves it at
    // 5462. From the north-east the wanted 8192 is below the limit and is given whole.
    const row rows[] = {
        {{13000, 10000}, 0},             // already east: no turn
        {{10000, 13000}, 16384 - 10922}, // north: a quarter turn wanted, a sixth given
        {{11000, 11000}, 8192 - 8192},   // north-east: an eighth wanted and given
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expected_angle);
        // The second unit stands 600 to the west in each row, so the wanted direction stays east
        // while the first unit's side of the enemy changes.
        ASSERT_TRUE(field({r.first, {r.first.x - 600, r.first.y}}, {{10000, 10000}}, 2000));
        const int16_t action = make_action(content_surround_action(identifiers(own())));
        order_listener heard;
        start_pass();
        EXPECT_EQ(surround_action_proc(action), 0u);
        // The second unit may be ordered about too, so more than one order is allowed; the check
        // on the units confirms that the first order is the first unit's.
        ASSERT_GE(heard.orders.size(), 1u);
        const test::heard_order &order = heard.orders[0];
        EXPECT_EQ(order.units, std::vector<int16_t>{identifier_of(own()[0])});
        // Ring orders carry the slot index of the action, not its identifier.
        EXPECT_EQ(order.internal_identifier, action);
        const world_point2d to = order.waypoints[0];
        const int32_t reached = arctangent(to.x - 10000, to.y - 10000);
        // The signed difference handles the wrap at the full circle: 65500 against 0 counts as 36
        // and not 65500. The tolerance of 64, about a third of a degree, leaves room for
        // whole-number waypoints.
        EXPECT_LE(std::abs(signed_angular_difference(reached, r.expected_angle)), 64) << reached;
    }
}

TEST_F(bands, a_look_succeeds_when_an_enemy_groups_reach_comes_within_the_bands_spread)
{
    // The band spreads 1000 either side of (8000, 8000); the enemy stands east with a range of 500.
    struct row {
        world_distance enemy_x;
        uint32_t result;
    };
    // The band's spread ends at 9000 and the enemy's range adds 500, so contact starts about x =
    // 9500. The first enemy stands at 9100, 400 inside; the second at 10700, 1200 outside.
    const row rows[] = {{8000 + 1000 + 500 - 400, _map_action_proc_succeeded_flag}, {8000 + 1000 + 500 + 1200, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.enemy_x);
        ASSERT_TRUE(field({{7000, 8000}, {9000, 8000}}, {{r.enemy_x, 8000}}, 500));
        const int16_t action = make_action(content_look_action(identifiers(own())));
        start_pass();
        EXPECT_EQ(look_action_proc(action), r.result);
    }
    // The enemy is far beyond reach here, so the success can only come from the band being gone. A
    // surround in the same state deactivates instead.
    ASSERT_TRUE(field({{7000, 8000}}, {{20000, 8000}}));
    const int16_t action = make_action(content_look_action(identifiers(own())));
    kill(own()[0]);
    start_pass();
    EXPECT_EQ(look_action_proc(action), _map_action_proc_succeeded_flag) << "a band that is gone";
}

TEST_F(bands, a_shaman_heals_the_most_wounded_ally_below_the_threshold_or_triggers_its_fallback)
{
    struct row {
        int16_t first_vitality, second_vitality; // of 256
        int healed;                              // the ally healed, -1 none
    };
    // The threshold 32768 is half of 65536, and vitality is taken against 256: 115 gives 0.45 and
    // 102 gives 0.40. The comparison is strict, so 128, exactly one half, isn't wounded enough.
    const row rows[] = {
        {115, 102, 1},  // 0.45 and 0.4: the lower
        {102, 102, 0},  // equal: the first
        {140, 200, -1}, // both above 0.5: the fallback
        {128, 256, -1}, // exactly 0.5 is not below
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.healed);
        ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}, {6000, 4000}}));
        // The band's unit 0 is the healer, 1 and 2 are the allies. Their vitality is set once the
        // field has started, as the bodies don't exist before.
        body_of(own()[1])->vitality = r.first_vitality;
        body_of(own()[2])->vitality = r.second_vitality;
        // A wander of one unit gives exactly one movement order, which makes the fallback easy to
        // tell from a healing order.
        const int16_t fallback = make_action(content_wander_action({identifier_of(own()[0])}, {4000, 4000}, 1));
        const int16_t action = make_action(
            content_shaman_action({identifier_of(own()[0])}, {identifier_of(own()[1]), identifier_of(own()[2])}, 32768,
                {content_short_parameter(test::name_of("fall"), _parameter_action_identifier,
                    {get_map_action_identifier(fallback)})}));
        activate_map_action(fallback);
        order_listener heard;
        const uint32_t result = shaman_action_proc(action);
        // One order is heard in each case, so healing and the fallback exclude each other.
        ASSERT_EQ(heard.orders.size(), 1u);
        if (r.healed >= 0) {
            EXPECT_EQ(result, _map_action_proc_succeeded_flag);
            EXPECT_EQ(heard.orders[0].verb, _command_target);
            EXPECT_EQ(heard.orders[0].internal_identifier, action);
            EXPECT_EQ(heard.orders[0].flags, int16_t(1 << _command_target_special_ability_bit));
            // The added 1 steps over the healer, which is first in the band: healed 0 means
            // own()[1].
            EXPECT_EQ(heard.orders[0].targets, std::vector<int16_t>{identifier_of(own()[size_t(1 + r.healed)])});
        } else {
            // Handing over to the fallback isn't a success of this action, and the order heard
            // carries the fallback's identifier, not the healer action's.
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(heard.orders[0].verb, _command_movement) << "the fallback wander ran";
            EXPECT_EQ(heard.orders[0].internal_identifier, get_map_action_identifier(fallback));
        }
    }
}

} // namespace
} // namespace vesk
