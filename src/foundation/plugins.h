// plugins.h: the plugin registry: one entry per plugin, patch, add-on and component file in "plugins".
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_PLUGIN_INDEXES = 1024;

// The plugins that the tag system opens on its own, NONE when absent.
enum : int16_t {
    _krv_plugin,
    _default_interface_plugin,
    _metaserver_component_plugin,
    _interface_component_plugin,
    NUMBER_OF_SPECIAL_PLUGIN_INDEXES
};

struct plugin_datum {
    int16_t identifier;
    int16_t version;           // patch number, add-on order or plugin flags
    int16_t cached_mono_index; // its known file, NONE for a pseudo plugin
    byte type;
    byte hidden;
    uint32_t checksum;
    int16_t solo_entrypoints;
    int16_t multi_entrypoints;
    char name[32];
    char url[64];
};

// Allocates the registry once; false without memory.
bool initialize_plugin_data();
// Rebuilds the registry from the known files.
void build_plugin_data();
// A new entry at the end of the dense registry, zeroed but for its identifier; NONE when full.
int16_t plugin_datum_new();
plugin_datum *get_plugin_data(int16_t plugin_index);
int16_t tag_file_get_plugin_count();
int16_t get_special_plugin_index(int16_t special);
// Drops what a preview of a plugin left behind; every close of the tag system calls it.
void reset_temporary_plugin_state();

} // namespace vesk
