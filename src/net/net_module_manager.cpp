// net_module_manager.cpp: the network-module layer.

#include "net/net_module_manager.h"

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
