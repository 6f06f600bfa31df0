// game_parameters_writer.cpp: the network game parameters dialog: mapsets and maps on the left, the game as it will
// be listed below them, names, difficulty, scoring and limits on the right, the options along the bottom.

#include "content/game_parameters_writer.h"

#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "net/game_parameters_dialog.h"

namespace vesk {

using namespace ngp;

// Lays out the full-screen dialog for setting up a network game and packs it with a background
// collection as two tags. The layout is fixed data: each entry gives the control's kind, its item
// number, its rectangle and its starting text. The dialog's code finds controls by the item
// numbers from the ngp namespace, so the numbers tie this table to that code while the rectangles
// only place things.
content_dialog game_parameters_dialog_definition()
{
    content_dialog dialog;
    // Rectangles run top, left, bottom, right, so this is 480 high and 640 wide.
    dialog.bounds = {0, 0, 480, 640};
    // Lists, edit boxes, arrows and pictures start with empty text. In the right column the limits
    // step down by 24: labels are 18 high and arrows 20, which leaves 4 pixels between one arrow
    // and the next, as from 282 to 286. The third row of options at the bottom reaches 454, past
    // the top of the buttons at 450. It clears them only sideways, lying between 140 and 398 while
    // Plugins ends at 110 and Cancel starts at 440. Widening any of these needs a check against
    // both.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iNETGAME_PARAMS_OK, {450, 540, 476, 630}, "OK"},
        {DIALOG_BUTTON_TAG, iNETGAME_PARAMS_CANCEL, {450, 440, 476, 530}, "Cancel"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iCOOPERATIVE_PLAY, {10, 410, 28, 630}, "Cooperative"},
        {DIALOG_MAP_LIST_TAG, iMAP, {10, 210, 120, 400}, ""},
        {DIALOG_GAME_GRAPHIC_TAG, iGAME_DESCRIPTION, {204, 10, 392, 398}, ""},
        {DIALOG_BUTTON_TAG, iCHOOSE_PLUGINS_BUTTON, {450, 10, 476, 110}, "Plugins"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iKRV, {380, 410, 398, 630}, "KRV gameplay"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iANTICLUMP, {358, 410, 376, 630}, "Anti-clumping"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iSCORING_STATIC_TEXT, {154, 410, 170, 630}, "Scoring:"},
        {DIALOG_STRING_LIST_TAG, iSCORING, {172, 410, 258, 630}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iNAME_STATIC_TEXT, {32, 410, 50, 470}, "Name:"},
        {DIALOG_EDITTEXT_TAG, iNAME, {32, 475, 50, 630}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPASSWORD_STATIC_TEXT, {54, 410, 72, 470}, "Password:"},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iPASSWORD, {54, 475, 72, 630}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iDIFFICULTY_STATIC_TEXT, {76, 410, 92, 520}, "Difficulty:"},
        {DIALOG_STRING_LIST_TAG, iDIFFICULTY, {94, 410, 150, 520}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iMAXIMUM_PLAYERS_STATIC_TEXT, {262, 410, 280, 520}, "Players:"},
        {DIALOG_DOUBLE_ARROW_TAG, iMAXIMUM_PLAYERS_DOUBLE_ARROW, {262, 525, 282, 630}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iTIME_LIMIT_STATIC_TEXT, {286, 410, 304, 520}, "Time limit:"},
        {DIALOG_DOUBLE_ARROW_TAG, iTIME_LIMIT_DOUBLE_ARROW, {286, 525, 306, 630}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iPLANNING_TIME_CHECK_BOX, {310, 410, 328, 520}, "Planning"},
        {DIALOG_DOUBLE_ARROW_TAG, iPLANNING_TIME_DOUBLE_ARROW, {310, 525, 330, 630}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_UNIT_TRADING, {396, 10, 414, 135}, "Unit trading"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_OLD_CLIENTS, {402, 410, 420, 520}, "Old clients"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iSERVER_IS_OBSERVER, {416, 10, 434, 135}, "Host observes"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_OVERHEAD_MAP, {396, 140, 414, 265}, "Overhead map"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_VETERAN_UNITS, {416, 140, 434, 265}, "Veterans"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_ALLIANCES, {396, 270, 414, 398}, "Alliances"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iALLOW_MULTIPLAYER_TEAMS, {416, 270, 434, 398}, "Teams"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iMAXIMUM_TEAMS_CHECK_BOX, {334, 410, 352, 520}, "Most teams"},
        {DIALOG_DOUBLE_ARROW_TAG, iMAXIMUM_TEAMS_DOUBLE_ARROW, {334, 525, 354, 630}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iDEATHMATCH, {436, 140, 454, 265}, "Deathmatch"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iSHOW_CUTSCENES, {436, 270, 454, 398}, "Cutscenes"},
        {DIALOG_PLUGIN_LIST_TAG, iMAPSETS_LIST, {48, 10, 150, 200}, ""},
        {DIALOG_EDITTEXT_TAG, iMAPSETS_FILTER, {28, 10, 46, 200}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iMAPSETS_STATIC_TEXT, {10, 10, 26, 200}, "Mapsets"},
        {DIALOG_BITMAP_TAG, iPLUGIN_BANNER, {152, 10, 198, 150}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iLEVEL_STATIC_TEXT, {76, 525, 92, 630}, "Level"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iACTIVE_TAGSETS_STATIC_TEXT, {122, 210, 138, 400}, "Active plugins:"},
        {DIALOG_PLUGIN_LIST_TAG, iACTIVE_TAGSETS_LIST, {140, 210, 198, 400}, ""},
        {DIALOG_DOUBLE_ARROW_TAG, iDIFFICULTY_DOUBLE_ARROW, {94, 525, 114, 630}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iDIFFICULTY_DESCRIPTION, {116, 525, 150, 630}, ""},
        {DIALOG_BITMAP_TAG, iPLUGIN_ICON, {152, 160, 192, 200}, ""},
    };
    return dialog;
}

// The definition and its background are made together because they are stored under separate tags;
// a game folder given only one of them would lack half of the dialog.
std::vector<content_tag> game_parameters_dialog_tags()
{
    // The background comes from the shared helper that most in-game dialogs use as well, so it
    // holds no art made for this layout.
    return {
        make_dialog_definition_tag(NETGAME_PARAMS_DIALOG_TAG, "network game parameters",
            game_parameters_dialog_definition()),
        make_dialog_background_collection_tag(NETGAME_PARAMS_COLLECTION_TAG, "network game parameters background"),
    };
}

} // namespace vesk
