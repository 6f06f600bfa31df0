// list_fixture_writer.cpp: numbered string lists and local tags with chosen modification times.

#include "content/list_fixture_writer.h"

#include <utime.h>

#include <filesystem>

#include "content/string_list_writer.h"
#include "foundation/tag_files.h"

namespace vesk {

// Builds small string lists and local tags with a known file time. The list makers number their
// rows from 0 and wrap them as string list tags in memory. The local tag goes through the tag
// system to disk instead, where its file is found by name and stamped.
std::vector<std::string> numbered_strings(const std::string &prefix, int count)
{
    std::vector<std::string> strings;
    for (int i = 0; i < count; ++i) strings.push_back(prefix + " " + std::to_string(i));
    return strings;
}

content_tag make_forty_strings_tag(tag subgroup_tag)
{
    return make_string_list_tag(subgroup_tag, "forty", numbered_strings("string", 40));
}

content_tag make_ten_rows_tag(tag subgroup_tag)
{
    return make_string_list_tag(subgroup_tag, "ten rows", numbered_strings("row", 10));
}

int32_t write_local_tag_changed_at(tag group_tag, const char *name, time_t modified)
{
    int32_t index = tag_file_new(group_tag, name, 1);
    if (index == NONE) return NONE;
    const int32_t value = 1;
    if (!tag_file_write(&index, 0, sizeof(value), &value)) return NONE;
    // The flush comes before the search, so that the file is on disk to be found and no pending
    // write changes its time afterwards.
    tag_files_flush();
    // The local file takes the tag's name, with what the tag system adds after it.
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(".", error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        // A prefix test: "list" also matches "list two". The first match ends the walk, so no
        // other entry under the working folder may start with the name.
        if (entry->path().filename().string().rfind(name, 0) != 0) continue;
        utimbuf times = {modified, modified};
        return utime(entry->path().c_str(), &times) == 0 ? index : int32_t(NONE);
    }
    return NONE;
}

} // namespace vesk
