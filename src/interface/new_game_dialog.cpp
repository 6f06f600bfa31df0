// new_game_dialog.cpp: the single-player new game dialog.

#include "interface/new_game_dialog.h"

namespace vesk {

// Least version: the new game dialog is not built yet, so the player's answer is always cancel.
boolean new_game_dialog(new_game_data *)
{
    return false;
}

} // namespace vesk
