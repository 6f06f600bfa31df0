// double_arrow_control.h: the double arrow item: a value stepper for numbers, times and enumerations.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag DOUBLE_ARROW_CONTROL_COOKIE = make_tag("zipp");

// A table's first entry holds the number of entries that follow in its value.
struct enum_selector_data {
    const char *text;
    int32_t value;
};

intptr_t double_arrow_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Shows the first entry holding the value; false, changing nothing, when no entry holds it.
boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value);
// The value of the entry the item shows, read from the table the caller set it with; NONE when it shows none.
int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table);

} // namespace vesk
