// choose_plugins.h: the plugins dialog, which edits the map-less plugins a game will load.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

// Runs the dialog modally over encoded_plugins (MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE bytes), which is rewritten with
// the active list only on OK; called_from (_called_from_...) says what idle_modal_dialog keeps running between steps.
void do_choose_plugins_dialog(byte *encoded_plugins, short called_from);

} // namespace vesk
