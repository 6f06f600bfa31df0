// spatial_groups_test.cpp: who seeds and joins a group, the member cap by version, separation, supergroups and
// their work list, power 0, the obstruction angle, and the buffer's budget in stored sizes.

#include <gtest/gtest.h>

#include <vector>

#include "map_actions/spatial_groups.h"
#include "spatial_field_fixture.h"
#include "support/log_capture.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// Places soldiers at chosen distances, builds the spatial groups and compares the counts, sums and
// buffer use with numbers worked out by hand. A field is started first, then bodies and units are
// changed, and only then are the groups built, because the build reads the units as they stand at
// that moment. The results are global lists that the fixture's groups() and supergroups() copy in
// list order. The order in which soldiers are placed therefore matters: it decides which group
// comes first and which one starts a supergroup.
class spatial_groups : public test::spatial_field_fixture {};

// The side of a map cell in world units. Cell 10 runs from 5120 to 5631, so 10 * CELL + 256 is its
// middle.
constexpr world_distance CELL = 512;

TEST_F(spatial_groups, a_map_without_units_has_neither_list)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, {}));
    build_spatial_groups();
    // With nobody to seed a group, both list heads have to be null, so that code walking the lists
    // stops at once.
    EXPECT_EQ(first_spatial_group, nullptr);
    EXPECT_EQ(first_spatial_supergroup, nullptr);
    EXPECT_EQ(spatial_groups_buffer_used(), 0);
}

TEST_F(spatial_groups, invisible_untargetable_and_ambient_units_seed_nothing_and_the_first_two_join_nothing)
{
    // Slots 0 and 1 stand beside slot 2 and would seed before it; slot 3 is ambient life, alone.
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee), soldier_kind(_monster_class_ambient_life)},
        {{0, 0, 10 * CELL, 10 * CELL}, {0, 0, 10 * CELL + 100, 10 * CELL}, {0, 0, 10 * CELL + 200, 10 * CELL},
            {1, 0, 30 * CELL, 30 * CELL}}));
    // Set between placing and building: the two units are on the map like the others, and only the
    // flags keep them out.
    body_of(slots[0])->flags |= _object_is_invisible_flag;
    unit(slots[1])->extra_flags |= _monster_cannot_be_autotargeted_extra_flag;
    build_spatial_groups();
    auto list = groups();
    ASSERT_EQ(list.size(), 1u);
    // The flagged units stand only 200 and 100 away from slot 2, near enough to join, so a group
    // of one shows that they were passed over as members too. The ambient unit is 20 cells off and
    // would have made a second group had it seeded.
    EXPECT_EQ(members(list[0]), std::vector<int16_t>{slots[2]});
    ASSERT_EQ(supergroups().size(), 1u);
    EXPECT_EQ(supergroups()[0]->monster_index, slots[2]);
}

TEST_F(spatial_groups, a_crowd_stops_growing_at_the_cap_of_its_version_tested_only_before_a_member)
{
    struct row {
        int32_t version;
        int16_t cap;
    };
    for (row r : {row{GAMEPLAY_VERSION_180, 126}, row{GAMEPLAY_VERSION_130, 30}}) {
        std::vector<soldier_at> crowd;
        // Twenty to a row, 256 apart, puts four soldiers in each cell with no gaps, so nothing but
        // the cap can split the crowd of 200.
        for (int i = 0; i < 200; ++i) crowd.push_back({0, 0, 10 * CELL + (i % 20) * 256, 10 * CELL + (i / 20) * 256});
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, crowd, r.version));
        build_spatial_groups();
        auto list = groups();
        ASSERT_GE(list.size(), 2u) << r.version;
        // The last scan may carry the first group past the cap, never by more than one block's worth (four a cell).
        EXPECT_GE(list[0]->monster_count, r.cap) << r.version;
        // The block around a member is nine cells, with four soldiers each, or 36. A group one
        // short of the cap may still scan a whole block: 125 + 36 = 161, which is below 126 + 36.
        EXPECT_LT(list[0]->monster_count, r.cap + 36) << r.version;
        int32_t total = 0;
        for (const spatial_group *group : list) total += group->monster_count;
        // Those left out by the cap go into later groups; nobody is lost or counted twice.
        EXPECT_EQ(total, 200) << r.version;
    }
}

TEST_F(spatial_groups, units_join_within_the_block_around_a_member_and_stay_apart_beyond_it)
{
    struct row {
        world_distance gap;
        size_t groups;
    };
    // The first soldier stands in the middle of cell 10. A gap of one cell puts the other in cell
    // 11, inside the block around the first; two cells put it in cell 12, just outside, and it
    // seeds a group of its own.
    for (row r : {row{CELL, 1}, row{2 * CELL, 2}, row{3 * CELL, 2}, row{6 * CELL, 2}}) {
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)},
            {{0, 0, 10 * CELL + 256, 10 * CELL + 256}, {0, 0, 10 * CELL + 256 + r.gap, 10 * CELL + 256}}));
        build_spatial_groups();
        EXPECT_EQ(groups().size(), r.groups) << r.gap;
    }
}

TEST_F(spatial_groups, a_group_records_centre_radius_facing_power_and_range_of_its_members)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile, 7, 3000)},
        {{0, 1, 5000, 5000}, {0, 1, 5300, 5000}, {0, 1, 5000, 5600}}));
    // Facing and velocity are set on the bodies before the build. Only the first soldier moves, so
    // the group's velocity is a third of his: 30 / 3 = 10 and -6 / 3 = -2.
    for (int16_t slot : slots) body_of(slot)->location.yaw = 16384;
    body_of(slots[0])->location.velocity = {30, -6, 0};
    build_spatial_groups();
    auto list = groups();
    ASSERT_EQ(list.size(), 1u);
    const spatial_group &group = *list[0];
    EXPECT_EQ(group.team_index, 1);
    EXPECT_EQ(group.monster_count, 3);
    EXPECT_EQ(group.center.x, 15300 / 3);
    EXPECT_EQ(group.center.y, 15600 / 3);
    // The centre is (5100, 5200). The third soldier is off it by 100 and 400, and the radius is
    // the larger of these, 400, not the straight-line distance of about 412.
    EXPECT_EQ(group.radius, 5600 - 15600 / 3);
    EXPECT_EQ(group.facing, 16384);
    // Power is added up, 3 * 7 = 21, while the range stays that of a single member.
    EXPECT_EQ(group.power, 21);
    EXPECT_EQ(group.range, 3000);
    EXPECT_EQ(group.velocity.i, 10);
    EXPECT_EQ(group.velocity.j, -2);
    EXPECT_EQ(group.flags, _spatial_group_in_supergroup_flag);
    // One group of 48 bytes, a 2-byte index for each of three members, and one supergroup of 32:
    // 86 bytes.
    EXPECT_EQ(spatial_groups_buffer_used(), 48 + 2 * 3 + 32);
}

TEST_F(spatial_groups, groups_of_the_starting_type_stay_out_of_its_supergroup)
{
    // Two archer groups apart from each other, each touching one of the two warriors.
    constexpr world_distance y = 20 * CELL;
    // By cell the archers stand in 10 and 13 and the warriors in 11 and 12. The archers are too
    // far apart to share a group, the warriors are neighbours and form one, and each archer is
    // next to a warrior: three groups.
    const soldier_at archer1 = {1, 0, 5376, y}, archer2 = {1, 0, 6912, y};
    const soldier_at warrior1 = {0, 0, 5900, y}, warrior2 = {0, 0, 6400, y};
    struct row {
        std::vector<soldier_at> soldiers;
        std::vector<int16_t> supergroup_counts;
    };
    // Started by the first archer, the supergroup takes the two warriors, 1 + 2 = 3, but not the
    // second archer, who is of the starting type and is left with a supergroup of 1. Started by
    // the warriors, it takes both archers: 2 + 1 + 1 = 4.
    for (const row &r :
        {row{{archer1, archer2, warrior1, warrior2}, {3, 1}}, row{{warrior1, warrior2, archer1, archer2}, {4}}}) {
        ASSERT_TRUE(
            start_field({soldier_kind(_monster_class_melee), soldier_kind(_monster_class_missile)}, r.soldiers));
        build_spatial_groups();
        ASSERT_EQ(groups().size(), 3u);
        std::vector<int16_t> counts;
        for (const spatial_supergroup *s : supergroups()) counts.push_back(s->monster_count);
        EXPECT_EQ(counts, r.supergroup_counts);
        for (const spatial_group *group : groups()) EXPECT_NE(group->owner_supergroup, nullptr);
    }
}

TEST_F(spatial_groups, a_supergroup_sums_sixteen_groups_and_owns_the_seventeenth)
{
    std::vector<monster_definition> kinds;
    std::vector<soldier_at> soldiers;
    // Each soldier is of a kind of his own, so however close they stand they make 17 groups of
    // one.
    for (int16_t k = 0; k < 17; ++k) {
        kinds.push_back(soldier_kind(_monster_class_melee, 5));
        // Around the first, each within the member distance of it.
        world_distance dx = k == 0 ? 0 : (k % 4 - 2) * 120, dy = k == 0 ? 0 : (k / 4 - 2) * 120 + 60;
        soldiers.push_back({k, 0, 20 * CELL + dx, 20 * CELL + dy});
    }
    ASSERT_TRUE(start_field(kinds, soldiers));
    build_spatial_groups();
    auto list = groups();
    ASSERT_EQ(list.size(), 17u);
    auto supers = supergroups();
    ASSERT_EQ(supers.size(), 1u);
    // Sixteen groups are summed, 16 * 5 = 80. The seventeenth is flagged and owned like the rest
    // but adds nothing; with it the power would be 85.
    EXPECT_EQ(supers[0]->monster_count, 16);
    EXPECT_EQ(supers[0]->power, 80);
    EXPECT_TRUE(list[16]->flags & _spatial_group_in_supergroup_flag);
    EXPECT_EQ(list[16]->owner_supergroup, supers[0]);
}

TEST_F(spatial_groups, power_zero_leaves_the_supergroup_fields_zero)
{
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee, 0, 900)}, {{0, 0, 9000, 9000}, {0, 0, 9100, 9050}}));
    // Range, position and velocity are all nonzero here, so the zeros below cannot come from the
    // soldiers themselves. The fields are weighted by power, and with a total of 0 there is no
    // mean to take; the count does not depend on power and is still 2.
    for (int16_t slot : slots) body_of(slot)->location.velocity = {40, 40, 0};
    build_spatial_groups();
    auto supers = supergroups();
    ASSERT_EQ(supers.size(), 1u);
    const spatial_supergroup &s = *supers[0];
    EXPECT_EQ(s.monster_count, 2);
    EXPECT_EQ(s.center.x, 0);
    EXPECT_EQ(s.center.y, 0);
    EXPECT_EQ(s.velocity.nonzero(), 0);
    EXPECT_EQ(s.facing, 0);
    EXPECT_EQ(s.range, 0);
    EXPECT_EQ(s.radius, 0);
}

TEST_F(spatial_groups, a_supergroup_weighs_its_groups_by_power)
{
    // A group of power 30 and one of power 10, of two kinds, touching.
    ASSERT_TRUE(
        start_field({soldier_kind(_monster_class_melee, 30, 100), soldier_kind(_monster_class_missile, 10, 2000)},
            {{0, 0, 8000, 8000}, {1, 0, 8400, 8000}}));
    build_spatial_groups();
    auto supers = supergroups();
    ASSERT_EQ(supers.size(), 1u);
    // (240000 + 84000) / 40 = 8100, nearer the stronger group; an unweighted mean would be 8200.
    EXPECT_EQ(supers[0]->center.x, (8000 * 30 + 8400 * 10) / 40);
    EXPECT_EQ(supers[0]->center.y, 8000);
    EXPECT_EQ(supers[0]->power, 40);
    // The missile group stands 300 from the centre and reaches 2000 beyond it.
    EXPECT_EQ(supers[0]->range, 2300);
}

// An offset whose arctangent is exactly the angle.
world_point2d offset_at_angle(int32_t wanted)
{
    // Tries whole offsets row by row and returns the first whose arctangent matches. (0, 0) means
    // that none was found, which the caller catches by checking x.
    for (world_distance y = 200; y < 3000; ++y) {
        for (world_distance x = 200; x < 3000; ++x) {
            if (arctangent(x, y) == wanted) return {x, y};
        }
    }
    return {0, 0};
}

// Angles of directions come in steps of 64: 8128 is the largest difference below an eighth of a circle.
TEST_F(spatial_groups, an_enemy_melee_group_obstructs_below_an_eighth_of_a_circle_off_the_line)
{
    const world_point2d origin = {20000, 20000};
    struct row {
        int32_t angle;
        bool obstructs;
    };
    // An eighth of a circle is 8192: one step below it obstructs, the eighth itself no longer
    // does.
    for (row r : {row{8128, true}, row{8192, false}, row{0, true}}) {
        // Angle 0 needs an offset with y at 0, which the search never tries because it starts at
        // 200, so it is written out.
        world_point2d off = r.angle == 0 ? world_point2d{700, 0} : offset_at_angle(r.angle);
        ASSERT_NE(off.x, 0) << r.angle;
        // The target lies straight west of the origin; the melee group somewhere between at the angle.
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_missile), soldier_kind(_monster_class_melee)},
            {{0, 1, origin.x - 4000, origin.y}, {1, 1, origin.x - off.x, origin.y - off.y}}));
        build_spatial_groups();
        auto list = groups();
        ASSERT_EQ(list.size(), 2u);
        // list[0] is the missile group, placed first, and serves as the target. Both groups are of
        // team 1 and the last argument is the friendly team, so with 0 the melee group is an enemy
        // in the way, and with 1 it is the asker's own.
        const spatial_group *found = obstructing_group(origin, list[0], 0);
        EXPECT_EQ(found, r.obstructs ? list[1] : nullptr) << r.angle;
        // Never the friendly team's own, nor one of another team than the target's.
        EXPECT_EQ(obstructing_group(origin, list[0], 1), nullptr);
    }
}

TEST_F(spatial_groups, four_hundred_isolated_units_fill_the_budget_up_to_the_supergroup_overflow)
{
    std::vector<soldier_at> field;
    // Three cells between neighbours is beyond the block around a member, so each soldier is a
    // group and would be a supergroup of his own.
    for (int i = 0; i < 400; ++i) field.push_back({0, 0, (i % 20) * 3 * CELL + 256, (i / 20) * 3 * CELL + 256});
    ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, field));
    test::log_capture log;
    build_spatial_groups();
    EXPECT_EQ(groups().size(), 400u);
    // 400 groups of 50 bytes, then 143 supergroups of 32 take exactly the 24,576.
    EXPECT_EQ(supergroups().size(), 143u);
    // Each group is 48 bytes and one 2-byte index, 400 * 50 = 20000 in all. The 4576 bytes left
    // hold 143 supergroups of 32 with nothing over.
    EXPECT_EQ(spatial_groups_buffer_used(), 24576);
    EXPECT_TRUE(log.contains("### spatial supergroups overflowed internal buffer"));
    EXPECT_FALSE(log.contains("### spatial groups overflowed internal buffer"));
    // Index 143 is the 144th group, the first to find no room for a supergroup; it keeps its place
    // in the list without an owner.
    EXPECT_EQ(groups()[143]->owner_supergroup, nullptr);
}

TEST_F(spatial_groups, two_builds_of_one_field_agree_and_a_move_changes_the_checksum)
{
    std::vector<soldier_at> field;
    // Kinds alternate and every third soldier is of team 1, so the checksum covers a mixture of
    // kinds and teams.
    for (int i = 0; i < 60; ++i)
        field.push_back({int16_t(i % 2), int16_t(i % 3 == 0), 3000 + i * 170, 4000 + (i % 7) * 90});
    ASSERT_TRUE(
        start_field({soldier_kind(_monster_class_melee, 12, 300), soldier_kind(_monster_class_missile, 8, 4000)},
            field));
    build_spatial_groups();
    const uint32_t first = spatial_groups_checksum();
    build_spatial_groups();
    EXPECT_EQ(spatial_groups_checksum(), first);
    // x goes from 3850 to 3890, both within cell 7 (3584 to 4095), so the body can be moved
    // without being relinked in the mesh. A longer move would have to disconnect and reconnect it.
    body_of(slots[5])->location.position.x += 40;
    build_spatial_groups();
    EXPECT_NE(spatial_groups_checksum(), first);
}

} // namespace
} // namespace vesk
