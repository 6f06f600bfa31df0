// gameplay_version_selector.cpp: the gameplay version selector: its entries and reading and setting its value.

#include "shell/gameplay_version_selector.h"

#include <cstdint>

#include "dialogs/button_control.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "game/vesk_versions.h"

namespace vesk {

enum_selector_data gameplay_version_plugin_enum_selector_data[NUMBER_OF_GAMEPLAY_VERSION_PLUGINS + 2] = {
    {"", NUMBER_OF_GAMEPLAY_VERSION_PLUGINS + 1},
    {"Automatic", NONE},
};

// The rows' names are written in place by initialize_gameplay_versions, so each entry points at its row's name from
// the start; the table of rows is constant-initialised, so it is whole before this runs.
[[maybe_unused]] static const bool selector_entries_point_at_rows = [] {
    for (int row = 0; row < NUMBER_OF_GAMEPLAY_VERSION_PLUGINS; ++row) {
        const gameplay_version_plugin_info *info = &gamelpay_version_plugin_data[row];
        gameplay_version_plugin_enum_selector_data[row + 2] = {info->name, info->gameplay_version};
    }
    return true;
}();

static constexpr int32_t SELECTOR_UNCHECKED_VALUE = -GAMEPLAY_VERSION_MAX;

int32_t get_gameplay_selector_value(dialog_data *dialog, int16_t selector_id)
{
    if (selector_id == NONE) return NONE;
    const control_data *control = find_control(dialog, selector_id);
    if (!control) return NONE;
    if (control->tag == DIALOG_DOUBLE_ARROW_TAG) {
        return get_enum_selector_value(dialog, selector_id, gameplay_version_plugin_enum_selector_data);
    }
    return get_checkbox_state(dialog, selector_id) ? NONE : SELECTOR_UNCHECKED_VALUE;
}

void set_gameplay_selector_value(dialog_data *dialog, int16_t selector_id, int32_t value)
{
    if (selector_id == NONE) return;
    const control_data *control = find_control(dialog, selector_id);
    if (!control) return;
    if (control->tag == DIALOG_DOUBLE_ARROW_TAG) {
        const enum_selector_data *table = gameplay_version_plugin_enum_selector_data;
        // The smallest value has no magnitude of its width, and no entry either.
        int32_t magnitude = value == INT32_MIN ? NONE : value < 0 ? -value : value;
        if (!set_enum_selector_value(dialog, selector_id, table, magnitude)) {
            set_enum_selector_value(dialog, selector_id, table, NONE);
        }
    } else {
        set_checkbox_state(dialog, selector_id, value == NONE);
    }
}

void get_gameplay_selector_settings(int32_t value, int32_t *version_to_set, int32_t *plugin_to_activate)
{
    *version_to_set = GAMEPLAY_VERSION_MAX;
    *plugin_to_activate = NONE;
    if (value < NONE) *plugin_to_activate = -value;
    else if (value > 0) *version_to_set = value;
}

} // namespace vesk
