// plugins.h: the plugin registry: one entry per plugin, patch, add-on and component file in "plugins", the special
// plugins among them, the encoded plugin lists that games, films and peers exchange, and the required patch check.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_PLUGIN_INDEXES = 1024;
inline constexpr int16_t MAXIMUM_ENCODED_PLUGINS = 16;
inline constexpr int32_t MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE = 512;
// One line per plugin of a list: a name of 31, " - ", "http://", a url of 63 and "\r"; and the terminator.
inline constexpr int32_t MISSING_PLUGIN_LINE_LENGTH = 105;
inline constexpr int32_t MISSING_PLUGINS_TEXT_SIZE = MAXIMUM_ENCODED_PLUGINS * MISSING_PLUGIN_LINE_LENGTH + 1;
inline constexpr int16_t NUMBER_OF_REQUIRED_PATCHES = 6;

// The maintainers' address: installation data carries it as its url, and the pseudo plugins do too.
inline constexpr char MAINTAINERS_WEB_ADDRESS[] = "http://www.vesk2.invalid/";
// The first-game compatibility plugin, under its current name and the name it was once shipped under.
inline constexpr char KRV_PLUGIN_NAME[] = "Vesk I Compatibility";
inline constexpr char KRV_PLUGIN_OLDER_NAME[] = "Vesk I Compatibility Old";

// The plugins that the tag system opens on its own, NONE when absent.
enum : int16_t {
    _krv_plugin,
    _default_interface_plugin,
    _metaserver_component_plugin,
    _interface_component_plugin,
    NUMBER_OF_SPECIAL_PLUGIN_INDEXES
};

// Flags of a type-1 plugin, kept in its version.
enum : int16_t {
    _plugin_load_order_reversed_bit = 0,
    _plugin_compatible_with_vkrv_bit = 1,
    _plugin_relies_on_another_plugin_bit = 2,
    _plugin_load_order_enforced_bit = 3,

    _plugin_load_order_reversed_flag = 1 << _plugin_load_order_reversed_bit,
    _plugin_compatible_with_vkrv_flag = 1 << _plugin_compatible_with_vkrv_bit,
    _plugin_relies_on_another_plugin_flag = 1 << _plugin_relies_on_another_plugin_bit,
    _plugin_load_order_enforced_flag = 1 << _plugin_load_order_enforced_bit,
};
// A type-1 plugin's version of 0xFFFF means it has no flags at all, not all of them.
inline constexpr uint16_t PLUGIN_NO_FLAGS = 0xFFFF;

struct plugin_datum {
    int16_t identifier;
    int16_t version;           // patch number, add-on order or plugin flags
    int16_t cached_mono_index; // its known file, NONE for a pseudo plugin
    byte type;
    byte hidden;       // not offered in plugin lists
    uint32_t checksum; // with the name, the plugin's identity
    int16_t solo_entrypoints;
    int16_t multi_entrypoints;
    char name[32];
    char url[64]; // for a plugin that relies on another, that plugin's name
};

// The encoded plugin list: a big-endian count, then per plugin its checksum and two terminated strings.
struct encoded_plugin_header {
    int16_t plugin_count;
};
static_assert(sizeof(encoded_plugin_header) == 2);
inline constexpr byte_swap_code encoded_plugin_header_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(encoded_plugin_header_codes, sizeof(encoded_plugin_header)));

struct encoded_plugin_data {
    uint32_t checksum;
};
static_assert(sizeof(encoded_plugin_data) == 4);
inline constexpr byte_swap_code encoded_plugin_data_codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(encoded_plugin_data_codes, sizeof(encoded_plugin_data)));

struct missing_plugin_info {
    char name[32];
    char url[64];
    uint32_t checksum;
};

struct required_patch_info {
    const char *file_name;
    uint32_t checksum;
    int16_t type;
};

// The four numbered patches, the interface patch and the compatibility plugin, in that order.
extern const required_patch_info required_patches[NUMBER_OF_REQUIRED_PATCHES];
inline constexpr int16_t REQUIRED_INTERFACE_PATCH_ROW = 4;
inline constexpr int16_t REQUIRED_KRV_PLUGIN_ROW = 5;


// The registry. Allocates it once; false without memory.
bool initialize_plugin_data();
// Rebuilds the registry from the known files; every rescan of archives calls it.
void build_plugin_data();
// A new entry at the end of the dense registry, zeroed but for its identifier; NONE when full.
int16_t plugin_datum_new();
// A gameplay-version pseudo plugin: no file, hidden; NONE when the registry is full.
int16_t tag_file_add_pseudo_plugin(uint32_t checksum, const char *name, const char *url);
void update_component_plugin_indices();
plugin_datum *get_plugin_data(int16_t plugin_index);
bool tag_file_indexed_plugin_get(int16_t plugin_index, plugin_datum *plugin);
int16_t tag_file_get_plugin_count();
int16_t get_special_plugin_index(int16_t special);
int16_t get_krv_plugin_index();
bool is_krv_plugin_name(const char *name);

// Encoded plugin lists. The buffer is MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE bytes; encoding gives the bytes used.
int32_t tag_file_plugins_encode(const int16_t *plugin_indexes, int16_t plugin_count, byte *buffer);
// plugin_indexes holds MAXIMUM_ENCODED_PLUGINS; error_text, if not null, MISSING_PLUGINS_TEXT_SIZE bytes. True when
// every plugin of the list is installed; pseudo plugins match but add no index.
bool tag_file_plugins_decode(int16_t *plugin_indexes, int16_t *plugin_count, const byte *buffer, char *error_text);
int16_t tag_file_plugins_decode_missing(const byte *buffer, int32_t buffer_size, missing_plugin_info *missing,
    int16_t maximum);
// Makes a list the active plugin set: an encoded buffer with decode, else count plugin indexes.
bool tag_file_plugins_open(const void *plugins, int32_t plugin_count, bool decode);

// Drops what a preview of a plugin left behind; every close of the tag system calls it.
void reset_temporary_plugin_state();

// Previews: one plugin opened on top of the active set, and a collection loaded from it.
int16_t tag_file_plugin_open_temporary(int16_t plugin_index);
// False when no preview file was open.
bool tag_file_plugin_close_temporary();
int16_t tag_file_collection_open_temporary(int16_t plugin_index, tag collection_tag);
// The preview collection that was dropped, or NONE when none was loaded.
int16_t tag_file_collection_close_temporary(int16_t plugin_index_to_keep);

// True when every row of the required patch table is among the known files.
bool tag_files_required_patches_present();

} // namespace vesk
