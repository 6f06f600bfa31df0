// plugin_components.cpp: the plugin components, their files and their chooser.

#include "interface/plugin_components.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/files.h"
#include "foundation/plugins.h"
#include "foundation/tag_file_records.h"
#include "interface/loading_progress_dialog.h"

namespace vesk {

// Keeps which plugin fills each replaceable part of the program, both in this table and in one
// small file per row. Loading copies a file's bytes into chosen_plugin, the chooser lets the
// player pick another name from a modal list, and saving writes the name back. The chooser changes
// only the table, so its caller has to save afterwards for the choice to last. A plugin is matched
// by its type and its name together, since the name alone does not say which component it fills.
plugin_component plugin_components[NUMBER_OF_PLUGIN_COMPONENTS] = {
    {_tag_file_type_metaserver, "metaserver plugin", "Select Metaserver", "Default", "Vantornet"},
    {_tag_file_type_interface, "interface plugin", "Select Interface", "Vesk II Interface", ""},
};

namespace {

// The file is first written under this name beside the old one.
constexpr char PLUGIN_COMPONENT_NEW_SUFFIX[] = ".new";

int16_t (*component_modal_step)(dialog_data *) = nullptr;

void component_file(file_reference *file, const char *name)
{
    file_reference_create(file, _file_reference_application_relative);
    file_reference_add_directory(file, PLUGIN_COMPONENT_FOLDER);
    if (name) file_reference_set_name(file, name);
}

// The file holds the bare name with no terminator, so the bytes are clipped to the room in
// chosen_plugin and the zero is added here. A 40-byte file gives its first 31 bytes and a zero at
// index 31, the last byte of the array. A negative size counts as an empty name.
void load_one(int16_t component)
{
    plugin_component *row = &plugin_components[component];
    file_reference file;
    component_file(&file, row->component_type);
    if (!file_exists(&file)) return;
    int32_t size = 0;
    char *data = static_cast<char *>(file_read_into_memory(&file, &size));
    if (!data) return;
    int32_t length = size < MAXIMUM_PLUGIN_COMPONENT_NAME_LENGTH ? size : MAXIMUM_PLUGIN_COMPONENT_NAME_LENGTH;
    memcpy(row->chosen_plugin, data, size_t(length < 0 ? 0 : length));
    row->chosen_plugin[length < 0 ? 0 : length] = 0;
    free(data);
}

bool write_whole(file_reference *file, const char *text)
{
    if (!file_create(file) || !file_open(file, _permission_write_flag)) return false;
    bool written = file_write(file, int32_t(strlen(text)), text);
    // The close comes first in the test so that the file is closed even when the write failed;
    // either failure makes the whole write fail.
    return file_close(file) && written;
}

void save_one(int16_t component)
{
    const plugin_component *row = &plugin_components[component];
    file_reference file;
    component_file(&file, row->component_type);
    if (!row->chosen_plugin[0]) {
        if (file_exists(&file)) file_delete(&file);
        return;
    }
    // The folder has to exist before the new file can be created in it, so it is made on the first
    // save.
    file_reference folder;
    component_file(&folder, nullptr);
    if (!file_exists(&folder)) file_create(&folder);
    char new_name[64];
    // Gives "interface plugin.new" for the interface row.
    slprintf(new_name, sizeof(new_name), "%s%s", row->component_type, PLUGIN_COMPONENT_NEW_SUFFIX);
    file_reference fresh;
    component_file(&fresh, new_name);
    // Renamed over the old file only when written whole, so that a full disc or a read-only folder keeps it.
    if (!write_whole(&fresh, row->chosen_plugin) || !file_rename(&fresh, row->component_type)) {
        if (file_exists(&fresh)) file_delete(&fresh);
    }
}

// NONE is tested before the range, as it means every row in table order. Any other number outside
// the table calls nothing.
template <typename each_proc> void for_components(int component, each_proc each)
{
    if (component == NONE) {
        for (int16_t i = 0; i < NUMBER_OF_PLUGIN_COMPONENTS; ++i) each(i);
    } else if (component >= 0 && component < NUMBER_OF_PLUGIN_COMPONENTS) {
        each(int16_t(component));
    }
}

} // namespace

// The comparison is exact, case included. An empty plugin_name matches a component of that type
// whose choice is empty.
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

boolean select_plugin_component(int16_t component)
{
    if (component < 0 || component >= NUMBER_OF_PLUGIN_COMPONENTS) return false;
    plugin_component *row = &plugin_components[component];
    // The old name is copied because OK overwrites it in place; the copy decides the result at the
    // end.
    char kept[sizeof(row->chosen_plugin)];
    strlcpy(kept, row->chosen_plugin, sizeof(kept));

    // A game folder without the layout shows no chooser rather than ending the program.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(SERVER_SWITCH_DIALOG_TAG, &bounds)) return false;
    dialog_data *dialog = new_dialog(SERVER_SWITCH_DIALOG_TAG, nullptr, nullptr, NONE, SERVER_SWITCH_DIALOG_FLAGS);
    if (!dialog) return false;
    int16_t background = dialog_background_collection_index(SERVER_SWITCH_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    // Sorting is turned off before the first row goes in, so that the default row stays on top.
    set_string_list_sorted(dialog, iSERVER_SWITCH_LIST, false);

    add_string_to_list(dialog, iSERVER_SWITCH_LIST, row->default_component, NONE, true);
    // NONE is also the identifier of the default row, so a chosen name that matches no loaded
    // plugin of this type selects that row.
    int32_t selected = NONE;
    for (int16_t index = 0; index < tag_file_get_plugin_count(); ++index) {
        const plugin_datum *plugin = get_plugin_data(index);
        if (!plugin || plugin->type != row->plugin_type) continue;
        add_string_to_list(dialog, iSERVER_SWITCH_LIST, plugin->name, index, true);
        if (!strcmp(plugin->name, row->chosen_plugin)) selected = index;
    }
    select_string_list_by_identifier(dialog, iSERVER_SWITCH_LIST, selected);
    set_default_dialog_item(dialog, iSERVER_SWITCH_OK);
    set_dialog_cancel_item(dialog, iSERVER_SWITCH_CANCEL);
    set_bitmap_dialog_static_item_text(dialog, iSERVER_SWITCH_TEXT, row->title);

    int16_t hit;
    do {
        hit = component_modal_step ? component_modal_step(dialog) : modal_dialog(dialog);
        if (hit == iSERVER_SWITCH_OK) {
            // The default row stores its own text, which names no plugin.
            char text[MAXIMUM_STRING_LIST_STRING_LENGTH + 1] = "";
            int16_t row_index = 0;
            // With no row selected the old name stays, and OK then reports no change.
            if (get_list_selected_string(dialog, iSERVER_SWITCH_LIST, text, &row_index)) {
                strlcpy(row->chosen_plugin, text, sizeof(row->chosen_plugin));
            }
        }
    } while (hit != iSERVER_SWITCH_OK && hit != iSERVER_SWITCH_CANCEL);
    dispose_dialog(dialog);
    return strcmp(kept, row->chosen_plugin) != 0;
}

void load_plugin_component_prefs(int component)
{
    for_components(component, load_one);
}

void save_plugin_component_prefs(int component)
{
    for_components(component, save_one);
}

void set_plugin_component_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    component_modal_step = step;
}

} // namespace vesk
