// dialogs.h: the dialog framework.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

inline constexpr tag DIALOG_CHECKBOX_BUTTON_TAG = make_tag("chek");
inline constexpr tag DIALOG_DOUBLE_ARROW_TAG = make_tag("numb");

// A table's first entry holds the number of entries that follow in its value.
struct enum_selector_data {
    const char *text;
    int32_t value;
};

// Least version: an item keeps the values its kind's own record will hold (a checkbox's state, an enumeration
// selector's table and position) until the control kinds are built.
struct control_data {
    int16_t item_id;
    control_data *next;
    ::vesk::tag tag; // the kind
    boolean checked;
    const enum_selector_data *enum_data;
    int32_t enum_position; // 0-based among the table's entries
};

// Least version: only the item list.
struct dialog_data {
    control_data *first_control;
};

void close_all_dialogs();

// The first item with this id in list order, or null.
control_data *find_control(dialog_data *dialog, int16_t item_id);

boolean get_checkbox_state(dialog_data *dialog, int16_t item_id);
void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state);
// False, changing nothing, when no entry holds the value.
boolean set_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table, int32_t value);
int32_t get_enum_selector_value(dialog_data *dialog, int16_t item_id, const enum_selector_data *table);

// Offers an action to the dialogs from the top down; true when one used it.
bool dialogs_handled_action(action_data *action);
void idle_dialogs();
bool dialogs_are_dirty();
void render_dialogs();

} // namespace vesk
