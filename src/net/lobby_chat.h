// lobby_chat.h: chat in the pre-game lobby and on the game-over screen: the entry and its dot commands, sending,
// the host's relay, and the lines shown.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct chat_appearance;
struct net_message_header;

// The items of the lobby and endgame dialogs that chat uses.
enum : int16_t {
    CHAT_PLAYER_LIST_ITEM = 6,
    CHAT_LIST_ITEM = 8,
    CHAT_ENTRY_ITEM = 9,
    CHAT_SEND_ITEM = 10,
    CHAT_BOOT_PLAYER_ITEM = 12,
    CHAT_BOOT_FROM_TEAM_ITEM = 14,
};

// Runs the chat entry of dialog: false when it was empty (nothing done), true otherwise.
boolean handle_send_chat_button(dialog_data *dialog);
// Sends one chat message; nothing without a session.
void send_chat_text(const chat_appearance *appearance, const char *chat_text, int16_t to, uint16_t flags, int16_t type,
    int16_t identifier);
// The game networking's handler of chat messages: the host relays them, every machine shows them.
void handle_chat_packet(net_message_header *header);
// Lists the game's active plugins in dialog's chat list.
void display_game_plugins(dialog_data *dialog);

} // namespace vesk
