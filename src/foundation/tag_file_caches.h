// tag_file_caches.h: the store of known monolithic files in the folders "tags" and "plugins", and the map cache.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_file_records.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_CACHED_MONOLITHIC_FILES = 1024;

// The known-file store "plugin cache" in the folder "tags".
inline constexpr const char PLUGIN_CACHE_NAME[] = "plugin cache";
inline constexpr int32_t PLUGIN_CACHE_VERSION = 3;
inline constexpr uint32_t PLUGIN_CACHE_HEADER_CAPACITY = 1024;
inline constexpr uint32_t PLUGIN_CACHE_DATA_CAPACITY = 1314816;

// The map cache "cache" in the folder "tags".
inline constexpr const char MAP_CACHE_NAME[] = "cache";
inline constexpr int16_t MAXIMUM_MAP_CACHE_ENTRY_POINTS = 255;

// One playable map of a known file.
struct full_entry_point {
    uint32_t mesh_flags;
    tag subgroup_tag;
    char name[32];
    char printed_name[64];
    char dependency_name[32];
    int16_t level;
    int16_t plugin_index;
    int16_t priority;
    int16_t padding;
};
static_assert(sizeof(full_entry_point) == 144);

// One known monolithic file; its entry_point_count full entry points follow it in the same block.
struct cached_monolithic_file {
    tag_file_header header; // host order; name is the file's own name
    byte location;          // file location it was found at
    byte directory;         // tag_file_strings row of its folder
    int16_t plugin_index;   // NONE unless a plugin entry was made from it
};
static_assert(sizeof(cached_monolithic_file) == 132);

inline full_entry_point *cached_monolithic_file_entry_points(cached_monolithic_file *file)
{
    return reinterpret_cast<full_entry_point *>(reinterpret_cast<byte *>(file) + sizeof(cached_monolithic_file));
}

// Fills list with the valid monolithic files of the folders, sorted by name without regard to case. Unchanged files
// come from the store without being opened; the list points into the store until the next refresh.
void refresh_monolithic_file_cache(cached_monolithic_file **list, int16_t *count, int16_t maximum);
// Forgets the store held in memory, so that the next refresh reads it from its file again as a new run would.
void dispose_monolithic_file_cache();
// Fills the entry points of a known file from the open file; false refuses the file.
bool initialize_cached_monolithic_file(file_reference *file, const tag_file_header *header,
    cached_monolithic_file *mono);
// Opens a known file for reading; true only if its header is still the remembered one, byte for byte.
bool open_cached_monolithic_file(file_reference *file, const cached_monolithic_file *mono);
// The record no longer describes its file (its open check failed): the next refresh drops it and examines the file
// afresh. Records stay where they are until that refresh.
void forget_cached_monolithic_file(const cached_monolithic_file *mono);
bool should_ignore_file(const file_reference *file);

// Writes the map cache from the preloaded tags that come from the volume; true when written or the list is empty.
bool tag_files_build_cache(const preload_data *preload, int32_t count);
// Registers the map cache's tags on top of all sources; a cache without tags is deleted.
void tag_files_open_cache();

} // namespace vesk
