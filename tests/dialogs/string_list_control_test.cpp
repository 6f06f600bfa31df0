// string_list_control_test.cpp: the string list item: masks over string list tags, natural-order sorting, the
// selected-string iterator, renaming and deleting by identifier, and cutting long texts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"
#include "content/list_fixture_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/control_kinds_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr tag DEFINITION = make_tag("tsls");
constexpr tag THREE_STRINGS = make_tag("thr3"), FORTY_STRINGS = make_tag("for4");
constexpr int16_t LIST = 1;

class string_list_control : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is relative to the working folder. Requiring 0 means that the folder must not
        // exist yet, so a test that found another's tags would stop here.
        ASSERT_EQ(mkdir("tags", 0755), 0);
        content_dialog definition = {{40, 60, 240, 380}, {{DIALOG_STRING_LIST_TAG, LIST, {10, 10, 114, 210}, ""}}};
        std::vector<content_tag> tags = {make_dialog_definition_tag(DEFINITION, "string list test", definition),
            make_string_list_tag(THREE_STRINGS, "three", {"zero", "one", "two"}),
            make_forty_strings_tag(FORTY_STRINGS)};
        // One list of tags per foundation file, each tag filed under the index it carries. The
        // files have to be written before the tag system opens them below.
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        for (const content_tag &t : tags) files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        initialize_string_definitions();
        initialize_string_definitions_for_new_map();
        // Set only after the tag files are open and the string definitions are ready. An ASSERT
        // that fails earlier leaves SetUp at once, and TearDown then knows there is nothing of
        // these to close.
        started = true;
        dialog = new_dialog(DEFINITION, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        // The dialogs go first, while the tags and strings they were built from are still loaded;
        // the string definitions follow, and the tag files close last.
        if (started) {
            dispose_string_definitions_from_old_map();
            tag_files_close();
        }
        reset_error_state();
    }

    // Each row as its identifier, with '-' before a disabled one.
    std::vector<std::string> rows()
    {
        std::vector<std::string> result;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, LIST); ++row) {
            string_list_data data = {};
            // Passed by address along with the buffer, so it is set anew for each row in case the
            // call changes it.
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, LIST, row, &data, &length);
            result.push_back(std::string(bitmap_list_item_enabled(dialog, LIST, row) ? "" : "-") + data.string);
        }
        return result;
    }

    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    bool started = false;
    dialog_data *dialog = nullptr;
};

TEST_F(string_list_control, a_mask_adds_included_strings_and_shows_excluded_ones_disabled)
{
    struct {
        boolean show_excluded;
        boolean sorted;
        std::vector<std::string> expected;
    } const cases[] = {
        {false, false, {"zero", "two"}},
        {true, false, {"zero", "-one", "two"}},
        {true, true, {"-one", "two", "zero"}},
    };
    for (const auto &c : cases) {
        // The cases share one list, so it is emptied first, and the sorted setting is made before
        // the strings go in.
        bitmap_empty_list(dialog, LIST);
        set_string_list_sorted(dialog, LIST, c.sorted);
        append_strings_to_list_with_mask(dialog, LIST, THREE_STRINGS, 0b101, c.show_excluded);
        EXPECT_EQ(rows(), c.expected) << c.show_excluded << c.sorted;
    }
}

TEST_F(string_list_control, forty_strings_under_a_full_mask_add_the_first_32)
{
    // With sorting off the rows keep the order of the tag, so the last one tells where the adding
    // stopped. The mask has 32 bits, for strings 0 to 31; the eight after them have no bit and are
    // left out.
    set_string_list_sorted(dialog, LIST, false);
    append_strings_to_list_with_mask(dialog, LIST, FORTY_STRINGS, 0xFFFFFFFFu, false);
    std::vector<std::string> all = rows();
    // Fatal rather than EXPECT, because back() on an empty vector is undefined.
    ASSERT_EQ(all.size(), size_t(32));
    EXPECT_EQ(all.back(), "string 31");
}

TEST_F(string_list_control, natural_order_puts_map_2_before_map_10)
{
    // Digits compare as a number and case is ignored. Plain byte order would give "Map 2", "map
    // 1", "map 10" instead. No call turns sorting on here: the list sorts as created.
    for (const char *text : {"map 10", "Map 2", "map 1"}) add_string_to_list(dialog, LIST, text, 0, true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"map 1", "Map 2", "map 10"}));
}

TEST_F(string_list_control, the_selected_string_iterator_yields_each_selected_row_once)
{
    set_string_list_sorted(dialog, LIST, false);
    for (const char *text : {"a", "b", "c"}) add_string_to_list(dialog, LIST, text, 0, true);
    bitmap_select_list_item(dialog, LIST, 1);
    char text[MAXIMUM_STRING_LIST_STRING_LENGTH + 1] = {};
    // The caller keeps the iterator's place in row, which must start at 0. A hit leaves it one
    // past the row found, so selected row 1 gives 2; the next call searches from there, finds
    // nothing and returns false.
    int16_t row = 0;
    EXPECT_TRUE(get_list_selected_string(dialog, LIST, text, &row));
    EXPECT_STREQ(text, "b");
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(get_list_selected_string(dialog, LIST, text, &row));
}

TEST_F(string_list_control, rows_are_renamed_and_deleted_by_identifier)
{
    set_string_list_sorted(dialog, LIST, false);
    add_string_to_list(dialog, LIST, "first", 10, true);
    add_string_to_list(dialog, LIST, "second", 20, true);
    EXPECT_TRUE(change_string_list_item_name(dialog, LIST, 20, "renamed"));
    // No row holds identifier 30, so the call returns false, and the final rows show that it
    // renamed nothing and added nothing.
    EXPECT_FALSE(change_string_list_item_name(dialog, LIST, 30, "nobody"));
    delete_string_by_id(dialog, LIST, 10);
    EXPECT_EQ(rows(), (std::vector<std::string>{"renamed"}));
}

TEST_F(string_list_control, a_long_text_is_cut_at_255_and_terminated)
{
    // 300 characters are over the limit, so the row keeps the first 255. rows() reads the text as
    // a C string, so the comparison also fails if the terminator is missing.
    std::string long_text(300, 'x');
    add_string_to_list(dialog, LIST, long_text.c_str(), 1, true);
    EXPECT_EQ(rows().front(), std::string(255, 'x'));
}

TEST_F(string_list_control, the_first_enabled_row_is_selected)
{
    set_string_list_sorted(dialog, LIST, false);
    add_string_to_list(dialog, LIST, "off", 1, false);
    add_string_to_list(dialog, LIST, "on", 2, true);
    // Row 0 is disabled, so the selection falls on row 1.
    select_string_list_first_enabled_item(dialog, LIST);
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 1);
    EXPECT_TRUE(bitmap_get_list_flag(dialog, LIST, _list_cant_lose_selection_flag));
}

// Selecting by identifier takes the first enabled row holding it; an identifier no enabled row holds changes
// nothing.
TEST_F(string_list_control, selecting_by_identifier_skips_a_disabled_row_and_reads_back_the_identifier)
{
    set_string_list_sorted(dialog, LIST, false);
    // An empty list has no selected row, and the identifier then reads as NONE.
    EXPECT_EQ(get_string_list_selected_identifier(dialog, LIST), NONE);
    add_string_to_list(dialog, LIST, "one", 1, true);
    add_string_to_list(dialog, LIST, "seven, disabled", 7, false);
    add_string_to_list(dialog, LIST, "seven", 7, true);
    add_string_to_list(dialog, LIST, "eight, disabled", 8, false);

    // Identifier 7 is held by row 1, which is disabled, and by row 2, which is enabled; row 2 is
    // the one selected.
    EXPECT_TRUE(select_string_list_by_identifier(dialog, LIST, 7));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 2);
    EXPECT_EQ(get_string_list_selected_identifier(dialog, LIST), 7);

    // 8 exists only on a disabled row and 99 on none. Both are refused, and the earlier selection
    // of 7 stays as it was.
    for (int32_t identifier : {8, 99}) {
        EXPECT_FALSE(select_string_list_by_identifier(dialog, LIST, identifier)) << identifier;
        EXPECT_EQ(get_string_list_selected_identifier(dialog, LIST), 7) << identifier;
    }
}

} // namespace
} // namespace vesk
