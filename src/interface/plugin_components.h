// plugin_components.h: the parts of the program a plugin can replace whole (the lobby service and the interface),
// the plugin chosen for each, its file in "preferences" and the chooser that picks it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

enum : int16_t { _metaserver_plugin_component, _interface_plugin_component, NUMBER_OF_PLUGIN_COMPONENTS };

inline constexpr tag SERVER_SWITCH_DIALOG_TAG = make_tag("srsw");
inline constexpr tag SERVER_SWITCH_DIALOG_BACKGROUND = make_tag("insh");
inline constexpr uint32_t SERVER_SWITCH_DIALOG_FLAGS = 24;
inline constexpr char PLUGIN_COMPONENT_FOLDER[] = "preferences";
inline constexpr int32_t MAXIMUM_PLUGIN_COMPONENT_NAME_LENGTH = 31;

enum : int16_t {
    iSERVER_SWITCH_OK = 1,
    iSERVER_SWITCH_CANCEL,
    iSERVER_SWITCH_LIST,
    iSERVER_SWITCH_TEXT,
};

struct plugin_component {
    int16_t plugin_type;                                          // the plugin type that can fill the component
    const char *component_type;                                   // its name, and the name of its file
    const char *title;                                            // shown in the chooser
    const char *default_component;                                // the first row, standing for the built-in default
    char chosen_plugin[MAXIMUM_PLUGIN_COMPONENT_NAME_LENGTH + 1]; // empty for the default
};

extern plugin_component plugin_components[NUMBER_OF_PLUGIN_COMPONENTS];

// The component (metaserver or interface) that chose this plugin, NONE for none.
int16_t chosen_plugin_component(int16_t plugin_type, const char *plugin_name);

// Runs the chooser of one component; true when the chosen name changed.
boolean select_plugin_component(int16_t component);

// One component, or NONE for both (metaserver first). A missing file keeps the choice as it was; a longer name is
// cut at MAXIMUM_PLUGIN_COMPONENT_NAME_LENGTH.
void load_plugin_component_prefs(int component);
// An empty choice removes the file; otherwise the file is replaced only once the new one is written whole.
void save_plugin_component_prefs(int component);

// Tests answer the chooser through this step; null gives back modal_dialog.
void set_plugin_component_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
