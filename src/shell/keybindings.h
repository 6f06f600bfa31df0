// keybindings.h: the controls dialog and the key binding overlay.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_keybindings();
// True when the user saved the bindings.
bool modal_control_prefs_dialog();

struct view_data;
void rasterize_keybindings(view_data *view);

} // namespace vesk
