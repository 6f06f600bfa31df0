// player_list_control.cpp: the player list item.

#include "dialogs/player_list_control.h"

#include "dialogs/bitmap_controls.h"

namespace vesk {

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t player_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

} // namespace vesk
