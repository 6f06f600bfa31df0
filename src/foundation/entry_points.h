// entry_points.h: the entry point cache: every playable map of the local tags, the foundation files and the plugins,
// and the plugins a chosen map needs in their load order.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_file_caches.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_SIMULTANEOUS_ENTRY_POINTS = 8192;
inline constexpr int16_t MAXIMUM_NUMBER_OF_LOCAL_ENTRY_POINTS = 256;
inline constexpr int16_t LOCAL_ENTRY_POINT_PRIORITY = 32767;

// Rebuilds the cache; local_folder_disabled is true, false or -1 (the setting it was last built with). NONE entries
// are taken out of the caller's list of active plugins.
void entry_points_open(int32_t local_folder_disabled, int16_t *active_plugin_indexes, int32_t active_count);
// Rebuilds the entry points of the local 'mesh' tags.
void cache_entry_points_from_local_tags();

// The first active_count entries come from the local tags, the foundation files and the active plugins.
void get_cached_entry_points(full_entry_point *const **list, int32_t *active_count, int32_t *total_count);
// NONE for local and foundation maps and when no active entry point has that mesh tag.
int16_t get_active_plugin_index_for_entry_point(tag mesh_tag);
// In cache order, at most maximum of them.
void get_plugin_indexes_for_mesh_subgroup(tag mesh_tag, int16_t *plugin_indexes, int32_t *count, int32_t maximum);
// text may be null; it is left empty when there is no such map.
bool get_mesh_display_name(tag mesh_tag, char *text, int32_t length);
// The name of the map that a game with that encoded plugin list would use.
bool get_mesh_display_name_in_plugin_list(tag mesh_tag, char *text, int32_t length, const void *encoded_plugin_list);

bool get_full_entry_point_for_tag(int32_t tag_index, full_entry_point *record);
void build_full_entry_points_for_tag_indexes(const int32_t *tag_indexes, int32_t count, full_entry_point *records,
    int32_t *record_count, int32_t maximum);

// The plugins a game of that entry point needs, in load order (a later plugin's tags win); false when a needed
// plugin is missing and the player does not choose to go on. in_maximum is not used.
bool tag_files_build_plugin_indices_for_entrypoint(int16_t *out_list, int16_t *out_count, int16_t out_maximum,
    const int16_t *in_list, int16_t in_count, int16_t in_maximum, int16_t entry_point_plugin_index,
    const char *required_plugin_name, boolean *use_vkrv, int32_t gameplay_version, boolean interactive);

} // namespace vesk
