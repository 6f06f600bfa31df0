// idle_modal_dialog.h: the network work a modal dialog does after each of its steps, by the kind of its caller.
#pragma once

#include <cstdint>

namespace vesk {

// _called_from_metaserver idles the lobby connection, _called_from_joined_game runs the session's per-frame work,
// and a local dialog's caller does nothing.
void idle_modal_dialog(int16_t called_from);

} // namespace vesk
