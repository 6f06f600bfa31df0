// move_marker_action_test.cpp: "moma": markers placed beside a team's largest force (its ring search and its
// blocked cells), a group shifted onto a destination, and units swapped into the places of others.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/map_action_world_writer.h"
#include "map_actions/world_action_procs.h"
#include "spatial_field_fixture.h"
#include "world/markers.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// The tests place two teams on a spatial field, call the action's procedure directly, and compare
// the positions of markers or units before and after. One parameter picks the behaviour in each
// test: "team" sends markers beside that team's largest force, "dest" shifts a group, and "targ"
// trades units into others' places. The expected force centre is taken from the spatial groups, so
// field() must have run first. A cell is 512 world units wide, so a shift right by 9 turns a
// position into a cell number.
constexpr world_distance CELL = 512;

class move_marker : public test::spatial_field_fixture {
protected:
    // Team 0's scouts far apart at the south-west, then team 1's force of `force` units round cell (30, 30).
    ::testing::AssertionResult field(int force = 4)
    {
        std::vector<soldier_at> soldiers = {{0, 0, 3 * CELL, 3 * CELL}, {0, 0, 5 * CELL, 4 * CELL}};
        // Four units 100 apart span 300 units, so the whole default force stands in cell (30, 30).
        // They follow the two scouts in the list, which makes slots[2] the first unit of team 1.
        for (int i = 0; i < force; ++i) soldiers.push_back({0, 1, 30 * CELL + i * 100, 30 * CELL + 256});
        auto started = start_field({soldier_kind(_monster_class_melee)}, soldiers);
        if (!started) return started;
        // The groups are built from the units' places, so this has to come after the units are on
        // the field. force_center() finds its force in them.
        build_spatial_groups();
        return ::testing::AssertionSuccess();
    }
    // The action is deleted before returning, so a test can run several without leaving any
    // behind. The result flags are kept aside first.
    uint32_t run(const std::vector<int16_t> &subjects, std::vector<content_map_action_parameter> rows)
    {
        int16_t action = make_action(content_move_marker_action(subjects, std::move(rows)));
        uint32_t result = move_marker_action_proc(action);
        delete_map_action(action);
        return result;
    }
    static marker_data *scout_marker(int i) { return marker(i); }
    // The centre of team 1's largest force.
    static world_point2d force_center()
    {
        const spatial_supergroup *largest = nullptr;
        for (const spatial_supergroup *s : supergroups())
            if (s->team_index == 1 && (!largest || s->monster_count > largest->monster_count)) largest = s;
        EXPECT_NE(largest, nullptr);
        return largest ? largest->center : world_point2d{0, 0};
    }
    static world_point2d at(int16_t slot)
    {
        const world_point3d &p = body_of(slot)->location.position;
        return {p.x, p.y};
    }
    static content_map_action_parameter team(int32_t t)
    {
        return content_long_parameter(make_tag("team"), _parameter_integer, {t});
    }
};

// Checks the rules of a good cell rather than a fixed one: its centre, at most one ring from the
// force, holding no object that is both solid and visible. The two markers are not compared with
// each other.
TEST_F(move_marker, markers_go_to_the_first_free_cell_round_the_largest_force_and_face_it)
{
    ASSERT_TRUE(field());
    const world_point2d force = force_center();
    const world_point2d scout0 = at(slots[0]);
    const std::vector<int16_t> markers = {scout_marker(0)->identifier, scout_marker(1)->identifier};
    EXPECT_EQ(run(markers, {team(1)}), _map_action_proc_succeeded_flag);
    const int32_t cx = force.x >> 9, cy = force.y >> 9;
    for (int i = 0; i < 2; ++i) {
        // The low nine bits are the offset inside the cell, and 256 is the middle of 512.
        const marker_data *m = scout_marker(i);
        // A cell centre next to the force, in a cell without a solid visible object.
        EXPECT_EQ(m->location.position.x & (CELL - 1), 256);
        EXPECT_EQ(m->location.position.y & (CELL - 1), 256);
        EXPECT_LE(std::max(std::abs((m->location.position.x >> 9) - cx), std::abs((m->location.position.y >> 9) - cy)),
            1);
        const mesh_cell *cell = get_mesh_cell(m->location.position.x >> 9, m->location.position.y >> 9);
        for (int16_t o = cell->first_object_index; o != NONE; o = get_object_data(o)->next_object_index)
            EXPECT_FALSE((get_object_data(o)->flags & _object_is_solid_flag)
                && !(get_object_data(o)->flags & _object_is_invisible_flag));
        // The yaw is the direction from the marker to the force centre, not to the middle of the
        // centre's cell.
        EXPECT_EQ(m->location.yaw,
            angle(arctangent(force.x - m->location.position.x, force.y - m->location.position.y)));
    }
    EXPECT_EQ(at(slots[0]).x, scout0.x) << "units on the map stay where they are";
    EXPECT_EQ(at(slots[0]).y, scout0.y);
}

// Team 5 has no units here, so there is no force to go to. The action still reports success and
// the marker keeps its place.
TEST_F(move_marker, a_team_without_a_force_moves_nothing)
{
    ASSERT_TRUE(field());
    const world_point3d before = scout_marker(0)->location.position;
    EXPECT_EQ(run({scout_marker(0)->identifier}, {team(5)}), _map_action_proc_succeeded_flag);
    EXPECT_EQ(scout_marker(0)->location.position.x, before.x);
    EXPECT_EQ(scout_marker(0)->location.position.y, before.y);
}

TEST_F(move_marker, a_cell_found_only_on_the_last_ring_counts_as_none_found)
{
    struct row {
        int32_t blocked_rings; // rings 0 to this one hold a model in every cell
        bool at_center;
    };
    // With rings 0 to 17 blocked, the marker lands on ring 18. With ring 18 blocked too, the free
    // cells beyond are not used and the marker goes to the exact force centre, although that cell
    // is itself blocked.
    for (const row &r : {row{17, false}, row{18, true}}) {
        ASSERT_TRUE(field());
        const world_point2d force = force_center();
        const int32_t cx = force.x >> 9, cy = force.y >> 9;
        for (int32_t y = cy - r.blocked_rings; y <= cy + r.blocked_rings; ++y)
            for (int32_t x = cx - r.blocked_rings; x <= cx + r.blocked_rings; ++x)
                if (mesh_cell *cell = get_mesh_cell(x, y)) cell->model_index = 0;
        run({scout_marker(0)->identifier}, {team(1)});
        const world_point3d &p = scout_marker(0)->location.position;
        if (r.at_center) {
            EXPECT_EQ(p.x, force.x);
            EXPECT_EQ(p.y, force.y);
        } else {
            EXPECT_EQ(std::max(std::abs((p.x >> 9) - cx), std::abs((p.y >> 9) - cy)), r.blocked_rings + 1);
        }
        // The models are taken out again, so the next row does not depend on start_field()
        // clearing the mesh.
        for (int32_t y = cy - r.blocked_rings; y <= cy + r.blocked_rings; ++y)
            for (int32_t x = cx - r.blocked_rings; x <= cx + r.blocked_rings; ++x)
                if (mesh_cell *cell = get_mesh_cell(x, y)) cell->model_index = NONE;
    }
}

// The subjects here are units, and all of them move by the same offset. The scouts at cells (3, 3)
// and (5, 4) have their centre at (4, 3.5), so each moves 16 cells in x and 16.5 in y.
TEST_F(move_marker, a_destination_moves_the_group_keeping_its_shape)
{
    ASSERT_TRUE(field());
    const std::vector<int16_t> scouts = {slots[0], slots[1]};
    const world_point2d a = at(slots[0]), b = at(slots[1]);
    EXPECT_EQ(run(identifiers(scouts), {content_points_parameter(make_tag("dest"), {{20 * CELL, 20 * CELL}})}),
        _map_action_proc_succeeded_flag);
    EXPECT_EQ(at(slots[1]).x - at(slots[0]).x, b.x - a.x);
    EXPECT_EQ(at(slots[1]).y - at(slots[0]).y, b.y - a.y);
    world_point2d center;
    get_centerpoint_of_monster_indexes(2, scouts.data(), &center);
    // One unit of tolerance allows for the rounding of an integer centre.
    EXPECT_NEAR(center.x, 20 * CELL, 1);
    EXPECT_NEAR(center.y, 20 * CELL, 1);
}

// Subjects and targets are paired by their position in the two lists. With one target for two
// scouts, only the first scout moves, and it takes over the target's experience, battles,
// ammunition and name.
TEST_F(move_marker, a_swap_takes_the_targets_places_and_leaves_them_without_experience)
{
    ASSERT_TRUE(field());
    monster_data *target = unit(slots[2]);
    target->experience = 80;
    target->battles_survived = 3;
    target->ammunition_count = 9;
    memset(target->name, 'n', sizeof(target->name)); // unterminated, as damaged data could leave it
    const world_point2d target_place = at(slots[2]), second_scout = at(slots[1]);
    EXPECT_EQ(run({unit(slots[0])->identifier, unit(slots[1])->identifier},
                  {content_short_list_parameter(make_tag("targ"), _parameter_monster_identifier,
                      {unit(slots[2])->identifier})}),
        _map_action_proc_succeeded_flag);
    EXPECT_EQ(at(slots[0]).x, target_place.x);
    EXPECT_EQ(at(slots[0]).y, target_place.y);
    EXPECT_EQ(at(slots[1]).x, second_scout.x) << "the list of targets is shorter";
    const monster_data *subject = unit(slots[0]);
    EXPECT_EQ(subject->experience, 80);
    EXPECT_EQ(subject->battles_survived, 3);
    EXPECT_EQ(subject->ammunition_count, 9);
    // The source name fills its whole array, so the copy must give up the last character to end in
    // a terminator.
    EXPECT_EQ(strnlen(subject->name, sizeof(subject->name)), sizeof(subject->name) - 1);
    EXPECT_EQ(unit(slots[2])->experience, 0);
    EXPECT_EQ(unit(slots[2])->battles_survived, 0);
    EXPECT_EQ(at(slots[2]).x, target_place.x) << "the target stays";
}

} // namespace
} // namespace vesk
