// input.h: input sampling, the action queue and the derivation of edges, doubles and repeats from it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"

namespace vesk {

struct control_definition;

// The action bits; bit n lives in flags[n / 32] at position n % 32.
enum : int16_t {
    _orbit_left_bit,
    _orbit_right_bit,
    _move_forward_bit,
    _move_backward_bit,
    _yaw_left_bit,
    _yaw_right_bit,
    _move_left_bit,
    _move_right_bit,
    _zoom_in_bit,
    _zoom_out_bit,
    _selection_cancel_bit,
    _selection_rotate_preset_bit,
    _selection_stop_bit,
    _selection_all_bit,
    _selection_clear_preset_bit,
    _selection_preset_selection_bit,
    _selection_center_selection_bit,
    _selection_scatter_bit,
    _selection_retreat_bit,
    _selection_attack_bit,
    _selection_special_ability_bit,
    _selection_rename_bit,
    _selection_chat_bit,
    _selection_detach_units_bit,
    _selection_guard_bit,
    _preset_selection_or_formation_valid_bit,
    _preset_selection_or_formation_first_bit,
    _toggle_overhead_map_bit = 30,
    _pause_game_bit,
    _selection_ally_bit,
    _display_chat_bit,
    _left_mouse_down_bit,
    _left_mouse_click_bit,
    _double_left_mouse_down_bit,
    _right_mouse_down_bit,
    _right_mouse_click_bit,
    _double_right_mouse_down_bit,
    _command_down_bit,
    _option_down_bit,
    _control_down_bit,
    _shift_down_bit,
    _new_preset_selection_or_formation_bit,
    _latched_preset_selection_bit,
    _latched_attack_bit,
    _key_repeat_bit,
    _orbit_zoom_modifier_bit,
    _mouse_movement_modifier_bit,
    _selection_taunt_bit,
    _selection_rotate_clockwise_bit,
    _selection_rotate_counterclockwise_bit,
    _selection_inventory_bit,
    _selection_choose_formation_bit,
    _dont_move_observer_bit,
    _latched_zoom_in_bit,
    _latched_zoom_out_bit,
    _action_pointer_valid_bit,
    _key_double_bit,
    NUMBER_OF_ACTION_FLAGS
};
static_assert(NUMBER_OF_ACTION_FLAGS == 60);

inline constexpr int NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS = 4;
inline constexpr int NUMBER_OF_ACTION_FLAG_LONGWORDS = 2;
inline constexpr int LONG_BITS = 32;
inline constexpr int16_t VESK_WHEEL_DELTA = 40;
inline constexpr int32_t SAMPLES_PER_SECOND = 30;
inline constexpr int MAXIMUM_QUEUED_ACTIONS = 32; // slots; one always stays empty

// One input sample or key event. Held in memory only; dialogs and selection keep copies of it.
struct action_data {
    int32_t time;       // local time when queued
    int32_t time_delta; // 1 for the first action queued in its local tick, else 0
    uint32_t flags[NUMBER_OF_ACTION_FLAG_LONGWORDS];
    point2d pointer;
    int16_t wheel_delta;
    int16_t xwheel_delta;
    int16_t ascii_code; // NONE for none
    int16_t key_code;   // NONE for a sample
    float multitouch_rotation_delta;
    float multitouch_pan_delta_x, multitouch_pan_delta_y;
    float multitouch_zoom_delta;
};
static_assert(sizeof(action_data) == 44);

// The action queue.
void initialize_actions();
bool initialize_actions_for_new_map();
void dispose_actions_from_old_map();
// False when the queue was full and the action dropped.
bool queue_action(const action_data *action);
// Drains the queue through preprocess_action and process_action; the local ticks since the oldest drained action.
int update_actions();
// The consumer's step: the oldest waiting action, copied out before its slot is given back.
bool take_queued_action(action_data *action);
void flush_actions();

void set_action_flag(action_data *action, int16_t bit);
void clear_action_flag(action_data *action, int16_t bit);
boolean test_action_flag(const action_data *action, int16_t bit);
int get_action_flag_range(const action_data *action, int16_t valid_bit, int16_t number_of_bits);
// The first value set wins.
void set_action_flag_range(action_data *action, int16_t valid_bit, int value);

void adjust_action_pointer(action_data *action, const rectangle2d *bounds);

// The keyboard layer.
void initialize_keyboard();
void set_keyboard_queue_task_state(boolean state);
boolean get_keyboard_queue_task_state();
void add_input_to_queue(int16_t device, int16_t code, boolean repeat, boolean shift_down, boolean option_down,
    boolean command_down, boolean control_down);
// Fills the action from the bindings in use; synchronous for a key event, asynchronous for a sample.
void fill_in_action(action_data *action, boolean synchronous);
void preprocess_action(action_data *action);
// The keys that ask a map start for its dependency report (space) and its text file (shift).
boolean dependency_report_key_down();
boolean dependency_text_key_down();
boolean mouse_down(int16_t code);
// The sampling task of the timer thread: one period.
bool keyboard_queue_task_proc();

// Touch gestures; the desktop layer feeds none.
void input_touch_point_down(uint32_t handle, float x, float y);
void input_touch_point_move(uint32_t handle, float x, float y);
void input_touch_point_up(uint32_t handle, float x, float y);
void apply_multitouch_to_action(action_data *action);

// Test seams: compiled in for the tests and benchmarks, not used by the game.
// The queue and the keyboard layer with no timer task: each sample is one call of keyboard_queue_task_proc, made
// by the caller (tests and benchmarks, which decide when time passes). Ends a task already installed.
void initialize_actions_sampled_by_hand();
// Puts the edge, double and key-double detectors back to their start (tests; a new process starts there).
void reset_action_preprocessing();

} // namespace vesk
