// net_module_manager.cpp: the network-module layer.

#include "net/net_module_manager.h"

namespace vesk {

NMBoolean InitUber()
{
    return true;
}

} // namespace vesk

namespace vesk {

// Least versions: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void setdown_network_game()
{
}

void vesk_net_process()
{
}

bool vesk_netsync()
{
    return false;
}

bool handle_network_endgame(new_game_data */*data*/, int16_t /*endgame_state*/, int16_t /*forced_endgame_type*/, boolean /*error*/)
{
    return false;
}

void add_chat_to_back_log(int16_t /*kind*/, const char */*text*/)
{
}

bool local_player_is_network_originator()
{
    return false;
}

bool metaserver_connected()
{
    return false;
}

} // namespace vesk
