// entry_points.h: the entry point cache: every playable map of the local tags, the foundation files and the plugins.
#pragma once

#include <cstdint>

namespace vesk {

// Rebuilds the cache; local_folder_disabled is true, false or -1 (the setting it was last built with).
void entry_points_open(int32_t local_folder_disabled, int16_t *active_plugin_indexes, int32_t active_count);
// Rebuilds the entry points of the local 'mesh' tags.
void cache_entry_points_from_local_tags();

} // namespace vesk
