// tag_files_internal.h: the inside of the tag-file system, shared by the foundation modules that add sources of
// their own (the plugins and the map cache): the registry and the monolithic files as sources. The rest of the
// program finds, reads, writes and lists tags through tag_files.h.
#pragma once

#include <cstdint>

#include "foundation/files.h"
#include "foundation/tag_file_records.h"

namespace vesk {

struct cached_monolithic_file;

// The registry.
const tag_header *get_tag_header(int32_t tag_index);
int32_t add_tag_header(const tag_header *header, bool update_shadows);
void delete_tag_header(int32_t tag_index);
void update_shadows_for_all_tags();
// The plain form of tag_file_open: a walk of the group's whole list. tag_file_open gives the same answer through
// its index; the tests and benchmarks compare the two.
int32_t tag_file_open_by_scanning(tag group_tag, tag subgroup_tag);

// Monolithic files as sources. add_tags_from_monolithic_file takes over the open file (closing it on failure).
bool add_tags_from_monolithic_file(file_reference *file, const tag_file_header *header, cached_monolithic_file *mono);
// Opens a monolithic file without a known-file record (the map cache) on top of all sources, in place of any such
// file opened before; the next change of the open set closes it. Takes over the open file (closing it on failure).
bool add_tags_from_uncached_monolithic_file(file_reference *file, const tag_file_header *header);
// Also sets the foundation and patch checksums.
void get_monolithic_files_to_load(const int16_t *plugin_indexes, int32_t plugin_count, int32_t patch_version,
    cached_monolithic_file **files, int16_t *count);

} // namespace vesk
