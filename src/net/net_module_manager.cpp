// net_module_manager.cpp: the network-module layer.

#include "net/net_module_manager.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/plugins.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "units/commands.h"

namespace vesk {

// Least version: true, since a layer with no protocols built has nothing that can fail to start.
NMBoolean InitUber()
{
    return true;
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void setdown_network_game()
{
}

void vesk_net_process()
{
}

// Least version: false, since no network game can be joined yet, so none can be synchronised.
bool vesk_netsync()
{
    return false;
}

// Least version: false: with no network game there is no next game to go on to.
bool handle_network_endgame(new_game_data * /*data*/, int16_t /*endgame_state*/, int16_t /*forced_endgame_type*/,
    boolean /*error*/)
{
    return false;
}

void add_chat_to_back_log(int16_t /*kind*/, const char * /*text*/)
{
}

// Least version: false, since no network game can be hosted yet.
bool local_player_is_network_originator()
{
    return false;
}

// Least version: false, since no metaserver connection can be made yet.
bool metaserver_connected()
{
    return false;
}

} // namespace vesk

namespace vesk {

// Least version: no dialog can be shown before the dialog framework, so the message goes to the log and the
// button counts as hit.
void show_network_error(const char *text, const char *button_name)
{
    log_message(__FILE__, __LINE__, "%s [%s]", text, button_name);
}

// Least version: no dialog can be shown before the dialog framework, so the missing plugins go to the log and
// OK counts as hit.
bool open_missing_plugins_dialog(const missing_plugin_info *missing_plugins, int16_t missing_plugins_count,
    int16_t /*called_from*/)
{
    log_message(__FILE__, __LINE__, "Missing Plugins:");
    for (int16_t i = 0; i < missing_plugins_count; i++) {
        log_message(__FILE__, __LINE__, "%s (%s)", missing_plugins[i].name, missing_plugins[i].url);
    }
    return false;
}

} // namespace vesk

namespace vesk {

inline constexpr int32_t MAXIMUM_REMOVED_NETWORK_PLAYERS = 16;

struct network_command_globals_data {
    uint32_t removed_players[MAXIMUM_REMOVED_NETWORK_PLAYERS];
    int32_t removed_player_count;
};

static network_command_globals_data network_command_globals;

// Least version: the session's receive path is not built, so nothing calls this yet but the tests; it is the one
// door a peer's command comes in by, so it holds the checks a peer must pass.
bool handle_command_packet(const void *packet, int32_t packet_size, const network_command_sender *sender)
{
    if (!packet || !sender || packet_size < int32_t(sizeof(command_header))) return false;
    alignas(command_header) byte bytes[MAXIMUM_COMMAND_SIZE];
    int32_t received = std::min(packet_size, MAXIMUM_COMMAND_SIZE);
    memcpy(bytes, packet, size_t(received));
    command_header *command = reinterpret_cast<command_header *>(bytes);
    byte_swap_command_header_big(command);

    if (command->verb == _command_forced_endgame && !sender->is_host) {
        log_message(__FILE__, __LINE__, "forced end from player #%d, not the host, dropped", (int)sender->player_index);
        return false;
    }
    // Only the host says who left; it names the player in the command. Everyone else speaks for itself.
    if (command->verb == _command_drop_player) {
        if (!sender->is_host) {
            log_message(__FILE__, __LINE__, "dropped player from player #%d, not the host, dropped",
                (int)sender->player_index);
            return false;
        }
    } else {
        command->player_index = int8_t(sender->player_index);
    }
    if (!queue_incoming_command(command, received)) return false;
    if (command->time > game_.target_time) game_.target_time = command->time;
    record_incoming_command(command);
    return true;
}

// Least version: no session player list is built, so removing a player only records who it was.
void remove_player_from_player_list(uint32_t unique_identifier)
{
    if (network_command_globals.removed_player_count < MAXIMUM_REMOVED_NETWORK_PLAYERS) {
        network_command_globals.removed_players[network_command_globals.removed_player_count++] = unique_identifier;
    }
}

// Least version: the networking string list is not loaded before the network subsystem, so every string is empty.
const char *get_networking_string(int16_t /*index*/)
{
    return "";
}

int32_t get_removed_network_players(uint32_t *unique_identifiers, int32_t maximum)
{
    int32_t count = std::min(maximum, network_command_globals.removed_player_count);
    for (int32_t i = 0; i < count; i++) unique_identifiers[i] = network_command_globals.removed_players[i];
    return count;
}

void reset_removed_network_players()
{
    network_command_globals.removed_player_count = 0;
}

} // namespace vesk
