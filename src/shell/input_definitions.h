// input_definitions.h: key bindings: the control slots of a set, the five sets with their mouse settings in the
// "input" preference record, and the set in use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "game/upcalls.h"

namespace vesk {

struct dialog_data;

enum : int16_t {
    _action_bit_encoded_series_mask = 15,
    _encoded_series_bit_count = 4,
    _action_bit_is_encoded_series_flag = 32,
    _action_bit_is_reversed_axis_flag = 64,
    _configurable_flag = 128,
    _synchronous_only_flag = 256,
};


inline constexpr int rotate_preset_control_index = 19;

enum : uint32_t {
    _input_definition_write_protected_flag = 1,
    _input_definition_valid_flag = 2,
    _input_definition_right_button_deselects_flag = 4,
    _input_definition_control_bar_inventory_flag = 8,
    _input_definition_caps_lock_does_nothing_flag = 16,
    _input_definition_alternate_preset_recall_flag = 32,
};


enum : uint32_t {
    _mouse_control_enabled_flag = 1,
    _mouse_control_reversed_left_right_flag = 2,
    _mouse_control_top_corners_turn_camera_flag = 4,
    _mouse_control_bottom_corners_orbit_camera_flag = 8,
    _mouse_control_krv_actions_flag = 16,
    _mouse_control_right_click_attack_flag = 64,
    _mouse_control_wheel_does_nothing_flag = 128,
    _mouse_control_wheel_moves_flag = 256,
    _mouse_control_wheel_zooms_flag = 512,
    _mouse_control_wheel_cycle_presets_flag = 1024,
    _mouse_control_left_click_gestures_disabled_flag = 2048,
    _mouse_control_wheel_cycle_inventory_flag = 4096,
    _mouse_control_right_click_ignored_flag = 8192,
    _mouse_control_wheel_flags_mask = 6016,
};

enum : uint32_t {
    _horizontal_movement_ignored,
    _horizontal_movement_pan,
    _horizontal_movement_rotate,
    _horizontal_movement_orbit,
};
enum : uint32_t {
    _mouse_wheel_ignored,
    _mouse_wheel_move,
    _mouse_wheel_zoom,
    _mouse_wheel_cycle_presets,
    _mouse_wheel_cycle_inventory,
};
enum : uint32_t {
    _right_click_ignored,
    _right_click_gesture_move,
    _right_click_acttack_ground,
    _right_click_deselect_units,
};

// The bit-field word is a host-order value built with shifts; it is stored as it is in memory and rebuilt from
// flags and encoded_horizontal_action after every read, so its stored bytes are never trusted.
struct mouse_control_data {
    uint32_t flags;
    uint32_t bit_fields; // horizontal_action bits 0-2, wheel_action 3-5, right_click_action 6-8
    int16_t encoded_horizontal_action;
    int16_t unused[5];
};
static_assert(sizeof(mouse_control_data) == 20);

uint32_t get_horizontal_action(const mouse_control_data *mouse);
uint32_t get_wheel_action(const mouse_control_data *mouse);
uint32_t get_right_click_action(const mouse_control_data *mouse);
void set_mouse_bit_fields(mouse_control_data *mouse, uint32_t horizontal, uint32_t wheel, uint32_t right_click);

enum : int16_t {
    _set_0,
    _set_1,
    _set_2,
    _set_3,
    _set_4,
    NUMBER_OF_INPUT_SETS,
    DEFAULT_SET_INDEX = _set_0,
};

enum : int16_t {
    _keyboard_layout_system_default,
    _keyboard_layout_qwerty,
};

// The "input" preference record. Version 3; a change of layout changes the size checks, the byte-swap table,
// the verify procedure and the version together.
struct input_definitions_data {
    int16_t last_selected_set;
    int16_t flags;
    int16_t keyboard_layout;
    int16_t pad;
    input_definition sets[NUMBER_OF_INPUT_SETS];
    mouse_control_data mouse_sets[NUMBER_OF_INPUT_SETS];
};
static_assert(sizeof(input_definitions_data) == 2748);
static_assert(offsetof(input_definitions_data, mouse_sets) == 2648);

inline constexpr int32_t INPUT_PREFERENCES_VERSION = 3;
inline constexpr char INPUT_PREFERENCES_NAME[] = "input";

inline constexpr byte_swap_code input_definitions_data_byte_swapping_data[] = {
    _begin_bs_array,
    1,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _begin_bs_array,
    NUMBER_OF_INPUT_SETS,
    MAXIMUM_INPUT_DEFINITION_NAME_LENGTH + 1,
    _4byte,
    24,
    2,
    _2byte,
    _begin_bs_array,
    NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION,
    _2byte,
    _2byte,
    _2byte,
    _2byte,
    _end_bs_array,
    _end_bs_array,
    _begin_bs_array,
    NUMBER_OF_INPUT_SETS,
    _4byte,
    4,
    _2byte,
    10,
    _end_bs_array,
    _end_bs_array,
};
static_assert(byte_swap_codes_measure(input_definitions_data_byte_swapping_data, sizeof(input_definitions_data)));

struct input_set_data {
    boolean used;
    char name[MAXIMUM_INPUT_DEFINITION_NAME_LENGTH + 1];
};

extern input_definition default_right_handed_input_definition;
extern input_definition default_left_handed_input_definition;
extern const mouse_control_data default_mouse_controls;
extern const char *const set_names[NUMBER_OF_INPUT_SETS];

void initialize_input_definition();
// The mouse settings in use, kept under the same lock as the set in use (get_input_definition).
mouse_control_data *get_mouse_controls();
int16_t get_current_input_definition_set_index();
void lock_current_input_settings();
void unlock_current_input_settings();

void load_input_definition(int16_t set_index);
void load_input_definitions(input_definition *sets, mouse_control_data *mouse_sets, int16_t *keyboard_layout);
void save_input_definitions(const input_definition *sets, const mouse_control_data *mouse_sets, int16_t selected_set,
    int16_t keyboard_layout);
void set_current_keyboard_layout(int16_t layout);
int16_t get_current_keyboard_layout();
void revert_input_definition_to_default(input_definition *set, mouse_control_data *mouse, int16_t set_index);
void get_input_set_data(input_set_data *sets);
void set_input_set_data(const input_set_data *sets);
void switch_to_default_keybindings();
void restore_previous_user_keybindings();

// The mouse settings to and from their stored form (the set's flags carry the right-button-deselects choice).
void rebuild_mouse_bit_fields(uint32_t *set_flags, mouse_control_data *mouse);
void fold_mouse_bit_fields(uint32_t *set_flags, mouse_control_data *mouse);
// The record's own procedures; always success.
void default_input_preferences(input_definitions_data *data);
bool verify_input_preferences(input_definitions_data *data);

const char *get_control_action_string(int16_t action_string_list, int16_t action_bit, uint32_t definition_flags);
const char *get_key_string(int16_t key_string_list, int16_t key_code);

inline constexpr int16_t iCONFIGURE_CONTROLS = 4;
boolean controls_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);

} // namespace vesk
