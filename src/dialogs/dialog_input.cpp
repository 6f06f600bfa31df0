// dialog_input.cpp: how the open dialogs take actions: keyboard equivalents, default and cancel items, presses and
// their visible timing, the focus and Tab order, keys and the wheel, and the handlers' sleep calls.
//
// A dialog's handler may dispose its own dialog, or another one. Every dialog carries a serial, so after any call
// that can reach a handler (a report, a sleep call, a def proc that runs a modal dialog of its own) the router
// touches a dialog again only while it is still linked with the serial it had before the call.

#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"

namespace vesk {

// ---------- small helpers

static bool action_has(const action_data *action, int16_t bit)
{
    return bit >= 0 && bit < NUMBER_OF_ACTION_FLAGS && test_action_flag(action, bit);
}

static bool control_responds(const control_data *control)
{
    return !(control->flags & _control_does_not_respond_flag);
}

static intptr_t send_control_verb(dialog_data *dialog, control_data *control, int16_t verb, void *parameters)
{
    return control->handler ? control->handler(verb, dialog, control->item_id, parameters) : 0;
}

static bool dialog_shown(const dialog_data *dialog)
{
    return dialog->private_flags & _dialog_is_visible_flag;
}

// The pointer relative to the dialog's top-left corner; the screen's own top-left is always (0, 0).
static point2d dialog_relative_point(const dialog_data *dialog, point2d pointer)
{
    return {int16_t(pointer.x - dialog->bounds.left), int16_t(pointer.y - dialog->bounds.top)};
}

static bool point_in_dialog(const dialog_data *dialog, point2d where)
{
    rectangle2d own = {0, 0, int16_t(dialog->bounds.bottom - dialog->bounds.top),
        int16_t(dialog->bounds.right - dialog->bounds.left)};
    return point2d_in_rectangle2d(&own, &where);
}

// Upper case as the "C" locale has it: only a to z change, so the fold is the same on every machine.
static int16_t fold_case(int16_t character)
{
    return character >= 'a' && character <= 'z' ? int16_t(character - 'a' + 'A') : character;
}

// Reports a hit: the modal run learns it, then the handler. False when the handler disposed the dialog.
static bool report_item_hit(dialog_data *dialog, int16_t item_id, action_data *action)
{
    uint32_t serial = dialog->serial;
    record_modal_item_hit(dialog, item_id);
    if (dialog->dialog_handler) dialog->dialog_handler(dialog, item_id, action);
    return dialog_is_open(dialog, serial);
}

// ---------- the hit test

int16_t find_dialog_item_at(dialog_data *dialog, point2d where)
{
    int16_t found = NONE;
    for (control_data *control = dialog->first_control; control; control = control->next) {
        if (control->item_id == NONE || !control_responds(control)) continue;
        if (point2d_in_rectangle2d(&control->bounds, &where)) found = control->item_id;
    }
    return found;
}

// ---------- presses

static void end_press(dialog_data *dialog)
{
    dialog->item_clicked = NONE;
    dialog->delay = 0;
}

boolean press_item(dialog_data *dialog, action_data *action, int16_t item_id)
{
    if (dialog->dialog_inhibitor && !dialog->dialog_inhibitor(dialog, item_id)) return false;
    control_data *control = find_control(dialog, item_id);
    if (!VESK_CHECK(_assertion_plain, control, "control", nullptr)) return false;

    action_data click;
    if (action) click = *action;
    else build_synthetic_click_action(control, &click);
    param_control_click_verb parameters = {&click};
    uint32_t serial = dialog->serial;
    intptr_t hit = send_control_verb(dialog, control, _control_click_verb, &parameters);
    // A def proc may run a dialog of its own, whose handlers can close this one or this item.
    if (!dialog_is_open(dialog, serial)) return false;
    if (!hit) return false;
    control = find_control(dialog, item_id);
    if (!control) return false;

    if (dialog->item_clicked != NONE) {
        if (control_data *earlier = find_control(dialog, dialog->item_clicked)) {
            earlier->state = _control_unpressed;
            set_dialog_item_dirty(dialog, earlier->item_id);
        }
    }
    if (!control_responds(control)) return true;

    bool visible_click = control->flags & _control_requires_visible_click_time_flag;
    control->state = visible_click ? _control_pressed : _control_unpressed;
    dialog->delay = visible_click ? TICKS_FOR_VISIBLE_HOLD + TICKS_FOR_VISIBLE_OFF : 0;
    dialog->click_action = click;
    dialog->item_clicked = item_id;
    dialog->delay_was_set = true;
    set_dialog_item_dirty(dialog, item_id);
    return true;
}

void advance_dialog_press(dialog_data *dialog, const action_data *action)
{
    int16_t item_id = dialog->item_clicked;
    control_data *control = find_control(dialog, item_id);
    if (!control) {
        end_press(dialog);
        dialog->delay_was_set = false;
        return;
    }
    bool no_delay = control->flags & _control_has_no_delay_flag;
    bool report = dialog->delay_was_set && no_delay;
    dialog->delay_was_set = false;

    if (no_delay && !(control->flags & _control_animates_despite_no_delay_flag)) {
        control->state = _control_unpressed;
        set_dialog_item_dirty(dialog, item_id);
        end_press(dialog);
    } else {
        dialog->delay -= action->time_delta;
        if (dialog->delay > 1) {
            control->state = _control_pressed;
            set_dialog_item_dirty(dialog, item_id);
        } else if (dialog->delay == 1) {
            control->state = _control_unpressed;
            set_dialog_item_dirty(dialog, item_id);
        } else {
            end_press(dialog);
            if (!no_delay) report = true;
        }
    }
    if (report) {
        // The report hands the handler the action that started the press; it is the dialog's, so a copy keeps it
        // alive should the handler dispose the dialog.
        action_data click = dialog->click_action;
        report_item_hit(dialog, item_id, &click);
    }
}

// ---------- focus and Tab

int16_t get_dialog_focus(dialog_data *dialog)
{
    return dialog->text_target_item;
}

static intptr_t send_focus_verb(dialog_data *dialog, control_data *control, boolean gaining)
{
    param_control_focus_verb focus = {gaining};
    return send_control_verb(dialog, control, _control_focus_verb, &focus);
}

void set_dialog_focus(dialog_data *dialog, int16_t item_id)
{
    if (dialog->text_target_item == item_id) return;
    if (dialog->text_target_item != NONE) {
        if (control_data *losing = find_control(dialog, dialog->text_target_item)) {
            send_focus_verb(dialog, losing, false);
        }
    }
    dialog->text_target_item = item_id;
    if (control_data *gaining = find_control(dialog, item_id)) send_focus_verb(dialog, gaining, true);
    set_dialog_dirty(dialog);
}

boolean handle_tab(dialog_data *dialog, boolean forward)
{
    int n = get_dialog_item_count(dialog);
    if (n == 0) return false;
    int i = -1, index = 0;
    for (control_data *control = dialog->first_control; control; control = control->next, ++index) {
        if (dialog->text_target_item != NONE && control->item_id == dialog->text_target_item) {
            i = index;
            break;
        }
    }
    // The list runs in the reverse of file order, so forward steps back through it.
    int step = i == -1 ? 1 : (forward ? -1 : 1);
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        control_data *control = dialog->first_control;
        for (int k = 0; k < i && control; ++k) control = control->next;
        if (!control) return false;
        if (send_focus_verb(dialog, control, true) && control->item_id != NONE) {
            set_dialog_focus(dialog, control->item_id);
            return true;
        }
    }
    return false;
}

// ---------- default and cancel items

int get_dialog_default_item(dialog_data *dialog)
{
    return dialog->default_item;
}

// Whichever item was and is now special is redrawn: buttons draw the default one apart.
static void replace_special_item(dialog_data *dialog, int16_t *special, int16_t item_id)
{
    if (*special != NONE && find_control(dialog, *special)) set_dialog_item_dirty(dialog, *special);
    *special = item_id;
    if (item_id != NONE && find_control(dialog, item_id)) set_dialog_item_dirty(dialog, item_id);
}

void set_default_dialog_item(dialog_data *dialog, int16_t item_id)
{
    replace_special_item(dialog, &dialog->default_item, item_id);
}

void set_dialog_cancel_item(dialog_data *dialog, int16_t item_id)
{
    replace_special_item(dialog, &dialog->cancel_item, item_id);
}

// ---------- one dialog's handling

static bool control_takes_key(const dialog_data *dialog, const control_data *control, const action_data *action)
{
    if (control->item_id == dialog->default_item && control->item_id != NONE
        && (action->key_code == _key_return || action->key_code == _keypad_enter)) {
        return true;
    }
    if (control->item_id == dialog->cancel_item && control->item_id != NONE
        && ((action->ascii_code == '.' && action_has(action, _command_down_bit)) || action->key_code == _key_escape)) {
        return true;
    }
    return control->keyboard_equivalent != NONE && action->ascii_code != NONE
        && fold_case(control->keyboard_equivalent) == fold_case(action->ascii_code)
        && (control->keyboard_flag_mask == NONE || action_has(action, control->keyboard_flag_mask));
}

static control_data *control_pressed_by_key(dialog_data *dialog, const action_data *action)
{
    for (control_data *control = dialog->first_control; control; control = control->next) {
        if (control_responds(control) && control_takes_key(dialog, control, action)) return control;
    }
    return nullptr;
}

static bool dialog_wheel_used(dialog_data *dialog, const action_data *action)
{
    point2d where = dialog_relative_point(dialog, action->pointer);
    if (!point_in_dialog(dialog, where)) return false;
    int16_t under = find_dialog_item_at(dialog, where);
    if (under == NONE) return false;
    param_control_wheel_verb wheel = {*action};
    wheel.action.pointer = where;
    uint32_t serial = dialog->serial;
    if (send_control_verb(dialog, find_control(dialog, under), _control_wheel_verb, &wheel)) return true;
    if (!dialog_is_open(dialog, serial) || dialog->text_target_item == NONE) return false;
    control_data *focused = find_control(dialog, dialog->text_target_item);
    if (!focused) return false;
    wheel = {*action};
    wheel.action.pointer = where;
    return send_control_verb(dialog, focused, _control_wheel_verb, &wheel);
}

// Steps 2 to 5: false in *open when a handler disposed the dialog on the way.
static bool dialog_used_action_without_equivalent(dialog_data *dialog, action_data *action, bool *open)
{
    uint32_t serial = dialog->serial;
    bool used = false;

    if (dialog != get_the_modal_dialog() && dialog->sleep_time != NONE) {
        dialog->slept_ticks = int16_t(dialog->slept_ticks - action->time_delta);
        if (dialog->slept_ticks <= 0) {
            const rectangle2d &b = dialog->bounds;
            if (VESK_CHECK(_assertion_vassert, dialog->dialog_handler, "dialog->dialog_handler",
                    assertion_text("dialog has no handler: bounds: (#%d,#%d,#%d,#%d)", int(b.left), int(b.top),
                        int(b.right), int(b.bottom)))) {
                dialog->dialog_handler(dialog, NONE, action);
                if (!dialog_is_open(dialog, serial)) {
                    *open = false;
                    return false;
                }
            }
            dialog->slept_ticks = dialog->sleep_time;
        }
    }

    if (action->key_code != NONE) {
        if (action->key_code == _key_tab && !(dialog->flags & _dialog_ignores_tab_key_flag)) {
            // A Tab that moves nothing goes to no item either.
            if (handle_tab(dialog, !action_has(action, _shift_down_bit))) return true;
        } else if (dialog->text_target_item != NONE) {
            int16_t focus = dialog->text_target_item;
            control_data *focused = find_control(dialog, focus);
            if (VESK_CHECK(_assertion_plain, focused, "control", nullptr)) {
                param_control_key_verb key = {action};
                intptr_t answered = send_control_verb(dialog, focused, _control_key_verb, &key);
                if (!dialog_is_open(dialog, serial)) {
                    *open = false;
                    return answered != 0;
                }
                if (answered) {
                    // Used, whether or not the handler closed the dialog.
                    *open = report_item_hit(dialog, focus, action);
                    if (!*open) return true;
                    if (find_control(dialog, focus)) set_dialog_item_dirty(dialog, focus);
                    return true;
                }
            }
        }
    }

    point2d where = dialog_relative_point(dialog, action->pointer);
    bool inside = point_in_dialog(dialog, where);
    if (action_has(action, _left_mouse_click_bit) && inside) {
        dialog->item_inside = find_dialog_item_at(dialog, where);
        used = true;
    }
    if (dialog->item_inside != NONE) {
        if (!find_control(dialog, dialog->item_inside)) {
            dialog->item_inside = NONE;
        } else {
            point2d pointer = action->pointer;
            action->pointer = where;
            press_item(dialog, action, dialog->item_inside);
            action->pointer = pointer;
            if (!dialog_is_open(dialog, serial)) {
                *open = false;
                return true;
            }
            if (!action_has(action, _left_mouse_down_bit)) dialog->item_inside = NONE;
            used = true;
        }
    }

    if (action_has(action, _right_mouse_click_bit) && inside) used = true;
    return used;
}

boolean dialog_handled_action(dialog_data *dialog, action_data *action)
{
    uint32_t serial = dialog->serial;
    bool used;
    bool open = true;
    if (control_data *control = control_pressed_by_key(dialog, action)) {
        press_item(dialog, nullptr, control->item_id);
        open = dialog_is_open(dialog, serial);
        used = true;
    } else {
        used = dialog_used_action_without_equivalent(dialog, action, &open);
    }
    if (open && action->wheel_delta != 0 && dialog_wheel_used(dialog, action)) used = true;
    return used;
}

// ---------- routing

bool dialogs_handled_action(action_data *action)
{
    if (get_the_modal_dialog()) return false;
    dialog_data *top = get_first_dialog();
    while (top && top->next) top = top->next;
    for (dialog_data *dialog = top; dialog;) {
        dialog_data *below = dialog->prev;
        uint32_t below_serial = below ? below->serial : 0;
        if (dialog->item_clicked != NONE) {
            // Over a press in progress the pointer belongs to it; each action only moves the press on.
            bool inside = point_in_dialog(dialog, dialog_relative_point(dialog, action->pointer));
            advance_dialog_press(dialog, action);
            if (inside) return true;
        } else if (dialog_shown(dialog) && dialog_handled_action(dialog, action)) {
            return true;
        }
        // A handler may have closed the dialog below as well; the walk cannot go on safely past it.
        if (below && !dialog_is_open(below, below_serial)) return false;
        dialog = below;
    }
    return false;
}

} // namespace vesk
