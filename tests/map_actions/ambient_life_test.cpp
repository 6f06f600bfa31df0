// ambient_life_test.cpp: wildlife on a small field: the pool its blocks come from at each gameplay version, the
// orders each behaviour gives (retreats, flights, attacks, wanders round home) and the units it passes over.

#include <gtest/gtest.h>

#include <vector>

#include "map_actions/ambient_life.h"
#include "spatial_field_fixture.h"
#include "units/monster_commands.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using test::order_listener;
using test::soldier_at;
using test::soldier_kind;

// Each test puts a few units on a field, calls one behaviour's procedure directly on the action
// its unit received at the start, and compares the orders a listener recorded with what the layout
// demands. Units are given as kind, team, x and y, and slots keeps them in that order. Several
// layouts spend slot 0 on an extra unit standing on the same spot and watch slots[1]. The pool and
// soaring tests run no procedure: they read what starting the field already set up.
constexpr world_distance CELL = 512;

// Packs the first four characters into the tag, the first in the highest byte, so "bear" gives
// 0x62656172. The cast through uint8_t keeps a negative char from spreading its sign over the
// higher bytes. The string needs at least four characters, as its length is not checked.
monster_definition animal(const char *behaviour, int16_t monster_class = _monster_class_ambient_life)
{
    monster_definition definition = soldier_kind(monster_class);
    definition.map_action_tag = tag(uint32_t(uint8_t(behaviour[0])) << 24 | uint32_t(uint8_t(behaviour[1])) << 16
        | uint32_t(uint8_t(behaviour[2])) << 8 | uint32_t(uint8_t(behaviour[3])));
    return definition;
}

class ambient_life : public test::spatial_field_fixture {
protected:
    // Runs the unit's own action once.
    static uint32_t live(int16_t slot, uint32_t (*proc)(int16_t))
    {
        // The unit must own an action, since its index is passed on unchecked.
        return proc(int16_t(unit(slot)->map_action_index));
    }
    static world_point2d at(int16_t slot)
    {
        // Returns a copy, so a home taken before a unit moves keeps its old value.
        const world_point3d &p = body_of(slot)->location.position;
        return {p.x, p.y};
    }
    static std::vector<test::heard_order> orders_of(int8_t verb)
    {
        // The heard orders belong to the listener class and not to one instance, so this reads
        // them without being handed the test's listener.
        std::vector<test::heard_order> found;
        for (const test::heard_order &o : order_listener::orders)
            if (o.verb == verb) found.push_back(o);
        return found;
    }
};

TEST_F(ambient_life, the_pool_holds_4096_bytes_up_to_1720_and_the_next_bear_gets_no_block)
{
    // Slot 0 gets no action up to 1720, so 205 units give 204 bears.
    std::vector<soldier_at> bears;
    // Rows of 40, 60 apart: i = 205 stands in the sixth row.
    for (int i = 0; i < 206; ++i) bears.push_back({0, 0, CELL + (i % 40) * 60, CELL + (i / 40) * 60});
    ASSERT_TRUE(start_field({animal("bear")}, bears, GAMEPLAY_VERSION_172));
    for (int i = 1; i <= 204; ++i) EXPECT_NE(unit(slots[size_t(i)])->monster_map_action_data, nullptr) << i;
    EXPECT_EQ(unit(slots[205])->monster_map_action_data, nullptr);
    EXPECT_NE(unit(slots[205])->map_action_index, NONE) << "the action is made all the same";
    // 204 blocks of 20 bytes take 4080 and leave 16, too few for one more bear.
    EXPECT_EQ(get_map_action_memory_pool_free_space(), 4096 - 204 * 20);
}

TEST_F(ambient_life, from_1721_compaction_reclaims_the_blocks_of_units_gone)
{
    ASSERT_TRUE(start_field({animal("bear"), animal("chic")},
        {{0, 0, CELL, CELL}, {1, 0, 2 * CELL, CELL}, {0, 0, 3 * CELL, CELL}}, 1721));
    // Here slot 0 has a block too: 20 for each bear and 12 for the chicken leave 8140.
    EXPECT_EQ(get_map_action_memory_pool_free_space(), 8192 - 20 - 12 - 20);
    const world_point2d home = at(slots[2]);
    kill_monster(slots[1], nullptr, nullptr, _monster_death_hard);
    compact_map_action_memory_pool();
    // The chicken's 12 bytes are back: 8140 + 12 = 8152.
    EXPECT_EQ(get_map_action_memory_pool_free_space(), 8192 - 40);
    // The survivor's block moved with its contents.
    const auto *moved = static_cast<const int32_t *>(unit(slots[2])->monster_map_action_data);
    // A bear's block keeps its home in the third and fourth 32-bit words, which must survive the
    // move.
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[2], home.x);
    EXPECT_EQ(moved[3], home.y);
}

TEST_F(ambient_life, a_deer_retreats_from_a_threat_and_later_wanders_round_where_its_retreat_ended)
{
    ASSERT_TRUE(start_field({animal("deer"), soldier_kind(_monster_class_melee)},
        {{0, 0, 20 * CELL, 20 * CELL}, {0, 0, 20 * CELL, 20 * CELL}, {1, 1, 23 * CELL, 20 * CELL}}));
    const int16_t deer = slots[1];
    order_listener heard;
    live(deer, deer_action_proc);
    // The retreat is a general command, so it is not mistaken for the movement orders that
    // wandering gives.
    ASSERT_EQ(orders_of(_command_general).size(), 1u);
    // The retreat ends far away, the threat gone.
    kill_monster(slots[2], nullptr, nullptr, _monster_death_hard);
    // The object leaves the mesh before its position is written and rejoins it afterwards, so the
    // mesh finds it at the new place.
    disconnect_object_from_mesh(unit(deer)->object_index);
    body_of(deer)->location.position.x = 40 * CELL;
    body_of(deer)->location.position.y = 40 * CELL;
    reconnect_object_to_mesh(unit(deer)->object_index);
    heard.orders.clear();
    // A call need not give a wander order, so up to 20 are tried; stopping at the first one makes
    // the count of exactly one below hold.
    for (int call = 0; call < 20 && orders_of(_command_movement).empty(); ++call) live(deer, deer_action_proc);
    std::vector<test::heard_order> moves = orders_of(_command_movement);
    ASSERT_EQ(moves.size(), 1u);
    const world_point2d home = {40 * CELL, 40 * CELL}, to = moves[0].waypoints.at(0);
    const world_distance distance = distance2d(&home, &to);
    // Measured from the new place, with 2 units of slack for integer rounding. A wander round the
    // old home at 20 cells would end more than 11,000 away and fail.
    EXPECT_GE(distance, 512 - 2);
    EXPECT_LE(distance, 3071 + 2);
}

TEST_F(ambient_life, a_hit_bear_flees_from_home_straight_away_from_its_attacker)
{
    ASSERT_TRUE(start_field({animal("bear"), soldier_kind(_monster_class_missile)},
        {{0, 0, 20 * CELL, 20 * CELL}, {0, 0, 20 * CELL, 20 * CELL}, {1, 1, 20 * CELL, 30 * CELL}}, 1721));
    const int16_t bear = slots[1], archer = slots[2];
    const world_point2d home = at(bear);
    // The hit is made by hand: vitality drops below its starting value and the archer is named as
    // the aggressor.
    body_of(bear)->vitality = short_fixed(body_of(bear)->vitality - 10);
    unit(bear)->aggressor_monster_index = archer;
    order_listener heard;
    live(bear, bear_action_proc);
    std::vector<test::heard_order> moves = orders_of(_command_movement);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].flags & (1 << _command_movement_run_bit));
    // The direction runs from the archer to the bear's home, which is straight away from the
    // archer.
    const angle away = angle(arctangent(home.x - at(archer).x, home.y - at(archer).y));
    // The goal lies 7680, or 15 cells, from home, and y is held inside the mesh. Home y is 10240
    // and the archer stands at 15360, so the goal's y is about 2560.
    const world_point2d expected = {home.x + ((7680 * table_cosine(away)) >> TRIG_SHIFT),
        std::clamp(home.y + ((7680 * table_sine(away)) >> TRIG_SHIFT), 0, mesh_globals.mesh_height * CELL - 1)};
    EXPECT_EQ(moves[0].waypoints.at(0).x, expected.x);
    EXPECT_EQ(moves[0].waypoints.at(0).y, expected.y);
    EXPECT_LT(moves[0].waypoints.at(0).y, home.y) << "away from the archer to the north";
}

TEST_F(ambient_life, a_bear_attacks_other_kinds_but_not_its_own_nor_ambient_life)
{
    struct row {
        const char *what;
        int16_t other_class;
        bool same_kind;
        bool attacks;
    };
    const row rows[] = {{"another bear", _monster_class_ambient_life, true, false},
        {"a deer of ambient class", _monster_class_ambient_life, false, false},
        {"a deer of another class", _monster_class_melee, false, true}};
    for (const row &r : rows) {
        // The bear row uses kind 0 for the other unit and the rest use kind 1. It is on team 1,
        // two cells east, so only its kind and class decide the result.
        ASSERT_TRUE(start_field({animal("bear"), animal("deer", r.other_class)},
            {{0, 0, 20 * CELL, 20 * CELL}, {0, 0, 20 * CELL, 20 * CELL},
                {int16_t(r.same_kind ? 0 : 1), 1, 22 * CELL, 20 * CELL}},
            1721));
        order_listener heard;
        live(slots[1], bear_action_proc);
        EXPECT_EQ(orders_of(_command_target).size(), r.attacks ? 1u : 0u) << r.what;
    }
}

TEST_F(ambient_life, a_chicken_flees_even_a_deer)
{
    // The deer is on the chicken's own team and one cell to the east, so the flight does not
    // depend on enmity.
    ASSERT_TRUE(start_field({animal("chic"), animal("deer")},
        {{0, 0, 20 * CELL, 20 * CELL}, {0, 0, 20 * CELL, 20 * CELL}, {1, 0, 21 * CELL, 20 * CELL}}));
    order_listener heard;
    live(slots[1], chicken_action_proc);
    std::vector<test::heard_order> moves = orders_of(_command_movement);
    ASSERT_FALSE(moves.empty());
    EXPECT_LT(moves[0].waypoints.at(0).x, 20 * CELL) << "west, away from the deer";
}

TEST_F(ambient_life, a_soaring_bird_starts_1280_to_1791_over_the_ground)
{
    std::vector<soldier_at> birds;
    for (int i = 0; i < 30; ++i) birds.push_back({0, 0, CELL + i * 300, 10 * CELL});
    ASSERT_TRUE(start_field({animal("soar")}, birds));
    // The heights are read straight after the start, with no procedure run; slot 0 is passed over.
    for (size_t i = 1; i < slots.size(); ++i) {
        EXPECT_GE(unit(slots[i])->height_over_mesh, 1280) << i;
        EXPECT_LE(unit(slots[i])->height_over_mesh, 1791) << i;
    }
}

TEST_F(ambient_life, a_stoned_unit_lives_on_at_1510_and_not_from_1511)
{
    // The cast gives both list elements one type, which the braced list needs.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_151), 1511}) {
        ASSERT_TRUE(
            start_field({animal("peas")}, {{0, 0, 20 * CELL, 20 * CELL}, {0, 0, 20 * CELL, 20 * CELL}}, version));
        unit(slots[1])->action = _monster_action_stoned;
        order_listener heard;
        // The procedure returns 0 at both versions, so only the movement order tells them apart.
        EXPECT_EQ(live(slots[1], peasant_action_proc), 0u);
        EXPECT_EQ(orders_of(_command_movement).size(), version == GAMEPLAY_VERSION_151 ? 1u : 0u) << version;
    }
}

} // namespace
} // namespace vesk
