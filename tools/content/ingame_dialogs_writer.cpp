// ingame_dialogs_writer.cpp: the dialogs of a running game, laid out for a 640 x 480 screen.

#include "content/ingame_dialogs_writer.h"

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "interface/game_hints.h"
#include "interface/quit_dialog.h"
#include "interface/unit_trading.h"

namespace vesk {

// Builds the dialogs shown while a game runs, with the string lists and art they use, and gathers
// them into one list of tags. Each definition is a table of controls whose rectangles are relative
// to the dialog's own bounds, with item numbers from that dialog's namespace. The trading dialog
// computes most of its table from a grid instead. The quit dialog alone gets art of its own,
// rearranged from the shared dialog elements; the others take a plain background.
content_dialog quit_dialog_definition()
{
    using namespace quit_dialog_items;
    content_dialog dialog;
    // Top, left, bottom, right on the screen: 240 high and 300 wide. Each warning below spans 70
    // to 150 by 20 to 280 and so lies across all four save and restart buttons; the two must not
    // be visible together.
    dialog.bounds = {120, 170, 360, 470};
    // The warnings take the place of the buttons they stand for, which a network game hides.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iQUIT_GAME, {200, 20, 220, 100}, "Quit"},
        {DIALOG_BUTTON_TAG, iCONTINUE_GAME, {200, 200, 220, 280}, "Continue"},
        {DIALOG_BUTTON_TAG, iREVERT_GAME, {60, 20, 100, 145}, "Revert to Saved"},
        {DIALOG_BUTTON_TAG, iRESTART_GAME, {60, 155, 100, 280}, "Restart Mission"},
        {DIALOG_BUTTON_TAG, iSAVE_GAME, {110, 20, 150, 145}, "Save Game"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iNETGAME_SERVER_WARNING, {70, 20, 150, 280},
            "You are the host: quitting ends the game for every player."},
        {DIALOG_BUTTON_TAG, iOPEN_SAVED_GAME, {110, 155, 150, 280}, "Open Saved Game"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iNETGAME_CLIENT_WARNING, {70, 20, 150, 280},
            "Quitting takes you out of this game; the others play on."},
        {DIALOG_BITMAP_TAG, iHEADER, {12, 20, 48, 280}, ""},
    };
    return dialog;
}

content_collection quit_dialog_collection()
{
    // Only the sequence list is replaced below; everything else in the shared collection is kept.
    content_collection art = dialog_elements_collection();
    // Taken by value, as are the other two: art.sequences is assigned anew below, and references
    // into it would not survive.
    const content_sequence background = art.sequences[DIALOG_ELEMENTS_BACKGROUND_SEQUENCE];
    // The buttons' art sits in the narrow column left of their wrapped text: the small square of the checkbox.
    const content_sequence button = art.sequences[DIALOG_ELEMENTS_CHECKBOX_SEQUENCE];
    const content_sequence long_button = art.sequences[DIALOG_ELEMENTS_LONG_BUTTON_SEQUENCE];
    // The headers are single pictures: the plain and the lit long button, told apart by their view.
    content_sequence solo = long_button, network = long_button;
    solo.name = "solo header";
    network.name = "network header";
    solo.number_of_views = network.number_of_views = 1;
    // Each header keeps one frame with one view, instance 0 of the long button for the solo header
    // and instance 1 for the network one. The view count above has to agree with this.
    solo.frames = {{NONE, {long_button.frames[0].view_instances[0]}}};
    network.frames = {{NONE, {long_button.frames[0].view_instances[1]}}};
    // Position is what tells these apart: 0 is the background, 1 and 2 the headers, 3 to 6 the
    // buttons.
    art.sequences = {background, solo, network, button, button, button, button};
    const char *names[] = {"save", "restart", "open saved game", "revert"};
    // The buttons start at sequence 3, so "save" names 3 and "revert" names 6. A sequence added
    // before them must move this offset too.
    for (int i = 0; i < 4; ++i) art.sequences[size_t(3 + i)].name = names[i];
    return art;
}

content_dialog game_hints_dialog_definition()
{
    using namespace game_hints_items;
    content_dialog dialog;
    dialog.bounds = {90, 120, 390, 520};
    // The tips, objectives, tab and count start empty. The heading has no named item, so its
    // literal 8 must stay clear of the numbers in game_hints_items.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iOK, {268, 300, 288, 380}, "OK"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iDONT_SHOW_DIALOG_AGAIN, {270, 20, 286, 260}, "Don't show this again"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iTIPS, {176, 20, 236, 380}, ""},
        {DIALOG_STRING_LIST_TAG, iMISSION_OBJECTIVES, {28, 20, 132, 380}, ""},
        {DIALOG_BUTTON_TAG, iNEXT_TIP, {240, 300, 260, 380}, "Next Tip"},
        {DIALOG_TABBED_BUTTON_TAG, iTIPS_TAB, {144, 20, 168, 380}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iTIP_COUNT, {242, 20, 258, 160}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, 8, {8, 20, 24, 380}, "Mission Objectives"},
    };
    return dialog;
}

std::vector<std::string> game_tip_strings()
{
    // The first two strings are headings and the tips themselves start at string 2, so new tips
    // belong at the end.
    return {
        "General Tips",
        "Mission Tips",
        "Drag a box around your units to select them all at once.",
        "Units on high ground see farther and their missiles fly farther.",
        "Double-click a unit to select every unit of its kind on the screen.",
        "A unit that has survived a battle fights better in the next one.",
        "Press the pause button or Escape to leave, save or restart the game.",
    };
}

content_dialog lock_no_blood_dialog_definition()
{
    using namespace no_blood_items;
    content_dialog dialog;
    dialog.bounds = {170, 170, 310, 470};
    // Two password rows, 20 high and 12 apart, for typing the password twice. The prompt's literal
    // 5 must differ from the named items.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iOK, {108, 200, 128, 280}, "OK"},
        {DIALOG_BUTTON_TAG, iCANCEL, {108, 110, 128, 190}, "Cancel"},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iLOCK_PASSWORD1, {40, 20, 60, 280}, ""},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iLOCK_PASSWORD2, {72, 20, 92, 280}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, 5, {10, 20, 30, 280}, "Type a password twice to lock the gore filter."},
    };
    return dialog;
}

content_dialog unlock_no_blood_dialog_definition()
{
    using namespace no_blood_items;
    content_dialog dialog;
    // With one password row this is 120 high against the locking dialog's 140, and the buttons sit
    // 20 higher to keep the same 12 pixels below them.
    dialog.bounds = {180, 170, 300, 470};
    dialog.items = {
        {DIALOG_BUTTON_TAG, iOK, {88, 200, 108, 280}, "OK"},
        {DIALOG_BUTTON_TAG, iCANCEL, {88, 110, 108, 190}, "Cancel"},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iUNLOCK_PASSWORD, {44, 20, 64, 280}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, 4, {10, 20, 30, 280}, "Type the password to unlock the gore filter."},
    };
    return dialog;
}

content_dialog unit_trading_dialog_definition()
{
    using namespace unit_trading_items;
    content_dialog dialog;
    dialog.bounds = {0, 120, 176, 520};
    dialog.items = {
        {DIALOG_BUTTON_TAG, _item_ok, {146, 310, 166, 390}, "OK"},
        {DIALOG_BUTTON_TAG, _item_cancel, {146, 222, 166, 302}, "Cancel"},
        {DIALOG_BUTTON_TAG, _item_revert, {146, 134, 166, 214}, "Revert"},
    };
    const char *headers[] = {"Unit", "Cost", "Min/Max", "Count"};
    // Offsets of the four fields within one column, shared by the headers and the rows so that
    // they line up.
    const int16_t starts[] = {0, 72, 100, 142}, ends[] = {70, 100, 140, 188};
    for (int16_t column = 0; column < 2; ++column) {
        // The columns start at 8 and 206. The second ends at 206 + 188 = 394, just inside the
        // dialog's width of 400.
        const int16_t x = int16_t(8 + 198 * column);
        for (int16_t k = 0; k < 4; ++k) {
            // Needs eight consecutive item numbers, the left four and then the right four:
            // "Min/Max" on the right is the first plus 6.
            const int16_t item = int16_t(_item_left_header_type + 4 * column + k);
            dialog.items.push_back({DIALOG_STATIC_TEXT_ITEM_TAG, item,
                {10, int16_t(x + starts[k]), 26, int16_t(x + ends[k])}, headers[k]});
        }
    }
    for (int16_t row = 0; row < NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES; ++row) {
        // Fills the left column downwards, then the right: row 5 lands at x 206, y 60. The grid
        // has room for eight entries; a ninth would start at x 404, outside the dialog.
        const int16_t x = int16_t(8 + 198 * (row / 4)), y = int16_t(34 + 26 * (row % 4));
        const int16_t items[] = {type_item(row), cost_item(row), limits_item(row)};
        // Texts are inset by 2 at top and bottom, which centres them on the 20 high arrow control
        // beside them.
        for (int16_t k = 0; k < 3; ++k)
            dialog.items.push_back({DIALOG_STATIC_TEXT_ITEM_TAG, items[k],
                {int16_t(y + 2), int16_t(x + starts[k]), int16_t(y + 18), int16_t(x + ends[k])}, ""});
        dialog.items.push_back({DIALOG_DOUBLE_ARROW_TAG, count_item(row),
            {y, int16_t(x + starts[3]), int16_t(y + 20), int16_t(x + ends[3])}, ""});
    }
    // Ends at 126, short of the Revert button at 134, so a longer text has little room to grow.
    dialog.items.push_back({DIALOG_STATIC_TEXT_ITEM_TAG, _item_points_remaining, {148, 8, 164, 126}, ""});
    return dialog;
}

std::vector<std::string> unit_trading_strings()
{
    // The %d is where the number of points goes; a reworded string must keep exactly one.
    return {"Points left: %d"};
}

std::vector<std::string> demo_map_hint_strings()
{
    // Returned as bare strings: ingame_dialog_tags does not include them, so a caller has to store
    // them in a tag itself.
    return {
        "The ford is shallow enough to cross anywhere between the two willows.",
        "Archers on the ridge above the lake can reach the far bank.",
        "The huts north of the pond hide your units from the enemy's scouts.",
    };
}

std::vector<content_tag> ingame_dialog_tags()
{
    // Each definition goes with its background or art, and the hints and trading dialogs with
    // their strings as well. A new dialog needs all of its parts added here.
    return {
        make_dialog_definition_tag(QUIT_DIALOG_TAG, "quit", quit_dialog_definition()),
        make_collection_tag(QUIT_DIALOG_COLLECTION_TAG, "quit dialog art", quit_dialog_collection()),
        make_dialog_definition_tag(GAME_HINTS_DIALOG_TAG, "game hints", game_hints_dialog_definition()),
        make_dialog_background_collection_tag(GAME_HINTS_DIALOG_BACKGROUND, "game hints background"),
        make_string_list_tag(GAME_TIPS_STRING_LIST, "game tips", game_tip_strings()),
        make_dialog_definition_tag(LOCK_NO_BLOOD_DIALOG_TAG, "lock gore filter", lock_no_blood_dialog_definition()),
        make_dialog_background_collection_tag(LOCK_NO_BLOOD_DIALOG_BACKGROUND, "lock gore filter background"),
        make_dialog_definition_tag(UNLOCK_NO_BLOOD_DIALOG_TAG, "unlock gore filter",
            unlock_no_blood_dialog_definition()),
        make_dialog_background_collection_tag(UNLOCK_NO_BLOOD_DIALOG_BACKGROUND, "unlock gore filter background"),
        make_dialog_definition_tag(UNIT_TRADING_DIALOG_TAG, "unit trading", unit_trading_dialog_definition()),
        make_string_list_tag(UNIT_TRADING_STRING_LIST_TAG, "unit trading", unit_trading_strings()),
        make_dialog_background_collection_tag(UNIT_TRADING_COLLECTION_TAG, "unit trading background"),
    };
}

} // namespace vesk
