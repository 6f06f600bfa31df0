// game_messages_fuzz.cpp: any framed game message or status notice, as the session delivers it, through the game
// networking's handler on a host and on a client, in each networking state, with four players listed.

#include <cstring>

#include "fuzz_support.h"
#include "game/new_game_data.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "units/commands.h"

using namespace vesk;

static void ignore_send(void *)
{
}

static void ignore_drop(int16_t)
{
}

static uint32_t stepping_clock()
{
    static uint32_t now = 0;
    return now += 37;
}

// The first byte picks the side (bit 0), the state (bits 1 to 3) and whether the bytes are a library notice, already
// in host order (bit 4); the rest is the message, whose length field the framing makes true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        fuzz::enter_fuzz_folder();
        set_net_clock(stepping_clock);
        set_vesk_send_proc_for_test(ignore_send);
        set_vesk_drop_proc_for_test(ignore_drop);
        initialize_commands();
        return true;
    }();
    (void)started;
    if (size < 1 + SIZEOF_NET_MESSAGE_HEADER) return 0;
    size_t length = size - 1 > MAXIMUM_SINGLE_PACKET_SIZE ? MAXIMUM_SINGLE_PACKET_SIZE : size - 1;

    static net_game_data game;
    static server_data server;
    memset(&game, 0, sizeof(game));
    bool host = data[0] & 1;
    game.server = host ? &server : nullptr;
    game.client.local_player_id = host ? 0 : 2;
    set_vesk_networking_session_for_test(&game, int16_t((data[0] >> 1) & 7) % NUMBER_OF_VESK_NET_STATES);
    vesk_networking_globals *globals = get_vesk_networking_globals();
    for (int16_t id = 0; id < 4; ++id) {
        new_player_data *player = &globals->players[globals->player_count++];
        player->unique_identifier = uint32_t(id);
        player->version = 2180;
    }
    initialize_commands_for_new_map();
    initialize_game_server_for_new_game();

    alignas(8) static byte message[MAXIMUM_SINGLE_PACKET_SIZE];
    memset(message, 0, sizeof(message));
    memcpy(message, data + 1, length);
    net_message_header *header = reinterpret_cast<net_message_header *>(message);
    if (data[0] & 16) {
        header->messageLen = uint16_t(length);
        header->what |= kNetLibPacketBit;
    } else {
        message[2] = uint8_t(length >> 8);
        message[3] = uint8_t(length);
        vesk_packet_byteswapping(header, false);
    }
    handle_packet(header);

    dispose_game_server();
    dispose_commands_from_old_map();
    set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    fuzz::reset_errors();
    return 0;
}
