// choose_plugins_writer.h: the plugins dialog 'chpl' and the component chooser 'srsw' with their backgrounds ('insp',
// 'insh'), and the demo's plugins without maps: enough to fill an active list, one relying on another, one not
// compatible with the first game's rules, and one of each component type.
#pragma once

#include <string>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"

namespace vesk {

inline constexpr int DEMO_MAPLESS_PLUGIN_COUNT = 17;
// The plugin that relies on another names it as its url.
inline constexpr int DEMO_RELYING_PLUGIN = 17, DEMO_RELIED_ON_PLUGIN = 16, DEMO_NOT_KRV_COMPATIBLE_PLUGIN = 15;
inline constexpr char DEMO_INTERFACE_PLUGIN_NAME[] = "Demo Skin";
inline constexpr char DEMO_METASERVER_PLUGIN_NAME[] = "Demo Lobby";

content_dialog choose_plugins_dialog_definition();
content_dialog server_switch_dialog_definition();
std::vector<content_tag> choose_plugins_dialog_tags();

// "Demo Plugin 01" .. "Demo Plugin 17".
std::string demo_mapless_plugin_name(int number);
// Writes the demo's plugins into "plugins" below the working folder; false when one could not be written.
bool write_demo_plugin_files();

} // namespace vesk
