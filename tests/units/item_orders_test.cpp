// item_orders_test.cpp: the pick-up, rename and inventory orders as a player's commands run them, and dropping a
// held object back into the world.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "items_fixture.h"
#include "units/monster_commands.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::ITEM_A;
using test::ITEM_B;

// Drives the order handlers on the fixture's units and checks the unit data and world objects they
// leave behind. A test starts the flat map, lays artifacts on projectile kinds, gives items to the
// subject, fills a command struct and passes it to a handler with a list of units. It then calls
// send_as(0), and no ordered result is read before that call. Drops made straight through
// monster_command_drop_projectile skip the queue and are checked at once. Tables whose rows would
// disturb each other start the map again for each row; the others rely on the order of their rows.
class item_orders : public test::items_fixture {
protected:
    using handler = void (*)(int16_t, const command_inventory_data *, int16_t, const int16_t *);
    void order(handler handle, int16_t type, int16_t number)
    {
        command_inventory_data data = {type, number};
        handle(NONE, &data, 1, &subject);
        send_as(0);
    }
    int16_t carried() const { return get_monster_data(subject)->carrying_object_index; }
};

TEST_F(item_orders, next_and_previous_cycle_through_the_distinct_types_with_the_empty_hand_between)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
    lay_artifact(ITEM_A, artifact_of(0));
    lay_artifact(ITEM_B, artifact_of(0));
    // Held order is A, A, B. The second A is a duplicate that stepping must pass over, so the
    // cycle has three stops: first A, B, empty hand.
    const std::vector<int16_t> objects = give({ITEM_A, ITEM_A, ITEM_B});
    const int16_t first_a = objects[0], b = objects[2];
    // Giving items leaves one of them in hand, so the start is written directly and the table
    // begins from a known object.
    unit(subject)->carrying_object_index = first_a;
    struct row {
        handler step;
        int16_t expected;
    };
    // The rows form a chain: each step starts from the hand the row before left, so they cannot be
    // reordered or run alone.
    const row rows[] = {
        {handle_inventory_next_command, b},
        {handle_inventory_next_command, NONE},
        {handle_inventory_next_command, first_a},
        {handle_inventory_prev_command, NONE},
        // From the empty hand previous takes the last held object, though its type came earlier.
        {handle_inventory_prev_command, b},
        {handle_inventory_prev_command, first_a},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        order(rows[i].step, NONE, NONE);
        EXPECT_EQ(carried(), rows[i].expected) << "step " << i;
        // The unit's artifact must follow its hand, NONE when empty. For a held object,
        // owner_index is used as a projectile definition's index, not as that of a live
        // projectile.
        EXPECT_EQ(unit(subject)->artifact_index,
            carried() == NONE ? int16_t(NONE)
                              : get_projectile_definition(get_object_data(carried())->owner_index)->artifact_index)
            << "step " << i;
    }
    // The second A, taken in hand by another way, is a duplicate: next from it goes on to B.
    unit(subject)->carrying_object_index = objects[1];
    order(handle_inventory_next_command, NONE, NONE);
    EXPECT_EQ(carried(), b);
}

TEST_F(item_orders, choosing_an_item_by_position_and_type)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
    lay_artifact(ITEM_A, artifact_of(0));
    lay_artifact(ITEM_B, artifact_of(0));
    const std::vector<int16_t> objects = give({ITEM_B, ITEM_A, ITEM_A});
    struct row {
        int16_t type, number;
        int16_t expected; // position, NONE for empty hands
    };
    // With B, A, A held, A at 2 matches directly, while A at 0 finds B there and falls back to the
    // first A, at 1. A negative number such as -7 is merely a bad position; NONE alone empties the
    // hands, even though B is held.
    const row rows[] = {
        {type_of(ITEM_A), 2, 2},       // the named position holds the type
        {type_of(ITEM_A), 0, 1},       // it does not: the first of the type
        {type_of(ITEM_A), 40, 1},      // outside the held positions
        {type_of(ITEM_B), -7, 0},      //
        {type_of(ITEM_B), NONE, NONE}, // holster
    };
    for (const row &r : rows) {
        order(handle_inventory_command, r.type, r.number);
        EXPECT_EQ(carried(), r.expected == NONE ? int16_t(NONE) : objects[size_t(r.expected)])
            << r.type << " at " << r.number;
    }
}

TEST_F(item_orders, choosing_a_type_not_held_takes_the_entry_past_the_last_and_with_nine_changes_nothing)
{
    struct row {
        int16_t held;
        bool after_a_drop; // one more given, then the first dropped: the entry past the last still names one
        enum { empty_hands, unchanged, moved_down } expected;
    };
    // Eighteen rows: 0 to 9 held with no drop, then 1 to 8 held after one. The second run stops at
    // 8 because its rows give one item more, and nine is the most the carrier takes.
    std::vector<row> rows;
    for (int16_t n = 0; n <= 9; ++n) rows.push_back({n, false, n == 9 ? row::unchanged : row::empty_hands});
    for (int16_t n = 1; n <= 8; ++n) rows.push_back({n, true, row::moved_down});
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
        lay_artifact(ITEM_A, artifact_of(0));
        std::vector<tag> kinds(size_t(r.held + (r.after_a_drop ? 1 : 0)), ITEM_A);
        std::vector<int16_t> objects = give(kinds);
        if (r.after_a_drop) {
            // Dropping position 0 of four objects o0 to o3 leaves o1, o2, o3 held, with the fourth
            // entry still naming o3. That leftover entry is what the moved_down rows expect to
            // find in hand.
            monster_command_drop_projectile(unit(subject), subject, 0);
            ASSERT_EQ(unit(subject)->held_object_count, r.held);
        }
        const int16_t before = r.held ? unit(subject)->held_object_indexes[0] : int16_t(NONE);
        unit(subject)->carrying_object_index = before;
        // Only A is held, so neither position 0 nor the search for the first of the type can
        // succeed.
        order(handle_inventory_command, type_of(ITEM_B), 0);
        const int16_t expected = r.expected == row::unchanged ? before
            : r.expected == row::moved_down                   ? objects.back()
                                                              : int16_t(NONE);
        EXPECT_EQ(carried(), expected) << r.held << (r.after_a_drop ? " after a drop" : "");
    }
}

TEST_F(item_orders, dropping_keeps_the_identifier_and_charge_and_an_undiscardable_item_stays)
{
    struct row {
        const char *what;
        uint32_t flags;
        bool dropped;
        bool keeps_charge;
    };
    const row rows[] = {
        {"plain", 0, true, false},
        {"keeps its charge", _artifact_keeps_charge_flag, true, true},
        {"cannot be discarded", _artifact_cannot_be_discarded_flag, false, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, carrier_kind()));
        lay_artifact(ITEM_A, artifact_of(r.flags));
        lay_artifact(ITEM_B, artifact_of(0));
        const std::vector<int16_t> objects = give({ITEM_B, ITEM_A});
        // The artifact's initial charge is 3 with no random part, so 11 found on the new object
        // can only have come from the old one.
        get_object_data(objects[1])->state = 11;
        const int16_t identifier = get_object_data(objects[1])->identifier;
        const int32_t projectiles = get_projectile_count();
        order(handle_inventory_drop_command, NONE, NONE); // what is in hand
        EXPECT_EQ(get_projectile_count(), projectiles + (r.dropped ? 1 : 0)) << r.what;
        // A drop destroys the held object and makes another for the new projectile. The identifier
        // carries over, the object index need not.
        EXPECT_EQ(try_and_get_object_data(objects[1]) == nullptr, r.dropped) << r.what;
        if (!r.dropped) {
            EXPECT_EQ(held(), objects) << r.what;
            EXPECT_EQ(carried(), objects[1]) << r.what;
            continue;
        }
        EXPECT_EQ(held(), std::vector<int16_t>{objects[0]}) << r.what;
        // The hand ends up empty after the drop and does not move on to the B that is still held.
        EXPECT_EQ(carried(), NONE) << r.what;
        EXPECT_EQ(unit(subject)->artifact_index, NONE) << r.what;
        // The new projectile's object carries the old identifier, and the charge when the artifact keeps it.
        const object_data *found = nullptr;
        for (int16_t i = 0; i < int16_t(object_data_globals.count) && !found; ++i) {
            const object_data *object = try_and_get_object_data(i);
            if (object && object->owner == _object_is_projectile && object->identifier == identifier) found = object;
        }
        ASSERT_NE(found, nullptr) << r.what;
        // Comparing the two truths checks both ways: the plain artifact must lose the 11 as surely
        // as the keeping one retains it.
        EXPECT_EQ(found->state == 11, r.keeps_charge) << r.what;
    }
    // A position that is not held drops nothing.
    const int32_t projectiles = get_projectile_count();
    // The last row's two objects are still held. Position 1 is the undiscardable A, which refuses
    // to go; -1, 9 and 300 lie outside the held positions.
    for (int16_t position : {int16_t(-1), int16_t(1), int16_t(9), int16_t(300)})
        monster_command_drop_projectile(unit(subject), subject, position);
    EXPECT_EQ(get_projectile_count(), projectiles);
    EXPECT_EQ(unit(subject)->held_object_count, 2); // the undiscardable row's two
}

// An accepted pick-up sets these three bits together. The same mask shows that a refused order
// changed none of them.
constexpr uint32_t PICK_UP_FLAGS = _monster_responding_to_command_flag | _monster_needs_new_path_flag
    | _monster_wants_to_pick_up_object_flag;

TEST_F(item_orders, a_pick_up_order_sends_only_the_units_that_could_take_the_object)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
    lay_artifact(ITEM_A, artifact_of(0));
    give({ITEM_A}); // the subject's hands are full
    const int16_t object = item(ITEM_A, 512);
    const int16_t identifier = get_object_data(object)->identifier;
    struct row {
        const char *what;
        int16_t object_index, object_identifier;
        bool other_goes;
    };
    // The refused rows come first because the units are not placed afresh between rows, and the
    // accepted one changes the other unit. The identifier is checked beside the index, so a valid
    // index with the wrong identifier is refused.
    const row rows[] = {
        {"outside the object table", 32000, identifier, false},
        {"another identifier", object, int16_t(identifier + 1), false},
        {"the object", object, identifier, true},
    };
    for (const row &r : rows) {
        const monster_data subject_before = *unit(subject), other_before = *unit(other);
        // Both units share one order, so a refusal has to be per unit: the subject, with full
        // hands, stays as it was even when the other goes.
        const int16_t both[] = {subject, other};
        command_pick_up_data data = {0, 0, r.object_index, r.object_identifier};
        handle_pick_up_command(NONE, &data, 2, both);
        send_as(0);
        // The order's preamble marks every unit it reaches; the pick-up's own changes are these.
        auto untouched = [&](const monster_data *now, const monster_data &before) {
            EXPECT_EQ(now->flags & PICK_UP_FLAGS, before.flags & PICK_UP_FLAGS) << r.what;
            EXPECT_EQ(now->pick_up_object_index, before.pick_up_object_index) << r.what;
            EXPECT_EQ(now->pick_up_object_identifier, before.pick_up_object_identifier) << r.what;
        };
        untouched(unit(subject), subject_before);
        const monster_data *after = unit(other);
        if (!r.other_goes) {
            untouched(after, other_before);
            continue;
        }
        EXPECT_EQ(after->pick_up_object_index, object);
        EXPECT_EQ(after->pick_up_object_identifier, identifier);
        EXPECT_EQ(after->flags & PICK_UP_FLAGS, PICK_UP_FLAGS);
        EXPECT_FALSE(after->flags & (_monster_has_valid_target_flag | _monster_standing_ground_flag));
        EXPECT_EQ(after->waypoint_count, 0);
        EXPECT_EQ(after->deferred_target_index, NONE);
    }
}

TEST_F(item_orders, a_detach_order_gives_units_only_to_a_player_of_the_game)
{
    struct row {
        int16_t new_owner;
        int16_t expected;
    };
    // Both units start as player 0's. 40, NONE and -300 name no player, so the owner stays 0; of
    // these rows only 1 moves the unit.
    const row rows[] = {{40, 0}, {NONE, 0}, {-300, 0}, {0, 0}, {1, 1}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
        command_detach_data data = {0, r.new_owner};
        handle_detach_command(NONE, &data, 1, &subject);
        send_as(0);
        EXPECT_EQ(unit(subject)->owner_player_index, r.expected) << r.new_owner;
    }
}

TEST_F(item_orders, a_name_of_seventeen_characters_is_stored_whole_and_a_longer_one_cut)
{
    ASSERT_TRUE(start_items(GAMEPLAY_VERSION_180, plain_kind()));
    struct row {
        const char *sent, *stored;
    };
    // The second name has 18 characters and loses its final "!". The short one comes last, so
    // leftovers of the longer name before it would show.
    const row rows[] = {
        {"Seventeen letters", "Seventeen letters"},
        {"Eighteen  letters!", "Eighteen  letters"},
        {"Al", "Al"},
    };
    for (const row &r : rows) {
        // Cleared for each row, so the flag seen afterwards was set by that row's rename.
        unit(subject)->display_dirty_flags = 0;
        command_rename_data data = {0};
        handle_rename_command(NONE, &data, 1, &subject, r.sent);
        send_as(0);
        EXPECT_EQ(std::string(unit(subject)->name), r.stored);
        EXPECT_TRUE(unit(subject)->display_dirty_flags & _monster_name_dirty_flag) << r.sent;
    }
}

} // namespace
} // namespace vesk
