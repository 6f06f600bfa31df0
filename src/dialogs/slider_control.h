// slider_control.h: the slider, progress bar and status bar items: a quantity along a horizontal bar, set by a
// dragged thumb or shown as a fill (with a thin mark for the status bar).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr tag SLIDER_COOKIE = make_tag("slid");
inline constexpr int16_t THUMB_WIDTH = 16;
inline constexpr int16_t HALF_THUMB_WIDTH = 8;
inline constexpr int16_t _dialog_elements_sequence_slider_controls = 14;
inline constexpr short_fixed FULL_BAR_FRACTION = 256;

enum : int16_t { _slider_nothing = -1, _in_slider = 0 };
enum : int16_t { _enabled, _enabled_and_clicked, _disabled };

struct slider_control_data {
    uint32_t cookie;
    int32_t min_value;
    int32_t max_value;
    int32_t value;
    int32_t default_value;
    int16_t item_last_clicked;
};

struct progress_bar_control_data {
    short_fixed fraction; // 0..256
    rgb_color fill_color;
};

struct status_bar_control_data {
    short_fixed fraction;
    short_fixed average_point;
    rgb_color frame_color; // kept, not drawn
    rgb_color fill_color;
    rgb_color mark_color;
};

intptr_t slider_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t progress_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t status_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

int get_slider_value(dialog_data *dialog, int16_t item_id);
// Stored without clamping.
void set_slider_value(dialog_data *dialog, int16_t item_id, int value);
void get_slider_extrema(dialog_data *dialog, int16_t item_id, int *minimum, int *maximum);
// The default value is clamped into the range; the value is left as it is.
void set_slider_extrema(dialog_data *dialog, int16_t item_id, int minimum, int maximum);
void set_slider_default_value(dialog_data *dialog, int16_t item_id, int value);
// The left edge of the thumb for the slider's value, dialog-relative.
int16_t get_slider_thumb_left(dialog_data *dialog, int16_t item_id);

// Clamped to 0..256; marked dirty only when it changed.
void set_progress_bar_fraction(dialog_data *dialog, int16_t item_id, short_fixed fraction);
void set_status_bar_fraction(dialog_data *dialog, int16_t item_id, short_fixed fraction);
void set_status_bar_average_point(dialog_data *dialog, int16_t item_id, short_fixed fraction);

} // namespace vesk
