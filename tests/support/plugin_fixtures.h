// plugin_fixtures.h: finding the registry entry the tag system made of a plugin file, and plugin files to find.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "foundation/tag_groups.h"

namespace vesk::test {

// The registry entry of the plugin of that name, or NONE.
inline int16_t registered_plugin(const char *name)
{
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        if (!strcmp(get_plugin_data(i)->name, name)) return i;
    }
    return NONE;
}

// Makes the folder plugins/ and writes in it a plugin without maps, "Texture Pack", and an add-on, "Extra Voices"
// (not a plugin, so not listed among them), each holding a text tag of its name; false when one could not be made.
inline bool write_texture_pack_and_voices()
{
    if (mkdir("plugins", 0755) != 0) return false;
    const struct {
        const char *name;
        int16_t type;
    } files[] = {{"Texture Pack", _tag_file_type_plugin}, {"Extra Voices", _tag_file_type_add_on}};
    for (const auto &file : files) {
        content_monolithic_file contents = {};
        contents.type = file.type;
        std::string text = file.name;
        contents.tags.push_back(
            make_content_tag(TEXT_GROUP_TAG, make_tag("plug"), file.name, std::vector<byte>(text.begin(), text.end())));
        file_reference reference = content_file_reference("plugins", file.name);
        if (!write_content_monolithic_file(&reference, contents)) return false;
    }
    return true;
}

} // namespace vesk::test
