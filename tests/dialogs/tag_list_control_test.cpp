// tag_list_control_test.cpp: the tag list item over local tags: sorting by name and by date (newest first, no time
// last), the filter, the selection of row 0 and the selected header.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"
#include "content/list_fixture_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/tag_list_control.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/control_kinds_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr tag DEFINITION = make_tag("ttgl");
constexpr tag GROUP = make_tag("reco");
constexpr int16_t LIST = 1;

class tag_list_control : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("tags", 0755), 0);
        content_dialog definition = {{40, 60, 240, 380}, {{DIALOG_TAG_LIST_TAG, LIST, {10, 10, 114, 210}, ""}}};
        content_tag t = make_dialog_definition_tag(DEFINITION, "tag list test", definition);
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        // The dialog definition alone goes into the foundation files; the tags to be listed are
        // written by each test as local ones.
        files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        // The local folder is switched on at opening because the tests add their tags there
        // afterwards.
        ASSERT_TRUE(tag_files_open(_local_folder_enabled, nullptr, 0, NONE, _tag_files_rescan_all));
        // Tells TearDown that the tag files are open; an ASSERT that fails before this point
        // leaves nothing to close.
        started = true;
        dialog = new_dialog(DEFINITION, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        if (started) tag_files_close();
        reset_error_state();
    }

    // A local tag whose file was last changed at the time given.
    void local_tag(const char *name, time_t modified)
    {
        // A fatal assertion leaves only this helper, not the test that called it, so the name in
        // the message tells which tag could not be written.
        ASSERT_NE(write_local_tag_changed_at(GROUP, name, modified), NONE) << name;
    }
    // The row record holds a tag index rather than a name, so each name is looked up while the tag
    // files are still open.
    std::vector<std::string> rows()
    {
        std::vector<std::string> names;
        for (int16_t row = 0; row < bitmap_get_listbox_row_count(dialog, LIST); ++row) {
            tag_list_data data = {};
            int16_t length = sizeof(data);
            bitmap_get_listbox_row_data(dialog, LIST, row, &data, &length);
            names.push_back(tag_file_name_get(data.tag_index));
        }
        return names;
    }

    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    bool started = false;
    dialog_data *dialog = nullptr;
};

// The filter keeps a tag by returning true. It compares the exact name, case included, and ignores
// its second argument.
boolean not_named_beta(int32_t tag_index, uint32_t)
{
    return std::string(tag_file_name_get(tag_index)) != "beta";
}

TEST_F(tag_list_control, by_date_today_comes_above_last_week_and_no_time_comes_last)
{
    // Name order would be alpha, beta, gamma, the exact reverse of what is expected, so the test
    // cannot pass on a list sorted by name. A file time of 0 counts as no time and goes to the
    // end.
    time_t now = time(nullptr);
    local_tag("alpha", 0);
    local_tag("beta", now - 7 * 24 * 3600);
    local_tag("gamma", now);
    set_tag_list_sort_order(dialog, LIST, TAG_LIST_SORT_BY_DATE);
    append_tags_to_tag_list(dialog, LIST, GROUP, nullptr, 0, true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    // No call in the test selects anything: appending the tags leaves row 0 selected, and the
    // selected header is therefore that of the newest tag.
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 0);
    EXPECT_STREQ(tag_file_name_get(get_tag_list_selected_header(dialog, LIST)), "gamma");
}

TEST_F(tag_list_control, by_name_in_natural_order_through_the_filter)
{
    local_tag("film 10", 1000);
    local_tag("Film 2", 2000);
    local_tag("beta", 3000);
    // No sort order is set, so the list uses the one it was created with. "beta" would sort first
    // by name, but the filter drops it; the other two follow by number, 2 before 10.
    append_tags_to_tag_list(dialog, LIST, GROUP, not_named_beta, 0, true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Film 2", "film 10"}));
    EXPECT_TRUE(bitmap_get_list_flag(dialog, LIST, _list_cant_lose_selection_flag));
}

TEST(tag_list_times, a_time_outside_32_bits_is_clamped_and_dates_compare_without_overflow)
{
    // 2 to the 40th is far above INT32_MAX and is held there, while a negative time becomes 0, the
    // value that stands for no time.
    EXPECT_EQ(clamp_tag_list_time(int64_t(1) << 40), INT32_MAX);
    EXPECT_EQ(clamp_tag_list_time(-5), 0);
    EXPECT_EQ(clamp_tag_list_time(1234), 1234);
    // These two times lie 4294967294 apart, more than 32 bits with a sign can hold. A comparison
    // by 32-bit subtraction would wrap to 2 or -2 and reverse the order; the newer one has to
    // compare as less, so that it sorts first.
    tag_list_data newest = {1, INT32_MAX}, oldest = {2, INT32_MIN + 1};
    EXPECT_LT(tag_sort_by_date_proc(&newest, 8, &oldest, 8), 0);
    EXPECT_GT(tag_sort_by_date_proc(&oldest, 8, &newest, 8), 0);
    EXPECT_EQ(tag_sort_by_date_proc(&newest, 8, &newest, 8), 0);
}

} // namespace
} // namespace vesk
