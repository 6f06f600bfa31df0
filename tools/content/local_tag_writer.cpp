// local_tag_writer.cpp: local tag files through the engine's tag interface, so the tools write exactly what it does.

#include "content/local_tag_writer.h"

#include "foundation/tag_files.h"

namespace vesk {

int32_t write_content_local_tag(const content_tag &content)
{
    int32_t tag_index = tag_file_new(content.group_tag, content.name.c_str(), content.version);
    if (tag_index == NONE) return NONE;
    if (!content.data.empty() && !tag_file_write(&tag_index, 0, int32_t(content.data.size()), content.data.data())) {
        tag_file_delete(tag_index);
        return NONE;
    }

    tag_file_info info;
    if (!tag_file_info_get(tag_index, &info)) return NONE;
    info.user_data = content.user_data;
    info.foundation_tag_file_index = content.foundation_tag_file_index;
    if (!tag_file_info_set(&tag_index, &info)) {
        tag_file_delete(tag_index);
        return NONE;
    }
    return tag_index;
}

} // namespace vesk
