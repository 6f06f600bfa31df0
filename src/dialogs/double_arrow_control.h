// double_arrow_control.h: the double arrow item: a value stepper for numbers, times and enumerations.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr tag DOUBLE_ARROW_CONTROL_COOKIE = make_tag("zipp");
inline constexpr int32_t TICKS_BETWEEN_ADJUSTMENTS = 15;
inline constexpr int16_t ICON_SPACING = 20;
inline constexpr int16_t _dialog_elements_double_arrow_control = 15;
inline constexpr int32_t DOUBLE_ARROW_FORMAT_BUFFER_SIZE = 1024;

enum : int16_t {
    _state_idle,
    _state_increasing, // the pointer is on the upper arrow
    _state_decreasing,
    NUMBER_OF_STATES,
};

enum : int16_t {
    _clicked_arrow_up,
    _clicked_arrow_down,
};

// A table lists ranges in ascending order of upper bound.
struct double_arrow_delta {
    int32_t upper_bound;
    int32_t delta;
};

// A table's first entry holds the number of entries that follow in its value.
struct enum_selector_data {
    const char *text;
    int32_t value;
};

// Writes the text of a value into a buffer of DOUBLE_ARROW_FORMAT_BUFFER_SIZE characters.
using double_arrow_format_proc = void (*)(char *buffer, int32_t value);
using double_arrow_value_listener = void (*)(dialog_data *dialog, int16_t item_id);

struct double_arrow_control_data {
    int32_t cookie;
    int32_t local_time_at_last_adjustment; // 0 when no step is pending
    int16_t state;
    int32_t minimum;
    int32_t maximum; // never below the minimum
    int32_t value;   // within minimum..maximum
    boolean draw_text;
    int16_t last_click;
    int16_t collection_index;
    int16_t sequence_index;
    int16_t delta_count;              // 0 steps by 1
    const double_arrow_delta *deltas; // the caller's
    rectangle2d original_bounds;
    double_arrow_format_proc format;
    const enum_selector_data *enum_data; // the caller's, or null
    boolean cyclic;
    boolean inverted;
    double_arrow_value_listener value_listener;
};

intptr_t double_arrow_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void double_arrow_integer_format(char *buffer, int32_t value);
// Game ticks as minutes and seconds, clamped to 0..810000.
void double_arrow_time_format(char *buffer, int32_t value);

// -1 keeps the current bound or value.
void set_double_arrow_control_value(dialog_data *dialog, int16_t item_id, int32_t minimum, int32_t maximum,
    int32_t value);
int32_t get_double_arrow_control_value(dialog_data *dialog, int16_t item_id);
void set_double_arrow_control_delta(dialog_data *dialog, int16_t item_id, int16_t count,
    const double_arrow_delta *deltas);
void set_double_arrow_direction(dialog_data *dialog, int16_t item_id, boolean inverted);
void set_double_arrow_control_format_proc(dialog_data *dialog, int16_t item_id, double_arrow_format_proc format);
boolean get_double_arrow_control_draw_text(dialog_data *dialog, int16_t item_id);
void set_double_arrow_control_draw_text(dialog_data *dialog, int16_t item_id, boolean draw_text);
int16_t get_double_arrow_control_last_click(dialog_data *dialog, int16_t item_id);
void set_double_arrow_control_value_listener(dialog_data *dialog, int16_t item_id,
    double_arrow_value_listener listener);

// Shows the first entry holding the value, cyclic over the table's range; false, changing nothing, when no entry
// holds it or the table is empty.
boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value);
// The value of the entry at the item's position, read from the table the caller set it with; NONE when none.
int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table);

} // namespace vesk
