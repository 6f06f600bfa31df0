// tag_files.cpp: the tag-file system: the registry with its shadowing rules, the open monolithic files, the local
// tags, the read-ahead window and the tag-file interface.
//
// Sources. A tag comes from one of three places: a local tag (a file of its own in its group's folder under the
// local folder), a monolithic file, or the map cache. tag_files_open reads the local folder on the first open and
// on a local rescan only; then it opens the monolithic files get_monolithic_files_to_load lists, in this order: the
// foundation files, the patches up to the game's patch level (by version), the metaserver component, the default
// interface and the chosen interface, the game's own plugins, and last the add-ons (by version). That order is the
// order of precedence. The map cache is opened after them for one map; the next open closes it again.
//
// Who wins. Every copy of a group and subgroup stays registered; one is visible and the others are marked
// shadowed. A local copy beats every monolithic one, and of several local copies the last one met wins. Among
// monolithic copies the file opened later wins, unless the caller names a preferred file, whose copy then wins.
// Shadows are worked out again for one group and subgroup when a copy is added or deleted, and for every tag when
// the set of open files or the local folder setting changes.
//
// Refused local tags. A file that is not a sound local tag of its folder's group is not registered at all. A local
// copy of a group that local tags may not supply is registered but marked restricted: while the local folder is
// disabled (a network game through the metaserver, or when the caller asks) it is never chosen, so the monolithic
// copy shows through; enabling the folder again brings it back without a rescan.
//
// Owner indexes. A header's owner index is the slot of the open file it lives in, NONE for a local tag. Whenever
// the set of open files changes, the files are renumbered 0, 1, 2... in the order above and every header's owner
// index follows, so a higher owner index always means a file opened later, which is what the winner compares.
//
// Look-ups. tag_file_open gives the first copy of a group and subgroup in its group's list that is not shadowed.
// The look-up index keeps, for every group and subgroup, its copies in that same order, so a look-up walks only
// the copies of one tag; it is kept wherever a header joins or leaves a group's list (shadows are read at look-up
// time, so their changes need nothing of it). tag_file_open_by_scanning is the plain walk of the group's list,
// and the tests hold the two to the same answers.
//
// Stale records. The store of known files recognises a file by a digest of its size, time and name, so a file
// changed in place (a copy that keeps its time) keeps its old record, and opening it then fails the byte-for-byte
// header check. Such a record is forgotten and, when the same open read the folders, they are read again at once:
// the file is examined afresh and the opening goes on. An open that did not read the folders fails as before, and
// the next one that does mends it.
//
// The read-ahead window. Small reads of monolithic tags go through one window of one open file, named by its slot.
// It is dropped whenever a slot may change meaning (a file closed or removed, the files renumbered, the system
// closed) and after a read through it fails.

#include "foundation/tag_files.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <bit>

#include "foundation/build_version.h"
#include "foundation/data.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/monolithic_files.h"
#include "foundation/plugins.h"
#include "foundation/radix_sorting.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

// The two flag bits exist in memory only: add_tag_header zeroes the flags of each header it
// registers and then works them out itself, so whatever a file had stored in that byte has no
// effect.
static constexpr uint8_t SHADOWED_FLAG = 1u << _tag_header_is_shadowed_bit;
static constexpr uint8_t RESTRICTED_FLAG = 1u << _tag_header_has_local_restricted_group_bit;
static constexpr int16_t INITIAL_GROUP_LIST_SIZE = 64;
// Size of the static arrays that collect tags of one name. find_tags_named is given it as the
// maximum, so a search stops there instead of running past the array.
static constexpr int32_t MAXIMUM_SAME_NAME_TAGS = 1024;
// The write set contains the read flag, so a local file opened for writing also serves later reads
// without being reopened. single_file_open relies on this when it compares the wanted flags with
// those it holds.
static constexpr word SINGLE_FILE_READ = _permission_read_flag;
static constexpr word SINGLE_FILE_WRITE = _permission_read_flag | _permission_write_flag | _permission_append_flag;

static const char *const FOUNDATION_FILES_MISSING_FIRST = "Could not find all the foundation files.";
static const char *const FOUNDATION_FILES_MISSING_SECOND = "Insert your CD or do a full install.";

// The list of one group. tags_size is the allocated length and tags_count the used part; closing
// the system only zeroes the count, so the allocation is kept for the next open.
struct tag_group_data {
    int16_t tags_count;
    int16_t tags_size;
    int16_t *tag_header_indexes; // registry slots in the order the tags were added
};

// One open monolithic file or the map cache. Its slot number is what headers carry as owner index.
// mono points into the store of known files, so it must not be used after a refresh; that is why
// these entries are closed before the folders are read again.
struct tag_file_datum {
    int16_t identifier;
    int16_t plugin_index;
    cached_monolithic_file *mono; // null for the map cache
    tag_file_header header;       // host order
    file_reference reference;     // kept open for reading
};

// The full file name of a local 'save' or 'reco' tag whose file name is not its tag name.
struct tag_filename_data {
    // The full registry handle, slot and identifier together. delete_tag_header drops the entry
    // along with its header, so no name lingers for a handle that has gone.
    int32_t tag_index;
    char filename[MAXIMUM_FILENAME_LENGTH + 1];
    tag_filename_data *next;
};

// The look-up index (see "Look-ups" above): for every group and subgroup registered, its copies' registry slots in
// the order of its group's list. Open addressing with linear probing; a key of no copies is taken out again.
inline constexpr int32_t TAG_LOOKUP_INDEX_CAPACITY = 65536; // a power of two, over twice the registry's size
// Each registered header uses at most one entry, so at least half the table stays free.
// find_lookup_entry depends on this: its probe loop has no other bound and ends only at the wanted
// key or at a free entry.
static_assert(TAG_LOOKUP_INDEX_CAPACITY >= 2 * MAXIMUM_SIMULTANEOUS_TAG_HEADERS);

// Head of one chain of copies. The key means something only while first_slot is not NONE; a freed
// entry keeps its old key, and find_lookup_entry returns it as free all the same.
struct tag_lookup_entry {
    uint64_t key;       // group tag << 32 | subgroup tag
    int16_t first_slot; // NONE: the entry is free
};

// The entries give the first copy of a key and next_slot links the rest by registry slot. One link
// per slot is enough because a header belongs to exactly one group and subgroup.
struct tag_lookup_index {
    tag_lookup_entry entries[TAG_LOOKUP_INDEX_CAPACITY];
    int16_t next_slot[MAXIMUM_SIMULTANEOUS_TAG_HEADERS]; // the next copy of the same key, NONE after the last
};

// The whole state of the tag system, in one static object. The registry of headers, the lists per
// group and the look-up index describe the same set of tags and must change together;
// add_tag_header, delete_tag_header, delete_tag_headers_of_owners and tag_files_close are where
// that happens.
struct tag_file_global_data {
    byte open;
    byte all_foundation_files_present;
    byte local_folder_disabled;
    uint32_t foundation_checksum;
    uint32_t patch_checksum;
    uint16_t patch_version;
    int16_t foundation_file_cached_monolithic_indexes[NUMBER_OF_FOUNDATION_TAG_FILES];

    // The read-ahead window: which open file it holds (a tag file handle), from where, how much.
    int32_t readahead_file_index;
    // Position and length are in bytes of the whole monolithic file, not of a tag, so neighbouring
    // tags of one file can be read from the same window.
    int32_t readahead_position;
    int32_t readahead_length;
    byte readahead_buffer[READAHEAD_LENGTH];

    data_array *tag_header_data;
    data_array *tag_file_data;
    tag_group_data tag_group_tags[NUMBER_OF_TAG_GROUPS];
    tag_filename_data *tag_filenames;
    // Pointers into the store of known files, valid until the next refresh. Plugins and the
    // foundation table refer to these files by their index in this array, so both are rebuilt
    // whenever rescan_archives fills it anew.
    cached_monolithic_file *cached_monolithic_files[MAXIMUM_CACHED_MONOLITHIC_FILES];
    int16_t cached_monolithic_file_count;

    // The one local tag file open for a read or write of its own.
    file_reference single_file_reference;
    // NONE means that no local file is open, and then the reference above is not to be closed. The
    // explicit start value matters because the zero of static storage would read as a handle.
    int32_t single_file_tag_index = NONE;
    word single_file_open_flags;

    file_reference exclusive_mode_reference;
    // Points at the reference above while the lock is held. Its being null is the test for whether
    // release_exclusive_mode has anything to close.
    file_reference *exclusive_mode_file; // the held lock file, or null

    // The full shadow update sorts pointers to every used header; its buffers are allocated with the system.
    void **shadow_sort_pointers;
    // Scratch space for the radix sort, sized for the largest possible registry, so a full shadow
    // update allocates nothing and has no failure of its own to report.
    uint32_t *shadow_sort_temp;

    tag_lookup_index lookup_index;
};

// The rows are used by number: cached_monolithic_file keeps such a number as its directory, and
// the foundation files are taken in turn from FIRST_FOUNDATION_TAG_FILENAME on. Changing the order
// changes which folder or file a number means.
static const char *const tag_file_strings[NUMBER_OF_TAG_FILE_STRINGS] = {
    "local",
    "plugins",
    "tags",
    "small install",
    "medium install",
    "large install",
    "international small install",
    "international large install",
};

static tag_file_global_data tag_file_globals;

/* ---------- small helpers */

const char *get_tag_file_string(int16_t string_index)
{
    // An index out of range gives an empty string rather than null, so callers can pass the result
    // straight to string functions.
    if (!vassert_true(string_index >= 0 && string_index < NUMBER_OF_TAG_FILE_STRINGS,
            "string_index>=0 && string_index<NUMBER_OF_TAG_FILE_STRINGS")) {
        return "";
    }
    return tag_file_strings[string_index];
}

// Turns a handle into its header. The result is null for NONE and before tag_files_initialize has
// made the registry, so callers test for null before they use the header.
static tag_header *tag_header_get(int32_t tag_index)
{
    if (!tag_file_globals.tag_header_data || tag_index == NONE) return nullptr;
    return static_cast<tag_header *>(datum_try_and_get(tag_file_globals.tag_header_data, tag_index));
}

const tag_header *get_tag_header(int32_t tag_index)
{
    return tag_header_get(tag_index);
}

// The reverse of tag_header_get: the slot is the header's distance from the start of the array
// divided by the record size, so 640 bytes in gives slot 10. The pointer must lead into the
// registry itself; a copy of a header would give a meaningless slot.
static int32_t tag_header_handle(const tag_header *header)
{
    int32_t slot = int32_t(
        (reinterpret_cast<const byte *>(header) - tag_file_globals.tag_header_data->data) / sizeof(tag_header));
    return BUILD_DATUM_HANDLE(int16_t(slot), header->identifier);
}

// Reads a slot without checking that it is in use, so the slot must come from a group's list or
// from the look-up index. The cast to unsigned keeps slots above 32767 from turning into negative
// offsets.
static tag_header *tag_header_at_slot(int16_t slot)
{
    return reinterpret_cast<tag_header *>(
        tag_file_globals.tag_header_data->data + size_t(uint16_t(slot)) * sizeof(tag_header));
}

static bool is_shadowed(const tag_header *header)
{
    return (header->flags & SHADOWED_FLAG) != 0;
}

// Null for a group that is not registered, after an assertion. Callers treat null as nothing to
// do, so an unknown group tag never indexes the table.
static tag_group_data *get_group_data(tag group_tag)
{
    int16_t index = tag_group_get_index(group_tag);
    vassert(index != NONE, "index != NONE");
    return index == NONE ? nullptr : &tag_file_globals.tag_group_tags[index];
}

// Finds an open file by slot alone, since an owner index carries no identifier. Null for a slot
// out of range, an unused slot, or a system that has not been initialised, which lets callers loop
// over all slots and skip the nulls.
static tag_file_datum *tag_file_at_slot(int16_t slot)
{
    if (!tag_file_globals.tag_file_data || slot < 0 || slot >= MAXIMUM_SIMULTANEOUS_TAG_FILES) return nullptr;
    return static_cast<tag_file_datum *>(
        datum_try_and_get(tag_file_globals.tag_file_data, BUILD_DATUM_HANDLE(slot, 0)));
}

// Gives the address of the link that leads to the entry, or of the final null link. With it
// forget_tag_filename can unlink the first entry and a later one in the same way.
static tag_filename_data **find_tag_filename(int32_t tag_index)
{
    tag_filename_data **link = &tag_file_globals.tag_filenames;
    while (*link && (*link)->tag_index != tag_index) link = &(*link)->next;
    return link;
}

static const char *remembered_tag_filename(int32_t tag_index)
{
    tag_filename_data *entry = *find_tag_filename(tag_index);
    return entry ? entry->filename : nullptr;
}

// Adds at the front without looking for an older entry of the same tag, so a caller that changes a
// name forgets the old one first, as tag_file_name_set_replacing does. A failed allocation leaves
// nothing remembered.
static void remember_tag_filename(int32_t tag_index, const char *filename)
{
    auto *entry = static_cast<tag_filename_data *>(malloc(sizeof(tag_filename_data)));
    if (!entry) return;
    entry->tag_index = tag_index;
    strlcpy(entry->filename, filename, sizeof(entry->filename));
    entry->next = tag_file_globals.tag_filenames;
    tag_file_globals.tag_filenames = entry;
}

static void forget_tag_filename(int32_t tag_index)
{
    tag_filename_data **link = find_tag_filename(tag_index);
    if (tag_filename_data *entry = *link) {
        *link = entry->next;
        free(entry);
    }
}

// Empties the list by forgetting whichever entry is at the front until none is left.
static void forget_all_tag_filenames()
{
    while (tag_file_globals.tag_filenames) forget_tag_filename(tag_file_globals.tag_filenames->tag_index);
}

// The folder of a group's local tags, below the working folder.
static void local_group_folder(file_reference *folder, tag group_tag)
{
    // A group with the local flag has its folder directly in the working folder; the others are
    // one level deeper, inside LOCAL_FOLDER_NAME. single_file_create makes the same distinction
    // when it decides whether the parent folder must exist first.
    file_reference_create(folder, _file_reference_application_relative);
    const tag_group *group = tag_group_get(group_tag);
    if (!group || !(group->flags & _tag_group_is_local_flag)) file_reference_add_directory(folder, LOCAL_FOLDER_NAME);
    file_reference_add_directory(folder, tag_group_get_name(group_tag));
}

// Builds the path of a tag's file. The remembered file name goes before the tag name, because a
// long file name is cut to fit the header and the cut name would lead to no file.
static void local_tag_file(file_reference *file, int32_t tag_index, const tag_header *header)
{
    local_group_folder(file, header->group_tag);
    const char *filename = remembered_tag_filename(tag_index);
    file_reference_set_name(file, filename ? filename : header->name);
}

// Works on a copy, so the registered header stays in host order while the copy takes the byte
// order used on disk.
static void local_header_to_file_order(const tag_header *header, tag_header *stored)
{
    *stored = *header;
    byte_swap_data("tag header", stored, sizeof(tag_header), 1, tag_header_byte_swapping_codes);
}

/* ---------- the kept-open local file */

static void single_file_close()
{
    // Does nothing when no file is open, so callers can use it freely before they rename, delete
    // or switch files.
    if (tag_file_globals.single_file_tag_index == NONE) return;
    file_close(&tag_file_globals.single_file_reference);
    tag_file_globals.single_file_tag_index = NONE;
    tag_file_globals.single_file_open_flags = 0;
}

// Makes the given local tag the one kept open. A file already open is reused when it was opened
// with at least the wanted flags: after a write open a read goes straight through, while after a
// read open a write closes the file and opens it again.
static bool single_file_open(int32_t tag_index, word flags)
{
    const tag_header *header = tag_header_get(tag_index);
    if (!header) return false;
    if (!vassert_true(header->owner_index == NONE, "header->owner_index==NONE")) return false;
    if (tag_file_globals.single_file_tag_index == tag_index
        && (tag_file_globals.single_file_open_flags & flags) == flags) {
        return true;
    }

    single_file_close();
    local_tag_file(&tag_file_globals.single_file_reference, tag_index, header);
    if (!file_open(&tag_file_globals.single_file_reference, flags)) {
        char path[MAXIMUM_FILENAME_LENGTH + 1];
        error_message(_error_file_system_open, __FILE__, __LINE__, "couldn't open local tag file '%s'",
            file_reference_get_name(&tag_file_globals.single_file_reference, _name_full_flag, path));
        return false;
    }
    // Recorded only after the open succeeded. After a failure the index stays NONE, as
    // single_file_close left it, and a later close does not touch a file that was never opened.
    tag_file_globals.single_file_tag_index = tag_index;
    tag_file_globals.single_file_open_flags = flags;
    return true;
}

/* ---------- the look-up index */

static uint64_t lookup_key(tag group_tag, tag subgroup_tag)
{
    // The group takes the high 32 bits and the subgroup the low 32, so two tags share a key only
    // when both parts are equal.
    return (uint64_t(group_tag) << 32) | subgroup_tag;
}

// The first table position to try for a key. The capacity 65536 is 2 to the 16th, so the shift is
// 64 - 16 = 48 and the result lies in 0 to 65535 without a further mask. The shift follows the
// capacity as long as that is a power of two.
static uint32_t lookup_home(uint64_t key)
{
    // Fibonacci hashing: the top bits of the product spread keys that differ in any bit.
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(uint32_t(TAG_LOOKUP_INDEX_CAPACITY))));
}

// Returns the entry of the key, or else the free entry where the key would go; first_slot tells
// the caller which. Starting at the key's home, the probe steps on by one and wraps from 65535 to
// 0.
static tag_lookup_entry *find_lookup_entry(uint64_t key)
{
    tag_lookup_index *index = &tag_file_globals.lookup_index;
    for (uint32_t position = lookup_home(key);; position = (position + 1) & (TAG_LOOKUP_INDEX_CAPACITY - 1)) {
        tag_lookup_entry *entry = &index->entries[position];
        if (entry->first_slot == NONE || entry->key == key) return entry;
    }
}

// Marking the entries free is enough. The old next_slot links can stay, because
// add_to_lookup_index sets the link of a slot before any chain reaches it.
static void clear_lookup_index()
{
    for (tag_lookup_entry &entry : tag_file_globals.lookup_index.entries) entry.first_slot = NONE;
}

// A header that joins the end of its group's list joins the end of its key's copies.
static void add_to_lookup_index(int16_t slot, uint64_t key)
{
    tag_lookup_index *index = &tag_file_globals.lookup_index;
    index->next_slot[slot] = NONE;
    tag_lookup_entry *entry = find_lookup_entry(key);
    if (entry->first_slot == NONE) {
        entry->key = key;
        entry->first_slot = slot;
        return;
    }
    // The chain is walked to its end rather than extended at its head, because the order of the
    // copies must equal that of the group's list: of several local copies the last one considered
    // wins.
    int16_t last = entry->first_slot;
    while (index->next_slot[last] != NONE) last = index->next_slot[last];
    index->next_slot[last] = slot;
}

// Unlinks one copy and keeps the order of the others. The caller passes the key because it must be
// the one the header was added under; a key without copies is ignored.
static void remove_from_lookup_index(int16_t slot, uint64_t key)
{
    tag_lookup_index *index = &tag_file_globals.lookup_index;
    tag_lookup_entry *entry = find_lookup_entry(key);
    if (entry->first_slot == NONE) return;
    if (entry->first_slot == slot) {
        // When the slot was the only copy its link is NONE, which at the same moment marks the
        // entry as free.
        entry->first_slot = index->next_slot[slot];
    } else {
        int16_t previous = entry->first_slot;
        // Stops at the copy before the slot or at the end of the chain. The test below then
        // unlinks only in the first case, so a slot that is not in the chain changes nothing.
        while (index->next_slot[previous] != NONE && index->next_slot[previous] != slot) {
            previous = index->next_slot[previous];
        }
        if (index->next_slot[previous] == slot) index->next_slot[previous] = index->next_slot[slot];
    }
    if (entry->first_slot != NONE) return;

    // The last copy went: the entry is freed, and the entries after it in its run move back to where a probe
    // from their home finds them.
    uint32_t hole = uint32_t(entry - index->entries);
    // Simply freeing the entry would cut the run: a key pushed past this place by a collision
    // would no longer be found, because a probe stops at the first free entry. The loop ends at
    // the next free entry, where the run ends.
    for (uint32_t position = (hole + 1) & (TAG_LOOKUP_INDEX_CAPACITY - 1); index->entries[position].first_slot != NONE;
         position = (position + 1) & (TAG_LOOKUP_INDEX_CAPACITY - 1)) {
        // With the hole at 10, an entry at 12 whose home is 11 stays, since its probe never
        // crosses the hole, but one whose home is 10 moves into it. With the hole at 65535 and an
        // entry at 1, home 0 stays and home 65534 moves.
        uint32_t home = lookup_home(index->entries[position].key);
        // Moves back unless its home lies after the hole, up to its position, going round the table.
        bool stays = hole <= position ? (hole < home && home <= position) : (hole < home || home <= position);
        if (stays) continue;
        index->entries[hole] = index->entries[position];
        index->entries[position].first_slot = NONE;
        // The place just emptied is the new hole, and the entries after it are judged against that
        // one.
        hole = position;
    }
}

// The first registry slot of the key's copies, NONE when it has none.
static int16_t first_lookup_slot(tag group_tag, tag subgroup_tag)
{
    return find_lookup_entry(lookup_key(group_tag, subgroup_tag))->first_slot;
}

/* ---------- shadows */

// The winner of one group and subgroup among the copies offered in turn (see "Who wins" above).
struct winner_choice {
    // The slot of the file whose copy is to win among monolithic copies, or NONE when the file
    // opened later wins. A local copy still beats the preferred file, unless it is restricted and
    // the local folder is disabled.
    int16_t preferred_owner;
    tag_header *chosen;

    void consider(tag_header *header)
    {
        // Every copy offered is marked shadowed first and finish clears the mark of the winner, so
        // at most one copy of the key is visible afterwards, whatever the marks were before.
        header->flags |= SHADOWED_FLAG;
        // A restricted copy still gets its shadow mark before it is passed over. If it is the only
        // copy of its key, nothing is chosen and the tag cannot be opened until the folder is
        // enabled again.
        if (tag_file_globals.local_folder_disabled && (header->flags & RESTRICTED_FLAG)) return;
        // The first candidate is taken as it is, and a local copy always replaces the choice.
        // Since a monolithic copy can replace only another monolithic one, the last local copy
        // offered stays chosen.
        if (!chosen || header->owner_index == NONE) {
            chosen = header;
        } else if (chosen->owner_index != NONE) {
            // With copies from owners 2, 5 and 3 and no preference the choice goes from 2 to 5 and
            // stays there. With 3 preferred it goes from 2 to 5 to 3, and once the preferred copy
            // is chosen a higher owner no longer replaces it.
            if (preferred_owner == NONE) {
                if (header->owner_index > chosen->owner_index) chosen = header;
            } else if (header->owner_index == preferred_owner
                || (chosen->owner_index != preferred_owner && header->owner_index > chosen->owner_index)) {
                chosen = header;
            }
        }
    }

    void finish()
    {
        if (chosen) chosen->flags &= uint8_t(~SHADOWED_FLAG);
    }
};

// Chooses the winner anew for one group and subgroup. It touches only the copies of that key, so
// it costs little after a single change, while a change to many files is followed by
// update_shadows_for_all_tags instead.
static void update_tag_header_shadows(tag group_tag, tag subgroup_tag, int16_t preferred_owner)
{
    if (!get_group_data(group_tag)) return;
    winner_choice choice = {preferred_owner, nullptr};
    // The copies in the order of the group's list, as the look-up index keeps them.
    for (int16_t slot = first_lookup_slot(group_tag, subgroup_tag); slot != NONE;
         slot = tag_file_globals.lookup_index.next_slot[slot]) {
        choice.consider(tag_header_at_slot(slot));
    }
    choice.finish();
}

// The preference is not stored anywhere: the next update of this key without a preferred owner, or
// a full update, goes back to the usual order of precedence.
void update_tag_header_shadows_for_owner_index(tag group_tag, tag subgroup_tag, int16_t owner_index)
{
    update_tag_header_shadows(group_tag, subgroup_tag, owner_index);
}

void update_shadows_for_all_tags()
{
    // Without the tables or the sort buffers there is nothing to work on, so a call before
    // tag_files_initialize has no effect.
    if (!tag_file_globals.tag_header_data || !tag_file_globals.shadow_sort_pointers) return;
    uint32_t count = 0;
    int16_t slot = 0;
    // Collects the address of every used header. The count cannot pass the registry's size, for
    // which both sort buffers were allocated.
    while (void *header = data_next_datum(tag_file_globals.tag_header_data, &slot, nullptr)) {
        tag_file_globals.shadow_sort_pointers[count++] = header;
    }

    // Stable: within a run of equal subgroup tags the copies stay in slot order.
    tag_header **sorted = reinterpret_cast<tag_header **>(
        radix_sort_struct_pointers2(tag_file_globals.shadow_sort_pointers, tag_file_globals.shadow_sort_temp, count,
            offsetof(tag_header, subgroup_tag), 0xFFFFFFFFu, true));

    // Each pass of this loop handles one run of equal subgroup tags. Within a run the copies of
    // different groups are still mixed, so the inner loops pick out one group at a time.
    for (uint32_t start = 0, end; start < count; start = end) {
        tag subgroup_tag = sorted[start]->subgroup_tag;
        for (end = start + 1; end < count && sorted[end]->subgroup_tag == subgroup_tag; ++end) {}
        // Each group of the run is chosen among its own copies; a chosen copy's group is done.
        for (uint32_t first = start; first < end; ++first) {
            if (!sorted[first]) continue;
            tag group_tag = sorted[first]->group_tag;
            winner_choice choice = {NONE, nullptr};
            for (uint32_t i = first; i < end; ++i) {
                if (sorted[i] && sorted[i]->group_tag == group_tag) {
                    choice.consider(sorted[i]);
                    // Clearing the pointer marks the copy as done, so its group is not chosen a
                    // second time when the middle loop reaches it. Only the sorted pointers are
                    // cleared; the headers themselves stay.
                    sorted[i] = nullptr;
                }
            }
            choice.finish();
        }
    }
}

/* ---------- the registry */

int32_t add_tag_header(const tag_header *header, bool update_shadows)
{
    // Registers a copy of the header and returns its handle, or NONE with nothing registered. The
    // header joins three places: the registry, the end of its group's list and the look-up index.
    // A caller adding many headers passes false for update_shadows and must do a full shadow
    // update afterwards.
    if (!tag_file_globals.tag_header_data) return NONE;
    tag_group_data *group = get_group_data(header->group_tag);
    if (!group) return NONE;

    int32_t tag_index = datum_new(tag_file_globals.tag_header_data);
    if (tag_index == NONE) {
        error_message(_error_array_full, __FILE__, __LINE__, "there are no more free tag_headers for '%s'",
            header->name);
        return NONE;
    }
    tag_header *registered = tag_header_get(tag_index);
    // The identifier was set by datum_new and is part of the handle. The copy below overwrites it
    // with whatever the source header holds, so it is saved here and put back, or the handle just
    // made would no longer match.
    int16_t identifier = registered->identifier;
    *registered = *header;
    registered->identifier = identifier;
    registered->flags = 0;
    // A name read from a file can fill all 32 bytes. The last byte is forced to zero so that later
    // string functions stop inside the field.
    registered->name[sizeof(registered->name) - 1] = 0;
    // Only local headers can be restricted; a monolithic one of a group that is not allowed is
    // left out earlier, in add_tags_from_monolithic_file.
    if (registered->owner_index == NONE
        && !allow_group_tag_from_source(_tag_file_type_local, header->group_tag, true)) {
        registered->flags |= RESTRICTED_FLAG;
    }

    // The list grows from 64 entries by doubling, 128, 256 and so on, up to the registry's size.
    // Since a list never holds more slots than the registry has, that cap is always enough.
    if (group->tags_count >= group->tags_size) {
        int32_t new_size = group->tags_size ? std::min(2 * int32_t(group->tags_size), MAXIMUM_SIMULTANEOUS_TAG_HEADERS)
                                            : INITIAL_GROUP_LIST_SIZE;
        auto *indexes = static_cast<int16_t *>(realloc(group->tag_header_indexes, size_t(new_size) * sizeof(int16_t)));
        // On failure realloc leaves the old block as it was, so the pointer in the group is still
        // good. Only the new registry slot has to be given back.
        if (!indexes) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate memory for group tag_header_indexes");
            datum_delete(tag_file_globals.tag_header_data, tag_index);
            return NONE;
        }
        group->tag_header_indexes = indexes;
        group->tags_size = int16_t(new_size);
    }
    // The slot is appended to the list and to the look-up chain together, so that both keep the
    // copies in the same order.
    group->tag_header_indexes[group->tags_count++] = DATUM_HANDLE_TO_ABSOLUTE_INDEX(tag_index);
    add_to_lookup_index(DATUM_HANDLE_TO_ABSOLUTE_INDEX(tag_index),
        lookup_key(registered->group_tag, registered->subgroup_tag));

    if (update_shadows) update_tag_header_shadows(registered->group_tag, registered->subgroup_tag, NONE);
    return tag_index;
}

// Removes one header from all the places that know it. The file on disk is not touched;
// tag_file_delete removes that first. An unknown handle is ignored.
void delete_tag_header(int32_t tag_index)
{
    tag_header *header = tag_header_get(tag_index);
    if (!header) return;
    // Group, subgroup and slot are copied out now, because they are still needed after
    // datum_delete has freed the header.
    tag group_tag = header->group_tag;
    tag subgroup_tag = header->subgroup_tag;
    int16_t slot = DATUM_HANDLE_TO_ABSOLUTE_INDEX(tag_index);

    // The kept-open file and the remembered name are both found by this handle, so they go before
    // the handle stops being valid.
    if (tag_file_globals.single_file_tag_index == tag_index) single_file_close();
    forget_tag_filename(tag_index);
    if (tag_group_data *group = get_group_data(group_tag)) {
        int16_t *end = group->tag_header_indexes + group->tags_count;
        // std::remove closes the gap and keeps the order of the remaining slots, which a swap with
        // the last element would not do.
        group->tags_count = int16_t(std::remove(group->tag_header_indexes, end, slot) - group->tag_header_indexes);
        remove_from_lookup_index(slot, lookup_key(group_tag, subgroup_tag));
    }
    datum_delete(tag_file_globals.tag_header_data, tag_index);
    // Comes last, when the header is out of the index, so that it cannot be chosen again. If the
    // deleted copy was the visible one, the next best copy becomes visible here.
    update_tag_header_shadows(group_tag, subgroup_tag, NONE);
}

// Frees every header owned by one of the marked open files, without a shadow update.
static void delete_tag_headers_of_owners(const bool removed[MAXIMUM_SIMULTANEOUS_TAG_FILES])
{
    for (tag_group_data &group : tag_file_globals.tag_group_tags) {
        // Compacts the list in place: the slots that stay are written back to the front in their
        // old order. kept never passes i, so no slot is overwritten before it has been read.
        int16_t kept = 0;
        for (int16_t i = 0; i < group.tags_count; ++i) {
            int16_t slot = group.tag_header_indexes[i];
            tag_header *header = tag_header_at_slot(slot);
            if (header->owner_index != NONE && header->owner_index >= 0 && removed[header->owner_index]) {
                // The index entry goes while the header can still be read, because its key comes
                // from the header.
                remove_from_lookup_index(slot, lookup_key(header->group_tag, header->subgroup_tag));
                datum_delete(tag_file_globals.tag_header_data, BUILD_DATUM_HANDLE(slot, header->identifier));
            } else {
                group.tag_header_indexes[kept++] = slot;
            }
        }
        group.tags_count = kept;
    }
}

/* ---------- lookups */

int32_t tag_file_open(tag group_tag, tag subgroup_tag)
{
    // Returns the handle of the visible copy. NONE means that the tag is unknown or that none of
    // its copies is visible, as with a lone restricted copy while the local folder is disabled.
    if (!tag_file_globals.tag_header_data) return NONE;
    int16_t slot = first_lookup_slot(group_tag, subgroup_tag);
    // Only registered groups have copies; a miss asks after the group, as the walk of its list would.
    if (slot == NONE) {
        get_group_data(group_tag);
        return NONE;
    }
    for (; slot != NONE; slot = tag_file_globals.lookup_index.next_slot[slot]) {
        tag_header *header = tag_header_at_slot(slot);
        if (!is_shadowed(header)) return tag_header_handle(header);
    }
    return NONE;
}

// Must answer exactly as tag_file_open does, but reads the group's list and not the look-up index,
// so a difference between the two shows that list and index have come apart.
int32_t tag_file_open_by_scanning(tag group_tag, tag subgroup_tag)
{
    tag_group_data *group = get_group_data(group_tag);
    if (!group || !tag_file_globals.tag_header_data) return NONE;
    for (int16_t i = 0; i < group->tags_count; ++i) {
        tag_header *header = tag_header_at_slot(group->tag_header_indexes[i]);
        if (header->subgroup_tag == subgroup_tag && !is_shadowed(header)) return tag_header_handle(header);
    }
    return NONE;
}

// True for any registered copy, shadowed or not, whereas tag_file_open wants a visible one.
// tag_file_new_with_random_subgroup_tag needs this wider test so that a new tag does not take over
// the subgroup of a hidden copy.
bool tag_file_exists(tag group_tag, tag subgroup_tag)
{
    if (!tag_file_globals.tag_header_data) return false;
    if (first_lookup_slot(group_tag, subgroup_tag) != NONE) return true;
    get_group_data(group_tag);
    return false;
}

/* ---------- the system */

static void create_folder_if_missing(const char *name)
{
    file_reference folder;
    file_reference_create(&folder, _file_reference_application_relative);
    file_reference_add_directory(&folder, name);
    // A folder that cannot be made is reported and the start goes on.
    if (!file_exists(&folder) && !file_create(&folder)) {
        error_message(_error_file_system_create, __FILE__, __LINE__, "couldn't create tags folder '%s'.", name);
    }
}

// Must run before the first tag_files_open, which returns false as long as the registry has not
// been made. It only makes folders and tables; no tag is read here.
void tag_files_initialize()
{
    create_folder_if_missing(get_tag_file_string(_tag_file_string_local_folder));
    create_folder_if_missing(get_tag_file_string(_tag_file_string_plugin_folder));
    create_folder_if_missing(get_tag_file_string(_tag_file_string_foundation_folder));

    // The tables are made once; a second call only makes the folders of a new working folder.
    if (tag_file_globals.tag_header_data) {
        initialize_plugin_data();
        return;
    }
    tag_file_globals.tag_header_data = data_new("tag header", MAXIMUM_SIMULTANEOUS_TAG_HEADERS, sizeof(tag_header));
    tag_file_globals.tag_file_data = data_new("tag file", MAXIMUM_SIMULTANEOUS_TAG_FILES, sizeof(tag_file_datum));
    tag_file_globals.shadow_sort_pointers = static_cast<void **>(
        malloc(sizeof(void *) * MAXIMUM_SIMULTANEOUS_TAG_HEADERS));
    tag_file_globals.shadow_sort_temp = static_cast<uint32_t *>(
        malloc(sizeof(uint64_t) * radix_pointer_sort_temp_words(MAXIMUM_SIMULTANEOUS_TAG_HEADERS)));
    if (!initialize_plugin_data() || !tag_file_globals.tag_header_data || !tag_file_globals.tag_file_data
        || !tag_file_globals.shadow_sort_pointers || !tag_file_globals.shadow_sort_temp) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate memory for tag file globals");
        return;
    }
    // The tables are made ready for entries only once all the allocations have succeeded.
    data_make_valid(tag_file_globals.tag_header_data);
    data_make_valid(tag_file_globals.tag_file_data);
    clear_lookup_index();
    // Zero from static storage would look like a real file handle, so the window is marked empty
    // before the first read can compare against it.
    tag_file_globals.readahead_file_index = NONE;
    atexit(tag_files_close);
}

static void forget_readahead_window()
{
    // With no file index the next read misses the window and loads it again. The bytes in the
    // buffer stay but are not used any more.
    tag_file_globals.readahead_file_index = NONE;
    tag_file_globals.readahead_length = 0;
}

// Closes all open files and forgets all tags, but keeps the tables, the group lists' memory and
// the list of known files for the next open. It tests for missing tables, so it can run before
// initialisation and more than once, as it does when it runs again at exit.
void tag_files_close()
{
    if (tag_file_globals.tag_file_data) {
        int16_t slot = 0;
        while (auto *file = static_cast<tag_file_datum *>(
                   data_next_datum(tag_file_globals.tag_file_data, &slot, nullptr))) {
            // The descriptors are closed before the entries are deleted, because the reference
            // lives inside the entry.
            file_close(&file->reference);
        }
        data_delete_all(tag_file_globals.tag_file_data);
    }
    single_file_close();
    if (tag_file_globals.tag_header_data) data_delete_all(tag_file_globals.tag_header_data);
    // Lists, index and registry are emptied together; a slot left in a list would point at a freed
    // header.
    for (tag_group_data &group : tag_file_globals.tag_group_tags) group.tags_count = 0;
    clear_lookup_index();
    forget_all_tag_filenames();
    forget_readahead_window();
    reset_temporary_plugin_state();
    tag_file_globals.open = false;
    tag_file_globals.all_foundation_files_present = false;
}

// Closes the local file that is kept open between reads and writes. The next access to a local tag
// opens it again.
void tag_files_flush()
{
    vassert(tag_file_globals.open, "tag_file_globals.open");
    single_file_close();
}

static void find_foundation_files()
{
    tag_file_global_data *globals = &tag_file_globals;
    bool found[NUMBER_OF_FOUNDATION_TAG_FILES] = {};
    int16_t found_count = 0;
    // The application's own folder is searched completely before the CD, and a file found once is
    // not looked for again. A file present in both places is therefore taken from the
    // application's folder, while one missing there can still come from the CD.
    for (int16_t location : {_file_reference_application_relative, _file_reference_cd_relative}) {
        for (int16_t index = 0; index < NUMBER_OF_FOUNDATION_TAG_FILES; ++index) {
            if (found[index]) continue;
            for (int16_t i = 0; i < tag_file_globals.cached_monolithic_file_count; ++i) {
                const cached_monolithic_file *mono = tag_file_globals.cached_monolithic_files[i];
                // A file counts only when location, folder, type and name all fit, so a file with
                // the right name in the plugin folder is not taken for a foundation file.
                if (mono->location == location && mono->directory == _tag_file_string_foundation_folder
                    && mono->header.type == _tag_file_type_foundation
                    && !strcasecmp(mono->header.name,
                        get_tag_file_string(int16_t(FIRST_FOUNDATION_TAG_FILENAME + index)))) {
                    globals->foundation_file_cached_monolithic_indexes[index] = i;
                    found[index] = true;
                    found_count++;
                    break;
                }
            }
        }
    }
    if (found_count < NUMBER_OF_FOUNDATION_TAG_FILES) {
        vquit(.status = -1, .box_first = FOUNDATION_FILES_MISSING_FIRST, .box_second = FOUNDATION_FILES_MISSING_SECOND);
    }
    globals->all_foundation_files_present = true;
}

// Reads the header of one file of a group folder; false when the file is not a sound local tag of that group.
static bool read_local_tag_header(file_reference *file, tag group_tag, const char *tag_name, tag_header *header)
{
    // Opens the file only for the time of the check and closes it on each path after a successful
    // open, so a folder of many tags uses one descriptor at a time.
    if (!file_open(file, _permission_read_flag)) return false;
    int32_t length = file_get_eof(file);
    // The length is tested before the read, so a file too short to hold a header is refused
    // without reading.
    bool read = length >= LOCAL_TAG_FILE_HEADER_SIZE && file_read_from_position(file, 0, sizeof(*header), header);
    file_close(file);
    if (!read) return false;
    // The checks below compare with host values, so the header has to be converted first.
    byte_swap_data("tag header", header, sizeof(tag_header), 1, tag_header_byte_swapping_codes);
    bool sound = header->offset == LOCAL_TAG_FILE_HEADER_SIZE && header->owner_index == NONE
        && header->foundation_tag_file_index >= NONE
        && header->foundation_tag_file_index < NUMBER_OF_FOUNDATION_TAG_FILES && header->type == _tag_file_type_local
        && header->group_tag == group_tag && header->signature == TAG_HEADER_SIGNATURE;
    if (!sound) return false;
    // The name on disk replaces the one stored in the header, so a file renamed by hand is
    // registered under its new name.
    strlcpy(header->name, tag_name, sizeof(header->name));
    // The size also comes from the file itself and not from the header, which tag_file_write does
    // not bring up to date on disk. A file holding only a header gives size 0.
    header->size = length - LOCAL_TAG_FILE_HEADER_SIZE;
    return true;
}

static void load_local_tags()
{
    // Goes through the folder of every registered tag group. Files that are ignored, badly named
    // or not sound are passed over, and the rest of the folder is still read.
    for (tag_group *group = tag_group_get_next(nullptr); group; group = tag_group_get_next(group)) {
        file_reference folder;
        local_group_folder(&folder, group->group_tag);
        find_files_start(0, &folder);
        file_reference file;
        while (find_files_next_with_status_hash(&file, nullptr)) {
            char filename[MAXIMUM_FILENAME_LENGTH + 1];
            file_reference_get_name(&file, _name_filename_flag | _name_extension_flag, filename);
            if (should_ignore_file(&file)) continue;
            char tag_name[TAG_NAME_LENGTH + 1];
            // The name is cut here to what a header can hold, while filename keeps it whole; the
            // comparison after registration tells whether something was lost.
            strlcpy(tag_name, filename, sizeof(tag_name));
            char fixed_name[TAG_NAME_LENGTH + 1];
            strlcpy(fixed_name, tag_name, sizeof(fixed_name));
            // The fixer runs on a copy because it may alter the text; a file whose name it reports
            // on is skipped and not renamed.
            if (fix_tag_file_name(fixed_name)) continue;

            tag_header header;
            if (!read_local_tag_header(&file, group->group_tag, tag_name, &header)) continue;
            // In such a group two files with one subgroup tag are both meant to stay visible, so
            // the later one moves to the next free subgroup: if 'abcd' and 'abce' are taken it
            // becomes 'abcf'. Only the registered header changes, not the file.
            if (group->flags & _tag_group_renames_duplicates_flag) {
                while (tag_file_open(group->group_tag, header.subgroup_tag) != NONE) header.subgroup_tag++;
            }
            // Without a shadow update, the new header has clear flags and is visible at once,
            // which the search for a free subgroup above relies on. tag_files_open works out all
            // shadows once the monolithic files are open.
            int32_t tag_index = add_tag_header(&header, false);
            // For these two groups the whole file name is remembered when it differs from the tag
            // name, so that local_tag_file can still find the file.
            if (tag_index != NONE
                && (group->group_tag == SAVED_GAME_GROUP_TAG || group->group_tag == RECORDING_GROUP_TAG)
                && strcmp(filename, tag_name) != 0) {
                remember_tag_filename(tag_index, filename);
            }
        }
    }
}

/* ---------- the open monolithic files */

static int16_t highest_complete_patch_version()
{
    // Version 1 stands for a game without patches. The search stops at the first gap: with patches
    // 2, 3 and 5 present the result is 3, since 4 is missing.
    int16_t version = 1;
    for (bool complete = true; complete && version < MAXIMUM_PATCH_VERSION;) {
        complete = false;
        for (int16_t i = 0; i < tag_file_get_plugin_count() && !complete; ++i) {
            const plugin_datum *plugin = get_plugin_data(i);
            complete = plugin && plugin->type == _tag_file_type_patch && plugin->version == version + 1;
        }
        if (complete) version++;
    }
    return version;
}

// Follows a plugin to its known file by index. Null for an unknown plugin or an index outside the
// present list; monolithic_file_list::add accepts null, so callers need no test of their own.
cached_monolithic_file *get_plugin_cached_monolithic_file(int16_t plugin_index)
{
    const plugin_datum *plugin = get_plugin_data(plugin_index);
    if (!plugin || plugin->cached_mono_index < 0
        || plugin->cached_mono_index >= tag_file_globals.cached_monolithic_file_count) {
        return nullptr;
    }
    return tag_file_globals.cached_monolithic_files[plugin->cached_mono_index];
}

// Collects files in order into an array owned by the caller, which must have room for
// MAXIMUM_SIMULTANEOUS_TAG_FILES pointers.
struct monolithic_file_list {
    cached_monolithic_file **files;
    int16_t count;

    void add(cached_monolithic_file *mono)
    {
        // A file offered twice keeps its first place, and with it its lower precedence. This
        // happens when the chosen interface is also the default one, or when the caller names a
        // plugin twice.
        if (!mono || std::find(files, files + count, mono) != files + count) return;
        if (count >= MAXIMUM_SIMULTANEOUS_TAG_FILES) {
            log_message(__FILE__, __LINE__, "Too many active monolithic files - '%s' not loaded", mono->header.name);
            return;
        }
        files[count++] = mono;
    }
};

// The files in the order of precedence (see "Sources" above).
void get_monolithic_files_to_load(const int16_t *plugin_indexes, int32_t plugin_count, int32_t patch_version,
    cached_monolithic_file **files, int16_t *count)
{
    tag_file_global_data *globals = &tag_file_globals;
    monolithic_file_list list = {files, 0};
    // Both checksums start afresh here, so the function can be called again after a rescan. The
    // files are combined by exclusive or, which makes the result independent of their order.
    globals->foundation_checksum = FOUNDATION_CHECKSUM_SEED;
    globals->patch_checksum = 0;

    vassert(globals->all_foundation_files_present, "tag_file_globals.all_foundation_files_present");
    for (int16_t index = 0; index < NUMBER_OF_FOUNDATION_TAG_FILES; ++index) {
        int16_t cached = globals->foundation_file_cached_monolithic_indexes[index];
        if (cached < 0 || cached >= tag_file_globals.cached_monolithic_file_count) continue;
        list.add(tag_file_globals.cached_monolithic_files[cached]);
        globals->foundation_checksum ^= tag_file_globals.cached_monolithic_files[cached]->header.checksum;
    }

    // Patch version 0 leaves out more than the patches: the metaserver component and both
    // interfaces are skipped too, and the patch checksum stays 0.
    if (patch_version != 0) {
        vassert(patch_version <= MAXIMUM_PATCH_VERSION, "patch_version<=MAXIMUM_PATCH_VERSION");
        // Starts at 2 because version 1 is the unpatched game. The outer loop runs over versions
        // and not over plugins, so patches are listed by version whatever order they were
        // registered in.
        for (int32_t version = 2; version <= patch_version; ++version) {
            for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
                const plugin_datum *plugin = get_plugin_data(i);
                if (plugin && plugin->type == _tag_file_type_patch && plugin->version == version) {
                    list.add(get_plugin_cached_monolithic_file(i));
                    globals->patch_checksum ^= plugin->checksum;
                }
            }
        }
        int16_t default_interface = get_special_plugin_index(_default_interface_plugin);
        for (int16_t special : {_metaserver_component_plugin, _default_interface_plugin, _interface_component_plugin}) {
            int16_t plugin_index = get_special_plugin_index(special);
            const plugin_datum *plugin = get_plugin_data(plugin_index);
            if (!plugin) continue;
            list.add(get_plugin_cached_monolithic_file(plugin_index));
            // The chosen interface enters the checksum only when there is no default interface.
            // With a default one present, players who picked different interfaces still get the
            // same checksum.
            if (special != _interface_component_plugin || default_interface == NONE)
                globals->patch_checksum ^= plugin->checksum;
        }
    }

    for (int32_t i = 0; i < plugin_count; ++i) list.add(get_plugin_cached_monolithic_file(plugin_indexes[i]));

    int16_t add_ons[MAXIMUM_PLUGIN_INDEXES];
    int16_t add_on_count = 0;
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        const plugin_datum *plugin = get_plugin_data(i);
        if (plugin && plugin->type == _tag_file_type_add_on) add_ons[add_on_count++] = i;
    }
    // A stable sort, so add-ons of equal version keep the order of the plugin registry and
    // precedence does not vary between runs.
    std::stable_sort(add_ons, add_ons + add_on_count,
        [](int16_t a, int16_t b) { return get_plugin_data(a)->version < get_plugin_data(b)->version; });
    for (int16_t i = 0; i < add_on_count; ++i) list.add(get_plugin_cached_monolithic_file(add_ons[i]));

    *count = list.count;
}

// Registers the tags of a file that is already open for reading. It takes over the open file: on
// success the descriptor moves into the new slot, on failure it is closed here, so the caller must
// not close it in either case. Shadows are not updated.
bool add_tags_from_monolithic_file(file_reference *file, const tag_file_header *header, cached_monolithic_file *mono)
{
    // Checked for the whole file before anything is read, so a file whose tags do not fit is
    // refused as a whole. With 100 free slots a file of 101 tags is turned away.
    int32_t available = MAXIMUM_SIMULTANEOUS_TAG_HEADERS - tag_file_globals.tag_header_data->total_count;
    if (available < header->tag_count) {
        log_message(__FILE__, __LINE__, "Can't add tags from %s! - new tag_count %d > available: %d of %d",
            header->name, header->tag_count, available, MAXIMUM_SIMULTANEOUS_TAG_HEADERS);
        file_close(file);
        return false;
    }

    int32_t tag_count = std::max<int32_t>(header->tag_count, 0);
    // The extra byte keeps the request above zero for a file without tags, since malloc(0) may
    // return null and would then be taken for a lack of memory.
    auto *headers = static_cast<tag_header *>(malloc(sizeof(tag_header) * size_t(tag_count) + 1));
    if (!headers) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't read tags from the monolithic file '%s'",
            header->name);
        file_close(file);
        return false;
    }
    if (!read_tag_headers_from_monolithic_file(file, header, headers)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "couldn't read tags from the monolithic file '%s'",
            header->name);
        free(headers);
        file_close(file);
        return false;
    }
    int32_t slot_index = NONE;
    // Validation comes first and a file slot is claimed only if it passes, so a refused file
    // leaves no slot to be freed.
    if (!validate_tag_headers_from_monolithic_file(file, header, headers)
        || (slot_index = datum_new(tag_file_globals.tag_file_data)) == NONE) {
        free(headers);
        file_close(file);
        return false;
    }

    auto *open_file = static_cast<tag_file_datum *>(datum_get(tag_file_globals.tag_file_data, slot_index));
    open_file->mono = mono;
    open_file->plugin_index = mono ? mono->plugin_index : int16_t(NONE);
    open_file->header = *header;
    open_file->reference = *file; // the open descriptor goes with it
    // The owner index is the slot number, which has to fit the signed byte in the header. It is
    // set on every header before it is registered, because add_tag_header takes a header with
    // owner NONE for a local tag.
    int8_t owner_index = int8_t(DATUM_HANDLE_TO_ABSOLUTE_INDEX(slot_index));
    for (int32_t i = 0; i < tag_count; ++i) {
        headers[i].owner_index = owner_index;
        // Depending on the type of the file some groups are not accepted from it. Such tags are
        // left out one by one and the rest of the file is still used.
        if (allow_group_tag_from_source(header->type, headers[i].group_tag, false)) add_tag_header(&headers[i], false);
    }
    free(headers);
    return true;
}

// Opens a file without a known-file record, such as the map cache. Earlier files of that kind are
// closed first, so there is one at a time. Like add_tags_from_monolithic_file it takes over the
// open file, even when it fails.
bool add_tags_from_uncached_monolithic_file(file_reference *file, const tag_file_header *header)
{
    if (!tag_file_globals.tag_header_data || !tag_file_globals.tag_file_data) {
        file_close(file);
        return false;
    }
    bool removed[MAXIMUM_SIMULTANEOUS_TAG_FILES] = {};
    bool any_removed = false;
    for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
        tag_file_datum *open_file = tag_file_at_slot(slot);
        if (open_file && !open_file->mono) removed[slot] = any_removed = true;
    }
    if (any_removed) {
        // The headers go before the files: they name their file by slot, and a slot that has been
        // freed may be given to another file.
        delete_tag_headers_of_owners(removed);
        for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
            if (!removed[slot]) continue;
            tag_file_datum *open_file = tag_file_at_slot(slot);
            file_close(&open_file->reference);
            datum_delete(tag_file_globals.tag_file_data, BUILD_DATUM_HANDLE(slot, open_file->identifier));
        }
        forget_readahead_window();
    }
    bool added = add_tags_from_monolithic_file(file, header, nullptr);
    // Runs even if the new file was refused, because removing the old one may already have left
    // tags without a visible copy.
    update_shadows_for_all_tags();
    return added;
}

// Opens one more known file on top of the set that tag_files_open chose and returns its slot, or
// NONE. The next tag_files_open closes it again unless it is in the wanted set.
int16_t tag_files_add_preview_file(cached_monolithic_file *mono)
{
    if (!tag_file_globals.open || !mono) return NONE;
    file_reference file;
    // The second call runs only when the open succeeded, and it closes the file itself if it
    // fails, so nothing is left open here.
    bool added = open_cached_monolithic_file(&file, mono) && add_tags_from_monolithic_file(&file, &mono->header, mono);
    update_shadows_for_all_tags();
    if (!added) return NONE;
    for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
        tag_file_datum *open_file = tag_file_at_slot(slot);
        if (open_file && open_file->mono == mono) return slot;
    }
    return NONE;
}

// Closes one open file and removes its tags. The other files keep their slots, so owner indexes
// held elsewhere stay right; a slot that is not in use is ignored.
void tag_files_remove_open_file(int16_t slot)
{
    tag_file_datum *open_file = slot >= 0 && slot < MAXIMUM_SIMULTANEOUS_TAG_FILES ? tag_file_at_slot(slot) : nullptr;
    if (!open_file) return;
    bool removed[MAXIMUM_SIMULTANEOUS_TAG_FILES] = {};
    removed[slot] = true;
    delete_tag_headers_of_owners(removed);
    file_close(&open_file->reference);
    datum_delete(tag_file_globals.tag_file_data, BUILD_DATUM_HANDLE(slot, open_file->identifier));
    forget_readahead_window();
    update_shadows_for_all_tags();
}

// Name and checksum must both match, the name without regard to case, so a different build of a
// file with the same name is not mistaken for it.
int16_t tag_files_find_open_file(const char *name, uint32_t checksum)
{
    for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
        tag_file_datum *open_file = tag_file_at_slot(slot);
        if (open_file && open_file->header.checksum == checksum && !strcasecmp(open_file->header.name, name)) {
            return slot;
        }
    }
    return NONE;
}

// Null has two meanings: the slot is not in use, or it holds the map cache, which has no record.
const cached_monolithic_file *tag_files_get_open_file_record(int16_t slot)
{
    tag_file_datum *open_file = slot >= 0 && slot < MAXIMUM_SIMULTANEOUS_TAG_FILES ? tag_file_at_slot(slot) : nullptr;
    return open_file ? open_file->mono : nullptr;
}

int16_t tag_file_get_source_location(int32_t tag_index)
{
    const tag_header *header = tag_header_get(tag_index);
    // A local tag belongs to no open file, so it has no source location and gives NONE like an
    // unknown tag.
    if (!header || header->owner_index == NONE) return NONE;
    tag_file_datum *file = tag_file_at_slot(header->owner_index);
    return file ? file_reference_get_location(&file->reference) : int16_t(NONE);
}

static void log_monolithic_file_names(const char *title, cached_monolithic_file *const *files, int16_t count)
{
    // The title is itself the format string and must contain one %d for the count.
    log_message(__FILE__, __LINE__, title, count);
    // The map cache is the one open file without a known-file record.
    for (int16_t i = 0; i < count; ++i)
        log_message(__FILE__, __LINE__, "\t%s", files[i] ? files[i]->header.name : "cache");
}

// A desired file whose record no longer matches it (see "Stale records" above) stops the opening like any failure,
// but is handed back in stale, without the failure's log line, for the caller to mend.
static bool open_monolithic_file_set(cached_monolithic_file **desired, int16_t desired_count, bool force_update,
    bool log_changes, cached_monolithic_file **stale = nullptr)
{
    // Brings the open files to the desired list with as little work as possible: files no longer
    // wanted are closed, missing ones opened, and those in both sets stay open with their tags
    // registered. An empty list closes everything monolithic.
    bool changed = false;
    bool success = true;

    bool removed[MAXIMUM_SIMULTANEOUS_TAG_FILES] = {};
    cached_monolithic_file *removed_files[MAXIMUM_SIMULTANEOUS_TAG_FILES];
    int16_t removed_count = 0;
    for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
        tag_file_datum *file = tag_file_at_slot(slot);
        // A file stays only if its record is in the list. The map cache has no record, so it is
        // always closed here.
        if (!file || (file->mono && std::find(desired, desired + desired_count, file->mono) != desired + desired_count))
            continue;
        removed[slot] = true;
        removed_files[removed_count++] = file->mono;
    }
    if (removed_count) {
        if (log_changes) log_monolithic_file_names("DEBUG: Removing %d monolithic tags:", removed_files, removed_count);
        // All files to be removed are handled in one pass over the registry instead of one pass
        // per file.
        delete_tag_headers_of_owners(removed);
        for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
            if (!removed[slot]) continue;
            tag_file_datum *file = tag_file_at_slot(slot);
            file_close(&file->reference);
            datum_delete(tag_file_globals.tag_file_data, BUILD_DATUM_HANDLE(slot, file->identifier));
        }
        forget_readahead_window();
        changed = true;
    }

    cached_monolithic_file *added[MAXIMUM_SIMULTANEOUS_TAG_FILES];
    int16_t added_count = 0;
    for (int16_t i = 0; i < desired_count; ++i) {
        bool open = false;
        for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES && !open; ++slot) {
            tag_file_datum *file = tag_file_at_slot(slot);
            // Records are compared by address, which is sound because the store keeps them in
            // place until the next refresh.
            open = file && file->mono == desired[i];
        }
        if (!open) added[added_count++] = desired[i];
    }
    if (added_count) {
        if (log_changes) log_monolithic_file_names("DEBUG: Adding %d monolithic tags:", added, added_count);
        for (int16_t i = 0; i < added_count; ++i) {
            file_reference file;
            // Set before the attempt, so shadows are worked out again even when an open fails
            // partway and earlier files of this loop have already added tags.
            changed = true;
            if (!open_cached_monolithic_file(&file, added[i])) {
                if (stale) {
                    *stale = added[i];
                } else {
                    log_message(__FILE__, __LINE__, "Failed to load monolithic file '%s'", added[i]->header.name);
                }
                success = false;
                // The first failure ends the adding. Files opened before it stay open and are
                // still numbered below, so the registry remains consistent for whatever the caller
                // does next.
                break;
            }
            if (!add_tags_from_monolithic_file(&file, &added[i]->header, added[i])) {
                log_message(__FILE__, __LINE__, "Failed to load monolithic file '%s'", added[i]->header.name);
                success = false;
                break;
            }
        }
    }

    // The renumbering (see "Owner indexes" above).
    int16_t source_slots[MAXIMUM_SIMULTANEOUS_TAG_FILES];
    // remapped leads from old slot to new, source_slots from new slot to old. If the desired files
    // A, B, C sit in slots 2, 0, 1, then source_slots is 2, 0, 1 and remapped is 1, 2, 0.
    int8_t remapped[MAXIMUM_SIMULTANEOUS_TAG_FILES];
    std::fill(remapped, remapped + MAXIMUM_SIMULTANEOUS_TAG_FILES, int8_t(NONE));
    int16_t open_count = 0;
    bool reordered = false;
    for (int16_t i = 0; i < desired_count; ++i) {
        for (int16_t slot = 0; slot < MAXIMUM_SIMULTANEOUS_TAG_FILES; ++slot) {
            tag_file_datum *file = tag_file_at_slot(slot);
            if (!file || file->mono != desired[i]) continue;
            // Also true when the order is right but slots were skipped: files in slots 0 and 2
            // must become 0 and 1.
            reordered |= slot != open_count;
            remapped[slot] = int8_t(open_count);
            source_slots[open_count++] = slot;
            break;
        }
    }
    if (reordered) {
        int16_t slot = 0;
        // All headers are renumbered before the file table is permuted, so that owner indexes and
        // slots change together and no look-up happens between the two.
        while (auto *header = static_cast<tag_header *>(
                   data_next_datum(tag_file_globals.tag_header_data, &slot, nullptr))) {
            if (header->owner_index == NONE) continue;
            int8_t remapped_owner_index = header->owner_index >= 0 ? remapped[header->owner_index] : int8_t(NONE);
            vassert(remapped_owner_index >= 0, "remapped_owner_index >= 0");
            header->owner_index = remapped_owner_index;
        }
        data_permute_and_compress(tag_file_globals.tag_file_data, source_slots, open_count);
        forget_readahead_window();
        changed = true;
    }

    // When nothing was opened, closed or moved the old shadows still hold. force_update covers
    // changes made outside this function, such as reloaded local tags or a switched local folder
    // setting.
    if (force_update || changed) update_shadows_for_all_tags();
    return success;
}

// The known files read from the folders again, the foundation files found among them, the plugin registry rebuilt.
static void rescan_archives()
{
    // Refreshing moves the records, so no open file may still point at one; callers close the
    // monolithic files first.
    refresh_monolithic_file_cache(tag_file_globals.cached_monolithic_files,
        &tag_file_globals.cached_monolithic_file_count, MAXIMUM_CACHED_MONOLITHIC_FILES);
    for (int16_t i = 0; i < tag_file_globals.cached_monolithic_file_count; ++i) {
        // A record may come from the store with the plugin index of an earlier registry. All are
        // cleared before build_plugin_data makes the plugins anew.
        tag_file_globals.cached_monolithic_files[i]->plugin_index = NONE;
    }
    find_foundation_files();
    build_plugin_data();
    handle_error();
}

// Opens the system or adjusts it to a new choice of files. NONE for local_folder_disabled keeps
// the present setting, and NONE for patch_version takes the highest version without a gap. The
// steps have a fixed order: close, rescan the archives, read the local tags, list the files, open
// them, and last refresh the entry points.
bool tag_files_open(int32_t local_folder_disabled, const int16_t *plugin_indexes, int32_t plugin_count,
    int32_t patch_version, int32_t rescan_flags)
{
    tag_file_global_data *globals = &tag_file_globals;
    if (!tag_file_globals.tag_header_data) return false;
    bool force_update = false;
    bool log_changes = false;
    bool local_tags_loaded = false;
    bool archives_rescanned = false;

    if (!globals->open || rescan_flags != 0) {
        // A system that is not open always reads everything, whatever flags were passed.
        if (!globals->open) {
            tag_files_close();
            rescan_flags = _tag_files_rescan_all;
        } else if (rescan_flags & _tag_files_rescan_local) {
            // The known files survive a close, and so do the foundation files found among them.
            bool foundation_present = globals->all_foundation_files_present;
            // tag_files_close clears the foundation mark, and on a rescan of local tags alone
            // nothing would set it again. It is therefore put back, since
            // get_monolithic_files_to_load asserts it.
            tag_files_close();
            globals->all_foundation_files_present = foundation_present;
        } else {
            // For a rescan of the archives only. The open files point at records that the refresh
            // is about to move, so they are closed first, while the local tags stay registered.
            open_monolithic_file_set(nullptr, 0, false, false);
        }

        if (rescan_flags & _tag_files_rescan_archives) {
            rescan_archives();
            archives_rescanned = true;
        }

        globals->open = true;
        log_changes = true;
        if (rescan_flags & _tag_files_rescan_local) {
            load_local_tags();
            local_tags_loaded = true;
            // The local tags were added without shadow updates, so a full update is needed even if
            // the set of open files turns out unchanged.
            force_update = true;
        }
    }

    if (patch_version == NONE) patch_version = highest_complete_patch_version();
    globals->patch_version = uint16_t(patch_version);

    // Compared as true or false, so 1 and 2 count as the same setting. Only a real change forces
    // the shadows to be worked out again, which is how restricted local copies disappear or come
    // back.
    if (local_folder_disabled != NONE && bool(local_folder_disabled) != bool(globals->local_folder_disabled)) {
        globals->local_folder_disabled = byte(bool(local_folder_disabled));
        force_update = true;
    }

    cached_monolithic_file *files[MAXIMUM_SIMULTANEOUS_TAG_FILES];
    int16_t file_count = 0;
    get_monolithic_files_to_load(plugin_indexes, plugin_count, patch_version, files, &file_count);
    // The foundation checksum covers the patches as well. It must be combined anew after each call
    // of get_monolithic_files_to_load, which starts both values over.
    globals->foundation_checksum ^= globals->patch_checksum;

    cached_monolithic_file *stale = nullptr;
    bool success = open_monolithic_file_set(files, file_count, force_update, log_changes, &stale);
    // Each pass mends one stale record, so as many passes as files can be open mend them all.
    for (int16_t pass = 0; !success && stale && pass <= MAXIMUM_SIMULTANEOUS_TAG_FILES; ++pass) {
        forget_cached_monolithic_file(stale);
        // Reading the folders was not asked for, so the opening fails here. The record is
        // forgotten all the same, and the next open that reads the folders will examine the file
        // afresh.
        if (!archives_rescanned) {
            log_message(__FILE__, __LINE__, "Failed to load monolithic file '%s'", stale->header.name);
            break;
        }
        // The refresh moves every record, so the open files go first; the next opening brings them back.
        open_monolithic_file_set(nullptr, 0, false, false);
        rescan_archives();
        get_monolithic_files_to_load(plugin_indexes, plugin_count, patch_version, files, &file_count);
        globals->foundation_checksum ^= globals->patch_checksum;
        // Cleared before each attempt, so the loop goes on only if this attempt met a stale
        // record. Any other failure ends it.
        stale = nullptr;
        success = open_monolithic_file_set(files, file_count, true, false, &stale);
    }
    if (!success && stale && archives_rescanned) {
        log_message(__FILE__, __LINE__, "Failed to load monolithic file '%s'", stale->header.name);
    }

    if (local_tags_loaded) cache_entry_points_from_local_tags();
    int16_t active_plugins[MAXIMUM_PLUGIN_INDEXES];
    int32_t active_count = std::clamp<int32_t>(plugin_count, 0, MAXIMUM_PLUGIN_INDEXES);
    // Copied only when there is something to copy, so the caller may pass a null list with a count
    // of 0.
    if (active_count) std::copy(plugin_indexes, plugin_indexes + active_count, active_plugins);
    entry_points_open(globals->local_folder_disabled, active_plugins, active_count);

    if (!success) {
        // Marks the system as not open, so the next tag_files_open starts from nothing and reads
        // local tags and archives again.
        globals->open = false;
        log_message(__FILE__, __LINE__, "Error: tag_files_open() failed!");
    }
    handle_error();
    return success;
}

bool tag_files_all_foundation_files_present()
{
    vassert(tag_file_globals.open, "tag_file_globals.open");
    return tag_file_globals.all_foundation_files_present;
}

// The array belongs to the tag system and its pointers hold only until the archives are scanned
// again, so callers should not keep them across a tag_files_open.
cached_monolithic_file *const *get_cached_monolithic_files(int16_t *count)
{
    *count = tag_file_globals.cached_monolithic_file_count;
    return tag_file_globals.cached_monolithic_files;
}

cached_monolithic_file *get_cached_foundation_file(int16_t foundation_index)
{
    // The index table is filled by find_foundation_files, so before that has happened the function
    // gives null instead of a file picked by a meaningless index.
    if (!vassert_true(tag_file_globals.all_foundation_files_present, "tag_file_globals.all_foundation_files_present")
            || foundation_index < 0 || foundation_index >= NUMBER_OF_FOUNDATION_TAG_FILES) {
        return nullptr;
    }
    const tag_file_global_data *globals = &tag_file_globals;
    return globals->cached_monolithic_files[globals->foundation_file_cached_monolithic_indexes[foundation_index]];
}

uint32_t tag_files_get_foundation_checksum()
{
    // The build number is added to the checksum, so two builds with the same files give different
    // values.
    return tag_file_globals.foundation_checksum + BUILD_NUMBER;
}

uint16_t tag_files_get_patch_version()
{
    return tag_file_globals.patch_version;
}

// The checksum of one patch by its version, 0 when it is not installed. This is not the combined
// value that get_monolithic_files_to_load keeps.
uint32_t tag_files_get_patch_checksum(int16_t patch_version)
{
    for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
        const plugin_datum *plugin = get_plugin_data(i);
        if (plugin && plugin->type == _tag_file_type_patch && plugin->version == patch_version) return plugin->checksum;
    }
    return 0;
}

/* ---------- the single-instance lock */

bool set_exclusive_mode()
{
    // A second call while the lock is held reports success without opening the file again.
    if (!vesk_assert_true(!tag_file_globals.exclusive_mode_file)) return true;

    file_reference_create(&tag_file_globals.exclusive_mode_reference, _file_reference_application_relative);
    file_reference_add_directory(&tag_file_globals.exclusive_mode_reference, LOCAL_FOLDER_NAME);
    file_reference_set_name(&tag_file_globals.exclusive_mode_reference, EXCLUSIVE_MODE_FILE_NAME);
    // Created only when missing: the file is emptied by the write open, once the lock is ours.
    if (!file_exists(&tag_file_globals.exclusive_mode_reference)) {
        file_create(&tag_file_globals.exclusive_mode_reference);
    }
    // A failed open means that the lock was not obtained; the pointer stays null, so a later call
    // can try again.
    if (!file_open(&tag_file_globals.exclusive_mode_reference, _permission_write_flag)) return false;

    tag_file_globals.exclusive_mode_file = &tag_file_globals.exclusive_mode_reference;
    // Registered only after success, so the lock is also given up at a normal exit of the program.
    atexit(release_exclusive_mode);
    return true;
}

// Closing the file drops the lock. The file stays: deleting it would let a starting copy lock a new file while
// another still holds the old one.
void release_exclusive_mode()
{
    if (!tag_file_globals.exclusive_mode_file) return;
    file_close(tag_file_globals.exclusive_mode_file);
    tag_file_globals.exclusive_mode_file = nullptr;
}

bool tag_files_are_open()
{
    return tag_file_globals.open;
}

/* ---------- finding and listing */

void tag_file_info_new(tag_file_info *info)
{
    vassert(tag_file_globals.open, "tag_file_globals.open");
    // Filling with 0xFF bytes sets every whole-number field to -1, the value the filter takes for
    // any. The name needs its own start value, because there an empty string means any.
    memset(info, 0xFF, sizeof(*info));
    info->name[0] = 0;
}

// Every filter field but the group and the shadow flag.
static bool tag_fields_match(const tag_header *header, const tag_file_info *filter)
{
    // Fields left at their start value are not compared. The version is a lower bound while the
    // others must be equal: a filter with version 3 accepts versions 3 and 4 but not 2.
    return (!filter->name[0] || !strcasecmp(header->name, filter->name))
        && (filter->subgroup_tag == TAG_NONE || header->subgroup_tag == filter->subgroup_tag)
        && (filter->version == NONE || header->version >= filter->version)
        && (filter->type == NONE || header->type == filter->type)
        && (filter->foundation_tag_file_index == NONE
            || header->foundation_tag_file_index == filter->foundation_tag_file_index)
        && (filter->size == NONE || header->size == filter->size)
        && (filter->user_data == uint32_t(NONE) || header->user_data == filter->user_data);
}

static bool tag_matches(const tag_header *header, const tag_file_info *filter)
{
    return !is_shadowed(header) && tag_fields_match(header, filter);
}

// The form for callers that hand over a filter as an untyped pointer. Unlike tag_matches it
// compares the group as well and lets shadowed copies through.
bool filter_tag_files_by_tag_info(const tag_header *header, void *filter)
{
    const auto *info = static_cast<const tag_file_info *>(filter);
    return (info->group_tag == TAG_NONE || header->group_tag == info->group_tag) && tag_fields_match(header, info);
}

// Counts the visible tags that match and stores their handles if an array is given; a null array
// only counts. At most maximum tags are reported, and NONE removes that limit, so then the array
// must have room for every match.
int32_t tag_file_enumerate(const tag_file_info *filter, int32_t *tag_indexes, int32_t maximum)
{
    if (!tag_file_globals.tag_header_data) return 0;
    int32_t count = 0;
    // Returns false only when the maximum has been reached, which ends the walk; a tag that does
    // not match still returns true.
    auto offer = [&](const tag_header *header) {
        if (maximum != NONE && count >= maximum) return false;
        if (tag_matches(header, filter)) {
            if (tag_indexes) tag_indexes[count] = tag_header_handle(header);
            count++;
        }
        return true;
    };
    // With a group given only its list is walked, in the order the tags were added. Without one
    // the whole registry is walked in slot order.
    if (filter->group_tag != TAG_NONE) {
        tag_group_data *group = get_group_data(filter->group_tag);
        if (!group) return 0;
        for (int16_t i = 0; i < group->tags_count && offer(tag_header_at_slot(group->tag_header_indexes[i])); ++i) {}
    } else {
        int16_t slot = 0;
        while (auto *header = static_cast<tag_header *>(
                   data_next_datum(tag_file_globals.tag_header_data, &slot, nullptr))) {
            if (!offer(header)) break;
        }
    }
    return count;
}

static void group_filter(tag group_tag, tag_file_info *filter)
{
    memset(filter, 0xFF, sizeof(*filter));
    filter->name[0] = 0;
    filter->group_tag = group_tag;
}

int32_t tag_file_get_headers(tag group_tag, int32_t *tag_indexes)
{
    tag_file_info filter;
    group_filter(group_tag, &filter);
    // Writes up to MAXIMUM_TAG_INDEXES handles, so the caller's array must have that many places.
    return tag_file_enumerate(&filter, tag_indexes, MAXIMUM_TAG_INDEXES);
}

int32_t tag_file_count_subgroup_headers(tag group_tag)
{
    tag_file_info filter;
    group_filter(group_tag, &filter);
    return tag_file_enumerate(&filter, nullptr, MAXIMUM_TAG_INDEXES);
}

// Fetches the whole list on each call to pick one element, so a loop over all tags of a group is
// cheaper with tag_file_get_headers. NONE when n is negative or past the last tag.
int32_t tag_file_get_indexed_header(tag group_tag, int32_t n)
{
    if (n < 0 || n >= MAXIMUM_TAG_INDEXES) return NONE;
    int32_t tag_indexes[MAXIMUM_TAG_INDEXES];
    return n < tag_file_get_headers(group_tag, tag_indexes) ? tag_indexes[n] : NONE;
}

// Visible tags of a group with a name (without regard to case).
static int32_t find_tags_named(tag group_tag, const char *name, int16_t type, int32_t *tag_indexes, int32_t maximum)
{
    tag_file_info filter;
    group_filter(group_tag, &filter);
    strlcpy(filter.name, name, sizeof(filter.name));
    // NONE finds tags of any type. An empty name would match every tag of the group, so callers
    // make sure the name is not empty.
    filter.type = type;
    return tag_file_enumerate(&filter, tag_indexes, maximum);
}

/* ---------- describing one tag */

bool tag_file_info_get(int32_t tag_index, tag_file_info *info)
{
    const tag_header *header = tag_header_get(tag_index);
    // A shadowed copy is refused like an unknown handle, and info is then left untouched. The
    // getters below go through this function and so give their NONE values for shadowed tags as
    // well.
    if (!header || is_shadowed(header)) return false;
    strlcpy(info->name, header->name, sizeof(info->name));
    info->user_data = header->user_data;
    info->version = header->version;
    info->foundation_tag_file_index = header->foundation_tag_file_index;
    info->type = header->type;
    info->owner_index = header->owner_index;
    info->size = header->size;
    info->group_tag = header->group_tag;
    info->subgroup_tag = header->subgroup_tag;
    return true;
}

// Works for shadowed tags too, since it reads the header directly. The returned pointer leads into
// the registry and holds only as long as the header does.
const char *tag_file_name_get(int32_t tag_index)
{
    const tag_header *header = tag_header_get(tag_index);
    return header ? header->name : "<unknown>";
}

const char *tag_file_full_filename_get(int32_t tag_index)
{
    const tag_header *header = tag_header_get(tag_index);
    if (!header) return "error";
    const char *filename = remembered_tag_filename(tag_index);
    return filename ? filename : header->name;
}

tag tag_file_get_header_group(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.group_tag : TAG_NONE;
}

tag tag_file_get_header_subgroup(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.subgroup_tag : TAG_NONE;
}

int32_t tag_file_get_header_data_size(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.size : NONE;
}

uint32_t tag_file_get_header_user_data(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.user_data : uint32_t(NONE);
}

int32_t tag_file_get_header_version(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.version : NONE;
}

int32_t tag_file_get_tag_file_type(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.type : NONE;
}

int32_t tag_file_get_tag_file_foundation_tag_file_index(int32_t tag_index)
{
    tag_file_info info;
    return tag_file_info_get(tag_index, &info) ? info.foundation_tag_file_index : NONE;
}

// For a monolithic tag the offset counts from the start of the whole file, for a local one from
// the start of its own file. Shadowed copies are answered as well.
int32_t tag_file_get_file_offset(int32_t tag_index)
{
    const tag_header *header = tag_header_get(tag_index);
    return header ? header->offset : NONE;
}

// Reads the description, lets change alter one field and writes everything back. The handle is
// passed by address because changing a monolithic tag first makes a local copy, and the caller
// must go on with the handle of that copy.
template <typename change_proc> static bool change_tag_file_info(int32_t *tag_index, change_proc change)
{
    tag_file_info info;
    if (!tag_file_info_get(*tag_index, &info)) return false;
    change(&info);
    return tag_file_info_set(tag_index, &info);
}

bool tag_file_set_header_user_data(int32_t *tag_index, uint32_t user_data)
{
    return change_tag_file_info(tag_index, [=](tag_file_info *info) { info->user_data = user_data; });
}

bool tag_file_set_header_version(int32_t *tag_index, int16_t version)
{
    return change_tag_file_info(tag_index, [=](tag_file_info *info) { info->version = version; });
}

bool tag_file_set_tag_file_foundation_tag_file_index(int32_t *tag_index, int16_t foundation_tag_file_index)
{
    return change_tag_file_info(tag_index,
        [=](tag_file_info *info) { info->foundation_tag_file_index = foundation_tag_file_index; });
}

bool tag_file_name_set(int32_t *tag_index, const char *name)
{
    return change_tag_file_info(tag_index, [=](tag_file_info *info) { strlcpy(info->name, name, sizeof(info->name)); });
}

// Renames a local tag and lets it take the place of another local tag of that name, whereas
// tag_file_name_set fails when the name is taken. A monolithic tag of the name still prevents it.
bool tag_file_name_set_replacing(int32_t *tag_index, const char *name)
{
    char fixed[TAG_NAME_LENGTH + 1];
    strlcpy(fixed, name ? name : "", sizeof(fixed));
    fix_tag_file_name(fixed);
    const tag_header *header = tag_header_get(*tag_index);
    if (!fixed[0] || !header || is_shadowed(header) || header->owner_index != NONE) return false;

    static int32_t same_name[MAXIMUM_SAME_NAME_TAGS];
    int32_t count = find_tags_named(header->group_tag, fixed, NONE, same_name, MAXIMUM_SAME_NAME_TAGS);
    int32_t replaced = NONE;
    for (int32_t i = 0; i < count; i++) {
        // The search ignores case, so it finds the tag itself when only the case of its name
        // changes; the tag must not count as its own victim.
        if (same_name[i] == *tag_index) continue;
        if (tag_header_get(same_name[i])->owner_index != NONE) return false;
        if (replaced == NONE) replaced = same_name[i];
    }
    // With nobody to replace this is an ordinary rename, and tag_file_info_set does the work.
    if (replaced == NONE) return tag_file_name_set(tag_index, fixed);

    const tag_header *older = tag_header_get(replaced);
    char older_name[TAG_NAME_LENGTH + 1];
    char filename[MAXIMUM_FILENAME_LENGTH + 1];
    // Both names are copied because the older header and its remembered file name are freed by
    // delete_tag_header before they are used for the last time.
    strlcpy(older_name, older->name, sizeof(older_name));
    const char *remembered = remembered_tag_filename(replaced);
    strlcpy(filename, remembered ? remembered : older->name, sizeof(filename));

    single_file_close();
    file_reference file;
    local_tag_file(&file, *tag_index, header);
    // The file is renamed to exactly the name of the older tag's file and so takes its place. If
    // that fails the registry has not been touched yet and both tags remain.
    if (!file_rename(&file, filename)) return false;
    // Only the header is deleted. The older tag's file name now belongs to the renamed tag, so
    // tag_file_delete would remove the wrong file.
    delete_tag_header(replaced);
    tag_header *renamed = tag_header_get(*tag_index);
    strlcpy(renamed->name, older_name, sizeof(renamed->name));
    forget_tag_filename(*tag_index);
    // The file now has the older tag's file name, which may be longer than a tag name; in that
    // case it has to be remembered for the renamed tag.
    if (strcmp(filename, older_name) != 0) remember_tag_filename(*tag_index, filename);
    // The header at the start of the file still has the former name, so it is written again from
    // the registry.
    if (single_file_open(*tag_index, SINGLE_FILE_WRITE)) {
        tag_header stored;
        local_header_to_file_order(renamed, &stored);
        file_write_to_position(&tag_file_globals.single_file_reference, 0, sizeof(stored), &stored);
    }

    // Others of the name differ from it only in case, on a file system that tells them apart.
    for (int32_t i = 0; i < count; i++) {
        if (same_name[i] != *tag_index && same_name[i] != replaced) tag_file_delete(same_name[i]);
    }
    return true;
}

/* ---------- reading */

// Offset and size within a tag's data, checked in 64-bit arithmetic: tag sizes come from files.
static bool range_within(int32_t offset, int32_t size, int64_t limit)
{
    // In 32-bit arithmetic an offset and a size of 2000000000 each would wrap to a negative sum
    // and pass the test; in 64 bits the sum is 4000000000 and is refused.
    return offset >= 0 && size >= 0 && int64_t(offset) + int64_t(size) <= limit;
}

// Offsets of callers count from the start of the tag's data, and the file begins with the header,
// so the header size is added for the read. caller is the name that appears in the warning.
static bool read_local_tag(int32_t tag_index, int32_t offset, int32_t size, void *buffer, const char *caller)
{
    const tag_header *header = tag_header_get(tag_index);
    bool read = single_file_open(tag_index, SINGLE_FILE_READ);
    if (read
        && !file_read_from_position(&tag_file_globals.single_file_reference, offset + LOCAL_TAG_FILE_HEADER_SIZE, size,
            buffer)) {
        error_message(_error_file_system_read, __FILE__, __LINE__,
            "couldn't read #%d bytes from offset #%d in local tag '%s'", size, offset + LOCAL_TAG_FILE_HEADER_SIZE,
            header->name);
        read = false;
    }
    if (!read)
        error_message(_error_warning, __FILE__, __LINE__, "single_file_open() failed in %s() %s", caller, header->name);
    return read;
}

// The open file a monolithic tag lives in, and the tag's range checked against the whole file.
static tag_file_datum *monolithic_tag_file(const tag_header *header, int32_t offset, int32_t size)
{
    tag_file_datum *file = tag_file_at_slot(header->owner_index);
    if (!file) return nullptr;
    // Two checks are needed: the wanted range must lie in the tag, and the tag as its header
    // describes it must lie in the file. The second one catches a header whose offset or size does
    // not fit its file.
    bool sound = range_within(offset, size, header->size)
        && range_within(header->offset, header->size, file->header.size);
    vassert(sound, "offset>=0 && offset+size<=tag_file->header.size");
    return sound ? file : nullptr;
}

// Reads part of a visible tag directly from its file, without using or disturbing the read-ahead
// window. Returns false for a shadowed tag, so a handle kept from before a change of precedence
// can stop working.
bool tag_file_read(int32_t tag_index, int32_t offset, int32_t size, void *buffer)
{
    const tag_header *header = tag_header_get(tag_index);
    if (!header || is_shadowed(header)) return false;
    if (header->owner_index == NONE) {
        return range_within(offset, size, header->size)
            && read_local_tag(tag_index, offset, size, buffer, "tag_file_read");
    }
    tag_file_datum *file = monolithic_tag_file(header, offset, size);
    if (!file) return false;
    // The header's offset gives where the tag's data begins in the whole file; with a tag at 5000
    // and an offset of 20 the read starts at 5020.
    if (!file_read_from_position(&file->reference, header->offset + offset, size, buffer)) {
        error_message(_error_warning, __FILE__, __LINE__, "file_read_from_position() failed in tag_file_read()");
        return false;
    }
    return true;
}

// Loads the window at a position of one open file; a failure forgets the window.
static bool load_readahead_window(int32_t file_index, tag_file_datum *file, int32_t position, const char *caller)
{
    tag_file_global_data *globals = &tag_file_globals;
    // Near the end of the file the window is shorter than usual. With 300 bytes left only those
    // are read, and at the end itself the length is 0 and the load fails.
    int32_t length = std::min<int32_t>(READAHEAD_LENGTH, file->header.size - position);
    if (length <= 0 || !file_read_from_position(&file->reference, position, length, globals->readahead_buffer)) {
        error_message(_error_warning, __FILE__, __LINE__, "file_read_from_position() failed in %s()", caller);
        // A failed read may have overwritten part of the buffer, so the earlier window cannot be
        // kept.
        forget_readahead_window();
        return false;
    }
    globals->readahead_file_index = file_index;
    globals->readahead_position = position;
    globals->readahead_length = length;
    return true;
}

// Serves a read from the window and loads it where needed. There are four cases: larger than the
// window, outside it, fully inside, and starting inside but ending beyond. The caller has already
// checked the range against the file.
static bool read_through_window(int32_t file_index, tag_file_datum *file, int32_t position, int32_t size, byte *buffer)
{
    tag_file_global_data *globals = &tag_file_globals;
    if (size == 0) return true;
    // Such a read goes straight to the caller's buffer, and the window keeps its contents for
    // later small reads.
    if (size > READAHEAD_LENGTH) {
        if (file_read_from_position(&file->reference, position, size, buffer)) return true;
        error_message(_error_warning, __FILE__, __LINE__, "file_read_from_position() failed in tag_file_read()");
        forget_readahead_window();
        return false;
    }

    int32_t window_end = globals->readahead_position + globals->readahead_length;
    if (globals->readahead_file_index != file_index || position < globals->readahead_position
        || position >= window_end) {
        // Only chooses the name that appears in a warning; the window is loaded in the same way
        // whichever direction the read went.
        bool jumped_ahead = globals->readahead_file_index == file_index && position >= window_end;
        if (!load_readahead_window(file_index, file, position,
                jumped_ahead ? "tag_file_read_ahead" : "tag_file_read")) {
            return false;
        }
        // The new window begins at the wanted position. It holds at least size bytes, because size
        // is no larger than the window and the range lies within the file.
        memcpy(buffer, globals->readahead_buffer, size_t(size));
        return true;
    }

    // Say the window holds 1000 to 1499 and 20 bytes are wanted from 1490: 10 come from the
    // window, then it is loaded at 1500 and the other 10 are copied from its start.
    int32_t inside = std::min(size, window_end - position);
    memcpy(buffer, globals->readahead_buffer + (position - globals->readahead_position), size_t(inside));
    if (inside < size) {
        if (!load_readahead_window(file_index, file, window_end, "tag_file_read_ahead")) return false;
        memcpy(buffer + inside, globals->readahead_buffer, size_t(size - inside));
    }
    return true;
}

// For many small reads in a row, such as parsing a tag from front to back. Local tags are read
// directly, as in tag_file_read; only monolithic ones go through the window.
bool tag_file_read_ahead(int32_t tag_index, int32_t offset, int32_t size, void *buffer)
{
    const tag_header *header = tag_header_get(tag_index);
    if (!header || is_shadowed(header)) return false;
    if (header->owner_index == NONE) {
        return range_within(offset, size, header->size)
            && read_local_tag(tag_index, offset, size, buffer, "tag_file_read_ahead");
    }
    vassert(range_within(offset, size, header->size), "offset>=0 && offset+size<=header->size");
    tag_file_datum *file = monolithic_tag_file(header, offset, size);
    if (!file) return false;
    // The handle includes the slot's identifier and not just the slot, so a window loaded for an
    // earlier file in the same slot is not taken for this one.
    int32_t file_index = BUILD_DATUM_HANDLE(header->owner_index, file->identifier);
    return read_through_window(file_index, file, header->offset + offset, size, static_cast<byte *>(buffer));
}

/* ---------- creating, writing and deleting local tags */

// The subgroup tag a name gives: four characters from its first three words.
static tag subgroup_tag_from_name(const char *name)
{
    // The characters start as spaces, so short names still give a full tag of four: "Ox" becomes
    // 'ox' followed by two spaces.
    char characters[4] = {' ', ' ', ' ', ' '};
    char lowered[TAG_NAME_LENGTH + 1];
    strlcpy(lowered, name, sizeof(lowered));
    strlwr(lowered);
    static const char separators[] = " \t\n()[]{}?!:;-";
    int word_index = 0;
    for (char *word = lowered; *word && word_index < 3;) {
        size_t length = strcspn(word, separators);
        // A length of 0 means that a separator stands here. It is skipped without counting as a
        // word, so several separators in a row do no harm.
        if (length == 0) {
            word++;
            continue;
        }
        // Later words overwrite the end of earlier ones. "The Long Road" starts as 'the ', the
        // second word makes it 'thlo' and the third 'thlr'; the single word "Ambush" gives 'ambu'.
        static const int first_position[3] = {0, 2, 3};
        for (int i = first_position[word_index], j = 0; i < 4 && size_t(j) < length; ++i, ++j) characters[i] = word[j];
        word_index++;
        word += length;
    }
    return big_endian_32(characters);
}

static bool single_file_create(tag group_tag, const char *name)
{
    file_reference folder;
    local_group_folder(&folder, group_tag);
    char path[MAXIMUM_FILENAME_LENGTH + 1];
    // The group's folder is made on first use. Its parent, the local folder, has to exist before
    // it, except for groups whose folder lies directly in the working folder.
    if (!file_exists(&folder)) {
        file_reference local;
        file_reference_create(&local, _file_reference_application_relative);
        file_reference_add_directory(&local, LOCAL_FOLDER_NAME);
        if (!(tag_group_get(group_tag)->flags & _tag_group_is_local_flag) && !file_exists(&local)) file_create(&local);
        if (!file_create(&folder)) {
            error_message(_error_file_system_create, __FILE__, __LINE__, "couldn't create tag subfolder '%s'",
                file_reference_get_name(&folder, _name_directory_flag, path));
            return false;
        }
    }
    file_reference file = folder;
    file_reference_set_name(&file, name);
    if (!file_create(&file)) {
        error_message(_error_file_system_create, __FILE__, __LINE__, "couldn't create local tag file '%s'",
            file_reference_get_name(&file, _name_full_flag, path));
        return false;
    }
    return true;
}

// Makes the file and registers the header; NONE leaves neither behind.
static int32_t create_local_tag(tag group_tag, const char *name, tag subgroup_tag, int16_t version, const char *caller)
{
    // The file is made first, then the header is registered, then the header is written into the
    // file. Each later failure undoes the earlier steps in turn.
    if (!single_file_create(group_tag, name)) return NONE;
    tag_header header = {};
    strlcpy(header.name, name, sizeof(header.name));
    header.group_tag = group_tag;
    header.subgroup_tag = subgroup_tag;
    header.version = version;
    header.offset = LOCAL_TAG_FILE_HEADER_SIZE;
    header.type = _tag_file_type_local;
    header.owner_index = NONE;
    header.foundation_tag_file_index = int8_t(tag_group_get(group_tag)->default_foundation_tag_file_index);
    header.signature = TAG_HEADER_SIGNATURE;

    file_reference file;
    // The new tag is local, so the shadow update makes it visible at once over any monolithic
    // copy, unless its group is restricted while the local folder is disabled.
    int32_t tag_index = add_tag_header(&header, true);
    if (tag_index == NONE) {
        local_group_folder(&file, group_tag);
        file_reference_set_name(&file, name);
        file_delete(&file);
        return NONE;
    }
    tag_header stored;
    local_header_to_file_order(tag_header_get(tag_index), &stored);
    bool opened = single_file_open(tag_index, SINGLE_FILE_WRITE);
    if (!opened)
        error_message(_error_warning, __FILE__, __LINE__, "single_file_open() failed in %s() %s", caller, name);
    if (!opened || !file_write_to_position(&tag_file_globals.single_file_reference, 0, sizeof(stored), &stored)) {
        // The file is closed before it is deleted, and its path is worked out while the header is
        // still registered, because local_tag_file needs the group and name from it.
        single_file_close();
        local_tag_file(&file, tag_index, tag_header_get(tag_index));
        file_delete(&file);
        delete_tag_header(tag_index);
        return NONE;
    }
    return tag_index;
}

// The name made valid; false when nothing is left of it.
static bool valid_tag_name(const char *name, char *fixed)
{
    // fixed must have room for TAG_NAME_LENGTH + 1 characters. A longer name is cut, and null
    // counts as an empty name.
    strlcpy(fixed, name ? name : "", TAG_NAME_LENGTH + 1);
    fix_tag_file_name(fixed);
    return fixed[0] != 0;
}

// Creates an empty local tag and returns its handle. The subgroup tag of an existing tag with the
// same name is kept, so whatever refers to that tag by group and subgroup finds the new one.
int32_t tag_file_new(tag group_tag, const char *name, int16_t version)
{
    vassert(tag_file_globals.open, "tag_file_globals.open");
    char fixed[TAG_NAME_LENGTH + 1];
    if (!valid_tag_name(name, fixed) || !get_group_data(group_tag)) return NONE;

    // A tag of the same name is replaced, and one in a monolithic file shadowed, under the same subgroup tag.
    static int32_t same_name[MAXIMUM_SAME_NAME_TAGS];
    int32_t same_name_count = find_tags_named(group_tag, fixed, NONE, same_name, MAXIMUM_SAME_NAME_TAGS);
    tag subgroup_tag = TAG_NONE;
    for (int32_t i = 0; i < same_name_count; ++i) {
        const tag_header *header = tag_header_get(same_name[i]);
        if (!header) continue;
        // Taken before the deletion below, which frees the header. If several tags match, the last
        // one gives the subgroup.
        subgroup_tag = header->subgroup_tag;
        if (header->owner_index == NONE) tag_file_delete(same_name[i]);
    }
    if (same_name_count == 0) {
        // Only a name that is new to the group gets a tag made from its words. If that is taken it
        // is counted up until it is free, so 'thlr' becomes 'thls'.
        subgroup_tag = subgroup_tag_from_name(fixed);
        while (tag_file_open(group_tag, subgroup_tag) != NONE) subgroup_tag++;
    }
    return create_local_tag(group_tag, fixed, subgroup_tag, version, "tag_file_new");
}

// Like tag_file_new, but the subgroup is always a new one, even when a tag of that name exists. A
// monolithic tag of the same name therefore stays visible beside the new tag.
int32_t tag_file_new_with_random_subgroup_tag(tag group_tag, const char *name, int16_t version)
{
    vassert(tag_file_globals.open, "tag_file_globals.open");
    char fixed[TAG_NAME_LENGTH + 1];
    if (!valid_tag_name(name, fixed) || !get_group_data(group_tag)) return NONE;

    // The new file takes the name's place, so a local tag of that name goes with the file it had: two headers
    // must never share one file.
    static int32_t same_name[MAXIMUM_SAME_NAME_TAGS];
    int32_t same_name_count = find_tags_named(group_tag, fixed, NONE, same_name, MAXIMUM_SAME_NAME_TAGS);
    for (int32_t i = 0; i < same_name_count; ++i) {
        const tag_header *header = tag_header_get(same_name[i]);
        if (header && header->owner_index == NONE) tag_file_delete(same_name[i]);
    }

    tag subgroup_tag;
    do {
        subgroup_tag = 0;
        // Each of the four bytes is 32 plus a number from 0 to 94, so it lies between 32 and 126,
        // the printable ASCII characters.
        for (int shift = 0; shift < 32; shift += 8) subgroup_tag |= tag(32 + local_random() % 95) << shift;
    } while (tag_file_exists(group_tag, subgroup_tag));
    return create_local_tag(group_tag, fixed, subgroup_tag, version, "tag_file_new_with_random_subgroup_tag");
}

// Makes a tag writable: a local one is left as it is, a monolithic one is copied to a local file
// which then shadows it. On success the caller's handle is changed to the copy; on failure it
// keeps its old value.
static bool copy_tag_to_local_folder_if_necessary(int32_t *tag_index)
{
    const tag_header *header = tag_header_get(*tag_index);
    if (!header) return false;
    if (header->owner_index == NONE) return true;
    vassert(header->type != _tag_file_type_local, "header->type!=_tag_file_type_local");
    vassert(tag_file_globals.open, "tag_file_globals.open");

    // Creating the copy would replace a local tag of the same name, possibly with a different
    // subgroup, so the copying is refused instead.
    if (find_tags_named(header->group_tag, header->name, _tag_file_type_local, nullptr, 1) > 0) {
        error_message(_error_warning, __FILE__, __LINE__,
            "can't copy monolithic tag '%s' to local folder because a local tag already has the same name.",
            header->name);
        return false;
    }
    // A copy of the header is kept because the fields are needed after tag_file_new, which changes
    // the registry.
    tag_header original = *header;
    void *data = malloc(size_t(std::max(original.size, 0)) + 1);
    if (!data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes to '%s' to local folder.",
            original.size, original.name);
        return false;
    }
    // The data must be read before the new tag is made: the new tag shadows this one, and
    // tag_file_read refuses shadowed tags.
    bool copied = tag_file_read(*tag_index, 0, original.size, data);
    int32_t new_tag_index = copied ? tag_file_new(original.group_tag, original.name, original.version) : NONE;
    copied = new_tag_index != NONE;
    if (copied) {
        const tag_header *copy = tag_header_get(new_tag_index);
        vassert(copy->owner_index == NONE, "get_tag_header(new_tag_index)->owner_index==NONE");
        vassert(copy->type == _tag_file_type_local, "get_tag_header(new_tag_index)->type==_tag_file_type_local");
        vassert(copy->group_tag == original.group_tag, "get_tag_header(new_tag_index)->group_tag==header->group_tag");
        vassert(!strcasecmp(copy->name, original.name), "!strcasecmp(get_tag_header(new_tag_index)->name, header->name)");
        vassert(!is_shadowed(copy), "!TEST_FLAG(get_tag_header(new_tag_index)->flags, _tag_header_is_shadowed_bit)");
        // tag_file_new sets name, group, subgroup and version. The remaining fields are carried
        // over from the original through the description, and the data follow last.
        tag_file_info info;
        copied = tag_file_info_get(new_tag_index, &info);
        info.foundation_tag_file_index = original.foundation_tag_file_index;
        info.user_data = original.user_data;
        info.version = original.version;
        copied = copied && tag_file_info_set(&new_tag_index, &info)
            && tag_file_write(&new_tag_index, 0, original.size, data);
    }
    free(data);
    if (copied) *tag_index = new_tag_index;
    return copied;
}

// Writes into a visible tag. A monolithic tag is first copied to the local folder and the handle
// is changed to the copy, so the caller must go on with the new value.
bool tag_file_write(int32_t *tag_index, int32_t offset, int32_t size, const void *buffer)
{
    const tag_header *header = tag_header_get(*tag_index);
    if (!header || is_shadowed(header)) return false;
    if (!copy_tag_to_local_folder_if_necessary(tag_index)) return false;
    // Fetched again, because the handle may have changed to that of the new copy.
    tag_header *local = tag_header_get(*tag_index);
    vassert(local->owner_index == NONE, "header->owner_index==NONE");
    // A write may go beyond the present size and make the tag longer, so the limit is not the
    // tag's size but the largest offset that still fits 32 bits after the header is added.
    if (!range_within(offset, size, INT32_MAX - LOCAL_TAG_FILE_HEADER_SIZE)) return false;

    bool written = single_file_open(*tag_index, SINGLE_FILE_WRITE);
    if (written
        && !file_write_to_position(&tag_file_globals.single_file_reference, offset + LOCAL_TAG_FILE_HEADER_SIZE, size,
            buffer)) {
        error_message(_error_file_system_write, __FILE__, __LINE__,
            "couldn't write #%d bytes to offset #%d in local tag '%s'", size, offset + LOCAL_TAG_FILE_HEADER_SIZE,
            local->name);
        written = false;
    }
    if (!written) {
        error_message(_error_warning, __FILE__, __LINE__, "single_file_open() failed in tag_file_write() %s",
            local->name);
        return false;
    }
    // Taken from the end of the file and not from offset and size: 10 bytes written at offset 100
    // of a 500-byte tag leave it at 500, while 10 bytes at offset 495 make it 505.
    local->size = file_get_eof(&tag_file_globals.single_file_reference) - LOCAL_TAG_FILE_HEADER_SIZE;
    return true;
}

// Swaps the caller's buffer in place for the write and swaps it back afterwards, also when the
// write failed, so the caller finds it in host order again. Without codes the bytes are written as
// they are.
bool tag_file_write_byte_swapped(int32_t *tag_index, int32_t offset, int32_t record_size, int32_t record_count,
    void *buffer, const byte_swap_code *codes)
{
    if (codes) byte_swap_data("tag_file_write_byte_swapped", buffer, record_size, record_count, codes);
    bool written = tag_file_write(tag_index, offset, record_size * record_count, buffer);
    if (codes) byte_swap_data("tag_file_write_byte_swapped", buffer, record_size, record_count, codes);
    return written;
}

// Writes a description back to a tag: name, user data, version and foundation index. Group and
// subgroup cannot be changed in this way. A monolithic tag becomes a local copy first, and the
// handle follows it.
bool tag_file_info_set(int32_t *tag_index, tag_file_info *info)
{
    const tag_header *visible = tag_header_get(*tag_index);
    if (!visible || is_shadowed(visible)) return false;
    if (!copy_tag_to_local_folder_if_necessary(tag_index)) return false;
    tag_header *header = tag_header_get(*tag_index);
    vassert(header->owner_index == NONE, "header->owner_index==NONE");
    vassert(header->group_tag == info->group_tag, "header->group_tag==info->group_tag");
    // Changes the name in the caller's own structure, so afterwards info holds the name that was
    // really used.
    fix_tag_file_name(info->name);

    const char *remembered = remembered_tag_filename(*tag_index);
    bool renamed = strcmp(info->name, header->name) != 0;
    // The second condition concerns a tag whose file name differs from its tag name: the file is
    // renamed to the plain tag name even if the tag name stays the same, and then nothing needs to
    // be remembered any more.
    if (renamed || (remembered && strcmp(remembered, info->name) != 0)) {
        // The kept-open file may be the one about to be renamed, so it is closed; it is opened
        // again under the new name to write the header.
        single_file_close();
        if (!info->name[0]) return false;
        // Without regard to case, so a change of case alone finds the tag itself.
        if (renamed && find_tags_named(header->group_tag, info->name, NONE, nullptr, 1) > 0) return false;
        file_reference file;
        local_tag_file(&file, *tag_index, header);
        // The file is renamed before the registry changes, so a failure leaves the registered name
        // matching the file on disk.
        if (!file_rename(&file, info->name)) return false;
        strlcpy(header->name, info->name, sizeof(header->name));
        forget_tag_filename(*tag_index);
    }
    header->user_data = info->user_data;
    header->version = info->version;
    header->foundation_tag_file_index = int8_t(info->foundation_tag_file_index);

    if (!single_file_open(*tag_index, SINGLE_FILE_WRITE)) {
        error_message(_error_warning, __FILE__, __LINE__, "single_file_open() failed in tag_file_info_set() %s",
            header->name);
        return true;
    }
    tag_header stored;
    // Taken after all fields have been set, so the file receives the same header that the registry
    // holds, in file order.
    local_header_to_file_order(header, &stored);
    file_write_to_position(&tag_file_globals.single_file_reference, 0, sizeof(stored), &stored);
    return true;
}

// Deletes the file of a visible local tag and then its header. Tags in monolithic files cannot be
// deleted. A monolithic copy that the tag had shadowed becomes visible again, so the same group
// and subgroup may still open afterwards.
bool tag_file_delete(int32_t tag_index)
{
    const tag_header *header = tag_header_get(tag_index);
    if (!header || is_shadowed(header)) return false;
    if (header->owner_index != NONE) {
        error_message(_error_warning, __FILE__, __LINE__, "can't delete '%s' because it is not a local tag.",
            header->name);
        return false;
    }
    single_file_close();
    file_reference file;
    local_tag_file(&file, tag_index, header);
    if (!file_delete(&file)) {
        char path[MAXIMUM_FILENAME_LENGTH + 1];
        error_message(_error_file_system_create, __FILE__, __LINE__, "couldn't delete local tag file '%s'",
            file_reference_get_name(&file, _name_full_flag, path));
        return false;
    }
    // Only after the file has really gone; if deleting it fails the tag stays registered.
    delete_tag_header(tag_index);
    return true;
}

/* ---------- modification dates */

time_t get_tag_modification_date(int32_t tag_index, tm *the_time)
{
    const tag_header *header = tag_header_get(tag_index);
    // Only local tags have a date of their own, so -1 is returned for monolithic ones. The shadow
    // flag is not looked at, so a hidden local copy still gives its date.
    if (!header || header->owner_index != NONE) return -1;
    file_reference own_file;
    file_reference *file = &tag_file_globals.single_file_reference;
    // When this tag is the one kept open its reference is used directly, otherwise one is built
    // just for the question. Nothing is opened or closed here.
    if (tag_file_globals.single_file_tag_index != tag_index) {
        local_tag_file(&own_file, tag_index, header);
        file = &own_file;
    }
    tm modified;
    if (!file_get_modification_date(file, &modified)) return -1;
    // The time is stored only if the caller asked for it, and on failure it stays as it was.
    // mktime below reads the broken-down time as local time.
    if (the_time) *the_time = modified;
    return mktime(&modified);
}

const char *get_tag_modification_date_string(int32_t tag_index)
{
    // One buffer shared by all calls, so the text holds only until the next call. It is emptied
    // first, so a tag without a date gives an empty string.
    static char date_string[256];
    date_string[0] = 0;
    tm modified;
    if (get_tag_modification_date(tag_index, &modified) != -1) {
        // The text looks like "Mar 05, 2001 02:30 PM"; the names of month and half-day follow the
        // program's locale.
        strftime(date_string, sizeof(date_string), "%b %d, %Y %I:%M %p", &modified);
    }
    return date_string;
}

} // namespace vesk
