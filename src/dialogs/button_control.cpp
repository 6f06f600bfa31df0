// button_control.cpp: buttons, checkboxes and radio buttons, three kinds over one record.

#include "dialogs/button_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"

namespace vesk {

// Least version: the record holds its cookie, state, flags and art only, which is what the dialogs that read and set
// buttons need until the kind draws and steps through its art.
struct button_control_data {
    int32_t cookie;
    int16_t state;
    uint32_t flags;
    int16_t collection_index, sequence_index;
};

// Least version: the kinds keep their state; every other verb is the default handler's (a press tracked by the
// pointer, nothing drawn).
static intptr_t least_button_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *button = static_cast<button_control_data *>(calloc(1, sizeof(button_control_data)));
        if (button) {
            button->cookie = BUTTON_CONTROL_COOKIE;
            button->collection_index = button->sequence_index = NONE;
        }
        return reinterpret_cast<intptr_t>(button);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

intptr_t button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return least_button_def_proc(verb, dialog, item_id, parameters);
}

intptr_t checkbox_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return least_button_def_proc(verb, dialog, item_id, parameters);
}

intptr_t radio_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return least_button_def_proc(verb, dialog, item_id, parameters);
}

// The item's record when it is a button; other kinds' records are not read at all, since they may be shorter.
static button_control_data *get_button_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    bool button = control
        && (control->tag == DIALOG_BUTTON_TAG || control->tag == DIALOG_CHECKBOX_BUTTON_TAG
            || control->tag == DIALOG_RADIO_BUTTON_TAG);
    auto *extra_data = button ? static_cast<button_control_data *>(control->extra_data) : nullptr;
    if (!vesk_assert_true(extra_data)) return nullptr;
    if (!vassert_true(extra_data->cookie == BUTTON_CONTROL_COOKIE, "item #%d isn't a button", int(item_id))) {
        return nullptr;
    }
    return extra_data;
}

boolean get_checkbox_state(dialog_data *dialog, int16_t item_id)
{
    button_control_data *button = get_button_data(dialog, item_id);
    return button ? button->state : 0;
}

void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    int16_t new_state = state ? 1 : 0;
    if (button->state == new_state) return;
    button->state = new_state;
    set_dialog_item_dirty(dialog, item_id);
}

void set_button_control_flags(dialog_data *dialog, int16_t item_id, uint32_t flags)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button || button->flags == flags) return;
    button->flags = flags;
    set_dialog_item_dirty(dialog, item_id);
}

uint32_t get_button_control_flags(dialog_data *dialog, int16_t item_id)
{
    button_control_data *button = get_button_data(dialog, item_id);
    return button ? button->flags : 0;
}

// Least version: the art is kept for when the kind draws; its state count and the bounds it gives are not read yet.
void set_button_control_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    button->collection_index = collection_index;
    button->sequence_index = sequence_index;
    set_dialog_item_dirty(dialog, item_id);
}

// Least version: the state count comes from the art, which is not read yet, so only a negative state is clamped.
void set_button_control_state(dialog_data *dialog, int16_t item_id, int state)
{
    button_control_data *button = get_button_data(dialog, item_id);
    if (!button) return;
    const int16_t new_state = int16_t(state < 0 ? 0 : state > INT16_MAX ? INT16_MAX : state);
    if (button->state == new_state) return;
    button->state = new_state;
    set_dialog_item_dirty(dialog, item_id);
}

int get_button_control_state(dialog_data *dialog, int16_t item_id)
{
    button_control_data *button = get_button_data(dialog, item_id);
    return button ? button->state : 0;
}

} // namespace vesk
