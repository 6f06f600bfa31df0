// session_host_fuzz.cpp: any bytes arriving from a remote player, on the host: into that player's incoming queue,
// before or after it has joined, then processed as the host processes every pass.

#include <cstring>

#include "net/connection_manager.h"
#include "net/session_routing.h"
#include "net/session_sides.h"
#include "net/tcpip_module.h"
#include "session_fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::start_session_fuzzing();
    if (size < 1) return 0;
    net_game_data *game = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, fuzz::ignore_message, nullptr, 4,
        nullptr, fuzz::fuzz_text, nullptr);
    PConfigRef config = fuzz::loopback_config(0);
    char failure[NETWORK_MESSAGE_LENGTH + 1];
    const uint8_t own_data[4] = {};
    fuzz::require(game && config && create_game(game, config, (data[0] & 2) ? "pw" : "", false, failure)
            && join_game(game, nullptr, "", "pw", own_data, 4, failure, true),
        "a host with its own player");
    int peer = socket(AF_INET, SOCK_STREAM, 0);
    tcp_endpoint_test_state state;
    get_tcp_endpoint_test_state(game->server->listening_endpoint->module, &state);
    sockaddr_in address = fuzz::loopback(state.port);
    connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    for (int i = 0; i < 200 && game->server->game_desc.player_count < 2; i++) net_process(game);
    if (game->server->game_desc.player_count == 2) {
        int16_t slot = server_player_id_to_server_players_index(game, game->server->game_desc.players[1].player_id);
        circular_queue *queue = &game->server->server_players[slot].incoming_buffer;
        // An odd first byte joins first, so that what follows is taken from a logged-in player.
        if (data[0] & 1) {
            static const uint8_t join[] = {0x80, 0, 0, 17, 254, 0, 0, 0, 'f', 0, 'p', 'w', 0, 1, 2, 3, 4};
            copy_data_into_circular_queue(join, sizeof(join), queue);
            net_process(game);
        }
        copy_data_into_circular_queue(data + 1, int32_t(size - 1 > 16383 ? 16383 : size - 1), queue);
        for (int i = 0; i < 4 && game->server->game_desc.player_count > 0; i++) net_process(game);
    }
    close(peer);
    net_exit(game);
    ProtocolDisposeConfig(config);
    return 0;
}
