// new_game_dialog.h: the single-player new game dialog: mapset, map, difficulty, plugins and the first game's rules.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct new_game_data;

// Runs the dialog modally; true when the player accepted and the parameters were built into data's.
boolean new_game_dialog(new_game_data *data);

} // namespace vesk
