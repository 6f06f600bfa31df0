// choose_plugins.h: the plugins dialog, which edits the map-less plugins a game will load.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag CHOOSE_PLUGINS_DIALOG = make_tag("chpl");
inline constexpr tag CHOOSE_PLUGINS_DIALOG_BACKGROUND = make_tag("insp");
inline constexpr tag PLUGIN_BANNER_COLLECTION_TAG = make_tag("##p#");
inline constexpr uint32_t CHOOSE_PLUGINS_DIALOG_FLAGS = 16; // centred
// The buttons' art in the dialog elements collection.
inline constexpr int16_t CHOOSE_PLUGINS_TO_ACTIVE_SEQUENCE = 17;
inline constexpr int16_t CHOOSE_PLUGINS_TO_INACTIVE_SEQUENCE = 18;
inline constexpr int32_t PLUGIN_URL_NOTE_LENGTH = 255;

enum : int16_t {
    iOK_BUTTON = 1,
    iCANCEL_BUTTON = 2,
    iINACTIVE_PLUGIN_LIST_CONTROL = 4,
    iACTIVE_PLUGIN_LIST_CONTROL = 5,
    iPLUGIN_GRAPHIC = 7,
    iINACTIVE_TO_ACTIVE_BUTTON = 8,
    iACTIVE_TO_INACTIVE_BUTTON = 9,
    iLOAD_INSTRUCTIONS = 10,
    iFILTER_TEXT = 11, // made when the dialog opens
    iFILTER_BOX = 12,  // made when the dialog opens
};

// Runs the dialog modally over encoded_plugins (MAXIMUM_ENCODED_PLUGIN_BUFFER_SIZE bytes), which is rewritten with
// the active list only on OK; called_from (_called_from_...) says what idle_modal_dialog keeps running between steps.
void do_choose_plugins_dialog(byte *encoded_plugins, short called_from);

// Tests answer the dialog through this step; null gives back modal_dialog.
void set_choose_plugins_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
