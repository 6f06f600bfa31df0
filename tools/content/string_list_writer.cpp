// string_list_writer.cpp: string list tags.

#include "content/string_list_writer.h"

#include "foundation/tag_groups.h"

namespace vesk {

content_tag make_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings)
{
    std::vector<byte> text;
    for (const std::string &string : strings) {
        text.insert(text.end(), string.begin(), string.end());
        text.push_back('\r');
    }
    return make_content_tag(STRING_LIST_GROUP_TAG, subgroup_tag, name, std::move(text));
}

} // namespace vesk
