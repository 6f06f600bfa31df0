// choose_plugins.cpp: the plugins dialog, which edits the map-less plugins a game will load.

#include "interface/choose_plugins.h"

namespace vesk {

// Least version: the dialog is not built yet, so the caller's list stays as it was, as after Cancel.
void do_choose_plugins_dialog(byte *, short)
{
}

} // namespace vesk
