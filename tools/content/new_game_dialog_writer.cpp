// new_game_dialog_writer.cpp: the new game dialog, its warning, the tag pickers and the plugin of solo maps, laid
// out for a 640 x 480 screen.

#include "content/new_game_dialog_writer.h"

#include "content/chooser_maps_writer.h"
#include "content/collection_writer.h"
#include "content/picture_controls_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "foundation/tag_file_records.h"
#include "interface/new_game_dialog.h"
#include "interface/tag_pickers.h"

namespace vesk {

// Lays out dialogs as plain data and bundles them into tags and one plugin. The definition
// functions each return a fresh content_dialog by value; new_game_dialog_tags() and
// tag_picker_tags() then pair those with their tags and names and add the string lists. Rectangles
// run top, left, bottom, right, and an item's rectangle is measured from its dialog's corner, not
// the screen's. These functions keep no state between calls, so they may run in any order.
// demo_solo_maps_plugin() returns a whole file instead of loose tags.
content_dialog new_game_dialog_definition()
{
    content_dialog dialog;
    // 560 wide and 440 high, which centres it on the screen: 40 pixels left and right, 20 above
    // and below.
    dialog.bounds = {20, 40, 460, 600};
    // Three columns: mapsets at 10 to 200, maps at 210 to 400, difficulty and active plugins at
    // 410 to 550. Moving an item means checking its neighbours in the column, since gaps are as
    // small as 2 pixels: the "Maps:" title ends at 28 and its list starts at 30.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iNEW_GAME_OK, {400, 460, 428, 550}, "OK"},
        {DIALOG_BUTTON_TAG, iNEW_GAME_CANCEL, {400, 360, 428, 450}, "Cancel"},
        {DIALOG_BUTTON_TAG, iTAGSETS, {400, 20, 428, 120}, "Plugins"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iCAMPAIGNS, {300, 60, 320, 200}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iNEW_GAME_STATIC_TEXT, {10, 210, 28, 400}, "Maps:"},
        {DIALOG_MAP_LIST_TAG, iNEW_GAME_MAP_LIST, {30, 210, 300, 400}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iDIFFICULTY_LEVEL_STATIC_TEXT, {10, 410, 28, 550}, "Difficulty:"},
        {DIALOG_STRING_LIST_TAG, iDIFFICULTY_LEVEL_LIST, {30, 410, 120, 550}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iDIFFICULTY_LEVEL_EXPLANATION, {148, 410, 232, 550}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iACTIVE_PLUGINS_STATIC_TEXT, {236, 410, 254, 550}, "Active plugins:"},
        {DIALOG_PLUGIN_LIST_TAG, iACTIVE_TAGSETS_LIST, {256, 410, 346, 550}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iANTICLUMP_CHECKBOX, {306, 210, 324, 400}, "Anti-clumping"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iKRV_CHECKBOX, {328, 210, 346, 400}, "KRV gameplay"},
        {DIALOG_BITMAP_TAG, iPLUGIN_SOLO_ICON, {300, 10, 340, 50}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iMAPSETS_STATIC_TEXT, {10, 10, 28, 200}, "Mapsets"},
        {DIALOG_PLUGIN_LIST_TAG, iMAPSETS_LIST, {52, 10, 230, 200}, ""},
        {DIALOG_BITMAP_TAG, iPLUGIN_BANNER_ICON, {236, 10, 296, 200}, ""},
        {DIALOG_EDITTEXT_TAG, iMAPSET_FILTER, {30, 10, 48, 200}, ""},
        {DIALOG_DOUBLE_ARROW_TAG, iDIFFICULTY_LEVEL_SELECTOR, {124, 410, 144, 550}, ""},
    };
    return dialog;
}

content_dialog vkrv_dialog_definition()
{
    content_dialog dialog;
    // 400 by 200, centred: 120 pixels remain at each side and 140 above and below.
    dialog.bounds = {140, 120, 340, 520};
    // The text stops at 150 and the button row starts at 160, so a longer warning needs a taller
    // dialog as well as a taller text item.
    dialog.items = {
        {DIALOG_STATIC_TEXT_ITEM_TAG, vTEXT, {10, 10, 150, 390}, ""},
        {DIALOG_BUTTON_TAG, vKRV, {160, 10, 188, 130}, "Keep KRV"},
        {DIALOG_BUTTON_TAG, vANTICLUMP, {160, 140, 188, 280}, "Anti-clumping"},
        {DIALOG_BUTTON_TAG, vCANCEL, {160, 300, 188, 390}, "Cancel"},
    };
    return dialog;
}

content_dialog standard_put_tag_dialog_definition()
{
    content_dialog dialog;
    // The same bounds and button places as the get tag dialog, so a change to one layout should be
    // matched in the other.
    dialog.bounds = {100, 140, 400, 500};
    dialog.items = {
        {DIALOG_BUTTON_TAG, TAG_PICKER_OK, {262, 260, 290, 350}, "Save"},
        {DIALOG_BUTTON_TAG, TAG_PICKER_CANCEL, {262, 160, 290, 250}, "Cancel"},
        {DIALOG_EDITTEXT_TAG, iNEW_TAG_NAME, {34, 10, 52, 350}, ""},
        {DIALOG_TAG_LIST_TAG, iFILES_TO_PUT_LIST, {58, 10, 250, 350}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPUT_PROMPT, {10, 10, 30, 350}, ""},
    };
    return dialog;
}

// Differs from the put tag dialog by having no name field: the list therefore starts at 34 instead
// of 58, and both lists end at 250.
content_dialog standard_get_tag_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {100, 140, 400, 500};
    dialog.items = {
        {DIALOG_BUTTON_TAG, TAG_PICKER_OK, {262, 260, 290, 350}, "Open"},
        {DIALOG_BUTTON_TAG, TAG_PICKER_CANCEL, {262, 160, 290, 250}, "Cancel"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iGET_TAG_PROMPT, {10, 10, 30, 350}, ""},
        {DIALOG_TAG_LIST_TAG, iFILES_TO_GET_TAG_LIST, {34, 10, 250, 350}, ""},
    };
    return dialog;
}

// Both confirmations share the item identifiers, so the prompt item is iREPLACE_PROMPT even when
// the dialog asks about a deletion.
content_dialog confirmation_dialog_definition(const char *confirm_name)
{
    content_dialog dialog;
    // 300 by 120, centred with 170 pixels at each side and 180 above and below.
    dialog.bounds = {180, 170, 300, 470};
    dialog.items = {
        {DIALOG_BUTTON_TAG, TAG_PICKER_OK, {82, 200, 110, 290}, confirm_name},
        {DIALOG_BUTTON_TAG, TAG_PICKER_CANCEL, {82, 100, 110, 190}, "Cancel"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iREPLACE_PROMPT, {10, 10, 74, 290}, ""},
    };
    return dialog;
}

// Ordered from the easiest level to the hardest. A line inserted in the middle shifts the position
// of those after it.
std::vector<std::string> difficulty_explanation_strings()
{
    return {
        "The enemy hesitates and forgives your mistakes.",
        "The enemy fights, but not for long.",
        "The enemy fights as the map was made to be played.",
        "The enemy is many and does not give ground.",
        "The enemy is everywhere and spares no one.",
    };
}

// Position is twice the kind (0 saved game, 1 film) plus 1 for a deletion: deleting a film is 2 *
// 1 + 1 = 3. Keep one "%s" in each, as the strings are formats for a name.
std::vector<std::string> replay_prompt_strings()
{
    return {
        "A saved game named \"%s\" already exists. Replace it?",
        "Delete the saved game \"%s\"?",
        "A film named \"%s\" already exists. Replace it?",
        "Delete the film \"%s\"?",
    };
}

std::vector<content_tag> new_game_dialog_tags()
{
    return {
        make_dialog_definition_tag(NEW_GAME_DIALOG_TAG, "new game", new_game_dialog_definition()),
        make_dialog_background_collection_tag(NEW_GAME_COLLECTION_TAG, "new game background"),
        make_dialog_definition_tag(VKRV_DIALOG_TAG, "krv warning", vkrv_dialog_definition()),
        make_string_list_tag(DIFFICULTY_EXPLANATION_STRING_LIST_TAG, "difficulty explanations",
            difficulty_explanation_strings()),
    };
}

// The two confirmations come from one layout under two tags; the button name is what tells them
// apart.
std::vector<content_tag> tag_picker_tags()
{
    return {
        make_dialog_definition_tag(STANDARD_GET_TAG, "get tag", standard_get_tag_dialog_definition()),
        make_dialog_definition_tag(STANDARD_PUT_TAG_DIALOG, "put tag", standard_put_tag_dialog_definition()),
        make_dialog_definition_tag(SURE_YOU_WANT_TO_REPLACE_DIALOG, "sure to replace",
            confirmation_dialog_definition("Replace")),
        make_dialog_definition_tag(SURE_YOU_WANT_TO_DELETE_DIALOG, "sure to delete",
            confirmation_dialog_definition("Delete")),
        make_string_list_tag(INTERNAL_REPLAY_PROMPTS_TAG, "replay prompts", replay_prompt_strings()),
    };
}

content_monolithic_file demo_solo_maps_plugin()
{
    // Each extra flag is added to SOLO_MAP_FLAGS with an or, so the three maps stay solo maps
    // while covering a plain map, one with anti-clumping and one with the vkrv flag.
    content_monolithic_file plugin = chooser_maps_file(_tag_file_type_plugin,
        {
            {make_tag("ds1m"), "1 outpost", "The Outpost", SOLO_MAP_FLAGS},
            {make_tag("ds2m"), "2 crags", "The Crags", SOLO_MAP_FLAGS | _mesh_uses_anticlump_flag},
            {make_tag("ds3m"), "3 old road", "The Old Road", SOLO_MAP_FLAGS | _mesh_uses_vkrv_flag},
        });
    plugin.version = 0; // not marked as taking the first game's rules
    plugin.url = "http://www.vesk2.invalid/demo-solo-maps";
    // The art is appended to the tags that chooser_maps_file() already put in the plugin, so it
    // must follow that call.
    plugin.tags.push_back(make_collection_tag(SOLO_ICON_COLLECTION_TAG, "demo solo icon", icon_collection()));
    // One tick count and one frame per sequence give a still banner: a single sequence holding a
    // single picture.
    plugin.tags.push_back(
        make_collection_tag(PLUGIN_BANNER_COLLECTION_TAG, "demo solo banner", banner_collection({30}, 1)));
    return plugin;
}

} // namespace vesk
