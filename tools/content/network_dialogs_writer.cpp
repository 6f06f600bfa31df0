// network_dialogs_writer.cpp: the protocol and create-or-join dialogs, their texts and art.

#include "content/network_dialogs_writer.h"

#include "content/collection_writer.h"
#include "content/dialog_art_writer.h"
#include "content/picture_controls_writer.h"
#include "content/preferences_dialog_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "net/create_join_dialog.h"
#include "net/protocol_dialog.h"

namespace vesk {

// Lays out three dialogs for opening a network game and gathers them with their texts and art into
// one list of tags. Each definition function returns a dialog with its own bounds and a list of
// items, each holding a control type, an item number, a rectangle and a text. The collection
// helpers rearrange the sequences of art built elsewhere, because a sequence is found by its
// position. network_dialog_tags calls all of these and pairs each result with its tag and name;
// the functions share no state, so their order of calls does not matter.
content_dialog protocol_dialog_definition()
{
    content_dialog dialog;
    // Rectangles are top, left, bottom, right. This one is 400 high and 480 wide, centred on the
    // screen: (480 - 400) / 2 = 40 and (640 - 480) / 2 = 80.
    dialog.bounds = {40, 80, 440, 560};
    // Item rectangles count from the dialog's own corner, so they must stay within 400 by 480.
    // Some overlap: the network options and TEN radio buttons have the same rectangle, and the
    // protocol list at 196 to 290 covers the height of the password field and both checkboxes.
    // Moving one of these means looking at the others too. Labels beside the text fields start 2
    // lower and end 2 higher than the field, as with the name at 20 to 36 beside 18 to 38.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iPROTOCOL_OK, {364, 380, 384, 460}, "OK"},
        {DIALOG_BUTTON_TAG, iPROTOCOL_CANCEL, {364, 290, 384, 370}, "Cancel"},
        {DIALOG_EDITTEXT_TAG, iPLAYER_NAME, {18, 110, 38, 236}, ""},
        {DIALOG_EDITTEXT_TAG, iTEAM_NAME, {46, 110, 66, 236}, ""},
        {ICON_POPUP_CONTROL_TAG, iICON_POPUP, {74, 110, 98, 134}, ""},
        {DIALOG_COLOR_PICKER_TAG, iPRIMARY_COLOR, {36, 250, 100, 350}, ""},
        {DIALOG_COLOR_PICKER_TAG, iSECONDARY_COLOR, {36, 360, 100, 460}, ""},
        {DIALOG_RADIO_BUTTON_TAG, iUSE_METASERVER_RADIO, {146, 20, 166, 220}, ""},
        {DIALOG_RADIO_BUTTON_TAG, iUSE_NETWORK_OPTIONS_RADIO, {146, 240, 166, 460}, ""},
        {DIALOG_RADIO_BUTTON_TAG, iUSE_TEN_RADIO, {146, 240, 166, 460}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iSAVE_PASSWORD_CHECKBOX, {234, 110, 252, 330}, "Remember password"},
        {DIALOG_STRING_LIST_TAG, iPROTOCOL_LIST, {196, 20, 290, 460}, ""},
        {DIALOG_EDITTEXT_TAG, iLOGIN_EDITTEXT, {178, 110, 198, 330}, ""},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iPASSWORD_EDITTEXT, {206, 110, 226, 330}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPROTOCOL_DESCRIPTION, {300, 20, 352, 460}, ""},
        {DIALOG_CHECKBOX_BUTTON_TAG, iMATCH_METASERVER_TO_DATA, {258, 110, 276, 330}, "Send my looks to the lobby"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPROTOCOLS_LIST_HEADER, {176, 20, 192, 460}, "Network"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iLOGIN_TEXT, {180, 10, 196, 100}, "Login"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPASSWORD_TEXT, {208, 10, 224, 100}, "Password"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iSECONDARY_TEXT, {16, 360, 32, 460}, "Second colour"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPRIMARY_TEXT, {16, 250, 32, 350}, "First colour"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iTEAM_NAME_STATIC_TEXT, {48, 10, 64, 100}, "Team"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPLAYER_NAME_STATIC_TEXT, {20, 10, 36, 100}, "Name"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPLAYER_ICON_STATIC_TEXT, {78, 10, 94, 100}, "Coat of arms"},
    };
    return dialog;
}

content_dialog internet_dialog_definition()
{
    content_dialog dialog;
    // 340 high and 600 wide, which leaves equal margins of 70 above and below and 20 at each side.
    dialog.bounds = {70, 20, 410, 620};
    // Two columns: the list of games spans 10 to 300, the fields for hosting 320 to 580. The
    // address row runs below both, with its checkbox above it. No rectangles overlap here, so all
    // items can be visible together.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iCREATE_JOIN_GAME_TCP_BUTTON, {304, 500, 324, 580}, "Join"},
        {DIALOG_BUTTON_TAG, iCANCEL_TCP_BUTTON, {304, 410, 324, 490}, "Cancel"},
        {DIALOG_EDITTEXT_TAG, iGAME_NAME_TCP_EDIT_TEXT, {84, 420, 104, 580}, ""},
        {DIALOG_STRING_LIST_TAG, iGAMES_TCP_LIST_BOX, {64, 10, 224, 300}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iGAME_NAME_TCP_STATIC_TEXT, {86, 320, 102, 410}, "Game name"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPASSWORD_TCP_STATIC_TEXT, {114, 320, 130, 410}, "Password"},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iPASSWORD_TCP_EDIT_TEXT, {112, 420, 132, 580}, ""},
        {DIALOG_EDITTEXT_TAG, iJOIN_BY_ADDRESS_TCP_EDIT_TEXT, {258, 90, 278, 580}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iJOIN_BY_ADDRESS_TCP_STATIC_TEXT, {260, 10, 276, 80}, "Address"},
        {DIALOG_EDITTEXT_TAG, iPORT_TCP_EDIT_TEXT, {140, 420, 160, 500}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iCREATE_GAME_TCP_STATIC_TEXT, {64, 320, 80, 580}, "Host a game"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPORT_TCP_STATIC_TEXT, {142, 320, 158, 410}, "Port"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iLOCAL_GAMES_TCP_STATIC_TEXT, {44, 10, 60, 300}, "Games on the local network"},
        {DIALOG_CHECKBOX_BUTTON_TAG, iJOIN_BY_ADDRESS_TCP_CHECKBOX, {232, 10, 250, 300}, "Join by address"},
        {DIALOG_RADIO_BUTTON_TAG, iJOIN_GAME_TCP_RADIO_BUTTON, {12, 10, 30, 150}, "Join a game"},
        {DIALOG_RADIO_BUTTON_TAG, iHOST_GAME_TCP_RADIO_BUTTON, {12, 160, 30, 300}, "Host a game"},
    };
    return dialog;
}

content_dialog select_game_dialog_definition()
{
    content_dialog dialog;
    // 300 high and 400 wide, centred with margins of 90 and 120.
    dialog.bounds = {90, 120, 390, 520};
    // The list takes the full width down to 180; the name and password rows follow below it at a
    // spacing of 30, then the buttons.
    dialog.items = {
        {DIALOG_BUTTON_TAG, iCREATE_JOIN_GAME, {264, 300, 284, 380}, "Join"},
        {DIALOG_BUTTON_TAG, iCANCEL_CREATE_JOIN, {264, 210, 284, 290}, "Cancel"},
        {DIALOG_EDITTEXT_TAG, iCREATED_GAME_NAME, {190, 110, 210, 380}, ""},
        {DIALOG_STRING_LIST_TAG, iGAME_LIST, {10, 10, 180, 380}, ""},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iNAME_PROMPT_STATIC, {192, 10, 208, 100}, "Game name"},
        {DIALOG_STATIC_TEXT_ITEM_TAG, iPASSWORD_PROMPT_STATIC, {222, 10, 238, 100}, "Password"},
        {DIALOG_PASSWORD_EDITTEXT_TAG, iPASSWORD_EDIT, {220, 110, 240, 380}, ""},
    };
    return dialog;
}

namespace {

// The coats of arms: the icon art's first 63 icons in sequence 0, its highlight in sequence 3.
content_collection coat_of_arms_collection()
{
    // A local copy of the whole collection, so the rearranging below leaves the icon art itself as
    // it was.
    content_collection art = icon_collection();
    content_sequence arms = art.sequences[ICON_SEQUENCE_100];
    arms.name = "coats of arms";
    // Keeps the first 63 frames. The source sequence needs at least that many, because resize
    // would fill a shorter one up with default frames.
    arms.frames.resize(size_t(DEMO_COAT_OF_ARMS_COUNT));
    const content_sequence highlight = art.sequences[ICON_HIGHLIGHT_SEQUENCE];
    // The position in this list is the sequence number, so the order is fixed: arms 0, the two
    // other icon sequences 1 and 2, highlight 3. The new list is built from the old sequences
    // before it replaces them. Everything else in the collection is kept.
    art.sequences = {arms, art.sequences[ICON_SEQUENCE_10], art.sequences[ICON_SEQUENCE_50], highlight};
    return art;
}

// The background in sequence 0, the radio button art in 1 to 3.
content_collection network_graphics_collection()
{
    content_collection art = dialog_elements_collection();
    // Copied once and used three times below, so sequences 1, 2 and 3 show identical art.
    const content_sequence radio = art.sequences[DIALOG_ELEMENTS_RADIO_BUTTON_SEQUENCE];
    // Inserting anything before the radio entries would shift their sequence numbers.
    art.sequences = {art.sequences[DIALOG_ELEMENTS_BACKGROUND_SEQUENCE], radio, radio, radio};
    return art;
}

} // namespace

std::vector<content_tag> network_dialog_tags()
{
    // The background of the local network dialog is a collection of its own, made by the shared
    // background helper, whereas the network graphics carry a background as their sequence 0.
    return {
        make_dialog_definition_tag(SELECT_PROTOCOL_ITEM_TAG, "select protocol", protocol_dialog_definition()),
        make_dialog_definition_tag(INTERNET_DIALOG_TAG, "local network game", internet_dialog_definition()),
        make_dialog_definition_tag(SELECT_GAME_ITEM_TAG, "create or join", select_game_dialog_definition()),
        make_string_list_tag(SELECT_PROTOCOL_STRING_LIST_TAG, "select protocol", {"Online lobby", "Local network"}),
        make_string_list_tag(INTERNAL_NETWORK_INTERFACE_STRINGS, "network interface", {"Create", "Join"}),
        make_collection_tag(PROTOCOL_ICON_COLLECTION_TAG, "coats of arms", coat_of_arms_collection()),
        make_collection_tag(NETWORK_DIALOG_GRAPHICS_TAG, "network dialog graphics", network_graphics_collection()),
        make_dialog_background_collection_tag(INTERNET_DIALOG_BACKGROUND_TAG, "local network background"),
    };
}

} // namespace vesk
