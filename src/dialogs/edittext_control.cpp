// edittext_control.cpp: the edit text, password and key binding items. Each holds one edit text field as its extra
// data; its user_refcon keeps the tick count of the last key or placement, from which the cursor blinks.

#include "dialogs/edittext_control.h"

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_edittext.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/string_definitions.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

namespace vesk {

// Backs three text-entry items of a dialog with one edit text field each, and turns dialog verbs
// into edits, selections, focus changes and drawing. The plain and password items share edit_verb
// and differ in the flags given at creation. The key binding item intercepts a few verbs and
// leaves the rest to the plain item. A click is tracked across calls through the field's last
// click meaning, and the blink through its user_refcon. Every path reaches the field through
// field_of, which yields null for anything that isn't a live field.
static uint32_t (*edittext_tick_count)() = nullptr;

// The override is one static pointer, so it changes the clock of every field at once. Fields
// placed under another clock keep their old tick in user_refcon until the next restart_blink.
void set_edittext_tick_count_for_tests(uint32_t (*tick_count)())
{
    edittext_tick_count = tick_count;
}

static uint32_t tick_count()
{
    return edittext_tick_count ? edittext_tick_count() : machine_tick_count();
}

// Only an edit text, password or key binding item's extra data is a field.
static edittext_data *field_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    if (!control) return nullptr;
    if (control->tag != DIALOG_EDITTEXT_TAG && control->tag != DIALOG_PASSWORD_EDITTEXT_TAG
        && control->tag != DIALOG_KEYBINDING_TAG) {
        return nullptr;
    }
    // The tag says only what kind of item this is. The extra data may still be null, so both the
    // pointer and its cookie are checked before a caller may use the field.
    auto *edit = static_cast<edittext_data *>(control->extra_data);
    return edit && edit->magic_cookie == int32_t(EDITTEXT_MAGIC_COOKIE) ? edit : nullptr;
}

// The accessors' report of a missing field.
static edittext_data *checked_field(dialog_data *dialog, int16_t item_id)
{
    edittext_data *edit = field_of(dialog, item_id);
    vassert(edit, "edit");
    return edit;
}

static void restart_blink(edittext_data *edit)
{
    // The tick is stored as a signed value but read back as unsigned in the idle verb, so the
    // elapsed time stays right when the counter wraps.
    set_edittext_user_refcon(edit, int32_t(tick_count()));
}

// The text as drawn (masked for a password field), so that a click lands where the bullets are.
static void shown_text(const edittext_data *edit, char *copy)
{
    // The copy never grows beyond the source: a masked character gives one byte however many it
    // had, and an unmasked one is copied byte for byte. A buffer of MAXIMUM_EDITTEXT_LENGTH + 1 is
    // therefore enough for any field's text.
    int16_t index = 0, copied = 0;
    bool masked = edit->flags & _edittext_is_password_flag;
    while (edit->string[index]) {
        int16_t next = index;
        get_next_character(edit->string, &next);
        if (masked) copy[copied++] = EDITTEXT_PASSWORD_CHARACTER;
        else
            while (index < next) copy[copied++] = edit->string[index++];
        index = next;
    }
    copy[copied] = 0;
}

// Back from a position in the shown text to one in the real text.
static int16_t real_position(const edittext_data *edit, int16_t shown)
{
    // Unmasked text is shown byte for byte, so positions agree. In a password each bullet stands
    // for a whole character: if the first character takes two bytes, shown position 1 is real
    // position 2. The walk stops at the terminator, so a position past the end gives the end.
    if (!(edit->flags & _edittext_is_password_flag)) return shown;
    int16_t index = 0;
    for (int16_t k = 0; k < shown && edit->string[index]; ++k) get_next_character(edit->string, &index);
    return index;
}

// The character under a dialog-relative point; clamp_outside makes a point left of the field 0 and one right of
// the wrap width the end, as a drag or a shift press wants.
static int16_t position_under(const edittext_data *edit, point2d where, bool clamp_outside)
{
    int16_t length = int16_t(strlen(edit->string));
    // The wrap width is the field's width less 4. With bounds from 100 to 300 it is 196, so a
    // clamped point at x 296 gives 197 and returns the end, while one at x 98 gives -1 and returns
    // 0. Without clamping such points go on to the search below.
    int16_t width = int16_t(edit->bounds.right - edit->bounds.left - 4);
    int16_t x = int16_t(where.x - edit->bounds.left + 1);
    int16_t y = int16_t(where.y - edit->bounds.top - 1);
    if (clamp_outside && x < 0) return 0;
    if (clamp_outside && x > width) return length;
    char copy[MAXIMUM_EDITTEXT_LENGTH + 1];
    shown_text(edit, copy);
    // The search starts with the end of the shown text as its position. A point that hits no
    // character gives the end of the real text.
    int16_t position = int16_t(strlen(copy));
    if (!find_string_click_point_wrapped(get_edittext_font_index(edit), int16_t(NONE), copy, width, x, y, &position)) {
        return length;
    }
    return real_position(edit, position);
}

static void place_cursor(edittext_data *edit, point2d where)
{
    // The position kept here is the anchor that handle_click reads back while the button stays
    // down. The meaning set next is what makes the following calls count as a drag.
    set_edit_text_select_click(edit, position_under(edit, where, false));
    set_edittext_last_click_meaning(edit, _meant_place_cursor);
    restart_blink(edit);
}

// Runs as a small state machine over repeated calls. A call without the button down resets the
// meaning to nothing, which ends any drag and lets the next press be judged afresh.
static void handle_click(dialog_data *dialog, int16_t item_id, edittext_data *edit, const action_data *action)
{
    if (!test_action_flag(action, _left_mouse_down_bit)) {
        set_edittext_last_click_meaning(edit, _meant_nothing);
        return;
    }
    switch (get_edittext_last_click_meaning(edit)) {
    // The press that gave the item its focus does nothing more until the button is released.
    // Otherwise the same press would go on to place a cursor and undo the whole-text selection
    // made on gaining focus.
    case _meant_focus: return;
    case _meant_place_cursor: {
        int16_t anchor = get_edit_text_select_click(edit);
        int16_t here = position_under(edit, action->pointer, true);
        // The pointer may be on either side of the anchor, and the range is passed with its lower
        // end first. Dragging outside the field selects up to the start or the end because the
        // position is clamped.
        if (here < anchor) select_edit_text_range(edit, here, anchor);
        else select_edit_text_range(edit, anchor, here);
        break;
    }
    default:
        if (get_dialog_focus(dialog) != item_id) {
            set_dialog_focus(dialog, item_id);
            set_edittext_last_click_meaning(edit, _meant_focus);
        } else if (test_action_flag(action, _shift_down_bit)) {
            int16_t here = position_under(edit, action->pointer, true);
            int first = 0, last = 0;
            get_edit_text_selection_range(edit, &first, &last);
            // A shift press only widens the selection. With 3 to 6 selected, a press at 9 gives 3
            // to 9, one at 1 gives 1 to 6, and one at 4 changes nothing.
            if (here < first) first = here;
            if (here > last) last = here;
            select_edit_text_range(edit, int16_t(first), int16_t(last));
        } else {
            place_cursor(edit, action->pointer);
        }
        break;
    }
    set_dialog_item_dirty(dialog, item_id);
}

static void draw_field(control_data *control, edittext_data *edit, const param_control_draw_verb *draw)
{
    bool focused = draw->draw_flags & _control_focused_draw_flag;
    // The field takes its bounds from the control at each draw, and position_under measures clicks
    // against the field's own bounds. A moved item is therefore hit-tested in its new place once
    // it has been drawn.
    set_edittext_bounds(edit, control->bounds);
    if (focused && (edit->flags & _draw_focus_box_flag)) {
        rgb_color color;
        get_dialog_color(&color, _dialog_color_focus_box);
        rectangle2d box = control->bounds;
        // The negative inset grows the box 4 pixels beyond the control on each side, and the
        // second frame lies one pixel further in. Both are drawn before the see-through section
        // begins, so a disabled item's transparency doesn't apply to them.
        inset_rectangle2d(&box, -4, -4);
        frame_rectangle_clipped(draw->dialog_bitmap, &color, &box, nullptr, 32768, get_transparency_table(0));
        inset_rectangle2d(&box, 1, 1);
        frame_rectangle_clipped(draw->dialog_bitmap, &color, &box, nullptr, 0, nullptr);
    }
    see_through_drawing disabled;
    begin_see_through_drawing(&disabled, draw->dialog_bitmap, &control->bounds,
        control_drawing_transparency(0, control->flags & _control_is_disabled_flag));
    draw_edittext(edit, draw->dialog_bitmap, focused);
    end_see_through_drawing(&disabled, draw->dialog_bitmap);
}

// The new field travels back as an integer, with 0 for a failed allocation. The focus box flag is
// added to whatever the definition asks for, and the blink starts in its visible phase.
static intptr_t new_field(const param_control_new_verb *create, word extra_flags)
{
    const file_control_data *definition = create->definition;
    word flags = word(definition->flags | _draw_focus_box_flag | extra_flags);
    edittext_data *edit = new_edittext(definition->bounds, flags);
    if (!edit) return 0;
    set_edittext_string(edit, create->text);
    restart_blink(edit);
    return reinterpret_cast<intptr_t>(edit);
}

// new_flags matters only for the creation verb. At that point the control has no field yet, so
// edit may be null there. Disposal likewise takes the field from its parameters and not from the
// control.
static intptr_t edit_verb(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters, word new_flags)
{
    control_data *control = find_control(dialog, item_id);
    edittext_data *edit = field_of(dialog, item_id);
    switch (verb) {
    case _control_new_verb: return new_field(static_cast<param_control_new_verb *>(parameters), new_flags);
    case _control_dispose_verb: {
        auto *data = static_cast<edittext_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (data) dispose_edittext(data);
        return 0;
    }
    case _control_click_verb:
        if (edit) handle_click(dialog, item_id, edit, static_cast<param_control_click_verb *>(parameters)->action);
        return 0;
    case _control_key_verb: {
        if (!edit || !control || (control->flags & _control_invisible_flag)) return 0;
        const action_data *action = static_cast<param_control_key_verb *>(parameters)->action;
        // The field handles the key first, so the listener finds the text already changed. The
        // listener hears of each key that gets this far, used or not, and the result is kept in a
        // local because edit may be gone afterwards.
        boolean used = handle_edittext_action(edit, action);
        if (edit->key_listener) edit->key_listener(dialog, item_id, action, edit->key_listener_context);
        // The listener may have closed the item.
        if ((edit = field_of(dialog, item_id)) != nullptr) restart_blink(edit);
        return used;
    }
    case _control_focus_verb: {
        if (!vassert_true(edit, "edit")) return true;
        if (static_cast<param_control_focus_verb *>(parameters)->gaining_focus) {
            // Returning 0 refuses the focus, leaving the selection alone. When focus is gained the
            // whole text is selected, so typing can replace it; when it is lost the selection
            // collapses to the end and no highlight remains.
            if (!control || (control->flags & _control_does_not_respond_flag)) return 0;
            select_edit_text_range(edit, 0, MAXIMUM_EDITTEXT_LENGTH);
        } else {
            int16_t end = int16_t(strlen(edit->string));
            select_edit_text_range(edit, end, end);
        }
        set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    case _control_draw_verb:
        if (edit && control) draw_field(control, edit, static_cast<param_control_draw_verb *>(parameters));
        return 0;
    case _control_requires_idle_time_verb: return true;
    case _control_idle_verb: {
        // Only the focused item with an empty selection blinks, since a selected range shows no
        // separate cursor.
        if (!edit || get_dialog_focus(dialog) != item_id) return 0;
        if (edit->selection_start != edit->selection_end) return 0;
        // Each period is 1000 ms, visible for its first half. At 1300 ms since the last restart
        // the remainder is 300, so the cursor shows; at 1700 it is 700 and hidden. True is
        // returned only when the phase flips, not on each idle call.
        bool visible = (tick_count() - uint32_t(edit->user_refcon)) % 1000 < EDITTEXT_CURSOR_VISIBLE_TIME;
        if (visible == bool(edit->flags & _cursor_is_visible_flag)) return 0;
        set_edittext_flag(edit, _cursor_is_visible_flag, visible);
        return true;
    }
    default: return 0;
    }
}

intptr_t edittext_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return edit_verb(verb, dialog, item_id, parameters, 0);
}

// The password flag is set once at creation. From then on the flag in the field, not this
// procedure, decides that the text is masked.
intptr_t password_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return edit_verb(verb, dialog, item_id, parameters, _edittext_is_password_flag);
}

static void show_key_name(dialog_data *dialog, int16_t item_id, int16_t key_code)
{
    // The item's refcon holds the index of the key name list, stored by the completion verb of
    // keybinding_control_def_proc, which must have run first. A missing list or an unknown key
    // shows as empty text.
    int16_t key_list = int16_t(get_dialog_item_refcon(dialog, item_id));
    const char *name = key_list == NONE ? "" : get_key_string(key_list, key_code);
    set_bitmap_dialog_edit_item_text(dialog, item_id, name ? name : "");
}

// A press here only takes the focus; there is no cursor placement or dragging. Drawing, focus,
// idle time, creation and disposal go through the plain edit text procedure.
intptr_t keybinding_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb: {
        int16_t key_list = string_list_tag_to_string_index(INTERNAL_KEY_NAMES_TAG);
        vassert(key_list != NONE, "key_list_index!= NONE");
        set_dialog_item_refcon(dialog, item_id, key_list);
        return 0;
    }
    case _control_click_verb: {
        edittext_data *edit = field_of(dialog, item_id);
        if (!edit) return 0;
        const action_data *action = static_cast<param_control_click_verb *>(parameters)->action;
        if (test_action_flag(action, _left_mouse_down_bit)) {
            set_dialog_focus(dialog, item_id);
            set_edittext_last_click_meaning(edit, _meant_focus);
        } else {
            set_edittext_last_click_meaning(edit, _meant_nothing);
        }
        return 0;
    }
    case _control_key_verb: {
        const action_data *action = static_cast<param_control_key_verb *>(parameters)->action;
        // The key is shown by name instead of being typed, so neither the field's own key handling
        // nor its key listener sees it. Keys such as Tab can be bound too, since handle_tab is
        // called here for every key once its name is in place.
        show_key_name(dialog, item_id, action->key_code);
        handle_tab(dialog, true);
        return true;
    }
    default: return edittext_control_def_proc(verb, dialog, item_id, parameters);
    }
}

// ---------- accessors

void set_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, const char *string)
{
    edittext_data *edit = checked_field(dialog, item_id);
    if (!edit) return;
    set_edittext_string(edit, string);
    set_dialog_item_dirty(dialog, item_id);
}

void get_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, char *buffer, int16_t buffer_length)
{
    edittext_data *edit = checked_field(dialog, item_id);
    if (edit) get_edittext_string(edit, buffer, buffer_length);
    else if (buffer && buffer_length > 0) buffer[0] = 0;
}

void set_bitmap_dialog_edit_item_maximum_length(dialog_data *dialog, int16_t item_id, int16_t length)
{
    if (edittext_data *edit = checked_field(dialog, item_id)) set_edittext_maximum_length(edit, length);
}

void select_bitmap_dialog_edit_item_text(dialog_data *dialog, int16_t item_id, int16_t first, int16_t last)
{
    edittext_data *edit = checked_field(dialog, item_id);
    if (!edit) return;
    select_edit_text_range(edit, first, last);
    set_dialog_item_dirty(dialog, item_id);
}

void set_edit_text_text_format(dialog_data *dialog, int16_t item_id, word text_flag_mask, boolean set)
{
    edittext_data *edit = field_of(dialog, item_id);
    if (!edit) return;
    // Unlike the setters above, this one is silent when the item has no field, and it doesn't mark
    // the item dirty. Bits outside the mask are kept.
    edit->text_flags = set ? (edit->text_flags | text_flag_mask) : (edit->text_flags & ~int32_t(text_flag_mask));
}

void set_edit_text_flag(dialog_data *dialog, int16_t item_id, word flag_mask, boolean set)
{
    edittext_data *edit = field_of(dialog, item_id);
    if (!edit) return;
    set_edittext_flag(edit, flag_mask, set);
    set_dialog_item_dirty(dialog, item_id);
}

void set_edit_text_key_listener(dialog_data *dialog, int16_t item_id, edittext_key_listener listener, void *context)
{
    edittext_data *edit = field_of(dialog, item_id);
    if (!edit) return;
    // A field has one listener, so a second call replaces the first, and a null listener turns the
    // calls off. The context is stored as a bare pointer and must stay valid while the listener is
    // set.
    edit->key_listener = listener;
    edit->key_listener_context = context;
}

void set_keybinding_control_key(dialog_data *dialog, int16_t item_id, int16_t key_code)
{
    show_key_name(dialog, item_id, key_code);
}

} // namespace vesk
