// pregame_lobby_writer.cpp: the pre-game lobby laid out for a 640 x 480 screen: the game on the left above its
// buttons, the players on the right above theirs (the team and ready buttons in the 'baie' art of their own), the chat
// across the foot. The Plugins tab is made at run time above the game graphic, so the graphic leaves 22 pixels free
// over it.

#include "content/pregame_lobby_writer.h"

#include "content/dialog_art_writer.h"
#include "content/preferences_dialog_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/game_graphic_control.h"
#include "net/pregame_lobby.h"
#include "net/vesk_networking.h"

namespace vesk {

namespace {

// A push button as wide as its art, its top-left corner given.
content_dialog_item button(int16_t item_id, int16_t top, int16_t left, int16_t width, const char *name)
{
    return {DIALOG_BUTTON_TAG, item_id, {top, left, int16_t(top + DIALOG_BUTTON_HEIGHT), int16_t(left + width)}, name};
}

// The team and ready buttons take the lobby team art, two of them side by side under the player list.
constexpr int16_t TEAM_RIGHT_COLUMN = 624 - DIALOG_LOBBY_TEAM_BUTTON_WIDTH;
static_assert(DIALOG_ELEMENTS_LOBBY_TEAM_SEQUENCE == LOBBY_TEAM_BUTTON_SEQUENCE);

} // namespace

content_dialog pregame_lobby_dialog_definition()
{
    content_dialog dialog;
    dialog.bounds = {0, 0, 480, 640};
    dialog.items = {
        {DIALOG_STATIC_TEXT_ITEM_TAG, iTITLE_GRAPHIC, {8, 16, 26, 404}, "Network Game"},
        {DIALOG_GAME_GRAPHIC_TAG, iGAME_GRAPHIC,
            {50, 16, 50 + GAME_GRAPHIC_CONTROL_HEIGHT, 16 + GAME_GRAPHIC_CONTROL_WIDTH}, ""},
        button(iGAME_OPTIONS, 246, 16, DIALOG_LONG_BUTTON_WIDTH, "Game Options"),
        button(iLEAVE_GAME, 246, 276, DIALOG_LONG_BUTTON_WIDTH, "Leave"),
        button(iSTART_GAME, 246, 146, DIALOG_LONG_BUTTON_WIDTH, "Start"),
        {DIALOG_PLAYER_LIST_TAG, iPLAYER_LIST, {28, 416, 238, 624}, ""},
        {DIALOG_BITMAP_TAG, iMAP, {272, 16, 292, 96}, ""},
        {DIALOG_CHAT_LIST_TAG, iCHAT_LIST, {326, 16, 440, 624}, ""},
        {DIALOG_EDITTEXT_TAG, iCHAT_TEXT_ENTRY, {448, 16, 468, 536}, ""},
        button(iSEND_BUTTON, 448, 544, DIALOG_MEDIUM_BUTTON_WIDTH, "Send"),
        button(iJOIN_TEAM, 246, 416, DIALOG_LOBBY_TEAM_BUTTON_WIDTH, "Join Team"),
        button(iBOOT_PLAYER, 298, 416, DIALOG_LONG_BUTTON_WIDTH, "Boot Player"),
        button(iCLOSE_NETGAME, 298, 544, DIALOG_MEDIUM_BUTTON_WIDTH, "Close Game"),
        button(iBOOT_PLAYER_FROM_TEAM, 272, 416, DIALOG_LOBBY_TEAM_BUTTON_WIDTH, "Boot from Team"),
        button(iLOCK_TEAM, 272, TEAM_RIGHT_COLUMN, DIALOG_LOBBY_TEAM_BUTTON_WIDTH, "Lock Team"),
        button(iREADY_TO_PLAY, 246, TEAM_RIGHT_COLUMN, DIALOG_LOBBY_TEAM_BUTTON_WIDTH, "Ready"),
    };
    return dialog;
}

std::vector<content_tag> pregame_lobby_tags()
{
    return {
        make_dialog_definition_tag(CONFIGURE_NETGAME_TAG, "pre-game lobby", pregame_lobby_dialog_definition()),
        make_dialog_background_collection_tag(CONFIGURE_NETGAME_BACKGROUND_TAG, "pre-game lobby background"),
    };
}

} // namespace vesk
