// session_client_fuzz.cpp: any bytes arriving from a host, on a client: into the session's incoming queue, in the
// client state the first byte names, then processed as every pass.

#include <cstring>

#include "net/connection_manager.h"
#include "net/session_routing.h"
#include "session_fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start_session_fuzzing();
    if (size < 1) return 0;
    // Made once and kept for the whole process. Binding to port 0 lets the system pick a free
    // port, which socket_port reads back when the configuration is built.
    static int listener = [] {
        int descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = fuzz::loopback(0);
        bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        listen(descriptor, 16);
        return descriptor;
    }();
    net_game_data *game = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, fuzz::ignore_message, nullptr, 4,
        nullptr, fuzz::fuzz_text, nullptr);
    fuzz::require(game, "a session");
    PConfigRef config = fuzz::loopback_config(fuzz::socket_port(listener));
    int16_t error = 0;
    game->client.endpoint = open_connection(game, config, 0, &error);
    // This far end stays open while the queue is processed, so the client's endpoint does not see
    // its peer close midway.
    int host = accept(listener, nullptr, nullptr);
    char failure[NETWORK_MESSAGE_LENGTH + 1] = "";
    game->client.failure_reason = failure;
    // One byte feeds both fields: 0x53 gives state 83 % MAXIMUM_CLIENT_STATES and player 5, so the
    // player id runs from 0 to 15.
    game->client.state = int16_t(data[0] % MAXIMUM_CLIENT_STATES);
    game->client.local_player_id = int16_t(data[0] >> 4);
    game->state = _net_up;
    copy_data_into_circular_queue(data + 1, int32_t(size - 1 > 16383 ? 16383 : size - 1), &game->incoming_buffer);
    // Bounded at 20 passes because bytes that never form a whole message could keep the queue from
    // emptying.
    for (int i = 0; i < 20 && !is_circular_queue_empty(&game->incoming_buffer); i++) net_process(game);
    net_process(game);
    if (host >= 0) close(host);
    net_exit(game);
    ProtocolDisposeConfig(config);
    return 0;
}
