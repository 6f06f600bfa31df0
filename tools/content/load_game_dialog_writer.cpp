// load_game_dialog_writer.cpp: the saved-game dialogs' definitions, laid out for a 640 x 480 screen.

#include "content/load_game_dialog_writer.h"

#include "dialogs/bitmap_controls.h"
#include "shell/saved_games.h"

namespace vesk {

// Lays out the dialogs for loading and saving a game and wraps each as a dialog definition tag.
// Each definition is plain data: a frame and a list of items with kind, number, rectangle and
// text. The item numbers are how other code refers to the controls, so they must stay in step with
// the constants. Items with empty text get none from the definition.
content_dialog load_game_dialog_definition()
{
    content_dialog dialog;
    // Top, left, bottom, right: 360 high, 480 wide and centred on the screen, as (60 + 420) / 2 is
    // 240 and (80 + 560) / 2 is 320. Item rectangles count from the dialog's own corner.
    dialog.bounds = {60, 80, 420, 560};
    dialog.items = {
        {DIALOG_BUTTON_TAG, iLOAD_GAME, {320, 380, 348, 470}, "Load"},
        {DIALOG_BUTTON_TAG, iCANCEL_LOAD_GAME, {320, 280, 348, 370}, "Cancel"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iGET_PROMPT, {10, 10, 30, 470}, "Choose a saved game to continue:"},
        {DIALOG_STRING_LIST_TAG, iFILES_TO_GET_LIST, {40, 10, 300, 220}, ""},
        {DIALOG_SNAPSHOT_TAG, iSNAPSHOT, {40, 240, 160, 400}, ""},
        {DIALOG_BUTTON_TAG, iDELETE_GAME, {320, 10, 348, 100}, "Delete"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iDATE, {170, 240, 190, 470}, ""},
    };
    return dialog;
}

content_tag make_load_game_dialog_tag()
{
    return make_dialog_definition_tag(STANDARD_GET_SAVEGAME_TAG, "open saved game", load_game_dialog_definition());
}

// The load dialog's frame, with the name field above the list and the picture of the game being saved.
content_dialog save_game_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {60, 80, 420, 560};
    // The name field takes rows 40 to 60, so the list starts at 70 here, not at 40 as in the load
    // dialog.
    dialog.items = {
        {DIALOG_BUTTON_TAG, 1, {320, 380, 348, 470}, "Save"},
        {DIALOG_BUTTON_TAG, 2, {320, 280, 348, 370}, "Cancel"},
        {DIALOG_EDITTEXT_TAG, iSAVE_GAME_NAME, {40, 10, 60, 220}, ""},
        {DIALOG_STRING_LIST_TAG, iSAVE_GAME_TAG_LIST, {70, 10, 300, 220}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iSAVE_GAME_PROMPT, {10, 10, 30, 470}, "Save the game as:"},
        {DIALOG_SNAPSHOT_TAG, iSAVE_GAME_SNAPSHOT, {40, 240, 160, 400}, ""},
    };
    return dialog;
}

content_tag make_save_game_dialog_tag()
{
    return make_dialog_definition_tag(SAVE_GAME_DIALOG_TAG, "save game", save_game_dialog_definition());
}

std::vector<content_tag> saved_game_dialog_tags()
{
    return {make_save_game_dialog_tag(), make_load_game_dialog_tag()};
}

} // namespace vesk
