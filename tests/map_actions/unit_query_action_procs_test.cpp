// unit_query_action_procs_test.cpp: "tuni" over units that die, move, answer their player and stand on terrain,
// its replacing tests and the selection test by game kind; "quni" writing one value per unit.

#include <gtest/gtest.h>

#include <vector>

#include "content/map_action_unit_writer.h"
#include "map_actions/unit_action_procs.h"
#include "spatial_field_fixture.h"
#include "units/monster_creation.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Runs "tuni" and "quni" actions over soldiers that the tests delete, move, wound or select by
// hand. An action can keep what it has seen between runs, so tests of change run one action
// repeatedly, while the others make a new action for each question. Nearly every check compares
// the whole result with the success flag or with 0; the query test also reads back the rows that
// the run wrote into its action.
constexpr world_distance CELL = 512;
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

content_map_action_parameter integer(field_tag name, int32_t value)
{
    return content_long_parameter(name, _parameter_integer, {value});
}
content_map_action_parameter fixed_row(field_tag name, fixed value)
{
    return content_long_parameter(name, _parameter_fixed, {value});
}

class unit_tests : public test::spatial_field_fixture {
protected:
    // n soldiers of team 0 in a row 300 apart, then m of team 1 far away.
    ::testing::AssertionResult sides(int n, int m = 0, int32_t version = GAMEPLAY_VERSION_180)
    {
        std::vector<soldier_at> field;
        for (int i = 0; i < n; ++i) field.push_back({0, 0, 4 * CELL + i * 300, 4 * CELL});
        for (int i = 0; i < m; ++i) field.push_back({0, 1, 40 * CELL + i * 300, 40 * CELL});
        return start_field({soldier_kind(_monster_class_melee, 10)}, field, version);
    }
    // n must not be larger than the number of slots, or the range would run past the end.
    std::vector<int16_t> first(size_t n) const { return {slots.begin(), slots.begin() + long(n)}; }
    uint32_t run(int16_t action) { return test_units_action_proc(action); }
};

// The three actions are made and run while ten units stand, then run again with four. The earlier
// runs matter: they let each action see the count of ten by which the later mean is divided.
TEST_F(unit_tests, counts_and_vitality_divide_by_the_largest_count_seen)
{
    ASSERT_TRUE(sides(10));
    const std::vector<int16_t> subjects = identifiers(slots);
    // Passes only with more than 5 units: ten pass, the four left later do not.
    const int16_t count_test = make_action(content_test_units_action(subjects, {integer(make_tag("___>"), 5)}));
    const int16_t vitality_test = make_action(
        content_test_units_action(subjects, {fixed_row(make_tag(">vit"), FIXED_ONE / 2 - 1)}));
    const int16_t half_test = make_action(
        content_test_units_action(subjects, {fixed_row(make_tag(">vit"), FIXED_ONE / 2)}));
    // At full vitality the mean is 1.0, above both thresholds.
    EXPECT_EQ(run(count_test), SUCCEEDED);
    EXPECT_EQ(run(vitality_test), SUCCEEDED);
    EXPECT_EQ(run(half_test), SUCCEEDED);
    // Six are deleted and the other four are not wounded, so the drop in the mean can come only
    // from the missing units.
    for (size_t k = 0; k < 6; ++k) delete_monster(slots[k], false);
    EXPECT_EQ(run(count_test), 0u) << "4 left";
    // Four of ten left at full vitality: 0.4 of the largest count.
    for (size_t k = 6; k < 10; ++k) EXPECT_GT(body_of(slots[k])->vitality, 0);
    // 4 x 1.0 / 10 = 0.4, below one half and also below the threshold one step under it.
    EXPECT_EQ(run(half_test), 0u);
    EXPECT_EQ(run(vitality_test), 0u);
    // A new action has seen only the four: its mean is 1.0.
    EXPECT_EQ(run(make_action(content_test_units_action(subjects, {fixed_row(make_tag(">vit"), FIXED_ONE - 1)}))),
        SUCCEEDED);
}

// One action is run four times because the mean it measures from is kept in the action. The run
// with the just-activated flag stores that mean and reports 0; later runs compare with it.
TEST_F(unit_tests, a_change_of_vitality_is_measured_from_the_trigger_after_activation)
{
    ASSERT_TRUE(sides(4));
    const int16_t action = make_action(
        content_test_units_action(identifiers(slots), {fixed_row(make_tag("devi"), FIXED_ONE / 4)}));
    get_map_action(action)->flags |= _map_action_was_just_activated_flag;
    EXPECT_EQ(run(action), 0u) << "stores the mean";
    // Cleared by hand so that the next run compares; with the flag still set it would store the
    // mean again and no change could be seen.
    get_map_action(action)->flags &= ~uint32_t(_map_action_was_just_activated_flag);
    EXPECT_EQ(run(action), 0u) << "unchanged";
    // Takes the mean from 1.0 to about 0.5, a fall well over the quarter asked for.
    for (int16_t slot : slots) body_of(slot)->vitality = int16_t(body_of(slot)->maximum_vitality / 2);
    EXPECT_EQ(run(action), SUCCEEDED) << "fell by a half";
}

// With a single subject the count test for more than 5 fails each time, so a success here can come
// only from the "user" or "clos" row that follows it.
TEST_F(unit_tests, a_user_command_and_a_close_enemy_replace_an_earlier_failure)
{
    ASSERT_TRUE(sides(1, 1));
    unit(slots[0])->flags |= _monster_has_received_user_command_flag;
    const std::vector<int16_t> subject = identifiers({slots[0]});
    EXPECT_EQ(run(make_action(content_test_units_action(subject, {integer(make_tag("___>"), 5)}))), 0u);
    EXPECT_EQ(run(make_action(content_test_units_action(subject,
                  {integer(make_tag("___>"), 5), content_flag_parameter(make_tag("user"))}))),
        SUCCEEDED);
    // The enemy stands exactly at the inner radius.
    world_point3d &enemy = body_of(slots[1])->location.position;
    const world_point3d &own = body_of(slots[0])->location.position;
    // Only x differs, which makes the distance exactly 1024 with no rounding. The position is
    // written straight into the live body.
    enemy = {own.x + 1024, own.y, own.z};
    struct row {
        world_distance inner;
        uint32_t expected;
    };
    // 1024 lies on the inner radius and hits. With 1023 the outer radius becomes 1024, so the
    // enemy stands just on the outer edge and does not.
    for (row r : {row{1024, SUCCEEDED}, row{1023, 0u}}) {
        // One element: the outer radius is one more, so 1024 away either always or never hits.
        EXPECT_EQ(run(make_action(content_test_units_action(subject,
                      {integer(make_tag("___>"), 5),
                          content_long_parameter(make_tag("clos"), _parameter_world_distance, {r.inner})}))),
            r.expected)
            << r.inner;
    }
}

// The ratio is taken over the subjects, not over the field: a unit of team 1 exists, but the first
// two actions do not list it. Their ratio then counts as larger than 100.0, so the "por<" test
// fails and the "por>" test passes.
TEST_F(unit_tests, the_power_ratio_with_no_units_of_team_one_is_the_largest)
{
    ASSERT_TRUE(sides(3, 1));
    const std::vector<int16_t> team0 = identifiers(first(3));
    EXPECT_EQ(run(make_action(content_test_units_action(team0, {fixed_row(make_tag("por<"), FIXED_ONE * 100)}))), 0u);
    EXPECT_EQ(run(make_action(content_test_units_action(team0, {fixed_row(make_tag("por>"), FIXED_ONE * 100)}))),
        SUCCEEDED);
    // Three against one of equal power: 3.0.
    EXPECT_EQ(run(make_action(
                  content_test_units_action(identifiers(slots), {fixed_row(make_tag("por>"), 3 * FIXED_ONE)}))),
        SUCCEEDED);
    EXPECT_EQ(run(make_action(
                  content_test_units_action(identifiers(slots), {fixed_row(make_tag("por>"), 3 * FIXED_ONE + 1)}))),
        0u);
}

TEST_F(unit_tests, the_selection_is_tested_only_in_a_local_game_that_is_not_recorded)
{
    struct row {
        int16_t game_type;
        uint32_t expected; // the unit is not selected
    };
    // Only the local game looks at the selection; the networked and replay rows succeed although
    // the unit is not selected.
    for (row r : {row{_game_type_local, 0u}, row{_game_type_networked, SUCCEEDED}, row{_game_type_replay, SUCCEEDED}}) {
        ASSERT_TRUE(sides(1));
        game_.type = r.game_type;
        const int16_t action = make_action(
            content_test_units_action(identifiers(slots), {content_flag_parameter(make_tag("sele"))}));
        EXPECT_EQ(run(action), r.expected) << r.game_type;
        // The same action is run again with just this bit changed, so the local game's earlier 0
        // is due to the selection alone.
        body_of(slots[0])->flags |= _object_is_selected_flag;
        EXPECT_EQ(run(action), SUCCEEDED) << r.game_type;
    }
}

TEST_F(unit_tests, only_the_first_per_unit_threshold_present_is_read)
{
    ASSERT_TRUE(sides(2));
    // Gives both units a known count: 3 passes a threshold of 0 and fails one of 3.
    for (int16_t slot : slots) unit(slot)->ammunition_count = 3;
    const std::vector<int16_t> subjects = identifiers(slots);
    // The mana threshold could never pass (above 1.0), but "ammo" comes first.
    EXPECT_EQ(run(make_action(content_test_units_action(subjects,
                  {integer(make_tag("ammo"), 0), fixed_row(make_tag("mana"), 2 * FIXED_ONE)}))),
        SUCCEEDED);
    // The comparison is strict, as 3 is not above 3. It also shows that the "ammo" row is really
    // tested, so the success before it was not a row passed over.
    EXPECT_EQ(run(make_action(content_test_units_action(subjects, {integer(make_tag("ammo"), 3)}))), 0u);
}

TEST_F(unit_tests, units_must_stand_on_an_allowed_terrain_type_and_other_values_are_ignored)
{
    struct row {
        uint16_t cell_terrain;
        uint32_t expected;
    };
    for (row r : {row{3, SUCCEEDED}, row{5, 0u}}) {
        ASSERT_TRUE(sides(2));
        // The whole mesh gets the same type, so the result does not depend on which cells the two
        // units stand in.
        for (int32_t y = 0; y < mesh_globals.mesh_height; ++y) {
            for (int32_t x = 0; x < mesh_globals.mesh_width; ++x) {
                mesh_cell *cell = get_mesh_cell(x, y);
                // The low byte holds two terrain types of four bits each, and both are set: type 3
                // gives 0x33. The mask keeps the upper byte of the flags as it was.
                cell->flags = uint16_t((cell->flags & ~0xFFu) | (r.cell_terrain << 4) | r.cell_terrain);
            }
        }
        // 20 does not fit in four bits, so no cell can match it. It must neither spoil the allowed
        // 3 nor let type 5 through.
        EXPECT_EQ(run(make_action(content_test_units_action(identifiers(slots),
                      {content_long_parameter(make_tag("terr"), _parameter_integer, {3, 20})}))),
            r.expected)
            << r.cell_terrain;
    }
}

TEST_F(unit_tests, a_team_is_tested_in_slot_order_and_a_polygon_keeps_the_units_inside)
{
    ASSERT_TRUE(sides(3, 2));
    // The subject list is empty, so the units come from the "team" row alone: the two soldiers of
    // team 1.
    EXPECT_EQ(run(make_action(
                  content_test_units_action({}, {integer(make_tag("team"), 1), integer(make_tag("___="), 2)}))),
        SUCCEEDED);
    // Around the first of team 0 only, in the order the inside test takes.
    const world_point3d &p = body_of(slots[0])->location.position;
    // The square reaches 100 to each side and the soldiers stand 300 apart, so the neighbours of
    // the first are outside.
    const std::vector<world_point2d> square = {{p.x - 100, p.y + 100}, {p.x + 100, p.y + 100}, {p.x + 100, p.y - 100},
        {p.x - 100, p.y - 100}};
    struct row {
        bool reversed;
        int32_t count;
    };
    // One of the three units is inside. With "repo" the choice is turned round and the other 3 - 1
    // = 2 are counted.
    for (row r : {row{false, 1}, row{true, 2}}) {
        std::vector<content_map_action_parameter> rows = {content_points_parameter(make_tag("poly"), square),
            content_flag_parameter(make_tag("clpo")), integer(make_tag("___="), r.count)};
        // Added after the count row, yet it still changes what is counted, so its place in the
        // list does not matter here.
        if (r.reversed) rows.push_back(content_flag_parameter(make_tag("repo")));
        EXPECT_EQ(run(make_action(content_test_units_action(identifiers(first(3)), rows))), SUCCEEDED) << r.reversed;
    }
}

TEST_F(unit_tests, a_query_writes_one_value_per_unit_into_its_integer_and_fixed_rows)
{
    ASSERT_TRUE(sides(3));
    // Makes the middle unit differ from its neighbours, so values written in the wrong order would
    // show.
    body_of(slots[1])->vitality = int16_t(body_of(slots[1])->maximum_vitality / 4);
    // Two rows start empty and "team" starts with a single 7; after the run each must hold three
    // values, so rows are resized and old contents replaced.
    const int16_t action = make_action(content_query_units_action(identifiers(slots),
        {content_long_parameter(make_tag("vita"), _parameter_integer, {}),
            content_long_parameter(make_tag("fvit"), _parameter_fixed, {}),
            content_long_parameter(make_tag("team"), _parameter_integer, {7})}));
    EXPECT_EQ(query_units_action_proc(action), SUCCEEDED);
    struct row {
        field_tag name;
        int16_t type;
        std::vector<int32_t> expected;
    };
    const int32_t full = body_of(slots[0])->maximum_vitality;
    // The row's type decides the form of the value: "vita" gives the vitality itself, "fvit" its
    // share of the maximum, with 1.0 for an unhurt unit.
    for (const row &r : {row{make_tag("vita"), _parameter_integer, {full, full / 4, full}},
             row{make_tag("fvit"), _parameter_fixed, {FIXED_ONE, FIXED_ONE / 4, FIXED_ONE}},
             row{make_tag("team"), _parameter_integer, {0, 0, 0}}}) {
        map_action_parameter parameter;
        ASSERT_TRUE(get_map_action_parameter(&parameter, action, 0, r.name, r.type));
        // Must stay ahead of the copy below, which reads 12 bytes, three values of four bytes
        // each, whatever the row really holds.
        ASSERT_EQ(parameter.count, 3);
        std::vector<int32_t> values(3);
        memcpy(values.data(), extract_parameter_array_address(&parameter), 12);
        EXPECT_EQ(values, r.expected);
    }
    // The name is one the query knows, but a flag row is neither integer nor fixed, so nothing can
    // be written and the action reports 0.
    const int16_t flag_only = make_action(
        content_query_units_action(identifiers(slots), {content_flag_parameter(make_tag("vita"))}));
    EXPECT_EQ(query_units_action_proc(flag_only), 0u);
}

} // namespace
} // namespace vesk
