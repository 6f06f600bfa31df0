// list_fixture_writer.h: the small fixtures the list and popup tests share: numbered string lists and local tags
// whose files were last changed at a time the test chooses.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "content/content_writer.h"

namespace vesk {

// "prefix 0" to "prefix count - 1".
std::vector<std::string> numbered_strings(const std::string &prefix, int count);
// A string list of forty strings, "string 0" on: more than a 32-bit mask reaches.
content_tag make_forty_strings_tag(tag subgroup_tag);

// A string list of ten rows, "row 0" on: the popups' rows.
content_tag make_ten_rows_tag(tag subgroup_tag);

// A local tag of the group holding one 32-bit word, its file marked as last changed at the time (0: the tag system
// knows no time for it). The tag system must be open with the local folder under the working folder; gives the
// tag's index, or NONE when it could not be written or its file was not found.
int32_t write_local_tag_changed_at(tag group_tag, const char *name, time_t modified);

} // namespace vesk
