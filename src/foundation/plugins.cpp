// plugins.cpp: the plugin registry.

#include "foundation/plugins.h"

#include "foundation/data.h"
#include "foundation/errors.h"

namespace vesk {

struct plugin_globals_data {
    data_array *plugin_data;
    int16_t special_plugin_indexes[NUMBER_OF_SPECIAL_PLUGIN_INDEXES];
};

static plugin_globals_data plugin_globals = {nullptr, {NONE, NONE, NONE, NONE}};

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

// No kind of plugin file is recognised yet, so the registry is left empty.
void build_plugin_data()
{
    for (int16_t &index : plugin_globals.special_plugin_indexes) index = NONE;
    if (plugin_globals.plugin_data) data_delete_all(plugin_globals.plugin_data);
}

int16_t plugin_datum_new()
{
    if (!plugin_globals.plugin_data) return NONE;
    int32_t handle = datum_new(plugin_globals.plugin_data);
    if (handle == NONE) return NONE;
    // The registry never has gaps: entries are only ever removed all at once.
    int16_t index = DATUM_HANDLE_TO_ABSOLUTE_INDEX(handle);
    vesk_assert(index == plugin_globals.plugin_data->total_count - 1);
    plugin_datum *plugin = static_cast<plugin_datum *>(datum_get(plugin_globals.plugin_data, handle));
    plugin->cached_mono_index = NONE;
    return index;
}

plugin_datum *get_plugin_data(int16_t plugin_index)
{
    if (!plugin_globals.plugin_data || plugin_index < 0 || plugin_index >= plugin_globals.plugin_data->count) {
        return nullptr;
    }
    return static_cast<plugin_datum *>(datum_try_and_get(plugin_globals.plugin_data, BUILD_DATUM_HANDLE(plugin_index, 0)));
}

int16_t tag_file_get_plugin_count()
{
    return plugin_globals.plugin_data ? plugin_globals.plugin_data->count : 0;
}

int16_t get_special_plugin_index(int16_t special)
{
    vesk_assert(special >= 0 && special < NUMBER_OF_SPECIAL_PLUGIN_INDEXES);
    if (special < 0 || special >= NUMBER_OF_SPECIAL_PLUGIN_INDEXES) return NONE;
    return plugin_globals.special_plugin_indexes[special];
}

// No preview can be opened yet, so nothing is left behind.
void reset_temporary_plugin_state()
{
}

} // namespace vesk
