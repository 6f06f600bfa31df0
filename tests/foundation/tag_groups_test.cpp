// tag_groups_test.cpp: the group table and the rules for tag names.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/tag_groups.h"

namespace vesk {
namespace {

// A tag that has no row still gets a defined answer from each lookup tried here: NONE for the
// index, null for the row, a placeholder for the name and 0 for the version.
TEST(tag_groups, lookups_by_group_tag)
{
    EXPECT_EQ(tag_group_get_index(FORMATION_GROUP_TAG), 39);
    EXPECT_EQ(tag_group_get_index(AMBIENT_SOUND_GROUP_TAG), 0);
    EXPECT_EQ(tag_group_get_index(MESH_GROUP_TAG), 17);
    EXPECT_EQ(tag_group_get_index(MESH_GROUP_TAG), 17); // answered from the remembered row
    EXPECT_EQ(tag_group_get_index(make_tag("zzzz")), NONE);
    EXPECT_EQ(tag_group_get(make_tag("zzzz")), nullptr);
    EXPECT_STREQ(tag_group_get_name(make_tag("zzzz")), "<invalid group>");
    EXPECT_STREQ(tag_group_get_name(SAVED_GAME_GROUP_TAG), "saved games");
    EXPECT_EQ(tag_group_get_group_version(MESH_GROUP_TAG), 11);
    EXPECT_EQ(tag_group_get_group_version(make_tag("zzzz")), 0);
    EXPECT_EQ(tag_group_count_headers(), 40);

    // The null check is an ASSERT because the next line reads through the pointer. The flags are
    // then compared whole, so an extra flag fails as surely as a missing one.
    tag_group *recordings = tag_group_get(RECORDING_GROUP_TAG);
    ASSERT_NE(recordings, nullptr);
    EXPECT_EQ(recordings->flags, _tag_group_is_local_flag | _tag_group_renames_duplicates_flag);
    EXPECT_EQ(tag_group_get(COLLECTION_GROUP_TAG)->default_foundation_tag_file_index, _foundation_tag_file_large);
}

TEST(tag_groups, the_walk_visits_every_row_in_table_order)
{
    tag tags[NUMBER_OF_TAG_GROUPS];
    tag_group_get_group_tags(tags);
    int count = 0;
    // Null both starts the walk and ends it.
    for (tag_group *group = tag_group_get_next(nullptr); group; group = tag_group_get_next(group)) {
        // Must come before `tags[count]` is read: a walk that ran on would otherwise index past
        // the array.
        ASSERT_LT(count, NUMBER_OF_TAG_GROUPS);
        EXPECT_EQ(group->group_tag, tags[count]);
        // Looking the tag up again must lead back to the row's own position, so two rows sharing a
        // tag would fail here.
        EXPECT_EQ(tag_group_get_index(group->group_tag), count);
        count++;
    }
    EXPECT_EQ(count, NUMBER_OF_TAG_GROUPS);
}

TEST(tag_groups, a_folder_name_can_be_replaced)
{
    static const char films[] = "oos_checker_films";
    // The table outlives this test, so the old name is kept and put back for whatever runs next in
    // the process.
    const char *original = tag_group_get_name(RECORDING_GROUP_TAG);
    tag_group_set_name(RECORDING_GROUP_TAG, films);
    EXPECT_STREQ(tag_group_get_name(RECORDING_GROUP_TAG), films);
    tag_group_set_name(RECORDING_GROUP_TAG, original);
    tag_group_set_name(make_tag("zzzz"), films); // an unknown group changes nothing
    EXPECT_STREQ(tag_group_get_name(RECORDING_GROUP_TAG), "recordings");
}

TEST(tag_groups, fix_tag_file_name)
{
    // Trailing dots and spaces are trimmed without being reported: "name. ." becomes "name" and
    // the result is still false. Replacing a character or cutting at the length limit gives true.
    // A bar counts as mark-up only before certain letters: "|b" survives, while the bar of "c|d"
    // becomes an underscore.
    const struct {
        const char *name;
        const char *fixed;
        bool changed;
    } cases[] = {
        {"a:b", "a_b", true},
        {"a.b", "a.b", false},
        {"name. .", "name", false},
        {"a\\b/c|d\"e<f>g*h?i", "a_b_c_d_e_f_g_h_i", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // A mark-up pair is one character of two bytes and is never replaced; it may not straddle the limit.
        {"|bold", "|bold", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        // The name is edited in place, so the literal is first copied to a writable buffer.
        char name[64];
        strlcpy(name, c.name, sizeof(name));
        EXPECT_EQ(fix_tag_file_name(name), c.changed) << c.name;
        EXPECT_STREQ(name, c.fixed) << c.name;
    }
}

} // namespace
} // namespace vesk
