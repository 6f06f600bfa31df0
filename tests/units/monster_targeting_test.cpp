// monster_targeting_test.cpp: which enemy a unit's search finds in its window, and whether a unit takes, keeps or
// switches a proposed target, retreats from it or rouses its neighbours against it.

#include <gtest/gtest.h>

#include <vector>

#include "support/units_fixture.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// Cell centres: the subject stands in the middle of the map.
constexpr world_distance cell(int32_t c)
{
    return c * 512 + 256;
}
constexpr int32_t HOME = 30;

constexpr uint32_t TARGET_FLAGS = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
    | _monster_has_valid_target_location_flag | _monster_needs_to_retreat_flag | _monster_responding_to_command_flag
    | _monster_responding_to_target_command_flag;

class monster_targeting : public test::units_fixture {
protected:
    // Kind 0 melee, kind 1 missile, kind 2 suicide; palette 0 and 1: kind 0 on teams 0 and 1, 2: kind 1 on team 1,
    // 3: kind 2 on team 1, 4: kind 1 on team 0.
    ::testing::AssertionResult start_at(int32_t version, std::vector<marker_data> markers,
        world_distance activation = 10240, world_distance warning = 0)
    {
        std::vector<monster_definition> kinds;
        for (int16_t monster_class : {_monster_class_melee, _monster_class_missile, _monster_class_suicide}) {
            monster_definition kind = plain_kind();
            kind.monster_class = monster_class;
            kind.activation_distance = activation;
            kind.warning_distance = warning;
            kind.critical_distance = 0;
            kinds.push_back(kind);
        }
        auto started = start_units(version, kinds, {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 0}}, std::move(markers));
        if (!started) return started;
        if (mesh_globals.mesh_width < 64 || mesh_globals.mesh_height < 64) {
            return ::testing::AssertionFailure() << "the map is too small";
        }
        slots.clear();
        for (int32_t i = 0; marker(i); ++i) {
            int16_t slot = place(i);
            if (slot == NONE) return ::testing::AssertionFailure() << "unit " << i << " was not placed";
            slots.push_back(slot);
        }
        // Units take targets as they are created; each test sets up its own.
        for (int16_t slot : slots) forget(slot);
        return ::testing::AssertionSuccess();
    }
    static void forget(int16_t slot)
    {
        unit(slot)->flags &= ~TARGET_FLAGS;
        unit(slot)->extra_flags = 0;
        unit(slot)->target_monster_index = NONE;
        unit(slot)->deferred_target_index = NONE;
        body_of(slot)->location.yaw = 0;
    }
    static void aim(int16_t slot, int16_t target)
    {
        unit(slot)->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        unit(slot)->target_monster_index = target;
    }
    std::vector<int16_t> slots;
};

marker_data spot(int32_t x, int32_t y, int16_t palette)
{
    return test::unit_marker(cell(x), cell(y), 0, palette);
}

TEST_F(monster_targeting, the_periodic_window_lies_ahead_and_a_berserk_unit_scans_twenty_cells_centred)
{
    // Facing east the 21-cell window reaches 5 cells behind and 15 ahead; the berserk one 10 behind and 9 ahead.
    struct row {
        int32_t enemy_x;
        bool berserk;
        bool found;
    };
    const row rows[] = {
        {HOME - 5, false, true},
        {HOME - 6, false, false},
        {HOME + 15, false, true},
        {HOME + 16, false, false},
        {HOME - 8, true, true},
        {HOME - 10, true, true},
        {HOME - 11, true, false},
        {HOME + 9, true, true},
        {HOME + 12, true, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180, {spot(HOME, HOME, 0), spot(r.enemy_x, HOME, 1)}));
        if (r.berserk) unit(slots[0])->extra_flags |= _monster_is_berserk_extra_flag;
        EXPECT_EQ(closest_most_appropriate_target(slots[0], _closest_most_appropriate_target_periodic_scan),
            r.found ? slots[1] : int16_t(NONE))
            << "enemy at cell " << r.enemy_x << (r.berserk ? " berserk" : "");
    }
}

TEST_F(monster_targeting, the_window_follows_the_heading_and_shrinks_with_the_activation_distance)
{
    // Facing west (yaw 32768) the window reaches 15 cells west; without a target the activation distance sizes it.
    ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180, {spot(HOME, HOME, 0), spot(HOME - 12, HOME, 1)}));
    EXPECT_EQ(closest_most_appropriate_target(slots[0], _closest_most_appropriate_target_periodic_scan), NONE);
    body_of(slots[0])->location.yaw = 32768;
    EXPECT_EQ(closest_most_appropriate_target(slots[0], _closest_most_appropriate_target_periodic_scan), slots[1]);

    // 2048 / 512 + 1 = 5 cells: 1 behind, 3 ahead.
    ASSERT_TRUE(
        start_at(GAMEPLAY_VERSION_180, {spot(HOME, HOME, 0), spot(HOME + 3, HOME, 1), spot(HOME + 4, HOME, 1)}, 2048));
    EXPECT_EQ(closest_most_appropriate_target(slots[0], _closest_most_appropriate_target_periodic_scan), slots[1]);
    unit(slots[1])->extra_flags |= _monster_cannot_be_autotargeted_extra_flag;
    EXPECT_EQ(closest_most_appropriate_target(slots[0], _closest_most_appropriate_target_periodic_scan), NONE);
}

TEST_F(monster_targeting, confused_and_unautotargetable_give_nothing_and_the_idle_scan_takes_only_friends_targets)
{
    ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180,
        {spot(HOME, HOME, 0), spot(HOME + 1, HOME, 1), spot(HOME + 1, HOME + 1, 0), spot(HOME + 2, HOME, 1)}));
    const int16_t subject = slots[0], near_enemy = slots[1], friend_ = slots[2], far_enemy = slots[3];
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_periodic_scan), near_enemy);

    unit(subject)->extra_flags |= _monster_is_confused_extra_flag;
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_periodic_scan), NONE);
    unit(subject)->extra_flags = 0;

    // The only candidate that may not be autotargeted is never returned.
    unit(near_enemy)->extra_flags |= _monster_cannot_be_autotargeted_extra_flag;
    unit(far_enemy)->extra_flags |= _monster_cannot_be_autotargeted_extra_flag;
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_periodic_scan), NONE);
    unit(near_enemy)->extra_flags = 0;
    unit(far_enemy)->extra_flags = 0;

    // Becoming idle: enemies next to it do not count, the target of a friend of its unit type does.
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_becoming_idle_scan), NONE);
    aim(friend_, far_enemy);
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_becoming_idle_scan), far_enemy);
    // A friend under a target order does not share its target.
    unit(friend_)->flags |= _monster_responding_to_target_command_flag;
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_becoming_idle_scan), NONE);
}

TEST_F(monster_targeting, the_dying_target_is_excluded_and_an_enemy_attacking_the_unit_is_preferred)
{
    ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180,
        {spot(HOME, HOME, 0), spot(HOME + 1, HOME, 1), spot(HOME + 3, HOME, 1), spot(HOME + 6, HOME, 1)}));
    const int16_t subject = slots[0], dying = slots[1], far_ = slots[2], farther = slots[3];
    aim(subject, dying);
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_target_died_scan), far_);
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_periodic_scan), dying);
    // The one attacking it scores higher than a nearer one.
    aim(farther, subject);
    EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_target_died_scan), farther);
}

TEST_F(monster_targeting, after_a_death_from_1301_a_candidate_behind_the_unit_counts_as_farther)
{
    // The dying target east; a candidate 3 cells west (1536, grown to 2520 for a half turn) and one 4 cells east.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_130), int32_t(GAMEPLAY_VERSION_130 + 1)}) {
        ASSERT_TRUE(start_at(version,
            {spot(HOME, HOME, 0), spot(HOME + 1, HOME, 1), spot(HOME - 3, HOME, 1), spot(HOME + 4, HOME, 1)}));
        const int16_t subject = slots[0], dying = slots[1], behind = slots[2], ahead = slots[3];
        aim(subject, dying);
        unit(subject)->desired_yaw = 0;
        EXPECT_EQ(closest_most_appropriate_target(subject, _closest_most_appropriate_target_target_died_scan),
            version > GAMEPLAY_VERSION_130 ? ahead : behind)
            << version;
    }
}

TEST_F(monster_targeting, a_moving_order_ignores_proposals_unless_overridden_and_refusals_start_at_1301)
{
    struct row {
        int32_t version;
        uint32_t flags, extra_flags;
        int16_t deferred;
        uint16_t switch_flags;
        bool taken;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_180, _monster_responding_to_command_flag, 0, NONE, 0, false},
        {GAMEPLAY_VERSION_180, _monster_responding_to_command_flag, 0, NONE, _switch_target_command_override_flag,
            true},
        {GAMEPLAY_VERSION_180, 0, _monster_does_not_autotarget_extra_flag, NONE, 0, false},
        {GAMEPLAY_VERSION_180, _monster_responding_to_target_command_flag, _monster_does_not_autotarget_extra_flag,
            NONE, 0, true},
        {GAMEPLAY_VERSION_180, 0, 0, 5, 0, false},
        {GAMEPLAY_VERSION_130, 0, _monster_does_not_autotarget_extra_flag, 5, 0, true},
        {GAMEPLAY_VERSION_180, 0, _monster_is_confused_extra_flag, NONE, 0, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_at(r.version, {spot(HOME, HOME, 0), spot(HOME + 2, HOME, 1)}));
        unit(slots[0])->flags |= r.flags;
        unit(slots[0])->extra_flags |= r.extra_flags;
        unit(slots[0])->deferred_target_index = r.deferred;
        EXPECT_EQ(try_and_switch_target_indexes(slots[0], slots[1], r.switch_flags), r.taken)
            << r.version << " flags " << r.flags << " extra " << r.extra_flags;
        EXPECT_EQ(unit(slots[0])->target_monster_index == slots[1], r.taken);
    }
}

TEST_F(monster_targeting, a_unit_keeps_a_target_attacking_it_and_switches_to_an_attacker_2048_nearer)
{
    // The subject's target stands 8 cells (4096) away: an attacker must be more than 2048 nearer than it.
    struct row {
        int32_t attacker_x; // cells from the subject
        bool target_attacks_subject;
        bool attacker_attacks_subject;
        bool switches;
    };
    const row rows[] = {
        {4, false, true, false},  // exactly 2048 nearer
        {3, false, true, true},   // 2560 nearer
        {3, true, true, false},   // its target attacks it
        {3, false, false, false}, // the proposal ignores it
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180,
            {spot(HOME, HOME, 0), spot(HOME + 8, HOME, 1), spot(HOME + r.attacker_x, HOME, 1)}));
        const int16_t subject = slots[0], target = slots[1], attacker = slots[2];
        aim(subject, target);
        if (r.target_attacks_subject) aim(target, subject);
        if (r.attacker_attacks_subject) aim(attacker, subject);
        EXPECT_EQ(try_and_switch_target_indexes(subject, attacker, 0), r.switches) << r.attacker_x;
        EXPECT_EQ(unit(subject)->target_monster_index, r.switches ? attacker : target);
    }
}

TEST_F(monster_targeting, a_melee_unit_given_a_suicide_unit_retreats_unless_berserk_from_1701)
{
    struct row {
        int32_t version;
        int16_t palette; // the proposed target's
        uint32_t extra_flags;
        bool retreats;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_180, 3, 0, true},
        {GAMEPLAY_VERSION_180, 1, 0, false},
        {GAMEPLAY_VERSION_180, 3, _monster_is_berserk_extra_flag, false},
        {GAMEPLAY_VERSION_170, 3, _monster_is_berserk_extra_flag, true},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_at(r.version, {spot(HOME, HOME, 0), spot(HOME + 2, HOME, r.palette)}));
        unit(slots[0])->extra_flags |= r.extra_flags;
        EXPECT_TRUE(try_and_switch_target_indexes(slots[0], slots[1], 0));
        EXPECT_EQ(bool(unit(slots[0])->flags & _monster_needs_to_retreat_flag), r.retreats) << r.version;
        EXPECT_TRUE(unit(slots[0])->flags & _monster_has_valid_target_index_flag);
        EXPECT_TRUE(unit(slots[0])->flags & _monster_needs_new_path_flag);
    }
}

TEST_F(monster_targeting, rousing_reaches_neighbours_of_the_same_team_and_class_and_does_not_chain)
{
    // Warning distance 1024: a 5-cell window around the subject. The roused friend's own window would reach the
    // last one, 4 cells from the subject.
    ASSERT_TRUE(start_at(GAMEPLAY_VERSION_180,
        {spot(HOME, HOME, 0), spot(HOME + 10, HOME, 1), spot(HOME - 2, HOME, 0), spot(HOME - 4, HOME, 0),
            spot(HOME, HOME + 2, 4)},
        10240, 1024));
    const int16_t subject = slots[0], enemy = slots[1], friend_ = slots[2], beyond = slots[3], archer = slots[4];
    EXPECT_TRUE(try_and_switch_target_indexes(subject, enemy, _switch_target_activate_adjacents_flag));
    EXPECT_EQ(unit(friend_)->target_monster_index, enemy);
    EXPECT_TRUE(unit(friend_)->flags & _monster_has_valid_target_index_flag);
    EXPECT_FALSE(unit(beyond)->flags & _monster_has_valid_target_index_flag);
    // Another class is not roused.
    EXPECT_FALSE(unit(archer)->flags & _monster_has_valid_target_index_flag);

    // Without the flag nobody is roused.
    for (int16_t slot : slots) forget(slot);
    EXPECT_TRUE(try_and_switch_target_indexes(subject, enemy, 0));
    EXPECT_FALSE(unit(friend_)->flags & _monster_has_valid_target_index_flag);
}

} // namespace
} // namespace vesk
