// tag_file_caches.cpp: the list of known monolithic files, rebuilt by walking the folders.

#include "foundation/tag_file_caches.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/monolithic_files.h"
#include "foundation/tag_files.h"

namespace vesk {

// The blocks of the last refresh; the list handed out points into them.
struct tag_file_cache_globals_data {
    cached_monolithic_file *blocks[MAXIMUM_CACHED_MONOLITHIC_FILES];
    int16_t block_count;
};

static tag_file_cache_globals_data tag_file_cache_globals;

bool should_ignore_file(const file_reference *file)
{
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference_get_name(file, _name_filename_flag | _name_extension_flag, name);
    return name[0] == '.' || !strcasecmp(name, "desktop.ini") || !strcasecmp(name, "thumbs.db") ||
        !strcmp(name, "Icon\r");
}

static bool is_known_file_type(int16_t type)
{
    switch (type) {
    case _tag_file_type_plugin:
    case _tag_file_type_patch:
    case _tag_file_type_foundation:
    case _tag_file_type_interface:
    case _tag_file_type_add_on:
    case _tag_file_type_metaserver:
        return true;
    default:
        return false;
    }
}

static void folder_reference(file_reference *folder, int16_t location, int16_t directory)
{
    file_reference_create(folder, location);
    file_reference_add_directory(folder, get_tag_file_string(directory));
}

static void scan_folder(int16_t location, int16_t directory)
{
    tag_file_cache_globals_data *globals = &tag_file_cache_globals;
    if (!file_location_is_valid(location)) return;

    file_reference folder;
    folder_reference(&folder, location, directory);
    find_files_start(0, &folder);
    file_reference file;
    uint64_t status_hash;
    while (find_files_next_with_status_hash(&file, &status_hash)) {
        if (should_ignore_file(&file)) continue;
        tag_file_header header;
        if (!open_monolithic_file(&file, &header)) continue;
        file_close(&file);
        if (!is_known_file_type(header.type)) continue;
        if (globals->block_count >= MAXIMUM_CACHED_MONOLITHIC_FILES) {
            log_message(__FILE__, __LINE__, "Plugin cache is full - '%s' not loaded!", header.name);
            continue;
        }

        // Entry points are left zeroed until their maps can be read.
        size_t size = sizeof(cached_monolithic_file) + sizeof(full_entry_point) * size_t(uint16_t(header.entry_point_count));
        auto *mono = static_cast<cached_monolithic_file *>(calloc(1, size));
        if (!mono) {
            error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate the tag file cache");
            return;
        }
        mono->header = header;
        mono->location = byte(location);
        mono->directory = byte(directory);
        mono->plugin_index = NONE;
        globals->blocks[globals->block_count++] = mono;
    }
}

void refresh_monolithic_file_cache(cached_monolithic_file **list, int16_t *count, int16_t maximum)
{
    tag_file_cache_globals_data *globals = &tag_file_cache_globals;
    int16_t initial_count = globals->block_count;
    for (int16_t i = 0; i < globals->block_count; ++i) free_and_clear(&globals->blocks[i]);
    globals->block_count = 0;

    scan_folder(_file_reference_application_relative, _tag_file_string_foundation_folder);
    scan_folder(_file_reference_cd_relative, _tag_file_string_foundation_folder);
    scan_folder(_file_reference_application_relative, _tag_file_string_plugin_folder);

    log_message(__FILE__, __LINE__,
        "DEBUG: Updating monolithic tag cache:\n\tInitial count: %d\n\tNumber removed: %d\n\tNumber added: %d\n\tNew count: %d",
        initial_count, initial_count, globals->block_count, globals->block_count);

    int16_t listed = std::min<int16_t>(globals->block_count, std::max<int16_t>(maximum, 0));
    std::copy(globals->blocks, globals->blocks + listed, list);
    std::stable_sort(list, list + listed, [](const cached_monolithic_file *a, const cached_monolithic_file *b) {
        return strcasecmp(a->header.name, b->header.name) < 0;
    });
    *count = listed;
}

bool open_cached_monolithic_file(file_reference *file, const cached_monolithic_file *mono)
{
    file_reference_create(file, mono->location);
    file_reference_add_directory(file, get_tag_file_string(mono->directory));
    file_reference_set_name(file, mono->header.name);
    tag_file_header header;
    if (!open_monolithic_file(file, &header)) return false;
    if (memcmp(&header, &mono->header, sizeof(header)) != 0) {
        file_close(file);
        return false;
    }
    return true;
}

} // namespace vesk
