// tag_file_caches.cpp: the store of known monolithic files, kept between runs so that only new or changed files are
// opened at start-up, and the map cache of the tags a map preloads from the volume.

#include "foundation/tag_file_caches.h"
#include "foundation/preload_definitions.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/linear_cache.h"
#include "foundation/monolithic_files.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

// More records than files can be open at once never fail their open check before a refresh.
static constexpr int16_t MAXIMUM_FORGOTTEN_RECORDS = MAXIMUM_SIMULTANEOUS_TAG_FILES;

// State of the store now in memory. The forgotten entries are addresses inside that store,
// compared as addresses, so they hold only until its records move or it is disposed; the refresh
// and the disposal both empty the list.
struct tag_file_cache_globals_data {
    linear_cache *store;
    // Records whose files changed behind them, dropped by the next refresh.
    const cached_monolithic_file *forgotten[MAXIMUM_FORGOTTEN_RECORDS];
    int16_t forgotten_count;
    // The store describes the folders of one working folder: a new one (a test's) reads its own store.
    char store_folder[MAXIMUM_FILENAME_LENGTH + 1];
};

static tag_file_cache_globals_data tag_file_cache_globals;

// Tells folder clutter from candidate files by full name with extension: dot files, the two
// Windows names in any letter case, and the Macintosh icon file, whose name ends in a carriage
// return.
bool should_ignore_file(const file_reference *file)
{
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference_get_name(file, _name_filename_flag | _name_extension_flag, name);
    return name[0] == '.' || !strcasecmp(name, "desktop.ini") || !strcasecmp(name, "thumbs.db")
        || !strcmp(name, "Icon\r");
}

static bool is_known_file_type(int16_t type)
{
    switch (type) {
    case _tag_file_type_plugin:
    case _tag_file_type_patch:
    case _tag_file_type_foundation:
    case _tag_file_type_interface:
    case _tag_file_type_add_on:
    case _tag_file_type_metaserver: return true;
    default: return false;
    }
}

// A record is the fixed part followed directly by its entry points. Pushing a record and checking
// a stored one both use this size, so they must agree on the layout.
static size_t known_file_record_size(int16_t entry_point_count)
{
    return sizeof(cached_monolithic_file) + sizeof(full_entry_point) * size_t(entry_point_count);
}

/* ---------- the store */

template <size_t N> static bool text_is_terminated(const char (&text)[N])
{
    // A zero somewhere in the array means string functions on it stop inside the array.
    return memchr(text, 0, N) != nullptr;
}

// A record read back from the store file is outside input: its name later names a file to open.
static bool known_file_record_is_sound(const byte *data, uint32_t size)
{
    // The size is tested before any field is read, as a shorter block does not hold the fixed
    // part.
    if (size < sizeof(cached_monolithic_file)) return false;
    const auto *mono = reinterpret_cast<const cached_monolithic_file *>(data);
    // The count must be non-negative and fit the block size exactly, which keeps the walk over the
    // entry points below inside the block.
    if (mono->header.entry_point_count < 0 || size != known_file_record_size(mono->header.entry_point_count))
        return false;
    // Location and folder are limited to the values scan_folder is called with, since
    // open_cached_monolithic_file builds a path from them.
    if (mono->location != _file_reference_application_relative && mono->location != _file_reference_cd_relative) {
        return false;
    }
    if (mono->directory != _tag_file_string_plugin_folder && mono->directory != _tag_file_string_foundation_folder) {
        return false;
    }
    if (!is_known_file_type(mono->header.type) || !text_is_terminated(mono->header.name)
        || !text_is_terminated(mono->header.url)) {
        return false;
    }
    char fixed_name[sizeof(mono->header.name)];
    strlcpy(fixed_name, mono->header.name, sizeof(fixed_name));
    // The name must be a plain file name: not empty, without a slash, and unchanged by the name
    // fixer. The fixer works on a copy, so the record stays as it was read.
    if (!fixed_name[0] || strchr(fixed_name, '/') || fix_tag_file_name(fixed_name)
        || strcmp(fixed_name, mono->header.name) != 0) {
        return false;
    }
    const auto *entry_points = reinterpret_cast<const full_entry_point *>(data + sizeof(cached_monolithic_file));
    for (int16_t i = 0; i < mono->header.entry_point_count; ++i) {
        if (!text_is_terminated(entry_points[i].name) || !text_is_terminated(entry_points[i].printed_name)
            || !text_is_terminated(entry_points[i].dependency_name)) {
            return false;
        }
    }
    return true;
}

// The store's own structure is checked as it is read; this checks what its blocks hold.
static bool store_is_sound(const linear_cache *store)
{
    for (uint32_t i = 0; i < store->header_count; ++i) {
        const block_header *header = &store->headers[i];
        // The block is read through a record pointer, which needs the record's alignment.
        if (header->data_offset % alignof(cached_monolithic_file) != 0) return false;
        if (!known_file_record_is_sound(store->data + header->data_offset, header->dsam & LCACHE_BLOCK_SIZE_MASK)) {
            return false;
        }
    }
    return true;
}

static void store_file_reference(file_reference *file)
{
    file_reference_create(file, _file_reference_application_relative);
    file_reference_add_directory(file, get_tag_file_string(_tag_file_string_foundation_folder));
    file_reference_set_name(file, PLUGIN_CACHE_NAME);
}

// The store of this working folder, read on first use; a store whose blocks fail is deleted and started anew.
static linear_cache *known_file_store()
{
    tag_file_cache_globals_data *globals = &tag_file_cache_globals;
    char folder[MAXIMUM_FILENAME_LENGTH + 1];
    if (!file_location_get_full_path(_file_reference_application_relative,
            get_tag_file_string(_tag_file_string_foundation_folder), folder)) {
        // Without a path the folder counts as the empty name, and the store is still read or kept
        // under it.
        folder[0] = 0;
    }
    // While the working folder stays the same, the store in memory is reused and the addresses
    // given out from it stay good.
    if (globals->store && strcmp(folder, globals->store_folder) == 0) return globals->store;

    // The old store is released before another is read, together with the forgotten addresses that
    // point into it.
    dispose_monolithic_file_cache();
    linear_cache *store = lcache_read(PLUGIN_CACHE_HEADER_CAPACITY, PLUGIN_CACHE_DATA_CAPACITY, PLUGIN_CACHE_NAME,
        PLUGIN_CACHE_VERSION);
    if (store && !store_is_sound(store)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "the tag file cache '%s' is damaged; rebuilding it",
            PLUGIN_CACHE_NAME);
        // The damaged file is deleted as well as the copy in memory. The new store starts empty,
        // so the next scan opens every candidate file again.
        lcache_dispose(&store);
        file_reference file;
        store_file_reference(&file);
        file_delete(&file);
        store = lcache_new(PLUGIN_CACHE_HEADER_CAPACITY, PLUGIN_CACHE_DATA_CAPACITY);
    }
    if (!store) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate the tag file cache");
        return nullptr;
    }
    globals->store = store;
    strlcpy(globals->store_folder, folder, sizeof(globals->store_folder));
    return store;
}

void dispose_monolithic_file_cache()
{
    if (tag_file_cache_globals.store) lcache_dispose(&tag_file_cache_globals.store);
    // The forgotten addresses pointed into the store, so they go with it.
    tag_file_cache_globals.forgotten_count = 0;
    tag_file_cache_globals.store_folder[0] = 0;
}

/* ---------- the known files */

bool initialize_cached_monolithic_file(file_reference *file, const tag_file_header *header,
    cached_monolithic_file *mono)
{
    // Negative counts become 0 so that the allocation sizes stay sensible. A negative entry point
    // count still fails the validity test below.
    int32_t tag_count = std::max<int32_t>(header->tag_count, 0);
    int32_t entry_point_count = std::max<int32_t>(header->entry_point_count, 0);
    // The added byte keeps a count of 0 from asking for 0 bytes, whose null answer would be taken
    // for a failure.
    auto *tags = static_cast<tag_header *>(malloc(sizeof(tag_header) * size_t(tag_count) + 1));
    auto *entry_points = static_cast<tag_file_entry_point *>(
        malloc(sizeof(tag_file_entry_point) * size_t(entry_point_count) + 1));
    auto *mesh_tags = static_cast<tag_header **>(malloc(sizeof(tag_header *) * size_t(tag_count) + 1));
    // The order matters: nothing is read until all three allocations have succeeded, and the tag
    // headers are read before they are validated. The first failure skips the rest and both loops.
    bool valid = tags && entry_points && mesh_tags && header->entry_point_count >= 0
        && read_tag_headers_from_monolithic_file(file, header, tags)
        && validate_tag_headers_from_monolithic_file(file, header, tags)
        && read_entry_points_from_monolithic_file(file, header, entry_points);

    int32_t mesh_count = 0;
    for (int32_t i = 0; valid && i < tag_count; ++i) {
        if (tags[i].group_tag == MESH_GROUP_TAG) mesh_tags[mesh_count++] = &tags[i];
    }
    // The entry points are written behind the fixed part of the record, so the caller must have
    // made the block large enough for the header's entry point count.
    full_entry_point *full_entry_points = cached_monolithic_file_entry_points(mono);
    for (int32_t i = 0; valid && i < entry_point_count; ++i) {
        const tag_file_entry_point *entry_point = &entry_points[i];
        tag_header **end = mesh_tags + mesh_count;
        tag_header **match = std::find_if(mesh_tags, end,
            [&](const tag_header *mesh) { return mesh->subgroup_tag == entry_point->subgroup_tag; });
        mesh_header mesh;
        // An entry point without a mesh tag of its subgroup, or with an unreadable mesh header,
        // makes the whole file invalid.
        valid = match != end && read_mesh_header_lowlevel(file, (*match)->offset, (*match)->size, &mesh);
        if (!valid) break;

        full_entry_point *full = &full_entry_points[i];
        // Clearing first leaves zeros in the bytes that the copies below do not reach.
        memset(full, 0, sizeof(*full));
        full->mesh_flags = mesh.flags;
        full->subgroup_tag = entry_point->subgroup_tag;
        strlcpy(full->name, entry_point->name, sizeof(full->name));
        strlcpy(full->printed_name, entry_point->printed_name, ENTRY_POINT_NAME_LENGTH + 1);
        strlcpy(full->dependency_name, mesh.plugin_name, sizeof(full->dependency_name));
        // The level is the number the name begins with: "12 x" gives 12, and a name without a
        // leading number gives 0.
        full->level = int16_t(atoi(full->name));
        // Each mesh tag serves one entry point.
        *match = mesh_tags[--mesh_count];
    }
    free(tags);
    free(entry_points);
    free(mesh_tags);
    return valid;
}

// The store lives among the files it lists; it is no monolithic file.
static bool is_store_file(const file_reference *file, int16_t location, int16_t directory)
{
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference_get_name(file, _name_filename_flag | _name_extension_flag, name);
    return location == _file_reference_application_relative && directory == _tag_file_string_foundation_folder
        && !strcmp(name, PLUGIN_CACHE_NAME);
}

// What a digest hit means for the file it was found for.
enum known_record_match {
    _record_stands_for_the_file,
    _record_of_its_name_in_another_folder, // the digest holds no folder: that file's record, to be kept
    _record_wrong_for_the_file,            // names another file, or failed its open check since: to be dropped
};

static known_record_match match_known_record(const cached_monolithic_file *known, const file_reference *file,
    int16_t location, int16_t directory)
{
    const tag_file_cache_globals_data *globals = &tag_file_cache_globals;
    const cached_monolithic_file *const *forgotten_end = globals->forgotten + globals->forgotten_count;
    // This test comes before the name and folder tests, because a record that failed its open
    // check can still match on both.
    if (std::find(globals->forgotten, forgotten_end, known) != forgotten_end) return _record_wrong_for_the_file;
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference_get_name(file, _name_filename_flag | _name_extension_flag, name);
    if (strcmp(known->header.name, name) != 0) return _record_wrong_for_the_file;
    return known->location == location && known->directory == directory ? _record_stands_for_the_file
                                                                        : _record_of_its_name_in_another_folder;
}

// Notes a record whose file no longer fits it. The record stays in the store, and its address
// stays usable, until the next refresh finds it on this list and unmarks it. Null is ignored.
void forget_cached_monolithic_file(const cached_monolithic_file *mono)
{
    tag_file_cache_globals_data *globals = &tag_file_cache_globals;
    if (!mono || globals->forgotten_count >= MAXIMUM_FORGOTTEN_RECORDS) return;
    globals->forgotten[globals->forgotten_count++] = mono;
}

struct folder_scan_counts {
    int32_t added;
};

// Matches each file of one folder with the store by a digest of its status. A file with a fitting
// record is not opened; any other is opened, and gets a new record if its type is known and its
// contents can be read.
static void scan_folder(linear_cache *store, int16_t location, int16_t directory, folder_scan_counts *counts)
{
    // When the location is absent, its records are not looked up, so they stay unmarked and the
    // compaction drops them.
    if (!file_location_is_valid(location)) return;

    file_reference folder;
    file_reference_create(&folder, location);
    file_reference_add_directory(&folder, get_tag_file_string(directory));
    find_files_start(0, &folder);
    file_reference file;
    uint64_t status_hash;
    while (find_files_next_with_status_hash(&file, &status_hash)) {
        if (should_ignore_file(&file) || is_store_file(&file, location, directory)) continue;
        // The store takes its key as two 32-bit halves of the 64-bit digest.
        uint32_t key_low = uint32_t(status_hash);
        uint32_t key_high = uint32_t(status_hash >> 32);
        // The refresh cleared all marks, so a hit here is what carries a record through the
        // compaction.
        auto *known = static_cast<cached_monolithic_file *>(lcache_lookup(store, key_low, key_high, nullptr));
        if (known) {
            known_record_match match = match_known_record(known, &file, location, directory);
            if (match == _record_stands_for_the_file) continue;
            // A wrong record goes (it would keep the file from ever being opened), and the file is examined afresh.
            if (match == _record_wrong_for_the_file) lcache_unmark(store, known);
        }

        tag_file_header header;
        if (!open_monolithic_file(&file, &header)) continue;
        // The count sets the size of the block, so a negative one is turned away before the size
        // is worked out.
        if (is_known_file_type(header.type) && header.entry_point_count >= 0) {
            uint32_t size = uint32_t(known_file_record_size(header.entry_point_count));
            auto *mono = static_cast<cached_monolithic_file *>(lcache_push(store, key_low, key_high, size));
            if (!mono) {
                // A full store is not fatal: this file is left out and the scan goes on.
                log_message(__FILE__, __LINE__, "Plugin cache is full - '%s' not loaded!", header.name);
            } else {
                mono->header = header;
                mono->location = byte(location);
                mono->directory = byte(directory);
                mono->plugin_index = NONE;
                if (initialize_cached_monolithic_file(&file, &header, mono)) {
                    counts->added++;
                } else {
                    // Takes back the block pushed above. That works because nothing else is pushed
                    // in between.
                    lcache_pop(store);
                }
            }
        }
        // Reached for each file that was opened, whether or not it got a record; the entry points
        // were read from it while it was open.
        file_close(&file);
    }
}

// Brings the store in line with the folders and lists its records by name. The order is fixed:
// clear the marks, scan, compact, save, and only then hand out addresses. The addresses lead into
// the store, so a later refresh or disposal ends their use, and callers must fetch the list again.
void refresh_monolithic_file_cache(cached_monolithic_file **list, int16_t *count, int16_t maximum)
{
    *count = 0;
    linear_cache *store = known_file_store();
    if (!store) return;

    int32_t initial_count = int32_t(store->header_count);
    lcache_unmark_all(store);

    folder_scan_counts counts = {0};
    scan_folder(store, _file_reference_application_relative, _tag_file_string_foundation_folder, &counts);
    scan_folder(store, _file_reference_cd_relative, _tag_file_string_foundation_folder, &counts);
    scan_folder(store, _file_reference_application_relative, _tag_file_string_plugin_folder, &counts);

    // The compaction moves the records: forgotten ones are gone, and the addresses kept of them mean nothing now.
    int32_t removed = int32_t(lcache_compact(store));
    tag_file_cache_globals.forgotten_count = 0;
    // An unchanged store is not written, so a start without new or removed files leaves the store
    // file alone.
    if (removed || counts.added) lcache_write(store, PLUGIN_CACHE_NAME, PLUGIN_CACHE_VERSION);

    log_message(__FILE__, __LINE__,
        "DEBUG: Updating monolithic tag cache:\n\tInitial count: %d\n\tNumber removed: %d\n\tNumber added: %d\n\tNew "
        "count: %d",
        initial_count, removed, counts.added, int32_t(store->header_count));

    // Asks for the addresses after the compaction, which moves records. A negative maximum counts
    // as 0.
    uint32_t listed = lcache_get_blocks(store, reinterpret_cast<void **>(list), nullptr,
        uint32_t(std::max<int16_t>(maximum, 0)));
    // Names are ordered without regard to letter case, and names equal in that sense keep the
    // order the store gave them.
    std::stable_sort(list, list + listed, [](const cached_monolithic_file *a, const cached_monolithic_file *b) {
        return strcasecmp(a->header.name, b->header.name) < 0;
    });
    *count = int16_t(listed);
}

// Opens the file a record describes and leaves it open for the caller on success. On a header
// mismatch it closes the file again and returns false.
bool open_cached_monolithic_file(file_reference *file, const cached_monolithic_file *mono)
{
    file_reference_create(file, mono->location);
    file_reference_add_directory(file, get_tag_file_string(mono->directory));
    file_reference_set_name(file, mono->header.name);
    tag_file_header header;
    if (!open_monolithic_file(file, &header)) return false;
    // The whole header is compared, because the cached entry points can be relied on only while
    // the file is the one they were read from.
    if (memcmp(&header, &mono->header, sizeof(header)) != 0) {
        file_close(file);
        return false;
    }
    return true;
}

/* ---------- the map cache */

static void map_cache_file_reference(file_reference *file)
{
    file_reference_create(file, _file_reference_application_relative);
    file_reference_add_directory(file, get_tag_file_string(_tag_file_string_foundation_folder));
    file_reference_set_name(file, MAP_CACHE_NAME);
}

// One tag to copy. The owner and offset are there for sorting; the reading uses the tag index.
struct map_cache_source {
    int32_t tag_index;
    int16_t owner_index;
    int32_t offset;
};

// Handed to the file writer as user data. It borrows the sources, so that array must outlive the
// write.
struct map_cache_writing {
    const map_cache_source *sources;
    int32_t count;
    int32_t progress; // 40 steps over the whole copy
};

static void advance_map_cache_progress(map_cache_writing *writing, int32_t done)
{
    // Whole-number steps: with 100 tags, tags 0 to 2 give step 0 and tag 3 gives 120 / 100 = 1.
    // With no tags the copy counts as finished.
    int32_t progress = writing->count ? 40 * done / writing->count : 40;
    // Redrawing only on a new step keeps the dialog to a few dozen updates, however many tags
    // there are.
    if (progress != writing->progress) {
        writing->progress = progress;
        update_map_loading_progress_dialog();
    }
}

// The writer's callback for tag data. A position counts in the order of the sources, which is also
// the order of the tag headers passed to the writer, so the two arrays must stay in step.
static bool read_map_cache_tag_data(void *user_data, int32_t tag_position, int32_t offset, int32_t size, void *buffer)
{
    auto *writing = static_cast<map_cache_writing *>(user_data);
    if (tag_position < 0 || tag_position >= writing->count) return false;
    // Offset 0 is the start of a tag, so a tag read in several pieces moves the progress once.
    if (offset == 0) advance_map_cache_progress(writing, tag_position);
    return tag_file_read(writing->sources[tag_position].tag_index, offset, size, buffer);
}

// Gathers the listed tags that come from the volume, sorts them by source, and writes them as one
// monolithic file with entry points for their meshes. Tags that cannot be opened are passed over;
// failed allocations and a failed write return false.
bool tag_files_build_cache(const preload_data *preload, int32_t count)
{
    // An empty list is a success, and a cache file already on disk is left as it is.
    if (count <= 0) return true;
    char name[MAXIMUM_FILENAME_LENGTH + 1];
    file_reference file;
    map_cache_file_reference(&file);
    file_reference_get_name(&file, _name_full_flag, name);

    // Each list entry gives at most one source, so count is enough room for both arrays.
    auto *sources = static_cast<map_cache_source *>(malloc(sizeof(map_cache_source) * size_t(count)));
    auto *tags = static_cast<tag_header *>(malloc(sizeof(tag_header) * size_t(count)));
    auto *entry_points = static_cast<tag_file_entry_point *>(
        malloc(sizeof(tag_file_entry_point) * MAXIMUM_MAP_CACHE_ENTRY_POINTS));
    if (!sources || !tags || !entry_points) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate memory for new monolithic file '%s'",
            name);
        free(sources);
        free(tags);
        free(entry_points);
        return false;
    }

    // Only what comes from the volume is worth copying: the working folder is as fast as the cache.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t tag_index = tag_file_open(preload[i].group, preload[i].subgroup);
        if (tag_index == NONE || tag_file_get_source_location(tag_index) != _file_reference_cd_relative) continue;
        const tag_header *header = get_tag_header(tag_index);
        // A tag listed twice opens to the same index and is copied once.
        if (std::any_of(sources, sources + kept,
                [&](const map_cache_source &source) { return source.tag_index == tag_index; })) {
            continue;
        }
        sources[kept++] = {tag_index, header->owner_index, header->offset};
    }
    // Each source file is read front to back.
    std::sort(sources, sources + kept, [](const map_cache_source &a, const map_cache_source &b) {
        return a.owner_index != b.owner_index ? a.owner_index < b.owner_index : a.offset < b.offset;
    });
    // Tags of a group flagged as local stay out of the cache. A tag whose group is not found is
    // kept.
    kept = int32_t(std::remove_if(sources, sources + kept, [](const map_cache_source &source) {
        const tag_group *group = tag_group_get(get_tag_header(source.tag_index)->group_tag);
        return group && (group->flags & _tag_group_is_local_flag);
    }) - sources);
    // Whatever is over the limit is cut from the end of the sorted order, not from the end of the
    // preload list.
    kept = std::min<int32_t>(kept, MAXIMUM_TAGS_PER_TAG_FILE);

    int16_t entry_point_count = 0;
    for (int32_t i = 0; i < kept; ++i) {
        // This is a copy, so clearing its fields leaves the open tag's own header alone.
        tags[i] = *get_tag_header(sources[i].tag_index);
        tags[i].flags = 0;
        tags[i].owner_index = 0;
        tags[i].identifier = 0;
        full_entry_point full;
        // Skipping here concerns the entry point only: the tag is still written, even when it is
        // no mesh or the entry point table is full.
        if (tags[i].group_tag != MESH_GROUP_TAG || entry_point_count >= MAXIMUM_MAP_CACHE_ENTRY_POINTS
            || !get_full_entry_point_for_tag(sources[i].tag_index, &full)) {
            continue;
        }
        tag_file_entry_point *entry_point = &entry_points[entry_point_count++];
        memset(entry_point, 0, sizeof(*entry_point));
        entry_point->subgroup_tag = full.subgroup_tag;
        strlcpy(entry_point->name, full.name, sizeof(entry_point->name));
        strlcpy(entry_point->printed_name, full.printed_name, sizeof(entry_point->printed_name));
    }

    tag_file_header header = {};
    // tag_files_open_cache accepts a file only with this type.
    header.type = _tag_file_type_cache;
    header.version = NONE;
    map_cache_writing writing = {sources, kept, 0};
    bool written = write_monolithic_file(&file, &header, entry_points, entry_point_count, tags, int16_t(kept),
        read_map_cache_tag_data, &writing);
    // The callback reports a tag when its copy begins, so the last step, 40, is set here once the
    // write has succeeded.
    if (written) advance_map_cache_progress(&writing, kept);
    free(sources);
    free(tags);
    free(entry_points);
    return written;
}

// Makes the tags of the cache file available. Having no cache file is an ordinary case and is
// passed over without a message.
void tag_files_open_cache()
{
    file_reference file;
    map_cache_file_reference(&file);
    if (!file_exists(&file)) return;
    tag_file_header header;
    if (!open_monolithic_file(&file, &header)) return;
    // An empty cache or a file of another type is of no use, so it is removed; it is closed first
    // because it is still open from the header read.
    if (header.tag_count == 0 || header.type != _tag_file_type_cache) {
        file_close(&file);
        file_delete(&file);
        return;
    }
    // The file is not closed on this path: it goes on, open, with its header to the call that adds
    // its tags.
    add_tags_from_uncached_monolithic_file(&file, &header);
}

} // namespace vesk
