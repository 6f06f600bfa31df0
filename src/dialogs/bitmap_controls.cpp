// bitmap_controls.cpp: the registry of item kinds, the default handler, and an item's extra data and refcon.

#include "dialogs/bitmap_controls.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"

namespace vesk {

// Filled once at start-up and kept to the end of the process; rows are never removed.
static control_handler_array handlers;

boolean register_control_handler(file_tag kind, control_def_proc handler)
{
    for (int i = 0; i < handlers.array_size; ++i) {
        if (handlers.handlers[i].tag != kind) continue;
        if (handlers.handlers[i].handler) return true;
        break;
    }
    // The result goes into its own pointer because a failed realloc leaves the old block in place,
    // so the registry stays whole when FALSE is returned. On the first call the array is null and
    // realloc acts as malloc.
    auto *grown = static_cast<control_handler_list_item *>(
        realloc(handlers.handlers, sizeof(control_handler_list_item) * size_t(handlers.array_size + 1)));
    if (!grown) return false;
    grown[handlers.array_size] = {kind, handler};
    handlers.handlers = grown;
    handlers.array_size += 1;
    return true;
}

control_def_proc find_control_handler(file_tag kind)
{
    for (int i = 0; i < handlers.array_size; ++i) {
        if (handlers.handlers[i].tag == kind) return handlers.handlers[i].handler;
    }
    return nullptr;
}

const control_handler_array *get_control_handlers()
{
    // This is the live registry, not a copy. A later registration may move the rows through
    // realloc, so don't keep a pointer to a row across one.
    return &handlers;
}

void dispose_control_handlers()
{
    free(handlers.handlers);
    // Clearing the pointer and the count together lets a later registration start again from a
    // null array.
    handlers = {};
}

// Pressed while the button is held over the item, released when the pointer leaves it, hit on a release inside.
static intptr_t default_click(dialog_data *dialog, int16_t item_id, const action_data *action)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || !action) return false;
    bool inside = point2d_in_rectangle2d(&control->bounds, &action->pointer);
    bool down = test_action_flag(action, _left_mouse_down_bit);
    // Two bits in one number: held inside is 2 * 1 + 1 = 3, released inside is 2, held outside is
    // 1. Only 3 shows the item pressed.
    int16_t code = int16_t(2 * inside + down);
    word state = code == _mouse_down_in_in_rectangle ? _control_pressed : _control_unpressed;
    // The item is redrawn only when its look changes, not on every pointer report while the button
    // is held.
    if (control->state != state) {
        control->state = state;
        set_dialog_item_dirty(dialog, item_id);
    }
    // The hit depends on this one action alone. The earlier pressed state isn't asked for, so a
    // synthetic release at the item's centre counts too.
    return code == _mouse_up_in_rectangle;
}

intptr_t default_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        const char *text = static_cast<param_control_new_verb *>(parameters)->text;
        if (!text) text = "";
        // The extra byte holds the terminator, so even an empty text gets a block of its own. If
        // malloc fails, the answer is null and the item has no extra data.
        size_t size = strlen(text) + 1;
        char *copy = static_cast<char *>(malloc(size));
        if (copy) memcpy(copy, text, size);
        return reinterpret_cast<intptr_t>(copy);
    }
    // Pairs with the malloc in the new verb; free accepts the null left by a failed copy. A kind
    // that stores a record with further allocations must answer this verb itself.
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_click_verb:
        return default_click(dialog, item_id, static_cast<param_control_click_verb *>(parameters)->action);
    case _control_new_completion_verb:
    case _control_key_verb:
    case _control_focus_verb:
    case _control_draw_verb:
    case _control_accept_new_state_verb:
    case _control_requires_idle_time_verb:
    case _control_idle_verb:
    case _control_wheel_verb: return 0;
    default: vhalt("What is verb: %d?", int(verb)); return 0;
    }
}

intptr_t inert_control_def_proc(int16_t, dialog_data *, int16_t, void *)
{
    return 0;
}

void build_synthetic_click_action(const control_data *control, action_data *action)
{
    *action = {};
    action->time = game_.local_time;
    const rectangle2d &bounds = control->bounds;
    // Half the width is added to the left edge, rounding down: left 10 and right 31 give 10 + 21 /
    // 2 = 20.
    action->pointer.x = int16_t(bounds.left + (bounds.right - bounds.left) / 2);
    action->pointer.y = int16_t(bounds.top + (bounds.bottom - bounds.top) / 2);
    action->ascii_code = NONE;
    action->key_code = NONE;
}

void *get_dialog_item_extra_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    return control ? control->extra_data : nullptr;
}

void set_dialog_item_refcon(dialog_data *dialog, int16_t item_id, int32_t refcon)
{
    control_data *control = find_control(dialog, item_id);
    if (control) control->refcon = refcon;
}

int32_t get_dialog_item_refcon(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    // A refcon that was set to NONE reads the same as a missing item.
    return control ? control->refcon : NONE;
}

} // namespace vesk
