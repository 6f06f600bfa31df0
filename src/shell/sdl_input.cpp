// sdl_input.cpp: the platform input layer over SDL: key and button state, pointer, wheel, key repeat and mouse grab.
//
// The main thread writes what the window reports; the sampling task on the timer thread reads it. Every word that
// crosses is atomic: key states, the pointer, the button ring's entries and indexes, and the wheel accumulator.

#include "shell/sdl_input.h"

#include <SDL.h>

#include <atomic>

#include "shell/input.h"
#include "shell/input_definitions.h"

namespace vesk {

namespace {

// Turns SDL events into the key, button, pointer and wheel state that the game samples.
// queue_input_event_if_necessary sends each event to translate_key, translate_button or
// store_pointer, which write into sdl_input; a key press also goes to the input queue. Buttons
// take a longer path: their changes wait in a ring until refresh_device_states moves one entry per
// sample into locked_mouse_state, the only button state that mouse_down reads.
// initialize_input_device empties this state, while the table from SDL symbols to key codes is
// built at its first use.
inline constexpr int NUMBER_OF_SDL_SYMBOLS = 323;
// The inverse keymap is indexed directly by SDL symbol, so an SDL header with another symbol count
// must stop the build instead of letting a symbol index past the table.
static_assert(SDLK_LAST == NUMBER_OF_SDL_SYMBOLS);
// SDL takes both values in milliseconds: a held key repeats after half a second, then about 33
// times a second.
inline constexpr int KEY_REPEAT_DELAY = 500;
inline constexpr int KEY_REPEAT_INTERVAL = 30;
// SDL 1.2 has no wheel event: each notch arrives as a press and release of button 4 or 5.
inline constexpr int SDL_BUTTON_WHEEL_UP = 4;
inline constexpr int SDL_BUTTON_WHEEL_DOWN = 5;
// Matches no SDL button number, so mouse_down answers false for each button while this is the
// sampled state.
inline constexpr int MOUSE_RELEASED = -1;

// Indexed by key code, giving the SDL symbol of that key. The row order must match
// ascii_equivalents, and a row missing at the end would compile and be filled with 0.
const int16_t sdl_keymap[NUMBER_OF_KEYBOARD_DEVICE_CODES] = {
    SDLK_ESCAPE,
    SDLK_F1,
    SDLK_F2,
    SDLK_F3,
    SDLK_F4,
    SDLK_F5,
    SDLK_F6,
    SDLK_F7,
    SDLK_F8,
    SDLK_F9,
    SDLK_F10,
    SDLK_F11,
    SDLK_F12,
    SDLK_F13,
    SDLK_F14,
    SDLK_F15,
    SDLK_BACKQUOTE,
    SDLK_1,
    SDLK_2,
    SDLK_3,
    SDLK_4,
    SDLK_5,
    SDLK_6,
    SDLK_7,
    SDLK_8,
    SDLK_9,
    SDLK_0,
    SDLK_MINUS,
    SDLK_PLUS,
    SDLK_BACKSPACE,
    SDLK_TAB,
    SDLK_q,
    SDLK_w,
    SDLK_e,
    SDLK_r,
    SDLK_t,
    SDLK_y,
    SDLK_u,
    SDLK_i,
    SDLK_o,
    SDLK_p,
    SDLK_LEFTBRACKET,
    SDLK_RIGHTBRACKET,
    SDLK_BACKSLASH,
    SDLK_CAPSLOCK,
    SDLK_a,
    SDLK_s,
    SDLK_d,
    SDLK_f,
    SDLK_g,
    SDLK_h,
    SDLK_j,
    SDLK_k,
    SDLK_l,
    SDLK_SEMICOLON,
    SDLK_QUOTE,
    SDLK_RETURN,
    SDLK_LSHIFT,
    SDLK_z,
    SDLK_x,
    SDLK_c,
    SDLK_v,
    SDLK_b,
    SDLK_n,
    SDLK_m,
    SDLK_COMMA,
    SDLK_PERIOD,
    SDLK_QUESTION,
    SDLK_LCTRL,
    SDLK_LSUPER,
    SDLK_LALT,
    SDLK_SPACE,
    SDLK_UP,
    SDLK_DOWN,
    SDLK_LEFT,
    SDLK_RIGHT,
    SDLK_HELP,
    SDLK_HOME,
    SDLK_PAGEUP,
    SDLK_DELETE,
    SDLK_END,
    SDLK_PAGEDOWN,
    SDLK_CLEAR,
    SDLK_EQUALS,
    SDLK_SLASH,
    SDLK_ASTERISK,
    SDLK_KP0,
    SDLK_KP1,
    SDLK_KP2,
    SDLK_KP3,
    SDLK_KP4,
    SDLK_KP5,
    SDLK_KP6,
    SDLK_KP7,
    SDLK_KP8,
    SDLK_KP9,
    SDLK_KP_MINUS,
    SDLK_KP_PLUS,
    SDLK_KP_ENTER,
    SDLK_KP_PERIOD,
};

// Mac OS Roman codes of the option columns, kept as the signed 16-bit values they are stored as.
constexpr int16_t r(int code)
{
    // Going through int8_t extends the sign: 0xC1 is stored as -63, not 193. Code that compares
    // against these columns must use the same signed form.
    return int16_t(int8_t(uint8_t(code)));
}
constexpr ascii_equivalent_data none = {{NONE, NONE, NONE, NONE}, 0};
// Unlike none, which also has no character, this one carries the flag against repeating; escape,
// return, caps lock and the modifiers use it.
constexpr ascii_equivalent_data fixed_key = {{NONE, NONE, NONE, NONE}, _key_does_not_repeat_flag};
constexpr ascii_equivalent_data same(int c)
{
    return {{int16_t(c), int16_t(c), int16_t(c), int16_t(c)}, 0};
}
// Only the two option columns go through r; the plain and shift characters are ASCII and fit
// without a change of sign.
constexpr ascii_equivalent_data typed(int plain, int shift, int option, int shift_option)
{
    return {{int16_t(plain), int16_t(shift), r(option), r(shift_option)}, 0};
}

} // namespace

// Row n describes the key that sdl_keymap[n] names, so a row added or moved in one table needs the
// same change in the other.
const ascii_equivalent_data ascii_equivalents[NUMBER_OF_KEYBOARD_DEVICE_CODES] = {
    fixed_key, // escape
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none,
    none, // F1..F15
    typed('`', '~', '`', '`'),
    typed('1', '!', 0xC1, 0xDA),
    typed('2', '@', 0xAA, 0xDB),
    typed('3', '#', 0xA3, 0xDC),
    typed('4', '$', 0xA2, 0xDD),
    typed('5', '%', 0xB0, 0xDE),
    typed('6', '^', 0xA4, 0xDF),
    typed('7', '&', 0xA6, 0xE0),
    typed('8', '*', 0xA5, 0xA1),
    typed('9', '(', 0xBB, 0xE1),
    typed('0', ')', 0xBC, 0xE2),
    typed('-', '_', 0xD0, 0xD1),
    typed('=', '+', 0xAD, 0xB1),
    none, // delete
    none, // tab
    typed('q', 'Q', 0xCF, 0xCE),
    typed('w', 'W', 0xB7, 0xE3),
    typed('e', 'E', 0xAB, 0xAB),
    typed('r', 'R', 0xA8, 0xE4),
    typed('t', 'T', 0xA0, 0xFF),
    typed('y', 'Y', 0xB4, 0xE7),
    typed('u', 'U', 0xAC, 0xAC),
    typed('i', 'I', 0xF6, 0xF6),
    typed('o', 'O', 0xBF, 0xAF),
    typed('p', 'P', 0xB9, 0xB8),
    typed('[', '{', 0xD2, 0xD3),
    typed(']', '}', 0xD4, 0xD5),
    typed('\\', '|', 0xC7, 0xC8),
    fixed_key, // caps lock
    typed('a', 'A', 0x8C, 0x81),
    typed('s', 'S', 0xA7, 0xEA),
    typed('d', 'D', 0xB6, 0xEB),
    typed('f', 'F', 0xC4, 0xEC),
    typed('g', 'G', 0xA9, 0xFD),
    typed('h', 'H', 0xFA, 0xEE),
    typed('j', 'J', 0xC6, 0xEF),
    typed('k', 'K', 0xFB, 0xF0),
    typed('l', 'L', 0xC2, 0xF1),
    typed(';', ':', 0xC9, 0xF2),
    typed('\'', '"', 0xBE, 0xAE),
    fixed_key, // return
    fixed_key, // shift
    typed('z', 'Z', 0xBD, 0xFC),
    typed('x', 'X', 0xC5, 0xFE),
    typed('c', 'C', 0x8D, 0x82),
    typed('v', 'V', 0xC3, 0xD7),
    typed('b', 'B', 0xBA, 0xF5),
    typed('n', 'N', 0xF7, 0xF6),
    typed('m', 'M', 0xB5, 0xE5),
    typed(',', '<', 0xB2, 0xF8),
    typed('.', '>', 0xB3, 0xF9),
    typed('/', '?', 0xD6, 0xC0),
    fixed_key,
    fixed_key,
    fixed_key, // control, option, command
    same(' '),
    none,
    none,
    none,
    none, // arrows
    none,
    none,
    none,
    none,
    none,
    none, // help, home, page up, forward delete, end, page down
    none, // clear
    same('='),
    same('/'),
    same('*'),
    same('0'),
    same('1'),
    same('2'),
    same('3'),
    same('4'),
    same('5'),
    same('6'),
    same('7'),
    same('8'),
    same('9'),
    same('-'),
    same('+'),
    none,
    same('.'),
};

namespace {

struct sdl_input_globals {
    std::atomic<boolean> keyboard_state[NUMBER_OF_KEYBOARD_DEVICE_CODES];
    // Each entry is the SDL number of a pressed button, or MOUSE_RELEASED. Start is the next entry
    // to read and end the next to write; equal indexes mean an empty ring.
    std::atomic<int> mouse_ring_buffer[MOUSE_RING_BUFFER_SIZE];
    std::atomic<int> mouse_ring_buffer_start; // the timer thread's
    std::atomic<int> mouse_ring_buffer_end;   // the main thread's
    // Holds a single button, not a mask: a newer press replaces the button before it.
    std::atomic<int> locked_mouse_state;
    std::atomic<int16_t> mouse_location_x, mouse_location_y;
    std::atomic<int32_t> mouse_wheel_value;
    // The choice that toggle_sdl_grab_mode flips; set_sdl_grab_mode changes the grab without
    // recording it here.
    boolean grab_mode;
    bool keymap_built;
    int16_t sdl_virtual_key_to_keycode[NUMBER_OF_SDL_SYMBOLS];
};

sdl_input_globals sdl_input;

void build_inverse_keymap()
{
    // Symbols that no row of sdl_keymap names must read as NONE, since 0 is the valid code of the
    // escape key.
    for (int16_t &code : sdl_input.sdl_virtual_key_to_keycode) code = NONE;
    for (int16_t i = 0; i < NUMBER_OF_KEYBOARD_DEVICE_CODES; ++i)
        sdl_input.sdl_virtual_key_to_keycode[sdl_keymap[i]] = i;
    // The screenshot key: F13 on the keyboards it was named for, Print Screen on a PC keyboard.
    sdl_input.sdl_virtual_key_to_keycode[SDLK_PRINT] = _key_f13;
    sdl_input.keymap_built = true;
}

void set_key_state(int16_t code, boolean state)
{
    // The code is not checked here, so callers pass one that is already in range. Relaxed order is
    // enough because a key's state announces no other data.
    sdl_input.keyboard_state[code].store(state, std::memory_order_relaxed);
}

void store_pointer(int x, int y)
{
    sdl_input.mouse_location_x.store(int16_t(x), std::memory_order_relaxed);
    sdl_input.mouse_location_y.store(int16_t(y), std::memory_order_relaxed);
}

// The entry is in place before the end index that shows it.
void append_mouse_entry(int entry)
{
    // Only the main thread moves the end index, so it can read its own value without ordering.
    int end = sdl_input.mouse_ring_buffer_end.load(std::memory_order_relaxed);
    sdl_input.mouse_ring_buffer[end].store(entry, std::memory_order_relaxed);
    // The release store pairs with the acquire load in refresh_device_states. The index wraps:
    // after slot 79 is written, end becomes 0.
    sdl_input.mouse_ring_buffer_end.store((end + 1) % MOUSE_RING_BUFFER_SIZE, std::memory_order_release);
}

void translate_key(const SDL_KeyboardEvent &key, bool down)
{
    int symbol = key.keysym.sym;
    // The keymap has rows only for the left-hand modifiers, so the right-hand ones are folded into
    // them and both share one key state.
    switch (symbol) {
    case SDLK_RSHIFT: symbol = SDLK_LSHIFT; break;
    case SDLK_RCTRL: symbol = SDLK_LCTRL; break;
    case SDLK_RALT: symbol = SDLK_LALT; break;
    case SDLK_RSUPER: symbol = SDLK_LSUPER; break;
    // SDL 1.2 on a current SDL reports the Super keys as Meta: without this the option key could not be pressed.
    case SDLK_LMETA:
    case SDLK_RMETA: symbol = SDLK_LSUPER; break;
    default: break;
    }
    boolean shift = (key.keysym.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0;
    // The event carries the unshifted symbol, but + and ? have rows of their own. Shift with = is
    // therefore looked up as SDLK_PLUS, and Shift with / as SDLK_QUESTION.
    if (shift && symbol == SDLK_EQUALS) symbol = SDLK_PLUS;
    if (shift && symbol == SDLK_SLASH) symbol = SDLK_QUESTION;
    int16_t code = sdl_key_to_keycode(symbol);
    if (code == NONE) return;

    if (!down) {
        // Shift may be let go before the key it changed: the changed key is released with it.
        if (symbol == SDLK_EQUALS) set_key_state(_key_plus, false);
        if (symbol == SDLK_SLASH) set_key_state(_key_question_mark, false);
        set_key_state(code, false);
        return;
    }
    // Read before the state is set: a key already down means this press is one of SDL's repeats,
    // and the queue is told so.
    boolean repeat = sdl_input.keyboard_state[code].load(std::memory_order_relaxed);
    // Option comes from the key table, while shift, alt and control come from the event's modifier
    // bits. Being read before the store below, it is still false for the first press of the option
    // key itself.
    boolean option = key_down(_key_option);
    set_key_state(code, true);
    add_input_to_queue(_input_device_keyboard, code, repeat, shift, option,
        (key.keysym.mod & (KMOD_LALT | KMOD_RALT)) != 0, (key.keysym.mod & (KMOD_LCTRL | KMOD_RCTRL)) != 0);
}

void translate_button(const SDL_MouseButtonEvent &button, bool down)
{
    if (button.button == SDL_BUTTON_WHEEL_UP || button.button == SDL_BUTTON_WHEEL_DOWN) {
        // One notch gives both a press and a release, so only the release is counted. Wheel
        // buttons return before the ring, where they would replace the real button state.
        if (!down) {
            int32_t notch = button.button == SDL_BUTTON_WHEEL_UP ? VESK_WHEEL_DELTA : -VESK_WHEEL_DELTA;
            sdl_input.mouse_wheel_value.fetch_add(notch, std::memory_order_relaxed);
        }
        return;
    }
    append_mouse_entry(down ? int(button.button) : MOUSE_RELEASED);
    // Button events carry their own position, so the pointer matches the click even without a
    // motion event before it.
    store_pointer(button.x, button.y);
}

} // namespace

int16_t sdl_key_to_keycode(int symbol)
{
    // The first lookup builds the table, so no start-up order is needed. For example, SDLK_ESCAPE
    // gives 0 and SDLK_BACKQUOTE gives 16.
    if (!sdl_input.keymap_built) build_inverse_keymap();
    if (symbol < 0 || symbol >= NUMBER_OF_SDL_SYMBOLS) return NONE;
    return sdl_input.sdl_virtual_key_to_keycode[symbol];
}

void queue_input_event_if_necessary(const SDL_Event *event)
{
    switch (event->type) {
    case SDL_KEYDOWN: translate_key(event->key, true); break;
    case SDL_KEYUP: translate_key(event->key, false); break;
    case SDL_MOUSEBUTTONDOWN: translate_button(event->button, true); break;
    case SDL_MOUSEBUTTONUP: translate_button(event->button, false); break;
    case SDL_MOUSEMOTION: store_pointer(event->motion.x, event->motion.y); break;
    // Closing the window is queued as one press of Escape. The key state stays untouched, so no
    // matching release is needed.
    case SDL_QUIT: add_input_to_queue(_input_device_keyboard, _key_escape, false, false, false, false, false); break;
    default: break;
    }
}

void initialize_input_device()
{
    SDL_EnableKeyRepeat(KEY_REPEAT_DELAY, KEY_REPEAT_INTERVAL);
    // Both indexes return to 0 together, which discards waiting entries. A locked state of 0
    // equals no SDL button, as their numbers start at 1.
    sdl_input.mouse_ring_buffer_start.store(0);
    sdl_input.mouse_ring_buffer_end.store(0);
    sdl_input.locked_mouse_state.store(0);
    sdl_input.mouse_wheel_value.store(0);
    for (std::atomic<boolean> &state : sdl_input.keyboard_state) state.store(false);
}

// Finished: SDL gives the devices back itself.
void release_input_devices()
{
}

// One entry per sample: a press and a release between two samples are still seen, one sample each.
void refresh_device_states()
{
    int start = sdl_input.mouse_ring_buffer_start.load(std::memory_order_relaxed);
    // With an empty ring the last state stays in force, which keeps a held button down from sample
    // to sample.
    if (start == sdl_input.mouse_ring_buffer_end.load(std::memory_order_acquire)) return;
    sdl_input.locked_mouse_state.store(sdl_input.mouse_ring_buffer[start].load(std::memory_order_relaxed),
        std::memory_order_relaxed);
    // The slot is given up only after its entry has been copied out.
    sdl_input.mouse_ring_buffer_start.store((start + 1) % MOUSE_RING_BUFFER_SIZE, std::memory_order_release);
}

boolean test_control_definition(const control_definition *control)
{
    // The device decides how the code is read: as a mouse button code or as a key code.
    switch (control->device) {
    case _input_device_mouse: return mouse_down(control->code);
    case _input_device_keyboard:
        // A code outside the keyboard's range, from a damaged record, never fires.
        return control->code >= 0 && control->code < NUMBER_OF_KEYBOARD_DEVICE_CODES && key_down(control->code);
    default: return false;
    }
}

boolean key_down(int16_t key)
{
    // Makes NONE and other codes outside the table answer false instead of reading past the array.
    if (key < 0 || key >= NUMBER_OF_KEYBOARD_DEVICE_CODES) return false;
    return sdl_input.keyboard_state[key].load(std::memory_order_relaxed);
}

boolean mouse_down(int16_t code)
{
    int state = sdl_input.locked_mouse_state.load(std::memory_order_relaxed);
    switch (code) {
    case _mouse_button_left: return state == SDL_BUTTON_LEFT;
    case _mouse_button_right: return state == SDL_BUTTON_RIGHT;
    case _mouse_button_middle: return state == SDL_BUTTON_MIDDLE;
    default: return false;
    }
}

bool get_mouse_position(int16_t *x, int16_t *y)
{
    *x = sdl_input.mouse_location_x.load(std::memory_order_relaxed);
    *y = sdl_input.mouse_location_y.load(std::memory_order_relaxed);
    // There is no failing case: before any pointer event the position is simply 0, 0.
    return true;
}

void set_mouse_position(int16_t x, int16_t y)
{
    // Changes only the stored position. The cursor on the screen does not move, and the next
    // motion event overwrites this value.
    store_pointer(x, y);
}

void get_mouse_wheel_delta_for_axis(int16_t axis, int16_t *delta)
{
    // A query for another axis returns 0 and leaves the collected notches for the vertical one.
    if (axis != _mouse_wheel_axis_y) {
        *delta = 0;
        return;
    }
    *delta = int16_t(-sdl_input.mouse_wheel_value.exchange(0, std::memory_order_relaxed));
}

// Finished: this platform has no smooth scrolling, so both deltas are left as they are.
void get_smooth_scroll_deltas(float *, float *)
{
}

void set_sdl_grab_mode(boolean mode)
{
    SDL_WM_GrabInput(mode ? SDL_GRAB_ON : SDL_GRAB_OFF);
}

boolean get_sdl_grab_mode()
{
    return sdl_input.grab_mode;
}

void toggle_sdl_grab_mode()
{
    sdl_input.grab_mode = !sdl_input.grab_mode;
    // The new choice is recorded first and then applied, so get_sdl_grab_mode reports what was
    // last toggled.
    set_sdl_grab_mode(sdl_input.grab_mode);
}

} // namespace vesk
