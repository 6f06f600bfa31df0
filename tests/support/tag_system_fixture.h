// tag_system_fixture.h: the tag system opened on the five foundation files, as start-up opens it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "content/content_writer.h"
#include "foundation/tag_files.h"

namespace vesk::test {

// In the working folder: makes "tags" with empty foundation files and opens the system with a full rescan.
inline ::testing::AssertionResult open_tag_system_on_foundation_files()
{
    if (mkdir("tags", 0755) != 0) return ::testing::AssertionFailure() << "couldn't make the tags folder";
    if (!write_foundation_files()) return ::testing::AssertionFailure() << "couldn't write the foundation files";
    tag_files_initialize();
    if (!tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        return ::testing::AssertionFailure() << "tag_files_open failed";
    }
    return ::testing::AssertionSuccess();
}

} // namespace vesk::test
