// idle_modal_dialog.cpp: the network work a modal dialog does after each of its steps.

#include "net/idle_modal_dialog.h"

namespace vesk {

// Least version: no set-up dialog runs over a lobby connection or a joined game yet, so every caller kind is served
// as the local one is, by doing nothing.
void idle_modal_dialog(int16_t /*called_from*/)
{
}

} // namespace vesk
