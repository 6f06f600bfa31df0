// sdl_input.h: the platform input layer over SDL: key and button state, pointer, wheel, key repeat and mouse grab.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/keyboard.h"

union SDL_Event;

namespace vesk {

struct control_definition;

enum : uint32_t {
    _key_does_not_repeat_flag = 1,
};

struct ascii_equivalent_data {
    int16_t ascii[4]; // plain, shift, option, shift and option; NONE for none
    uint32_t flags;
};

extern const ascii_equivalent_data ascii_equivalents[NUMBER_OF_KEYBOARD_DEVICE_CODES];

inline constexpr int MOUSE_RING_BUFFER_SIZE = 80;

// Main thread: every event the window pump takes.
void queue_input_event_if_necessary(const SDL_Event *event);
void initialize_input_device();
void release_input_devices();
// Timer thread: the oldest button entry becomes the state this sample sees.
void refresh_device_states();
boolean test_control_definition(const control_definition *control);

bool get_mouse_position(int16_t *x, int16_t *y);
void set_mouse_position(int16_t x, int16_t y);
void get_mouse_wheel_delta_for_axis(int16_t axis, int16_t *delta);
void get_smooth_scroll_deltas(float *x, float *y);

void set_sdl_grab_mode(boolean mode);
boolean get_sdl_grab_mode();
void toggle_sdl_grab_mode();

// The key code of an SDL symbol, or NONE.
int16_t sdl_key_to_keycode(int symbol);

} // namespace vesk
