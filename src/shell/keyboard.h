// keyboard.h: the device codes of the keyboard and the mouse, and the input devices a binding names.
#pragma once

#include <cstdint>

namespace vesk {

// Key codes: the index of a key's state, of its characters and of a keyboard binding.
enum : int16_t {
    // Codes count up from 0 without a gap, so each one can index a table of per-key data. A key
    // inserted in the middle moves the codes after it, and stored codes or tables laid out in this
    // order would then name other keys.
    _key_escape = 0,
    _key_f1, _key_f2, _key_f3, _key_f4, _key_f5, _key_f6, _key_f7, _key_f8, _key_f9, _key_f10, _key_f11, _key_f12,
    _key_f13, _key_f14, _key_f15,
    _key_backquote,
    _key_1, _key_2, _key_3, _key_4, _key_5, _key_6, _key_7, _key_8, _key_9, _key_0,
    _key_minus,
    _key_plus,
    _key_delete,
    _key_tab,
    _key_q, _key_w, _key_e, _key_r, _key_t, _key_y, _key_u, _key_i, _key_o, _key_p,
    _key_left_brace, _key_right_brace, _key_backslash,
    _key_caps_lock,
    _key_a, _key_s, _key_d, _key_f, _key_g, _key_h, _key_j, _key_k, _key_l,
    _key_semicolon, _key_quote,
    _key_return,
    _key_shift,
    _key_z, _key_x, _key_c, _key_v, _key_b, _key_n, _key_m,
    _key_less_than, _key_greater_than, _key_question_mark,
    _key_control,
    _key_option,
    _key_command,
    _key_space,
    _key_up_arrow, _key_down_arrow, _key_left_arrow, _key_right_arrow,
    _key_help, _key_home, _key_page_up, _key_forward_delete, _key_end, _key_page_down,
    _keypad_clear,
    _keypad_equals,
    _keypad_slash,
    _keypad_asterik,
    _keypad_0, _keypad_1, _keypad_2, _keypad_3, _keypad_4, _keypad_5, _keypad_6, _keypad_7, _keypad_8, _keypad_9,
    _keypad_minus, _keypad_plus, _keypad_enter, _keypad_period,
    NUMBER_OF_KEYBOARD_DEVICE_CODES,

    // Second names for codes already listed: they stand after the count so that they do not raise
    // it. _key_print_screen is 13, the same slot as _key_f13, so one switch cannot have a case for
    // both.
    _key_print_screen = _key_f13,
    _key_scroll_lock = _key_f14,
    _key_pause = _key_f15,
    _keypad_numlock = _keypad_clear,
};
static_assert(NUMBER_OF_KEYBOARD_DEVICE_CODES == 100);

// Mouse codes start again at 0 and overlap the key codes: 3 is both _mouse_button_left and
// _key_f3. A code means something only together with its input device.
enum : int16_t {
    _mouse_axis0,
    _mouse_axis1,
    _mouse_axis_wheel,
    _mouse_button_left,
    _mouse_button_right,
    _mouse_button_middle,
    _mouse_button3, _mouse_button4, _mouse_button5, _mouse_button6, _mouse_button7, _mouse_button8,
    NUMBER_OF_MOUSE_DEVICE_CODES
};

enum : int16_t {
    _input_device_none,
    _input_device_keyboard,
    _input_device_mouse,
    _input_device_joystick,
    NUMBER_OF_INPUT_DEVICES
};

enum : int16_t {
    _mouse_wheel_axis_none,
    _mouse_wheel_axis_x,
    _mouse_wheel_axis_y,
};

} // namespace vesk
