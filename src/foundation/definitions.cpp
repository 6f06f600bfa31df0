// definitions.cpp: definition kinds: the registry, loading records from tags on first use, holes and orphans, and the
// dependency report that writes a map's preload tag.

#include "foundation/definitions.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/preload_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

namespace {

// Holds records loaded from tags, one table per kind, and hands out small indices to them.
// try_definition_tag_to_index is the main path: it looks for the subgroup in the table, reads and
// byte-swaps the tag if it is absent, converts an older version and runs the kind's postprocess
// once. A stack of subgroups being read lets records that refer to each other get an index before
// they are placed. Freed slots become holes that later records fill, so other indices stay put. A
// kind is initialized once, then opened and closed for each map, and the registry of kinds feeds
// the preload report.
struct definitions_module_globals {
    int16_t cached_globals_count;
    definition_globals *cached_globals[MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS];
};

definitions_module_globals definitions_globals;

// Fails for a kind that was never allocated and for one that is closed between maps; an open kind
// with no records has count 0 and passes.
bool definitions_ready(const definition_globals *definitions)
{
    vassert(definitions->definitions && definitions->count != NONE, "%s definitions are empty", definitions->name);
    return definitions->definitions && definitions->count != NONE;
}

// A hole lies inside the range too, so callers that need a real record must also compare its
// subgroup tag with NONE.
bool index_in_range(const definition_globals *definitions, int16_t index)
{
    if (!definitions_ready(definitions)) return false;
    vassert(index >= 0 && index < definitions->count, "%s definition index #%d not in [0,#%d)", definitions->name,
        index, definitions->count);
    return index >= 0 && index < definitions->count;
}

// Trusts index, so callers check it first. The table is allocated once at full size and does not
// move, which keeps these addresses valid while other records load.
byte *slot_address(definition_globals *definitions, int16_t index)
{
    return definitions->definitions + int32_t(index) * definitions->size;
}

const char *tag_name_or_unknown(int32_t tag_index)
{
    // The result is never null, so it can go straight into a %s in the error messages.
    const char *name = tag_index != NONE ? tag_file_name_get(tag_index) : nullptr;
    return name ? name : "<unknown>";
}

void make_hole(definition_globals *definitions, int16_t index)
{
    // Counted only if the slot was not a hole already, so clearing the same index twice adds one
    // hole, not two.
    if (definitions->subgroup_tags[index] != tag(NONE)) definitions->hole_count += 1;
    definitions->subgroup_tags[index] = tag(NONE);
    // Without flags the next record placed here goes through conversion and postprocessing like a
    // new one. The old record's bytes stay in the slot.
    definitions->flags[index] = 0;
}

} // namespace

// Empties the registry without freeing the tables of the kinds in it, so it belongs before the
// first initialize_definitions.
void preinitialize_definitions()
{
    definitions_globals.cached_globals_count = 0;
}

// Allocates the tag, record, flag and stack arrays for maximum_count records and registers the
// kind. The kind stays closed until initialize_definitions_for_new_map, and a second call without
// dispose_definitions in between is refused.
bool initialize_definitions(definition_globals *definitions)
{
    vassert(definitions->code == DEFINITION_GLOBALS_VERSION_CODE, "%s definitions missing valid version code",
        definitions->name);
    if (!vassert_true(!definitions->subgroup_tags && !definitions->definitions, "%s definitions already initialized",
            definitions->name) || definitions->code != DEFINITION_GLOBALS_VERSION_CODE)
        return false;

    int32_t count = definitions->maximum_count;
    int32_t tag_bytes = count * int32_t(sizeof(tag));
    definitions->subgroup_tags = static_cast<tag *>(malloc(size_t(tag_bytes)));
    if (!definitions->subgroup_tags) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate %d bytes for subgroup_tags for %s definitions.", tag_bytes, definitions->name);
        return false;
    }
    int32_t record_bytes = count * definitions->size;
    // Asks for at least one byte, since calloc may answer a request for nothing with null, which
    // would be taken for a lack of memory.
    definitions->definitions = static_cast<byte *>(calloc(size_t(record_bytes > 0 ? record_bytes : 1), 1));
    if (!definitions->definitions) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate %d bytes for definitions for %s definitions.", record_bytes, definitions->name);
        return false;
    }
    definitions->flags = static_cast<uint8_t *>(calloc(size_t(count > 0 ? count : 1), 1));
    if (!definitions->flags) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate %d bytes for definition flags for %s definitions.", count, definitions->name);
        return false;
    }
    int32_t stack_bytes = MAXIMUM_DEFINITION_STACK_SIZE * int32_t(sizeof(tag));
    definitions->stack = static_cast<tag *>(malloc(size_t(stack_bytes)));
    if (!definitions->stack) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate %d bytes for stack for %s definitions.", stack_bytes, definitions->name);
        return false;
    }
    // malloc leaves the tags undefined, and NONE is the mark of a slot without a record.
    for (int32_t i = 0; i < count; ++i) definitions->subgroup_tags[i] = tag(NONE);
    definitions->hole_count = 0;
    // NONE means closed; definitions_ready refuses lookups and new records until a map sets it to
    // 0.
    definitions->count = NONE;
    definitions->stack_size = 0;

    // A kind that finds the registry full still works through its own pointer, but
    // find_definition_globals and the dependency report do not see it.
    if (vassert_true(definitions_globals.cached_globals_count < MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS,
            "cached_globals_count<MAXIMUM_NUMBER_OF_CACHED_DEFINITION_GLOBALS")) {
        definitions_globals.cached_globals[definitions_globals.cached_globals_count++] = definitions;
    }
    return true;
}

// Opens a closed kind with no records. Opening one that is already open is reported and changes
// nothing.
void initialize_definitions_for_new_map(definition_globals *definitions)
{
    if (vassert_true(definitions->definitions && definitions->count == NONE, "%s definitions not ready for new map",
            definitions->name)) {
        definitions->count = 0;
        definitions->stack_size = 0;
        // A flag left from the map before would make a newly loaded record look postprocessed, or
        // failed, before it was handled.
        memset(definitions->flags, 0, size_t(definitions->maximum_count));
    }
}

// Closes the kind but keeps its arrays for the next map. Calling it on a closed or unallocated
// kind does nothing.
void dispose_definitions_from_old_map(definition_globals *definitions)
{
    if (definitions->definitions && definitions->count != NONE) {
        // A subgroup still on the stack would mean that the map is going away in the middle of a
        // load.
        vesk_assert(definitions->stack_size == 0);
        definitions->count = NONE;
    }
}

// A kind's tables given back and the kind taken out of the registry, so that it can be initialized again.
void dispose_definitions(definition_globals *definitions)
{
    // free accepts null, so a kind whose allocation stopped part way can be passed in too,
    // provided the pointers it never reached are null.
    free(definitions->subgroup_tags);
    free(definitions->definitions);
    free(definitions->flags);
    free(definitions->stack);
    definitions->subgroup_tags = nullptr;
    definitions->definitions = nullptr;
    definitions->flags = nullptr;
    definitions->stack = nullptr;
    definitions->hole_count = 0;
    definitions->count = NONE;
    definitions->stack_size = 0;
    // Compacts the registry in place and keeps its order. kept never runs ahead of i, so no entry
    // is overwritten before it has been read.
    int16_t kept = 0;
    for (int16_t i = 0; i < definitions_globals.cached_globals_count; ++i) {
        if (definitions_globals.cached_globals[i] != definitions)
            definitions_globals.cached_globals[kept++] = definitions_globals.cached_globals[i];
    }
    definitions_globals.cached_globals_count = kept;
}

int16_t get_cached_definition_globals_count()
{
    return definitions_globals.cached_globals_count;
}

definition_globals *get_cached_definition_globals(int16_t index)
{
    if (index < 0 || index >= definitions_globals.cached_globals_count) return nullptr;
    return definitions_globals.cached_globals[index];
}

// Finds the registered kind that reads tags of this group, or null if there is none; with two
// kinds of one group the one registered first is returned.
definition_globals *find_definition_globals(tag group)
{
    for (int16_t i = 0; i < definitions_globals.cached_globals_count; ++i) {
        if (definitions_globals.cached_globals[i]->group == group) return definitions_globals.cached_globals[i];
    }
    return nullptr;
}

int16_t subgroup_tag_to_definition_index(definition_globals *definitions, tag subgroup)
{
    if (!definitions_ready(definitions)) return NONE;
    // Searches from the top down, so if a subgroup was placed twice the higher index wins. With
    // count 0 the loop starts at -1 and does not run.
    for (int16_t i = int16_t(definitions->count - 1); i >= 0; --i) {
        if (definitions->subgroup_tags[i] == subgroup) return i;
    }
    return NONE;
}

// True if the record is in the table already or its tag could be loaded; nothing is loaded to find
// out.
bool definition_tag_exists(definition_globals *definitions, tag subgroup)
{
    return subgroup_tag_to_definition_index(definitions, subgroup) != NONE
        || tag_file_exists(definitions->group, subgroup);
}

// Copies a finished record into the lowest hole, or to the end if there is none, and returns its
// index. It does not look whether the subgroup is already present, and the caller keeps its own
// buffer.
int16_t new_definition(definition_globals *definitions, tag subgroup, const void *definition)
{
    if (!definitions_ready(definitions)) return NONE;
    int16_t index = NONE;
    if (definitions->hole_count > 0) {
        // The lowest hole is taken first. predicted_definition_index counts on this order, so a
        // change here has to be made there as well.
        for (int16_t i = 0; i < definitions->count; ++i) {
            if (definitions->subgroup_tags[i] == tag(NONE)) {
                index = i;
                definitions->hole_count -= 1;
                break;
            }
        }
    }
    if (index == NONE) {
        if (definitions->count >= definitions->maximum_count) {
            // The tag is opened just to give the error message a readable name.
            int32_t tag_index = tag_file_open(definitions->group, subgroup);
            error_message(_error_array_full, __FILE__, __LINE__, "there are no more free %s definitions for '%s'.",
                definitions->name, tag_name_or_unknown(tag_index));
            return NONE;
        }
        index = definitions->count++;
    }
    memcpy(slot_address(definitions, index), definition, size_t(definitions->size));
    definitions->subgroup_tags[index] = subgroup;
    // The record is in its stored state at this point; cleared flags tell
    // try_definition_tag_to_index that conversion and postprocessing are still to come.
    definitions->flags[index] = 0;
    return index;
}

// The index the placement `order` from now will receive (0 is the next one): new records fill holes from the lowest
// up while holes are counted, then append.
int16_t predicted_definition_index(const definition_globals *definitions, int16_t order)
{
    // Example: count is 5 with counted holes at 1 and 3. Order 0 gives 1 and order 1 gives 3;
    // order 2 passes both holes, drops to 0 and gives 5, the first appended slot.
    int32_t holes_left = definitions->hole_count;
    for (int16_t i = 0; i < definitions->count && holes_left > 0; ++i) {
        if (definitions->subgroup_tags[i] != tag(NONE)) continue;
        if (order == 0) return i;
        order -= 1;
        holes_left -= 1;
    }
    // order has been lowered by one for each hole passed, so what is left is the number of records
    // that will be appended before this one.
    return int16_t(definitions->count + order);
}

// Depth counts from the top: with A, B and C pushed in that order, C has depth 0 and A has depth
// 2. That is also the order in which they will be placed, since the innermost load finishes first.
int16_t stack_depth_of(const definition_globals *definitions, tag subgroup)
{
    for (int16_t depth = 0; depth < definitions->stack_size; ++depth) {
        if (definitions->stack[definitions->stack_size - 1 - depth] == subgroup) return depth;
    }
    return NONE;
}

// Reads one tag, converts its byte order and places the record, without version conversion or
// postprocessing, which try_definition_tag_to_index does. A slot of NONE lets new_definition
// choose the place. Returns NONE if the tag is absent, cannot be read or finds no room.
int16_t load_definition_from_tag(definition_globals *definitions, tag subgroup, boolean error_if_not_found,
    int16_t slot, boolean read_ahead)
{
    int32_t tag_index = tag_file_open(definitions->group, subgroup);
    if (tag_index == NONE) {
        // A caller that merely probes for a tag passes false and gets NONE without an error
        // message.
        if (error_if_not_found) {
            error_message(_error_file_system_open, __FILE__, __LINE__, "couldn't read header for %s definition '%s'.",
                definitions->name, tag_to_string(subgroup));
        }
        return NONE;
    }
    // A record that refers back to one still being read gets the index it will receive: the top of the stack is
    // placed first, and holes are filled before the table grows.
    int16_t depth = stack_depth_of(definitions, subgroup);
    if (depth != NONE) return predicted_definition_index(definitions, depth);
    // Bounds the depth of tags that refer to further tags of the same kind and keeps the push
    // below inside the stack array.
    if (definitions->stack_size >= MAXIMUM_DEFINITION_STACK_SIZE) {
        error_message(_error_array_full, __FILE__, __LINE__, "%s definition stack overflow, couldn't load '%s'",
            definitions->name, tag_name_or_unknown(tag_index));
        return NONE;
    }
    // Pushed before reading starts, so that a reference back to this tag is recognised. There is
    // no return between here and the matching pop, which keeps the stack balanced on failure too.
    definitions->stack[definitions->stack_size++] = subgroup;

    int16_t index = NONE;
    // The tag is read into a separate buffer, so a failed read leaves nothing half filled in the
    // table.
    byte *record = static_cast<byte *>(calloc(size_t(definitions->size > 0 ? definitions->size : 1), 1));
    if (!record) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for new %s definition '%s'.", definitions->size, definitions->name,
            tag_name_or_unknown(tag_index));
    } else {
        // A tag shorter than its record is a failed read, never a read past the tag's end.
        int32_t size = definitions->size;
        // The size is tested first, so a short tag is not read at all. A kind with records of 0
        // bytes counts as read without touching the tag.
        bool read = tag_file_get_header_data_size(tag_index) >= size
            && (size == 0
                || (read_ahead ? tag_file_read_ahead(tag_index, 0, size, record)
                               : tag_file_read(tag_index, 0, size, record)));
        if (!read) {
            error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read %s definition for '%s' (%s).",
                definitions->name, tag_name_or_unknown(tag_index), tag_to_string(subgroup));
        } else {
            if (vassert_true(definitions->byte_swapping_data, "%s definition has no byte swapping data, genius.",
                    definitions->name)) {
                byte_swap_data(definitions->name, record, definitions->size, 1, definitions->byte_swapping_data);
            }
            if (slot != NONE) {
                // Writing back to the given index lets a reloaded record be found by the indices
                // already held elsewhere.
                memcpy(slot_address(definitions, slot), record, size_t(definitions->size));
                definitions->subgroup_tags[slot] = subgroup;
                definitions->flags[slot] = 0;
                index = slot;
            } else {
                index = new_definition(definitions, subgroup, record);
            }
        }
        // new_definition and the copy above both duplicate the bytes, so the buffer is finished
        // with either way.
        free(record);
    }
    definitions->stack_size -= 1;
    return index;
}

// Turns a subgroup into the index of a record that is ready for use, loading it if needed. With
// reload the tag is read again into the index it had. NONE means that the record is missing, too
// new, not convertible or failed its postprocess.
int16_t try_definition_tag_to_index(definition_globals *definitions, tag subgroup, boolean error_if_not_found,
    boolean reload)
{
    // NONE is the mark of a hole, so searching for it would find an empty slot and return it as a
    // record.
    if (subgroup == tag(NONE)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__,
            "tried to read non-existant (i.e., NONE) %s definition", definitions->name);
        return NONE;
    }
    if (!definitions_ready(definitions)) return NONE;
    // Still being read further out: its future slot, which the outer load finishes.
    int16_t depth = stack_depth_of(definitions, subgroup);
    // The index returned here may not hold its record yet, so the caller can store it but must not
    // read through it until the outer load is done.
    if (depth != NONE && tag_file_exists(definitions->group, subgroup))
        return predicted_definition_index(definitions, depth);

    // A record already in the table is reused, so many references to one tag share one index and
    // one copy.
    int16_t index = subgroup_tag_to_definition_index(definitions, subgroup);
    if (index == NONE) {
        index = load_definition_from_tag(definitions, subgroup, error_if_not_found, NONE, false);
    } else if (reload) {
        make_hole(definitions, index);
        index = load_definition_from_tag(definitions, subgroup, error_if_not_found, index, false);
    }
    if (index == NONE) return NONE;

    // A record that failed carries both flags, so this test has to come before the next one, which
    // would return its index as good. The failed postprocess is not run again.
    if (definitions->flags[index] & _definition_postprocess_failed_flag) return NONE;
    if (definitions->flags[index] & _definition_postprocessed_flag) return index;

    // Opened again for its version number and for the convert and postprocess procedures, since a
    // record found in the table arrives here without an open tag.
    int32_t tag_index = tag_file_open(definitions->group, subgroup);
    if (!vesk_assert_true(tag_index != NONE)) return NONE;
    int32_t version = tag_file_get_header_version(tag_index);
    void *record = slot_address(definitions, index);
    // A newer layout cannot be interpreted, so the record is refused. No flag is set, and a later
    // request will come back to this test.
    if (version > definitions->current_version) {
        error_message(_error_data_version, __FILE__, __LINE__, "%s definition for '%s' is too new (#%d>#%d).",
            definitions->name, tag_name_or_unknown(tag_index), version, definitions->current_version);
        return NONE;
    }
    // For a current version of 3, a stored 1 or 2 goes through convert, while 3 skips the whole
    // block.
    if (version < definitions->current_version) {
        void *stored = malloc(size_t(definitions->size > 0 ? definitions->size : 1));
        if (!stored) {
            error_message(_error_out_of_memory, __FILE__, __LINE__,
                "couldn't allocate #%d bytes to convert '%s' definition '%s'.", definitions->size, definitions->name,
                tag_name_or_unknown(tag_index));
            return NONE;
        }
        // convert reads the old layout from this copy and writes the new one into the slot;
        // working in place, it could overwrite old fields before reading them.
        memcpy(stored, record, size_t(definitions->size));
        // A kind without a convert procedure refuses every older version, because the test stops
        // at the null pointer.
        bool converted = definitions->convert && definitions->convert(definitions, tag_index, version, stored, record);
        free(stored);
        if (!converted) {
            error_message(_error_data_version, __FILE__, __LINE__, "%s definition for '%s' is too old (#%d<#%d).",
                definitions->name, tag_name_or_unknown(tag_index), version, definitions->current_version);
            return NONE;
        }
    }
    // Marked first, so that a record referring back to itself resolves to this index instead of recursing.
    definitions->flags[index] |= _definition_postprocessed_flag;
    if (definitions->postprocess && !definitions->postprocess(definitions, index, tag_index, record)) {
        error_message(_error_unknown, __FILE__, __LINE__, "%s definition postprocess failed on '%s'.",
            definitions->name, tag_name_or_unknown(tag_index));
        // The record stays in the table under its subgroup, so the next request finds it there and
        // stops at the flag instead of loading the tag again.
        definitions->flags[index] |= _definition_postprocess_failed_flag;
        return NONE;
    }
    return index;
}

// NONE stands for both a bad index and a hole. An orphaned record returns ORPHANED_DEFINITION_TAG,
// not the subgroup it was loaded from.
tag get_definition_subgroup(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index)) return tag(NONE);
    return definitions->subgroup_tags[index];
}

// Null for a bad index or a hole; an orphaned record is still returned. The flags are not looked
// at, so a record that failed its postprocess can be reached by index.
void *try_and_get_definition(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index) || definitions->subgroup_tags[index] == tag(NONE)) return nullptr;
    return slot_address(definitions, index);
}

// Opens the tag the record came from by its stored subgroup, so NONE can also mean that the tag is
// no longer found.
int32_t get_definition_tag_header(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index) || definitions->subgroup_tags[index] == tag(NONE)) return NONE;
    return tag_file_open(definitions->group, definitions->subgroup_tags[index]);
}

const char *get_definition_name(definition_globals *definitions, int16_t index)
{
    return tag_name_or_unknown(get_definition_tag_header(definitions, index));
}

const void *get_default_definition(definition_globals *definitions)
{
    return definitions->default_initializer;
}

void clear_definition(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index)) return;
    // The slot becomes a hole even at the end of the table, so count does not change;
    // delete_definition differs in that.
    make_hole(definitions, index);
}

bool delete_definition(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index)) return false;
    // With count 5, deleting index 4 lowers count to 4, while deleting index 2 leaves count at 5
    // and a hole at 2. The indices of the remaining records do not move.
    if (index == definitions->count - 1) {
        definitions->count -= 1;
    } else {
        make_hole(definitions, index);
    }
    return true;
}

void orphan_definition(definition_globals *definitions, int16_t index)
{
    if (!index_in_range(definitions, index)) return;
    // The record keeps its slot, so whoever holds the index can go on using it. A search for the
    // old subgroup no longer finds it, and the next request loads a fresh copy elsewhere. The slot
    // is not a hole, so no new record takes it.
    definitions->subgroup_tags[index] = ORPHANED_DEFINITION_TAG;
}

namespace {

// One loaded tag together with where it lies on disk; the position serves for sorting and the text
// report, while group and subgroup go into the preload tag.
struct preload_entry {
    tag group;
    tag subgroup;
    int16_t foundation_tag_file_index;
    int32_t offset;
    int32_t tag_index;
};

int compare_preload_entries(const void *a, const void *b)
{
    const preload_entry *first = static_cast<const preload_entry *>(a);
    const preload_entry *second = static_cast<const preload_entry *>(b);
    // Orders by file and then by offset within the file, so the preload list follows the tags'
    // order on disk. Comparing rather than subtracting avoids overflow with offsets far apart.
    if (first->foundation_tag_file_index != second->foundation_tag_file_index) {
        return first->foundation_tag_file_index < second->foundation_tag_file_index ? -1 : 1;
    }
    if (first->offset != second->offset) return first->offset < second->offset ? -1 : 1;
    return 0;
}

bool mesh_is_loaded()
{
    definition_globals *mesh = find_definition_globals(MESH_GROUP_TAG);
    // The test for more than 0 also turns away a closed kind.
    return mesh && mesh->definitions && mesh->count > 0;
}

void write_dependencies_text(tag mesh_tag, const preload_entry *entries, int32_t count)
{
    int32_t mesh_index = tag_file_open(MESH_GROUP_TAG, mesh_tag);
    const char *map_name = tag_name_or_unknown(mesh_index);
    char file_name[256];
    slprintf(file_name, sizeof(file_name), "%s dependencies.txt", map_name);
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_set_name(&file, file_name);
    // An existing report is deleted first, so no lines of a longer old one remain behind the new
    // text.
    if (file_exists(&file)) file_delete(&file);
    if (!file_create(&file) || !file_open(&file, _permission_write_flag)) return;
    char line[512];
    slprintf(line, sizeof(line), "%s, Count= %d\r", map_name, count);
    // written carries the result of the last write into the loop condition, so the first failure
    // ends the list but the file is still closed.
    bool written = file_write(&file, int32_t(strlen(line)), line);
    for (int32_t i = 0; written && i < count; ++i) {
        char group_name[8];
        // Copied so that the text does not depend on the further tag_to_string call in the same
        // slprintf.
        strlcpy(group_name, tag_to_string(entries[i].group), sizeof(group_name));
        const char *group_text = tag_group_get_name(entries[i].group);
        slprintf(line, sizeof(line), "[%d, %d] %s, %s ~ %s \n", entries[i].foundation_tag_file_index, entries[i].offset,
            group_text ? group_text : group_name, tag_to_string(entries[i].subgroup),
            tag_name_or_unknown(entries[i].tag_index));
        written = file_write(&file, int32_t(strlen(line)), line);
    }
    file_close(&file);
}

} // namespace

// Gathers the tags behind the records of all registered kinds, sorts them by place on disk and
// writes their group and subgroup pairs into the map's preload tag. It has to run while the map's
// definitions are loaded, and it does nothing without a mesh.
void report_dependencies_for_new_map(tag mesh_tag)
{
    if (!mesh_is_loaded()) return;

    // Room for the largest permitted number of tags is taken at once, since the total is known
    // only after the walk.
    int32_t entry_bytes = MAXIMUM_PRELOADED_TAGS_PER_MAP * int32_t(sizeof(preload_entry));
    preload_entry *entries = static_cast<preload_entry *>(malloc(size_t(entry_bytes)));
    if (!entries) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for preloading data to save", entry_bytes);
        return;
    }
    int32_t count = 0;
    bool overflow = false;
    for (int16_t k = 0; k < definitions_globals.cached_globals_count && !overflow; ++k) {
        definition_globals *definitions = definitions_globals.cached_globals[k];
        // A closed kind has count NONE and contributes nothing.
        for (int16_t i = 0; definitions->count != NONE && i < definitions->count; ++i) {
            int32_t tag_index = tag_file_open(definitions->group, definitions->subgroup_tags[i]);
            // Drops slots whose subgroup has no tag to open, such as records that were made in
            // memory.
            if (tag_index == NONE) continue;
            if (count >= MAXIMUM_PRELOADED_TAGS_PER_MAP) {
                vhalt("Exceeded MAXIMUM_PRELOADED_TAGS_PER_MAP!");
                // break leaves just the inner loop; overflow stops the outer one too. The entries
                // gathered so far are still sorted and written if vhalt returns.
                overflow = true;
                break;
            }
            entries[count].group = definitions->group;
            entries[count].subgroup = definitions->subgroup_tags[i];
            entries[count].foundation_tag_file_index = int16_t(
                tag_file_get_tag_file_foundation_tag_file_index(tag_index));
            entries[count].offset = tag_file_get_file_offset(tag_index);
            entries[count].tag_index = tag_index;
            count += 1;
        }
    }
    // Sorted before the pairs are copied out, because the pairs no longer carry the position.
    qsort_private(entries, size_t(count), sizeof(preload_entry), compare_preload_entries);

    int32_t pair_bytes = count * int32_t(sizeof(preload_data));
    // An empty list still gets a one-byte buffer, so null here always means a lack of memory.
    preload_data *pairs = static_cast<preload_data *>(malloc(size_t(pair_bytes > 0 ? pair_bytes : 1)));
    if (!pairs) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for preloading data to save", pair_bytes);
        free(entries);
        return;
    }
    for (int32_t i = 0; i < count; ++i) pairs[i] = {entries[i].group, entries[i].subgroup};

    const char *map_text = tag_to_string(mesh_tag);
    char map_name[8];
    strlcpy(map_name, map_text, sizeof(map_name));
    int32_t preload_tag = tag_file_new(PRELOAD_GROUP_TAG, map_name, 1);
    stored_preload_definition header = {};
    header.preload_data_count = count;
    // The pairs follow the header directly, and the second write below must use this same offset.
    header.preload_data_offset = STORED_PRELOAD_DEFINITION_SIZE;
    header.preload_data_size = pair_bytes;
    // The header goes first, and its write is skipped if the tag could not be made. With no
    // entries the header alone is written, with a count of 0.
    if (preload_tag == NONE
        || !tag_file_write_byte_swapped(&preload_tag, 0, STORED_PRELOAD_DEFINITION_SIZE, 1, &header,
            stored_preload_definition_byte_swapping_data)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write header for preload data for map %s",
            map_name);
    } else if (count > 0
        && !tag_file_write_byte_swapped(&preload_tag, STORED_PRELOAD_DEFINITION_SIZE, int32_t(sizeof(preload_data)),
            count, pairs, preload_data_byte_swapping_data)) {
        error_message(_error_file_system_write, __FILE__, __LINE__, "couldn't write preload data for map %s", map_name);
    } else {
        // Local tags take the subgroup their name gives; one the map's own tag text doesn't give is not found again.
        vwarn(tag_file_get_header_subgroup(preload_tag) == mesh_tag, "preload tag for map %s has subgroup '%s'",
            map_name, tag_to_string(tag_file_get_header_subgroup(preload_tag)));
        // The text list is an extra, written when its key is held and after the preload tag has
        // been written in full.
        if (dependency_text_key_down()) write_dependencies_text(mesh_tag, entries, count);
        // Gets both the map's tag and the subgroup the preload tag really received, since the two
        // can differ.
        report_preloaded_bitmaps(mesh_tag, tag_file_get_header_subgroup(preload_tag));
    }
    free(pairs);
    free(entries);
}

// The report is made on demand: without the key held, loading a map leaves its preload tag as it
// is.
void report_dependencies_if_requested(tag mesh_tag)
{
    if (dependency_report_key_down()) report_dependencies_for_new_map(mesh_tag);
}

} // namespace vesk
