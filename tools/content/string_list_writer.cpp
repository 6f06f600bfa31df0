// string_list_writer.cpp: string list tags ('stli'), and the lists the shell's popups read.

#include "content/string_list_writer.h"

#include "foundation/string_definitions.h"

namespace vesk {

content_tag make_string_list_tag(tag subgroup_tag, const char *name, const std::vector<std::string> &strings)
{
    std::vector<byte> text;
    for (const std::string &string : strings) {
        text.insert(text.end(), string.begin(), string.end());
        text.push_back('\n');
    }
    return make_content_tag(STRING_LIST_DEFINITION_GROUP_TAG, subgroup_tag, name, std::move(text));
}

std::vector<content_tag> shell_popup_string_lists()
{
    return {
        make_string_list_tag(make_tag("inct"), "camera tracking popup", {"Camera Tracking", "ON", "OFF"}),
        make_string_list_tag(make_tag("ingp"), "gamma and filtering popup",
            {"Gamma", "Landscape Filtering", "ON", "OFF"}),
    };
}

} // namespace vesk
