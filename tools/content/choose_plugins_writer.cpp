// choose_plugins_writer.cpp: the plugins dialog and the component chooser, laid out for a 640 x 480 screen, their
// backgrounds, and the demo's map-less plugins.

#include "content/choose_plugins_writer.h"

#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/plugins.h"
#include "foundation/tag_groups.h"
#include "interface/choose_plugins.h"
#include "interface/plugin_components.h"

namespace vesk {

// Lays out two dialogs, wraps them with their backgrounds as tags, and writes a set of small
// plugin files to disk. The layout functions only fill in bounds and items, and
// choose_plugins_dialog_tags makes tags of them. The file writer works in two passes: it first
// lists every plugin with its type, flags and url, then builds and writes one monolithic file for
// each, stopping at the first that fails.
content_dialog choose_plugins_dialog_definition()
{
    content_dialog dialog;
    // Rectangles run top, left, bottom, right, so this is 600 wide and 400 high, centred on the
    // screen. Item rectangles count from the dialog's own corner.
    dialog.bounds = {40, 20, 440, 620};
    // OK stands far enough right for the filter that is placed 354 pixels left of it.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iOK_BUTTON, {360, 500, 380, 580}, "OK"},
        {DIALOG_BUTTON_TAG, iCANCEL_BUTTON, {360, 410, 380, 490}, "Cancel"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, 3, {10, 16, 26, 216}, "Available plugins"},
        {DIALOG_PLUGIN_LIST_TAG, iINACTIVE_PLUGIN_LIST_CONTROL, {30, 16, 340, 216}, ""},
        {DIALOG_PLUGIN_LIST_TAG, iACTIVE_PLUGIN_LIST_CONTROL, {30, 276, 340, 476}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, 6, {10, 276, 26, 476}, "Plugins to load"},
        {DIALOG_BITMAP_TAG, iPLUGIN_GRAPHIC, {30, 488, 94, 584}, ""},
        {DIALOG_BUTTON_TAG, iINACTIVE_TO_ACTIVE_BUTTON, {150, 226, 170, 266}, ">>"},
        {DIALOG_BUTTON_TAG, iACTIVE_TO_INACTIVE_BUTTON, {190, 226, 210, 266}, "<<"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iLOAD_INSTRUCTIONS, {104, 488, 340, 590}, ""},
    };
    return dialog;
}

content_dialog server_switch_dialog_definition()
{
    content_dialog dialog;
    // Room below the list for the playlist's row of buttons (y 253 to 275) above OK and Cancel.
    dialog.bounds = {80, 170, 400, 470};
    // The list ends at y 240 and the buttons start at 286, so the playlist's row keeps 13 pixels
    // above it and 11 below. Moving either edge eats into that room.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iSERVER_SWITCH_OK, {286, 206, 306, 286}, "OK"},
        {DIALOG_BUTTON_TAG, iSERVER_SWITCH_CANCEL, {286, 116, 306, 196}, "Cancel"},
        {DIALOG_STRING_LIST_TAG, iSERVER_SWITCH_LIST, {36, 14, 240, 286}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iSERVER_SWITCH_TEXT, {10, 14, 28, 286}, ""},
    };
    return dialog;
}

std::vector<content_tag> choose_plugins_dialog_tags()
{
    return {
        make_dialog_definition_tag(CHOOSE_PLUGINS_DIALOG, "choose plugins", choose_plugins_dialog_definition()),
        make_dialog_definition_tag(SERVER_SWITCH_DIALOG_TAG, "server switch", server_switch_dialog_definition()),
        make_dialog_background_collection_tag(CHOOSE_PLUGINS_DIALOG_BACKGROUND, "choose plugins background"),
        make_dialog_background_collection_tag(SERVER_SWITCH_DIALOG_BACKGROUND, "server switch background"),
    };
}

std::string demo_mapless_plugin_name(int number)
{
    // Two digits with a leading zero, so that names sort in number order: 7 gives "07" and 17
    // gives "17". This holds for 0 to 99; from 100 on the first character is no longer a digit.
    return std::string("Demo Plugin ") + char('0' + number / 10) + char('0' + number % 10);
}

bool write_demo_plugin_files()
{
    struct demo_plugin {
        std::string name;
        int16_t type;
        int16_t version; // a plugin's flags
        std::string url;
    };
    std::vector<demo_plugin> plugins;
    // Counting starts at 1 because the number is part of the name and is compared with the
    // numbered constants.
    for (int number = 1; number <= DEMO_MAPLESS_PLUGIN_COUNT; ++number) {
        int16_t flags = number == DEMO_NOT_KRV_COMPATIBLE_PLUGIN ? 0 : _plugin_compatible_with_vkrv_flag;
        std::string url;
        if (number == DEMO_RELYING_PLUGIN) {
            flags |= _plugin_relies_on_another_plugin_flag;
            // The url is built by the same function as the other plugin's name, so the two match
            // letter for letter.
            url = demo_mapless_plugin_name(DEMO_RELIED_ON_PLUGIN);
        }
        plugins.push_back({demo_mapless_plugin_name(number), _tag_file_type_plugin, flags, url});
    }
    // The two component files have no flags and no url, and their types keep them from getting a
    // banner below.
    plugins.push_back({DEMO_INTERFACE_PLUGIN_NAME, _tag_file_type_interface, 0, ""});
    plugins.push_back({DEMO_METASERVER_PLUGIN_NAME, _tag_file_type_metaserver, 0, ""});
    for (const demo_plugin &plugin : plugins) {
        content_monolithic_file contents = {};
        contents.type = plugin.type;
        contents.version = plugin.version;
        contents.url = plugin.url;
        // Each carries its banner, so the plugins dialog shows one for every row.
        if (plugin.type == _tag_file_type_plugin) {
            contents.tags.push_back(
                make_dialog_background_collection_tag(PLUGIN_BANNER_COLLECTION_TAG, (plugin.name + " banner").c_str()));
        }
        // The text is the plugin's name without a terminating zero. It gives every file at least
        // one tag, even those without a banner.
        contents.tags.push_back(make_content_tag(TEXT_GROUP_TAG, make_tag("dplg"), plugin.name.c_str(),
            std::vector<byte>(plugin.name.begin(), plugin.name.end())));
        file_reference file = content_file_reference("plugins", plugin.name.c_str());
        // Files written before the failure stay on disk, and the remaining plugins are not tried.
        if (!write_content_monolithic_file(&file, contents)) return false;
    }
    return true;
}

} // namespace vesk
