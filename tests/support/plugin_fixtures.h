// plugin_fixtures.h: finding the registry entry the tag system made of a plugin file.
#pragma once

#include <cstring>

#include "foundation/plugins.h"

namespace vesk::test {

// The registry entry of the plugin of that name, or NONE.
inline int16_t registered_plugin(const char *name)
{
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        if (!strcmp(get_plugin_data(i)->name, name)) return i;
    }
    return NONE;
}

} // namespace vesk::test
