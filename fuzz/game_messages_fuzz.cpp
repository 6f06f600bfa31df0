// game_messages_fuzz.cpp: any framed game message or status notice, as the session delivers it, through the game
// networking's handler on a host and on a client, in each networking state, with four players listed.

#include <cstring>

#include "fuzz_support.h"
#include "game/new_game_data.h"
#include "net/game_messages.h"
#include "net/game_server.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "net_message_fuzz.h"
#include "units/commands.h"

using namespace vesk;

// The first byte picks the side (bit 0), the state (bits 1 to 3) and whether the bytes are a library notice, already
// in host order (bit 4); the rest is the message, whose length field the framing makes true.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start_net_message_handling();
    if (size < 1 + SIZEOF_NET_MESSAGE_HEADER) return 0;
    size_t length = fuzz::net_message_length(size);

    vesk_networking_globals *globals = fuzz::enter_net_session(data[0] & 1, 2,
        int16_t((data[0] >> 1) & 7) % NUMBER_OF_VESK_NET_STATES);
    for (int16_t id = 0; id < 4; ++id) {
        new_player_data *player = &globals->players[globals->player_count++];
        player->unique_identifier = uint32_t(id);
        player->version = 2180;
    }
    initialize_commands_for_new_map();
    initialize_game_server_for_new_game();

    net_message_header *header = fuzz::net_message_from(data, length);
    byte *message = reinterpret_cast<byte *>(header);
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
    fuzz::leave_net_session();
    return 0;
}
