// plugins.cpp: the plugin registry with its special plugins and patch filtering, the encoded plugin list, and the
// required patch check.

#include "foundation/plugins.h"

#include <cstring>

#include "foundation/data.h"
#include "foundation/data_encoding.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_files_internal.h"
#include "foundation/tag_groups.h"
#include "foundation/upcalls.h"

namespace vesk {

// The checksums are those of the files the content writer makes (write_required_patch_files); a test holds the two
// together.
const required_patch_info required_patches[NUMBER_OF_REQUIRED_PATCHES] = {
    {"Vesk II Patch 2", 0x2ED79DC4u, _tag_file_type_patch},
    {"Vesk II Patch 3", 0x37CCAC85u, _tag_file_type_patch},
    {"Vesk II Patch 4", 0x788D3A42u, _tag_file_type_patch},
    {"Vesk II Patch 5", 0x61960B03u, _tag_file_type_patch},
    {"Vesk II Interface", 0x55E529A6u, _tag_file_type_patch},
    {KRV_PLUGIN_NAME, 0x030E46A9u, _tag_file_type_plugin},
};

// The encoder and the decoder both use these two definitions, so a change to either record alters
// both sides together.
static const byte_swap_definition encoded_plugin_header_definition = {"encoded_plugin_header",
    sizeof(encoded_plugin_header), encoded_plugin_header_codes, 0};
static const byte_swap_definition encoded_plugin_data_definition = {"encoded_plugin_data", sizeof(encoded_plugin_data),
    encoded_plugin_data_codes, 0};


// The registry of plugins and the indexes of those with a special role. build_plugin_data refills
// both from the known files, and the rest of the code refers to a plugin by its index, so an index
// kept from before a rebuild may name another plugin afterwards.
struct plugin_globals_data {
    // Null until initialize_plugin_data has run; the registry then counts as empty.
    data_array *plugin_data;
    // Each element is a registry index, or NONE when no plugin has that role.
    int16_t special_plugin_indexes[NUMBER_OF_SPECIAL_PLUGIN_INDEXES];
};

// The NONE values are spelled out because 0 is a valid index and would name the first plugin.
static plugin_globals_data plugin_globals = {nullptr, {NONE, NONE, NONE, NONE}};

// The array is created once. A later call clears the special indexes but leaves the registry's
// entries in place until build_plugin_data empties them.
bool initialize_plugin_data()
{
    for (int16_t &index : plugin_globals.special_plugin_indexes) index = NONE;
    if (!plugin_globals.plugin_data) {
        plugin_globals.plugin_data = data_new("tag file plugin", MAXIMUM_PLUGIN_INDEXES, sizeof(plugin_datum));
        if (!plugin_globals.plugin_data) return false;
        data_make_valid(plugin_globals.plugin_data);
    }
    return true;
}

/* ---------- the registry */

static int16_t plugin_count()
{
    return plugin_globals.plugin_data ? plugin_globals.plugin_data->count : 0;
}

// Returns a plain index, not a handle, and NONE when the registry is missing or takes no more
// entries.
int16_t plugin_datum_new()
{
    if (!plugin_globals.plugin_data) return NONE;
    int32_t handle = datum_new(plugin_globals.plugin_data);
    if (handle == NONE) return NONE;
    // The registry never has gaps: only the newest entry is ever removed alone.
    int16_t index = DATUM_HANDLE_TO_ABSOLUTE_INDEX(handle);
    // With no gaps, the newest entry sits at the end, and the indexes from 0 to plugin_count() - 1
    // can be walked without testing for holes.
    vesk_assert(index == plugin_globals.plugin_data->total_count - 1);
    plugin_datum *plugin = static_cast<plugin_datum *>(datum_get(plugin_globals.plugin_data, handle));
    plugin->cached_mono_index = NONE;
    return index;
}

// Turns an index back into an entry. Callers keep only the index, so the handle is rebuilt with 0
// as its other part. An index outside the registry gives null: with 3 plugins, 0 to 2 are looked
// up and 3 is not.
static plugin_datum *plugin_at(int16_t plugin_index)
{
    if (!plugin_globals.plugin_data || plugin_index < 0 || plugin_index >= plugin_count()) return nullptr;
    return static_cast<plugin_datum *>(
        datum_try_and_get(plugin_globals.plugin_data, BUILD_DATUM_HANDLE(plugin_index, 0)));
}

// Removing an entry from the middle would leave a gap and break the walk by index, hence the
// assertion.
static void delete_newest_plugin(int16_t plugin_index)
{
    vesk_assert(plugin_index == plugin_count() - 1);
    datum_delete(plugin_globals.plugin_data, BUILD_DATUM_HANDLE(plugin_index, 0));
}

// Registers a plugin that has no file behind it, which is why cached_mono_index is NONE.
// find_plugin still finds it, so an encoded list that names it does not count it as missing, while
// decode_plugin_list leaves it out of the indexes.
int16_t tag_file_add_pseudo_plugin(uint32_t checksum, const char *name, const char *url)
{
    int16_t plugin_index = plugin_datum_new();
    plugin_datum *plugin = plugin_at(plugin_index);
    if (!plugin) return NONE;
    plugin->version = NONE;
    plugin->cached_mono_index = NONE;
    plugin->type = byte(_tag_file_type_gameplay_version_plugin);
    plugin->hidden = true;
    plugin->checksum = checksum;
    strlcpy(plugin->name, name, sizeof(plugin->name));
    strlcpy(plugin->url, url, sizeof(plugin->url));
    return plugin_index;
}

// The file types that may enter the registry from the plugin folder; files of other types there
// are passed over.
static bool is_plugin_file_type(int16_t type)
{
    return type == _tag_file_type_plugin || type == _tag_file_type_patch || type == _tag_file_type_interface
        || type == _tag_file_type_add_on || type == _tag_file_type_metaserver;
}

static bool is_required_patch(const plugin_datum *plugin)
{
    // Name and checksum must both match a row of patch type, so a file with the right name and
    // other contents is not a required patch. The plugin row of the table is skipped.
    for (int16_t row = 0; row < NUMBER_OF_REQUIRED_PATCHES; ++row) {
        const required_patch_info *patch = &required_patches[row];
        if (patch->type == _tag_file_type_patch && patch->checksum == plugin->checksum
            && !strcmp(patch->file_name, plugin->name)) {
            return true;
        }
    }
    return false;
}

// A url that is a web address rather than the name of another plugin.
static bool url_is_address(const char *url)
{
    // An empty url counts as an address, because it names no plugin either. The text is looked for
    // anywhere in the url, while a plain name such as "Vesk II Patch 2" contains none of it.
    return !url[0] || strstr(url, "http:") || strstr(url, "www.") || strstr(url, ".com") || strstr(url, ".net");
}

// Meshes that are not complete count for neither total. Of three entry points, one complete and
// single-player, one complete without that flag and one incomplete, the plugin gets 1 solo and 1
// multi.
static void count_entry_points(plugin_datum *plugin, cached_monolithic_file *mono)
{
    const full_entry_point *entry_points = cached_monolithic_file_entry_points(mono);
    for (int16_t i = 0; i < mono->header.entry_point_count; ++i) {
        uint32_t flags = entry_points[i].mesh_flags;
        if (!(flags & _mesh_is_complete_flag)) continue;
        if (flags & _mesh_is_single_player_entry_point_flag) plugin->solo_entrypoints++;
        else plugin->multi_entrypoints++;
    }
}

// Starts from nothing on each call, so indexes handed out before are void. The gameplay version
// plugins go in first and come before those read from files.
void build_plugin_data()
{
    plugin_globals_data *globals = &plugin_globals;
    for (int16_t &index : globals->special_plugin_indexes) index = NONE;
    if (!globals->plugin_data) return;
    data_delete_all(globals->plugin_data);
    build_gameplay_version_plugins();

    int16_t known_count;
    cached_monolithic_file *const *known = get_cached_monolithic_files(&known_count);
    for (int16_t mono_index = 0; mono_index < known_count; ++mono_index) {
        cached_monolithic_file *mono = known[mono_index];
        const tag_file_header *header = &mono->header;
        // A file is registered only if it lies in the plugin folder and has a plugin type.
        if (mono->directory != _tag_file_string_plugin_folder || !is_plugin_file_type(header->type)) continue;

        int16_t plugin_index = plugin_datum_new();
        plugin_datum *plugin = plugin_at(plugin_index);
        if (!plugin) {
            // The loop goes on after a full registry, so each file left out gets its own line in
            // the log.
            log_message(__FILE__, __LINE__, "Warning: Plugin limit of %d exceeded... %s -NOT LOADED-",
                (int)MAXIMUM_PLUGIN_INDEXES, header->name);
            continue;
        }
        strlcpy(plugin->name, header->name, sizeof(plugin->name));
        strlcpy(plugin->url, header->url, sizeof(plugin->url));
        plugin->version = header->version;
        plugin->type = byte(header->type);
        plugin->checksum = header->checksum;
        // The links run both ways: the plugin remembers its place in the list of known files, and
        // the file remembers its plugin.
        plugin->cached_mono_index = mono_index;
        count_entry_points(plugin, mono);
        mono->plugin_index = plugin_index;

        // Without flags there is no flag to drop: clearing one bit of 0xFFFF would leave every other flag set.
        if (plugin->type == _tag_file_type_plugin && uint16_t(plugin->version) != PLUGIN_NO_FLAGS
            && (plugin->version & _plugin_relies_on_another_plugin_flag) && url_is_address(plugin->url)) {
            plugin->version = int16_t(plugin->version & ~_plugin_relies_on_another_plugin_flag);
        }

        // The order of these tests matters. A chosen component is recognised first, so a patch
        // that serves as one is kept even though it is not in the required table.
        int16_t component = chosen_plugin_component(plugin->type, plugin->name);
        if (component != NONE) {
            // Components count from 0, and their slots lie together from
            // _metaserver_component_plugin on.
            globals->special_plugin_indexes[_metaserver_component_plugin + component] = plugin_index;
        } else if (plugin->type == _tag_file_type_patch && !is_required_patch(plugin)) {
            log_message(__FILE__, __LINE__, "INFO: ignoring non-required patch file '%s'", header->name);
            // Undoes the registration made above. The entry is still the newest, so removing it
            // leaves no gap, and the file must not keep an index that the next plugin will take.
            mono->plugin_index = NONE;
            delete_newest_plugin(plugin_index);
        } else if (!strcmp(plugin->name, required_patches[REQUIRED_INTERFACE_PATCH_ROW].file_name)) {
            globals->special_plugin_indexes[_default_interface_plugin] = plugin_index;
        } else if (plugin->type == _tag_file_type_plugin && plugin->version == _plugin_load_order_reversed_flag
            && !strncmp(plugin->url, MAINTAINERS_WEB_ADDRESS, strlen(MAINTAINERS_WEB_ADDRESS))
            && is_krv_plugin_name(plugin->name)) {
            // Installation data: never offered, and its flags are not a plugin's.
            plugin->hidden = true;
            plugin->version = 0;
            // The older name is hidden as well but does not take the special slot.
            if (!strcmp(plugin->name, KRV_PLUGIN_NAME)) globals->special_plugin_indexes[_krv_plugin] = plugin_index;
        }
    }
}

// Repeats the choice of components over the existing registry, without a rebuild, so the plugins
// keep their indexes.
void update_component_plugin_indices()
{
    // Shifted so that component 0 is element 0; the loop below runs up to and including the last
    // component slot.
    int16_t *special = &plugin_globals.special_plugin_indexes[_metaserver_component_plugin];
    for (int16_t component = 0; component <= _interface_component_plugin - _metaserver_component_plugin; ++component) {
        special[component] = NONE;
    }
    // A plugin serves at most one component, since the components' plugin types differ; the last one listed wins.
    for (int16_t i = 0; i < plugin_count(); ++i) {
        const plugin_datum *plugin = plugin_at(i);
        int16_t component = chosen_plugin_component(plugin->type, plugin->name);
        if (component != NONE) special[component] = i;
    }
}

// Hands out the entry itself, so changes through the pointer reach the registry, and a rebuild
// makes the pointer stale.
plugin_datum *get_plugin_data(int16_t plugin_index)
{
    return plugin_at(plugin_index);
}

// Copies the entry, so the result outlives a rebuild. When the index is not in the registry the
// caller's struct is left untouched.
bool tag_file_indexed_plugin_get(int16_t plugin_index, plugin_datum *plugin)
{
    const plugin_datum *entry = plugin_at(plugin_index);
    if (!entry) return false;
    *plugin = *entry;
    return true;
}

// Hidden and pseudo plugins are included in the count.
int16_t tag_file_get_plugin_count()
{
    vassert(tag_files_are_open(), "tag_file_globals.open");
    return plugin_count();
}

// NONE can mean a bad argument or simply that no plugin has the role.
int16_t get_special_plugin_index(int16_t special)
{
    if (!vesk_assert_true(special >= 0 && special < NUMBER_OF_SPECIAL_PLUGIN_INDEXES)) return NONE;
    return plugin_globals.special_plugin_indexes[special];
}

int16_t get_krv_plugin_index()
{
    return plugin_globals.special_plugin_indexes[_krv_plugin];
}

// Compared with case, unlike find_plugin.
bool is_krv_plugin_name(const char *name)
{
    return !strcmp(name, KRV_PLUGIN_NAME) || !strcmp(name, KRV_PLUGIN_OLDER_NAME);
}

/* ---------- the encoded plugin list */

int32_t tag_file_plugins_encode(const int16_t *plugin_indexes, int16_t plugin_count, byte *buffer)
{
    vassert(tag_files_are_open(), "tag_file_globals.open");
    vassert(plugin_count >= 0 && plugin_count <= MAXIMUM_ENCODED_PLUGINS,
        "plugin_count>=0 && plugin_count<=MAXIMUM_ENCODED_PLUGINS");
    // The count is forced into range as well, so that the loop keeps its limits if execution goes
    // on after the assertion.
    if (plugin_count < 0) plugin_count = 0;
    if (plugin_count > MAXIMUM_ENCODED_PLUGINS) plugin_count = MAXIMUM_ENCODED_PLUGINS;

    // The buffer must have the full MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE bytes, however short the
    // list. Clearing it makes the bytes behind the last entry zero.
    memset(buffer, 0, MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE);
    data_encoding_state state;
    data_encode_new(&state, buffer, MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE);
    // A placeholder that holds the header's place; the real count is known only after the loop.
    encoded_plugin_header header = {0};
    data_encode_structures(&state, &header, 1, sizeof(header), &encoded_plugin_header_definition);

    // The count written is that of the entries that fit whole, so that every list written here reads back.
    int16_t encoded = 0;
    for (int16_t i = 0; i < plugin_count; ++i) {
        const plugin_datum *plugin = plugin_at(plugin_indexes[i]);
        // An index that is not in the registry ends the list here, and the entries before it are
        // still sent.
        if (!vassert_true(plugin, "plugin index %d is not in the registry", (int)plugin_indexes[i])) break;
        data_encoding_checkpoint checkpoint;
        // Marks where this entry starts, so that an entry that fits only in part can be taken
        // back.
        data_encode_checkpoint(&state, &checkpoint);
        encoded_plugin_data data = {plugin->checksum};
        if (!data_encode_structures(&state, &data, 1, sizeof(data), &encoded_plugin_data_definition)
            || !data_encode_string(&state, plugin->name, sizeof(plugin->name) - 1)
            || !data_encode_string(&state, plugin->url, sizeof(plugin->url) - 1)) {
            // The end is noted before the rollback moves the offset back. If the entry began at
            // 100 and broke off at 130, those 30 bytes are cleared, and no trace of it follows the
            // last whole entry.
            int16_t end = state.offset;
            data_encode_rollback(&state, &checkpoint);
            memset(buffer + checkpoint.offset, 0, size_t(end - checkpoint.offset));
            break;
        }
        encoded++;
    }
    // Saved now, because starting the encoder again for the header resets the state.
    int32_t used = state.offset;

    header.plugin_count = encoded;
    // Starts again at the front of the buffer and writes the header over the placeholder. Both
    // have the same size, so the entries behind it stay as they are.
    data_encode_new(&state, buffer, MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE);
    data_encode_structures(&state, &header, 1, sizeof(header), &encoded_plugin_header_definition);
    return used;
}

// A list being read: its own copy of the bytes, since decoding converts them in place.
struct plugin_list_reader {
    byte buffer[MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE];
    // Decodes out of the buffer above, so the strings that next() returns live only as long as the
    // reader.
    data_encoding_state state;
    int16_t count; // NONE when the header is unreadable or the count out of range

    // A source shorter than the buffer is padded with zeroes, and a longer one is cut to fit. With
    // a size of 0 or less the source is not read at all.
    plugin_list_reader(const byte *source, int32_t size)
    {
        memset(buffer, 0, sizeof(buffer));
        if (size > MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE) size = MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE;
        if (size > 0) memcpy(buffer, source, size_t(size));
        data_decode_new(&state, buffer, size > 0 ? size : 0);
        // Set before the header is read, so the early return leaves the list marked unreadable.
        // Loops that run up to count then do nothing.
        count = NONE;
        const void *header = data_decode_structures(&state, 1, sizeof(encoded_plugin_header),
            &encoded_plugin_header_definition);
        if (!header) return;
        encoded_plugin_header copy;
        // Copied out instead of read through a cast pointer, so the position of the bytes in the
        // buffer need not suit the struct's alignment.
        memcpy(&copy, header, sizeof(copy));
        if (copy.plugin_count >= 0 && copy.plugin_count <= MAXIMUM_ENCODED_PLUGINS) count = copy.plugin_count;
    }

    // One entry; false when it cannot be read whole. The strings point into the copy and are terminated there.
    bool next(uint32_t *checksum, const char **name, const char **url)
    {
        *name = *url = nullptr;
        // Reads in the order tag_file_plugins_encode writes: checksum, name, url. If the url
        // cannot be read, the name is already set, and the caller can still show it.
        const void *data = data_decode_structures(&state, 1, sizeof(encoded_plugin_data),
            &encoded_plugin_data_definition);
        if (!data) return false;
        encoded_plugin_data copy;
        memcpy(&copy, data, sizeof(copy));
        *checksum = copy.checksum;
        *name = data_decode_string(&state, TAG_FILE_NAME_LENGTH);
        if (!*name) return false;
        *url = data_decode_string(&state, TAG_FILE_URL_LENGTH);
        return *url != nullptr;
    }
};

// Both parts must match, the name without regard to case. If several entries match, the one with
// the lowest index is returned.
static int16_t find_plugin(uint32_t checksum, const char *name)
{
    for (int16_t i = 0; i < plugin_count(); ++i) {
        const plugin_datum *plugin = plugin_at(i);
        if (plugin->checksum == checksum && !strcasecmp(plugin->name, name)) return i;
    }
    return NONE;
}

// Appends to text already in the buffer, which must be terminated and MISSING_PLUGINS_TEXT_SIZE
// bytes long. A missing name or url is shown as "<unknown>".
static void append_missing_plugin_line(char *error_text, const char *name, const char *url)
{
    static const char prefix[] = "http://";
    if (!name || !name[0]) name = "<unknown>";
    // Tested before the url may be replaced by the placeholder, because a null url cannot be
    // compared.
    bool has_prefix = url && !strncmp(url, prefix, strlen(prefix));
    if (!url || !url[0]) url = "<unknown>";
    size_t length = strlen(error_text);
    slprintf(error_text + length, size_t(MISSING_PLUGINS_TEXT_SIZE) - length, "%s - %s%s\r", name,
        has_prefix ? "" : prefix, url);
}

// The index list of the installed plugins of a list (pseudo plugins left out); false when the list is unreadable or
// names a plugin that is not installed.
static bool decode_plugin_list(int16_t *plugin_indexes, int16_t *plugin_count_out, const byte *buffer, char *error_text)
{
    // The lines are appended after the present text, so it has to start out empty.
    if (error_text) error_text[0] = 0;
    *plugin_count_out = 0;
    // Reads the full buffer size from the source, whatever the length of the list in it, so the
    // caller's buffer must be that long.
    plugin_list_reader reader(buffer, MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE);
    if (reader.count == NONE) return false;

    bool all_found = true;
    for (int16_t i = 0; i < reader.count; ++i) {
        uint32_t checksum;
        const char *name, *url;
        // An entry that cannot be read counts as missing, the same as one that is not installed,
        // and the loop goes on with the next.
        int16_t plugin_index = reader.next(&checksum, &name, &url) ? find_plugin(checksum, name) : int16_t(NONE);
        if (plugin_index == NONE) {
            all_found = false;
            if (error_text) append_missing_plugin_line(error_text, name, url);
        } else if (plugin_at(plugin_index)->type != _tag_file_type_gameplay_version_plugin) {
            plugin_indexes[(*plugin_count_out)++] = plugin_index;
        }
    }
    return all_found;
}

bool tag_file_plugins_decode(int16_t *plugin_indexes, int16_t *plugin_count_out, const byte *buffer, char *error_text)
{
    vassert(tag_files_are_open(), "tag_file_globals.open");
    vassert(buffer, "original_buffer");
    // The outputs are cleared before the test for a null buffer, so a refused call still leaves an
    // empty result.
    if (error_text) error_text[0] = 0;
    *plugin_count_out = 0;
    if (!buffer) return false;
    return decode_plugin_list(plugin_indexes, plugin_count_out, buffer, error_text);
}

// Lists the plugins to be fetched, at most maximum of them; further missing ones are not reported.
// Unlike tag_file_plugins_decode, it skips entries that cannot be read, since they give no
// complete name and url to pass on.
int16_t tag_file_plugins_decode_missing(const byte *buffer, int32_t buffer_size, missing_plugin_info *missing,
    int16_t maximum)
{
    vassert(tag_files_are_open(), "tag_file_globals.open");
    vassert(missing, "missing_plugins");
    if (!vassert_true(maximum > 0, "missing_plugins_length > 0") || !buffer || !missing
            || buffer_size > MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE) {
        return 0;
    }

    plugin_list_reader reader(buffer, buffer_size);
    int16_t written = 0;
    // An unreadable list has a count of NONE, so the loop does not run and the result is 0.
    for (int16_t i = 0; i < reader.count && written < maximum; ++i) {
        uint32_t checksum;
        const char *name, *url;
        if (!reader.next(&checksum, &name, &url) || find_plugin(checksum, name) != NONE) continue;
        missing_plugin_info *info = &missing[written++];
        strlcpy(info->name, name, sizeof(info->name));
        strlcpy(info->url, url, sizeof(info->url));
        info->checksum = checksum;
    }
    return written;
}

// With decode set, plugins is an encoded list and the count passed in is ignored; otherwise it is
// an array of plugin_count_in registry indexes. The work is left to tag_files_open, with the
// resulting indexes.
bool tag_file_plugins_open(const void *plugins, int32_t plugin_count_in, bool decode)
{
    // A closed system is opened first, with its rescan and log, so that the list is read against a registry.
    if (!tag_files_are_open() && !tag_files_open(_keep_local_folder_setting, nullptr, 0, NONE, 0)) return false;

    // Large enough for any list, since the reader refuses counts above MAXIMUM_ENCODED_PLUGINS.
    int16_t decoded[MAXIMUM_ENCODED_PLUGINS];
    const int16_t *plugin_indexes = static_cast<const int16_t *>(plugins);
    if (decode) {
        int16_t decoded_count = 0;
        // Quietly: what is not installed is left out.
        if (plugins) decode_plugin_list(decoded, &decoded_count, static_cast<const byte *>(plugins), nullptr);
        plugin_indexes = decoded;
        // A null list decodes to no plugins, so the system is opened with none.
        plugin_count_in = decoded_count;
    }
    return tag_files_open(_keep_local_folder_setting, plugin_indexes, plugin_count_in, NONE, 0);
}

/* ---------- previews */

static int16_t temporary_plugin_index = NONE;
// Tells a preview that opened a file from one of a plugin that was open already; only the first
// kind has something to close.
static int16_t temporary_plugin_file_index = NONE; // the open-file slot the preview added, NONE when it added none
static const cached_monolithic_file *temporary_plugin_file; // what that slot held when the preview opened it
// NONE when no preview collection is held. It is tracked apart from the plugin, so one preview
// plugin can serve several collections in turn.
static int16_t temporary_collection_index = NONE;

// Every close of the tag system closes the preview's file with all the others.
void reset_temporary_plugin_state()
{
    // Only forgets the preview; no file is closed and no collection deleted here.
    temporary_plugin_index = NONE;
    temporary_plugin_file_index = NONE;
    temporary_plugin_file = nullptr;
    temporary_collection_index = NONE;
}

// One preview is held at a time. Asking for the current one again returns at once, and a file
// added by the preview before is closed first.
int16_t tag_file_plugin_open_temporary(int16_t plugin_index)
{
    if (plugin_index != NONE && plugin_index == temporary_plugin_index) return plugin_index;
    vassert(tag_files_are_open(), "tag_file_globals.open");
    if (temporary_plugin_file_index != NONE) tag_file_plugin_close_temporary();

    const plugin_datum *plugin = get_plugin_data(plugin_index);
    if (!plugin) return NONE;
    // A plugin that is open already, as an active one, is only remembered: closing the preview leaves it open.
    if (tag_files_find_open_file(plugin->name, plugin->checksum) == NONE) {
        int16_t known_count;
        cached_monolithic_file *const *known = get_cached_monolithic_files(&known_count);
        // A pseudo plugin has NONE here, so the range is tested before the index is used, and no
        // file is found for it.
        cached_monolithic_file *mono = plugin->cached_mono_index >= 0 && plugin->cached_mono_index < known_count
            ? known[plugin->cached_mono_index]
            : nullptr;
        int16_t slot = mono ? tag_files_add_preview_file(mono) : int16_t(NONE);
        if (slot == NONE && !mono) update_shadows_for_all_tags();
        if (slot == NONE) {
            log_message(__FILE__, __LINE__, "Failed to load plugin %s", plugin->name);
        } else {
            // The slot and the record are kept together, so that closing can tell whether the slot
            // still holds this file.
            temporary_plugin_file_index = slot;
            temporary_plugin_file = mono;
        }
    }
    temporary_plugin_index = plugin_index;
    return plugin_index;
}

// Returns true when the preview had added a file of its own, and false when there was nothing of
// the kind to close.
bool tag_file_plugin_close_temporary()
{
    vassert(tag_files_are_open(), "tag_file_globals.open");
    if (temporary_plugin_file_index == NONE) {
        // A preview of a plugin that was open already added no file, but it is over all the same.
        temporary_plugin_index = NONE;
        return false;
    }
    // A change of the open set since closes the preview's file with the others; its slot may hold another by now.
    if (tag_files_get_open_file_record(temporary_plugin_file_index) == temporary_plugin_file) {
        tag_files_remove_open_file(temporary_plugin_file_index);
    }
    // Cleared even when the slot had passed to another file, since the preview is over in both
    // cases.
    temporary_plugin_file_index = NONE;
    temporary_plugin_file = nullptr;
    temporary_plugin_index = NONE;
    return true;
}

// Replaces the collection preview. Going through several collections of one plugin keeps its file
// open, because the plugin is closed here only when another one is asked for.
int16_t tag_file_collection_open_temporary(int16_t plugin_index, tag collection_tag)
{
    if (temporary_collection_index != NONE) {
        delete_collection(temporary_collection_index);
        temporary_collection_index = NONE;
        if (temporary_plugin_index != plugin_index) tag_file_plugin_close_temporary();
    }
    // With NONE no plugin is opened, and the collection is looked up among the files that are open
    // already.
    if (plugin_index != NONE) tag_file_plugin_open_temporary(plugin_index);
    temporary_collection_index = try_and_get_collection_index(collection_tag);
    return temporary_collection_index;
}

// Ends the collection preview and returns the index it had, or NONE if there was none, in which
// case the plugin preview is left alone. Passing the current preview's plugin keeps its file open
// for the next collection.
int16_t tag_file_collection_close_temporary(int16_t plugin_index_to_keep)
{
    if (temporary_collection_index == NONE) return NONE;
    // Kept aside for the return value, since the shared index is cleared below.
    int16_t collection_index = temporary_collection_index;
    delete_collection(collection_index);
    temporary_collection_index = NONE;
    if (temporary_plugin_index != plugin_index_to_keep) tag_file_plugin_close_temporary();
    return collection_index;
}

/* ---------- the required patches */

bool tag_files_required_patches_present()
{
    int16_t known_count;
    cached_monolithic_file *const *known = get_cached_monolithic_files(&known_count);
    // Each row must be found, the plugin row included. The search runs over the known files, not
    // the registry, so it does not depend on build_plugin_data having run.
    for (const required_patch_info &patch : required_patches) {
        bool present = false;
        for (int16_t i = 0; i < known_count && !present; ++i) {
            const tag_file_header *header = &known[i]->header;
            // Type, checksum and exact name must agree in one file; a match spread over two files
            // does not count.
            present = header->type == patch.type && header->checksum == patch.checksum
                && !strcmp(header->name, patch.file_name);
        }
        if (!present) return false;
    }
    return true;
}

} // namespace vesk
