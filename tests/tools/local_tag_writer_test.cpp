// local_tag_writer_test.cpp: content written as local tags is what the engine reads back after a reload.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "content/local_tag_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/log_capture.h"
#include "support/tag_system_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Writes a string list tag into a temporary working folder, opens the tag files again, and
// compares the bytes and the description read through the tag file calls with what went in. The
// tag system has to be open before the write, and the reload has to come before the lookup.
TEST(local_tag_writer, a_written_tag_reads_back_with_its_description_after_a_reload)
{
    test::started_log_path();
    test::temporary_working_folder folder;
    ASSERT_TRUE(test::open_tag_system_on_foundation_files());

    content_tag content = make_content_tag(STRING_LIST_GROUP_TAG, make_tag("xxxx"), "Demo Strings", {'a', 'b', 'c'});
    content.user_data = 77;
    content.foundation_tag_file_index = _foundation_tag_file_medium;
    ASSERT_NE(write_content_local_tag(content), NONE);
    EXPECT_TRUE(test::file_exists("local/string lists/Demo Strings"));

    // The file reached the disk after the first open, so this open asks for a rescan of the local
    // tags.
    ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_local));
    int32_t reloaded = tag_file_open(STRING_LIST_GROUP_TAG, make_tag("dest"));
    ASSERT_NE(reloaded, NONE);
    char data[3];
    ASSERT_TRUE(tag_file_read(reloaded, 0, 3, data));
    EXPECT_EQ(std::string(data, 3), "abc");
    tag_file_info info;
    ASSERT_TRUE(tag_file_info_get(reloaded, &info));
    EXPECT_EQ(info.user_data, 77u);
    EXPECT_EQ(info.foundation_tag_file_index, _foundation_tag_file_medium);
    // The test sets no version on the content, so the expected one comes from the group.
    EXPECT_EQ(info.version, tag_group_get_group_version(STRING_LIST_GROUP_TAG));
    tag_files_close();
}

} // namespace
} // namespace vesk
