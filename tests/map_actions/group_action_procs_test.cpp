// group_action_procs_test.cpp: groups running their states in turn, the guard's decision against the nearest enemy
// group edge with its draws counted, and split-ups sharing the living units out among new child groups.

#include <gtest/gtest.h>

#include <vector>

#include "band_field_fixture.h"
#include "map_actions/attack_ai.h"

namespace vesk {
namespace {

using test::draw_counter;
using test::field;
using test::FIELD_CELL;
using test::log_capture;
using test::order_listener;
using test::seed_whose_first_draw;

// Runs the group, guard and split-up procedures directly on actions built in each test, then reads
// their results back from the actions' parameters, the log and the orders heard. A group passes
// control to the actions in its "stat" list and names itself in their "owgr" row, through which a
// guard or split-up finds its units. A split-up goes further and puts its new children in place of
// the group's states. Units must be laid out before the lists of their identifiers are taken.
// Listeners and counters open just before the call under test, so that they hear nothing of the
// setup.
constexpr int16_t NO_UNIT = 30000;

class group_procs : public test::band_field_fixture {
protected:
    // A state that only records that it ran: a march of no units to nowhere.
    static int16_t quiet_state() { return make_action(content_movement_action({}, {})); }
};

TEST_F(group_procs, a_state_that_rewires_its_group_stops_the_states_behind_it_and_the_next_run_clears_subs)
{
    // No enemies are needed here: a split-up shares out the group's own units and looks at nobody
    // else.
    ASSERT_TRUE(two_sides(2, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const int16_t setup = make_action(content_setup_action(0, false, {}));
    const int16_t split = make_action(content_split_up_action({}, {{id_of(setup)}}));
    const int16_t behind = quiet_state();
    // The split-up stands first on purpose, so that it swaps the group's state list while the
    // group is still working through it.
    const int16_t group = make_action(content_group_action(ids0(), {id_of(split), id_of(behind)}));

    EXPECT_EQ(group_action_proc(group), 0u);
    // Replacing the states marks the group unstarted (-1). The group must leave that mark alone
    // when the split-up returns, or the children would not be started by the next run.
    EXPECT_EQ(integer_of(group, "subs"), -1);
    EXPECT_EQ(actions_of(split, "owgr"), std::vector<int16_t>{id_of(group)});
    // A group writes "owgr" into a state it runs, so a missing row proves that this state was
    // never reached.
    EXPECT_FALSE(has(behind, "owgr", _parameter_action_identifier)) << "the state behind ran";
    const std::vector<int16_t> children = actions_of(split, "chil");
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(actions_of(group, "stat"), children);

    // The second run works on the new list: "subs" goes from -1 to 0 and the child gets the group
    // as its owner, which the first run had not yet done.
    EXPECT_EQ(group_action_proc(group), 0u);
    EXPECT_EQ(integer_of(group, "subs"), 0);
    const int16_t child = action_identifier_to_action_index(children[0]);
    ASSERT_NE(child, NONE);
    EXPECT_EQ(actions_of(child, "owgr"), std::vector<int16_t>{id_of(group)});
}

TEST_F(group_procs, setting_states_marks_them_unstarted_and_refuses_what_is_not_a_group)
{
    ASSERT_TRUE(two_sides(1, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const int16_t a = quiet_state(), b = quiet_state();
    const int16_t group = make_action(content_group_action(ids0(), {}));
    // An identifier that resolves to nothing sits between two real states. It is stored as given,
    // and the checks on a and b show that it does not stop the marking of the state after it.
    std::vector<int16_t> listed = {id_of(a), NO_UNIT, id_of(b)};
    set_group_action_state(group, listed.data(), int32_t(listed.size()));
    EXPECT_EQ(actions_of(group, "stat"), listed);
    EXPECT_EQ(integer_of(group, "subs"), -1);
    EXPECT_EQ(integer_of(a, "subs"), -1);
    EXPECT_EQ(integer_of(b, "subs"), -1);

    // A list that is too long is cut to the maximum, not refused.
    std::vector<int16_t> many(20, id_of(a));
    set_group_action_state(group, many.data(), int32_t(many.size()));
    EXPECT_EQ(actions_of(group, "stat").size(), size_t(MAXIMUM_NUMBER_OF_GROUP_STATES));

    log_capture log;
    // Here the target is a movement action, so the call must log its complaint and write no "stat"
    // row on it.
    set_group_action_state(a, listed.data(), 1);
    EXPECT_TRUE(log.contains("isn't a group action!"));
    EXPECT_FALSE(has(a, "stat", _parameter_action_identifier));
}

// The enemy is one soldier; the guard point stands west of its group's edge by inner + excess.
TEST_F(group_procs, the_guard_decides_by_the_nearest_enemy_edge_drawing_only_inside_the_band)
{
    // The distances tried follow from these: an excess of -1 puts the enemy's edge at 2047, just
    // inside INNER; 8192 puts it at 10240; and OUTER - INNER is 10240, which puts it at exactly
    // 12288.
    constexpr world_distance INNER = 2048, OUTER = 12288;
    enum draw_wanted { NO_DRAW, LOW_DRAW, HIGH_DRAW };
    struct row {
        const char *what;
        bool enemy;
        world_distance excess;
        // The decision depends on what the guard was doing before: -1 is not started, 0 is
        // guarding and 1 is attacking. Excess 8192 gives 0 from both -1 and 0, but only the change
        // from -1 sends an order.
        int32_t old_substate;
        bool inhibited;
        draw_wanted draw;
        int32_t substate;
    };
    const row rows[] = {
        {"no enemy on the field", false, 0, -1, false, NO_DRAW, 0},
        {"inside the inner radius", true, -1, -1, false, NO_DRAW, 1},
        {"at the inner radius, a draw below one in four", true, 0, -1, false, LOW_DRAW, 1},
        {"at the inner radius, a draw of one in four", true, 0, -1, false, HIGH_DRAW, 0},
        {"guarding still: nothing is ordered again", true, 8192, 0, false, NO_DRAW, 0},
        {"past the band", true, 8192, -1, false, NO_DRAW, 0},
        {"attacking at the band's far end", true, 8191, 1, false, NO_DRAW, 1},
        {"at the outer radius", true, OUTER - INNER, 1, false, NO_DRAW, 0},
        {"inside, but an inhibitor succeeded", true, -1, -1, true, NO_DRAW, 0},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(
            two_sides(3, {4 * FIELD_CELL, 30 * FIELD_CELL}, r.enemy ? 1 : 0, {50 * FIELD_CELL, 30 * FIELD_CELL}));
        // The guard measures to the edge of a spatial group, so the groups must be built after the
        // units are placed and before the point is worked out from the enemy's group.
        build_spatial_groups();
        // The attack buffer outlasts a single row. Without this reset, an attack from an earlier
        // row would still be counted in the size checks below.
        reset_attack_ai();
        world_point2d point = {20 * FIELD_CELL, 30 * FIELD_CELL};
        if (r.enemy) {
            const spatial_group *enemy = group_holding(side1()[0]);
            ASSERT_NE(enemy, nullptr);
            // Subtracting centre, radius, INNER and excess leaves the point due west of the enemy
            // at INNER + excess from its edge. With an excess of 0 that is 2048 exactly, the first
            // distance at which a draw is made.
            point = {enemy->center.x - enemy->radius - INNER - r.excess, enemy->center.y};
        }
        // Built without units: the guard has to hand its group's units over before it starts this
        // action, which the check on units_of(guarding) relies on.
        const int16_t guarding = make_action(content_movement_action({}, {{1000, 1000}}));
        const int16_t attacking = make_action(content_movement_action({}, {}, {},
            {content_long_parameter(field("radi"), _parameter_world_distance, {0, 4096})}));
        const int16_t inhibitor = quiet_state();
        if (r.inhibited) set_map_action_success(inhibitor);
        const int16_t group = make_action(content_group_action(ids0(), {}));
        // Run directly: a trigger would refuse an action whose "inhi" succeeded before the procedure saw it.
        const int16_t guard = make_action(content_guard_action(point, INNER, OUTER, id_of(guarding), id_of(attacking),
            {content_short_list_parameter(field("inhi"), _parameter_action_identifier, {id_of(inhibitor)}),
                content_long_parameter(field("subs"), _parameter_integer, {r.old_substate}),
                content_short_list_parameter(field("owgr"), _parameter_action_identifier, {id_of(group)})}));
        // 16384 is a quarter of the 65536 values of a 16-bit draw. LOW_DRAW takes a seed whose
        // first draw is below it, HIGH_DRAW one whose first draw is at or above it. The seed is
        // set last, so that the guard makes that first draw.
        if (r.draw != NO_DRAW) seed_whose_first_draw([&](uint16_t d) { return (d < 16384) == (r.draw == LOW_DRAW); });
        order_listener heard;
        // Created after the search for a seed, so that only the guard's own draws are counted.
        draw_counter draws;
        EXPECT_EQ(guard_group_action_proc(guard), 0u) << r.what;
        EXPECT_EQ(draws.draws, r.draw == NO_DRAW ? 0 : 1) << r.what;
        EXPECT_EQ(integer_of(guard, "subs"), r.substate) << r.what;
        // An attack goes into the attack buffer as one group record with an entry for each of the
        // three soldiers, and no order is heard during the call itself.
        if (r.substate == 1) {
            EXPECT_EQ(attack_ai_buffer_used(), ATTACK_GROUP_RECORD_SIZE + 3 * ATTACK_GROUP_ENTRY_SIZE) << r.what;
            EXPECT_TRUE(heard.orders.empty()) << r.what;
        } else if (r.old_substate == 0) {
            EXPECT_EQ(attack_ai_buffer_used(), 0) << r.what;
            EXPECT_TRUE(heard.orders.empty()) << r.what;
        } else {
            // The guard has just started guarding, or has fallen back to it from an attack or
            // through the inhibitor. It fills in the units and sends one order under the guarding
            // action's identifier.
            EXPECT_EQ(attack_ai_buffer_used(), 0) << r.what;
            EXPECT_EQ(units_of(guarding), ids0()) << r.what;
            ASSERT_EQ(heard.orders.size(), 1u) << r.what;
            EXPECT_EQ(heard.orders[0].internal_identifier, id_of(guarding)) << r.what;
        }
    }
}

TEST_F(group_procs, a_guard_that_lost_units_resets_instead_of_guarding_and_reports_what_it_lacks)
{
    ASSERT_TRUE(two_sides(2, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    build_spatial_groups();
    std::vector<int16_t> listed = ids0();
    // An identifier without a living unit behind it stands for a loss: the list names three units
    // and only two are found.
    listed.push_back(NO_UNIT);
    const int16_t guarding = make_action(content_movement_action({}, {{1000, 1000}}));
    const int16_t reset = make_action(content_movement_action(ids0(), {{2000, 2000}}));
    const int16_t guard = make_action(content_guard_action({9000, 9000}, 1000, 3000, id_of(guarding), id_of(guarding),
        {content_short_list_parameter(field("rese"), _parameter_action_identifier, {id_of(reset)})}));
    const int16_t group = make_action(content_group_action(listed, {id_of(guard)}));
    {
        order_listener heard;
        // Run through the group and not directly, so that the guard receives its "owgr" row and
        // can compare the listed units with the living ones.
        group_action_proc(group);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].internal_identifier, id_of(reset));
        EXPECT_EQ(integer_of(guard, "subs"), -99) << "a reset writes no substate";
    }
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> rows;
        const char *line;
    };
    // The first row lacks the point as well, yet the line expected is the one about the owner.
    // Either lack ends the run with 0 and no order.
    const row rows[] = {
        {"no owner", {}, "no subject list"},
        {"no point", {content_short_list_parameter(field("owgr"), _parameter_action_identifier, {id_of(group)})},
            "missing guard point"},
    };
    for (const row &r : rows) {
        content_map_action bare;
        bare.tag = make_tag("guar");
        bare.parameters = r.rows;
        const int16_t action = make_action(bare);
        log_capture log;
        order_listener heard;
        EXPECT_EQ(guard_group_action_proc(action), 0u) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what << "\n" << log.text();
        EXPECT_TRUE(heard.orders.empty()) << r.what;
    }
    // This group lists only living units, so the guard does not turn to a reset before it looks
    // for its radius.
    const int16_t unradiused = make_action(content_group_action(ids0(), {}));
    content_map_action bare;
    bare.tag = make_tag("guar");
    bare.parameters = {content_short_list_parameter(field("owgr"), _parameter_action_identifier, {id_of(unradiused)}),
        content_point2d_parameter(field("poin"), {{9000, 9000}})};
    const int16_t no_radius = make_action(bare);
    log_capture log;
    guard_group_action_proc(no_radius);
    // Unlike a missing owner or point, a missing radius does not end the run: the guard goes on,
    // also reports the missing state actions and still writes substate 0.
    EXPECT_TRUE(log.contains("no guard radius"));
    EXPECT_TRUE(log.contains("missing state actions parameter"));
    EXPECT_EQ(integer_of(no_radius, "subs"), 0);
}

TEST_F(group_procs, a_split_up_chooses_its_bracket_by_the_living_count)
{
    struct row {
        int live;
        int32_t bracket;
    };
    // With thresholds 5 and 10, a count equal to a threshold still belongs to the lower bracket: 3
    // and 5 give 0, 7 and 10 give 1, and 12 gives 2.
    for (row r : {row{7, 1}, row{12, 2}, row{3, 0}, row{5, 0}, row{10, 1}}) {
        ASSERT_TRUE(two_sides(12, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
        std::vector<int16_t> listed = ids0();
        // The list keeps its twelve entries and only the living ones shrink. A choice made by list
        // length would give bracket 2 in every row.
        for (int k = r.live; k < 12; ++k) listed[size_t(k)] = NO_UNIT;
        std::vector<int16_t> setups;
        for (int k = 0; k < 3; ++k) setups.push_back(id_of(make_action(content_setup_action(1, false, {}))));
        // The brackets hold one, two and three setups, so the number of children shows which one
        // was used, apart from the log line.
        const int16_t split = make_action(
            content_split_up_action({5, 10}, {{setups[0]}, {setups[0], setups[1]}, {setups[0], setups[1], setups[2]}}));
        const int16_t group = make_action(content_group_action(listed, {id_of(split)}));
        log_capture log;
        group_action_proc(group);
        char line[64];
        snprintf(line, sizeof(line), "chose threshold #%d (#%d units)", int(r.bracket), r.live);
        EXPECT_TRUE(log.contains(line)) << r.live << "\n" << log.text();
        const std::vector<int16_t> children = actions_of(split, "chil");
        EXPECT_EQ(children.size(), size_t(r.bracket + 1)) << r.live;
        EXPECT_EQ(actions_of(group, "stat"), children) << r.live;
    }
}

TEST_F(group_procs, setups_take_counts_and_fractions_nearest_first_and_a_new_run_replaces_the_children)
{
    ASSERT_TRUE(two_sides(7, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const std::vector<int16_t> ids = ids0();
    const int16_t initial = quiet_state();
    struct row {
        const char *what;
        bool decision;
        std::vector<int16_t> first, second;
    };
    const row rows[] = {
        {"list order", false, {ids[0], ids[1], ids[2]}, {ids[3], ids[4], ids[5], ids[6]}},
        {"nearest the decision point", true, {ids[6], ids[5], ids[4]}, {ids[0], ids[1], ids[2], ids[3]}},
    };
    for (const row &r : rows) {
        // The point lies 2000 east of where the side starts. By the order expected, the last
        // listed unit stands nearest to it, so sorting by distance reverses the list.
        const world_point2d far_end = {4 * FIELD_CELL + 2000, 4 * FIELD_CELL};
        // As a fraction, 32768 of 65536 is a half: half of seven is 3.5, rounded down to three
        // units. The decision point, when there is one, settles which three.
        const int16_t half = make_action(
            content_setup_action(32768, true, {id_of(initial)}, r.decision ? &far_end : nullptr));
        // NONE as the amount takes all the units still left, here four, and without a point it
        // takes them in list order.
        const int16_t rest = make_action(content_setup_action(NONE, false, {}));
        // The identifier in the middle resolves to no setup and is passed over, so two children
        // are expected, not three.
        const int16_t split = make_action(content_split_up_action({}, {{id_of(half), NO_UNIT, id_of(rest)}}));
        const int16_t group = make_action(content_group_action(ids, {id_of(split)}));
        group_action_proc(group);
        std::vector<int16_t> first_children = actions_of(split, "chil");
        ASSERT_EQ(first_children.size(), 2u) << r.what;
        const int16_t first = action_identifier_to_action_index(first_children[0]);
        const int16_t second = action_identifier_to_action_index(first_children[1]);
        EXPECT_EQ(get_map_action_tag(first), make_tag("grou")) << r.what;
        EXPECT_EQ(units_of(first), r.first) << r.what;
        EXPECT_EQ(units_of(second), r.second) << r.what;
        EXPECT_EQ(actions_of(first, "stat"), std::vector<int16_t>{id_of(initial)}) << r.what;
        EXPECT_EQ(integer_of(first, "subs"), -1) << r.what;

        // Run the split-up alone again: the first children go.
        split_up_group_action_proc(split);
        // The identifiers, not the indexes, are tested: an index could be taken again by a new
        // child, while the old identifier must no longer resolve.
        for (int16_t old : first_children) EXPECT_EQ(action_identifier_to_action_index(old), NONE) << r.what;
        EXPECT_EQ(actions_of(split, "chil").size(), 2u) << r.what;
        // The split-up still has its "owgr" row from the first run, so even when run alone it can
        // find the group and give it the new children.
        EXPECT_EQ(actions_of(group, "stat"), actions_of(split, "chil")) << r.what;
        // The field is laid out once for both rows, so the group and its split-up are removed
        // before the next row builds its own.
        delete_map_action(group);
        delete_map_action(split);
    }
}

TEST_F(group_procs, a_split_up_without_its_basic_parameters_reports_them)
{
    ASSERT_TRUE(two_sides(2, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const int16_t group = make_action(content_group_action(ids0(), {}));
    // One threshold divides the counts into two brackets, but only one is given. The numbers do
    // not match, and the split-up must refuse before it makes a child.
    content_map_action mismatched = content_split_up_action({5}, {{}});
    // The owner is written by hand because no group runs this split-up. With it in place, the
    // complaint can only be about the thresholds and brackets.
    mismatched.parameters.push_back(
        content_short_list_parameter(field("owgr"), _parameter_action_identifier, {id_of(group)}));
    const int16_t split = make_action(mismatched);
    log_capture log;
    split_up_group_action_proc(split);
    EXPECT_TRUE(log.contains("missing or corrupted basic parameters"));
    EXPECT_FALSE(has(split, "chil", _parameter_action_identifier));
    EXPECT_EQ(scout_group_action_proc(), 0u);
}

} // namespace
} // namespace vesk
