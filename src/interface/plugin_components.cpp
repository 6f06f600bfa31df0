// plugin_components.cpp: the plugin components (metaserver and interface) and the plugin chosen for each.

#include "interface/plugin_components.h"

#include "foundation/tag_file_records.h"

namespace vesk {

plugin_component plugin_components[NUMBER_OF_PLUGIN_COMPONENTS] = {
    {_tag_file_type_metaserver, ""},
    {_tag_file_type_interface, ""},
};

// The preferences are not stored yet, so no plugin is chosen for either component.
void load_plugin_component_prefs(int)
{
}

} // namespace vesk
