// input.cpp: input sampling, the action queue and the derivation of edges, doubles and repeats from it.
//
// Two threads produce actions: the sampling task on the timer thread (one sample per local tick, two when the wheel
// moved) and the main thread (one per key press). The producers serialise among themselves with the writer lock;
// the main thread alone consumes, without a lock: the queue publishes a slot with a release store of its write
// index and the consumer copies the slot out before it moves its read index past it. Preprocessing, which turns the
// sequence of actions into clicks, latches and doubles, runs on the main thread only.

#include "shell/input.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/errors.h"
#include "foundation/timer.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/mouse_cursor.h"
#include "interface/selection.h"
#include "shell/input_definitions.h"
#include "shell/input_routing.h"
#include "shell/main.h"
#include "shell/screen.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"

namespace vesk {

namespace {

// The kind decides how preprocess_action derives a row's alternate bit: a double row sets it when
// the bit comes back soon after a release, a latched row when the bit appears after being away.
enum : int16_t { _double_flag, _latched_flag };

// One detector: persistence is set to the maximum by an action that carries the bit and runs down
// by time_delta in those without it, so it tells how long ago the bit was last seen.
struct preprocessing_action_flags_data {
    int16_t type;
    int16_t bit;
    int16_t alternate_bit;
    int16_t persistence;
};

// The value of a row whose bit was in the last action. Anything lower means that at least one tick
// has passed without the bit.
inline constexpr int16_t MAXIMUM_LATCHED_PERSISTENCE = 15;
// The window for the second press of a key double, in local ticks: 20 ticks at 30 samples a second
// is about two thirds of a second.
inline constexpr int32_t KEY_DOUBLE_TICKS = 20;
inline constexpr int MAX_TOUCH_POINTS = 3;

// Where both bits of a latched row are the same, a held control loses its own bit after the first
// action. Where they differ, the first bit goes on showing that the control is held and the
// alternate marks the press. Both mouse buttons have a double row and a latched row, each with its
// own countdown.
const preprocessing_action_flags_data initial_preprocessing_action_flags[] = {
    {_double_flag, _left_mouse_down_bit, _double_left_mouse_down_bit, 0},
    {_double_flag, _right_mouse_down_bit, _double_right_mouse_down_bit, 0},
    {_latched_flag, _left_mouse_down_bit, _left_mouse_click_bit, 0},
    {_latched_flag, _right_mouse_down_bit, _right_mouse_click_bit, 0},
    {_latched_flag, _selection_cancel_bit, _selection_cancel_bit, 0},
    {_latched_flag, _selection_rotate_preset_bit, _selection_rotate_preset_bit, 0},
    {_latched_flag, _selection_stop_bit, _selection_stop_bit, 0},
    {_latched_flag, _selection_all_bit, _selection_all_bit, 0},
    {_latched_flag, _selection_scatter_bit, _selection_scatter_bit, 0},
    {_latched_flag, _selection_retreat_bit, _selection_retreat_bit, 0},
    {_latched_flag, _selection_special_ability_bit, _selection_special_ability_bit, 0},
    {_latched_flag, _selection_preset_selection_bit, _latched_preset_selection_bit, 0},
    {_latched_flag, _selection_clear_preset_bit, _selection_clear_preset_bit, 0},
    {_latched_flag, _selection_attack_bit, _latched_attack_bit, 0},
    {_latched_flag, _selection_rename_bit, _selection_rename_bit, 0},
    {_latched_flag, _selection_chat_bit, _selection_chat_bit, 0},
    {_latched_flag, _selection_guard_bit, _selection_guard_bit, 0},
    {_latched_flag, _preset_selection_or_formation_valid_bit, _new_preset_selection_or_formation_bit, 0},
    {_latched_flag, _toggle_overhead_map_bit, _toggle_overhead_map_bit, 0},
    {_latched_flag, _pause_game_bit, _pause_game_bit, 0},
    {_latched_flag, _selection_ally_bit, _selection_ally_bit, 0},
    {_latched_flag, _selection_rotate_clockwise_bit, _selection_rotate_clockwise_bit, 0},
    {_latched_flag, _selection_rotate_counterclockwise_bit, _selection_rotate_counterclockwise_bit, 0},
    {_latched_flag, _selection_inventory_bit, _selection_inventory_bit, 0},
    {_latched_flag, _zoom_in_bit, _latched_zoom_in_bit, 0},
    {_latched_flag, _zoom_out_bit, _latched_zoom_out_bit, 0},
};
inline constexpr int NUMBER_OF_PREPROCESSING_ROWS = 26;
// reset_action_preprocessing copies the size of the working table out of the initial one, so the
// two must have the same number of rows; a row added above needs the count raised with it.
static_assert(sizeof(initial_preprocessing_action_flags) / sizeof(initial_preprocessing_action_flags[0])
    == NUMBER_OF_PREPROCESSING_ROWS);

// While the orbit and zoom modifier is down, preprocess_action takes the first bit out of the
// action and puts the alternate in its place.
struct pan_orbit_modifiers {
    int16_t bit;
    int16_t alternate_bit;
};

// The swap comes after the latch rows have run, so a zoom bit made here does not set the latched
// zoom bit.
const pan_orbit_modifiers pan_orbit_flags[] = {
    {_move_forward_bit, _zoom_in_bit},
    {_move_backward_bit, _zoom_out_bit},
    {_yaw_left_bit, _orbit_left_bit},
    {_yaw_right_bit, _orbit_right_bit},
};

// Three positions of one finger: the current one, the one at the last apply_multitouch_to_action,
// from which deltas are taken, and the one where it touched down, from which movement is judged.
struct touch_point {
    float x, y, last_x, last_y, start_x, start_y;
    uint32_t handle;
};

struct keyboard_global_data {
    // Atomic because the main thread switches sampling on and off while the timer thread reads it.
    std::atomic<boolean> keyboard_queue_task_state;
    timer_task keyboard_queue_task;
};

struct input_globals {
    queue_data action_queue;
    action_data action_buffer[MAXIMUM_QUEUED_ACTIONS];
    std::mutex writer_lock;          // serialises the two producers
    // Gives time_delta its base. Both producers share it, so a key press and a sample in the same
    // tick count as one tick between them.
    int32_t last_queued_action_time; // under the writer lock
    keyboard_global_data keyboard_globals;
    // Tells the timer task to end itself, and lets set_keyboard_queue_task_state work although no
    // task is installed.
    std::atomic<bool> sampled_by_hand;

    // Main thread only.
    preprocessing_action_flags_data preprocessing_action_flags[NUMBER_OF_PREPROCESSING_ROWS];
    // The first key of a possible double, or NONE when no press is waiting for its partner.
    int16_t last_valid_keycode;
    // The flags of that first press, as they stood after the rows were applied; the second press
    // must match them in full, modifiers included.
    uint32_t last_flags[NUMBER_OF_ACTION_FLAG_LONGWORDS];
    // -1 after a first press, until the next action without a key; above 0 the ticks left for the
    // second press; 0 when no double is pending.
    int32_t timer;

    std::mutex touch_lock; // the entry points and the sampler
    touch_point touch_points[MAX_TOUCH_POINTS];
    // The points in use are the entries below this count, without gaps; input_touch_point_up keeps
    // it so.
    int touch_points_down;
    // Set when a second finger lands and kept until the last one lifts, so the finger left over
    // from a gesture does not act as a mouse button.
    boolean multitouch_gesture_active;
    boolean touch_movement;
    // A right click waiting for the next action to be filled in, which takes it and clears it.
    boolean multitouch_press_and_tap;
};

input_globals input_module;

bool bit_in_range(int16_t bit)
{
    // The range is tested again for the result, so that callers can leave the bit alone if the
    // assertion lets execution go on.
    vassert(bit >= 0 && bit < NUMBER_OF_ACTION_FLAGS, "bit>=0 && bit<NUMBER_OF_ACTION_FLAGS");
    return bit >= 0 && bit < NUMBER_OF_ACTION_FLAGS;
}

void remove_keyboard_queue_task()
{
    // The handle is cleared before the task is removed, so a second call, such as the one at exit
    // after sampling by hand was chosen, finds null and does nothing.
    timer_task task = input_module.keyboard_globals.keyboard_queue_task;
    input_module.keyboard_globals.keyboard_queue_task = nullptr;
    if (task) remove_timer_task(task);
}

// A control bound to the wheel stands for the wheel's own deltas; it is never sampled as a button.
bool control_fires(const control_definition *control, const action_data *action, boolean synchronous)
{
    if (control->device == _input_device_mouse && control->code == _mouse_axis_wheel) return false;
    // Such a control fires from the key event that carries its code, not from the state of the
    // device, so a sample on the timer thread cannot set it.
    if (control->action_bit_flags & _synchronous_only_flag) {
        if (!synchronous) return false;
        return control->device == _input_device_keyboard && control->code == action->key_code;
    }
    return test_control_definition(control);
}

} // namespace

void initialize_actions()
{
    // Cleared before initialize_keyboard installs the task, which would otherwise end on its first
    // run. The queue and the detectors are likewise set up first, because the task writes to the
    // queue.
    input_module.sampled_by_hand.store(false);
    queue_new(&input_module.action_queue, input_module.action_buffer, sizeof(action_data), MAXIMUM_QUEUED_ACTIONS);
    input_module.last_queued_action_time = 0;
    reset_action_preprocessing();
    initialize_selection();
    initialize_keyboard();
}

// Finished: the action queue lasts the whole process, so a map has nothing to set up (true) or free.
bool initialize_actions_for_new_map()
{
    return true;
}

void dispose_actions_from_old_map()
{
}

void reset_action_preprocessing()
{
    // Puts every persistence back to 0, so a control already held when this runs counts as newly
    // pressed in the next action.
    memcpy(input_module.preprocessing_action_flags, initial_preprocessing_action_flags,
        sizeof(input_module.preprocessing_action_flags));
    input_module.last_valid_keycode = NONE;
    memset(input_module.last_flags, 0, sizeof(input_module.last_flags));
    input_module.timer = 0;
    std::lock_guard<std::mutex> lock(input_module.touch_lock);
    input_module.touch_points_down = 0;
    input_module.multitouch_gesture_active = false;
    input_module.touch_movement = false;
    input_module.multitouch_press_and_tap = false;
}

// Stamps a copy, so the caller's action stays as it was and can be queued again, as
// keyboard_queue_task_proc does when the wheel moved. A full queue returns before the last time is
// changed.
bool queue_action(const action_data *action)
{
    std::lock_guard<std::mutex> lock(input_module.writer_lock);
    void *slot = queue_write(&input_module.action_queue);
    if (!slot) return false;
    action_data queued = *action;
    // Read under the writer lock, so times follow the order of the slots even when both threads
    // queue at once.
    int32_t now = get_local_time();
    int32_t delta = now - input_module.last_queued_action_time;
    // Held to 0 or 1. With actions at ticks 100, 100 and 105 the second gets 0 and the third gets
    // 1, so countdowns do not run twice in one tick and a gap counts as one tick. Local time set
    // back by a map start gives 0.
    queued.time_delta = delta < 0 ? 0 : delta > 1 ? 1 : delta;
    queued.time = now;
    input_module.last_queued_action_time = now;
    memcpy(slot, &queued, sizeof(queued));
    queue_commit(&input_module.action_queue);
    return true;
}

bool take_queued_action(action_data *action)
{
    const void *slot = queue_peek(&input_module.action_queue);
    if (!slot) return false;
    // Copied out before the slot is given back, so no producer rewrites it while it is read.
    memcpy(action, slot, sizeof(*action));
    queue_read(&input_module.action_queue);
    return true;
}

int update_actions()
{
    // Taken before draining and used as the first value of oldest, so an empty queue yields 0
    // ticks. With now at 50 and the oldest action at 47 the result is 3.
    int32_t now = get_local_time();
    int32_t oldest = now;
    action_data action;
    while (take_queued_action(&action)) {
        if (action.time < oldest) oldest = action.time;
        // The detectors carry state from one action to the next, so actions must pass through here
        // once and in queue order, before process_action reads the derived bits.
        preprocess_action(&action);
        process_action(&action);
    }
    // A map start puts local time back to 0; an action sampled just before it is no tick of the new map.
    return now > oldest ? int(now - oldest) : 0;
}

// Only the read index moves: a producer may be filling the next slot at this moment.
void flush_actions()
{
    while (queue_read(&input_module.action_queue)) {}
}

void set_action_flag(action_data *action, int16_t bit)
{
    if (!bit_in_range(bit) || !action) return;
    // The flags are spread over 32-bit words: bit 37 is bit 5 of word 1.
    action->flags[bit / LONG_BITS] |= uint32_t(1) << (bit % LONG_BITS);
}

void clear_action_flag(action_data *action, int16_t bit)
{
    if (!bit_in_range(bit) || !action) return;
    action->flags[bit / LONG_BITS] &= ~(uint32_t(1) << (bit % LONG_BITS));
}

boolean test_action_flag(const action_data *action, int16_t bit)
{
    if (!bit_in_range(bit) || !action) return false;
    return (action->flags[bit / LONG_BITS] >> (bit % LONG_BITS)) & 1;
}

// Reads a small number stored in the bits just above its valid bit. With valid_bit 10 and 4 bits,
// the value lies in bits 11 to 14. NONE means that no value is set, which keeps it apart from a
// value of 0.
int get_action_flag_range(const action_data *action, int16_t valid_bit, int16_t number_of_bits)
{
    vassert(valid_bit + number_of_bits < LONG_BITS, "valid_bit+number_of_bits<LONG_BITS");
    // The value is read from the first word alone, so its highest bit, valid_bit + number_of_bits,
    // may be 31 at most.
    if (valid_bit + number_of_bits >= LONG_BITS || !bit_in_range(valid_bit)) return NONE;
    if (!action || !test_action_flag(action, valid_bit)) return NONE;
    return int((action->flags[0] >> (valid_bit + 1)) & ((uint32_t(1) << number_of_bits) - 1));
}

void set_action_flag_range(action_data *action, int16_t valid_bit, int value)
{
    vassert(valid_bit + NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS < LONG_BITS, "valid_bit+number_of_bits<LONG_BITS");
    if (valid_bit + NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS >= LONG_BITS || !bit_in_range(valid_bit)) return;
    // Without this return, two held controls of one series would have their values merged by the
    // OR below: 3 and 4 would read as 7.
    if (test_action_flag(action, valid_bit)) return;
    set_action_flag(action, valid_bit);
    action->flags[0] |= (uint32_t(value) & ((1u << NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS) - 1))
        << (valid_bit + 1);
}

// The position handed back is clamped to the screen, while the result tells whether the mouse
// really was there with the game active. On a screen 640 wide, an x of 700 gives 639 and false.
// Either pointer may be null.
boolean get_mouse_position_vesk(int16_t *x, int16_t *y)
{
    int16_t px, py;
    get_mouse_position(&px, &py);
    // The screen's size is the main thread's; the sampler reads each word once.
    int16_t width = shared_int16(active_screen.width), height = shared_int16(active_screen.height);
    int16_t cx = px < 0 ? 0 : px >= width ? int16_t(width - 1) : px;
    int16_t cy = py < 0 ? 0 : py >= height ? int16_t(height - 1) : py;
    // Before the first screen there is no size to clamp to: the corner it is.
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    if (x) *x = cx;
    if (y) *y = cy;
    return cx == px && cy == py && vesk_is_active();
}

void adjust_action_pointer(action_data *action, const rectangle2d *bounds)
{
    // A click also hides the mission text on the console. The pointer is then changed in place
    // from screen to bounds coordinates, so a second call with the same bounds would shift it
    // again: 100 with a left edge of 30 becomes 70, then 40.
    if (test_action_flag(action, _left_mouse_click_bit) || test_action_flag(action, _right_mouse_click_bit))
        set_console_mission_text_visibility(false);
    action->pointer.x = int16_t(action->pointer.x - bounds->left);
    action->pointer.y = int16_t(action->pointer.y - bounds->top);
}

// The timer thread's task; it ends itself once the sampler is run by hand.
static bool sampling_task()
{
    if (input_module.sampled_by_hand.load(std::memory_order_relaxed)) return false;
    return keyboard_queue_task_proc();
}

void initialize_actions_sampled_by_hand()
{
    // Stored before the task is removed, so a run that starts in between ends at once instead of
    // sampling into the queue being rebuilt.
    input_module.sampled_by_hand.store(true);
    remove_keyboard_queue_task();
    queue_new(&input_module.action_queue, input_module.action_buffer, sizeof(action_data), MAXIMUM_QUEUED_ACTIONS);
    input_module.last_queued_action_time = 0;
    reset_action_preprocessing();
    initialize_input_device();
    // Sampling starts switched off; the caller has to switch it on with
    // set_keyboard_queue_task_state before keyboard_queue_task_proc queues anything.
    input_module.keyboard_globals.keyboard_queue_task_state.store(false);
}

void initialize_keyboard()
{
    initialize_input_device();
    // A repeated call keeps the task already running, so there is one sampler and one exit handler
    // for it.
    if (!input_module.keyboard_globals.keyboard_queue_task) {
        input_module.keyboard_globals.keyboard_queue_task = install_timer_task(SAMPLES_PER_SECOND, sampling_task);
        vassert(input_module.keyboard_globals.keyboard_queue_task, "keyboard_globals.keyboard_queue_task");
        if (input_module.keyboard_globals.keyboard_queue_task) atexit(remove_keyboard_queue_task);
    }
}

void set_keyboard_queue_task_state(boolean state)
{
    // With neither a task nor sampling by hand there is nothing to take samples, and the request
    // is ignored.
    if (input_module.keyboard_globals.keyboard_queue_task || input_module.sampled_by_hand.load())
        input_module.keyboard_globals.keyboard_queue_task_state.store(state, std::memory_order_relaxed);
}

boolean get_keyboard_queue_task_state()
{
    return input_module.keyboard_globals.keyboard_queue_task_state.load(std::memory_order_relaxed);
}

void fill_in_action(action_data *action, boolean synchronous)
{
    {
        // Both the timer thread and the main thread come through here, so the lock is held for the
        // whole walk over the controls.
        lock_current_input_settings();
        const input_definition *definition = get_input_definition();
        if (definition) {
            for (const control_definition &control : definition->controls) {
                if (!control_fires(&control, action, synchronous)) continue;
                if (control.action_bit_flags & _action_bit_is_encoded_series_flag) {
                    set_action_flag_range(action, control.action_bit,
                        control.action_bit_flags & _action_bit_encoded_series_mask);
                }
                // Must follow the range call above: with the valid bit already set,
                // set_action_flag_range would return without storing the value.
                set_action_flag(action, control.action_bit);
            }
        }
        unlock_current_input_settings();
    }
    // The pointer is stored even when it does not count; the valid bit needs the mouse on the
    // screen, the game active and the cursor visible.
    if (get_mouse_position_vesk(&action->pointer.x, &action->pointer.y) && mouse_cursor_visible())
        set_action_flag(action, _action_pointer_valid_bit);
    // Comes last because a gesture clears mouse bits that the bindings above may have set.
    apply_multitouch_to_action(action);
}

void add_input_to_queue(int16_t device, int16_t code, boolean repeat, boolean shift_down, boolean option_down,
    boolean command_down, boolean control_down)
{
    // While sampling is off, key events are dropped and not kept for later.
    if (!get_keyboard_queue_task_state()) return;
    action_data action = {};
    action.time = get_local_time();
    action.key_code = NONE;
    if (device == _input_device_keyboard) {
        // Checked before the code is used as an index into ascii_equivalents.
        if (code < 0 || code >= NUMBER_OF_KEYBOARD_DEVICE_CODES) return;
        if (repeat && (ascii_equivalents[code].flags & _key_does_not_repeat_flag)) return;
        action.key_code = code;
        // The index picks one of four characters: 0 plain, 1 with shift, 2 with option, 3 with
        // both. Command and control do not change the character.
        action.ascii_code = ascii_equivalents[code].ascii[(shift_down ? 1 : 0) + (option_down ? 2 : 0)];
    }
    if (repeat) set_action_flag(&action, _key_repeat_bit);
    if (shift_down) set_action_flag(&action, _shift_down_bit);
    if (option_down) set_action_flag(&action, _option_down_bit);
    if (command_down) set_action_flag(&action, _command_down_bit);
    if (control_down) set_action_flag(&action, _control_down_bit);
    fill_in_action(&action, true);
    queue_action(&action);
}

// Returns true even when sampling is off, so the timer task stays installed and can be switched on
// again. While off, it does not advance local time either.
bool keyboard_queue_task_proc()
{
    if (!get_keyboard_queue_task_state()) return true;
    refresh_device_states();

    action_data action = {};
    action.ascii_code = NONE;
    action.key_code = NONE;
    fill_in_action(&action, false);

    // The flags are copied out under the lock, so it need not be held while the wheel is read and
    // the action is queued.
    lock_current_input_settings();
    const mouse_control_data *mouse = get_mouse_controls();
    uint32_t mouse_flags = mouse ? mouse->flags : 0;
    unlock_current_input_settings();
    // The notches wait in the accumulator for the first sample outside the running game.
    if ((mouse_flags & _mouse_control_wheel_does_nothing_flag) && shared_int16(game_.state) == _game_state_running) {
        action.wheel_delta = action.xwheel_delta = 0;
    } else {
        // Has to come after fill_in_action, whose multitouch step sets the pan deltas to 0 when
        // there is no gesture.
        if (mouse_flags & _mouse_control_wheel_moves_flag)
            get_smooth_scroll_deltas(&action.multitouch_pan_delta_x, &action.multitouch_pan_delta_y);
        get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_x, &action.xwheel_delta);
        get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_y, &action.wheel_delta);
    }
    // A wheel movement gets an action of its own, and the same sample follows without the deltas.
    // Both fall in the same tick, so the second normally has a time_delta of 0 and does not run
    // the countdowns down again.
    if (action.wheel_delta || action.xwheel_delta) {
        queue_action(&action);
        action.wheel_delta = action.xwheel_delta = 0;
    }
    queue_action(&action);
    // Comes after queueing, so the sample bears the tick it was taken in. Time advances even if a
    // full queue dropped the sample.
    advance_local_time();
    return true;
}

// Works in stages on one action: first the rows, then the bits that replace others, then key
// doubles. The later stages see latched bits, so their order matters.
void preprocess_action(action_data *action)
{
    for (preprocessing_action_flags_data &row : input_module.preprocessing_action_flags) {
        if (test_action_flag(action, row.bit)) {
            switch (row.type) {
            case _double_flag:
                // True for 6 to 14, that is 1 to 9 ticks after the bit was last seen. A button
                // released for 3 ticks stands at 12 and makes a double; after 10 ticks it stands
                // at 5 and does not. While held it stays at 15, which is excluded.
                if (row.persistence > MAXIMUM_LATCHED_PERSISTENCE - 10 && row.persistence < MAXIMUM_LATCHED_PERSISTENCE)
                    set_action_flag(action, row.alternate_bit);
                break;
            case _latched_flag:
                // At the maximum the bit was there in the last tick, so this is a hold and not a
                // press. One tick without the bit lowers it to 14 and the next press latches
                // again. A key repeat does not latch either.
                if (row.persistence == MAXIMUM_LATCHED_PERSISTENCE || test_action_flag(action, _key_repeat_bit)) {
                    clear_action_flag(action, row.alternate_bit);
                } else {
                    set_action_flag(action, row.alternate_bit);
                }
                break;
            default: halt(); break;
            }
            // Set after the switch, since both cases need the value left by earlier actions.
            row.persistence = MAXIMUM_LATCHED_PERSISTENCE;
        } else if (row.persistence > 0) {
            // queue_action keeps time_delta at 0 or 1, so the count stops at 0. An action in the
            // same tick that lacks the bit changes nothing and does not break a hold.
            row.persistence = int16_t(row.persistence - action->time_delta);
        }
    }

    if (test_action_flag(action, _orbit_zoom_modifier_bit)) {
        for (const pan_orbit_modifiers &modifier : pan_orbit_flags) {
            if (!test_action_flag(action, modifier.bit)) continue;
            clear_action_flag(action, modifier.bit);
            set_action_flag(action, modifier.alternate_bit);
        }
    }

    const input_definition *definition = get_input_definition();
    // Tested after the rows have run, so a held key asks for the formation choice on its first
    // action and not in the following ones.
    if (definition && (definition->flags & _input_definition_alternate_preset_recall_flag)
        && test_action_flag(action, _selection_rotate_preset_bit)) {
        clear_action_flag(action, _selection_rotate_preset_bit);
        set_action_flag(action, _selection_choose_formation_bit);
    }

    // Key doubles: the countdown is armed by a press and starts with the next sample.
    if (action->key_code == NONE) {
        // The first action without a key starts the countdown. After a press, a sample with a
        // time_delta of 1 sets it to 19, and 19 more ticks bring it to 0, where the key is
        // forgotten.
        if (input_module.timer == -1) {
            input_module.timer = KEY_DOUBLE_TICKS - action->time_delta;
        } else if (input_module.timer > 0) {
            input_module.timer -= action->time_delta;
        }
        if (input_module.timer == 0) input_module.last_valid_keycode = NONE;
    } else if (action->key_code != input_module.last_valid_keycode || input_module.timer <= 0) {
        // Starts a new pair. A different key lands here, as does the same key after the window has
        // closed or before an action without a key has started the countdown.
        input_module.last_valid_keycode = action->key_code;
        memcpy(input_module.last_flags, action->flags, sizeof(input_module.last_flags));
        input_module.timer = -1;
    } else {
        // Different flags, such as shift held for one press only, make no double.
        if (memcmp(input_module.last_flags, action->flags, sizeof(input_module.last_flags)) == 0)
            set_action_flag(action, _key_double_bit);
        // The pair ends whether or not it matched, so a third quick press counts as a first one.
        input_module.timer = 0;
        input_module.last_valid_keycode = NONE;
    }
}

void input_touch_point_down(uint32_t handle, float x, float y)
{
    std::lock_guard<std::mutex> lock(input_module.touch_lock);
    // A finger beyond the third is not stored, and its later moves and release find no handle to
    // match and do nothing.
    if (input_module.touch_points_down >= MAX_TOUCH_POINTS) return;
    input_module.touch_points[input_module.touch_points_down++] = {x, y, x, y, x, y, handle};
    if (input_module.touch_points_down >= 2) input_module.multitouch_gesture_active = true;
}

void input_touch_point_move(uint32_t handle, float x, float y)
{
    std::lock_guard<std::mutex> lock(input_module.touch_lock);
    for (int i = 0; i < input_module.touch_points_down; ++i) {
        touch_point *point = &input_module.touch_points[i];
        if (point->handle != handle) continue;
        point->x = x;
        point->y = y;
        float dx = x - point->start_x, dy = y - point->start_y;
        // A finger must travel more than 5 units from where it landed: 3 across and 4 down gives
        // exactly 25 and does not count. Once set, this holds for the whole gesture.
        if (!input_module.touch_movement && dx * dx + dy * dy > 25.0f) input_module.touch_movement = true;
        return;
    }
}

void input_touch_point_up(uint32_t handle, float, float)
{
    std::lock_guard<std::mutex> lock(input_module.touch_lock);
    for (int i = input_module.touch_points_down - 1; i >= 0; --i) {
        if (input_module.touch_points[i].handle != handle) continue;
        // The last point fills the gap, which keeps the points in use together at the front; their
        // order may change.
        input_module.touch_points[i] = input_module.touch_points[input_module.touch_points_down - 1];
        input_module.touch_points_down--;
        // Two fingers became one without real movement: this is the tap that stands for a right
        // click.
        if (input_module.touch_points_down == 1 && !input_module.touch_movement)
            input_module.multitouch_press_and_tap = true;
        if (input_module.touch_points_down == 0) {
            input_module.multitouch_gesture_active = false;
            input_module.touch_movement = false;
        }
        return;
    }
}

// Turns finger movement since the previous call into deltas. Both samples and key events come
// here, so a movement goes to whichever action is filled in next.
void apply_multitouch_to_action(action_data *action)
{
    std::lock_guard<std::mutex> lock(input_module.touch_lock);
    action->multitouch_rotation_delta = 0;
    action->multitouch_pan_delta_x = action->multitouch_pan_delta_y = 0;
    action->multitouch_zoom_delta = 0;
    touch_point *points = input_module.touch_points;
    if (input_module.multitouch_gesture_active && input_module.touch_movement) {
        if (input_module.touch_points_down == 2) {
            float angle = std::atan2(points[1].y - points[0].y, points[1].x - points[0].x);
            float last_angle = std::atan2(points[1].last_y - points[0].last_y, points[1].last_x - points[0].last_x);
            float rotation = angle - last_angle;
            const float pi = 3.14159265358979f;
            // Keeps the turn on the short way round where atan2 jumps: from 3.1 to -3.1 the
            // difference is -6.2, which becomes about 0.08.
            if (rotation > pi) rotation -= 2 * pi;
            if (rotation < -pi) rotation += 2 * pi;
            action->multitouch_rotation_delta = rotation;
            float distance = std::hypot(points[1].x - points[0].x, points[1].y - points[0].y);
            float last_distance = std::hypot(points[1].last_x - points[0].last_x, points[1].last_y - points[0].last_y);
            // Positive when the fingers move apart, negative when they close.
            action->multitouch_zoom_delta = distance - last_distance;
        } else if (input_module.touch_points_down == 3) {
            float third = 1.0f / 3.0f;
            // The pan is the movement of the three fingers' average position: one finger moving 3
            // units while the others rest pans by 1.
            action->multitouch_pan_delta_x = (points[0].x + points[1].x + points[2].x) * third
                - (points[0].last_x + points[1].last_x + points[2].last_x) * third;
            action->multitouch_pan_delta_y = (points[0].y + points[1].y + points[2].y) * third
                - (points[0].last_y + points[1].last_y + points[2].last_y) * third;
        }
    }
    // Done even without a gesture, so movement made before the second finger lands does not show
    // up as a jump in the first delta.
    for (int i = 0; i < input_module.touch_points_down; ++i) {
        points[i].last_x = points[i].x;
        points[i].last_y = points[i].y;
    }
    // The fingers of a gesture must not count as mouse buttons. Clearing the bits here, before
    // preprocess_action sees them, also keeps clicks and doubles from being derived.
    if (input_module.multitouch_gesture_active)
        for (int16_t bit = _left_mouse_down_bit; bit <= _double_right_mouse_down_bit; ++bit)
            clear_action_flag(action, bit);
    if (input_module.multitouch_press_and_tap) {
        // Set after the clearing above, so it cannot be lost there. The latched row for the right
        // button leaves it alone too, as it touches the click bit only when the button's down bit
        // is set.
        set_action_flag(action, _right_mouse_click_bit);
        input_module.multitouch_press_and_tap = false;
    }
}

boolean dependency_report_key_down()
{
    return key_down(_key_space);
}

boolean dependency_text_key_down()
{
    return key_down(_key_shift);
}

} // namespace vesk
