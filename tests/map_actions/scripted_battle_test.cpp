// scripted_battle_test.cpp: 400 units sent at each other by their scripts, run twice with the same seed: every
// tick's checksums, the spatial groups and the posted attacks among them, agree; and the demo game's turns, each
// team ordered against the other in its pass.

#include <gtest/gtest.h>

#include <vector>

#include "content/map_action_unit_writer.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "spatial_field_fixture.h"
#include "support/world_determinism.h"
#include "units/monster_update.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::order_listener;
using test::soldier_at;
using test::soldier_kind;

constexpr world_distance CELL = 512;
constexpr int32_t BATTLE_TICKS = 200;

class scripted_battle : public test::spatial_field_fixture {
protected:
    // 200 units a side in blocks facing each other; each side's script sends its units to the attack AI, the
    // first with an explicit attack order on the other's first ten as well.
    ::testing::AssertionResult start_battle()
    {
        std::vector<soldier_at> field;
        for (int16_t team = 0; team < 2; ++team) {
            for (int i = 0; i < 200; ++i) {
                field.push_back(
                    {int16_t(i % 2), team, (team ? 44 : 12) * CELL + (i % 10) * 220, 16 * CELL + (i / 10) * 220});
            }
        }
        monster_definition warrior = soldier_kind(_monster_class_melee, 10, 200);
        monster_definition archer = soldier_kind(_monster_class_missile, 6, 4000);
        warrior.base_movement_speed = 60;
        archer.base_movement_speed = 50;
        auto started = start_field({warrior, archer}, field);
        if (!started) return started;
        std::vector<int16_t> sides[2];
        for (size_t k = 0; k < slots.size(); ++k) sides[k < 200 ? 0 : 1].push_back(identifier_of(slots[k]));
        for (int16_t team = 0; team < 2; ++team) {
            content_map_action all = content_attack_action(sides[team], {content_flag_parameter(make_tag("_all"))});
            script(all);
        }
        std::vector<int16_t> first_ten(sides[1].begin(), sides[1].begin() + 10);
        script(content_attack_action(std::vector<int16_t>(sides[0].begin(), sides[0].begin() + 50),
            {content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, first_ten)}));
        return ::testing::AssertionSuccess();
    }
    static void script(const content_map_action &action)
    {
        const int16_t index = make_action(action);
        map_action *record = get_map_action(index);
        record->flags |= _map_action_initially_active_flag;
        record->deactivation_mode = _map_action_deactivates_never;
    }
    // Each tick's checksums, and the unit table's beside them.
    std::vector<test::world_tick_checksums> run_battle(std::vector<uint32_t> *unit_sums)
    {
        std::vector<test::world_tick_checksums> sums;
        // Before the units are made: they draw their colours, speeds and names.
        set_random_seed(0xBA77);
        if (!start_battle()) return sums;
        for (int32_t tick = 0; tick < BATTLE_TICKS; ++tick) {
            game_.game_time = tick;
            update_map_actions();
            update_monsters();
            sums.push_back(test::current_world_checksums());
            unit_sums->push_back(test::current_units_checksums().units);
        }
        return sums;
    }
};

TEST_F(scripted_battle, four_hundred_units_under_script_orders_run_the_same_twice)
{
    order_listener heard;
    std::vector<uint32_t> first_units, second_units;
    const std::vector<test::world_tick_checksums> first = run_battle(&first_units);
    ASSERT_EQ(first.size(), size_t(BATTLE_TICKS));
    const size_t first_orders = heard.orders.size();
    EXPECT_GT(first_orders, 0u);
    // The orders change the units: every unit takes a target.
    EXPECT_NE(first_units.front(), first_units.back());
    for (int16_t slot : slots) EXPECT_TRUE(unit(slot)->flags & _monster_has_valid_target_flag) << slot;
    const std::vector<test::world_tick_checksums> second = run_battle(&second_units);
    ASSERT_EQ(second.size(), first.size());
    for (size_t tick = 0; tick < first.size(); ++tick) ASSERT_EQ(second[tick], first[tick]) << "tick " << tick;
    // The unit table itself is not compared across the two runs: the formation identifiers units are made with
    // go on counting from one map start of the fixture to the next.
    EXPECT_EQ(heard.orders.size(), 2 * first_orders);
}

TEST_F(scripted_battle, the_demo_game_sends_team_zero_at_time_zero_and_team_one_at_thirty_two)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)},
        {{0, 0, 8 * CELL, 8 * CELL}, {0, 0, 8 * CELL + 200, 8 * CELL}, {0, 1, 30 * CELL, 30 * CELL}}));
    game_.type = _game_type_demo;
    ASSERT_EQ(get_number_of_teams(), 2);
    struct row {
        int32_t time;
        std::vector<int16_t> attackers;
        std::vector<int16_t> targets;
    };
    const row rows[] = {{0, identifiers({slots[1], slots[0]}), identifiers({slots[2]})},
        {32, identifiers({slots[2]}), identifiers({slots[0]})}};
    for (const row &r : rows) {
        order_listener heard;
        game_.game_time = r.time;
        update_map_actions();
        ASSERT_EQ(heard.orders.size(), 1u) << r.time;
        EXPECT_EQ(heard.orders[0].verb, _command_target);
        EXPECT_EQ(heard.orders[0].internal_identifier, -2);
        EXPECT_EQ(heard.orders[0].units, r.attackers) << r.time;
        EXPECT_EQ(heard.orders[0].targets, r.targets) << r.time;
    }
}

} // namespace
} // namespace vesk
