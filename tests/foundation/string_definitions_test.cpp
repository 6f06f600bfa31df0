// string_definitions_test.cpp: string list splitting per group, lookups into lists, the group kept apart for the
// same subgroup tag, single strings and orphaned lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"
#include "support/definition_fixtures.h"

namespace vesk {
namespace {

class string_definitions_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The member tags is built before SetUp runs, so here it is asked only whether it opened.
        ASSERT_TRUE(tags.opened());
        // The general setup runs once per program, whereas the setup for a new map runs before
        // each test and is paired with the disposal in TearDown. Lists therefore do not carry over
        // from one test to the next.
        static bool initialized = false;
        if (!initialized) initialize_string_definitions();
        initialized = true;
        initialize_string_definitions_for_new_map();
    }
    void TearDown() override { dispose_string_definitions_from_old_map(); }
    test::open_tag_system tags;
};

// Copies the strings out, so the result does not depend on the list staying loaded. For NONE the
// count is 0 and the result is empty.
std::vector<std::string> strings_of(int16_t list)
{
    std::vector<std::string> strings;
    for (int16_t i = 0; i < count_strings_in_list(list); ++i) strings.push_back(get_string_from_list(list, i));
    return strings;
}

TEST_F(string_definitions_test, string_lists_and_dialog_text_lists_split_the_same_text_by_their_own_rules)
{
    using strings = std::vector<std::string>;
    struct row {
        const char *text;
        strings list;
        strings dialog;
    };
    // A string list drops empty lines, while a dialog list ends a line at each \r and at each \n,
    // so "\r\n" adds an empty string between its neighbours. In a dialog list "|r" turns into a
    // line break inside the string without splitting it; a string list keeps it as written. Empty
    // text gives no strings in one and a single empty string in the other.
    const row rows[] = {
        {"one\r\ntwo\r\n\r\nthree", strings{"one", "two", "three"}, strings{"one", "", "two", "", "", "", "three"}},
        {"line\n", strings{"line"}, strings{"line", ""}},
        {"a|rb\nc", strings{"a|rb", "c"}, strings{"a\r\nb", "c"}},
        {"", strings{}, strings{""}},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // A name per row gives each row tags of its own. Both groups use the same name, which is
        // what makes their subgroup tags equal below.
        std::string name = "texts " + std::to_string(n++);
        tag list_tag = test::write_local_tag(STRING_LIST_GROUP_TAG, name.c_str(), 1, r.text);
        tag dialog_tag = test::write_local_tag(DIALOG_STRING_LIST_GROUP_TAG, name.c_str(), 1, r.text);
        ASSERT_NE(list_tag, tag(NONE));
        ASSERT_EQ(dialog_tag, list_tag);
        int16_t list = string_list_tag_to_string_index(list_tag);
        int16_t dialog = dialog_string_list_tag_to_string_index(dialog_tag);
        ASSERT_NE(list, NONE);
        ASSERT_NE(dialog, NONE);
        EXPECT_NE(list, dialog); // the same subgroup, kept apart by group
        EXPECT_EQ(strings_of(list), r.list);
        EXPECT_EQ(strings_of(dialog), r.dialog);
        // Looked up again, each answers with its own list.
        EXPECT_EQ(string_list_tag_to_string_index(list_tag), list);
        EXPECT_EQ(dialog_string_list_tag_to_string_index(dialog_tag), dialog);
    }
}

TEST_F(string_definitions_test, lookups_outside_a_list_give_the_empty_string)
{
    // A lone \r separates strings too.
    tag subgroup = test::write_local_tag(STRING_LIST_GROUP_TAG, "names", 1, "alpha\rbeta");
    int16_t list = string_list_tag_to_string_index(subgroup);
    ASSERT_EQ(count_strings_in_list(list), 2);
    struct row {
        int16_t list;
        int16_t index;
        const char *expected;
    };
    // The indexes lie just inside and just outside both ends of a list of two, then come lookups
    // where the list itself is NONE.
    const row rows[] = {
        {list, 0, "alpha"},
        {list, 1, "beta"},
        {list, -1, ""},
        {list, 2, ""},
        {NONE, 0, ""},
        {NONE, NONE, ""},
    };
    for (const row &r : rows) EXPECT_STREQ(get_string_from_list(r.list, r.index), r.expected) << r.index;
    EXPECT_EQ(count_strings_in_list(NONE), 0);
}

TEST_F(string_definitions_test, a_missing_dialog_text_list_is_none_without_an_error)
{
    test::log_capture log;
    EXPECT_EQ(dialog_string_list_tag_to_string_index(make_tag("gone")), NONE);
    // Must be read before the next lookup, which does write an error for the same missing name.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(string_list_tag_to_string_index(make_tag("gone")), NONE);
    EXPECT_TRUE(log.contains("couldn't read tag header for string 'gone'.")) << log.text();
}

TEST_F(string_definitions_test, a_single_string_keeps_its_text_and_length)
{
    // The text is not split here, and the length is 5 + 2 + 5 = 12, without a terminator.
    tag subgroup = test::write_local_tag(TEXT_GROUP_TAG, "greeting", 1, "hello\r\nthere");
    int16_t index = string_tag_to_string_index(subgroup);
    ASSERT_NE(index, NONE);
    int16_t size = 0;
    EXPECT_STREQ(get_string(index, &size), "hello\r\nthere");
    EXPECT_EQ(size, 12);
    EXPECT_EQ(string_tag_to_string_index(subgroup), index);
}

TEST_F(string_definitions_test, an_orphaned_list_stays_readable_and_its_tag_is_read_afresh)
{
    tag subgroup = test::write_local_tag(STRING_LIST_GROUP_TAG, "menu", 1, "old");
    int16_t first = string_list_tag_to_string_index(subgroup);
    // Has to come before the second lookup: a list that is still known by its tag would be
    // returned again under the same index, with the old text.
    orphan_string_list_definition(first);
    // The same name keeps the same subgroup tag, so the tag from the first write still finds the
    // new text.
    test::write_local_tag(STRING_LIST_GROUP_TAG, "menu", 1, "new");
    int16_t second = string_list_tag_to_string_index(subgroup);
    EXPECT_NE(second, first);
    EXPECT_STREQ(get_string_from_list(first, 0), "old");
    EXPECT_STREQ(get_string_from_list(second, 0), "new");
}

TEST_F(string_definitions_test, a_deleted_list_is_no_longer_found_and_its_slot_is_reused)
{
    tag first_tag = test::write_local_tag(STRING_LIST_GROUP_TAG, "first", 1, "a");
    tag second_tag = test::write_local_tag(STRING_LIST_GROUP_TAG, "second", 1, "b");
    int16_t first = string_list_tag_to_string_index(first_tag);
    // Takes the slot after the first list, so the one freed below has a used slot behind it. Its
    // index is not needed.
    string_list_tag_to_string_index(second_tag);
    delete_string_list_definition(first);
    // An index kept after the deletion reads as empty until the slot is taken again; from then on
    // it reads the new list, as the last check shows. Whoever deletes a list must therefore drop
    // its index.
    EXPECT_STREQ(get_string_from_list(first, 0), "");
    tag third_tag = test::write_local_tag(STRING_LIST_GROUP_TAG, "third", 1, "c");
    EXPECT_EQ(string_list_tag_to_string_index(third_tag), first);
    EXPECT_STREQ(get_string_from_list(first, 0), "c");
}

} // namespace
} // namespace vesk
