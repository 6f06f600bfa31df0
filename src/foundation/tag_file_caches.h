// tag_file_caches.h: the list of known monolithic files in the folders "tags" and "plugins".
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/tag_file_records.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_CACHED_MONOLITHIC_FILES = 1024;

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

// Fills list with the valid monolithic files of the folders, sorted by name without regard to case.
void refresh_monolithic_file_cache(cached_monolithic_file **list, int16_t *count, int16_t maximum);
// Opens a known file for reading; true only if its header is still the remembered one, byte for byte.
bool open_cached_monolithic_file(file_reference *file, const cached_monolithic_file *mono);
bool should_ignore_file(const file_reference *file);

} // namespace vesk
