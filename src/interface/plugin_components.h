// plugin_components.h: the plugin components (metaserver and interface) and the plugin chosen for each.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void load_plugin_component_prefs(int component);

} // namespace vesk
