// attack_ai_test.cpp: the attack AI spreading posted attackers over the enemy's spatial groups: alternation, focus
// and radius, power 0, melee units in contact, double posts, batches by version, the buffer's exact fit, and the
// configuration read from a script.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/console.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions.h"
#include "spatial_field_fixture.h"

namespace vesk {
namespace {

using test::order_listener;
using test::soldier_at;
using test::soldier_kind;

// Attackers are posted into a buffer, and a later step spreads them over the enemy's spatial
// groups and gives the target orders. Most tests drive that whole path through one helper and
// check who was sent against whom, or the power figures left on the groups. Others stop after
// posting and check how many bytes the posts take, or only read a configuration from an action's
// parameters. Layouts are in cells of 512, with enemies mostly placed far from the attackers.
constexpr world_distance CELL = 512;

// The helper pass keeps the order the attack AI needs: the groups exist before the posts are
// resolved, and old posts are emptied before new ones come in.
class attack_ai : public test::spatial_field_fixture {
protected:
    // A script pass's attack part: groups built, posts emptied, the posts given, then resolved.
    void pass(const std::vector<std::vector<int16_t>> &posts, const attack_ai_configuration *configuration = nullptr)
    {
        // Filled in when no configuration is given. It lives until the posts have been resolved at
        // the end of the call, so a pointer to it stays good throughout.
        attack_ai_configuration defaults;
        if (!configuration) configuration = new_attack_ai_configuration(&defaults);
        build_spatial_groups();
        reset_attack_ai();
        // Each inner list becomes one post, and all of them share the configuration.
        for (const std::vector<int16_t> &post : posts)
            attack_with_monster_indexes(post.data(), int16_t(post.size()), configuration);
        update_attack_ai();
    }
    std::vector<int16_t> slot_range(size_t from, size_t to) const
    {
        // Half open: slot_range(0, 4) gives slots 0 to 3.
        return {slots.begin() + long(from), slots.begin() + long(to)};
    }
    static bool console_shows(const char *text)
    {
        // Works on a copy of the console's cached lines, and a match anywhere within a line is
        // enough.
        cached_line lines[MAXIMUM_CACHED_CONSOLE_LINES];
        int16_t count = 0;
        save_cached_console_text(lines, &count);
        for (int16_t i = 0; i < count; ++i) {
            if (strstr(lines[i].text, text)) return true;
        }
        return false;
    }
};

TEST_F(attack_ai, attackers_alternate_between_two_equal_distant_groups)
{
    // Four attackers; two lone enemies of equal power more than 20 cells away.
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)},
        {{0, 0, 4 * CELL, 4 * CELL}, {0, 0, 4 * CELL + 100, 4 * CELL}, {0, 0, 4 * CELL + 200, 4 * CELL},
            {0, 0, 4 * CELL + 300, 4 * CELL}, {0, 1, 40 * CELL, 4 * CELL}, {0, 1, 4 * CELL, 40 * CELL}}));
    order_listener heard;
    // The groups are equal, so each assignment tips the balance to the other one: slot 0 goes to
    // the first, 1 to the second, 2 to the first and 3 to the second. Each list is then read from
    // its newest entry, which gives 2, 0 and 3, 1.
    pass({slot_range(0, 4)});
    ASSERT_EQ(heard.orders.size(), 2u);
    // Group order: the first enemy's group first; each group's attackers, the last assigned first.
    EXPECT_EQ(heard.orders[0].units, identifiers({slots[2], slots[0]}));
    EXPECT_EQ(heard.orders[0].targets, identifiers({slots[4]}));
    EXPECT_EQ(heard.orders[1].units, identifiers({slots[3], slots[1]}));
    EXPECT_EQ(heard.orders[1].targets, identifiers({slots[5]}));
    for (const test::heard_order &order : heard.orders) {
        EXPECT_EQ(order.verb, _command_target);
        EXPECT_EQ(order.internal_identifier, -2);
        // The expected value is exactly this one bit, so any further flag on the order fails the
        // test.
        EXPECT_EQ(order.flags, 1 << _command_target_dont_override_local_ai_bit);
    }
}

TEST_F(attack_ai, a_focus_and_radius_decide_which_groups_qualify)
{
    struct row {
        uint32_t flags;
        world_point2d focus;
        world_distance radius;
        size_t orders;
    };
    const world_point2d enemy = {30 * CELL, 30 * CELL};
    // The enemy lies exactly 5000 from the focus: radius 0 leaves it out and radius 5000 takes it
    // in, so the limit itself counts as inside. Without a focus, radius 0 lets the distant enemy
    // qualify and -1 lets nothing through.
    for (row r : {row{0, {enemy.x + 5000, enemy.y}, 0, 0}, row{_attack_ai_no_focus_flag, {0, 0}, -1, 0},
             row{_attack_ai_no_focus_flag, {0, 0}, 0, 1}, row{0, {enemy.x + 5000, enemy.y}, 5000, 1}}) {
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)},
            {{0, 0, 4 * CELL, 4 * CELL}, {0, 1, enemy.x, enemy.y}}));
        order_listener heard;
        const attack_ai_configuration configuration = {r.flags, r.focus, r.radius};
        pass({{slots[0]}}, &configuration);
        EXPECT_EQ(heard.orders.size(), r.orders) << r.flags << " " << r.radius;
    }
}

TEST_F(attack_ai, a_group_of_power_zero_takes_the_largest_ratio)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile, 10), soldier_kind(_monster_class_missile, 0)},
        {{0, 0, 4 * CELL, 4 * CELL}, {1, 1, 30 * CELL, 30 * CELL}}));
    pass({{slots[0]}});
    auto list = groups();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->power, 0);
    EXPECT_EQ(list[1]->attacker_power, 10);
    // A power of 0 cannot be divided by, so the ratio is the largest 32-bit value instead. The
    // attackers' power of 10 is still added up as usual.
    EXPECT_EQ(list[1]->power_ratio, 2147483647);
}

TEST_F(attack_ai, the_power_ratio_wraps_instead_of_trapping)
{
    // Power -1 (a 16-bit sum that wrapped) against 32768 of attack power: the dividend is the largest negative.
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile, -32768), soldier_kind(_monster_class_missile, -1)},
        {{0, 0, 4 * CELL, 4 * CELL}, {1, 1, 30 * CELL, 30 * CELL}}));
    pass({{slots[0]}});
    auto list = groups();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->power, -1);
    // The largest negative number divided by -1 would be 2147483648, one more than 32 bits can
    // hold, and a plain division may trap on it. The ratio must wrap back to the dividend.
    EXPECT_EQ(list[1]->power_ratio, INT32_MIN);
}

TEST_F(attack_ai, a_melee_unit_in_contact_keeps_its_target_and_a_missile_unit_is_reassigned)
{
    for (int16_t monster_class : {_monster_class_melee, _monster_class_missile}) {
        ASSERT_TRUE(
            start_field({soldier_kind(monster_class)}, {{0, 0, 4 * CELL, 4 * CELL}, {0, 1, 30 * CELL, 4 * CELL}}));
        // Contact is read from these flags and not from distance: the enemy is 26 cells away, yet
        // the melee unit counts as engaged. Both classes get the same flags, so the class alone
        // decides.
        unit(slots[0])->flags |= _monster_has_valid_target_flag | _monster_in_proximity_to_target_flag;
        order_listener heard;
        pass({{slots[0]}});
        EXPECT_EQ(heard.orders.size(), monster_class == _monster_class_melee ? 0u : 1u) << monster_class;
    }
}

TEST_F(attack_ai, a_unit_posted_twice_is_commanded_twice)
{
    ASSERT_TRUE(
        start_field({soldier_kind(_monster_class_missile)}, {{0, 0, 4 * CELL, 4 * CELL}, {0, 1, 30 * CELL, 4 * CELL}}));
    order_listener heard;
    pass({{slots[0]}, {slots[0]}});
    ASSERT_EQ(heard.orders.size(), 1u);
    // Posts are not checked for duplicates: both entries reach the same target and go out in one
    // order that names the unit twice.
    EXPECT_EQ(heard.orders[0].units, identifiers({slots[0], slots[0]}));
}

TEST_F(attack_ai, attackers_of_one_defender_go_in_batches_of_the_version)
{
    struct row {
        int32_t version;
        std::vector<size_t> batches;
    };
    // 130 attackers on one defender: batches of 30 give four full orders and one of 10, and
    // batches of 126 give one full order and one of 4.
    for (const row &r : {row{GAMEPLAY_VERSION_130, {30, 30, 30, 30, 10}}, row{GAMEPLAY_VERSION_180, {126, 4}}}) {
        std::vector<soldier_at> field;
        // A grid of 13 by 10, 300 apart, reaches x = 4624, far from the lone enemy at 25600.
        for (int i = 0; i < 130; ++i) field.push_back({0, 0, 2 * CELL + (i % 13) * 300, 2 * CELL + (i / 13) * 300});
        field.push_back({0, 1, 50 * CELL, 50 * CELL});
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)}, field, r.version));
        order_listener heard;
        pass({slot_range(0, 130)});
        std::vector<size_t> batches;
        for (const test::heard_order &order : heard.orders) batches.push_back(order.units.size());
        EXPECT_EQ(batches, r.batches) << r.version;
    }
}

TEST_F(attack_ai, a_post_that_ends_at_the_buffers_end_fits_and_the_next_is_dropped)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)}, {{0, 0, 4 * CELL, 4 * CELL}}));
    initialize_console_for_new_map();
    attack_ai_configuration configuration;
    new_attack_ai_configuration(&configuration);
    // No groups are built here, because the posts are only measured and not resolved.
    reset_attack_ai();
    // 28 + 4 x 4089 = 16,384.
    std::vector<int16_t> many(4089, slots[0]);
    attack_with_monster_indexes(many.data(), int16_t(many.size()), &configuration);
    EXPECT_EQ(attack_ai_buffer_used(), 16384);
    EXPECT_FALSE(console_shows("### overwrote attack ai buffer"));
    // Even a post of one unit needs 32 bytes, so it is dropped whole: the used size stays the same
    // and the console tells of it.
    attack_with_monster_indexes(many.data(), 1, &configuration);
    EXPECT_EQ(attack_ai_buffer_used(), 16384);
    EXPECT_TRUE(console_shows("### overwrote attack ai buffer"));
    reset_attack_ai();
    attack_with_monster_indexes(many.data(), 4090, &configuration);
    EXPECT_EQ(attack_ai_buffer_used(), 0);
    char text[256];
    attack_with_monster_indexes(many.data(), 3, &configuration);
    // The text lists the one post now held, with the focus at the origin and the radius of 0 that
    // a new configuration has.
    debug_attack_ai(text, sizeof(text));
    EXPECT_STREQ(text, "#3 units @(0.00,0.00) r==0.00\r");
}

TEST_F(attack_ai, every_unit_of_a_team_is_posted_in_slot_order)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)},
        {{0, 1, 4 * CELL, 4 * CELL}, {0, 0, 30 * CELL, 4 * CELL}, {0, 1, 5 * CELL, 4 * CELL}}));
    // Team 1 has slots 0 and 2; this takes slot 2 out, as a unit that has left the mesh is not
    // posted.
    unit(slots[2])->flags |= _monster_has_left_the_mesh_flag;
    build_spatial_groups();
    reset_attack_ai();
    attack_with_all_monster_indexes(1);
    // One post with one unit, slot 0: 32 bytes.
    EXPECT_EQ(attack_ai_buffer_used(), 28 + 4);
    EXPECT_EQ(get_last_attacking_team_index(), 1);
    reset_attack_ai();
    attack_with_all_monster_indexes(NONE);
    // NONE stands for every team, so slots 0 and 1 share one post of 36 bytes.
    EXPECT_EQ(attack_ai_buffer_used(), 28 + 4 * 2);
}

TEST_F(attack_ai, a_script_radius_of_exactly_two_distances_sets_a_focus_radius)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile)}, {}));
    struct row {
        std::vector<world_distance> radii;
        uint32_t flags;
        world_distance radius;
    };
    // Of two distances the second is the radius, and the no-focus flag is gone. One or three
    // distances are not an error: the result is no focus and radius 0.
    for (const row &r : {row{{100, 2500}, 0, 2500}, row{{2500}, _attack_ai_no_focus_flag, 0},
             row{{1, 2, 3}, _attack_ai_no_focus_flag, 0}}) {
        // The action is made by hand to carry the parameter, and is deleted at the end of each row
        // so the next starts with a new one.
        int16_t action = new_map_action(NONE);
        map_action_parameter parameter;
        ASSERT_TRUE(new_map_action_parameter(&parameter, action, make_tag("radi"), _parameter_world_distance));
        ASSERT_TRUE(set_map_action_parameter(&parameter, int16_t(r.radii.size()), r.radii.data()));
        attack_ai_configuration configuration;
        parse_attack_ai_configuration(&configuration, action);
        EXPECT_EQ(configuration.flags, r.flags);
        EXPECT_EQ(configuration.radius, r.radius);
        delete_map_action(action);
    }
}

} // namespace
} // namespace vesk
