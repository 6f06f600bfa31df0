// input_definitions.cpp: key bindings: the built-in layouts, the five sets in the "input" record, the set in use.

#include "shell/input_definitions.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/errors.h"
#include "foundation/preferences.h"
#include "foundation/string_definitions.h"
#include "game/keyboard.h"
#include "shell/input.h"
#include "shell/keybindings.h"

namespace vesk {

namespace {

// Builds the two built-in key layouts, keeps five key and mouse sets in a preference record, and
// holds one working copy of the set in use. A load reads the record, rebuilds the mouse bit fields
// from their flags and copies one set into the working blocks under settings_lock. A save reads
// the record, changes it, folds the bit fields back into flags, writes and frees it.
// initialize_input_definition has to run first, because it allocates the working blocks and
// completes the built-in layouts. A second pair of blocks keeps the user's settings while the
// defaults stand in for them.
constexpr control_definition mouse_slot(int16_t code, int16_t bit)
{
    return {_input_device_mouse, code, bit, 0};
}
// Without a flags argument the slot is marked configurable. The modifier slots 4 to 7 and slots 35
// and 47 pass 0 instead, and the preset digits pass an encoded series.
constexpr control_definition key_slot(int16_t code, int16_t bit, int16_t flags = _configurable_flag)
{
    return {_input_device_keyboard, code, bit, flags};
}

// The layouts differ only in the camera keys (slots 8 to 17).
input_definition make_built_in_definition(const char *name, const int16_t camera_keys[10])
{
    // Starts zeroed, so flags and set_index stay 0 until a caller fills them in. Slot positions
    // are part of the stored format: verify_input_preferences pairs a stored slot with the
    // built-in slot of the same number, so moving a line here would hand saved keys to other
    // actions.
    input_definition definition = {};
    strlcpy(definition.name, name, sizeof(definition.name));
    control_definition *c = definition.controls;
    c[0] = mouse_slot(_mouse_button_left, _left_mouse_down_bit);
    c[1] = mouse_slot(_mouse_button_right, _right_mouse_down_bit);
    c[2] = mouse_slot(_mouse_button_middle, _mouse_movement_modifier_bit);
    c[3] = mouse_slot(_mouse_axis_wheel, _zoom_in_bit);
    // Command and Control serve twice, here as modifiers and again in slots 23 and 27 as selection
    // keys, so a key code alone does not identify one slot.
    c[4] = key_slot(_key_command, _command_down_bit, 0);
    c[5] = key_slot(_key_option, _option_down_bit, 0);
    c[6] = key_slot(_key_control, _control_down_bit, 0);
    c[7] = key_slot(_key_shift, _shift_down_bit, 0);
    // Paired by position with camera_keys. Index 4, for example, fills slot 12 with the yaw-left
    // bit, on the A key in the right-handed layout and on keypad 4 in the left-handed one.
    const int16_t camera_bits[10] = {_move_forward_bit, _move_backward_bit, _move_left_bit, _move_right_bit,
        _yaw_left_bit, _yaw_right_bit, _orbit_left_bit, _orbit_right_bit, _zoom_in_bit, _zoom_out_bit};
    for (int i = 0; i < 10; ++i) c[8 + i] = key_slot(camera_keys[i], camera_bits[i]);
    c[18] = key_slot(_key_backquote, _selection_cancel_bit);
    // This has to stay slot 19, the value of rotate_preset_control_index.
    c[19] = key_slot(_key_f, _selection_rotate_preset_bit);
    c[20] = key_slot(_key_space, _selection_stop_bit);
    c[21] = key_slot(_key_return, _selection_all_bit);
    c[22] = key_slot(_key_delete, _selection_clear_preset_bit);
    c[23] = key_slot(_key_command, _selection_preset_selection_bit);
    c[24] = key_slot(_key_h, _selection_center_selection_bit);
    c[25] = key_slot(_key_b, _selection_scatter_bit);
    c[26] = key_slot(_key_r, _selection_retreat_bit);
    c[27] = key_slot(_key_control, _selection_attack_bit);
    c[28] = key_slot(_key_t, _selection_special_ability_bit);
    c[29] = key_slot(_key_n, _selection_rename_bit);
    c[30] = key_slot(_key_y, _selection_chat_bit);
    c[31] = key_slot(_key_backslash, _selection_detach_units_bit);
    c[32] = key_slot(_key_g, _selection_guard_bit);
    c[33] = key_slot(_key_tab, _toggle_overhead_map_bit);
    c[34] = key_slot(_key_escape, _pause_game_bit);
    c[35] = key_slot(_key_plus, _selection_ally_bit, 0);
    c[36] = key_slot(_key_up_arrow, _display_chat_bit);
    // Digit n recalls preset n - 1; the 0 key, last on the row, recalls preset 9.
    for (int16_t digit = 0; digit < 10; ++digit) {
        // The low four bits of the flags carry the preset number and 32 marks them as a number.
        // The 4 key has digit 3, so its flags are 35, and 35 & 15 gives 3 back. _configurable_flag
        // is not set on these slots.
        c[37 + digit] = key_slot(int16_t(_key_1 + digit), _preset_selection_or_formation_valid_bit,
            int16_t(_action_bit_is_encoded_series_flag + digit));
    }
    c[47] = key_slot(_keypad_0, _orbit_zoom_modifier_bit, 0);
    c[48] = key_slot(_key_u, _selection_taunt_bit);
    c[49] = key_slot(_key_right_arrow, _selection_rotate_clockwise_bit);
    c[50] = key_slot(_key_left_arrow, _selection_rotate_counterclockwise_bit);
    c[51] = key_slot(_key_i, _selection_inventory_bit);
    c[52] = c[53] = {_input_device_none, 0, 0, 0};
    return definition;
}

const int16_t right_handed_camera_keys[10] = {_key_w, _key_s, _key_z, _key_x, _key_a, _key_d, _key_q, _key_e, _key_c,
    _key_v};
const int16_t left_handed_camera_keys[10] = {_keypad_8, _keypad_5, _keypad_1, _keypad_3, _keypad_4, _keypad_6,
    _keypad_7, _keypad_9, _keypad_plus, _keypad_minus};

// The bits that act once per press: sampling them would repeat the action for as long as the key is held.
const int16_t synchronous_only_bits[] = {_selection_cancel_bit, _selection_rotate_preset_bit, _selection_stop_bit,
    _selection_all_bit, _selection_clear_preset_bit, _selection_scatter_bit, _selection_retreat_bit,
    _selection_special_ability_bit, _selection_rename_bit, _selection_chat_bit, _selection_guard_bit,
    _toggle_overhead_map_bit, _pause_game_bit, _selection_ally_bit, _selection_inventory_bit};

// Sets the flag with OR, so running it again on the same layout changes nothing.
void add_synchronous_only_flags(input_definition *definition)
{
    for (control_definition &control : definition->controls)
        for (int16_t bit : synchronous_only_bits)
            if (control.action_bit == bit) control.action_bit_flags |= _synchronous_only_flag;
}

// One complete group of settings. The type is written ::vesk::input_definition because the member
// has the same name, which would otherwise hide the type inside the struct.
struct current_settings_data {
    ::vesk::input_definition *input_definition;
    mouse_control_data *mouse_controls;
    int16_t keyboard_layout;
    int16_t padding;
};

// current_settings is what the rest of the program reads; swap_settings holds the user's settings
// between switch_to_default_keybindings and restore_previous_user_keybindings. The mutex is not
// recursive, so a thread that holds it must not call a function that ends in
// slam_current_settings.
struct input_definition_globals {
    current_settings_data current_settings;
    current_settings_data swap_settings;
    std::mutex settings_lock;
};

input_definition_globals input_definition_module;

// Adapter from the untyped data pointer of the preference record to default_input_preferences.
void default_input_record(preferences_globals *preferences)
{
    default_input_preferences(static_cast<input_definitions_data *>(preferences->data));
}

bool verify_input_record(preferences_globals *preferences)
{
    return verify_input_preferences(static_cast<input_definitions_data *>(preferences->data));
}

// Ties the "input" record to its size, version, default and verify procedures and byte-swap table.
// The reads and writes here all go through this one object, so a record that has been read must be
// freed before the next read.
preferences_globals input_preferences = {
    INPUT_PREFERENCES_NAME,
    sizeof(input_definitions_data),
    INPUT_PREFERENCES_VERSION,
    default_input_record,
    verify_input_record,
    input_definitions_data_byte_swapping_data,
    PREFERENCES_GLOBALS_VERSION_CODE,
    nullptr,
    nullptr,
};

// The record as read, with every set's mouse bit fields rebuilt; null after the error is reported.
input_definitions_data *read_input_record(const char *failure)
{
    // A non-null result belongs to input_preferences, and the caller has to end with
    // free_preferences or with write_input_record, which frees it too.
    auto *data = static_cast<input_definitions_data *>(read_preferences_convert(&input_preferences, nullptr));
    if (!data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "%s", failure);
        return nullptr;
    }
    // Has to come before a caller looks at the mouse sets, because the stored bit-field word is
    // not used and the getters read nothing else.
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) rebuild_mouse_bit_fields(&data->sets[i].flags, &data->mouse_sets[i]);
    return data;
}

// Takes the pointer that read_input_record returned, edited in place: the write goes through
// input_preferences and not through this argument. The pointer is dead afterwards because the
// record is freed here.
void write_input_record(input_definitions_data *data)
{
    // The bit fields win over the flags here. A wheel or right-click flag that a caller changed
    // without changing the bit fields is overwritten.
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) fold_mouse_bit_fields(&data->sets[i].flags, &data->mouse_sets[i]);
    write_preferences(&input_preferences);
    free_preferences(&input_preferences);
}

// Gives zeroed memory, or null once the error has been reported; the functions that use the blocks
// test for null themselves.
void *allocate_setting(size_t size, const char *name)
{
    void *memory = calloc(1, size);
    if (!memory) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "out of memory allocating %d bytes for %s!", int(size),
            name);
    }
    return memory;
}

// Copies into the existing blocks instead of swapping pointers, so pointers obtained from
// get_input_definition and get_mouse_controls stay valid. Keys and mouse settings change under one
// lock, so a reader that holds it sees a matching pair.
void slam_current_settings(const input_definition *set, const mouse_control_data *mouse, int16_t set_index)
{
    current_settings_data *current = &input_definition_module.current_settings;
    std::lock_guard<std::mutex> lock(input_definition_module.settings_lock);
    *current->input_definition = *set;
    *current->mouse_controls = *mouse;
    // Stamped after the copy, since the copy brings along whatever index the source held.
    current->input_definition->set_index = set_index;
}

} // namespace

// Neither layout is const, because initialize_input_definition still adds the synchronous-only
// flags. A copy taken before that call lacks them.
input_definition default_right_handed_input_definition = make_built_in_definition("Right Handed",
    right_handed_camera_keys);
input_definition default_left_handed_input_definition = make_built_in_definition("Left Handed",
    left_handed_camera_keys);
// The bit fields are 0 here and have to be rebuilt in a copy before use. The horizontal code 6
// gives pan (1), no wheel flag gives ignored (0) and no right-click flag gives gesture move (1),
// so the rebuilt word is 1 + 0 + 64 = 65.
const mouse_control_data default_mouse_controls = {_mouse_control_enabled_flag, 0, 6, {0, 0, 0, 0, 0}};
// Indexed by set number. Position 1 has to stay the left-handed name, because
// revert_input_definition_to_default gives set 1 the left-handed layout and the other sets the
// right-handed one.
const char *const set_names[NUMBER_OF_INPUT_SETS] = {"Right Handed", "Left Handed", "User 1", "User 2", "User 3"};

uint32_t get_horizontal_action(const mouse_control_data *mouse)
{
    return mouse->bit_fields & 7;
}
uint32_t get_wheel_action(const mouse_control_data *mouse)
{
    return (mouse->bit_fields >> 3) & 7;
}
uint32_t get_right_click_action(const mouse_control_data *mouse)
{
    return (mouse->bit_fields >> 6) & 7;
}

// Replaces the low nine bits and keeps the rest. Each value is cut to three bits so that it cannot
// spill into its neighbour. Horizontal 1, wheel 2 and right click 3 give 1 + 16 + 192 = 209, and
// get_wheel_action finds (209 >> 3) & 7 = 2 again.
void set_mouse_bit_fields(mouse_control_data *mouse, uint32_t horizontal, uint32_t wheel, uint32_t right_click)
{
    mouse->bit_fields = (mouse->bit_fields & ~uint32_t(0x1FF)) | (horizontal & 7) | ((wheel & 7) << 3)
        | ((right_click & 7) << 6);
}

// Turns the stored flags into the three bit fields; set_flags must belong to the same set as
// mouse, as one right-click choice is kept there. It only reads the flags, so it can be repeated
// freely.
void rebuild_mouse_bit_fields(uint32_t *set_flags, mouse_control_data *mouse)
{
    uint32_t horizontal;
    switch (mouse->encoded_horizontal_action) {
    case 6: horizontal = _horizontal_movement_pan; break;
    case 4: horizontal = _horizontal_movement_rotate; break;
    case 0: horizontal = _horizontal_movement_orbit; break;
    default: horizontal = _horizontal_movement_ignored; break;
    }
    // With several wheel flags set, the first match counts: move, zoom, presets, then inventory.
    // Flags 256 and 1024 together give move, and the next fold keeps only 256. No match leaves the
    // wheel ignored.
    uint32_t wheel = _mouse_wheel_ignored;
    if (mouse->flags & _mouse_control_wheel_moves_flag) wheel = _mouse_wheel_move;
    else if (mouse->flags & _mouse_control_wheel_zooms_flag) wheel = _mouse_wheel_zoom;
    else if (mouse->flags & _mouse_control_wheel_cycle_presets_flag) wheel = _mouse_wheel_cycle_presets;
    else if (mouse->flags & _mouse_control_wheel_cycle_inventory_flag) wheel = _mouse_wheel_cycle_inventory;
    // Gesture move has no flag of its own and is what remains when no other flag is set. Attack
    // wins over deselect, and deselect wins over ignored.
    uint32_t right_click = _right_click_gesture_move;
    if (mouse->flags & _mouse_control_right_click_attack_flag) right_click = _right_click_acttack_ground;
    else if (*set_flags & _input_definition_right_button_deselects_flag) right_click = _right_click_deselect_units;
    else if (mouse->flags & _mouse_control_right_click_ignored_flag) right_click = _right_click_ignored;
    // The stored word is never read: only the rebuilt fields count.
    mouse->bit_fields = 0;
    set_mouse_bit_fields(mouse, horizontal, wheel, right_click);
}

// The reverse of rebuild_mouse_bit_fields. It clears the old flags of each choice before setting
// the new one, so at most one wheel flag and one right-click flag survive.
void fold_mouse_bit_fields(uint32_t *set_flags, mouse_control_data *mouse)
{
    switch (get_horizontal_action(mouse)) {
    case _horizontal_movement_pan: mouse->encoded_horizontal_action = 6; break;
    case _horizontal_movement_orbit: mouse->encoded_horizontal_action = 0; break;
    // Becomes -32768, which is none of the codes 0, 4 and 6, so the rebuild reads it as ignored
    // again.
    case _horizontal_movement_ignored: mouse->encoded_horizontal_action = int16_t(0x8000); break;
    default: mouse->encoded_horizontal_action = 4; break; // rotate, and the undefined values 4 to 7
    }
    static const uint32_t wheel_flags[] = {0, _mouse_control_wheel_moves_flag, _mouse_control_wheel_zooms_flag,
        _mouse_control_wheel_cycle_presets_flag, _mouse_control_wheel_cycle_inventory_flag};
    uint32_t wheel = get_wheel_action(mouse);
    // The mask also clears the wheel-does-nothing flag: an ignored wheel is stored as no wheel
    // flag at all. The three-bit field can hold 5 to 7, which lie past the table, and these are
    // stored as ignored too.
    mouse->flags = (mouse->flags & ~uint32_t(_mouse_control_wheel_flags_mask)) | (wheel < 5 ? wheel_flags[wheel] : 0);
    mouse->flags &= ~uint32_t(_mouse_control_right_click_attack_flag | _mouse_control_right_click_ignored_flag);
    *set_flags &= ~uint32_t(_input_definition_right_button_deselects_flag);
    switch (get_right_click_action(mouse)) {
    case _right_click_ignored: mouse->flags |= _mouse_control_right_click_ignored_flag; break;
    case _right_click_acttack_ground: mouse->flags |= _mouse_control_right_click_attack_flag; break;
    case _right_click_deselect_units: *set_flags |= _input_definition_right_button_deselects_flag; break;
    default: break;
    }
}

void default_input_preferences(input_definitions_data *data)
{
    // Zero also means set 0 selected and the system default keyboard layout.
    memset(data, 0, sizeof(*data));
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        revert_input_definition_to_default(&data->sets[i], &data->mouse_sets[i], i);
        // Comes after the revert, which replaces the whole set including its flags.
        data->sets[i].flags |= _input_definition_valid_flag;
    }
}

// Only the key of a slot is the user's: what each slot does comes from the built-in layout.
bool verify_input_preferences(input_definitions_data *data)
{
    if (data->keyboard_layout > _keyboard_layout_qwerty) data->keyboard_layout = _keyboard_layout_system_default;
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        input_definition *set = &data->sets[i];
        // Ends the name even if the stored bytes have no terminator; strlcpy reads its source up
        // to the terminator and would run on past the name.
        set->name[MAXIMUM_INPUT_DEFINITION_NAME_LENGTH] = 0;
        set->set_index = i;
        for (int slot = 0; slot < NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION; ++slot) {
            control_definition *control = &set->controls[slot];
            // The right-handed layout serves for the left-handed set too, because the two agree in
            // device, action bit and flags and differ only in key codes.
            const control_definition *built_in = &default_right_handed_input_definition.controls[slot];
            // Tests the stored device, so it has to come before the next line replaces it. A slot
            // without a device gets the built-in key; any other slot keeps the stored one.
            if (control->device == _input_device_none) control->code = built_in->code;
            control->device = built_in->device;
            control->action_bit = built_in->action_bit;
            control->action_bit_flags = built_in->action_bit_flags;
        }
    }
    if (data->last_selected_set >= NUMBER_OF_INPUT_SETS) data->last_selected_set = DEFAULT_SET_INDEX;
    // A negative set is damage just as a large one is, and would index before the sets.
    if (data->last_selected_set < 0) data->last_selected_set = DEFAULT_SET_INDEX;
    // What the checks above find is repaired in place, so the answer is true whatever the record
    // held.
    return true;
}

void initialize_input_definition()
{
    current_settings_data *current = &input_definition_module.current_settings;
    current_settings_data *swap = &input_definition_module.swap_settings;
    // Allocates on the first call only; a later call keeps the blocks and loads the selected set
    // into them again.
    if (!current->input_definition) {
        current->input_definition = static_cast<input_definition *>(
            allocate_setting(sizeof(input_definition), "current_settings.input_definition"));
        current->mouse_controls = static_cast<mouse_control_data *>(
            allocate_setting(sizeof(mouse_control_data), "current_settings.mouse_controls"));
        swap->input_definition = static_cast<input_definition *>(
            allocate_setting(sizeof(input_definition), "swap_settings.input_definition"));
        swap->mouse_controls = static_cast<mouse_control_data *>(
            allocate_setting(sizeof(mouse_control_data), "swap_settings.mouse_controls"));
    }
    // This first read only finds out which set was last selected. It is freed before
    // load_input_definition reads the record again through the same input_preferences.
    input_definitions_data *data = read_input_record("out of memory loading sets!");
    int16_t selected = data ? data->last_selected_set : int16_t(DEFAULT_SET_INDEX);
    if (data) free_preferences(&input_preferences);
    // Done before the load, because verify_input_preferences copies slot flags from the built-in
    // layout and would otherwise copy them without the synchronous-only flag.
    add_synchronous_only_flags(&default_right_handed_input_definition);
    add_synchronous_only_flags(&default_left_handed_input_definition);
    load_input_definition(selected);
}

input_definition *get_input_definition()
{
    vassert(input_definition_module.current_settings.input_definition, "current_settings.input_definition");
    return input_definition_module.current_settings.input_definition;
}

mouse_control_data *get_mouse_controls()
{
    vassert(input_definition_module.current_settings.mouse_controls, "current_settings.mouse_controls");
    return input_definition_module.current_settings.mouse_controls;
}

int16_t get_current_input_definition_set_index()
{
    input_definition *definition = get_input_definition();
    return definition ? definition->set_index : int16_t(DEFAULT_SET_INDEX);
}

// Pairs with unlock_current_input_settings on the same thread. Hold it while reading through the
// pointers from get_input_definition and get_mouse_controls, so that a load cannot change the
// contents halfway.
void lock_current_input_settings()
{
    input_definition_module.settings_lock.lock();
}

void unlock_current_input_settings()
{
    input_definition_module.settings_lock.unlock();
}

void load_input_definition(int16_t set_index)
{
    current_settings_data *current = &input_definition_module.current_settings;
    vassert(current->input_definition && current->mouse_controls, "current_settings.input_definition");
    vassert(set_index >= 0 && set_index < NUMBER_OF_INPUT_SETS, "set_index>=0 && set_index<NUMBER_OF_INPUT_SETS");
    // Repeats the asserted conditions, so that bad input leaves the settings alone even if
    // execution continues after an assertion.
    if (!current->input_definition || !current->mouse_controls) return;
    if (set_index < 0 || set_index >= NUMBER_OF_INPUT_SETS) return;
    input_definitions_data *data = read_input_record("out of memory loading keyboard sets!");
    if (!data) return;
    slam_current_settings(&data->sets[set_index], &data->mouse_sets[set_index], set_index);
    // Has to be copied before the record is freed, as data points into it.
    current->keyboard_layout = data->keyboard_layout;
    free_preferences(&input_preferences);
}

// Both arrays need room for five entries; keyboard_layout may be null. If the record cannot be
// read, the output is left untouched. The names come from set_names, not from the record, so sets
// that are loaded here and saved again carry the fixed names.
void load_input_definitions(input_definition *sets, mouse_control_data *mouse_sets, int16_t *keyboard_layout)
{
    input_definitions_data *data = read_input_record("out of memory loading keyboard sets!");
    if (!data) return;
    for (int16_t i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        sets[i] = data->sets[i];
        mouse_sets[i] = data->mouse_sets[i];
        sets[i].set_index = i;
        strlcpy(sets[i].name, set_names[i], sizeof(sets[i].name));
    }
    if (keyboard_layout) *keyboard_layout = data->keyboard_layout;
    free_preferences(&input_preferences);
}

// Replaces all five sets but keeps the record's own flags word, because it starts from the stored
// record. The set in use does not change until load_input_definition is called. Mouse choices have
// to be in the bit fields, from which write_input_record derives the flags.
void save_input_definitions(const input_definition *sets, const mouse_control_data *mouse_sets, int16_t selected_set,
    int16_t keyboard_layout)
{
    input_definitions_data *data = read_input_record("out of memory loading keyboard sets!");
    if (!data) return;
    data->last_selected_set = selected_set;
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        data->sets[i] = sets[i];
        data->mouse_sets[i] = mouse_sets[i];
    }
    data->keyboard_layout = keyboard_layout;
    write_input_record(data);
}

void set_current_keyboard_layout(int16_t layout)
{
    input_definition_module.current_settings.keyboard_layout = layout;
}

int16_t get_current_keyboard_layout()
{
    return input_definition_module.current_settings.keyboard_layout;
}

// Replaces the whole set, flags included, so a caller that wants the set marked valid has to add
// that flag afterwards.
void revert_input_definition_to_default(input_definition *set, mouse_control_data *mouse, int16_t set_index)
{
    *set = set_index == _set_1 ? default_left_handed_input_definition : default_right_handed_input_definition;
    *mouse = default_mouse_controls;
    // An index outside 0 to 4 has no entry in set_names, and the set then keeps the name of its
    // layout.
    if (set_index >= 0 && set_index < NUMBER_OF_INPUT_SETS) strlcpy(set->name, set_names[set_index], sizeof(set->name));
    set->set_index = set_index;
    rebuild_mouse_bit_fields(&set->flags, mouse);
}

void get_input_set_data(input_set_data *sets)
{
    input_definitions_data *data = read_input_record("out of memory loading keyboard sets!");
    if (!data) return;
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        // The valid flag is 2, so the comparison turns it into a plain truth value.
        sets[i].used = (data->sets[i].flags & _input_definition_valid_flag) != 0;
        strlcpy(sets[i].name, data->sets[i].name, sizeof(sets[i].name));
    }
    free_preferences(&input_preferences);
}

// Changes only the valid flag and the name of each set; the keys and mouse settings are written
// back as they were read.
void set_input_set_data(const input_set_data *sets)
{
    input_definitions_data *data = read_input_record("out of memory loading keyboard sets!");
    if (!data) return;
    for (int i = 0; i < NUMBER_OF_INPUT_SETS; ++i) {
        if (sets[i].used) data->sets[i].flags |= _input_definition_valid_flag;
        else data->sets[i].flags &= ~uint32_t(_input_definition_valid_flag);
        strlcpy(data->sets[i].name, sets[i].name, sizeof(data->sets[i].name));
    }
    write_input_record(data);
}

// Saves the settings in use and puts the right-handed defaults in their place, without touching
// the record. Call it once before each restore: a second call in a row would save the defaults
// over the user's keys.
void switch_to_default_keybindings()
{
    current_settings_data *current = &input_definition_module.current_settings;
    current_settings_data *swap = &input_definition_module.swap_settings;
    if (!current->input_definition || !swap->input_definition) return;
    *swap->input_definition = *current->input_definition;
    *swap->mouse_controls = *current->mouse_controls;
    swap->keyboard_layout = current->keyboard_layout;
    mouse_control_data mouse = default_mouse_controls;
    // Works on a local copy, because default_mouse_controls is const and has no rebuilt bit
    // fields.
    rebuild_mouse_bit_fields(&default_right_handed_input_definition.flags, &mouse);
    // Passes on the index of the set in use, so get_current_input_definition_set_index still names
    // the user's set while the defaults are active.
    slam_current_settings(&default_right_handed_input_definition, &mouse, current->input_definition->set_index);
}

// Needs an earlier switch_to_default_keybindings, because the swap blocks hold only zeroes until
// then. The index comes back with the saved set.
void restore_previous_user_keybindings()
{
    current_settings_data *swap = &input_definition_module.swap_settings;
    if (!swap->input_definition || !input_definition_module.current_settings.input_definition) return;
    slam_current_settings(swap->input_definition, swap->mouse_controls, swap->input_definition->set_index);
}

// The action bit itself is the index into the string list. The one exception is the rotate-preset
// bit, which takes string 54 when the set uses alternate preset recall.
const char *get_control_action_string(int16_t action_string_list, int16_t action_bit, uint32_t definition_flags)
{
    static const int16_t CHOOSE_FORMATION_STRING = 54;
    int16_t string = action_bit;
    if ((definition_flags & _input_definition_alternate_preset_recall_flag)
        && action_bit == _selection_rotate_preset_bit)
        string = CHOOSE_FORMATION_STRING;
    return get_string_from_list(action_string_list, string);
}

const char *get_key_string(int16_t key_string_list, int16_t key_code)
{
    return get_string_from_list(key_string_list, key_code);
}

// Only verb 2 with the configure item (4) does anything, and it opens the modal dialog. Verbs 0,
// 1, 3 and 4 are accepted without effect, and an unknown verb halts.
boolean controls_preferences_panel_handler(dialog_data *, int16_t verb, int16_t parameter)
{
    switch (verb) {
    case 0:
    case 1:
    case 3:
    case 4: break;
    case 2:
        if (parameter == iCONFIGURE_CONTROLS) modal_control_prefs_dialog();
        break;
    default: halt(); break;
    }
    return true;
}

} // namespace vesk
