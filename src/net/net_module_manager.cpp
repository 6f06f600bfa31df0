// net_module_manager.cpp: the network-module layer.

#include "net/net_module_manager.h"

#include "foundation/errors.h"
#include "foundation/plugins.h"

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
