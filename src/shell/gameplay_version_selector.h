// gameplay_version_selector.h: the gameplay version selector of the game set-up dialogs: "Automatic" and the
// gameplay versions' rows, shown by an enumeration selector or a checkbox.
#pragma once

#include <cstdint>

#include "dialogs/double_arrow_control.h"
#include "foundation/cseries.h"
#include "game/vesk_versions.h"

namespace vesk {

// "Automatic" and then the rows' names, for the version selector.
extern enum_selector_data gameplay_version_plugin_enum_selector_data[NUMBER_OF_GAMEPLAY_VERSION_PLUGINS + 2];

// The selector is an enumeration selector ("numb") or a checkbox; NONE as its id means there is none.
int32_t get_gameplay_selector_value(dialog_data *dialog, int16_t selector_id);
void set_gameplay_selector_value(dialog_data *dialog, int16_t selector_id, int32_t value);
void get_gameplay_selector_settings(int32_t value, int32_t *version_to_set, int32_t *plugin_to_activate);

} // namespace vesk
