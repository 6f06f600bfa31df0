// idle_modal_dialog.cpp: the network work a modal dialog does after each of its steps.

#include "net/idle_modal_dialog.h"

#include "foundation/upcalls.h"
#include "metaserver/metaserver_lib.h"
#include "net/net_module_manager.h"

namespace vesk {

void idle_modal_dialog(int16_t called_from)
{
    switch (called_from) {
    case _called_from_metaserver: idle_metaserver(); break;
    case _called_from_joined_game: vesk_net_process(); break;
    default: break;
    }
}

} // namespace vesk
