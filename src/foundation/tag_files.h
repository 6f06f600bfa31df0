// tag_files.h: the tag-file system as the program sees it: opening the sources, and finding, reading, writing and
// listing tags. The registry and the sources' own calls, for the foundation's modules, are in tag_files_internal.h.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/cseries.h"
#include "foundation/files.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_caches.h"
#include "foundation/tag_file_records.h"

namespace vesk {

inline constexpr const char LOCAL_FOLDER_NAME[] = "local";
inline constexpr const char EXCLUSIVE_MODE_FILE_NAME[] = "vesk2";

inline constexpr int32_t MAXIMUM_SIMULTANEOUS_TAG_HEADERS = 32000;
inline constexpr int16_t MAXIMUM_SIMULTANEOUS_TAG_FILES = 32;
inline constexpr int32_t READAHEAD_LENGTH = 16384;
inline constexpr int32_t MAXIMUM_TAG_INDEXES = 2048;
inline constexpr int16_t MAXIMUM_PATCH_VERSION = 16;
// The patch level of this release: games of the later gameplay versions open the patches up to it.
inline constexpr int16_t CURRENT_PATCH_VERSION = 5;
inline constexpr uint32_t FOUNDATION_CHECKSUM_SEED = 257;
inline constexpr int16_t LOCAL_TAG_FILE_HEADER_SIZE = 64;

enum : int32_t {
    _tag_files_rescan_local = 1,
    _tag_files_rescan_archives = 2,
    _tag_files_rescan_all = 3,
};

enum : int16_t {
    _tag_file_string_local_folder,
    _tag_file_string_plugin_folder,
    _tag_file_string_foundation_folder,
    _tag_file_string_small_install_filename,
    _tag_file_string_medium_install_filename,
    _tag_file_string_large_install_filename,
    _tag_file_string_small_interface_install_filename,
    _tag_file_string_large_interface_install_filename,
    NUMBER_OF_TAG_FILE_STRINGS,

    FIRST_FOUNDATION_TAG_FILENAME = _tag_file_string_small_install_filename,
};

// The public description of one tag; as a filter, NONE in a field (or an empty name) matches anything.
struct tag_file_info {
    char name[32];
    uint32_t user_data;
    int16_t version; // as a filter: the least version wanted
    int16_t foundation_tag_file_index;
    int16_t type;
    int16_t owner_index; // not used as a filter
    int32_t size;
    tag group_tag;
    tag subgroup_tag;
};

// The system.
void tag_files_initialize();
// The local folder setting tag_files_open is given.
enum : int32_t {
    _keep_local_folder_setting = NONE,
    _local_folder_enabled = 0,
    _local_folder_disabled = 1,
};

// local_folder_disabled: one of the settings above; patch_version: 0 to 16, or -1 for the highest complete set.
bool tag_files_open(int32_t local_folder_disabled, const int16_t *plugin_indexes, int32_t plugin_count,
    int32_t patch_version, int32_t rescan_flags);
void tag_files_close();
void tag_files_flush();
bool set_exclusive_mode();
void release_exclusive_mode();
bool tag_files_are_open();

const char *get_tag_file_string(int16_t string_index);
bool tag_files_all_foundation_files_present();
// The known monolithic files of the last rescan, sorted by name.
cached_monolithic_file *const *get_cached_monolithic_files(int16_t *count);

// Single open files beside the open set, for plugin previews. A known file opened on top of all the others, in the
// next free slot, so its copies win over every other monolithic copy; its slot, or NONE.
int16_t tag_files_add_preview_file(cached_monolithic_file *mono);
// Takes one open file out: its tags leave the registry (the winners recomputed) and the file is closed.
void tag_files_remove_open_file(int16_t slot);
// The slot of the open file of that name (any case) and checksum, or NONE.
int16_t tag_files_find_open_file(const char *name, uint32_t checksum);
// The known-file record of an open slot; null for a free slot or the map cache.
const cached_monolithic_file *tag_files_get_open_file_record(int16_t slot);
cached_monolithic_file *get_cached_foundation_file(int16_t foundation_index);
cached_monolithic_file *get_plugin_cached_monolithic_file(int16_t plugin_index);
uint32_t tag_files_get_foundation_checksum();
uint16_t tag_files_get_patch_version();
uint32_t tag_files_get_patch_checksum(int16_t patch_version);

// Shows, for one group and subgroup, the copy of the open file in that slot in preference to the others: a map
// prefers its own file's copies.
void update_tag_header_shadows_for_owner_index(tag group_tag, tag subgroup_tag, int16_t owner_index);
// The location of the file a visible monolithic tag comes from; NONE for a local tag or no tag.
int16_t tag_file_get_source_location(int32_t tag_index);

// Finding and listing.
int32_t tag_file_open(tag group_tag, tag subgroup_tag);
bool tag_file_exists(tag group_tag, tag subgroup_tag);
void tag_file_info_new(tag_file_info *info);
// Stores at most maximum matches (-1: no limit) in tag_indexes, which may be null; gives the number stored or counted.
int32_t tag_file_enumerate(const tag_file_info *filter, int32_t *tag_indexes, int32_t maximum);
// The tag pickers' filter: the enumeration test plus the group, whether the tag is shadowed or not.
bool filter_tag_files_by_tag_info(const tag_header *header, void *filter);
// tag_indexes holds MAXIMUM_TAG_INDEXES.
int32_t tag_file_get_headers(tag group_tag, int32_t *tag_indexes);
int32_t tag_file_count_subgroup_headers(tag group_tag);
int32_t tag_file_get_indexed_header(tag group_tag, int32_t n);

// Describing one tag.
bool tag_file_info_get(int32_t tag_index, tag_file_info *info);
const char *tag_file_name_get(int32_t tag_index);
const char *tag_file_full_filename_get(int32_t tag_index);
tag tag_file_get_header_group(int32_t tag_index);
tag tag_file_get_header_subgroup(int32_t tag_index);
int32_t tag_file_get_header_data_size(int32_t tag_index);
uint32_t tag_file_get_header_user_data(int32_t tag_index);
int32_t tag_file_get_header_version(int32_t tag_index);
int32_t tag_file_get_tag_file_type(int32_t tag_index);
int32_t tag_file_get_tag_file_foundation_tag_file_index(int32_t tag_index);
int32_t tag_file_get_file_offset(int32_t tag_index);
// Setters store through tag_file_info_set, so a monolithic tag is copied to the local folder first.
bool tag_file_set_header_user_data(int32_t *tag_index, uint32_t user_data);
bool tag_file_set_header_version(int32_t *tag_index, int16_t version);
bool tag_file_set_tag_file_foundation_tag_file_index(int32_t *tag_index, int16_t foundation_tag_file_index);
bool tag_file_name_set(int32_t *tag_index, const char *name);
// As tag_file_name_set for a local tag, but a local tag of its group already so named (without regard to case) is
// replaced: the file is renamed over the older one's, whose spelling it keeps, so the name never stands for no tag.
// False, with nothing changed, for a name the file-name rules empty or one a monolithic tag holds.
bool tag_file_name_set_replacing(int32_t *tag_index, const char *name);

// Reading.
bool tag_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer);
// For many small reads in order: a monolithic tag is read through the read-ahead window.
bool tag_file_read_ahead(int32_t tag_index, int32_t offset, int32_t size, void *buffer);

// Creating, writing and deleting local tags. A monolithic tag that is written is first copied to the local folder,
// and the caller's index is replaced by the copy's.
int32_t tag_file_new(tag group_tag, const char *name, int16_t version);
int32_t tag_file_new_with_random_subgroup_tag(tag group_tag, const char *name, int16_t version);
bool tag_file_write(int32_t *tag_index, int32_t offset, int32_t size, const void *buffer);
// The records are converted to file byte order for the write and back afterwards; codes may be null.
bool tag_file_write_byte_swapped(int32_t *tag_index, int32_t offset, int32_t record_size, int32_t record_count,
    void *buffer, const byte_swap_code *codes);
bool tag_file_info_set(int32_t *tag_index, tag_file_info *info);
bool tag_file_delete(int32_t tag_index);

// Local tags only; -1 when there is no file.
time_t get_tag_modification_date(int32_t tag_index, tm *the_time);
const char *get_tag_modification_date_string(int32_t tag_index);

} // namespace vesk
