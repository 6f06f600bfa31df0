// new_game_dialog.h: the single-player new game dialog: mapset, map, difficulty, plugins and the first game's rules,
// and the ngd_ helpers it shares with the network game's parameters dialog.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "interface/choose_plugins.h"

namespace vesk {

struct dialog_data;
struct enum_selector_data;
struct new_game_data;

inline constexpr tag NEW_GAME_DIALOG_TAG = make_tag("!new");
inline constexpr tag NEW_GAME_COLLECTION_TAG = make_tag("!new");
inline constexpr tag VKRV_DIALOG_TAG = make_tag("vkrv");
inline constexpr tag DIFFICULTY_EXPLANATION_STRING_LIST_TAG = make_tag("in04");
inline constexpr tag NET_GAME_SCORING_LIST = make_tag("innn");
inline constexpr tag INTERNAL_GAME_OPTIONS_STRING_LIST_TAG = make_tag("ingo");
inline constexpr tag SOLO_ICON_COLLECTION_TAG = make_tag("##s#");

// Items of '!new'.
enum : int16_t {
    iNEW_GAME_OK = 1,
    iNEW_GAME_CANCEL = 2,
    iTAGSETS = 3,
    iCAMPAIGNS = 4,
    iNEW_GAME_STATIC_TEXT = 5,
    iNEW_GAME_MAP_LIST = 6,
    iDIFFICULTY_LEVEL_STATIC_TEXT = 7,
    iDIFFICULTY_LEVEL_LIST = 8,
    iDIFFICULTY_LEVEL_EXPLANATION = 9,
    iACTIVE_PLUGINS_STATIC_TEXT = 10,
    iACTIVE_TAGSETS_LIST = 11,
    iANTICLUMP_CHECKBOX = 12,
    iKRV_CHECKBOX = 13,
    iPLUGIN_SOLO_ICON = 14,
    iMAPSETS_STATIC_TEXT = 15,
    iMAPSETS_LIST = 16,
    iPLUGIN_BANNER_ICON = 17,
    iMAPSET_FILTER = 18,
    iDIFFICULTY_LEVEL_SELECTOR = 19,
    NUMBER_OF_NEW_GAME_DIALOG_ITEMS = 19,
};

// Items of 'vkrv'.
enum : int16_t {
    vTEXT = 1,
    vKRV = 2,
    vANTICLUMP = 3,
    vCANCEL = 4,
};

inline constexpr char VKRV_WARNING_FORMAT[] =
    "Warning: The \"%s\" plugin possibly conflicts with full KRV Gameplay and may fail to load.  Anti-clumping is a "
    "safer alternative if you're not sure it will work with KRV.";

// The state of one open set-up dialog; the caller owns it. Optional items the layout lacks are NONE.
struct ngd_data {
    dialog_data *dialog;
    new_game_parameter_data *params; // the working parameters the items edit
    boolean netmode;
    uint32_t chosen_mapset_checksum; // 0 for the base game
    int16_t gameplay_selector_value; // -1 without a selector
    int16_t coop_toggle_id;
    int16_t map_list_id;
    int16_t mapset_label_id;
    int16_t mapset_list_id;
    int16_t mapset_filter_id;
    int16_t tagset_list_id;
    int16_t tagset_button_id;
    int16_t plugin_icon_id;
    int16_t plugin_banner_id;
    int16_t difficulty_list_id;
    int16_t difficulty_selector_id;
    int16_t difficulty_explanation_id;
    int16_t anticlump_checkbox_id;
    int16_t vkrv_checkbox_id;
    int16_t gameplay_version_control_id;
};

// Row 0 holds the row count; rows 1 to 5 the difficulty levels, named from 'indl' at each map change.
extern enum_selector_data difficulty_level_selector_data[6];

// Runs the dialog modally; true when the player accepted and the parameters were built into data's.
boolean new_game_dialog(new_game_data *data);

boolean ngd_init(ngd_data *ngd, dialog_data *dialog, new_game_parameter_data *params, boolean netmode,
    uint32_t chosen_mapset_checksum, int16_t gameplay_selector_value, int16_t coop_toggle_id, int16_t map_list_id,
    int16_t mapset_label_id, int16_t mapset_list_id, int16_t mapset_filter_id, int16_t tagset_list_id,
    int16_t tagset_button_id, int16_t plugin_icon_id, int16_t plugin_banner_id, int16_t difficulty_list_id,
    int16_t difficulty_selector_id, int16_t difficulty_explanation_id, int16_t anticlump_checkbox_id,
    int16_t vkrv_checkbox_id, int16_t gameplay_version_control_id);
// One modal step, the network idle of the caller's kind, and the hit handled; the item hit or NONE.
int16_t ngd_itemhit(ngd_data *ngd, int16_t called_from);
// Builds the chosen map's final parameters into out_params, which is never the working record.
boolean ngd_build_game(ngd_data *ngd, new_game_parameter_data *out_params, int16_t minimum_gameplay_version,
    boolean interactive);
void ngd_dispose(ngd_data *ngd);
// Unloads the string lists that come from the plugin set, so that the next set's are read.
void ngd_delete_interface_tags();

void ngd_refresh_lists(ngd_data *ngd, boolean refill_mapsets);
// False, changing nothing, when no map is selected.
boolean ngd_on_map_changed(ngd_data *ngd);
void ngd_on_plugins_changed(ngd_data *ngd);
void ngd_on_difficulty_changed(ngd_data *ngd, int16_t item_hit);
// Handles an item hit of the dialog as ngd_itemhit does after its modal step.
void ngd_handle_item_hit(ngd_data *ngd, int16_t item_hit, int16_t called_from);

// Test seam: the modal step of the dialog and of its warning ('!new' or 'vkrv'); null puts modal_dialog back.
void set_new_game_dialog_modal_step_for_tests(int16_t (*step)(dialog_data *dialog, tag dialog_tag));

} // namespace vesk
