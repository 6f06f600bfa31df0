// new_game_dialog.cpp: the single-player new game dialog and the ngd_ helpers behind it.
//
// Every map change reopens the plugin set the chosen map needs, so the string lists, the icon and the banner the
// dialog shows always come from the plugins that game will load; the lists read from that set are therefore unloaded
// whenever it changes.

#include "interface/new_game_dialog.h"


#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/entry_point_list_control.h"
#include "dialogs/game_graphic_control.h"
#include "dialogs/list_control.h"
#include "dialogs/plugin_list_control.h"
#include "dialogs/private_lists.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/definitions.h"
#include "foundation/entry_points.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "net/idle_modal_dialog.h"

namespace vesk {

namespace {

// Runs the single-player new game dialog and gives the ngd_ functions that keep its lists, boxes
// and pictures in step. An ngd_data ties a dialog to a working copy of the game parameters and to
// the ids of its controls. A hit on a control changes that copy, and where needed the map lists
// are refilled, the plugin set is reopened and the details of the selected map are shown again, in
// that order. Building turns the selected map and the working copy into the final parameters.
// Lists read from the old plugin set must be unloaded before a new set is opened.
constexpr uint32_t NEW_GAME_DIALOG_FLAGS = _dialog_has_bevel_flag | _dialog_is_centered_flag;
constexpr int16_t GRAVE_ACCENT_KEY = 16;
constexpr uint32_t SOLO_ENTRY_POINT_MASK = _mesh_is_single_player_entry_point_flag;
constexpr uint32_t MULTIPLAYER_ENTRY_POINT_MASK = 0xFFFF;
// Bits 0 to 4 are set (1 + 2 + 4 + 8 + 16 = 31), one for each of the five difficulty levels.
constexpr uint32_t DIFFICULTY_INCLUSION_MASK = 31;
constexpr int NUMBER_OF_DIFFICULTY_LEVELS = 5;
constexpr int MAXIMUM_WARNING_LENGTH = 255;

// What must outlive a single dialog: the test step, where null means the real modal_dialog, and
// the storage behind the difficulty names.
struct new_game_dialog_globals_data {
    int16_t (*modal_step)(dialog_data *dialog, tag dialog_tag);
    // The selector's rows point here: the names' list is unloaded at every change of the plugin set.
    char difficulty_names[NUMBER_OF_DIFFICULTY_LEVELS][MAXIMUM_STRING_LIST_STRING_LENGTH + 1];
};

new_game_dialog_globals_data new_game_dialog_globals = {};

int16_t run_modal_step(dialog_data *dialog, tag dialog_tag)
{
    return new_game_dialog_globals.modal_step ? new_game_dialog_globals.modal_step(dialog, dialog_tag)
                                              : modal_dialog(dialog);
}

// Turns the id of a control the dialog lacks into NONE. The same ngd_ code can thus serve dialogs
// with different controls, testing for NONE before it touches an optional one.
int16_t present_or_none(dialog_data *dialog, int16_t item_id)
{
    return item_id != NONE && find_control(dialog, item_id) ? item_id : int16_t(NONE);
}

int16_t collection_among_open_tags(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

// Sets or clears the given bits and keeps the rest: with flags 5, turning off flag 4 leaves 1.
void set_option(new_game_parameter_data *params, uint32_t flag, bool on)
{
    params->option_flags = on ? params->option_flags | flag : params->option_flags & ~flag;
}

// Remembers the player's own choice of rules. It is called on a click on either box, not when a
// map locks them, since the boxes then show the map's rules.
void copy_gameplay_boxes_into_options(ngd_data *ngd)
{
    set_option(ngd->params, _game_option_uses_krv_flag, get_checkbox_state(ngd->dialog, ngd->vkrv_checkbox_id));
    set_option(ngd->params, _game_option_uses_anticlump_flag,
        get_checkbox_state(ngd->dialog, ngd->anticlump_checkbox_id));
}

bool cooperative(const ngd_data *ngd)
{
    return ngd->params->option_flags & _game_option_cooperative_flag;
}

// The picture must come from the tags now open. When the collection is not there, the old art is
// removed and the item hidden, so no picture of a former plugin stays on screen.
void set_picture_from_collection(ngd_data *ngd, int16_t item_id, tag collection)
{
    if (item_id == NONE) return;
    int16_t index = collection_among_open_tags(collection);
    if (index != NONE) {
        set_dialog_bitmap_art(ngd->dialog, item_id, index, 0, 0);
        set_dialog_bitmap_drawing_flags(ngd->dialog, item_id, 0);
    } else {
        set_dialog_bitmap_art(ngd->dialog, item_id, NONE, NONE, NONE);
    }
    bitmap_set_item_visible(ngd->dialog, item_id, index != NONE);
}

void refresh_difficulty_explanation(ngd_data *ngd)
{
    if (ngd->difficulty_explanation_id == NONE) return;
    int16_t list = string_list_tag_to_string_index(DIFFICULTY_EXPLANATION_STRING_LIST_TAG);
    set_bitmap_dialog_static_item_text(ngd->dialog, ngd->difficulty_explanation_id,
        get_string_from_list(list, ngd->params->difficulty_level));
}

// Asks whether a plugin that may not take the first game's rules is to be played with them. False when cancelled
// or when the warning cannot be shown; otherwise *use_vkrv and *use_anticlump hold the answer.
bool confirm_vkrv_with_plugin(const plugin_datum *plugin, boolean *use_vkrv, boolean *use_anticlump)
{
    rectangle2d bounds;
    // Tests that the layout can be read; the bounds are not used. Failing here counts as a
    // cancelled warning for build_game, because the question could not be asked.
    if (!get_dialog_bounds_from_file(VKRV_DIALOG_TAG, &bounds)) return false;
    dialog_data *dialog = new_dialog(VKRV_DIALOG_TAG, nullptr, nullptr, NONE, NEW_GAME_DIALOG_FLAGS);
    if (!dialog) return false;
    char text[MAXIMUM_WARNING_LENGTH + 1];
    slprintf(text, sizeof(text), VKRV_WARNING_FORMAT, plugin->name);
    set_bitmap_dialog_static_item_text(dialog, vTEXT, text);
    set_default_dialog_item(dialog, vANTICLUMP);
    set_dialog_cancel_item(dialog, vCANCEL);
    // Hits on other items are ignored, so the loop ends with one of the three answers.
    int16_t hit = NONE;
    do {
        hit = run_modal_step(dialog, VKRV_DIALOG_TAG);
    } while (hit != vKRV && hit != vANTICLUMP && hit != vCANCEL);
    dispose_dialog(dialog);
    // Only this answer writes to the outputs. For vKRV the caller's values already hold what was
    // asked for, and for vCANCEL they must stay as they were.
    if (hit == vANTICLUMP) {
        *use_vkrv = false;
        *use_anticlump = true;
    }
    return hit != vCANCEL;
}

// ngd_build_game, telling the caller whether the warning was cancelled (the dialog then goes on).
boolean build_game(ngd_data *ngd, new_game_parameter_data *out_params, int16_t minimum_gameplay_version,
    boolean interactive, bool *warning_cancelled)
{
    *warning_cancelled = false;
    // Works in three stages: settle the rules, find the plugins the map needs, then write the
    // result. The rules are also stored in ngd->params, while the plugin set found goes to
    // out_params alone.
    new_game_parameter_data *params = ngd->params;
    full_entry_point entry_point;
    // With no map selected nothing can be built, and the options are left untouched.
    if (!get_entry_point_list_item_data(ngd->dialog, ngd->map_list_id, int16_t(NONE), &entry_point)) return false;

    boolean use_vkrv = (params->option_flags & _game_option_uses_krv_flag) != 0;
    boolean use_anticlump = (params->option_flags & _game_option_uses_anticlump_flag) != 0;
    const uint32_t mesh_flags = entry_point.mesh_flags;
    const int16_t plugin_index = entry_point.plugin_index;

    int32_t version_to_set = GAMEPLAY_VERSION_MAX, plugin_version = NONE;
    get_gameplay_selector_settings(ngd->gameplay_selector_value, &version_to_set, &plugin_version);
    // The minimum raises the version used for finding plugins but not version_to_set. With a
    // plugin version of 3 and a minimum of 5, plugins are sought for 5; a minimum of NONE changes
    // nothing.
    if (minimum_gameplay_version != NONE && minimum_gameplay_version > plugin_version) {
        plugin_version = minimum_gameplay_version;
    }

    if (mesh_flags & _mesh_uses_anticlump_flag) {
        // The map's own rules, as its locked boxes show them, win over the remembered choice.
        use_vkrv = false;
        use_anticlump = true;
    } else if (mesh_flags & _mesh_uses_vkrv_flag) {
        use_vkrv = true;
    } else if (interactive && use_vkrv) {
        // The question is put only in an interactive build, for a map without rules of its own,
        // when the player has asked for vkrv. Trial builds thus never open a dialog.
        const plugin_datum *plugin = get_plugin_data(plugin_index);
        // A version equal to PLUGIN_NO_FLAGS has no usable flag bits, so it is ruled out before
        // the compatible bit is tested. Such a plugin leads to the question.
        bool compatible = plugin && uint16_t(plugin->version) != PLUGIN_NO_FLAGS
            && (plugin->version & _plugin_compatible_with_vkrv_flag);
        if (plugin && !compatible && !confirm_vkrv_with_plugin(plugin, &use_vkrv, &use_anticlump)) {
            *warning_cancelled = true;
        }
    }
    // Written before the cancel test. After a cancelled warning both values are still those read
    // from the options, so the player's choice comes through unchanged.
    set_option(params, _game_option_uses_krv_flag, use_vkrv);
    set_option(params, _game_option_uses_anticlump_flag, use_anticlump);
    if (*warning_cancelled) return false;

    int16_t chosen[MAXIMUM_ENCODED_PLUGINS] = {};
    int16_t chosen_count = 0;
    // The player's chosen plugins are stored encoded. They are decoded to indexes here, joined
    // with what the map needs, and encoded again for the result.
    tag_file_plugins_decode(chosen, &chosen_count, params->plugin_data, nullptr);
    int16_t plugins[MAXIMUM_ENCODED_PLUGINS] = {};
    int16_t plugin_count = 0;
    // The dependency name counts only when the mesh says it requires a plugin; otherwise null is
    // passed.
    const char *required = mesh_flags & _mesh_requires_plugin_flag ? entry_point.dependency_name : nullptr;
    if (!tag_files_build_plugin_indices_for_entrypoint(plugins, &plugin_count, MAXIMUM_ENCODED_PLUGINS, chosen,
            chosen_count, MAXIMUM_PLUGIN_INDEXES, plugin_index, required, &use_vkrv, plugin_version, interactive)) {
        return false;
    }
    // use_vkrv was passed by address to the plugin search, so it is looked at again here. The two
    // rule sets exclude each other and vkrv wins.
    if (use_vkrv) use_anticlump = false;

    // The two must be separate records: out_params gets the full plugin set for this map, while
    // params keeps the player's own choice for the next build. Sharing one record would overwrite
    // that choice.
    if (!VESK_CHECK(_assertion_plain, out_params != params, "out_params != user_params", nullptr)) return false;
    *out_params = *params;
    update_game_parameters_for_gameplay_version(version_to_set, out_params);
    // Set after the version update, so that the rules settled above hold whatever that update does
    // to the options.
    set_option(out_params, _game_option_uses_krv_flag, use_vkrv);
    set_option(out_params, _game_option_uses_anticlump_flag, use_anticlump);
    out_params->plugin_count = plugin_count;
    // The copy brought over the player's encoded plugins. Clearing them first leaves nothing of
    // that list behind a shorter new one.
    memset(out_params->plugin_data, 0, sizeof(out_params->plugin_data));
    tag_file_plugins_encode(plugins, plugin_count, out_params->plugin_data);
    return true;
}

} // namespace

// The first row carries the number of levels instead of a level, so level row i sits at index i +
// 1. The texts are pointed at the copied names in ngd_on_map_changed.
enum_selector_data difficulty_level_selector_data[6] = {
    {nullptr, NUMBER_OF_DIFFICULTY_LEVELS},
    {"", _difficulty_kindergarten},
    {"", _difficulty_kindergarten + 1},
    {"", _difficulty_kindergarten + 2},
    {"", _difficulty_kindergarten + 3},
    {"", _difficulty_total_carnage},
};

void set_new_game_dialog_modal_step_for_tests(int16_t (*step)(dialog_data *dialog, tag dialog_tag))
{
    new_game_dialog_globals.modal_step = step;
}

// Works on a copy of the saved solo parameters, so the preferences stay unchanged until the end.
// Returns true only for OK with a successful build, and data is written only then.
boolean new_game_dialog(new_game_data *data)
{
    new_game_parameter_data working = game_preferences.solo_new_game_params;
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(NEW_GAME_DIALOG_TAG, &bounds)) return false;
    dialog_data *dialog = new_dialog(NEW_GAME_DIALOG_TAG, nullptr, nullptr, NONE, NEW_GAME_DIALOG_FLAGS);
    if (!dialog) return false;

    ngd_data ngd;
    working.option_flags |= _game_option_cooperative_flag; // solo maps are listed as cooperative ones
    // This dialog has no cooperative toggle and no gameplay version control, so both ids are NONE
    // and the cooperative flag set above stays on. The ids are passed by position and must keep
    // the order of the parameters.
    ngd_init(&ngd, dialog, &working, false, game_preferences.chosen_solo_mapset_checksum, NONE, NONE,
        iNEW_GAME_MAP_LIST, iMAPSETS_STATIC_TEXT, iMAPSETS_LIST, iMAPSET_FILTER, iACTIVE_TAGSETS_LIST, iTAGSETS,
        iPLUGIN_SOLO_ICON, iPLUGIN_BANNER_ICON, iDIFFICULTY_LEVEL_LIST, iDIFFICULTY_LEVEL_SELECTOR,
        iDIFFICULTY_LEVEL_EXPLANATION, iANTICLUMP_CHECKBOX, iKRV_CHECKBOX, NONE);
    int16_t background = collection_among_open_tags(NEW_GAME_COLLECTION_TAG);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_dialog_focus(dialog, iNEW_GAME_MAP_LIST);
    set_default_dialog_item(dialog, iNEW_GAME_OK);
    set_dialog_cancel_item(dialog, iNEW_GAME_CANCEL);

    new_game_parameter_data built;
    boolean accepted = false, was_built = false;
    for (;;) {
        // ngd_itemhit has already dealt with the hit when it returns; the loop looks only for OK
        // and Cancel.
        int16_t hit = ngd_itemhit(&ngd, _called_from_local_dialog);
        if (hit != iNEW_GAME_OK && hit != iNEW_GAME_CANCEL) continue;
        bool warning_cancelled = false;
        // Cancel builds too, but without asking questions. The build then merely tells whether the
        // choices are complete enough to be remembered.
        was_built = build_game(&ngd, &built, NONE, hit == iNEW_GAME_OK, &warning_cancelled);
        // A cancelled warning goes back to the dialog with nothing built.
        if (warning_cancelled) continue;
        accepted = hit == iNEW_GAME_OK && was_built;
        break;
    }

    // The choices are kept after Cancel as well as after OK, provided they could be built. What is
    // saved is the working copy with the player's own plugins, not the set worked out for one map.
    if (was_built) {
        game_preferences.solo_new_game_params = working;
        game_preferences.solo_gameplay_selector_value = ngd.gameplay_selector_value;
        game_preferences.chosen_solo_mapset_checksum = ngd.chosen_mapset_checksum;
        write_game_preferences();
    }
    if (accepted) data->parameters = built;
    ngd_dispose(&ngd);
    return accepted;
}

// Ties the dialog, the parameters and the control ids together, sets up the controls and fills
// them. params is kept by pointer and changed in place, so it must live as long as ngd; the dialog
// is disposed of by ngd_dispose. Returns false when no map could be selected.
boolean ngd_init(ngd_data *ngd, dialog_data *dialog, new_game_parameter_data *params, boolean netmode,
    uint32_t chosen_mapset_checksum, int16_t gameplay_selector_value, int16_t coop_toggle_id, int16_t map_list_id,
    int16_t mapset_label_id, int16_t mapset_list_id, int16_t mapset_filter_id, int16_t tagset_list_id,
    int16_t tagset_button_id, int16_t plugin_icon_id, int16_t plugin_banner_id, int16_t difficulty_list_id,
    int16_t difficulty_selector_id, int16_t difficulty_explanation_id, int16_t anticlump_checkbox_id,
    int16_t vkrv_checkbox_id, int16_t gameplay_version_control_id)
{
    *ngd = {};
    ngd->dialog = dialog;
    ngd->params = params;
    ngd->netmode = netmode;
    ngd->chosen_mapset_checksum = chosen_mapset_checksum;
    ngd->gameplay_selector_value = gameplay_selector_value;
    // Ids that pass through present_or_none belong to controls a dialog may lack. The others are
    // stored as given and used without a test, so the dialog has to have them.
    ngd->coop_toggle_id = present_or_none(dialog, coop_toggle_id);
    ngd->map_list_id = map_list_id;
    ngd->mapset_label_id = mapset_label_id;
    ngd->mapset_list_id = mapset_list_id;
    ngd->mapset_filter_id = mapset_filter_id;
    ngd->tagset_list_id = present_or_none(dialog, tagset_list_id);
    ngd->tagset_button_id = tagset_button_id;
    ngd->plugin_icon_id = present_or_none(dialog, plugin_icon_id);
    ngd->plugin_banner_id = present_or_none(dialog, plugin_banner_id);
    ngd->difficulty_list_id = present_or_none(dialog, difficulty_list_id);
    ngd->difficulty_selector_id = present_or_none(dialog, difficulty_selector_id);
    ngd->difficulty_explanation_id = present_or_none(dialog, difficulty_explanation_id);
    ngd->anticlump_checkbox_id = anticlump_checkbox_id;
    ngd->vkrv_checkbox_id = vkrv_checkbox_id;
    ngd->gameplay_version_control_id = present_or_none(dialog, gameplay_version_control_id);

    if (ngd->difficulty_list_id != NONE) {
        bitmap_set_list_sort_proc(dialog, ngd->difficulty_list_id, nullptr);
        bitmap_set_list_flag(dialog, ngd->difficulty_list_id, _list_cant_lose_selection_flag, true);
        bitmap_set_list_flag(dialog, ngd->difficulty_list_id, _list_dont_draw_scrollbars_flag, true);
        bitmap_set_list_flag(dialog, ngd->difficulty_list_id, _list_has_shaded_background_flag, false);
    }
    // A double click on a map is reported as a hit on OK, so it starts the game straight away.
    bitmap_set_listbox_doubleclick_itemhit(dialog, map_list_id, iNEW_GAME_OK);
    bitmap_set_list_flag(dialog, map_list_id, _list_draw_focus_box_flag, false);
    bitmap_set_list_flag(dialog, map_list_id, _list_has_shaded_background_flag, true);
    bitmap_set_list_flag(dialog, mapset_list_id, _list_has_shaded_background_flag, false);
    if (ngd->tagset_list_id != NONE) {
        bitmap_set_list_sort_proc(dialog, ngd->tagset_list_id, nullptr);
        bitmap_set_list_flag(dialog, ngd->tagset_list_id, _list_can_be_focused_flag, false);
        bitmap_set_list_flag(dialog, ngd->tagset_list_id, _list_draw_focus_box_flag, false);
        bitmap_set_list_flag(dialog, ngd->tagset_list_id, _list_has_shaded_background_flag, true);
        bitmap_set_list_flag(dialog, ngd->tagset_list_id, _list_cannot_accept_row_clicks_flag, true);
    }
    const uint32_t box_flags = _button_control_draw_side_by_side_flag
        | _button_control_stays_checked_when_disabled_flag;
    set_button_control_flags(dialog, anticlump_checkbox_id, box_flags);
    set_button_control_flags(dialog, vkrv_checkbox_id, box_flags);
    if (ngd->coop_toggle_id != NONE) set_checkbox_state(dialog, ngd->coop_toggle_id, cooperative(ngd));
    set_gameplay_selector_value(dialog, ngd->gameplay_version_control_id, ngd->gameplay_selector_value);
    if (ngd->gameplay_version_control_id != NONE) {
        // The value is read back from the control, so ngd holds what the control really shows and
        // not merely what was asked for.
        ngd->gameplay_selector_value = int16_t(get_gameplay_selector_value(dialog, ngd->gameplay_version_control_id));
    }
    set_plugin_list_filter_control(dialog, mapset_list_id, mapset_filter_id);
    if (ngd->difficulty_selector_id != NONE) set_double_arrow_direction(dialog, ngd->difficulty_selector_id, true);

    // The lists come first: filling them selects a map and opens its plugin set, and
    // ngd_on_map_changed then reads the rules, pictures and names from that.
    ngd_refresh_lists(ngd, true);
    return ngd_on_map_changed(ngd);
}

// Fills the map list for the selected mapset, after refilling the mapsets themselves if asked, and
// then reopens the plugins. The caller must follow it with ngd_on_map_changed to bring the boxes,
// pictures and names up to date.
void ngd_refresh_lists(ngd_data *ngd, boolean refill_mapsets)
{
    dialog_data *dialog = ngd->dialog;
    if (refill_mapsets) {
        initialize_plugin_list_control(dialog, ngd->mapset_list_id, nullptr, 0, false, ngd->chosen_mapset_checksum,
            cooperative(ngd) ? _solo_plugin_list_control : _multi_plugin_list_control);
        set_plugin_list_sort_method(dialog, ngd->mapset_list_id,
            (game_preferences.flags & _game_pref_alphabetical_mapset_sorting_flag) != 0);
    }

    // The selected map is noted before the list is filled anew, so that it can be selected again.
    // With no selection yet, as when the dialog opens, the map remembered in the parameters is
    // used.
    tag kept_map = get_entry_point_list_item_value(dialog, ngd->map_list_id, int16_t(NONE));
    if (kept_map == tag(NONE)) kept_map = ngd->params->scenario_tag;

    int16_t plugin_index = BASE_GAME_PLUGIN_INDEX;
    if (!get_plugin_list_selected_plugin_index(dialog, ngd->mapset_list_id, &plugin_index)) {
        // Without a selected mapset the base game stands in. If even that has no plugin data, the
        // index becomes NONE and the remembered checksum 0.
        plugin_index = BASE_GAME_PLUGIN_INDEX;
    }
    const plugin_datum *plugin = get_plugin_data(plugin_index);
    if (!plugin) plugin_index = NONE;
    int16_t active[1] = {plugin_index};
    entry_points_open(NONE, active, 1);
    ngd->chosen_mapset_checksum = plugin ? plugin->checksum : 0;

    // The grave accent key turns the list over to the other kind of map.
    bool solo_maps = cooperative(ngd) != bool(key_down(GRAVE_ACCENT_KEY));
    // In a cooperative game with the key up, true != false gives solo maps; with the key down,
    // true != true gives multiplayer maps. In other games it is the other way round.
    populate_map_list_plugin_restricted(dialog, ngd->map_list_id,
        solo_maps ? SOLO_ENTRY_POINT_MASK : MULTIPLAYER_ENTRY_POINT_MASK, kept_map, plugin_index, ngd->netmode);

    ngd_on_plugins_changed(ngd);
}

// Unloads the old lists, makes a trial build to learn which plugins the game would use, opens
// those and shows them in the list of active ones. The unloading comes first so that later lookups
// find the new set's texts.
void ngd_on_plugins_changed(ngd_data *ngd)
{
    ngd_delete_interface_tags();
    new_game_parameter_data scratch;
    bool warning_cancelled = false;
    // Not interactive, so no warning can appear while the player is merely browsing. The result
    // goes to a scratch record; if it fails, no new set is opened and the active list is filled
    // with no plugins.
    bool built = build_game(ngd, &scratch, NONE, false, &warning_cancelled);
    if (built) tag_file_plugins_open(scratch.plugin_data, scratch.plugin_count, true);
    if (ngd->tagset_list_id != NONE) {
        initialize_plugin_list_control(ngd->dialog, ngd->tagset_list_id, built ? scratch.plugin_data : nullptr,
            built ? scratch.plugin_count : 0, true, 0, _active_plugin_list_control);
    }
}

// Brings what depends on the selected map up to date: the rule boxes, the pictures, the difficulty
// names and the remembered map. It reads from the plugin set already open, so a change of that set
// has to come first. With no map selected it changes nothing and returns false.
boolean ngd_on_map_changed(ngd_data *ngd)
{
    dialog_data *dialog = ngd->dialog;
    full_entry_point entry_point;
    if (!get_entry_point_list_item_data(dialog, ngd->map_list_id, int16_t(NONE), &entry_point)) return false;

    // A box that stays checked while disabled takes a new state only once enabled.
    bitmap_set_item_enabled(dialog, ngd->anticlump_checkbox_id, true);
    bitmap_set_item_enabled(dialog, ngd->vkrv_checkbox_id, true);
    // A map with rules of its own shows them in boxes the player cannot change. A map without them
    // shows the player's choice and leaves the boxes open.
    bool locked = true;
    if (entry_point.mesh_flags & _mesh_uses_anticlump_flag) {
        set_checkbox_state(dialog, ngd->anticlump_checkbox_id, true);
        set_checkbox_state(dialog, ngd->vkrv_checkbox_id, false);
    } else if (entry_point.mesh_flags & _mesh_uses_vkrv_flag) {
        set_checkbox_state(dialog, ngd->vkrv_checkbox_id, true);
        set_checkbox_state(dialog, ngd->anticlump_checkbox_id, false);
    } else {
        set_checkbox_state(dialog, ngd->vkrv_checkbox_id,
            (ngd->params->option_flags & _game_option_uses_krv_flag) != 0);
        set_checkbox_state(dialog, ngd->anticlump_checkbox_id,
            (ngd->params->option_flags & _game_option_uses_anticlump_flag) != 0);
        locked = false;
    }
    bitmap_set_item_enabled(dialog, ngd->anticlump_checkbox_id, !locked);
    bitmap_set_item_enabled(dialog, ngd->vkrv_checkbox_id, !locked);

    set_picture_from_collection(ngd, ngd->plugin_icon_id, SOLO_ICON_COLLECTION_TAG);
    set_picture_from_collection(ngd, ngd->plugin_banner_id, PLUGIN_BANNER_COLLECTION_TAG);

    const int16_t level = ngd->params->difficulty_level;
    if (ngd->difficulty_list_id != NONE) {
        // The list is emptied and filled again because another plugin set may name the levels
        // differently; the level itself is then selected anew.
        bitmap_empty_list(dialog, ngd->difficulty_list_id);
        append_strings_to_list_with_mask(dialog, ngd->difficulty_list_id, DIFFICULTY_LEVEL_STRING_LIST_TAG,
            DIFFICULTY_INCLUSION_MASK, true);
        select_string_list_by_identifier(dialog, ngd->difficulty_list_id, level);
    }
    if (ngd->difficulty_selector_id != NONE) {
        int16_t names = string_list_tag_to_string_index(DIFFICULTY_LEVEL_STRING_LIST_TAG);
        // Without the list of names the selector keeps its earlier texts and value.
        if (names != NONE) {
            for (int i = 0; i < NUMBER_OF_DIFFICULTY_LEVELS; ++i) {
                char *name = new_game_dialog_globals.difficulty_names[i];
                strlcpy(name, get_string_from_list(names, int16_t(i)), MAXIMUM_STRING_LIST_STRING_LENGTH + 1);
                // Row 0 holds the count, so the name of level 0 goes to row 1 and that of level 4
                // to row 5.
                difficulty_level_selector_data[i + 1].text = name;
            }
            set_enum_selector_value(dialog, ngd->difficulty_selector_id, difficulty_level_selector_data, level);
        }
    }
    refresh_difficulty_explanation(ngd);
    // Remembered so that ngd_refresh_lists can fall back on this map when the list has no
    // selection.
    ngd->params->scenario_tag = entry_point.subgroup_tag;
    return true;
}

// Takes the level from whichever of the two controls was hit. An answer of NONE keeps the former
// level, and the explanation is refreshed either way.
void ngd_on_difficulty_changed(ngd_data *ngd, int16_t item_hit)
{
    if (item_hit == ngd->difficulty_list_id) {
        int32_t level = get_string_list_selected_identifier(ngd->dialog, ngd->difficulty_list_id);
        if (level != NONE) ngd->params->difficulty_level = int16_t(level);
    } else if (item_hit == ngd->difficulty_selector_id) {
        int32_t level = get_enum_selector_value(ngd->dialog, ngd->difficulty_selector_id,
            difficulty_level_selector_data);
        if (level != NONE) ngd->params->difficulty_level = int16_t(level);
    }
    refresh_difficulty_explanation(ngd);
}

// One turn of the dialog loop: wait for a step, do the idle work, act on the hit, then hand it
// back so the caller can look for its own items such as OK. The idle work runs even when nothing
// was hit.
int16_t ngd_itemhit(ngd_data *ngd, int16_t called_from)
{
    int16_t hit = run_modal_step(ngd->dialog, NEW_GAME_DIALOG_TAG);
    idle_modal_dialog(called_from);
    ngd_handle_item_hit(ngd, hit, called_from);
    return hit;
}

void ngd_handle_item_hit(ngd_data *ngd, int16_t hit, int16_t called_from)
{
    dialog_data *dialog = ngd->dialog;
    // This must come before the comparisons: absent controls have the id NONE, and a step without
    // a hit would otherwise match one of them.
    if (hit == NONE) return;
    if (hit == ngd->mapset_label_id) {
        game_preferences.flags ^= _game_pref_alphabetical_mapset_sorting_flag;
        set_plugin_list_sort_method(dialog, ngd->mapset_list_id,
            (game_preferences.flags & _game_pref_alphabetical_mapset_sorting_flag) != 0);
    } else if (hit == ngd->coop_toggle_id) {
        bool checked = get_checkbox_state(dialog, ngd->coop_toggle_id);
        // The lists are rebuilt only if the box now differs from the stored flag. The flag must
        // change first, because the refill reads it to choose the kind of mapsets and maps.
        if (checked != cooperative(ngd)) {
            set_option(ngd->params, _game_option_cooperative_flag, checked);
            ngd_refresh_lists(ngd, true);
            refilter_plugin_list_now(dialog, ngd->mapset_list_id, ngd->mapset_filter_id);
            ngd_on_map_changed(ngd);
        }
    } else if (hit == ngd->map_list_id) {
        ngd_on_map_changed(ngd);
    } else if (hit == ngd->mapset_list_id) {
        // The mapsets are not refilled here, since the hit came from that very list; only the maps
        // and plugins that follow from the selection change.
        ngd_refresh_lists(ngd, false);
        ngd_on_map_changed(ngd);
    } else if (hit == ngd->mapset_filter_id) {
        // The filter field refilters the list by itself.
    } else if (hit == ngd->tagset_button_id) {
        // The chooser is handed the player's own encoded plugins to edit. The set is then reopened
        // before the map's pictures and names are read from it.
        do_choose_plugins_dialog(ngd->params->plugin_data, called_from);
        ngd_on_plugins_changed(ngd);
        ngd_on_map_changed(ngd);
    } else if (hit == ngd->difficulty_list_id || hit == ngd->difficulty_selector_id) {
        ngd_on_difficulty_changed(ngd, hit);
    } else if (hit == ngd->vkrv_checkbox_id) {
        // The two rules exclude each other, so a click on one box clears the other before both are
        // copied to the options. Both may still end up off, when the clicked box was just
        // unchecked.
        set_checkbox_state(dialog, ngd->anticlump_checkbox_id, false);
        copy_gameplay_boxes_into_options(ngd);
    } else if (hit == ngd->anticlump_checkbox_id) {
        set_checkbox_state(dialog, ngd->vkrv_checkbox_id, false);
        copy_gameplay_boxes_into_options(ngd);
    } else if (hit == ngd->gameplay_version_control_id) {
        ngd->gameplay_selector_value = int16_t(get_gameplay_selector_value(dialog, ngd->gameplay_version_control_id));
    }
}

// A cancelled warning and a failed build both come back as false here; new_game_dialog calls
// build_game directly to tell them apart.
boolean ngd_build_game(ngd_data *ngd, new_game_parameter_data *out_params, int16_t minimum_gameplay_version,
    boolean interactive)
{
    bool warning_cancelled = false;
    return build_game(ngd, out_params, minimum_gameplay_version, interactive, &warning_cancelled);
}

void ngd_dispose(ngd_data *ngd)
{
    if (ngd->dialog) dispose_dialog(ngd->dialog);
    // Cleared so that a second call does nothing and does not dispose of the dialog twice.
    ngd->dialog = nullptr;
}

// Drops the string lists that a plugin may replace, so that the next lookup reads them afresh.
// Pointers into their texts end here, which is why the difficulty selector points at copies.
void ngd_delete_interface_tags()
{
    for (tag list : {DIFFICULTY_LEVEL_STRING_LIST_TAG, DIFFICULTY_EXPLANATION_STRING_LIST_TAG, NET_GAME_SCORING_LIST,
             INTERNAL_GAME_OPTIONS_STRING_LIST_TAG}) {
        delete_string_list_definition_tag(list);
    }
}

} // namespace vesk
