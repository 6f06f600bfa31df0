// quit_dialog.h: the in-game quit dialog: continue, quit, save, open a saved game, revert, restart.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

void open_quit_dialog();
// Presses the status bar's pause button when the bar exists, unpauses and disposes; called when a game ends.
void close_quit_dialog();
void dispose_quit_dialog();
boolean quit_dialog_is_open();
dialog_data *get_quit_dialog();

} // namespace vesk
