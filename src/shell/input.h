// input.h: input sampling, the action queue and the derivation of edges, doubles and repeats from it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/keyboard.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"

namespace vesk {

struct control_definition;


inline constexpr int NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS = 4;
inline constexpr int LONG_BITS = 32;
inline constexpr int16_t VESK_WHEEL_DELTA = 40;
inline constexpr int32_t SAMPLES_PER_SECOND = 30;
inline constexpr int MAXIMUM_QUEUED_ACTIONS = 32; // slots; one always stays empty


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
