// definition_fixtures.h: an open tag system of empty foundation files in a fresh working folder, and local tags
// written into it, for the tests of definition kinds.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/tag_files.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk::test {

class open_tag_system {
public:
    open_tag_system()
    {
        started_log_path();
        mkdir("tags", 0755);
        opened_ = write_foundation_files();
        tag_files_initialize();
        opened_ = opened_ && tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    }
    ~open_tag_system() { tag_files_close(); }
    bool opened() const { return opened_; }

private:
    temporary_working_folder folder_;
    bool opened_ = false;
};

// A local tag holding data, stored at version; its subgroup tag, or NONE.
inline tag write_local_tag(tag group, const char *name, int16_t version, const std::string &data)
{
    int32_t index = tag_file_new(group, name, version);
    if (index == NONE) return tag(NONE);
    if (!data.empty() && !tag_file_write(&index, 0, int32_t(data.size()), data.data())) return tag(NONE);
    return tag_file_get_header_subgroup(index);
}

inline std::string record_bytes(const void *record, size_t size)
{
    return std::string(static_cast<const char *>(record), size);
}

} // namespace vesk::test
