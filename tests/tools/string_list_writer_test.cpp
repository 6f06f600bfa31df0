// string_list_writer_test.cpp: the demo folder's popup string lists are read back by the engine line by line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

TEST(string_list_writer, the_popup_lists_in_the_foundation_files_read_back_string_by_string)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_EQ(mkdir("tags", 0755), 0);
    std::vector<std::vector<content_tag>> tags(NUMBER_OF_FOUNDATION_TAG_FILES);
    for (const content_tag &content : shell_popup_string_lists())
        tags[size_t(content.foundation_tag_file_index)].push_back(content);
    for (const content_tag &content : game_rules_string_lists())
        tags[size_t(content.foundation_tag_file_index)].push_back(content);
    ASSERT_TRUE(write_foundation_files(tags));
    tag_files_initialize();
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();

    int16_t tracking = string_list_tag_to_string_index(make_tag("inct"));
    ASSERT_NE(tracking, NONE);
    ASSERT_EQ(count_strings_in_list(tracking), 3);
    EXPECT_STREQ(get_string_from_list(tracking, 1), "ON");
    EXPECT_STREQ(get_string_from_list(tracking, 2), "OFF");
    int16_t filtering = string_list_tag_to_string_index(make_tag("ingp"));
    ASSERT_NE(filtering, NONE);
    ASSERT_EQ(count_strings_in_list(filtering), 4);
    EXPECT_STREQ(get_string_from_list(filtering, 1), "Landscape Filtering");
    EXPECT_STREQ(get_string_from_list(filtering, 3), "OFF");
    // One name and one rule per scoring type, and the ends of a game.
    for (auto [list, count] :
        {std::pair{make_tag("innn"), 16}, std::pair{make_tag("innr"), 16}, std::pair{make_tag("inne"), 5}}) {
        const int16_t index = string_list_tag_to_string_index(list);
        ASSERT_NE(index, NONE);
        EXPECT_EQ(count_strings_in_list(index), count);
        for (int16_t i = 0; i < count; ++i) EXPECT_STRNE(get_string_from_list(index, i), "") << i;
    }
    EXPECT_STREQ(get_string_from_list(string_list_tag_to_string_index(make_tag("innn")), 5), "Capture the Flag");

    dispose_string_definitions_from_old_map();
    tag_files_close();
}

} // namespace
} // namespace vesk
