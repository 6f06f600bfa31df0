// missing_plugins_list_control.h: the missing plugins list item: a row per plugin a game or film needs and this
// machine lacks, with a link button that asks the lookup service where to get it.
#pragma once

#include <cstdint>

#include "foundation/plugins.h"

namespace vesk {

struct dialog_data;

inline constexpr tag MISSING_PLUGIN_ICON_COLLECTION_TAG = make_tag("!sba"); // the status bar's art
inline constexpr int16_t MISSING_PLUGIN_ICON_BITMAP_INDEX = 12;
inline constexpr int16_t MISSING_PLUGIN_LINK_BUTTON_UP_BITMAP = 56;
inline constexpr int16_t MISSING_PLUGIN_LINK_BUTTON_DOWN_BITMAP = 58;
// The longest download address the lookup service may answer.
inline constexpr int32_t MAXIMUM_PLUGIN_ADDRESS_LENGTH = 255;

struct missing_plugins_list_row_data {
    missing_plugin_info plugin;
    boolean is_pressed;
    boolean not_found; // the service did not know it: the button is gone for good
};

intptr_t missing_plugins_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void add_missing_plugin_to_list(dialog_data *dialog, int16_t item_id, const missing_plugin_info *plugin);
void clear_missing_plugins_list(dialog_data *dialog, int16_t item_id);

// Whether an address from the lookup service may be handed to the browser: http or https, no control characters.
bool plugin_address_can_be_opened(const char *address);

} // namespace vesk
