// keybindings.cpp: the controls dialog and the key binding overlay.

#include "shell/keybindings.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/static_text_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/render.h"
#include "render/render_rasterize.h"
#include "shell/vesk.h"

namespace vesk {

const enum_selector_data caps_lock_action_selector_data[] = {
    {nullptr, 5},
    {"Ignored", _caps_lock_ignored},
    {"Selection Boxes", _caps_lock_selection_boxes},
    {"Health Bars", _caps_lock_health_bars},
    {"Player Stats", _caps_lock_player_stats},
    {"Chat Backlog", _caps_lock_chat_backlog},
};
const enum_selector_data horizontal_movement_action_selector_data[] = {
    {nullptr, 4},
    {"Ignored", _horizontal_movement_ignored},
    {"Move (Pan)", _horizontal_movement_pan},
    {"Rotate", _horizontal_movement_rotate},
    {"Orbit", _horizontal_movement_orbit},
};
const enum_selector_data mouse_wheel_action_selector_data[] = {
    {nullptr, 5},
    {"Ignored", _mouse_wheel_ignored},
    {"Move", _mouse_wheel_move},
    {"Zoom", _mouse_wheel_zoom},
    {"Cycle Presets", _mouse_wheel_cycle_presets},
    {"Cycle Inventory", _mouse_wheel_cycle_inventory},
};
const enum_selector_data right_click_action_selector_data[] = {
    {nullptr, 4},
    {"Ignored", _right_click_ignored},
    {"Gesture Move", _right_click_gesture_move},
    {"Attack Ground", _right_click_acttack_ground},
    {"Deselect Units", _right_click_deselect_units},
};

namespace {

struct keybindings_globals_data {
    // Held while the dialog runs.
    int16_t action_list_index;
    int16_t key_list_index;
    int16_t preferences_string_list_index;
    const enum_selector_data *set_selector;
    void *(*allocator)(size_t size);
    int16_t (*modal_step)(dialog_data *dialog);
};

keybindings_globals_data keybindings_globals = {NONE, NONE, NONE, nullptr, nullptr, nullptr};

void *allocate_copy(size_t size)
{
    return keybindings_globals.allocator ? keybindings_globals.allocator(size) : calloc(1, size);
}

int16_t optional_string_list(tag list)
{
    return tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, list) ? string_list_tag_to_string_index(list)
                                                                   : int16_t(NONE);
}

// The dialog's own collection, loaded if need be; NONE without one.
int16_t dialog_background_collection(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

bool is_configurable_key(const control_definition *control)
{
    return control->device == _input_device_keyboard && (control->action_bit_flags & _configurable_flag);
}

int16_t caption_item(int16_t i)
{
    return int16_t(iACTION + 2 * i);
}
int16_t key_item(int16_t i)
{
    return int16_t(iKEY + 2 * i);
}

const char *action_name(const input_definition *set, int16_t slot)
{
    return get_control_action_string(keybindings_globals.action_list_index, set->controls[slot].action_bit, set->flags);
}

void set_checkbox_from_flag(dialog_data *dialog, int16_t item_id, uint32_t flags, uint32_t flag)
{
    set_checkbox_state(dialog, item_id, (flags & flag) != 0);
}

void set_flag_from_checkbox(dialog_data *dialog, int16_t item_id, uint32_t *flags, uint32_t flag)
{
    if (get_checkbox_state(dialog, item_id)) *flags |= flag;
    else *flags &= ~flag;
}

void enable_corner_items(dialog_data *dialog)
{
    const boolean enabled = get_checkbox_state(dialog, iMOUSE_MOVEMENT_ENABLED);
    for (int16_t item = iTOP_CORNERS_TURN_CAMERA; item <= iREVERSE_AXIS; ++item)
        bitmap_set_item_enabled(dialog, item, enabled);
}

void show_rotate_preset_captions(dialog_data *dialog, const input_definition *set, const int16_t *slots, int16_t count)
{
    for (int16_t i = 0; i < count; ++i) {
        if (set->controls[slots[i]].action_bit != _selection_rotate_preset_bit) continue;
        set_bitmap_dialog_static_item_text(dialog, caption_item(i), action_name(set, slots[i]));
        set_dialog_item_dirty(dialog, caption_item(i));
    }
}

void show_set(controls_dialog_run *run, int16_t set_index)
{
    run->shown_set = set_index;
    setup_dialog_for_input_definition(run->dialog, &run->sets[set_index], &run->mouse_sets[set_index], run->slots,
        run->slot_count);
}

void read_shown_set(controls_dialog_run *run)
{
    get_input_definition_from_dialog(run->dialog, &run->sets[run->shown_set], &run->mouse_sets[run->shown_set],
        run->slots, run->slot_count);
}

// Refreshes the status and OK from the shown set; true when a duplicate stands.
bool update_status(controls_dialog_run *run)
{
    char status[MAXIMUM_KEY_STATUS_LENGTH + 1];
    const bool duplicate = find_duplicate_key_status(run, &run->sets[run->shown_set], status, sizeof(status));
    set_bitmap_dialog_static_item_text(run->dialog, iSTATUS_TEXT, status);
    set_dialog_item_dirty(run->dialog, iSTATUS_TEXT);
    bitmap_set_item_enabled(run->dialog, iKEYBINDINGS_OK, !duplicate);
    return duplicate;
}

void free_run(controls_dialog_run *run)
{
    if (run->dialog) dispose_dialog(run->dialog);
    // The selector's texts point into the sets: the sets go only after the dialog.
    free(run->sets);
    free(run->mouse_sets);
    run->dialog = nullptr;
    run->sets = nullptr;
    run->mouse_sets = nullptr;
    keybindings_globals.set_selector = nullptr;
}

} // namespace

void initialize_keybindings()
{
    register_postrasterization_effect(-500, rasterize_keybindings);
}

bool find_duplicate_key_status(const controls_dialog_run *run, const input_definition *set, char *status,
    size_t status_size)
{
    if (status_size) status[0] = 0;
    for (int16_t i = 0; i < run->slot_count; ++i) {
        const control_definition *first = &set->controls[run->slots[i]];
        int16_t last = NONE;
        for (int16_t j = 0; j < run->slot_count; ++j)
            if (j != i && set->controls[run->slots[j]].code == first->code) last = j;
        if (last == NONE) continue;
        const char *key = get_key_string(keybindings_globals.key_list_index, first->code);
        const char *first_action = action_name(set, run->slots[i]);
        const char *last_action = action_name(set, run->slots[last]);
        const char *format = get_string_from_list(keybindings_globals.preferences_string_list_index,
            _multiple_key_bindings_error_with_formatting_index);
        char text[MAXIMUM_KEY_STATUS_LENGTH + 1];
        // The message is data: it is a format only when it asks for exactly the three names.
        if (format_takes_exactly_strings(format, 3))
            slprintf(text, sizeof(text), format, key, first_action, last_action);
        else strlcpy(text, format, sizeof(text));
        // Even a message that says nothing must leave OK disabled.
        if (!text[0]) strlcpy(text, key, sizeof(text));
        if (!text[0]) strlcpy(text, "?", sizeof(text));
        strlcpy(status, text, status_size);
        return true;
    }
    return false;
}

void setup_dialog_for_input_definition(dialog_data *dialog, const input_definition *set,
    const mouse_control_data *mouse, const int16_t *slots, int16_t count)
{
    for (int16_t i = 0; i < count; ++i) {
        set_dialog_static_item_text_appearance(dialog, caption_item(i), -1, NONE, nullptr,
            _draw_string_right_justified_flag | _draw_string_shadow_flag);
        set_bitmap_dialog_static_item_text(dialog, caption_item(i), action_name(set, slots[i]));
        set_keybinding_control_key(dialog, key_item(i), set->controls[slots[i]].code);
    }
    set_checkbox_from_flag(dialog, iCONTROL_BAR_INVENTORY, set->flags, _input_definition_control_bar_inventory_flag);
    set_checkbox_from_flag(dialog, iALTERNATE_PRESET_RECALL, set->flags,
        _input_definition_alternate_preset_recall_flag);
    set_checkbox_from_flag(dialog, iLEFT_CLICK_GESTURE_DISABLED, mouse->flags,
        _mouse_control_left_click_gestures_disabled_flag);
    set_checkbox_from_flag(dialog, iKRV_MOUSE_ACTIONS, mouse->flags, _mouse_control_krv_actions_flag);
    set_checkbox_from_flag(dialog, iMOUSE_MOVEMENT_ENABLED, mouse->flags, _mouse_control_enabled_flag);
    set_checkbox_from_flag(dialog, iTOP_CORNERS_TURN_CAMERA, mouse->flags, _mouse_control_top_corners_turn_camera_flag);
    set_checkbox_from_flag(dialog, iBOTTOM_CORNERS_ORBIT_CAMERA, mouse->flags,
        _mouse_control_bottom_corners_orbit_camera_flag);
    set_checkbox_from_flag(dialog, iREVERSE_AXIS, mouse->flags, _mouse_control_reversed_left_right_flag);
    if (keybindings_globals.set_selector)
        set_enum_selector_value(dialog, iCONTROL_SET_SELECTOR, keybindings_globals.set_selector, set->set_index);
    set_enum_selector_value(dialog, iCAPS_LOCK_ACTION_SELECTOR, caps_lock_action_selector_data, set->caps_lock_action);
    set_enum_selector_value(dialog, iHORIZ_MOVT_ACTION_SELECTOR, horizontal_movement_action_selector_data,
        int32_t(get_horizontal_action(mouse)));
    set_enum_selector_value(dialog, iWHEEL_ACTION_SELECTOR, mouse_wheel_action_selector_data,
        int32_t(get_wheel_action(mouse)));
    set_enum_selector_value(dialog, iRIGHT_CLICK_ACTION_SELECTOR, right_click_action_selector_data,
        int32_t(get_right_click_action(mouse)));
    enable_corner_items(dialog);
    set_dialog_dirty(dialog);
}

void get_input_definition_from_dialog(dialog_data *dialog, input_definition *set, mouse_control_data *mouse,
    const int16_t *slots, int16_t count)
{
    const int16_t key_list = keybindings_globals.key_list_index;
    const int16_t key_count = key_list == NONE ? int16_t(0) : count_strings_in_list(key_list);
    for (int16_t i = 0; i < count; ++i) {
        char text[256];
        get_bitmap_dialog_edit_item_text(dialog, key_item(i), text, int16_t(sizeof(text)));
        // The last name that matches wins; a text no key is named keeps the slot's key.
        for (int16_t code = 0; code < key_count; ++code)
            if (!strcmp(text, get_string_from_list(key_list, code))) set->controls[slots[i]].code = code;
    }
    set_flag_from_checkbox(dialog, iCONTROL_BAR_INVENTORY, &set->flags, _input_definition_control_bar_inventory_flag);
    set_flag_from_checkbox(dialog, iALTERNATE_PRESET_RECALL, &set->flags,
        _input_definition_alternate_preset_recall_flag);
    set_flag_from_checkbox(dialog, iLEFT_CLICK_GESTURE_DISABLED, &mouse->flags,
        _mouse_control_left_click_gestures_disabled_flag);
    set_flag_from_checkbox(dialog, iKRV_MOUSE_ACTIONS, &mouse->flags, _mouse_control_krv_actions_flag);
    set_flag_from_checkbox(dialog, iMOUSE_MOVEMENT_ENABLED, &mouse->flags, _mouse_control_enabled_flag);
    set_flag_from_checkbox(dialog, iTOP_CORNERS_TURN_CAMERA, &mouse->flags,
        _mouse_control_top_corners_turn_camera_flag);
    set_flag_from_checkbox(dialog, iBOTTOM_CORNERS_ORBIT_CAMERA, &mouse->flags,
        _mouse_control_bottom_corners_orbit_camera_flag);
    set_flag_from_checkbox(dialog, iREVERSE_AXIS, &mouse->flags, _mouse_control_reversed_left_right_flag);
    int32_t caps_lock = get_enum_selector_value(dialog, iCAPS_LOCK_ACTION_SELECTOR, caps_lock_action_selector_data);
    if (caps_lock != NONE) set->caps_lock_action = byte(caps_lock);
    int32_t horizontal = get_enum_selector_value(dialog, iHORIZ_MOVT_ACTION_SELECTOR,
        horizontal_movement_action_selector_data);
    int32_t wheel = get_enum_selector_value(dialog, iWHEEL_ACTION_SELECTOR, mouse_wheel_action_selector_data);
    int32_t right_click = get_enum_selector_value(dialog, iRIGHT_CLICK_ACTION_SELECTOR,
        right_click_action_selector_data);
    set_mouse_bit_fields(mouse, horizontal != NONE ? uint32_t(horizontal) : get_horizontal_action(mouse),
        wheel != NONE ? uint32_t(wheel) : get_wheel_action(mouse),
        right_click != NONE ? uint32_t(right_click) : get_right_click_action(mouse));
}

bool open_controls_dialog(controls_dialog_run *run)
{
    memset(run, 0, sizeof(*run));
    keybindings_globals_data *g = &keybindings_globals;
    g->action_list_index = optional_string_list(INTERNAL_ACTION_NAMES_TAG);
    g->key_list_index = optional_string_list(INTERNAL_KEY_NAMES_TAG);
    g->preferences_string_list_index = optional_string_list(INTERNAL_PREFERENCES_STRINGS);
    vassert(g->action_list_index != NONE && g->key_list_index != NONE,
        "action_list_index!= NONE && key_list_index!= NONE");

    // A game folder without the layout shows no dialog rather than ending the program.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(KEYBOARD_PREFS_DIALOG_TAG, &bounds)) return false;
    run->dialog = new_dialog(KEYBOARD_PREFS_DIALOG_TAG, nullptr, nullptr, NONE, 0);
    if (!run->dialog) return false;
    const int16_t background = dialog_background_collection(KEYBOARD_PREFS_DIALOG_TAG);
    if (background != NONE) set_dialog_background(run->dialog, background, 0);
    set_default_dialog_item(run->dialog, iKEYBINDINGS_OK);
    set_dialog_cancel_item(run->dialog, iKEYBINDINGS_CANCEL);

    const size_t sets_size = NUMBER_OF_INPUT_SETS * sizeof(input_definition);
    const size_t mouse_size = NUMBER_OF_INPUT_SETS * sizeof(mouse_control_data);
    run->sets = static_cast<input_definition *>(allocate_copy(sets_size));
    if (!run->sets) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "not enough memory to allocate %d bytes for input definitions!", int(sets_size));
        free_run(run);
        return false;
    }
    run->mouse_sets = static_cast<mouse_control_data *>(allocate_copy(mouse_size));
    if (!run->mouse_sets) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "not enough memory to allocate %d bytes for mouse controls!", int(mouse_size));
        free_run(run);
        return false;
    }
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i)
        revert_input_definition_to_default(&run->sets[i], &run->mouse_sets[i], i);
    load_input_definitions(run->sets, run->mouse_sets, &run->keyboard_layout);

    const input_definition *current = get_input_definition();
    for (int16_t slot = 0; current && slot < NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION; ++slot)
        if (is_configurable_key(&current->controls[slot])) run->slots[run->slot_count++] = slot;
    const int16_t rows = int16_t((run->slot_count + 1) / 2);
    vassert(rows != 0, "number_of_controls_per_column");

    rectangle2d column1, column2;
    get_dialog_item_bounds(run->dialog, iKEY_COLUMN1_TOP_LEFT, &column1);
    get_dialog_item_bounds(run->dialog, iKEY_COLUMN2_TOP_LEFT, &column2);
    bitmap_set_item_visible(run->dialog, iKEY_COLUMN1_TOP_LEFT, false);
    bitmap_set_item_visible(run->dialog, iKEY_COLUMN2_TOP_LEFT, false);
    const int16_t font = get_interface_font_index(0);
    int16_t caption_width = 0;
    for (int16_t i = 0; current && i < run->slot_count; ++i) {
        const char *name = get_string_from_list(g->action_list_index, current->controls[run->slots[i]].action_bit);
        const int16_t width = font == NONE ? int16_t(0) : string_width(font, 0, name);
        if (width > caption_width) caption_width = width;
    }
    caption_width = int16_t(caption_width + 5);
    for (int16_t i = 0; rows && i < run->slot_count; ++i) {
        const int16_t row = int16_t(i % rows), column = int16_t(i / rows);
        const int16_t left = int16_t(column1.left + column * (column2.left - column1.left));
        const int16_t top = int16_t(column1.top + row * (ROW_HEIGHT + SPACE_BETWEEN_ROWS));
        const rectangle2d caption = {int16_t(top + 2), left, int16_t(top + 2 + ROW_HEIGHT),
            int16_t(left + caption_width)};
        const int16_t key_left = int16_t(caption.right + SPACE_BETWEEN_EDITTEXT_AND_CAPTION);
        const rectangle2d key = {top, key_left, int16_t(top + ROW_HEIGHT), int16_t(key_left + EDIT_TEXT_WIDTH)};
        new_unpressed_control(run->dialog, DIALOG_STATIC_TEXT_ITEM_TAG, caption_item(i), &caption, "");
        new_unpressed_control(run->dialog, DIALOG_KEYBINDING_TAG, key_item(i), &key, "");
    }

    run->set_selector[0] = {nullptr, NUMBER_OF_INPUT_SETS};
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i) run->set_selector[i + 1] = {run->sets[i].name, i};
    g->set_selector = run->set_selector;
    int16_t set_index = get_current_input_definition_set_index();
    vassert(set_index != NONE, "set_index!= NONE");
    if (set_index < 0 || set_index >= NUMBER_OF_INPUT_SETS) set_index = DEFAULT_SET_INDEX;
    bitmap_set_item_visible(run->dialog, iSYSTEM_KEY_LAYOUT, false);
    show_set(run, set_index);
    update_status(run);
    if (run->slot_count) set_dialog_focus(run->dialog, key_item(0));
    return true;
}

int16_t controls_dialog_item_hit(controls_dialog_run *run, int16_t item_id)
{
    read_shown_set(run);
    bool duplicate = update_status(run);
    switch (item_id) {
    case iKEYBINDINGS_OK:
        read_shown_set(run);
        if (update_status(run)) {
            // A duplicate is never saved: the stored set comes back into use and the dialog stays.
            load_input_definition(run->shown_set);
            return NONE;
        }
        save_input_definitions(run->sets, run->mouse_sets, run->shown_set, run->keyboard_layout);
        load_input_definition(run->shown_set);
        close_controls_dialog(run);
        return 1;
    case iKEYBINDINGS_CANCEL:
        set_current_keyboard_layout(run->keyboard_layout);
        close_controls_dialog(run);
        return 0;
    case iCONTROL_SET_SELECTOR: {
        const int32_t chosen = get_enum_selector_value(run->dialog, iCONTROL_SET_SELECTOR, run->set_selector);
        if (!duplicate && chosen >= _set_0 && chosen <= _set_4) show_set(run, int16_t(chosen));
        else set_enum_selector_value(run->dialog, iCONTROL_SET_SELECTOR, run->set_selector, run->shown_set);
        update_status(run);
        break;
    }
    case iREVERT_SET: {
        const int32_t index = get_enum_selector_value(run->dialog, iCONTROL_SET_SELECTOR, run->set_selector);
        if (!vassert_true(index >= _set_0 && index <= _set_4, "index>= _set_0 && index<= _set_4")) break;
        revert_input_definition_to_default(&run->sets[index], &run->mouse_sets[index], int16_t(index));
        show_set(run, int16_t(index));
        update_status(run);
        break;
    }
    case iMOUSE_MOVEMENT_ENABLED: enable_corner_items(run->dialog); break;
    case iALTERNATE_PRESET_RECALL:
        show_rotate_preset_captions(run->dialog, &run->sets[run->shown_set], run->slots, run->slot_count);
        break;
    default: break;
    }
    return NONE;
}

void close_controls_dialog(controls_dialog_run *run)
{
    free_run(run);
}

bool modal_control_prefs_dialog()
{
    controls_dialog_run run;
    if (!open_controls_dialog(&run)) return false;
    int16_t result = NONE;
    while (result == NONE) {
        const int16_t hit = keybindings_globals.modal_step ? keybindings_globals.modal_step(run.dialog)
                                                           : modal_dialog(run.dialog);
        result = controls_dialog_item_hit(&run, hit);
    }
    return result == 1;
}

void set_keybindings_allocator_for_tests(void *(*allocator)(size_t size))
{
    keybindings_globals.allocator = allocator;
}

void set_keybindings_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    keybindings_globals.modal_step = step;
}

// ---------- the overlay

void rasterize_keybindings(view_data *view)
{
    const bool shown_game = game_.type == _game_type_networked || game_.type == _game_type_demo;
    if (!key_down(_key_help) && !(shown_game && key_down(_key_f1))) return;
    const int16_t action_list = optional_string_list(INTERNAL_ACTION_NAMES_TAG);
    const int16_t key_list = optional_string_list(INTERNAL_KEY_NAMES_TAG);
    if (!vassert_true(action_list != NONE && key_list != NONE, "action_list_index!= NONE && key_list_index!= NONE"))
        return;
    bitmap_data *destination = view->screen;
    if (!destination) return;
    lock_current_input_settings();
    const input_definition set = *get_input_definition();
    unlock_current_input_settings();

    int16_t configurable = 0;
    for (const control_definition &control : set.controls)
        if (control.device != _input_device_none && (control.action_bit_flags & _configurable_flag)) ++configurable;
    const int16_t rows = int16_t((configurable + 1) / 2);
    const byte *table = get_transparency_table(0);
    const int16_t font = get_interface_font_index(1);
    const rgb_color black = {0, 0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    const uint32_t text_flags = _draw_string_center_vertical_flag;
    int16_t drawn = 0;
    for (int16_t slot = 0; slot < NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION; ++slot) {
        const control_definition *control = &set.controls[slot];
        if (!is_configurable_key(control)) continue;
        const bool second_column = drawn >= rows;
        const int16_t row = second_column ? int16_t(drawn - rows) : drawn;
        ++drawn;
        const int16_t left = int16_t(
            view->hole.left + LIST_BORDER + (second_column ? HIGH_RES_ROW_WIDTH + HIGH_RES_SPACE_BETWEEN_COLUMNS : 0));
        const int16_t top = int16_t(
            view->hole.top + LIST_BORDER + row * (HIGH_RES_ROW_HEIGHT + HIGH_RES_SPACE_BETWEEN_ROWS));
        const rectangle2d bounds = {top, left, int16_t(top + HIGH_RES_ROW_HEIGHT), int16_t(left + HIGH_RES_ROW_WIDTH)};
        fill_rectangle_clipped(destination, &black, &bounds, &view->hole, 0x8000, table);
        invalidate_vesk_dialog(&bounds);
        if (font == NONE) continue;
        const char *key_name = get_key_string(key_list, control->code);
        draw_string(destination, nullptr, &bounds, &view->hole, font, 0, &white, key_name,
            text_flags | _draw_string_right_justified_flag, 0);
        rectangle2d name_bounds = bounds;
        name_bounds.right = int16_t(name_bounds.right - string_width(font, 0, key_name));
        draw_string(destination, nullptr, &name_bounds, &view->hole, font, 0, &white,
            get_control_action_string(action_list, control->action_bit, set.flags), text_flags, 0);
    }
}

} // namespace vesk
