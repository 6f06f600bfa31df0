// plugin_components.cpp: the plugin components (metaserver and interface) and the plugin chosen for each.

#include "interface/plugin_components.h"

#include <cstring>

#include "foundation/tag_file_records.h"

namespace vesk {

plugin_component plugin_components[NUMBER_OF_PLUGIN_COMPONENTS] = {
    {_tag_file_type_metaserver, ""},
    {_tag_file_type_interface, ""},
};

int16_t chosen_plugin_component(int16_t plugin_type, const char *plugin_name)
{
    for (int16_t component = 0; component < NUMBER_OF_PLUGIN_COMPONENTS; ++component) {
        if (plugin_type == plugin_components[component].plugin_type
            && !strcmp(plugin_name, plugin_components[component].chosen_plugin)) {
            return component;
        }
    }
    return NONE;
}

// Least version: the preferences are not stored yet, so no plugin is chosen for either component.
void load_plugin_component_prefs(int)
{
}

} // namespace vesk
