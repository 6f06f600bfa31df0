// dialogs.cpp: the dialog framework.

#include "dialogs/dialogs.h"

#include <cstdlib>

#include "dialogs/dialog_definitions.h"

namespace vesk {

dialog_data *new_dialog(file_tag definition, dialog_handler_proc, dialog_inhibition_proc, int16_t, uint32_t)
{
    auto *dialog = static_cast<dialog_data *>(calloc(1, sizeof(dialog_data)));
    if (!dialog) return nullptr;
    if (definition != file_tag(NONE)) load_controls_and_dialog_bounds(dialog, definition, &dialog->bounds, 0);
    return dialog;
}

void dispose_dialog(dialog_data *dialog)
{
    while (control_data *control = dialog->first_control) {
        dialog->first_control = control->next;
        dispose_control(dialog, control);
    }
    free(dialog);
}

// Least version: dialogs join no z-order yet, so none is known to be open at the end.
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

void new_unpressed_control(dialog_data *dialog, uint32_t kind, int16_t item_id, const rectangle2d *bounds,
    const char *text)
{
    for (control_data **link = &dialog->first_control; *link; link = &(*link)->next) {
        if ((*link)->item_id != item_id) continue;
        control_data *old = *link;
        *link = old->next;
        dispose_control(dialog, old);
        break;
    }
    file_control_data definition = {};
    definition.tag = kind;
    definition.item_id = item_id;
    definition.bounds = *bounds;
    control_data *control = new_control_from_definition(dialog, &definition, text, 0);
    if (control) control->flags |= _control_has_hardcoded_modifications_flag;
}

// Least version: the items are loaded but the dialog is not made dirty, since nothing is drawn yet.
void append_ditl(dialog_data *dialog, file_tag definition)
{
    load_controls_and_dialog_bounds(dialog, definition, nullptr, int16_t(get_dialog_item_count(dialog)));
}

int get_dialog_item_count(dialog_data *dialog)
{
    int count = 0;
    for (control_data *control = dialog->first_control; control; control = control->next) ++count;
    return count;
}

control_data *get_first_dialog_control(dialog_data *dialog)
{
    return dialog->first_control;
}

// Least version: the item's flag alone, which the redraw will read; there are no dirty rectangles yet.
void set_dialog_item_dirty(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (control) control->flags |= _control_dirty_flag;
}

// Least version: nothing of the per-frame work is built yet, so there is nothing to run.

void idle_dialogs()
{
}

// Least version: false, since no dialog is drawn yet.
bool dialogs_are_dirty()
{
    return false;
}

void render_dialogs()
{
}

// Least version: no dialog is offered input yet, so none can use an action.
bool dialogs_handled_action(action_data *)
{
    return false;
}

} // namespace vesk
