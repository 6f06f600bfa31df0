// double_arrow_control.cpp: the double arrow item: a value stepper for numbers, times and enumerations.

#include "dialogs/double_arrow_control.h"

#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"

namespace vesk {

// Least version: the record holds the enumeration shown and its position, which is what the enumeration selectors
// read and set until the kind draws its arrows and steps.
struct double_arrow_control_data {
    int32_t cookie;
    int32_t value; // the 0-based position among the enumeration's entries
    const enum_selector_data *enum_data;
};

// Least version: the kind keeps its value; every other verb is the default handler's (nothing drawn or stepped).
intptr_t double_arrow_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        auto *arrows = static_cast<double_arrow_control_data *>(calloc(1, sizeof(double_arrow_control_data)));
        if (arrows) arrows->cookie = int32_t(DOUBLE_ARROW_CONTROL_COOKIE);
        return reinterpret_cast<intptr_t>(arrows);
    }
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// Other kinds' records are not read at all, since they may be shorter.
static double_arrow_control_data *get_double_arrow_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    auto *extra_data = control && control->tag == DIALOG_DOUBLE_ARROW_TAG
        ? static_cast<double_arrow_control_data *>(control->extra_data)
        : nullptr;
    if (!vesk_assert_true(extra_data)) return nullptr;
    if (!vassert_true(extra_data->cookie == int32_t(DOUBLE_ARROW_CONTROL_COOKIE), "item #%d isn't a double arrow",
            int(item_id))) {
        return nullptr;
    }
    return extra_data;
}

boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value)
{
    double_arrow_control_data *arrows = get_double_arrow_data(dialog, item_id);
    if (!arrows || !table) return false;
    for (int32_t entry = 1; entry <= table[0].value; ++entry) {
        if (table[entry].value != value) continue;
        bool changed = arrows->enum_data != table || arrows->value != entry - 1;
        arrows->enum_data = table;
        arrows->value = entry - 1;
        if (changed) set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    return false;
}

int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table)
{
    double_arrow_control_data *arrows = get_double_arrow_data(dialog, item_id);
    if (!arrows || !table || arrows->value < 0 || arrows->value >= table[0].value) return NONE;
    return table[arrows->value + 1].value;
}

} // namespace vesk
