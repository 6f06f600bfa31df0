// monster_items_test.cpp: what a unit may pick up and how, charges brought to hand, the object in hand running out,
// the kind an artifact gives, initial artifacts and the speed of what is held.

#include <gtest/gtest.h>

#include <vector>

#include "items_fixture.h"
#include "map_actions/map_actions.h"
#include "support/map_action_results.h"
#include "units/monster_definitions.h"
#include "units/unit_definitions.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::ITEM_A;
using test::ITEM_B;
using test::ITEM_BOLT;
using test::ITEM_PLAIN;
using test::ITEM_PROMOTING;
using test::TAKES;
using test::TAKES_BESIDE;

// Adds nothing to the fixture but a suite name. From the fixture come the unit under test,
// subject, and the helpers that start a map, lay an artifact definition on an item and place or
// give items.
class monster_items : public test::items_fixture {};

TEST_F(monster_items, ammunition_of_the_units_kind_is_taken_unless_it_shows_the_stone_colours_or_is_full)
{
    struct row {
        const char *what;
        uint8_t color_permutation;
        int8_t ammunition;
        uint32_t expected;
    };
    const row rows[] = {
        {"plain", 0, 0, TAKES | _monster_could_pick_up_object_ammunition_flag},
        {"stone coloured", 1, 0, 0},
        {"full", 0, 2, 0},
    };
    for (const row &r : rows) {
        // Started anew in each row, because a taken item raises the ammunition count and
        // disappears. The kind's ammunition fields are set after the start, on the loaded
        // definition, since type_of needs the projectiles to be there.
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
        monster_definition *kind = get_monster_definition(unit(subject)->type);
        kind->ammunition_projectile_type = type_of(ITEM_PLAIN);
        kind->maximum_ammunition_count = 2;
        unit(subject)->ammunition_count = r.ammunition;
        int16_t object = item(ITEM_PLAIN);
        get_object_data(object)->color_table_permutation = r.color_permutation;
        EXPECT_EQ(could(subject, object), r.expected) << r.what;
        // The question before it changes nothing: giving the same object must still be possible
        // and must return the same flags. On success the count rises by one, from 0 to 1; a
        // refusal leaves both the count and the object as they were.
        EXPECT_EQ(give_object_to_monster(subject, object), r.expected) << r.what;
        EXPECT_EQ(unit(subject)->ammunition_count, r.expected ? r.ammunition + 1 : r.ammunition) << r.what;
        // Ammunition taken is used up; refused, it still lies there.
        EXPECT_EQ(try_and_get_object_data(object) != nullptr, r.expected == 0) << r.what;
    }
}

TEST_F(monster_items, room_in_hand_by_kind_count_and_version)
{
    struct row {
        const char *what;
        int32_t version;
        bool multiple;
        int16_t held;     // items already given
        bool empty_hands; // holstered after giving them
        uint32_t holster_flags;
        uint32_t expected;
    };
    // The last three rows differ only in version and hand. With two of two items held, empty hands
    // still get one more at 1510 but not at 1600, while at 1510 an item in hand is enough for a
    // refusal. A single item in hand leaves room only if it can be put away.
    const row rows[] = {
        {"single, empty", GAMEPLAY_VERSION_180, false, 0, true, 0, TAKES},
        {"single, holding one", GAMEPLAY_VERSION_180, false, 1, false, 0, 0},
        {"multiple, below its maximum", GAMEPLAY_VERSION_180, true, 1, false, 0, TAKES_BESIDE},
        {"multiple, holding one that stays in hand", GAMEPLAY_VERSION_180, true, 1, false,
            _artifact_cannot_be_holstered_flag, 0},
        {"multiple at its maximum with empty hands, 1510", GAMEPLAY_VERSION_151, true, 2, true, 0, TAKES},
        {"multiple at its maximum with empty hands, 1600", GAMEPLAY_VERSION_160, true, 2, true, 0, 0},
        {"multiple at its maximum holding one, 1510", GAMEPLAY_VERSION_151, true, 2, false, 0, 0},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(r.version, r.multiple ? carrier_kind(2) : plain_kind()));
        lay_artifact(ITEM_A, artifact_of(r.holster_flags));
        for (int16_t i = 0; i < r.held; ++i) ASSERT_NE(give_object_to_monster(subject, item(ITEM_A)), 0u) << r.what;
        // Clears the hand alone and leaves the inventory as it is, so that a carrier still holds
        // its items with nothing in hand.
        if (r.empty_hands) unit(subject)->carrying_object_index = NONE;
        EXPECT_EQ(could(subject, item(ITEM_A)), r.expected) << r.what;
    }
}

TEST_F(monster_items, restrictions_and_the_promoted_type)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind(), {plain_kind()}));
    // Restricted to kind 1, while the unit under test is kind 0. The tag and the resolved type are
    // both filled in by hand, as the definition is laid directly onto a projectile that is already
    // loaded.
    artifact_definition theirs = artifact_of(0);
    theirs.monster_restriction_tag = test::unit_kind_monster_tag(1);
    theirs.monster_restriction_type = kind_type(1);
    artifact_definition ours = theirs;
    ours.monster_restriction_tag = test::unit_kind_monster_tag(0);
    ours.monster_restriction_type = kind_type(0);
    lay_artifact(ITEM_B, theirs);
    EXPECT_EQ(could(subject, item(ITEM_B)), 0u);
    // A kind of the same collection passes the restriction by collection, from 1511.
    artifact_definition by_collection = theirs;
    by_collection.flags = _artifact_restricted_by_collection_flag;
    lay_artifact(ITEM_B, by_collection);
    EXPECT_EQ(could(subject, item(ITEM_B)), TAKES);
    // Moves kind 1 to another collection. The item itself is unchanged, so the refusal that
    // follows comes from the collection comparison alone.
    get_monster_definition(kind_type(1))->collection_index += 1;
    EXPECT_EQ(could(subject, item(ITEM_B)), 0u);
    lay_artifact(ITEM_B, ours);
    EXPECT_EQ(could(subject, item(ITEM_B)), TAKES);
    // The desired volume takes an item without an artifact.
    EXPECT_EQ(could(subject, item(ITEM_PLAIN)), 0u);
    get_monster_definition(kind_type(0))->desired_projectile_volume =
        get_projectile_definition(type_of(ITEM_PLAIN))->volume;
    EXPECT_EQ(could(subject, item(ITEM_PLAIN)), TAKES);
    // Put back, so that the items tried from here on are judged by their artifacts and not by
    // their volume.
    get_monster_definition(kind_type(0))->desired_projectile_volume = NONE;

    // An item refused as itself is taken as its promoted type, which it becomes.
    lay_artifact(ITEM_A, ours);
    int16_t promoting = item(ITEM_PROMOTING);
    const uint32_t promoted = TAKES | _monster_could_pick_up_object_by_promoting_flag;
    // The promoted type is ITEM_A, which now carries an artifact meant for this kind. The question
    // alone leaves the item's type as it was; only giving it turns the object into ITEM_A, as its
    // owner index shows.
    EXPECT_EQ(could(subject, promoting), promoted);
    EXPECT_EQ(give_object_to_monster(subject, promoting), promoted);
    EXPECT_EQ(get_object_data(promoting)->owner_index, type_of(ITEM_A));
    EXPECT_EQ(unit(subject)->carrying_object_index, promoting);
    EXPECT_TRUE(get_object_data(promoting)->flags & _object_is_invisible_flag);
    // Gone, hidden or of another identifier: nothing.
    int16_t lying = item(ITEM_A);
    // Hands are emptied so that the refusals below cannot come from lack of room.
    unit(subject)->carrying_object_index = NONE;
    // An object index is valid only together with its identifier. One that does not match means
    // another object may have taken the slot, so the pick-up is refused although something lies
    // there.
    EXPECT_EQ(monster_could_pick_up_object(subject, lying, int16_t(get_object_data(lying)->identifier + 1)), 0u);
    EXPECT_EQ(monster_could_pick_up_object(subject, 5000, 1), 0u);
    // This one exists, but it was made invisible when it went into the hand, and a hidden object
    // cannot be picked up again.
    EXPECT_EQ(could(subject, promoting), 0u);
}

TEST_F(monster_items, a_second_charge_projectile_brings_its_inventory_artifact_to_hand_above_1720)
{
    for (int32_t version : {GAMEPLAY_VERSION_172, GAMEPLAY_VERSION_180}) {
        ASSERT_TRUE(start_items(version, carrier_kind()));
        artifact_definition wand = artifact_of(_artifact_projectile_pickup_adds_charges_flag);
        wand.maximum_charges = 5;
        wand.projectile_types[0] = type_of(ITEM_BOLT);
        lay_artifact(ITEM_A, wand);
        lay_artifact(ITEM_B, artifact_of(0));
        // Given in this order, the second artifact ends up in hand and the charged one stays in
        // the inventory. That is what lets the bolt show whether it changes what is in hand.
        std::vector<int16_t> objects = give({ITEM_A, ITEM_B});
        ASSERT_EQ(unit(subject)->carrying_object_index, objects[1]);
        EXPECT_EQ(get_object_data(objects[0])->state, 3); // its initial charges
        const uint32_t answer = give_object_to_monster(subject, item(ITEM_BOLT));
        if (version == GAMEPLAY_VERSION_180) {
            // The charge goes from 3 to 4, below the maximum of 5, and the artifact that received
            // it becomes the one in hand, with the unit's artifact index following.
            EXPECT_EQ(answer, TAKES | _monster_could_pick_up_object_artifact_charge_flag);
            EXPECT_EQ(unit(subject)->carrying_object_index, objects[0]);
            EXPECT_EQ(unit(subject)->artifact_index, get_projectile_definition(type_of(ITEM_A))->artifact_index);
            EXPECT_EQ(get_object_data(objects[0])->state, 4);
        } else {
            // The bolt carries no artifact, so it is no item to this unit at 1720.
            EXPECT_EQ(answer, 0u);
            EXPECT_EQ(unit(subject)->carrying_object_index, objects[1]);
            EXPECT_EQ(get_object_data(objects[0])->state, 3);
        }
    }
}

TEST_F(monster_items, a_timed_artifact_that_is_the_only_entry_leaves_a_call_late)
{
    struct row {
        const char *what;
        bool in_inventory;
        int calls_to_empty_hands;
    };
    // The carrier keeps its only item in the inventory, and there one call is not enough to empty
    // the hand. Without an inventory the first call does it.
    const row rows[] = {{"in the inventory alone", true, 2}, {"outside the inventory", false, 1}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, r.in_inventory ? carrier_kind() : plain_kind()));
        lay_artifact(ITEM_A, artifact_of(_artifact_has_timed_expiry_flag));
        std::vector<int16_t> objects = give({ITEM_A});
        ASSERT_EQ(unit(subject)->held_object_count, r.in_inventory ? 1 : 0) << r.what;
        int calls = 0;
        // Limited to five calls, so an object that never leaves the hand makes the test fail
        // instead of hanging.
        while (unit(subject)->carrying_object_index != NONE && calls < 5) {
            delete_monster_carried_object_monsters(subject);
            ++calls;
        }
        EXPECT_EQ(calls, r.calls_to_empty_hands) << r.what;
        EXPECT_EQ(try_and_get_object_data(objects[0]), nullptr) << r.what;
        EXPECT_EQ(unit(subject)->held_object_count, 0) << r.what;
        EXPECT_EQ(unit(subject)->artifact_index, NONE) << r.what;
    }
    // With entries left, the one that moved into the place is taken in hand at once.
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
    lay_artifact(ITEM_A, artifact_of(_artifact_has_timed_expiry_flag));
    std::vector<int16_t> objects = give({ITEM_A, ITEM_A, ITEM_A});
    // Takes the middle of three in hand. When it is deleted, the third moves up from position 2 to
    // position 1 and is in hand after the same call, with no empty-handed call between.
    unit(subject)->carrying_object_index = objects[1];
    delete_monster_carried_object_monsters(subject);
    EXPECT_EQ(held(), (std::vector<int16_t>{objects[0], objects[2]}));
    EXPECT_EQ(unit(subject)->carrying_object_index, objects[2]);
    EXPECT_EQ(try_and_get_object_data(objects[1]), nullptr);
}

TEST_F(monster_items, an_override_changes_the_kind_only_for_the_units_own_collection)
{
    monster_definition big = plain_kind();
    // A speed that serves as a mark: if the unit shows 77 after the switch, it has taken over the
    // other kind's movement as well as its type.
    big.base_movement_speed = 77;
    struct row {
        const char *what;
        uint32_t flags;
        bool restriction_shares_collection;
        bool becomes_override;
    };
    constexpr uint32_t OVERRIDES = _artifact_overrides_owner_monster_flag | _artifact_has_timed_expiry_flag;
    constexpr uint32_t RESTRICTED = OVERRIDES | _artifact_restrict_overrides_flag
        | _artifact_restricted_by_collection_flag;
    const row rows[] = {
        {"unrestricted", OVERRIDES, false, true},
        {"for its own collection", RESTRICTED, true, true},
        {"for another kind's collection", RESTRICTED, false, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind(), {big, plain_kind()}));
        // Kind 2 carries the restriction and kind 1 is what the unit would become. The kinds start
        // out in one collection; moving kind 2 to another is all that separates the last row from
        // the one before it.
        if (!r.restriction_shares_collection) get_monster_definition(kind_type(2))->collection_index += 1;
        artifact_definition charm = artifact_of(r.flags);
        charm.monster_override_type = kind_type(1);
        charm.monster_restriction_tag = test::unit_kind_monster_tag(2);
        charm.monster_restriction_type = kind_type(2);
        charm.expiry_timer = 4;
        lay_artifact(ITEM_A, charm);
        const int16_t own = unit(subject)->type;
        // Put in hand directly: the restriction is the override's question here, not the pick-up's.
        unit(subject)->carrying_object_index = item(ITEM_A);
        // Writing the object index does not change the unit by itself. This call reads what is in
        // hand and works out the type, speed, artifact index and timer from it.
        switch_monster_artifact(subject);
        EXPECT_EQ(unit(subject)->type, r.becomes_override ? kind_type(1) : own) << r.what;
        EXPECT_EQ(unit(subject)->base_movement_speed, r.becomes_override ? 77 : unit(subject)->orig_base_movement_speed)
            << r.what;
        // The timer of 4 in the definition counts 4 * 30 = 120 on the unit. If the override is
        // refused the timer stays at 0, even though the artifact has the timed expiry flag.
        EXPECT_EQ(unit(subject)->artifact_timer, r.becomes_override ? 4u * 30u : 0u) << r.what;
        // Empty hands give the unit its own kind back.
        unit(subject)->carrying_object_index = NONE;
        // Called again after the hand is emptied, since this call is what undoes the override and
        // clears the artifact index.
        switch_monster_artifact(subject);
        EXPECT_EQ(unit(subject)->type, own) << r.what;
        EXPECT_EQ(unit(subject)->artifact_index, NONE) << r.what;
    }
}

TEST_F(monster_items, a_collection_override_colours_the_unit_above_1720_and_empty_hands_give_its_own_back)
{
    for (int32_t version : {GAMEPLAY_VERSION_172, GAMEPLAY_VERSION_180}) {
        ASSERT_TRUE(start_items(version, plain_kind(), {plain_kind()}));
        artifact_definition cloak = artifact_of(
            _artifact_overrides_owner_monster_flag | _artifact_overrides_monster_collection_flag);
        cloak.override_tag = test::unit_kind_tag(1);
        cloak.monster_override_type = kind_type(1);
        lay_artifact(ITEM_A, cloak);
        monster_data *monster = unit(subject);
        const int16_t own_reference = monster->collection_reference_index;
        const uint8_t own_colours = body_of(subject)->color_table_index;
        // The owner's copy of the other kind, as the artifact's loading makes it.
        const int16_t their_unit = customize_unit_definition_for_player(test::unit_kind_tag(1), 0);
        ASSERT_NE(their_unit, NONE);
        const int16_t their_reference = get_unit_definition(their_unit)->collection_reference_index;
        // One step away from the unit's own colour index, so it can be seen later whether the
        // colours were restored or left alone. The cast keeps the sum in 8 bits: 255 would become
        // 0.
        body_of(subject)->color_table_index = uint8_t(own_colours + 1); // worn colours, to be put right
        give({ITEM_A});
        const bool overridden = version == GAMEPLAY_VERSION_180;
        EXPECT_EQ(unit(subject)->type, kind_type(1)) << version;
        EXPECT_EQ(bool(unit(subject)->extra_flags & _monster_is_affected_by_collection_override_extra_flag), overridden)
            << version;
        // The type changes at both versions, but at 1720 the unit keeps its own collection
        // reference and gets no override mark. Above it the reference must be the one of the
        // player's copy of the other kind.
        EXPECT_EQ(unit(subject)->collection_reference_index, overridden ? their_reference : own_reference) << version;
        unit(subject)->carrying_object_index = NONE;
        switch_monster_artifact(subject);
        EXPECT_EQ(unit(subject)->type, kind_type(0)) << version;
        EXPECT_FALSE(unit(subject)->extra_flags & _monster_is_affected_by_collection_override_extra_flag) << version;
        EXPECT_EQ(unit(subject)->collection_reference_index, own_reference) << version;
        // Only a unit that wore the override's colours has its own put back.
        EXPECT_EQ(body_of(subject)->color_table_index, overridden ? own_colours : uint8_t(own_colours + 1)) << version;
    }
}

TEST_F(monster_items, initial_artifacts_are_put_away_after_each_part_up_to_1720_and_at_once_above)
{
    monster_definition kind = carrier_kind(3);
    kind.extra_flags |= _monster_extra_dont_autoequip_initial_artifacts_flag;
    projectile_group_part_definition part = test::make_projectile_group_part_for(ITEM_A);
    // The group has to hand out two of the same artifact, because the versions differ in what
    // happens to the second one. The unit has room for three, so its inventory size is not what
    // stops it.
    part.count_lower_bound = 2;
    struct row {
        int32_t version;
        int16_t held;
        bool empty_hands;
    };
    // An artifact that cannot be put away stays in hand up to 1720 and leaves no room for the second.
    const row rows[] = {{GAMEPLAY_VERSION_172, 1, false}, {GAMEPLAY_VERSION_180, 2, true}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(r.version, kind, {},
            {make_projectile_group_tag(make_tag("tig0"), "initial", make_projectile_group({part}))}));
        lay_artifact(ITEM_A, artifact_of(_artifact_cannot_be_holstered_flag));
        // Counted before the artifacts are made. At 1720 two are created and one is refused, and
        // the total may rise only by the 1 that is held, so the refused one must have been
        // deleted.
        const int32_t objects_before = live_objects();
        give_artifacts_from_projectile_group(subject, group_of(make_tag("tig0")));
        EXPECT_EQ(unit(subject)->held_object_count, r.held) << r.version;
        EXPECT_EQ(unit(subject)->carrying_object_index == NONE, r.empty_hands) << r.version;
        // A refused item does not stay on the map.
        EXPECT_EQ(live_objects(), objects_before + r.held) << r.version;
    }
}

TEST_F(monster_items, artifacts_that_always_slow_give_the_slowest_override_speed)
{
    monster_definition slow = plain_kind(), slower = plain_kind();
    slow.base_movement_speed = 40;
    slower.base_movement_speed = 20;
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind(), {slow, slower}));
    constexpr uint32_t SLOWS = _artifact_overrides_owner_monster_flag | _artifact_always_slow_when_held_flag;
    artifact_definition a = artifact_of(SLOWS), b = artifact_of(SLOWS), only_overrides = artifact_of(SLOWS);
    a.monster_override_type = kind_type(1);
    b.monster_override_type = kind_type(2);
    // Points at the slowest kind but lacks the flag for always slowing, so lying in the inventory
    // it must not lower the speed. It also cannot be put away, which the last row uses.
    only_overrides.flags = _artifact_overrides_owner_monster_flag | _artifact_cannot_be_holstered_flag;
    only_overrides.monster_override_type = kind_type(2);
    lay_artifact(ITEM_A, a);
    lay_artifact(ITEM_PLAIN, only_overrides);
    struct row {
        const char *what;
        std::vector<tag> held;
        int16_t in_hand; // position, NONE for empty hands
        world_distance expected;
    };
    // With both slowing artifacts the lower of 40 and 20 applies, not their sum or the later one.
    // In the last row ITEM_B would bring the speed down to 20, but the artifact that must stay in
    // hand keeps it at 100.
    const std::vector<row> rows = {
        {"none held", {}, NONE, 100},
        {"one slowing", {ITEM_A}, NONE, 40},
        {"the slowest of two", {ITEM_A, ITEM_B}, NONE, 20},
        {"one that does not always slow", {ITEM_PLAIN}, NONE, 100},
        {"while one that stays in hand is held", {ITEM_B, ITEM_PLAIN}, 1, 100},
    };
    for (const row &r : rows) {
        lay_artifact(ITEM_B, b);
        monster_data *monster = unit(subject);
        monster->held_object_count = 0;
        // Fills the inventory directly, without the pick-up rules, so that a row can hold any mix
        // of items. Hand and artifact index are then set to agree with each other, as no call does
        // it here.
        for (tag kind : r.held) monster->held_object_indexes[monster->held_object_count++] = item(kind);
        monster->carrying_object_index = r.in_hand == NONE ? int16_t(NONE) : monster->held_object_indexes[r.in_hand];
        monster->artifact_index = r.in_hand == NONE
            ? int16_t(NONE)
            : get_projectile_definition(type_of(r.held[size_t(r.in_hand)]))->artifact_index;
        // Reset in each row, as the map is started only once and the slower speed of the row
        // before would otherwise remain.
        monster->base_movement_speed = 100;
        calculate_monster_speed(subject);
        EXPECT_EQ(unit(subject)->base_movement_speed, r.expected) << r.what;
    }
}

TEST_F(monster_items, picking_up_on_the_key_frame_within_reach_and_reporting_to_the_map_action)
{
    struct row {
        const char *what;
        bool key_frame;
        world_distance dx;
        bool flag_object;
        int16_t command_identifier;
        bool taken;
        int8_t result;
    };
    // A distance of 256 is still within reach and 257 is not. Success is reported only where a map
    // action gave the order: the player's pick-up works as well but leaves the result at none, and
    // so do the three pick-ups that do not happen.
    const row rows[] = {
        {"within reach, for a map action", true, 256, false, 7, true, test::_map_action_result_success},
        {"for a player", true, 200, false, NONE, true, test::_map_action_result_none},
        {"out of reach", true, 257, false, 7, false, test::_map_action_result_none},
        {"a flag", true, 100, true, 7, false, test::_map_action_result_none},
        {"before the key frame", false, 100, false, 7, false, test::_map_action_result_none},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
        initialize_map_actions_for_new_map();
        // Creates slots 0 to 7, so that the slot number 7 used in the rows belongs to an existing
        // map action whose identifier can be looked up below.
        for (int16_t i = 0; i <= 7; ++i) new_map_action(NONE); // the action of slot 7 names the order
        test::watch_map_action_results(7);
        lay_artifact(ITEM_A, artifact_of(0));
        const world_point3d at = body_of(subject)->location.position;
        // The helper takes a place relative to ITEMS_HOME, so the unit's own x is converted first.
        // With y then made equal to the unit's, the distance between the two is exactly dx.
        const int16_t object = item(ITEM_A, world_distance(at.x - test::ITEMS_HOME + r.dx));
        get_object_data(object)->location.position.y = at.y;
        if (r.flag_object) get_object_data(object)->flags |= _object_is_flag_flag;
        monster_data *monster = unit(subject);
        monster->pick_up_object_index = object;
        // Index and identifier are remembered together, so the unit can tell its object from
        // another that later took the same slot.
        monster->pick_up_object_identifier = get_object_data(object)->identifier;
        monster->flags |= _monster_responding_to_command_flag;
        monster->internal_command_identifier = r.command_identifier == NONE
            ? int16_t(NONE)
            : get_map_action_identifier(r.command_identifier);
        object_data *body = body_of(subject);
        // The last-frame flag is cleared in each row, so the rows differ in the key frame flag
        // alone.
        body->flags = (body->flags & ~_object_animation_last_frame_flag)
            | (r.key_frame ? uint32_t(_object_animation_key_frame_flag) : 0u);
        monster_picking_up(subject);
        EXPECT_EQ(unit(subject)->carrying_object_index, r.taken ? object : int16_t(NONE)) << r.what;
        EXPECT_EQ(test::get_map_action_result(7), r.result) << r.what;
    }
}

TEST_F(monster_items, charges_are_rolled_once_when_first_counted)
{
    struct row {
        int16_t delta;
        int16_t state; // the item's charges before it is taken
        int draws;
    };
    // A delta of 0 needs no random number, and an item whose state is already 5 keeps it without a
    // draw. The other two take exactly one draw, however large the delta.
    const row rows[] = {{0, NONE, 0}, {4, NONE, 1}, {4, 5, 0}, {1000, NONE, 1}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
        artifact_definition charm = artifact_of(0);
        charm.initial_charges_delta = r.delta;
        lay_artifact(ITEM_A, charm);
        const int16_t object = item(ITEM_A);
        get_object_data(object)->state = r.state;
        // Read after the map and the item are set up, so that random numbers used by those steps
        // do not count as draws of the pick-up.
        const uint32_t seed = get_random_seed();
        const uint16_t draw = test::upcoming_draws(seed, 1)[0];
        ASSERT_NE(give_object_to_monster(subject, object), 0u) << r.delta;
        EXPECT_EQ(test::draws_between(seed, get_random_seed()), r.draws) << r.delta;
        // The draw has 16 bits, so the shift yields 0 up to delta - 1 on top of the 3 fixed
        // charges. With a delta of 4, a draw of 32768 gives 3 + 2 = 5 and the highest, 65535,
        // gives 3 + 3 = 6.
        const int16_t expected = r.state != NONE ? r.state : int16_t(3 + ((int32_t(r.delta) * draw) >> 16));
        EXPECT_EQ(get_object_data(object)->state, expected) << r.delta;
    }
}

TEST_F(monster_items, charges_of_the_artifact_in_hand)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
    // Asked while nothing is in hand: both questions must answer 0 for a unit without an artifact.
    EXPECT_EQ(get_monster_artifact_charges(unit(subject)), 0);
    EXPECT_EQ(get_monster_artifact_charges_max(unit(subject)), 0);
    artifact_definition fixed = artifact_of(0);
    fixed.initial_charges_delta = 4;
    artifact_definition refilled = artifact_of(_artifact_projectile_pickup_adds_charges_flag);
    refilled.maximum_charges = 9;
    lay_artifact(ITEM_A, fixed);
    lay_artifact(ITEM_B, refilled);
    std::vector<int16_t> objects = give({ITEM_A});
    EXPECT_EQ(get_monster_artifact_charges(unit(subject)), get_object_data(objects[0])->state);
    EXPECT_GE(get_object_data(objects[0])->state, 3);
    EXPECT_LT(get_object_data(objects[0])->state, 7);
    // For an artifact that is not refilled the maximum is the fixed 3 plus the delta of 4, which
    // is 7, although a roll ends at 6 at most.
    EXPECT_EQ(get_monster_artifact_charges_max(unit(subject)), 7);
    // The second artifact goes into the hand and the first stays in the inventory, so both answers
    // now describe the new one: 3 charges, as no delta was set, and the 9 of its own maximum.
    give({ITEM_B});
    EXPECT_EQ(get_monster_artifact_charges(unit(subject)), 3);
    EXPECT_EQ(get_monster_artifact_charges_max(unit(subject)), 9);
}

} // namespace
} // namespace vesk
