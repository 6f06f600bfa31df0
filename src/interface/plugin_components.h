// plugin_components.h: the plugin components (metaserver and interface) and the plugin chosen for each.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The plugin components (metaserver, interface) and the plugin chosen for each. The interface keeps the choices in
// the preferences; an empty or unknown name means none.
enum : int16_t { _metaserver_plugin_component, _interface_plugin_component, NUMBER_OF_PLUGIN_COMPONENTS };

struct plugin_component {
    int16_t plugin_type;
    char chosen_plugin[32];
};

extern plugin_component plugin_components[NUMBER_OF_PLUGIN_COMPONENTS];

// Loads the chosen plugin of one component, or of all of them (NONE), from the preferences.
// The component (metaserver or interface) that chose this plugin, NONE for none.
int16_t chosen_plugin_component(int16_t plugin_type, const char *plugin_name);
void load_plugin_component_prefs(int component);

} // namespace vesk
