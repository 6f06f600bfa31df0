// game_hints.cpp: the in-game hints dialog.

#include "interface/game_hints.h"

namespace vesk {

// Least version: the hints dialog is not built yet, so it never opens and there is nothing to close.
void open_game_hints_dialog(boolean)
{
}

void close_game_hints_dialog()
{
}

boolean game_hints_dialog_is_open()
{
    return false;
}

} // namespace vesk
