// entry_points.cpp: the entry point cache, its de-duplication and display names, the local entry points, and the
// plugins a game of a chosen map needs in their load order.

#include "foundation/entry_points.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <array>

#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

static constexpr int16_t MAXIMUM_DEPENDENCY_PLUGINS = 1024;
static constexpr int16_t MAXIMUM_MISSING_PLUGIN_NAMES = 16;
// Room for a full set of local maps plus as many others as the cache can hold, since both kinds
// are gathered into one batch in entry_points_open.
static constexpr int32_t MAXIMUM_BATCH_ENTRY_POINTS = MAXIMUM_SIMULTANEOUS_ENTRY_POINTS
    + MAXIMUM_NUMBER_OF_LOCAL_ENTRY_POINTS;

// Map packs by other authors that need a tag set plugin without saying so in their files.
struct known_map_pack {
    // Compared with the whole plugin name by strcmp, so case and spacing count.
    const char *name;
    // Copied over the plugin's url, where the load order code looks for the name of the plugin it
    // relies on.
    const char *tag_set_name;
};
static constexpr std::array<known_map_pack, 0> known_map_packs = {};

// Plugins whose presence switches to the special load order; a prefix length of 0 matches the whole name.
struct order_name {
    const char *name;
    size_t prefix_length;
};
static constexpr std::array<order_name, 0> special_order_map_packs = {};
static constexpr char special_order_tag_set[] = ""; // none

// The cache holds pointers, not copies: each points into the local records or into the entry
// points of a cached monolithic file. Those arrays must stay in place while the cache is in use,
// and a change made through the cache changes the source record too.
struct entry_point_cache_data {
    // Keeps its value between calls of entry_points_open that pass NONE.
    boolean local_folder_disabled;
    int32_t count;
    // Records below this index come from local tags, foundation files and active plugins; those
    // from here up to count belong to inactive plugins.
    int32_t active_count;
    full_entry_point *data[MAXIMUM_SIMULTANEOUS_ENTRY_POINTS];
    // Indexed by plugin index; keeps a plugin listed twice from being added twice, and tells the
    // second pass which plugins are left.
    byte plugin_active[MAXIMUM_PLUGIN_INDEXES];
};

// The cache points straight into data, so after the local tags are read again entry_points_open
// has to run again to match the new count and contents.
struct local_entry_point_data {
    int16_t count;
    full_entry_point data[MAXIMUM_NUMBER_OF_LOCAL_ENTRY_POINTS];
};

static entry_point_cache_data entry_points;
static local_entry_point_data local_entry_points;
// Scratch space refilled from the start for each batch; only the first batch_count pointers mean
// anything.
static full_entry_point *entry_point_batch[MAXIMUM_BATCH_ENTRY_POINTS];

/* ---------- records from registered tags */

// The map's name from its description list: the first line, at most 63 bytes; line breaks before any text stay.
static bool read_map_description(tag string_list_tag, char *printed_name)
{
    int32_t tag_index = tag_file_open(STRING_LIST_GROUP_TAG, string_list_tag);
    int32_t size = tag_index == NONE ? NONE : tag_file_get_header_data_size(tag_index);
    if (size < 0) return false;
    size = std::min<int32_t>(size, ENTRY_POINT_NAME_LENGTH);
    // Zero-filled and one byte longer than the most that is read, so the text is terminated even
    // when the tag fills the whole length.
    char text[ENTRY_POINT_NAME_LENGTH + 1] = {};
    if (!tag_file_read(tag_index, 0, size, text)) return false;
    bool seen_text = false;
    for (int32_t i = 0; i < size && text[i]; ++i) {
        bool line_break = text[i] == '\n' || text[i] == '\r';
        // With "\nRiver\nby night" the first break is kept because no text has been seen, and the
        // second one ends the string, giving "\nRiver".
        if (line_break && seen_text) {
            text[i] = 0;
            break;
        }
        seen_text |= !line_break;
    }
    strlcpy(printed_name, text, ENTRY_POINT_NAME_LENGTH + 1);
    return true;
}

// Fills a record from a mesh tag's file info and header. Both checks come before the first write,
// so on false the caller's record is untouched and can be reused for the next tag.
bool get_full_entry_point_for_tag(int32_t tag_index, full_entry_point *record)
{
    tag_file_info info;
    mesh_header mesh;
    if (!tag_file_info_get(tag_index, &info) || info.group_tag != MESH_GROUP_TAG
        || !read_mesh_header(info.subgroup_tag, &mesh)) {
        return false;
    }
    memset(record, 0, sizeof(*record));
    record->mesh_flags = mesh.flags;
    record->subgroup_tag = info.subgroup_tag;
    strlcpy(record->name, info.name, sizeof(record->name));
    // A map whose description can't be read is shown under its tag name, so a failed read does not
    // drop the map.
    if (!read_map_description(mesh.map_description_string_list_tag, record->printed_name)) {
        strlcpy(record->printed_name, info.name, sizeof(record->printed_name));
    }
    strlcpy(record->dependency_name, mesh.plugin_name, sizeof(record->dependency_name));
    // The level is the number at the start of the tag name: "07 river" gives 7. A name that starts
    // with no number gives 0, which is why add_entry_points also checks the subgroup tag before it
    // treats level 0 as special.
    record->level = int16_t(atoi(record->name));
    // Stays NONE until add_entry_points assigns the owner.
    record->plugin_index = NONE;
    return true;
}

// Records are packed: a tag that is not a readable mesh leaves the count as it was, so the next
// tag writes to the same slot. Stops quietly once maximum records are filled.
void build_full_entry_points_for_tag_indexes(const int32_t *tag_indexes, int32_t count, full_entry_point *records,
    int32_t *record_count, int32_t maximum)
{
    *record_count = 0;
    for (int32_t i = 0; i < count && *record_count < maximum; ++i) {
        if (get_full_entry_point_for_tag(tag_indexes[i], &records[*record_count])) ++*record_count;
    }
}

// Has to run before entry_points_open for local maps to be listed, as that function only gathers
// what is stored here. Each call overwrites the earlier records from the first slot.
void cache_entry_points_from_local_tags()
{
    static int32_t tag_indexes[MAXIMUM_SIMULTANEOUS_TAG_HEADERS];
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.type = _tag_file_type_local;
    int32_t count = tag_file_enumerate(&filter, tag_indexes, MAXIMUM_SIMULTANEOUS_TAG_HEADERS);
    int32_t record_count;
    build_full_entry_points_for_tag_indexes(tag_indexes, count, local_entry_points.data, &record_count,
        MAXIMUM_NUMBER_OF_LOCAL_ENTRY_POINTS);
    local_entry_points.count = int16_t(record_count);
}

/* ---------- the cache */

static uint16_t plugin_flags(const plugin_datum *plugin)
{
    uint16_t flags = uint16_t(plugin->version);
    return flags == PLUGIN_NO_FLAGS ? 0 : flags;
}

// The load order code uses this to tell map packs from tag sets: a plugin with neither solo nor
// multiplayer entry points counts as a tag set.
static bool plugin_offers_maps(const plugin_datum *plugin)
{
    return plugin->solo_entrypoints != 0 || plugin->multi_entrypoints != 0;
}

static void mark_known_map_pack(plugin_datum *plugin)
{
    for (const known_map_pack &pack : known_map_packs) {
        if (strcmp(plugin->name, pack.name) != 0) continue;
        // The marker is cleared before the new bit is added, or its own bits would then be taken
        // for flags.
        uint16_t flags = uint16_t(plugin->version) == PLUGIN_NO_FLAGS ? 0 : uint16_t(plugin->version);
        plugin->version = int16_t(flags | _plugin_relies_on_another_plugin_flag);
        strlcpy(plugin->url, pack.tag_set_name, sizeof(plugin->url));
    }
}

static bool hidden_within_batch(int32_t position, int32_t batch_count)
{
    const full_entry_point *record = entry_point_batch[position];
    for (int32_t i = 0; i < batch_count; ++i) {
        const full_entry_point *other = entry_point_batch[i];
        if (i == position || other->priority < record->priority) continue;
        if (!strcmp(other->name, record->name) || !strcmp(other->printed_name, record->printed_name)) return true;
    }
    return false;
}

// Records of one batch hide each other by name; records of different batches never do.
static void add_entry_points(int32_t batch_count, int16_t plugin_index)
{
    entry_point_cache_data *cache = &entry_points;
    if (plugin_datum *plugin = get_plugin_data(plugin_index)) mark_known_map_pack(plugin);

    for (int32_t i = 0; i < batch_count; ++i) {
        full_entry_point *record = entry_point_batch[i];
        if (cache->count >= MAXIMUM_SIMULTANEOUS_ENTRY_POINTS) {
            // The loop goes on after a full cache so that each map left out is logged by name.
            log_message(__FILE__, __LINE__, "Warning: Mesh limit of %d exceeded... Mesh \"%s\" -NOT LOADED-",
                int(MAXIMUM_SIMULTANEOUS_ENTRY_POINTS), record->printed_name);
            continue;
        }
        if (hidden_within_batch(i, batch_count)) continue;
        // These changes reach the source record and outlast the cache. Reopening does no harm:
        // setting the flags again changes nothing, and a level already moved from 301 to 300 no
        // longer matches but still has its flag.
        if (record->level == 0 && record->subgroup_tag == make_tag("mt00")) {
            record->mesh_flags |= _mesh_is_training_map_flag | _mesh_is_complete_flag;
        } else if (record->level == 301 && record->subgroup_tag == make_tag("mt03")) {
            record->mesh_flags |= _mesh_is_training_map_flag;
            record->level = 300;
        }
        record->plugin_index = plugin_index;
        cache->data[cache->count++] = record;
    }
}

// Appends a file's records to the batch being gathered, each with the batch's priority.
static void gather_entry_points(full_entry_point *records, int32_t count, int16_t priority, int32_t *batch_count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Set before the room check and on the source record, so a record reused in a later batch
        // never carries an old priority.
        records[i].priority = priority;
        if (*batch_count < MAXIMUM_BATCH_ENTRY_POINTS) {
            entry_point_batch[(*batch_count)++] = &records[i];
        } else {
            log_message(__FILE__, __LINE__, "Warning: Mesh limit of %d exceeded... Mesh \"%s\" -NOT LOADED-",
                int(MAXIMUM_SIMULTANEOUS_ENTRY_POINTS), records[i].printed_name);
        }
    }
}

// Each plugin is a batch of its own, so a map with the same name in two plugins is listed for
// both. A plugin without a cached monolithic file adds nothing.
static void add_plugin_entry_points(int16_t plugin_index)
{
    cached_monolithic_file *mono = get_plugin_cached_monolithic_file(plugin_index);
    if (!mono) return;
    int32_t batch_count = 0;
    gather_entry_points(cached_monolithic_file_entry_points(mono), mono->header.entry_point_count, 0, &batch_count);
    add_entry_points(batch_count, plugin_index);
}

// Rebuilds the cache in a fixed order: local and foundation maps as one batch, then active plugins
// in the order given, then the rest. Lookups take the first match, so this order decides which
// copy of a map wins.
void entry_points_open(int32_t local_folder_disabled, int16_t *active_plugin_indexes, int32_t active_count)
{
    entry_point_cache_data *cache = &entry_points;
    for (int32_t i = 0; i < active_count;) {
        if (active_plugin_indexes[i] == NONE) {
            // The last entry fills the hole and i stays put, so the moved entry is checked as
            // well. {NONE, 5, 7} becomes {7, 5}: the caller's array is changed and its order may
            // shift, while the shorter count stays in here.
            active_plugin_indexes[i] = active_plugin_indexes[--active_count];
        } else {
            ++i;
        }
    }

    cache->count = 0;
    cache->active_count = 0;
    memset(cache->plugin_active, 0, sizeof(cache->plugin_active));
    // NONE means keep the present setting; any other value is reduced to true or false.
    if (local_folder_disabled != NONE) cache->local_folder_disabled = local_folder_disabled ? true : false;

    int32_t batch_count = 0;
    if (!cache->local_folder_disabled) {
        gather_entry_points(local_entry_points.data, local_entry_points.count, LOCAL_ENTRY_POINT_PRIORITY,
            &batch_count);
    }
    for (int16_t index = 0; index < NUMBER_OF_FOUNDATION_TAG_FILES; ++index) {
        cached_monolithic_file *mono = get_cached_foundation_file(index);
        if (mono)
            gather_entry_points(cached_monolithic_file_entry_points(mono), mono->header.entry_point_count, 0,
                &batch_count);
    }
    // Local and foundation maps have no owning plugin, so lookups report NONE for them.
    add_entry_points(batch_count, NONE);

    for (int32_t i = 0; i < active_count; ++i) {
        int16_t plugin_index = active_plugin_indexes[i];
        // The range check must come first, as it guards the index into plugin_active.
        if (plugin_index < 0 || plugin_index >= MAXIMUM_PLUGIN_INDEXES || cache->plugin_active[plugin_index]) continue;
        cache->plugin_active[plugin_index] = true;
        add_plugin_entry_points(plugin_index);
    }
    // Taken between the two passes; moving it would change which maps count as active.
    cache->active_count = cache->count;

    for (int16_t plugin_index = 0; plugin_index < tag_file_get_plugin_count(); ++plugin_index) {
        if (!cache->plugin_active[plugin_index]) add_plugin_entry_points(plugin_index);
    }
}

// Each output may be null if not wanted. The list is the cache's own table, so its contents change
// at the next entry_points_open.
void get_cached_entry_points(full_entry_point *const **list, int32_t *active_count, int32_t *total_count)
{
    if (list) *list = entry_points.data;
    if (active_count) *active_count = entry_points.active_count;
    if (total_count) *total_count = entry_points.count;
}

// NONE has two meanings here: no active record has this tag, or the first one that does is a local
// or foundation map.
int16_t get_active_plugin_index_for_entry_point(tag mesh_tag)
{
    for (int32_t i = 0; i < entry_points.active_count; ++i) {
        if (entry_points.data[i]->subgroup_tag == mesh_tag) return entry_points.data[i]->plugin_index;
    }
    return NONE;
}

// Searches inactive plugins too and gives one index per matching record, in cache order. NONE can
// appear among the results for local or foundation maps.
void get_plugin_indexes_for_mesh_subgroup(tag mesh_tag, int16_t *plugin_indexes, int32_t *count, int32_t maximum)
{
    *count = 0;
    for (int32_t i = 0; i < entry_points.count && *count < maximum; ++i) {
        if (entry_points.data[i]->subgroup_tag == mesh_tag)
            plugin_indexes[(*count)++] = entry_points.data[i]->plugin_index;
    }
}

// The result tells whether a record was found, even if text is null. When none was, a usable
// buffer gets an empty string, so the caller never shows old contents.
static bool give_display_name(const full_entry_point *record, char *text, int32_t length)
{
    if (text && length > 0) strlcpy(text, record ? record->printed_name : "", size_t(length));
    return record != nullptr;
}

bool get_mesh_display_name(tag mesh_tag, char *text, int32_t length)
{
    const full_entry_point *found = nullptr;
    // Covers the whole cache, but active records come first, so an active copy's name is preferred
    // to an inactive one's.
    for (int32_t i = 0; i < entry_points.count && !found; ++i) {
        if (entry_points.data[i]->subgroup_tag == mesh_tag) found = entry_points.data[i];
    }
    return give_display_name(found, text, length);
}

bool get_mesh_display_name_in_plugin_list(tag mesh_tag, char *text, int32_t length, const void *encoded_plugin_list)
{
    int16_t plugin_indexes[MAXIMUM_ENCODED_PLUGINS];
    // The installed plugins of the list, in its order; those not installed and pseudo plugins drop out.
    int16_t plugin_count = 0;
    if (encoded_plugin_list) {
        tag_file_plugins_decode(plugin_indexes, &plugin_count, static_cast<const byte *>(encoded_plugin_list), nullptr);
    }
    const full_entry_point *found = nullptr;
    for (int32_t i = 0; i < entry_points.count && !found; ++i) {
        const full_entry_point *record = entry_points.data[i];
        if (record->subgroup_tag != mesh_tag) continue;
        // Local and foundation maps match whatever the list says. With no list plugin_count is 0,
        // and they are the only ones that can match.
        if (record->plugin_index == NONE
            || std::find(plugin_indexes, plugin_indexes + plugin_count, record->plugin_index)
                != plugin_indexes + plugin_count) {
            found = record;
        }
    }
    return give_display_name(found, text, length);
}

/* ---------- dependencies and load order */

struct dependency_entry {
    int16_t plugin_index;
    // From 1 to 5 once assigned; lower values are loaded earlier.
    int16_t priority;
};

struct dependency_list {
    dependency_entry entries[MAXIMUM_DEPENDENCY_PLUGINS];
    int16_t count;
    // Names that matched no installed plugin; even one makes the build ask the user or fail.
    char missing[MAXIMUM_MISSING_PLUGIN_NAMES][32];
    int16_t missing_count;

    bool contains(int16_t plugin_index) const
    {
        return std::any_of(entries, entries + count,
            [&](const dependency_entry &e) { return e.plugin_index == plugin_index; });
    }

    // A plugin already present keeps its first position, which matters because plugins of equal
    // priority load in list order. Beyond the limit it is dropped without notice.
    void append(int16_t plugin_index)
    {
        if (!contains(plugin_index) && count < MAXIMUM_DEPENDENCY_PLUGINS) entries[count++] = {plugin_index, 0};
    }

    // Only plugins of type _tag_file_type_plugin can match, and the first with exactly this name
    // is taken.
    void add_by_name(const char *name)
    {
        for (int16_t i = 0; i < tag_file_get_plugin_count(); ++i) {
            const plugin_datum *plugin = get_plugin_data(i);
            if (plugin && plugin->type == _tag_file_type_plugin && !strcmp(plugin->name, name)) {
                append(i);
                return;
            }
        }
        if (missing_count < MAXIMUM_MISSING_PLUGIN_NAMES) strlcpy(missing[missing_count++], name, sizeof(missing[0]));
    }
};

static bool is_special_order_map_pack(const char *name)
{
    return std::any_of(special_order_map_packs.begin(), special_order_map_packs.end(), [&](const order_name &order) {
        return order.prefix_length ? !strncmp(name, order.name, order.prefix_length) : !strcmp(name, order.name);
    });
}

// Whether the special order applies: the first plugin, in order, that asks for it before an enforced one.
static bool special_order_applies(const dependency_list *list, bool *enforced)
{
    *enforced = false;
    for (int16_t i = 0; i < list->count; ++i) {
        const plugin_datum *plugin = get_plugin_data(list->entries[i].plugin_index);
        if (!plugin) continue;
        uint16_t flags = plugin_flags(plugin);
        if (plugin_offers_maps(plugin)) {
            if ((flags & _plugin_load_order_reversed_flag) && !*enforced) return true;
            // Unlike the other two cases, this one holds even after an enforced plugin.
            if (is_special_order_map_pack(plugin->name)) return true;
        } else if (special_order_tag_set[0] && !strcmp(plugin->name, special_order_tag_set) && !*enforced) {
            return true;
        }
        // Set after the tests above, so a plugin's own enforced flag affects only the plugins
        // behind it. When the function returns true early, enforced covers only the plugins passed
        // before that point.
        if (flags & _plugin_load_order_enforced_flag) *enforced = true;
    }
    return false;
}

// Collects the needed plugins, gives each a priority from 1 to 5, then writes them out in that
// order. use_vkrv is read as well as written, so the caller must set it first. The output list is
// filled even when the result is false for a missing plugin.
bool tag_files_build_plugin_indices_for_entrypoint(int16_t *out_list, int16_t *out_count, int16_t out_maximum,
    const int16_t *in_list, int16_t in_count, int16_t, int16_t entry_point_plugin_index,
    const char *required_plugin_name, boolean *use_vkrv, int32_t gameplay_version, boolean interactive)
{
    // Shared by all calls, so the function must not run twice at once; resetting both counts is
    // enough to discard the previous contents.
    static dependency_list list;
    list.count = 0;
    list.missing_count = 0;
    *out_count = 0;

    const plugin_datum *entry_plugin = get_plugin_data(entry_point_plugin_index);
    if (entry_plugin) list.append(entry_point_plugin_index);
    if (required_plugin_name && required_plugin_name[0]) {
        if (is_krv_plugin_name(required_plugin_name)) {
            *use_vkrv = true;
        } else {
            list.add_by_name(required_plugin_name);
        }
    }
    // For a plugin with this flag the url field holds the name of another plugin, not an address.
    if (entry_plugin && (plugin_flags(entry_plugin) & _plugin_relies_on_another_plugin_flag)) {
        char relied_on[sizeof(entry_plugin->url)];
        strlcpy(relied_on, entry_plugin->url, sizeof(relied_on));
        if (is_krv_plugin_name(relied_on)) {
            *use_vkrv = true;
        } else {
            list.add_by_name(relied_on);
        }
    }
    int16_t krv_plugin_index = get_special_plugin_index(_krv_plugin);
    if (*use_vkrv && get_plugin_data(krv_plugin_index)) list.append(krv_plugin_index);
    for (int16_t i = 0; i < in_count; ++i) {
        const plugin_datum *plugin = get_plugin_data(in_list[i]);
        // Only tag sets are taken from the caller's list; a map pack gets in as the entry point's
        // own plugin or by name.
        if (plugin && !plugin_offers_maps(plugin)) list.append(in_list[i]);
    }

    bool enforced;
    // Needs the complete list, because the answer depends on the order in which the plugins were
    // appended.
    bool special_order = special_order_applies(&list, &enforced);
    // The middle value leaves room on both sides: tag sets at 2 load before the map's plugin and
    // those at 4 after it.
    int16_t own_priority = 3;
    if (entry_plugin && plugin_offers_maps(entry_plugin)) {
        uint16_t flags = plugin_flags(entry_plugin);
        if (flags & _plugin_load_order_reversed_flag) {
            own_priority = 1;
        } else if (flags & _plugin_load_order_enforced_flag) {
            own_priority = 5;
        }
    }
    for (int16_t i = 0; i < list.count; ++i) {
        dependency_entry *entry = &list.entries[i];
        const plugin_datum *plugin = get_plugin_data(entry->plugin_index);
        if (entry_plugin && entry->plugin_index == entry_point_plugin_index) {
            // For a plain map pack M with tag sets A (no flags) and B (reversed), M gets 3, A 2
            // and B 4, so the order is A, M, B. If M itself is reversed, the special order
            // applies: M gets 1, the others 4, and M loads first.
            entry->priority = enforced ? 3 : own_priority;
        } else if (special_order) {
            entry->priority = 4;
        } else if (enforced) {
            entry->priority = 2;
        } else {
            bool reversed_tag_set = plugin && !plugin_offers_maps(plugin)
                && (plugin_flags(plugin) & _plugin_load_order_reversed_flag);
            entry->priority = reversed_tag_set ? 4 : 2;
        }
    }

    // Skips plugins that aren't installed and those already written, so a plugin given earlier
    // keeps its earlier place. Once out_maximum is reached the rest are left out silently.
    auto give = [&](int16_t plugin_index) {
        if (*out_count >= out_maximum || !get_plugin_data(plugin_index)) return;
        if (std::find(out_list, out_list + *out_count, plugin_index) != out_list + *out_count) return;
        out_list[(*out_count)++] = plugin_index;
    };
    // Given before the priority passes, so the gameplay version's plugin comes first even if it is
    // also in the list.
    if (gameplay_version != NONE) {
        int16_t version_plugin = get_gameplay_version_plugin(gameplay_version);
        if (version_plugin != NONE) give(version_plugin);
    }
    // One pass per priority keeps plugins of equal priority in the order they were appended.
    for (int16_t priority = 1; priority <= 5; ++priority) {
        for (int16_t i = 0; i < list.count; ++i) {
            if (list.entries[i].priority == priority) give(list.entries[i].plugin_index);
        }
    }

    if (list.missing_count == 0) return true;
    // Without a user to ask, a missing plugin is a failure.
    if (!interactive) return false;
    char question[512];
    slprintf(question, sizeof(question),
        "Missing tagset plugin required: \"%s\". (With some old plugins, this message may appear even if everything is "
        "fine.) Continue anyways?",
        list.missing[0]);
    // The user's answer becomes the result; only the first missing name is shown, however many
    // were recorded.
    return metaserver_query_dialog(question, _called_from_local_dialog);
}

} // namespace vesk
