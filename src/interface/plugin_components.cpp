// plugin_components.cpp: the plugin components (metaserver and interface) and the plugin chosen for each.

#include "interface/plugin_components.h"

namespace vesk {

void load_plugin_component_prefs(int)
{
}

} // namespace vesk
