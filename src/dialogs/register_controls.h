// register_controls.h: the generic item kinds, registered first thing in the game's own registration.
#pragma once

#include "dialogs/bitmap_controls.h"
#include "foundation/cseries.h"

namespace vesk {

struct simple_control_list {
    file_tag tag;
    control_def_proc handler;
};

inline constexpr int NUMBER_OF_SIMPLE_CONTROLS = 16;
extern const simple_control_list simple_controls[NUMBER_OF_SIMPLE_CONTROLS];

// The generic kinds in table order; FALSE at the first that cannot be registered.
boolean register_dialog_controls();

} // namespace vesk
