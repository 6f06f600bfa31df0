// inifile.h: the configuration file "poweruser.txt" and the settings every subsystem reads from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"

struct _dictionary_;

namespace vesk {

enum ini_type : int32_t {
    ini_bool,            // boolean
    ini_int,             // int32_t
    ini_float,           // float
    ini_double,          // double
    ini_string,          // const char *, owned by the dictionary
    ini_list_of_strings, // ini_slist *, owned by the section until inifile_freesec
};

struct ini_entry {
    const char *key; // null ends a section's entry list
    ini_type type;
    size_t offset; // of the field in the section's records
};

struct ini_slist {
    int32_t list_size;
    const char **list; // texts owned by the dictionary
};

using default_section_proc = void (*)(void *default_value);
using verify_section_proc = int (*)(void *current_value);

struct ini_section {
    const char *secname;
    default_section_proc default_proc;
    verify_section_proc verify_proc;
    const ini_entry *definition;
    void *current_value;
    void *default_value;
};

void inifile_load();
void inifile_free();
// Fills the section's current record from the file, or from its defaults; the verify result, 0 without one.
int inifile_readsec(ini_section *section);
void inifile_freesec(ini_section *section);
// The file is read only: these do nothing.
void inifile_save();
void inifile_writesec(ini_section *section);

// The dictionary lookups that Debian's iniparser lacks: every value of a repeated key, in file order.
// The array is the caller's to free, the texts stay the dictionary's; null when there is none.
const char **iniparser_getstringlist(const _dictionary_ *dictionary, const char *key, int32_t *count);
// The text of a configuration file parsed into an iniparser dictionary; null when it does not parse.
_dictionary_ *inifile_parse_text(const char *text);

/* The sections of the subsystems. Their readers call the accessors whenever they need their settings. */

// "UI": dialog drawing.
struct ui_preferences {
    boolean DebugControlBounds;
};

// "Renderer.OpenGL": the OpenGL set-up. True defaults are all bits set; the file gives 1 or 0.
struct opengl_preferences {
    uint32_t ClearColor;
    boolean ErasePreviousFrame;
    int32_t MaxAnisotropy;
    int32_t MSAASamples;
    boolean ReuseContext;
    boolean UseAppleClientStorage;
    float TextureLodBias;
    boolean UseDepthTest;
    boolean UseMipMaps;
    boolean UseNPO2Textures;
    boolean UseShaders;
    boolean UpdateCMapChunked;
    boolean UseCMapTiles;
};

// "Net.PluginLookup": the address of the plugin lookup service.
struct plugin_lookup_preferences {
    const char *WebUrl;
};

// "Net.Hosting": the port that hosted games listen on.
struct net_hosting_preferences {
    int32_t PortNumber;
};

inline constexpr const char PLUGIN_LOOKUP_DEFAULT_URL[] = "http://localhost/plugins/find";
inline constexpr int32_t DEFAULT_GAME_HOSTING_PORT = 3453;

extern ini_section ui_preferences_section;
extern ini_section opengl_preferences_section;
extern ini_section plugin_lookup_preferences_section;
extern ini_section net_hosting_preferences_section;

const ui_preferences *read_ui_preferences();
// The renderer writes the defaults it computes from the device here before reading its section.
opengl_preferences *opengl_preferences_defaults();
const opengl_preferences *read_opengl_preferences();
const plugin_lookup_preferences *read_plugin_lookup_preferences();
const net_hosting_preferences *read_net_hosting_preferences();

} // namespace vesk
