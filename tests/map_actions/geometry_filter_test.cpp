// geometry_filter_test.cpp: "geom" gathering units, marking them by polygon, circle, count and team, and writing
// the inside and outside lists, their locations and random choices into the receiving actions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "content/map_action_unit_writer.h"
#include "map_actions/unit_action_procs.h"
#include "spatial_field_fixture.h"
#include "support/log_capture.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Places soldiers, builds a "geom" action from content rows, runs geometry_filter_action_proc on
// it directly and reads the written lists back. The rows say which units to take, how to test
// them, and under which field names to write those inside ("insi") and outside ("outs"). Results
// go to the action named in "resu" or, where a test gives none, into the filter itself. line has
// to run before slots is used, and the order it places units in is the order the expected lists
// rely on.
constexpr world_distance CELL = 512;
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

content_map_action_parameter field_list(const char (&name)[5], std::initializer_list<field_tag> names)
{
    return content_field_name_list_parameter(make_tag(name), names);
}

class geometry_filter : public test::spatial_field_fixture {
protected:
    // Team 0's units along a line 300 apart from (4 cells, 4 cells), then team 1's far away.
    ::testing::AssertionResult line(int n, int m = 0)
    {
        std::vector<soldier_at> field;
        // With CELL at 512 the units stand at x = 2048, 2348, 2648 and so on, all at y = 2048.
        // Team 0 is added first, so slots[n] is the first unit of team 1.
        for (int i = 0; i < n; ++i) field.push_back({0, 0, 4 * CELL + i * 300, 4 * CELL});
        for (int i = 0; i < m; ++i) field.push_back({0, 1, 40 * CELL + i * 300, 40 * CELL});
        return start_field({soldier_kind(_monster_class_melee)}, field);
    }
    // A filter action of these rows ("geom").
    static int16_t filter(std::vector<content_map_action_parameter> rows)
    {
        return make_action(content_geometry_filter_action(std::move(rows)));
    }
    static content_map_action_parameter subjects(const std::vector<int16_t> &identifiers)
    {
        return content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, identifiers);
    }
    // Takes an action index, as make_action returns it, and turns it into the identifier that the
    // "resu" parameter refers to actions by.
    static content_map_action_parameter results_to(int16_t action)
    {
        return content_short_list_parameter(make_tag("resu"), _parameter_action_identifier,
            {get_map_action_identifier(action)});
    }
    // The action's list of the name and type; nullopt-like: present false when it has none.
    static std::vector<int16_t> shorts_of(int16_t action, field_tag name, int16_t type, bool *present = nullptr)
    {
        map_action_parameter parameter;
        // The flag lets a list that exists but holds nothing be found, so a caller can tell an
        // emptied list from one that was never written. Both come back as an empty vector; only
        // present differs.
        const bool found = get_map_action_parameter(&parameter, action, _return_empty_arrays_flag, name, type);
        if (present) *present = found;
        if (!found || parameter.count == 0) return {};
        const auto *elements = static_cast<const int16_t *>(extract_parameter_array_address(&parameter));
        // Copies the elements out, so the result does not depend on the parameter's storage. The
        // cast fits only types with 16-bit elements, such as the identifier lists read here.
        return {elements, elements + parameter.count};
    }
    // A square around the point, in the order the inside test takes.
    static std::vector<world_point2d> square_around(world_point2d p, world_distance half)
    {
        return {{p.x - half, p.y + half}, {p.x + half, p.y + half}, {p.x + half, p.y - half}, {p.x - half, p.y - half}};
    }
};

TEST_F(geometry_filter, inside_and_outside_units_go_to_the_receiving_actions_lists)
{
    ASSERT_TRUE(line(3));
    struct row {
        world_distance half; // of a square around the first two units' midpoint
        size_t inside;
    };
    // The midpoint is x = 2198. A half of 250 spans 1948 to 2448, which holds 2048 and 2348 but
    // not 2648; a half of 10 spans 2188 to 2208 and holds none.
    for (row r : {row{250, 2}, row{10, 0}}) {
        // A fresh receiver for each row, made with values of its own, so the second row cannot
        // pass on lists left by the first.
        const int16_t receiver = make_action(content_attack_action({1, 2, 3}));
        const world_point2d middle = {4 * CELL + 150, 4 * CELL};
        const int16_t action = filter(
            {subjects(identifiers(slots)), content_points_parameter(make_tag("poly"), square_around(middle, r.half)),
                content_flag_parameter(make_tag("clpo")), results_to(receiver), field_list("insi", {make_tag("subj")}),
                field_list("outs", {make_tag("obje")})});
        EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED) << r.half;
        bool present = false;
        const std::vector<int16_t> inside = shorts_of(receiver, make_tag("subj"), _parameter_monster_identifier,
            &present);
        EXPECT_TRUE(present) << "replaced even when empty";
        const std::vector<int16_t> all = identifiers(slots);
        // The units keep the order of the subject list, so the inside list is its first part and
        // the outside list is the rest.
        EXPECT_EQ(inside, std::vector<int16_t>(all.begin(), all.begin() + long(r.inside)));
        EXPECT_EQ(shorts_of(receiver, make_tag("obje"), _parameter_monster_identifier),
            std::vector<int16_t>(all.begin() + long(r.inside), all.end()));
    }
}

TEST_F(geometry_filter, no_units_at_all_gives_nothing_to_test)
{
    ASSERT_TRUE(line(0));
    // The "_map" row gives the filter a test to perform, so the result of 0 comes from having no
    // units and not from having no test.
    const int16_t action = filter({content_flag_parameter(make_tag("_map")), field_list("insi", {make_tag("subj")})});
    EXPECT_EQ(geometry_filter_action_proc(action), 0u);
}

TEST_F(geometry_filter, a_whole_team_is_written_as_object_identifiers)
{
    ASSERT_TRUE(line(2, 3));
    // No subject list, polygon or circle is given: the "team" row alone both brings the units in
    // and lets them pass.
    const int16_t action = filter(
        {content_long_parameter(make_tag("team"), _parameter_integer, {1}), field_list("insi", {make_tag("targ")})});
    EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED);
    const std::vector<int16_t> team1 = identifiers({slots[2], slots[3], slots[4]});
    // Under "targ" the list has the object identifier type, whereas "subj" is read as monster
    // identifiers in the other tests. A lookup with the wrong type would not check this.
    EXPECT_EQ(shorts_of(action, make_tag("targ"), _parameter_object_identifier), team1);
}

TEST_F(geometry_filter, a_circle_holds_what_is_strictly_closer_than_its_radius)
{
    ASSERT_TRUE(line(2));
    const world_point3d first = body_of(slots[0])->location.position;
    // Only x differs from the first unit, so the distance equals the offset exactly and no
    // rounding blurs the edge. The loop then changes x alone.
    body_of(slots[1])->location.position = {first.x + 1023, first.y, first.z};
    struct row {
        world_distance offset;
        size_t inside;
    };
    // Against a radius of 1024, a unit 1023 away is inside and one exactly 1024 away is outside.
    for (row r : {row{1023, 1}, row{1024, 0}}) {
        body_of(slots[1])->location.position.x = first.x + r.offset;
        const int16_t action = filter(
            {subjects(identifiers({slots[1]})), content_points_parameter(make_tag("cent"), {{first.x, first.y}}),
                content_long_parameter(make_tag("radi"), _parameter_world_distance, {1024}),
                field_list("insi", {make_tag("subj")}), field_list("outs", {make_tag("obje")})});
        geometry_filter_action_proc(action);
        EXPECT_EQ(shorts_of(action, make_tag("subj"), _parameter_monster_identifier).size(), r.inside) << r.offset;
    }
}

TEST_F(geometry_filter, a_centre_without_a_radius_is_no_test)
{
    ASSERT_TRUE(line(1));
    test::log_capture log;
    // The "debg" row turns on the action's messages, which the log checks below read.
    const int16_t action = filter({subjects(identifiers(slots)), content_flag_parameter(make_tag("debg")),
        content_points_parameter(make_tag("cent"), {{100, 100}}), field_list("insi", {make_tag("subj")})});
    // The centre is dropped for want of a radius, which leaves no test at all, so the action
    // reports no success instead of passing every unit.
    EXPECT_EQ(geometry_filter_action_proc(action), 0u);
    EXPECT_TRUE(log.contains("found a centerpoint but no radius!"));
    EXPECT_TRUE(log.contains("didn't perform any tests (no circles or geometries)!"));
}

TEST_F(geometry_filter, a_count_marks_the_first_items_inside)
{
    ASSERT_TRUE(line(5));
    // Position plays no part here: with a count of 2, the first two of the five subjects are
    // inside and the other three outside.
    const int16_t action = filter(
        {subjects(identifiers(slots)), content_long_parameter(make_tag("coun"), _parameter_integer, {2}),
            field_list("insi", {make_tag("subj")}), field_list("outs", {make_tag("obje")})});
    EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED);
    const std::vector<int16_t> all = identifiers(slots);
    EXPECT_EQ(shorts_of(action, make_tag("subj"), _parameter_monster_identifier),
        std::vector<int16_t>(all.begin(), all.begin() + 2));
    EXPECT_EQ(shorts_of(action, make_tag("obje"), _parameter_monster_identifier),
        std::vector<int16_t>(all.begin() + 2, all.end()));
}

TEST_F(geometry_filter, a_random_choice_draws_once_per_chosen_unit_and_chooses_among_the_inside)
{
    ASSERT_TRUE(line(10));
    const std::vector<int16_t> all = identifiers(slots);
    set_random_seed(99);
    // Three draws from seed 99 give the seed that the filter has to end on. The seed is then set
    // back to 99, so a choice that used more or fewer draws would stop at a different value.
    for (int k = 0; k < 3; ++k) vesk_random();
    const uint32_t after_three = get_random_seed();
    set_random_seed(99);
    const int16_t action = filter(
        {subjects(all), content_flag_parameter(make_tag("_map")), content_flag_parameter(make_tag("rand")),
            content_long_parameter(make_tag("_max"), _parameter_integer, {3}), field_list("insi", {make_tag("subj")})});
    EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED);
    EXPECT_EQ(get_random_seed(), after_three) << "one draw per chosen unit";
    const std::vector<int16_t> chosen = shorts_of(action, make_tag("subj"), _parameter_monster_identifier);
    ASSERT_EQ(chosen.size(), 3u);
    // A set drops duplicates, so a size of 3 shows that no unit was chosen twice.
    EXPECT_EQ(std::set<int16_t>(chosen.begin(), chosen.end()).size(), 3u);
    for (int16_t identifier : chosen) EXPECT_NE(std::find(all.begin(), all.end(), identifier), all.end());
}

// With "rand" the outside list is filled from the inside units. A count of 4 puts all four inside
// and none outside, yet "obje" receives four. A count of 0 leaves four outside, yet "obje" is
// written empty.
TEST_F(geometry_filter, a_random_outside_list_holds_inside_items_and_is_emptied_when_none_is_inside)
{
    ASSERT_TRUE(line(4));
    struct row {
        int32_t count;
        size_t written;
    };
    for (row r : {row{4, 4}, row{0, 0}}) {
        const int16_t action = filter(
            {subjects(identifiers(slots)), content_long_parameter(make_tag("coun"), _parameter_integer, {r.count}),
                content_flag_parameter(make_tag("rand")), field_list("outs", {make_tag("obje")})});
        geometry_filter_action_proc(action);
        bool present = false;
        EXPECT_EQ(shorts_of(action, make_tag("obje"), _parameter_monster_identifier, &present).size(), r.written);
        // The field has to exist even with nothing in it, so the empty row also shows that the
        // list was written and not skipped.
        EXPECT_TRUE(present);
    }
}

TEST_F(geometry_filter, subjects_with_objects_to_test_are_refused)
{
    ASSERT_TRUE(line(1));
    // "obje" holds object identifiers here, which makes it a second set of things to test. The
    // "subt" row of the unit filter test gives "obje" as monster identifiers beside subjects, and
    // that is accepted.
    const int16_t action = filter({subjects(identifiers(slots)),
        content_short_list_parameter(make_tag("obje"), _parameter_object_identifier, {5}),
        content_flag_parameter(make_tag("_map")), field_list("insi", {make_tag("subj")})});
    EXPECT_EQ(geometry_filter_action_proc(action), 0u);
}

TEST_F(geometry_filter, locations_of_the_inside_units_are_written_as_points)
{
    ASSERT_TRUE(line(2));
    const int16_t action = filter({subjects(identifiers(slots)), content_flag_parameter(make_tag("_map")),
        field_list("inlo", {make_tag("wayp")})});
    EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED);
    world_point2d second;
    // Index 1 is the second point, which belongs to the second subject at x = 2048 + 300 = 2348,
    // so the points follow the order of the units.
    ASSERT_TRUE(get_indexed_world_point2d_parameter(action, make_tag("wayp"), &second, 1));
    EXPECT_EQ(second.x, 4 * CELL + 300);
    EXPECT_EQ(second.y, 4 * CELL);
}

TEST_F(geometry_filter, unit_filters_keep_the_subjects_that_pass_every_one_present)
{
    ASSERT_TRUE(line(4));
    // One unit is set apart by its ammunition and another by its action, so each of those filters
    // has a different unit to pick out.
    unit(slots[1])->ammunition_count = 5;
    unit(slots[2])->action = _monster_action_taunting;
    const std::vector<int16_t> all = identifiers(slots);
    struct row {
        std::vector<content_map_action_parameter> filters;
        std::vector<int16_t> kept;
    };
    // With 5 rounds only all[1] is above 4, and "amm<" keeps the other three. "taun" keeps the one
    // taunting unit, "pow>" with 9 keeps all four, and "subt" takes the units listed in "obje"
    // away from the subjects.
    const row rows[] = {
        {{content_long_parameter(make_tag("amm>"), _parameter_integer, {4})}, {all[1]}},
        {{content_long_parameter(make_tag("amm<"), _parameter_integer, {4})}, {all[0], all[2], all[3]}},
        {{content_flag_parameter(make_tag("taun"))}, {all[2]}},
        {{content_long_parameter(make_tag("pow>"), _parameter_integer, {9})}, all},
        {{content_flag_parameter(make_tag("subt")),
             content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, {all[0], all[3]})},
            {all[1], all[2]}},
    };
    for (const row &r : rows) {
        // "_map" puts every subject inside, so whatever is missing from the written list was
        // removed by the row's own filter.
        std::vector<content_map_action_parameter> parameters = {subjects(all), content_flag_parameter(make_tag("_map")),
            field_list("insi", {make_tag("subj")})};
        parameters.insert(parameters.end(), r.filters.begin(), r.filters.end());
        const int16_t action = filter(parameters);
        EXPECT_EQ(geometry_filter_action_proc(action), SUCCEEDED);
        EXPECT_EQ(shorts_of(action, make_tag("subj"), _parameter_monster_identifier), r.kept);
    }
}

} // namespace
} // namespace vesk
