// game_server.cpp: the host's game server. One clock decides when every command runs: the host's, counted in 30
// ticks a second since the server was started. A command the server cannot relay whole is never relayed, and its
// sender leaves the game, so that every machine sees the same stream.

#include "net/game_server.h"

#include <cstring>

#include "foundation/errors.h"
#include "net/game_messages.h"
#include "net/net_clock.h"
#include "net/session_routing.h"
#include "net/vesk_networking.h"
#include "units/commands.h"

namespace vesk {

struct game_server_globals_data {
    bool game_started;
    int32_t ticks_at_last_command;
    int32_t ticks_at_start_of_game;
};
static game_server_globals_data game_server_globals;

uint32_t game_server_tick_now()
{
    uint32_t elapsed = net_tick_count() - uint32_t(game_server_globals.ticks_at_start_of_game);
    return uint32_t(uint64_t(elapsed) * SERVER_TICKS_PER_SECOND / 1000);
}

bool game_server_started()
{
    return game_server_globals.game_started;
}

void initialize_game_server_for_new_game()
{
    game_server_globals = {};
}

void dispose_game_server()
{
    game_server_globals.game_started = false;
}

// The command queue's own limits: its size field is the whole command and its verb is one it knows.
static bool relayable_command(const command_header *command, int32_t command_length)
{
    return command_length >= int32_t(sizeof(command_header)) && command_length <= MAXIMUM_RELAYED_COMMAND_SIZE
        && command->size == command_length && command->verb >= 0 && command->verb < NUMBER_OF_COMMAND_VERBS;
}

static void relay_command(const command_header *command)
{
    alignas(net_message_header) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    int32_t size_to_send = build_command_packet(buffer, kSendToAllPlayers, command, command->size);
    vesk_server_send_data(kSendToAllPlayers, buffer, size_to_send);
    game_server_globals.ticks_at_last_command = int32_t(game_server_tick_now());
}

bool handle_game_server_packet(void *buffer, int32_t size, uint8_t pid_to, uint8_t pid_from)
{
    if (pid_to != kSendToServer) return false;
    net_message_header *header = static_cast<net_message_header *>(buffer);
    switch (header->what) {
    case _server_command_packet: {
        // Only the host's own player starts or stops the clock.
        if (pid_from != 0 || size < int32_t(sizeof(server_command_packet))) {
            drop_network_player(pid_from);
            return true;
        }
        int16_t verb = static_cast<server_command_packet *>(buffer)->verb;
        if (verb == _start_sending_null_commands) {
            game_server_globals.game_started = true;
            game_server_globals.ticks_at_last_command = 0;
            game_server_globals.ticks_at_start_of_game = int32_t(net_tick_count());
        } else if (verb == _stop_sending_null_commands) {
            game_server_globals.game_started = false;
        }
        return true;
    }
    case _ping_packet: return false;
    case _command_packet: {
        int32_t command_length = size - SIZEOF_NET_MESSAGE_HEADER;
        command_header *command = reinterpret_cast<command_header *>(
            static_cast<byte *>(buffer) + SIZEOF_NET_MESSAGE_HEADER);
        if (command_length < int32_t(sizeof(command_header)) || !relayable_command(command, command_length)) {
            log_message(__FILE__, __LINE__, "command of %d bytes from player %d not relayed (dropping it)",
                int(command_length), int(pid_from));
            drop_network_player(pid_from);
            return true;
        }
        command->time = int32_t(game_server_tick_now());
        if (!(pid_from == 0 && command->verb == _command_drop_player)) command->player_index = int8_t(pid_from);
        relay_command(command);
        return true;
    }
    default: return true;
    }
}

void idle_game_server()
{
    if (!game_server_globals.game_started) return;
    int32_t now = int32_t(game_server_tick_now());
    if (now - game_server_globals.ticks_at_last_command <= SERVER_NULL_EVENT_TIME) return;
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    command_codec_state state;
    command_header *command = command_encode_new(&state, buffer, _command_null);
    command->player_index = int8_t(NONE);
    command->time = now;
    relay_command(command);
}

} // namespace vesk
