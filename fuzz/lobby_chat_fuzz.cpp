// lobby_chat_fuzz.cpp: any chat message, as the game networking hands it over, through the chat handler of a host
// (which relays it) and of a client (which shows it in the lobby's chat list and keeps it in the back log), with
// five players listed in the session and in the lobby's player list.

#include <cstring>

#include "content/dialog_art_writer.h"
#include "content/font_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/chat_list_control.h"
#include "dialogs/player_list_control.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "fuzz_support.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/vesk_controls.h"
#include "net/game_messages.h"
#include "net/lobby_chat.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "net_message_fuzz.h"

using namespace vesk;

static std::vector<content_tag> lobby_tags()
{
    std::vector<content_tag> tags = demo_font_tags();
    tags.push_back(demo_text_conventions_tag());
    tags.push_back(dialog_elements_collection_tag());
    return tags;
}

static dialog_data *lobby_dialog = nullptr;
static new_player_data listed_players[5];

static bool set_up()
{
    fuzz::enter_fuzz_folder();
    if (!fuzz::open_tag_system(lobby_tags())) return false;
    initialize_string_definitions();
    initialize_string_definitions_for_new_map();
    initialize_shapes();
    initialize_font_definitions();
    initialize_shapes_for_new_map(false);
    initialize_font_definitions_for_new_map();
    if (!register_vesk_controls()) return false;
    set_vesk_send_proc_for_test(fuzz::send_nowhere);
    lobby_dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, 0);
    if (!lobby_dialog) return false;
    const rectangle2d players = {0, 0, 300, 200}, chat = {0, 0, 400, 640};
    new_unpressed_control(lobby_dialog, DIALOG_PLAYER_LIST_TAG, CHAT_PLAYER_LIST_ITEM, &players, "");
    new_unpressed_control(lobby_dialog, DIALOG_CHAT_LIST_TAG, CHAT_LIST_ITEM, &chat, "");
    for (uint32_t id = 0; id < 5; ++id) {
        new_player_data &player = listed_players[id];
        player.unique_identifier = id;
        player.team_captain_identifier = id == 2 ? 1 : id == 1 ? 1 : NO_TEAM_CAPTAIN_IDENTIFIER;
        player.appearance.caste_bitmap_index = int16_t(NONE);
        slprintf(player.appearance.name, sizeof(player.appearance.name), "p%u", id);
        player.appearance.primary_color = {uint16_t(id), 0, 0, 0};
        add_player_to_list(lobby_dialog, CHAT_PLAYER_LIST_ITEM, &player, _player_show_nothing, id, 0, true);
    }
    return true;
}

// The first byte picks the side (bit 0: the host) and the state (bit 1: a game runs); the rest is the message in host
// order, whose length field the framing makes true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fuzz::require(set_up(), "the tag system, the fonts and a lobby's lists");
    if (!ready || size < 1 + SIZEOF_NET_MESSAGE_HEADER) return 0;
    size_t length = fuzz::net_message_length(size);

    vesk_networking_globals *globals = fuzz::enter_net_session(data[0] & 1, 3,
        data[0] & 2 ? _net_game_in_progress : _net_configuring_game);
    globals->configure_dialog = lobby_dialog;
    for (const new_player_data &player : listed_players) globals->players[globals->player_count++] = player;

    net_message_header *header = fuzz::net_message_from(data, length);
    header->what = _chat_packet;
    header->messageLen = uint16_t(length);
    handle_chat_packet(header);

    reset_chat_text(lobby_dialog, CHAT_LIST_ITEM);
    fuzz::leave_net_session();
    return 0;
}
