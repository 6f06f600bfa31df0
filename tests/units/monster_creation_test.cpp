// monster_creation_test.cpp: units placed from markers and at locations, in their draw order; deaths that let
// go of the dying unit, respawn or forget it; a beaten team's units disintegrated; what the dying drop.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/collection_references.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_damage.h"
#include "units/monster_entrances.h"
#include "world/mesh.h"

namespace vesk {
namespace {

// The z of 0 is a plain coordinate, not ground level. Tests that depend on height ask ground_at
// for the land height at this x and y and build their z from that.
constexpr world_point3d HERE = {4096, 4096, 0};
constexpr tag PROMOTING = make_tag("tprm");
constexpr tag AMMUNITION = make_tag("tamo");
constexpr tag EXPLOSIVE = make_tag("texp");
constexpr tag CARRIED = make_tag("tcar");
constexpr tag ARTIFACT = make_tag("tart");

// Shared ground for the tests below. A test starts a fresh set of units, adjusts the game or the
// markers, calls place with a marker number, then reads unit, body_of and marker to see the
// outcome. Tables of rows call start_units or start_two_sides again inside the loop, so one row's
// changes do not reach the next; the fall test is the exception and counts differences instead.
class monster_creation_test : public test::units_fixture {
protected:
    // Two teams of kind 0, a marker of each at HERE and beside it.
    ::testing::AssertionResult start_two_sides(int32_t version, monster_definition kind = plain_kind(),
        uint32_t marker_flags = 0, std::vector<content_tag> extra = {})
    {
        // The fourth argument of unit_marker picks the entry in the list of sides, so marker 0
        // belongs to player 0 and markers 1 and 2 to player 1. marker_flags reach marker 0 alone.
        // The second enemy marker gives a hunter another target once the first one dies.
        return start_units(version, {kind}, {{0, 0}, {0, 1}},
            {test::unit_marker(HERE.x, HERE.y, 0, 0, marker_flags), test::unit_marker(HERE.x + 1024, HERE.y, 0, 1),
                test::unit_marker(HERE.x + 2048, HERE.y, 0, 1)},
            std::move(extra));
    }
    static damage_data damage_at(int16_t monster_index)
    {
        // Zeroing is not enough here: 0 is a real unit slot, so the owner fields must be set to
        // NONE or the damage would name whatever sits in slot 0 as its cause. The epicenter is
        // read from the victim's body, so the unit must still be alive when this is called.
        damage_data damage = {};
        damage.owner_unit_index = NONE;
        damage.owner_monster_index = NONE;
        damage.owner_monster_identifier = NONE;
        damage.detonation_projectile_group_type = NONE;
        damage.epicenter = body_of(monster_index)->location.position;
        damage.velocity = 40;
        return damage;
    }
    // Goes straight to kill_monster and so does not depend on vitality or on how much a blow would
    // hurt. The damage record is a local that lasts just for the call.
    static void kill(int16_t monster_index, int16_t death_type = _monster_death_soft)
    {
        damage_data damage = damage_at(monster_index);
        kill_monster(monster_index, nullptr, &damage, death_type);
    }
    static world_location3d location_at(world_distance z)
    {
        world_location3d location = {};
        location.position = {HERE.x, HERE.y, z};
        return location;
    }
    // The z of the point is ignored; the result is the height of the land under its x and y.
    static world_distance ground_at(const world_point3d &point)
    {
        world_point2d p = {point.x, point.y};
        return get_mesh_height(&p, _land_height);
    }
};

// Idle rate: one draw of the idle switch (set_monster_action), between the name and the hand.
TEST_F(monster_creation_test, a_marker_unit_draws_colour_scale_vitality_ammunition_speed_name_idle_and_hand_in_order)
{
    monster_definition kind = plain_kind();
    // A range is applied to a 16-bit draw as (delta x draw) >> 16, which gives 0 to delta - 1.
    // With a lower bound of 2 and a delta of 10 the unit starts with 2 to 11 rounds; a draw of
    // 32768 gives 2 + 5 = 7.
    kind.initial_ammunition_lower_bound = 2;
    kind.initial_ammunition_delta = 10;
    kind.base_movement_speed = 100; // a spread of (100 x 7) >> 8 = 2 either side
    object_definition body = plain_body();
    // The base vitality of 256 comes from plain_body, so this delta gives 256 to 767. The scale
    // below runs from 200 to 299. Wide ranges make a draw used in the wrong place likely to show.
    body.maximum_vitality_delta = 512;
    body.scale_lower_bound = 200;
    body.scale_delta = 100;
    ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {kind}, {{0, 0}, {0, 1}},
        {test::unit_marker(HERE.x, HERE.y), test::unit_marker(HERE.x + 1024, HERE.y)}, {}, body));
    // The seed has to be taken after start_units and before place, because the predicted draws
    // must begin exactly where the placement begins drawing.
    uint32_t seed = get_random_seed();
    const std::vector<uint16_t> r = test::upcoming_draws(seed, 8);
    int16_t first = place(0);
    ASSERT_NE(first, NONE);
    // The count matters as much as the values: one draw more or fewer would shift the random
    // sequence for whatever draws next. The colour draw r[0] and the idle draw r[6] are covered by
    // this count and by their place in the order, as their results are not compared.
    EXPECT_EQ(test::draws_between(seed, get_random_seed()), 8);
    const monster_data *unit_record = unit(first);
    const object_data *object = body_of(first);
    EXPECT_EQ(object->scale, 200 + ((100 * r[1]) >> 16));
    EXPECT_EQ(object->maximum_vitality, 256 + ((512 * r[2]) >> 16));
    EXPECT_EQ(unit_record->ammunition_count, 2 + ((10 * r[3]) >> 16));
    // The spread of 2 either side of 100 starts at 98 and is 4 wide, so the speed is 98 to 101 and
    // the upper end, 102, is not reached.
    EXPECT_EQ(unit_record->base_movement_speed, 98 + ((4 * r[4]) >> 16));
    // The top bit is dropped so that the start fits a signed 16-bit counter, and the low seven
    // bits pick the name. A draw of 0x81FF gives a counter of 0x01FF and name 127; the next unit,
    // at 0x0200, wraps to name 0.
    const int16_t counter = int16_t(r[5] & 0x7FFF);
    EXPECT_EQ(unit_record->original_name_string_index, counter & 0x7F);
    // The comparison is strict, so a fraction of 0 would mirror nobody.
    EXPECT_EQ(bool(object->flags & _object_is_horizontally_mirrored_flag), r[7] < kind.left_handed_fraction);
    EXPECT_EQ(unit_record->orig_base_movement_speed, unit_record->base_movement_speed);
    // The unit carries its marker's identifier, and the marker its unit.
    EXPECT_EQ(unit_record->identifier, marker(0)->identifier);
    // Marker and unit point at each other by slot and by identifier. Deaths and respawns in the
    // later tests rely on this link, so both directions are checked.
    EXPECT_EQ(marker(0)->data_index, first);
    EXPECT_EQ(marker(0)->data_identifier, unit_record->identifier);
    EXPECT_EQ(unit_record->marker_index, 0);
    EXPECT_EQ(get_marker_palette_entry(_marker_monster, 0)->count, 1);
    EXPECT_EQ(get_unit_statistics(unit_record->unit_type)->current_count, 1);

    // The next unit of the kind takes the next name without drawing a start.
    seed = get_random_seed();
    // One draw fewer than the first placement: the kind already has its name counter.
    int16_t second = place(1);
    ASSERT_NE(second, NONE);
    EXPECT_EQ(test::draws_between(seed, get_random_seed()), 7);
    EXPECT_EQ(unit(second)->original_name_string_index, (counter + 1) & 0x7F);
    // The counter is stored unmasked and has moved on once for either unit. The seven-bit mask is
    // applied when a name is taken, not to the stored value.
    EXPECT_EQ(get_monster_definition(kind_type(0))->next_name_string_index, counter + 2);
}

TEST_F(monster_creation_test, a_marker_places_its_unit_by_visibility_veterans_and_difficulty)
{
    // The palette constants are bit numbers, not masks, so they are shifted before they go into
    // palette_flags. The marker flags in the rows are masks already.
    constexpr uint16_t MAY = 1u << _marker_palette_may_use_veterans_bit;
    constexpr uint16_t MUST = 1u << _marker_palette_must_use_veterans_bit;
    struct row {
        const char *what;
        uint32_t marker_flags;
        uint16_t palette_flags;
        int16_t minimum_difficulty;
        bool placed;
    };
    // The difficulty rows sit on either side of the limit: a minimum equal to the current level
    // still places the unit, one above it does not. An invisible marker normally places nothing;
    // with the must-use flag it depends on a veteran being found, and none has been given here.
    // The veteran test further down covers the case where one is found.
    const row rows[] = {
        {"plain", 0, 0, 0, true},
        {"difficulty 3 at 2", 0, 0, 3, false},
        {"difficulty 2 at 2", 0, 0, 2, true},
        {"invisible", _marker_is_invisible_flag, 0, 0, false},
        {"invisible, must use veterans, none", _marker_is_invisible_flag, MUST, 0, false},
        {"may use veterans, none", 0, MAY, 0, true},
        {"visible, must use veterans: none looked up", 0, MUST, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0, r.palette_flags}, {0, 1}},
            {test::unit_marker(HERE.x, HERE.y, 0, 0, r.marker_flags)}));
        // Difficulty and the marker's minimum are set on the started game, before place reads
        // them.
        game_.difficulty_level = _difficulty_normal;
        marker(0)->minimum_difficulty_level = r.minimum_difficulty;
        int16_t placed = place(0);
        EXPECT_EQ(placed != NONE, r.placed);
        // Holds for refusals too: place returns NONE and the marker's data_index is NONE as well,
        // so a refused marker does not claim a unit.
        EXPECT_EQ(marker(0)->data_index, placed);
        EXPECT_EQ(live_units(), r.placed ? 1 : 0);
    }
}

// The one veteran the lookup finds: a unit of kind 1 whose monster is kind 0's, so a kind-0 marker finds it.
monster_initializer kind_1_veteran()
{
    monster_initializer veteran = {};
    veteran.owner_player_identifier = 1; // player 0's
    veteran.unit_tag = test::unit_kind_tag(1);
    veteran.monster_tag = test::unit_kind_monster_tag(0);
    // Experience and battles differ from each other, and neither is 0, so swapped or forgotten
    // fields would show up in the test that reads them.
    veteran.experience = 3;
    veteran.battles_survived = 2;
    veteran.color_table_permutation = 7; // the reference has one permutation
    veteran.original_name_string_index = 5;
    memcpy(veteran.name, "Brannoc Longbowman", sizeof(veteran.name)); // a full field, unterminated
    return veteran;
}

TEST_F(monster_creation_test, a_veteran_keeps_its_own_kind_experience_battles_and_name_and_a_foreign_colour_takes_0)
{
    constexpr uint16_t MUST = 1u << _marker_palette_must_use_veterans_bit;
    // The marker is invisible and must use veterans, so a unit can appear here only because the
    // lookup succeeded. The second kind has to be started as well, since the veteran is placed as
    // kind 1.
    ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind(), plain_kind()}, {{0, 0, MUST}, {0, 1}},
        {test::unit_marker(HERE.x, HERE.y, 0, 0, _marker_is_invisible_flag)}));
    // The option and the veteran list must both be in place before place runs, as the lookup
    // happens inside it.
    game_.option_flags |= _game_option_allow_veterans_flag;
    ASSERT_TRUE(give_veterans({kind_1_veteran()}));
    int16_t placed = place(0);
    ASSERT_NE(placed, NONE);
    EXPECT_TRUE(veteran(0).flags & _monster_initializer_used_flag);
    const monster_data *u = unit(placed);
    // The unit tag decides what is placed: the marker asks for kind 0, yet the result is kind 1,
    // taken from player 0's own copy of that unit.
    EXPECT_EQ(get_unit_definition(u->unit_type)->parent_unit_tag, test::unit_kind_tag(1));
    EXPECT_EQ(get_unit_definition(u->unit_type)->player_index, 0);
    EXPECT_EQ(u->type, kind_type(1));
    EXPECT_EQ(u->experience, 3);
    EXPECT_EQ(u->battles_survived, 2);
    EXPECT_EQ(u->original_name_string_index, 5);
    // The stored name fills its field with 18 characters and no terminator. The unit's name gives
    // up the last character to end the string, so Longbowman becomes Longbowma.
    EXPECT_STREQ(u->name, "Brannoc Longbowma");
    // The expected colour is looked up through the unit's own collection reference. Permutation 7
    // is out of range for a reference with one, and the unit gets table 0 of that reference.
    const collection_reference *colours = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, u->collection_reference_index));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(body_of(placed)->color_table_index, colours->color_table_indexes[0]);
}

TEST_F(monster_creation_test, a_veteran_found_for_a_unit_not_placed_is_given_back_from_1721)
{
    constexpr uint16_t MAY = 1u << _marker_palette_may_use_veterans_bit;
    // The pair straddles the change: the named version is the last with the old behaviour, and one
    // more is the first with the new. The cast gives both list entries one type, which a braced
    // list in a range-for needs.
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_172), GAMEPLAY_VERSION_172 + 1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_units(version, {plain_kind(), plain_kind()}, {{0, 0, MAY}, {0, 1}},
            {test::unit_marker(HERE.x, HERE.y)}));
        // The highest difficulty as a minimum makes the placement fail after the veteran has been
        // looked up, which is the situation under test.
        marker(0)->minimum_difficulty_level = _difficulty_total_carnage;
        game_.option_flags |= _game_option_allow_veterans_flag;
        ASSERT_TRUE(give_veterans({kind_1_veteran()}));
        EXPECT_EQ(place(0), NONE);
        // Up to 1720 the veteran stays marked as used although no unit appeared; from 1721 the
        // mark is gone and the veteran can be picked again.
        EXPECT_EQ(bool(veteran(0).flags & _monster_initializer_used_flag), version <= GAMEPLAY_VERSION_172);
    }
}

TEST_F(monster_creation_test, a_flying_kinds_low_marker_is_raised_by_1536_to_3583_at_1500_and_2048_otherwise)
{
    monster_definition kind = plain_kind();
    kind.flags = _monster_raise_to_flying_height_flag;
    struct row {
        int32_t version;
        world_distance above_ground;
        bool drawn; // the raise takes a draw before the unit's own
    };
    // The limit is inclusive: 512 above ground still counts as low, 513 does not and is left where
    // it is. The third row has the same low marker as the first but the next version, so it shows
    // the fixed height without a draw.
    for (const row &r : {row{GAMEPLAY_VERSION_150, 0, true}, row{GAMEPLAY_VERSION_150, 512, true},
             row{GAMEPLAY_VERSION_151, 0, false}, row{GAMEPLAY_VERSION_150, 513, false}}) {
        SCOPED_TRACE(testing::Message() << r.version << " " << r.above_ground);
        ASSERT_TRUE(start_two_sides(r.version, kind));
        const world_distance ground = ground_at(marker(0)->location.position);
        marker(0)->location.position.z = ground + r.above_ground;
        // Read before place, because the raise takes the very first draw of the placement.
        const uint16_t draw = test::upcoming_draws(get_random_seed(), 1)[0];
        int16_t placed = place(0);
        ASSERT_NE(placed, NONE);
        // The raise sets a height above the ground and does not add to the marker's own, so a
        // marker 512 up is not lifted 512 further. The draw shifted by 5 is 0 to 2047, giving 1536
        // to 3583.
        world_distance expected = r.above_ground > 512 ? ground + r.above_ground
            : r.drawn                                  ? ground + 1536 + (draw >> 5)
                                                       : ground + 2048;
        // The marker itself is moved along with the unit, so its old low position is lost.
        EXPECT_EQ(marker(0)->location.position.z, expected);
        EXPECT_EQ(body_of(placed)->location.position.z, expected);
    }
}

TEST_F(monster_creation_test, the_unit_in_slot_0_is_given_its_map_action_only_after_1720)
{
    monster_definition kind = plain_kind();
    kind.map_action_tag = make_tag("bear");
    struct row {
        int32_t version;
        std::vector<int16_t> asked;
    };
    // The expected lists hold unit slots in the order the requests came. At 1720 the unit in slot
    // 0 is missing from the list while the one in slot 1 is there.
    for (const row &r : {row{GAMEPLAY_VERSION_172, {1}}, row{GAMEPLAY_VERSION_172 + 1, {0, 1}}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_two_sides(r.version, kind));
        // The slot numbers are asserted, not just that the units exist, because the case is about
        // slot 0.
        ASSERT_EQ(place(0), 0);
        ASSERT_EQ(place(1), 1);
        const int16_t *asked = nullptr;
        int32_t count = get_recorded_map_action_requests(&asked);
        // The whole list is compared, so a doubled or stray request fails too.
        EXPECT_EQ(std::vector<int16_t>(asked, asked + count), r.asked);
        // The action is asked for but not attached: the unit's index stays NONE in both versions.
        EXPECT_EQ(unit(0)->map_action_index, NONE);
    }
    // A kind without a map action asks for none.
    ASSERT_TRUE(start_two_sides(GAMEPLAY_VERSION_180));
    // One placement is enough here, because at this version even slot 0 would be asked for. An
    // empty list can therefore only come from the kind having no action.
    ASSERT_NE(place(1), NONE);
    const int16_t *asked = nullptr;
    EXPECT_EQ(get_recorded_map_action_requests(&asked), 0);
}

// The fall is measured in the unit's own height, which its first (idle) shape gives it.
TEST_F(monster_creation_test, a_unit_made_at_a_location_falls_from_twice_its_height_and_dies_credited_to_nobody_from_3)
{
    monster_definition kind = plain_kind();
    kind.sequence_indexes[_monster_sequence_idle] = 0;
    ASSERT_TRUE(start_two_sides(GAMEPLAY_VERSION_180, kind));
    world_location3d ground = location_at(ground_at(HERE));
    // Made on the ground first, just to learn the height of the unit's body. It stays alive
    // through the rows below, which is why they compare unit counts before and after.
    int16_t reference = new_monster_at_location(test::unit_kind_tag(0), &ground, 1, 0, 0);
    ASSERT_NE(reference, NONE);
    const world_distance height = body_of(reference)->height1;
    // With a height of 0, two and three times the height would be the same place and the rows
    // would prove nothing.
    ASSERT_GT(height, 0);
    struct row {
        const char *what;
        world_distance above_ground;
        bool lives;
    };
    // Exactly twice the height is still survived, so the limit belongs to the living side.
    const row rows[] = {{"on the ground", 0, true}, {"twice its height", 2 * height, true},
        {"three times its height", 3 * height, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const damage_statistics_call *calls = nullptr;
        // The recording runs on from row to row, so the test compares counts. The pointer is
        // fetched again after the unit is made, as the earlier one may no longer cover the new
        // entry.
        const int32_t calls_before = get_recorded_damage_statistics(&calls);
        const int32_t units_before = live_units();
        world_location3d location = location_at(ground.position.z + r.above_ground);
        int16_t made = new_monster_at_location(test::unit_kind_tag(0), &location, 1, 0, 0);
        EXPECT_EQ(made != NONE, r.lives);
        EXPECT_EQ(live_units(), units_before + (r.lives ? 1 : 0));
        const int32_t calls_after = get_recorded_damage_statistics(&calls);
        if (r.lives) {
            // A survivor does not hang in the air: it ends on the ground with no height left over
            // the mesh, whatever height it was made at.
            EXPECT_EQ(body_of(made)->location.position.z, ground.position.z);
            EXPECT_EQ(unit(made)->height_over_mesh, 0);
            EXPECT_EQ(unit(made)->marker_index, NONE);
            EXPECT_EQ(calls_after, calls_before);
        } else {
            // A fatal fall returns NONE, yet leaves one entry in the damage statistics. Its
            // aggressor is NONE, so no unit type is credited with the death.
            ASSERT_EQ(calls_after, calls_before + 1);
            const damage_statistics_call &call = calls[calls_after - 1];
            EXPECT_EQ(call.aggressor_unit_type, NONE);
            EXPECT_EQ(call.damage, 256);
            EXPECT_TRUE(call.died);
            EXPECT_FALSE(call.netgame_target);
        }
    }
}

TEST_F(monster_creation_test, the_flags_given_to_a_unit_made_at_a_location_count_from_1696)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_170_BETA2), GAMEPLAY_VERSION_170_BETA2 + 1}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_two_sides(version));
        world_location3d location = location_at(ground_at(HERE));
        // The last two arguments are the flags and the extra flags. They go into separate fields,
        // and 1695 ignores both.
        int16_t made = new_monster_at_location(test::unit_kind_tag(0), &location, 1,
            _monster_ignores_user_commands_flag, _monster_is_ambient_life_extra_flag);
        ASSERT_NE(made, NONE);
        const bool given = version > GAMEPLAY_VERSION_170_BETA2;
        EXPECT_EQ(bool(unit(made)->flags & _monster_ignores_user_commands_flag), given);
        EXPECT_EQ(bool(unit(made)->extra_flags & _monster_is_ambient_life_extra_flag), given);
        EXPECT_EQ(unit(made)->owner_player_index, 1);
        // No team is passed in; it follows from the player.
        EXPECT_EQ(unit(made)->owner_team_index, get_player_data(1)->team_index);
    }
    // A player without a copy of the unit gets none.
    world_location3d location = location_at(0);
    // The tag matches no unit that was started, and the answer is NONE.
    EXPECT_EQ(new_monster_at_location(make_tag("gone"), &location, 1, 0, 0), NONE);
}

TEST_F(monster_creation_test, a_promoted_projectile_becomes_a_unit_of_its_owner_from_1601_with_its_origin_flags)
{
    projectile_definition promoting = plain();
    promoting.flags = _projectile_definition_detonates_immediately_flag;
    // The largest 16-bit value, so that the promotion is as likely as the fraction allows.
    promoting.promotion_on_detonation_fraction = 65535;
    promoting.promotion_unit_tag = test::unit_kind_tag(0);
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_160), GAMEPLAY_VERSION_160 + 1}) {
        SCOPED_TRACE(version);
        // The single marker uses the second side, which makes the thrower player 1's and not the
        // player at index 0. The uncontrollable bit of that side gives the thrower the flag that
        // the promoted unit is expected to carry over.
        ASSERT_TRUE(
            start_units(version, {plain_kind()}, {{0, 0}, {0, 1, uint16_t(1u << _marker_palette_uncontrollable_bit)}},
                {test::unit_marker(HERE.x + 1024, HERE.y, 0, 1)},
                {make_projectile_tag(PROMOTING, "promoting", promoting)}));
        int16_t thrower = place(0);
        ASSERT_NE(thrower, NONE);
        ASSERT_TRUE(unit(thrower)->flags & _monster_ignores_user_commands_flag);
        // The this-> is needed: the new variable has the same name as the method, and inside its
        // own initializer the bare name would mean the variable.
        new_projectile_data request = this->request(type_of(PROMOTING), HERE);
        request.owner_monster_index = thrower;
        new_projectile(&request);
        const bool made = version > GAMEPLAY_VERSION_160;
        ASSERT_EQ(live_units(), made ? 2 : 1);
        // The projectile detonates within new_projectile, so it is already gone without any time
        // passing, in both versions.
        EXPECT_EQ(get_projectile_count(), 0);
        if (!made) continue;
        // new_projectile is not asked for the new unit's slot, so the slots are searched. Freed or
        // unused slots give null and are skipped, as is the thrower.
        for (int16_t i = 0; i < monster_data_globals.count; ++i) {
            if (i == thrower || !unit(i)) continue;
            EXPECT_EQ(unit(i)->owner_player_index, 1);
            EXPECT_EQ(unit(i)->marker_index, NONE);
            EXPECT_TRUE(unit(i)->flags & _monster_ignores_user_commands_flag);
            // The thrower is not ambient life, so the new unit must not be either.
            EXPECT_FALSE(unit(i)->extra_flags & _monster_is_ambient_life_extra_flag);
        }
    }
}

// Going idle is the idle switch's (set_monster_action); the rest is the died procedure's own.
TEST_F(monster_creation_test, a_dying_target_is_let_go_by_version_and_by_units_off_the_map)
{
    struct row {
        const char *what;
        int32_t version;
        bool off_the_map;
        bool forgets_target, forgets_deferred;
    };
    const row rows[] = {
        {"1300: the deferred target stays", GAMEPLAY_VERSION_130, false, true, false},
        {"1301", GAMEPLAY_VERSION_130 + 1, false, true, true},
        {"off the map at 1700: all kept", GAMEPLAY_VERSION_170, true, false, false},
        {"off the map at 1701", GAMEPLAY_VERSION_170 + 1, true, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_two_sides(r.version));
        int16_t hunter = place(0), prey = place(1);
        ASSERT_NE(hunter, NONE);
        ASSERT_NE(prey, NONE);
        monster_data *h = unit(hunter);
        // All three references point at the same prey, so the rows can tell which of them a
        // version clears.
        h->target_monster_index = h->aggressor_monster_index = h->deferred_target_index = prey;
        h->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_responding_to_target_command_flag | _monster_has_final_desired_yaw_flag;
        // Set to moving so that a change to idle is visible afterwards.
        h->action = _monster_action_moving;
        if (r.off_the_map) h->flags |= _monster_has_left_the_mesh_flag;
        kill(prey);
        ASSERT_EQ(live_units(), 1);
        // The record is fetched again by its slot after the kill; the hunter is still alive, so
        // the slot is still its own.
        h = unit(hunter);
        EXPECT_EQ(h->target_monster_index, r.forgets_target ? int16_t(NONE) : prey);
        EXPECT_EQ(h->aggressor_monster_index, r.forgets_target ? int16_t(NONE) : prey);
        EXPECT_EQ(h->deferred_target_index, r.forgets_deferred ? int16_t(NONE) : prey);
        EXPECT_EQ(bool(h->flags & _monster_has_valid_target_index_flag), !r.forgets_target);
        EXPECT_EQ(bool(h->flags & _monster_has_valid_target_flag), !r.forgets_target);
        // For hunters off the map the test stops at the targets and their flags. What happens to
        // their orders, yaw and action is checked for units on the map only.
        if (!r.off_the_map) {
            EXPECT_TRUE(h->flags & _monster_attack_was_aborted_flag);
            EXPECT_FALSE(h->flags & (_monster_responding_to_target_command_flag | _monster_has_final_desired_yaw_flag));
            EXPECT_EQ(h->action, _monster_action_idle);
        }
    }
}

TEST_F(monster_creation_test, a_deferred_enemy_becomes_the_new_target_from_1711)
{
    struct row {
        int32_t version;
        bool takes_deferred;
    };
    for (const row &r : {row{GAMEPLAY_VERSION_171, false}, row{GAMEPLAY_VERSION_171 + 1, true}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_two_sides(r.version));
        int16_t hunter = place(0), prey = place(1), next = place(2);
        ASSERT_NE(next, NONE);
        monster_data *h = unit(hunter);
        h->target_monster_index = prey;
        h->deferred_target_index = next;
        h->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        h->action = _monster_action_moving;
        // A leftover path tells the two ways of retargeting apart: a direct takeover throws the
        // waypoints away and asks for a new path, the ordinary choice keeps them.
        h->waypoint_count = 2;
        kill(prey);
        h = unit(hunter);
        // Cleared in both versions, since the enemy held back has now become the target itself.
        EXPECT_EQ(h->deferred_target_index, NONE);
        if (r.takes_deferred) {
            EXPECT_EQ(h->target_monster_index, next);
            EXPECT_TRUE(h->flags & _monster_has_valid_target_index_flag);
            EXPECT_TRUE(h->flags & _monster_needs_new_path_flag);
            EXPECT_EQ(h->waypoint_count, 0);
        } else {
            // The target choice takes it as any proposal: not as an order, and the walk's waypoints stay.
            EXPECT_EQ(h->target_monster_index, next);
            EXPECT_FALSE(h->flags & _monster_responding_to_target_command_flag);
            EXPECT_EQ(h->action, _monster_action_moving);
            EXPECT_EQ(h->waypoint_count, 2);
        }
    }
}

TEST_F(monster_creation_test, a_death_without_damage_logs_it_and_still_frees_the_unit)
{
    ASSERT_TRUE(start_two_sides(GAMEPLAY_VERSION_180));
    int16_t victim = place(0);
    ASSERT_NE(victim, NONE);
    // The capture must exist before the kill to catch its message. The failed assertion is logged
    // and the call goes on, which is why the unit can still be freed.
    test::log_capture log;
    kill_monster(victim, nullptr, nullptr, _monster_death_hard);
    EXPECT_TRUE(log.contains("assert: damage_data")) << log.text();
    EXPECT_EQ(live_units(), 0);
    // Disintegration needs none.
    int16_t other = place(1);
    ASSERT_NE(other, NONE);
    // A second capture is needed because the first already contains the message and would make the
    // check below meaningless.
    test::log_capture quiet;
    kill_monster(other, nullptr, nullptr, _monster_death_disintegration);
    EXPECT_FALSE(quiet.contains("damage_data"));
    EXPECT_EQ(live_units(), 0);
}

TEST_F(monster_creation_test, a_respawning_marker_places_a_new_unit_and_a_manual_one_forgets_its_unit)
{
    struct row {
        const char *what;
        int32_t version;
        uint32_t marker_flags;
        bool respawned;
        int16_t marker_player; // after the death
    };
    // Rows two to four turn on both the version and the flags. The manual flag wins over the
    // respawn flag: no unit comes back by itself, and the marker lets go of the dead one. From
    // 1721 it also notes player 0, the dead unit's owner, where 1720 leaves NONE.
    const row rows[] = {
        {"respawns, 1695: not for units", GAMEPLAY_VERSION_170_BETA2, _marker_respawns_flag, false, NONE},
        {"respawns, 1696", GAMEPLAY_VERSION_170_BETA2 + 1, _marker_respawns_flag, true, NONE},
        {"manual, 1720", GAMEPLAY_VERSION_172, _marker_respawns_flag | _marker_manual_respawn_flag, false, NONE},
        {"manual, 1721: takes the owner", GAMEPLAY_VERSION_172 + 1, _marker_respawns_flag | _marker_manual_respawn_flag,
            false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_two_sides(r.version, plain_kind(), r.marker_flags));
        int16_t first = place(0);
        ASSERT_NE(first, NONE);
        kill(first);
        EXPECT_EQ(live_units(), r.respawned ? 1 : 0);
        EXPECT_EQ(marker(0)->player_index, r.marker_player);
        if (r.respawned) {
            // The successor is found through the marker, because the slot it takes need not be the
            // first unit's.
            const monster_data *successor = unit(marker(0)->data_index);
            ASSERT_NE(successor, nullptr);
            EXPECT_EQ(successor->identifier, marker(0)->identifier);
            EXPECT_TRUE(successor->flags & _monster_needs_to_stop_flag);
            EXPECT_EQ(successor->owner_player_index, 0);
        } else if (r.marker_flags & _marker_manual_respawn_flag) {
            EXPECT_EQ(marker(0)->data_index, NONE);
        }
    }
}

TEST_F(monster_creation_test, in_deathmatch_a_dead_unit_comes_back_for_its_last_owner_and_ambient_life_by_its_marker)
{
    constexpr uint16_t AMBIENT = 1u << _marker_palette_ambient_life_bit;
    struct row {
        const char *what;
        int32_t version;
        uint16_t palette_flags;
        uint32_t marker_flags;
        bool respawned;
    };
    // The soldiers' markers have no respawn flag, so their return comes from deathmatch itself.
    // Ambient life gets no such help and needs the flag on its marker.
    const row rows[] = {
        {"a soldier, by its marker", GAMEPLAY_VERSION_180, 0, 0, true},
        {"a soldier up to 1700, by the marker that holds its slot", GAMEPLAY_VERSION_170, 0, 0, true},
        {"ambient life without respawning", GAMEPLAY_VERSION_180, AMBIENT, 0, false},
        {"ambient life that respawns", GAMEPLAY_VERSION_180, AMBIENT, _marker_respawns_flag, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_units(r.version, {plain_kind()}, {{0, 0, r.palette_flags}, {0, 1}},
            {test::unit_marker(HERE.x, HERE.y, 0, 0, r.marker_flags)}));
        game_.option_flags |= _game_option_deathmatch_flag;
        int16_t first = place(0);
        ASSERT_NE(first, NONE);
        // The soldier changed hands before it died.
        if (!(r.palette_flags & AMBIENT)) detach_monster(first, 1, true);
        // Saved before the kill, because the unit's record is freed by it.
        const int16_t owner = unit(first)->owner_player_index;
        EXPECT_EQ(owner, r.palette_flags & AMBIENT ? 0 : 1);
        kill(first);
        ASSERT_EQ(live_units(), r.respawned ? 1 : 0);
        if (!r.respawned) continue;
        const monster_data *successor = unit(marker(0)->data_index);
        ASSERT_NE(successor, nullptr);
        EXPECT_EQ(successor->owner_player_index, owner);
        EXPECT_EQ(successor->identifier, marker(0)->identifier);
        // It comes back by teleport: away until the fade of its entrance ends.
        constexpr uint32_t entering = _monster_has_left_the_mesh_flag | _monster_is_teleporting_in_flag;
        // Compared with the whole mask, since a plain test for non-zero would pass with just one
        // of the two flags set.
        EXPECT_EQ(successor->flags & entering, entering);
    }
}

TEST_F(monster_creation_test,
    eliminating_a_team_disintegrates_its_marker_units_but_spares_ambient_life_and_promoted_ones)
{
    ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind()},
        {{0, 0}, {0, 1}, {0, NONE, uint16_t(1u << _marker_palette_ambient_life_bit)}},
        {test::unit_marker(HERE.x, HERE.y, 0, 0), test::unit_marker(HERE.x + 1024, HERE.y, 0, 2),
            test::unit_marker(HERE.x + 2048, HERE.y, 0, 1)}));
    int16_t soldier = place(0), animal = place(1), enemy = place(2);
    ASSERT_NE(soldier, NONE);
    ASSERT_NE(animal, NONE);
    ASSERT_NE(enemy, NONE);
    // The animal's side names no player, yet it shares the soldier's team. Without that it would
    // survive simply for not being on the beaten team, and its sparing would prove nothing.
    ASSERT_EQ(unit(animal)->owner_team_index, unit(soldier)->owner_team_index);
    world_location3d location = location_at(ground_at(HERE));
    // Stands for a promoted unit: it belongs to player 0 and so to the beaten team, but no marker
    // placed it.
    int16_t promoted = new_monster_at_location(test::unit_kind_tag(0), &location, 0, 0, 0);
    ASSERT_NE(promoted, NONE);
    eliminate_units_of_losing_team(unit(soldier)->owner_team_index);
    EXPECT_EQ(unit(soldier), nullptr);
    EXPECT_NE(unit(animal), nullptr);
    EXPECT_NE(unit(promoted), nullptr);
    EXPECT_NE(unit(enemy), nullptr);
    // The marker drops both halves of its link, slot and identifier, so it cannot point at a later
    // unit that reuses the slot.
    EXPECT_EQ(marker(0)->data_index, NONE);
    EXPECT_EQ(marker(0)->data_identifier, NONE);
    EXPECT_EQ(marker(1)->data_index, animal);
}

// Adds three projectiles and an artifact to the two sides, and a projectile group centred on a
// unit, so that the drop functions can be called directly as well as through a death.
class monster_drops_test : public monster_creation_test {
protected:
    ::testing::AssertionResult start_drops(int32_t version, monster_definition kind = plain_kind())
    {
        projectile_definition ammunition = plain();
        projectile_definition explosive = plain();
        explosive.projectile_class = _projectile_class_explosive_object;
        projectile_definition carried = plain();
        // The carried projectile is the item form of the artifact: the tag ties them together, and
        // the artifact in turn names AMMUNITION as what its charges become.
        carried.artifact_tag = ARTIFACT;
        artifact_definition artifact = *get_default_artifact_definition();
        artifact.flags = _artifact_projectile_pickup_adds_charges_flag | _artifact_charges_drop_as_ammo_flag;
        artifact.projectile_tags[0] = AMMUNITION;
        artifact.override_attack = *get_default_monster_attack_definition();
        artifact.collection_tag = DEMO_UNIT_COLLECTION_TAG;
        artifact.sequence_indexes[_artifact_sequence_inventory] = NONE;
        artifact.monster_restriction_tag = tag(NONE);
        artifact.override_tag = tag(NONE);
        artifact.special_ability_string_list_tag = 0;
        return start_two_sides(version, kind, 0,
            {make_projectile_tag(AMMUNITION, "ammunition", ammunition),
                make_projectile_tag(EXPLOSIVE, "explosive", explosive),
                make_projectile_tag(CARRIED, "carried", carried), make_artifact_tag(ARTIFACT, "artifact", artifact)});
    }
    static new_projectile_group_data group_around(int16_t monster_index, uint32_t flags = 0)
    {
        new_projectile_group_data group = {};
        // The fields left at zero by the initialization are fine except for the owner monster,
        // where 0 would mean the unit in slot 0. The unit must still be alive, as its object and
        // position are read.
        group.flags = flags;
        group.owner_object_index = group.bounds_object_index = unit(monster_index)->object_index;
        group.owner_monster_index = NONE;
        group.epicenter = body_of(monster_index)->location.position;
        group.velocity = 10;
        return group;
    }
};

TEST_F(monster_drops_test, ammunition_drops_unless_the_kind_keeps_it_from_all_but_explosions_that_set_it_off)
{
    struct row {
        const char *what;
        uint32_t kind_flags;
        tag ammunition;
        uint32_t group_flags;
        bool dropped;
    };
    // The keeping flag is overridden only when the ammunition is explosive and the group sets
    // explosives off. The two near misses have one condition without the other, so neither is
    // enough alone.
    const row rows[] = {
        {"plain", 0, AMMUNITION, 0, true},
        {"no ammunition", 0, tag(NONE), 0, false},
        {"kept", _monster_does_not_drop_ammo_when_dying_flag, AMMUNITION, 0, false},
        {"kept, set off but not explosive", _monster_does_not_drop_ammo_when_dying_flag, AMMUNITION,
            _new_projectile_group_detonate_explosives_flag, false},
        {"kept, explosive but not set off", _monster_does_not_drop_ammo_when_dying_flag, EXPLOSIVE, 0, false},
        {"kept, explosive and set off", _monster_does_not_drop_ammo_when_dying_flag, EXPLOSIVE,
            _new_projectile_group_detonate_explosives_flag, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        monster_definition kind = plain_kind();
        kind.flags = r.kind_flags;
        ASSERT_TRUE(start_drops(GAMEPLAY_VERSION_180, kind));
        int16_t dying = place(0);
        ASSERT_NE(dying, NONE);
        const int32_t before = get_projectile_count();
        new_projectile_group_data group = group_around(dying, r.group_flags);
        int16_t type = r.ammunition == tag(NONE) ? int16_t(NONE) : type_of(r.ammunition);
        // The unit is not killed; the drop is called on its own with a count of 3. The return
        // value and the projectile count must agree: three new projectiles or none.
        EXPECT_EQ(drop_monster_ammunition(get_monster_definition(kind_type(0)), type, 3, false, &group), r.dropped);
        EXPECT_EQ(get_projectile_count(), before + (r.dropped ? 3 : 0));
    }
}

TEST_F(monster_drops_test, a_death_drops_the_units_ammunition_and_a_disintegration_nothing)
{
    monster_definition kind = plain_kind();
    kind.ammunition_projectile_tag = AMMUNITION;
    kind.initial_ammunition_lower_bound = 3;
    for (int16_t death : {_monster_death_soft, _monster_death_disintegration}) {
        SCOPED_TRACE(death);
        ASSERT_TRUE(start_drops(GAMEPLAY_VERSION_180, kind));
        int16_t dying = place(0);
        ASSERT_NE(dying, NONE);
        ASSERT_EQ(unit(dying)->ammunition_count, 3);
        const int32_t before = get_projectile_count();
        damage_data damage = damage_at(dying);
        kill_monster(dying, nullptr, death == _monster_death_soft ? &damage : nullptr, death);
        // A disintegration leaves only its fading copy, a projectile of no type.
        int32_t ammunition = 0;
        // Counted by type, because a disintegration also adds a projectile and the total alone
        // would mix the two. Empty slots give null and are passed over.
        for (int32_t i = 0; i < projectile_data_globals.count; ++i) {
            const projectile_data *projectile = try_and_get_projectile_data(i);
            if (projectile && projectile->type == type_of(AMMUNITION)) ++ammunition;
        }
        EXPECT_EQ(ammunition, death == _monster_death_soft ? 3 : 0);
        EXPECT_EQ(get_projectile_count(), before + (death == _monster_death_soft ? 3 : 1));
    }
}

TEST_F(monster_drops_test, an_artifact_drops_its_charges_as_ammunition_from_1721_and_itself_before)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_172), GAMEPLAY_VERSION_172 + 1}) {
        SCOPED_TRACE(version);
        // Started before the content is loaded, so that a carried projectile missing below can be
        // explained by what was logged.
        test::log_capture log;
        ASSERT_TRUE(start_drops(version));
        const projectile_definition *carried = get_projectile_definition(type_of(CARRIED));
        ASSERT_NE(carried, nullptr) << log.text();
        ASSERT_NE(get_artifact_definition(carried->artifact_index), nullptr);
        int16_t dying = place(0);
        ASSERT_NE(dying, NONE);
        int16_t item = make(type_of(CARRIED), HERE);
        ASSERT_NE(item, NONE);
        // The object's slot is read while the item is still a live projectile. sleep_projectile
        // then takes it out of the projectile count but leaves the object, which is how a unit
        // carries it.
        const int16_t item_object = get_projectile_data(item)->object_index;
        sleep_projectile(item);
        // The state holds the charges: with 2, the artifact turns into two ammunition projectiles.
        get_object_data(item_object)->state = 2;
        // Taken after the item was put to sleep, so the item itself is not in the count. Flying
        // off as itself adds one, its charges add two.
        const int32_t before = get_projectile_count();
        new_projectile_group_data group = group_around(dying);
        const bool as_ammunition = version > GAMEPLAY_VERSION_172;
        // True means the object was used up as ammunition and is gone, so the caller must not go
        // on using it. False means it still exists, now as a projectile.
        EXPECT_EQ(drop_carried_object(unit(dying)->unit_type, item_object, &group), as_ammunition);
        if (as_ammunition) {
            EXPECT_EQ(try_and_get_object_data(item_object), nullptr);
            EXPECT_EQ(get_projectile_count(), before + 2);
        } else {
            // The item itself flies off, in its own slot.
            ASSERT_NE(try_and_get_object_data(item_object), nullptr);
            EXPECT_EQ(get_object_data(item_object)->owner, _object_is_projectile);
            // Follows the link from object to projectile and back, so a projectile slot that
            // points at some other object would be caught.
            EXPECT_EQ(get_projectile_data(get_object_data(item_object)->owner_index)->object_index, item_object);
            EXPECT_EQ(get_projectile_count(), before + 1);
        }
    }
}

} // namespace
} // namespace vesk
