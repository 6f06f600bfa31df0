// net_message_fuzz.h: what the targets that hand one network message to the game networking's handlers share: the
// session the message arrives in and the message framed from the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "net/game_messages.h"
#include "net/message_queues.h"
#include "net/net_clock.h"
#include "net/net_session.h"
#include "net/vesk_networking.h"
#include "units/commands.h"

namespace vesk::fuzz {

// What the handlers send or drop goes nowhere: the targets look at what they do with the message itself.
inline void send_nowhere(void *)
{
}
inline void drop_nowhere(int16_t)
{
}

// A clock that steps on by 37 ms at every reading, so that the handlers' timeouts come and go with the inputs.
inline uint32_t stepping_net_clock()
{
    static uint32_t now = 0;
    return now += 37;
}

// Once per process for the targets that hand messages to the game networking: the folder, the stepping clock, sends
// and drops that go nowhere, and the command tables.
inline void start_net_message_handling()
{
    static const bool started = [] {
        enter_fuzz_folder();
        set_net_clock(stepping_net_clock);
        set_vesk_send_proc_for_test(send_nowhere);
        set_vesk_drop_proc_for_test(drop_nowhere);
        initialize_commands();
        return true;
    }();
    (void)started;
}

// The message is all the input holds after its first byte, cut to a packet.
inline size_t net_message_length(size_t size)
{
    return size - 1 > MAXIMUM_SINGLE_PACKET_SIZE ? MAXIMUM_SINGLE_PACKET_SIZE : size - 1;
}

// A session in the state given, on the host's side (player 0, with the server) or on a client's as the player given;
// its players are for the target to list.
inline vesk_networking_globals *enter_net_session(bool host, int16_t client_player_id, int16_t state)
{
    static net_game_data game;
    static server_data server;
    memset(&game, 0, sizeof(game));
    game.server = host ? &server : nullptr;
    game.client.local_player_id = host ? 0 : client_player_id;
    set_vesk_networking_session_for_test(&game, state);
    return get_vesk_networking_globals();
}

// The message holding the length bytes after the input's first, zero behind them to the packet's end, as the target
// is to frame it.
inline net_message_header *net_message_from(const uint8_t *data, size_t length)
{
    alignas(8) static byte message[MAXIMUM_SINGLE_PACKET_SIZE];
    memset(message, 0, sizeof(message));
    memcpy(message, data + 1, length);
    return reinterpret_cast<net_message_header *>(message);
}

// The session gone again, and the error the message raised dropped.
inline void leave_net_session()
{
    set_vesk_networking_session_for_test(nullptr, _vesk_net_down);
    reset_errors();
}

} // namespace vesk::fuzz
