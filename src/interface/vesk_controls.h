// vesk_controls.h: the game's own dialog item kinds.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "foundation/cseries.h"

namespace vesk {

// At start-up, before any dialog is made: the generic kinds, then the game's 22 in their order; true only when
// every registration was taken.
boolean register_vesk_controls();

// The same through another registrar for the game's kinds (the generic ones always go to the registry).
using control_registrar = boolean (*)(file_tag kind, control_def_proc handler);
boolean register_vesk_controls_with(control_registrar registrar);

} // namespace vesk
