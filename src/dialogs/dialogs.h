// dialogs.h: the dialog framework.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct action_data;

// Told of every item hit, and with NONE of every sleep tick.
using dialog_handler_proc = void (*)(dialog_data *dialog, int16_t item_id, action_data *action);
// Asked before every press of an item; false refuses it.
using dialog_inhibition_proc = boolean (*)(dialog_data *dialog, int16_t item_id);

// Least version: the dialog's rectangle and its item list, which is what loading a definition fills; the z-order,
// drawing and input come with the whole record.
struct dialog_data {
    rectangle2d bounds;          // screen coordinates
    control_data *first_control; // the reverse of definition order
};

// Least version: the record is allocated and its definition loaded (base item id 0), but it joins no z-order and
// takes no focus, since no dialog is drawn or offered input yet; the handler, inhibitor, sleep time and flags have
// nowhere to go.
dialog_data *new_dialog(file_tag definition, dialog_handler_proc handler, dialog_inhibition_proc inhibitor,
    int16_t sleep_time, uint32_t flags);
// Least version: every item gets the dispose verb and is freed, then the record; there is no z-order to leave and
// nothing drawn to invalidate.
void dispose_dialog(dialog_data *dialog);
void close_all_dialogs();

// The first item with this id in list order, or null.
control_data *find_control(dialog_data *dialog, int16_t item_id);
// An item made in code as a definition record would make it (art, flags and state 0), replacing one of that id.
void new_unpressed_control(dialog_data *dialog, uint32_t kind, int16_t item_id, const rectangle2d *bounds,
    const char *text);
// A further definition loaded after the items the dialog holds, their ids counted on from them.
void append_ditl(dialog_data *dialog, file_tag definition);
int get_dialog_item_count(dialog_data *dialog);
control_data *get_first_dialog_control(dialog_data *dialog);
void set_dialog_item_dirty(dialog_data *dialog, int16_t item_id);

// Offers an action to the dialogs from the top down; true when one used it.
bool dialogs_handled_action(action_data *action);
void idle_dialogs();
bool dialogs_are_dirty();
void render_dialogs();

} // namespace vesk
