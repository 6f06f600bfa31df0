// dialogs.h: the dialog framework: open dialogs and their drawing (bitmap_dialogs), input and modal runs.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct action_data;

// Moves the focus to the next item, in Tab order, that takes it; true when it moved.
boolean handle_tab(dialog_data *dialog, boolean forward);
// The dialog being run modally, null when none.
dialog_data *get_the_modal_dialog();

// Offers an action to the dialogs from the top down; true when one used it.
bool dialogs_handled_action(action_data *action);

} // namespace vesk
