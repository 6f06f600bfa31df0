// local_projectile_group_action_test.cpp: "lpgr" on a map's local projectile group markers: groups made from markers
// that have none (hidden ones shown), never a second for a marker that has one, opacity and turning off for the
// groups that exist, success when none does.

#include <gtest/gtest.h>

#include <vector>

#include "content/local_projectile_writer.h"
#include "content/map_action_presentation_writer.h"
#include "map_actions/map_actions.h"
#include "map_actions/presentation_action_procs.h"
#include "support/effects_fixture.h"
#include "support/map_actions_fixture.h"
#include "world/local_projectiles.h"
#include "world/markers.h"

namespace vesk {
namespace {

// Checks the "lpgr" action against two group markers, one shown and one hidden. Each marker's
// data_index leads to its group or is NONE, and the tests follow that link to see which groups
// were made, changed or left alone. The fixture places the markers before it starts the script
// engine, and every test calls start_with_markers before it builds an action. Actions are made
// from the same content rows a map would hold and handed directly to the proc.
constexpr tag GROUP_TAG = make_tag("lpa0");
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

class local_projectile_group_action_test : public test::effects_fixture {
protected:
    // The script engine is started on top of the effects world, so it is taken down first, while
    // that world still exists.
    void TearDown() override
    {
        dispose_map_actions_from_old_map();
        effects_fixture::TearDown();
    }
    // Two group markers, the second hidden; the map's markers placed and its script engine started.
    void start_with_markers()
    {
        // A copy, so the changes below leave the shared default definition as it was.
        local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.sequence_indexes[_group_sequence_in_flight] = _effect_sequence_smoke;
        definition.sequence_indexes[_group_sequence_stain] = NONE;
        definition.target_number_lower_bound = 2;
        // With no delta above the lower bound, the target number has no spread around 2.
        definition.target_number_delta = 0;
        definition.radius_lower_bound = 100;
        content_map map = test::flat_map(1, 1);
        map.palette.push_back(content_palette_entry(_marker_local_projectile_group, GROUP_TAG));
        map.markers.push_back(content_marker(_marker_local_projectile_group, 0, {8 * WORLD_ONE, 8 * WORLD_ONE, 0}));
        // Both markers use palette entry 0 and so the same definition; only the flag and the
        // position differ.
        marker_data hidden = content_marker(_marker_local_projectile_group, 0, {20 * WORLD_ONE, 8 * WORLD_ONE, 0});
        // The flag has to be set before the markers are added to the map, because shown markers
        // receive their group at that moment and hidden ones do not.
        hidden.flags |= _marker_is_invisible_flag;
        map.markers.push_back(hidden);
        ASSERT_TRUE(start({make_local_projectile_group_tag(GROUP_TAG, "group", definition)}, map));
        add_markers_to_new_map();
        initialize_map_actions_for_new_map();
        int32_t count = 0;
        // Points at the engine's own markers, so the tests see changes the proc makes to flags and
        // data_index without fetching them again.
        markers = get_marker_array_of_type(_marker_local_projectile_group, &count);
        ASSERT_EQ(count, 2);
    }
    static int16_t action(const content_map_action &row)
    {
        int16_t index = new_map_action(NONE);
        set_map_action_tag(index, row.tag);
        return test::add_map_action_parameters(index, row.parameters);
    }
    // Walks all the slots in use so far and counts those that hold a group, since a freed slot
    // gives null. This finds a surplus group even when no marker refers to it.
    static int32_t groups()
    {
        int32_t count = 0;
        for (int32_t index = 0; index < local_projectile_group_data_globals.count; ++index)
            count += get_local_projectile_group(index) != nullptr;
        return count;
    }

    marker_data *markers = nullptr;
};

TEST_F(local_projectile_group_action_test, on_makes_groups_only_for_markers_without_one_then_opacity_and_off_apply)
{
    start_with_markers();
    ASSERT_NE(markers[0].data_index, NONE) << "a shown marker has its group from the start";
    ASSERT_EQ(markers[1].data_index, NONE);
    // Remembered so that the later comparison can show the shown marker kept this very group and
    // did not get a replacement.
    const int16_t shown_group = markers[0].data_index;
    ASSERT_EQ(groups(), 1);

    const std::vector<int16_t> both = {markers[0].identifier, markers[1].identifier};
    // Both markers are named, but only the hidden one lacks a group, so the count goes from 1 to
    // 2.
    EXPECT_EQ(local_projectile_group_action_proc(
                  action(content_local_projectile_group_action(both, {content_flag_parameter(make_tag("__on"))}))),
        SUCCEEDED);
    EXPECT_EQ(groups(), 2) << "one new group, for the hidden marker";
    EXPECT_EQ(markers[0].data_index, shown_group);
    EXPECT_NE(markers[1].data_index, NONE);
    EXPECT_FALSE(markers[1].flags & _marker_is_invisible_flag);

    EXPECT_EQ(local_projectile_group_action_proc(action(content_local_projectile_group_action(both,
                  {content_long_parameter(make_tag("opac"), _parameter_fixed, {3 * FIXED_ONE}),
                      content_flag_parameter(make_tag("_off"))}))),
        SUCCEEDED);
    // Turning off does not remove a group at once: both can still be fetched, now in the ending
    // state. The opacity of three times FIXED_ONE is cut to 65535, the largest value the field
    // holds.
    for (int k = 0; k < 2; ++k) {
        const local_projectile_group_data *group = get_local_projectile_group(markers[k].data_index);
        ASSERT_NE(group, nullptr) << k;
        EXPECT_EQ(group->group_opacity, 65535) << "clamped";
        EXPECT_EQ(group->state, _state_ending) << k;
    }

    // No marker has the identifier 999. The requested opacity of 0 would show if the proc had
    // touched the first marker's group, which still has 65535 from the step before.
    EXPECT_EQ(local_projectile_group_action_proc(action(content_local_projectile_group_action({999},
                  {content_long_parameter(make_tag("opac"), _parameter_fixed, {0}),
                      content_flag_parameter(make_tag("_off"))}))),
        SUCCEEDED)
        << "no group left: succeeded, nothing touched";
    EXPECT_EQ(get_local_projectile_group(markers[0].data_index)->group_opacity, 65535);
}

TEST_F(local_projectile_group_action_test, opacity_is_clamped_and_set_on_each_group)
{
    start_with_markers();
    const std::vector<int16_t> shown = {markers[0].identifier};
    struct row {
        fixed opacity;
        fixed_fraction expected;
    } rows[] = {{FIXED_ONE / 4, 16384}, {-5, 0}, {FIXED_ONE, 65535}};
    // A quarter of 65536 is 16384 and passes unchanged, -5 is raised to 0, and FIXED_ONE itself is
    // one too large for the field and becomes 65535. The rows share one group, so each overwrites
    // the opacity of the row before.
    for (const row &r : rows) {
        EXPECT_EQ(local_projectile_group_action_proc(action(content_local_projectile_group_action(shown,
                      {content_long_parameter(make_tag("opac"), _parameter_fixed, {r.opacity})}))),
            SUCCEEDED);
        EXPECT_EQ(get_local_projectile_group(markers[0].data_index)->group_opacity, r.expected) << r.opacity;
        // Opacity alone must not end the group; that takes the "_off" flag.
        EXPECT_NE(get_local_projectile_group(markers[0].data_index)->state, _state_ending);
    }
}

} // namespace
} // namespace vesk
