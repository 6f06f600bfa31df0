// map_actions_mesh_test.cpp: a map's script in its mesh: loaded by the map loader, exported again unchanged, its tag
// parameters resolved, and a damaged script failing the map.

#include <gtest/gtest.h>

#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "support/big_endian.h"
#include "support/map_actions_fixture.h"
#include "support/projectile_fixture.h"

namespace vesk {
namespace {

constexpr tag SOUND = make_tag("snd1");

// Brings up the sound manager and the map actions under a projectile map, and takes them down in
// the reverse order: the map first, then the actions, then the sounds, and the base fixture last.
class map_actions_on_a_map : public test::projectile_fixture {
protected:
    void TearDown() override
    {
        end_map();
        dispose_map_actions_from_old_map();
        dispose_sound_manager_from_old_map();
        projectile_fixture::TearDown();
    }
    ::testing::AssertionResult start_with(const content_map &map)
    {
        std::vector<content_tag> extra;
        // Every demo tag except the object definitions is moved into the extra tags, so the splash
        // group and projectile are there for the script's tags to resolve to.
        for (content_tag &content : demo_projectile_tags()) {
            if (content.group_tag != OBJECT_GROUP_TAG) extra.push_back(std::move(content));
        }
        // A zeroed definition is enough, because the tests look the sound up by its tag and do not
        // play it.
        extra.push_back(make_content_tag(SOUND_GROUP_TAG, SOUND, "test sound",
            std::vector<byte>(size_t(SOUND_DEFINITION_SIZE), 0)));
        // The sounds' kind is the sound manager's.
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        // As the shell does: the actions start before the mesh that imports them.
        initialize_map_actions_for_new_map();
        return start(GAMEPLAY_VERSION_180, std::move(extra), map);
    }
    // Puts the actions into the mesh of a flat map. The check is an EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    static content_map map_with(const std::vector<content_map_action> &actions)
    {
        content_map map = test::flat_map(1, 1);
        EXPECT_TRUE(add_map_actions(&map, actions));
        return map;
    }
};

// No definition carries this tag, so looking it up gives NONE.
constexpr tag MISSING = make_tag("miss");

TEST_F(map_actions_on_a_map, a_script_loads_with_the_map_and_exports_to_its_stored_bytes)
{
    content_map_action walk;
    walk.tag = make_tag("move");
    walk.flags = _map_action_initially_active_flag;
    walk.parameters = {content_text_parameter(NAME_FIELD_NAME, "walk"),
        content_point2d_parameter(make_tag("wayp"), {{1024, 2048}, {3000, 100}})};
    // The helper has no waypoints of its own. Its link holds -32768, which is 0x8000 as 16 bits,
    // the identifier the writer gives the first action when none is set. A lookup on action 1
    // therefore ends at the points of "walk".
    content_map_action helper;
    helper.identifier = 0x2222;
    helper.parameters = {content_short_parameter(LINK_FIELD_NAME, _parameter_action_identifier, {-32768})};
    content_map map = map_with({walk, helper, content_prohibited_teams_action(0, {3, 5})});
    ASSERT_EQ(map.map_action_count, 3);
    test::log_capture log;
    ASSERT_TRUE(start_with(map));
    EXPECT_EQ(get_map_action_count(), 3);
    EXPECT_STREQ(get_map_action_name(0), "walk");
    world_point2d point = {};
    EXPECT_TRUE(get_indexed_world_point2d_parameter(1, make_tag("wayp"), &point, 1)); // through the link
    EXPECT_EQ(point.x, 3000);
    EXPECT_EQ(get_map_action_tag(2), make_tag("prta"));
    // The export is compared with the bytes in the map, so loading must neither reorder the
    // records nor change identifiers, offsets or padding.
    test::stored_script again = test::export_script();
    EXPECT_EQ(again.count, map.map_action_count);
    EXPECT_EQ(again.block, map.map_actions);
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

// The load overwrites each tag element in place with the index of its definition, and with NONE
// when nothing is found. An unresolved tag does not fail the map.
TEST_F(map_actions_on_a_map, tag_parameters_become_definition_indexes)
{
    content_map_action action;
    // The unknown tag stands second in "grup" but first in "proj" and "soun", so a failed lookup
    // must not stop the elements after it from resolving. "keep" holds a valid group tag under the
    // plain integer type, which must come through untouched.
    action.parameters = {
        content_long_parameter(make_tag("grup"), _parameter_projectile_group_tag,
            {int32_t(DEMO_SPLASH_GROUP_TAG), int32_t(MISSING)}),
        content_long_parameter(make_tag("proj"), _parameter_projectile_tag,
            {int32_t(MISSING), int32_t(DEMO_SPLASH_PROJECTILE_TAG)}),
        content_long_parameter(make_tag("soun"), _parameter_sound_tag, {int32_t(MISSING), int32_t(SOUND)}),
        content_long_parameter(make_tag("strs"), _parameter_string_list_tag, {int32_t(DEMO_SPLASH_GROUP_TAG)}),
        content_long_parameter(make_tag("keep"), _parameter_integer, {int32_t(DEMO_SPLASH_GROUP_TAG)}),
    };
    ASSERT_TRUE(start_with(map_with({action})));
    reset_error_state(); // the missing tags were reported
    struct row {
        const char *name;
        int16_t type;
        int32_t index;
        int32_t expected;
    } rows[] = {
        {"grup", _parameter_projectile_group_tag, 0, group_of(DEMO_SPLASH_GROUP_TAG)},
        {"grup", _parameter_projectile_group_tag, 1, NONE},
        {"proj", _parameter_projectile_tag, 0, NONE},
        {"proj", _parameter_projectile_tag, 1, type_of(DEMO_SPLASH_PROJECTILE_TAG)},
        {"soun", _parameter_sound_tag, 0, NONE},
        {"soun", _parameter_sound_tag, 1, subgroup_tag_to_definition_index(&sound_definitions, SOUND)},
        {"strs", _parameter_string_list_tag, 0, NONE},
        {"keep", _parameter_integer, 0, int32_t(DEMO_SPLASH_GROUP_TAG)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The starting value shows up in the comparison if the accessor reports success without
        // writing.
        int32_t value = 12345;
        char name[5] = {r.name[0], r.name[1], r.name[2], r.name[3], 0};
        EXPECT_TRUE(get_indexed_long_integer_parameter(0, string_to_tag(name), r.type, &value, r.index));
        EXPECT_EQ(value, r.expected);
    }
    // The expected values above come from these same lookups. Were they NONE, the rows would pass
    // without proving that anything had been resolved.
    EXPECT_NE(group_of(DEMO_SPLASH_GROUP_TAG), NONE);
    EXPECT_NE(type_of(DEMO_SPLASH_PROJECTILE_TAG), NONE);
    EXPECT_NE(subgroup_tag_to_definition_index(&sound_definitions, SOUND), NONE);
}

TEST_F(map_actions_on_a_map, a_damaged_script_fails_the_map_and_leaves_nothing)
{
    content_map_action action;
    action.parameters = {content_long_parameter(make_tag("tick"), _parameter_integer, {1})};
    content_map map = map_with({action});
    // The map holds one record of 64 bytes, so the first parameter header starts at 64, with its
    // type in two bytes and its count in the next two.
    test::put_be16(map.map_actions, 64 + 2, 0xFFFF); // a count of -1
    test::log_capture log;
    EXPECT_FALSE(start_with(map));
    EXPECT_EQ(pending_error_code(), _error_data_corrupted);
    EXPECT_TRUE(log.contains("a parameter count is negative")) << log.text();
    // The actions had been started before the mesh was read, so the refusal must leave that store
    // empty, not half filled.
    EXPECT_EQ(get_map_action_count(), 0);
    // The map's end frees what the refused load had taken.
    unload();
    EXPECT_EQ(mesh_globals.data, nullptr);
    EXPECT_FALSE(map_actions_initialized());
}

} // namespace
} // namespace vesk
