// dialogs.h: the dialog framework: open dialogs and their drawing (bitmap_dialogs), input and focus (dialog_input)
// and modal runs (modal_dialogs).
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct action_data;

// A press with the visible click time is drawn pressed for this many ticks, then released for the next count,
// then reported.
inline constexpr int32_t TICKS_FOR_VISIBLE_HOLD = 2;
inline constexpr int32_t TICKS_FOR_VISIBLE_OFF = 1;

// ---------- input and focus (dialog_input.cpp)

// Offers an action to the dialogs from the top down; true when one used it. False at once while a modal dialog
// runs: the modal loop offers it to that dialog itself.
bool dialogs_handled_action(action_data *action);
// One dialog's handling of an action, also the modal loop's.
boolean dialog_handled_action(dialog_data *dialog, action_data *action);
// Presses an item as a click would; a null action is a press by keyboard or code. True when the item was hit.
boolean press_item(dialog_data *dialog, action_data *action, int16_t item_id);
// Moves a press in progress on by the action's ticks, reporting the hit when it ends.
void advance_dialog_press(dialog_data *dialog, const action_data *action);
// The enabled, visible item under a dialog-relative point, the one drawn last winning; NONE when none.
int16_t find_dialog_item_at(dialog_data *dialog, point2d where);

void set_dialog_focus(dialog_data *dialog, int16_t item_id);
int16_t get_dialog_focus(dialog_data *dialog);
// Moves the focus to the next item, in Tab order, that takes it; true when it moved.
boolean handle_tab(dialog_data *dialog, boolean forward);

int get_dialog_default_item(dialog_data *dialog);
void set_default_dialog_item(dialog_data *dialog, int16_t item_id);
void set_dialog_cancel_item(dialog_data *dialog, int16_t item_id);

// ---------- modal runs (modal_dialogs.cpp)

// Runs the dialog inside the shell's frame until an item is hit (its id) or its sleep time runs out (NONE). The
// dialog is neither shown, hidden nor disposed.
int16_t modal_dialog(dialog_data *dialog);
// The same with a procedure that sees every action first and every frame (a null action); true from it ends the run.
int16_t custom_modal_dialog(dialog_data *dialog, void *user_data, bool (*callback)(void *, action_data *));
bool modal_dialog_loop_update(void *user_data, action_data *action);
bool custom_modal_dialog_loop_update(void *user_data, action_data *action);

// The dialog being run modally, null when none.
dialog_data *get_the_modal_dialog();
// An item hit in the dialog ends its modal run, when it is the one running.
void record_modal_item_hit(dialog_data *dialog, int16_t item_id);

} // namespace vesk
