// dialogs.cpp: the dialog framework.

#include "dialogs/dialogs.h"

namespace vesk {

// Least version: no dialog can be opened yet, so there is none to close.
void close_all_dialogs()
{
}

control_data *find_control(dialog_data *dialog, int16_t item_id)
{
    for (control_data *control = dialog->first_control; control; control = control->next) {
        if (control->item_id == item_id) return control;
    }
    return nullptr;
}

boolean get_checkbox_state(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    return control && control->checked;
}

void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state)
{
    control_data *control = find_control(dialog, item_id);
    if (control) control->checked = state != 0;
}

boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || !table) return false;
    for (int32_t entry = 1; entry <= table[0].value; ++entry) {
        if (table[entry].value != value) continue;
        control->enum_data = table;
        control->enum_position = entry - 1;
        return true;
    }
    return false;
}

int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || !table || control->enum_position < 0 || control->enum_position >= table[0].value) return NONE;
    return table[control->enum_position + 1].value;
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void idle_dialogs()
{
}

// Least version: false, since with no dialog open there is nothing to redraw.
bool dialogs_are_dirty()
{
    return false;
}

void render_dialogs()
{
}

// Least version: no dialog is ever open yet, so none can use an action.
bool dialogs_handled_action(action_data *)
{
    return false;
}

} // namespace vesk
