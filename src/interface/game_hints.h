// game_hints.h: the in-game hints dialog: the mission objectives, general tips and the map's own tips.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

void open_game_hints_dialog(boolean should_pause_game);
// Unpauses the game and disposes the dialog if open; called by the status bar and when a game ends.
void close_game_hints_dialog();
boolean game_hints_dialog_is_open();

} // namespace vesk
