// pregame_lobby_fuzz.cpp: configuration, chat, game description and co-op veterans messages, as the session
// delivers them, through the game networking's handler in the lobby, on a host and on a client whose players form
// teams, with the lobby's own description set.

#include <cstring>

#include "fuzz_support.h"
#include "game/new_game_data.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_session.h"
#include "net/pregame_lobby.h"
#include "net/vesk_networking.h"
#include "net_message_fuzz.h"
#include "units/commands.h"

using namespace vesk;

static void ignore_record(int16_t, const new_player_data *)
{
}

static const uint16_t lobby_kinds[] = {_configuration_packet, _chat_packet, _vesk_game_description_packet,
    _coop_vets_packet};

// The first byte picks the side (bit 0), the kind (bits 1 and 2), the teams option (bit 3) and the sender (bits 4 to
// 6); the rest is the message, whose kind, sender and length fields the framing makes true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        fuzz::start_net_message_handling();
        set_pregame_lobby_record_proc_for_tests(ignore_record);
        return true;
    }();
    (void)started;
    if (size < 1 + SIZEOF_NET_MESSAGE_HEADER) return 0;
    size_t length = fuzz::net_message_length(size);

    bool host = data[0] & 1;
    vesk_networking_globals *globals = fuzz::enter_net_session(host, 2, _net_configuring_game);
    // Players 1 and 2 are a team under 1, player 3 leads a team of his own.
    const uint32_t captains[] = {NO_TEAM_CAPTAIN_IDENTIFIER, 1, 1, 3};
    for (int16_t id = 0; id < 4; ++id) {
        new_player_data *player = &globals->players[globals->player_count++];
        player->unique_identifier = uint32_t(id);
        player->team_captain_identifier = captains[id];
        player->version = 2180;
    }
    if (host) {
        globals->originator_game_description_mem.parameters.option_flags = (data[0] & 8)
            ? _game_option_allow_multiplayer_teams_flag
            : 0u;
        globals->originator_game_description = &globals->originator_game_description_mem;
    }
    initialize_commands_for_new_map();
    initialize_game_server_for_new_game();

    net_message_header *header = fuzz::net_message_from(data, length);
    byte *message = reinterpret_cast<byte *>(header);
    uint16_t kind = lobby_kinds[(data[0] >> 1) & 3];
    message[0] = uint8_t(kind >> 8);
    message[1] = uint8_t(kind);
    message[2] = uint8_t(length >> 8);
    message[3] = uint8_t(length);
    vesk_packet_byteswapping(header, false);
    header->from = uint8_t((data[0] >> 4) & 7);
    handle_packet(header);

    dispose_game_server();
    dispose_commands_from_old_map();
    fuzz::leave_net_session();
    return 0;
}
