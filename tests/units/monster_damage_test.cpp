// monster_damage_test.cpp: a unit's reaction to damage: blocking, stone, trading, charm, kill experience, throws.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/units_fixture.h"
#include "units/damage.h"
#include "units/monster_damage.h"
#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {
namespace {

// Strikes a unit with a hand-built damage record and checks what the call did to the unit, to its
// attacker and to the record itself. Apart from the test of the propulsion formula, which needs no
// map, a test starts two opposing units with start_two_sides, adjusts them, and passes the results
// of of_type and blow to accelerate_monster. The order matters: blow reads the aggressor's slot
// and body, so the units must be placed first. Tests with a table of rows start the map again for
// each row, because a hit changes vitality, flags, owner or action.
constexpr world_point2d HERE = {8192, 8192};

// Shares the two slots between the helpers, so a test can speak of victim and aggressor without
// tracking markers.
class monster_damage_test : public test::units_fixture {
protected:
    // A unit of team 0 (the victim) and one of team 1 (the aggressor) 600 apart.
    void start_two_sides(monster_definition kind = plain_kind(), int32_t version = GAMEPLAY_VERSION_180)
    {
        // Both palette entries use kind 0 and differ in their team, and the last marker argument
        // picks the entry. A change to the kind therefore applies to the victim and the aggressor
        // alike.
        ASSERT_TRUE(start_units(version, {kind}, {{0, 0}, {0, 1}},
            {test::unit_marker(HERE.x, HERE.y, 0, 0), test::unit_marker(HERE.x + 600, HERE.y, 0, 1)}));
        victim = place(0);
        aggressor = place(1);
        ASSERT_NE(victim, NONE);
        ASSERT_NE(aggressor, NONE);
    }
    // Fills in a hit dealt by the aggressor from where it stands, so by default the blow reaches
    // the victim from the +x side.
    damage_data blow(short_fixed damage, world_distance velocity = 0) const
    {
        // Zeroing leaves flags and mana_used at 0, so a flag found in the record afterwards was
        // put there by the call under test.
        damage_data data = {};
        data.owner_unit_index = unit(aggressor)->unit_type;
        data.owner_monster_index = aggressor;
        data.owner_monster_identifier = unit(aggressor)->identifier;
        // Absence is written as NONE, not 0, so the zeroed field has to be overwritten.
        data.detonation_projectile_group_type = NONE;
        data.epicenter = body_of(aggressor)->location.position;
        data.damage = damage;
        data.velocity = short_world_distance(velocity);
        // At full scale the damage passed in is the damage dealt: 100 takes a plain unit from 256
        // to 156.
        data.scale = SHORT_FIXED_ONE;
        return data;
    }
    static damage_definition of_type(int16_t type, uint16_t flags = 0)
    {
        damage_definition definition = {};
        definition.type = type;
        definition.flags = flags;
        return definition;
    }

    // These are slots, not identifiers, so victim still finds the unit after a charm has given it
    // a new identifier. Once the unit has died, unit(victim) gives null.
    int16_t victim = NONE, aggressor = NONE;
};

TEST_F(monster_damage_test, blocking_stone_and_trading_change_the_damage_a_unit_takes)
{
    struct row {
        const char *name;
        std::function<void(monster_data *victim, int16_t aggressor)> setup;
        uint16_t flags;
        short_fixed vitality_left; // of 256, hit for 100
        // Expected state of the handled-by-obstacle flag, which the call writes into the damage
        // record and not into the unit.
        bool reports_impact;
    };
    // Blocking takes all three settings: the action, the flag that makes the target index count,
    // and the attacker as that target.
    auto blocking = [](monster_data *victim, int16_t aggressor) {
        victim->action = _monster_action_blocking;
        victim->flags |= _monster_has_valid_target_index_flag;
        victim->target_monster_index = aggressor;
    };
    // Damage of 100 becomes 0 for a block, 50 (256 - 50 = 206) for a hit that cannot be blocked,
    // 200 (256 - 200 = 56) for a stoned unit and 0 for one being traded.
    const row rows[] = {
        {"plain", [](monster_data *, int16_t) {}, 0, 156, false},
        {"blocking its target", blocking, 0, 256, true},
        {"blocking what cannot be blocked", blocking, _damage_cannot_be_blocked_flag, 206, true},
        {"blocking another unit",
            [](monster_data *victim, int16_t) {
                // The same block as above with another target: the attacker is not the unit being
                // blocked, so the full 100 gets through.
                victim->action = _monster_action_blocking;
                victim->flags |= _monster_has_valid_target_index_flag;
                victim->target_monster_index = NONE;
            },
            0, 156, false},
        {"stoned",
            [](monster_data *victim, int16_t) {
                // Sets the finished stone state directly; a stoning hit first gives the
                // turning-to-stone permutation, as the last test shows.
                victim->action = _monster_action_stoned;
                victim->action_permutation = _monster_action_permutation_stoned;
            },
            0, 56, true},
        // Nothing gets through, which shows as absorbed.
        {"being traded",
            [](monster_data *victim, int16_t) { victim->extra_flags |= _monster_is_being_traded_extra_flag; }, 0, 256,
            true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        start_two_sides();
        // Setup must come after the units are placed and before the hit, since it edits the victim
        // that was just created.
        r.setup(unit(victim), aggressor);
        const damage_definition definition = of_type(_damage_kinetic, r.flags);
        damage_data data = blow(100);
        accelerate_monster(&definition, &data, victim);
        ASSERT_NE(unit(victim), nullptr);
        EXPECT_EQ(body_of(victim)->vitality, r.vitality_left);
        EXPECT_EQ((data.flags & _detonation_projectile_group_handled_by_obstacle_flag) != 0, r.reports_impact);
    }
}

TEST_F(monster_damage_test, a_charmed_unit_changes_owner_and_identifier_and_its_old_identifier_misses_it)
{
    start_two_sides();
    // Saved now because the charm overwrites it, and the lookup below needs the old value.
    const int16_t old_identifier = unit(victim)->identifier;
    // Gives the victim a target to lose; its new owner's team is the one that target belongs to.
    unit(victim)->target_monster_index = aggressor;
    unit(victim)->flags |= _monster_has_valid_target_index_flag;
    const damage_definition charm = of_type(_damage_charm);
    // Zero damage is enough, since the change of owner comes from the damage type.
    damage_data data = blow(0);
    accelerate_monster(&charm, &data, victim);

    EXPECT_EQ(unit(victim)->owner_player_index, unit(aggressor)->owner_player_index);
    EXPECT_EQ(unit(victim)->owner_team_index, 1);
    EXPECT_NE(unit(victim)->identifier, old_identifier);
    // Identifiers are 16 bits wide, so the sign stays negative for the first 32768 of them.
    EXPECT_LT(unit(victim)->identifier, 0); // counted up from -32768
    EXPECT_EQ(unit(victim)->target_monster_index, NONE);
    int16_t found = NONE;
    // The lookup returns how many identifiers it resolved. Whoever still holds the old one gets 0,
    // while the new one leads to the same slot as before.
    EXPECT_EQ(monster_identifiers_to_monster_indexes(&old_identifier, &found, 1), 0);
    const int16_t new_identifier = unit(victim)->identifier;
    EXPECT_EQ(monster_identifiers_to_monster_indexes(&new_identifier, &found, 1), 1);
    EXPECT_EQ(found, victim);
    // A unit that changed sides shows no impact effect.
    EXPECT_FALSE(data.flags & _detonation_projectile_group_handled_by_obstacle_flag);
}

TEST_F(monster_damage_test, killing_an_enemy_adds_the_victims_point_value_to_the_killers_experience_up_to_255)
{
    struct row {
        byte experience;
        int16_t point_value;
        byte after;
    };
    // The magnitude of the point value is added and the sum is capped to fit a byte: 250 + 10
    // stops at 255, and -20 raises 100 to 120.
    const row rows[] = {{0, 10, 10}, {250, 10, 255}, {100, -20, 120}, {255, 1, 255}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.experience) << " + " << r.point_value);
        monster_definition kind = plain_kind();
        kind.experience_point_value = r.point_value;
        start_two_sides(kind);
        unit(aggressor)->experience = r.experience;
        // Cleared so that the dirty flag can come from this kill alone. It is expected even in the
        // last row, where the experience stays at 255.
        unit(aggressor)->display_dirty_flags = 0;
        const damage_definition definition = of_type(_damage_kinetic);
        // Far more than the 256 vitality a unit starts with, so one hit kills.
        damage_data data = blow(1000);
        accelerate_monster(&definition, &data, victim);
        EXPECT_EQ(unit(victim), nullptr);
        EXPECT_EQ(unit(aggressor)->experience, r.after);
        EXPECT_TRUE(unit(aggressor)->display_dirty_flags & _monster_experience_dirty_flag);
    }
}

TEST_F(monster_damage_test, the_propulsion_modifier_follows_its_long_double_formula)
{
    struct row {
        uint16_t damage_to_propulsion;
        int32_t damage;
        int16_t type;
        int16_t velocity;
        int32_t modifier;
    };
    // k = d2p x 0.75 / 65535; modifier = k x damage x f / 256 x 65536, f = min(v, 6) for kinetic and steel,
    // min(v / 64, 1) otherwise.
    const row rows[] = {
        {65535, 256, _damage_kinetic, 6, 294912},
        {65535, 256, _damage_steel_slashing, 20, 294912},
        {65535, 256, _damage_kinetic, 2, 98304},
        {65535, 256, _damage_explosion, 32, 24576},
        {65535, 256, _damage_explosion, 200, 49152},
        {32768, 100, _damage_explosion, 64, 9600}, // 9600.146...
        {1, 1, _damage_explosion, 64, 0},
        {65535, 256, _damage_kinetic, -3, -147456},
        {65535, 100, _damage_magical, 1, 300},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(
            testing::Message() << r.damage_to_propulsion << " " << r.damage << " " << r.type << " " << r.velocity);
        EXPECT_EQ(monster_propulsion_modifier(r.damage_to_propulsion, r.damage, r.type, r.velocity), r.modifier);
    }
}

TEST_F(monster_damage_test, a_thrown_unit_is_propelled_away_for_a_time_and_speed_its_modifier_gives)
{
    monster_definition kind = plain_kind();
    kind.flags |= _monster_can_be_propelled_flag;
    kind.propelled_system_shock = 0;
    // The largest value makes k exactly 0.75, which keeps the expected numbers below easy to
    // derive.
    kind.damage_to_propulsion = 65535;
    start_two_sides(kind);
    const damage_definition definition = of_type(_damage_explosion);
    // Velocity 64 is where f reaches 1 for an explosion, and damage of 128 leaves the victim alive
    // to be thrown.
    damage_data data = blow(128, 64);
    // Replaces the aggressor's position, which lies on the other side of the victim and would
    // point the throw along -x.
    data.epicenter = {HERE.x - 1000, HERE.y, 0}; // far from the victim: the epicenter stays
    accelerate_monster(&definition, &data, victim);
    ASSERT_NE(unit(victim), nullptr);
    EXPECT_EQ(unit(victim)->action, _monster_action_being_propelled);
    // 0.75 x 128 / 256 x 65536 = 24576
    EXPECT_EQ(unit(victim)->propelled_timer, 24576 * 10 / 65536);
    EXPECT_EQ(unit(victim)->propulsion_speed, 24576 * 110 / 65536);
    EXPECT_EQ(unit(victim)->propelled_yaw, 0); // straight along +x, away from the epicenter
}

TEST_F(monster_damage_test, a_unit_goes_berserk_below_its_vitality_fraction_and_never_with_no_maximum_vitality)
{
    struct row {
        short_fixed maximum_vitality;
        short_fixed damage;
        bool berserk;
    };
    // Berserk below half of the maximum vitality.
    const row rows[] = {{256, 100, false}, {256, 200, true}, {0, 100, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.maximum_vitality << " hit for " << r.damage);
        monster_definition kind = plain_kind();
        // A fraction in 65536ths, so 32768 is one half.
        kind.berserk_vitality = 32768;
        start_two_sides(kind);
        // A body whose maximum was taken away keeps what vitality it had.
        body_of(victim)->maximum_vitality = r.maximum_vitality;
        const int16_t old_identifier = unit(victim)->identifier;
        const damage_definition definition = of_type(_damage_kinetic);
        damage_data data = blow(r.damage);
        accelerate_monster(&definition, &data, victim);
        ASSERT_NE(unit(victim), nullptr);
        EXPECT_EQ((unit(victim)->extra_flags & _monster_is_berserk_extra_flag) != 0, r.berserk);
        // Going berserk gives the unit a new identifier, so references by the old one no longer
        // find it; a unit that stays calm keeps its own.
        EXPECT_EQ(unit(victim)->identifier != old_identifier, r.berserk);
    }
}

TEST_F(monster_damage_test, confusion_drops_the_target_for_a_time_from_the_mana_spent_or_else_the_damage_done)
{
    struct row {
        int32_t version;
        short_fixed mana_used;
        int16_t timer; // hit for 64
    };
    // Without mana the timer comes from the damage: 64 x 30 >> 8 = 7. Mana takes precedence when
    // present: 256 x 30 >> 8 = 30, and a fifth of that is 6. In the 130 row the unit is still
    // confused, but its timer stays 0.
    const row rows[] = {{GAMEPLAY_VERSION_180, 0, 64 * 30 >> 8}, {GAMEPLAY_VERSION_180, 256, (256 * 30 >> 8) / 5},
        {GAMEPLAY_VERSION_130, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " mana " << r.mana_used);
        start_two_sides(plain_kind(), r.version);
        unit(victim)->target_monster_index = aggressor;
        // Both flags are set beforehand so that the check at the end proves they were cleared
        // along with the target index.
        unit(victim)->flags |= _monster_has_valid_target_index_flag | _monster_has_valid_target_flag;
        const damage_definition definition = of_type(_damage_kinetic, _damage_can_cause_confusion_flag);
        damage_data data = blow(64);
        data.mana_used = r.mana_used;
        accelerate_monster(&definition, &data, victim);
        const monster_data *confused = unit(victim);
        ASSERT_NE(confused, nullptr);
        EXPECT_TRUE(confused->extra_flags & _monster_is_confused_extra_flag);
        EXPECT_TRUE(confused->extra_flags & _monster_does_not_autotarget_extra_flag);
        EXPECT_EQ(confused->confusion_timer, r.timer);
        EXPECT_EQ(confused->target_monster_index, NONE);
        EXPECT_FALSE(confused->flags & (_monster_has_valid_target_index_flag | _monster_has_valid_target_flag));
    }
}

TEST_F(monster_damage_test, stoning_takes_a_unit_that_is_not_stoned_and_reports_no_impact_effect)
{
    start_two_sides();
    const damage_definition stoning = of_type(_damage_stoning);
    damage_data data = blow(0);
    accelerate_monster(&stoning, &data, victim);
    EXPECT_EQ(unit(victim)->action, _monster_action_stoned);
    // The hit starts the change to stone; the action is already stoned while the permutation still
    // shows the transition.
    EXPECT_EQ(unit(victim)->action_permutation, _monster_action_permutation_turning_to_stone);
    EXPECT_TRUE(data.flags & _detonation_projectile_group_handled_by_obstacle_flag);
    EXPECT_EQ(data.detonation_projectile_group_type, NONE);

    // Already stoned: the record is left as it was.
    damage_data again = blow(0);
    // A value other than NONE, so a reset of the field would show. No tick has passed and the unit
    // is still turning to stone, so the action alone is enough to count as stoned.
    again.detonation_projectile_group_type = 7;
    accelerate_monster(&stoning, &again, victim);
    EXPECT_FALSE(again.flags & _detonation_projectile_group_handled_by_obstacle_flag);
    EXPECT_EQ(again.detonation_projectile_group_type, 7);
}

} // namespace
} // namespace vesk
