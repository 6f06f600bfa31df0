// vesk_controls.cpp: the game's own dialog control kinds.

#include "interface/vesk_controls.h"

namespace vesk {

// Least version: the dialog framework is not built yet, so there are no control kinds to register.
void register_vesk_controls()
{
}

} // namespace vesk
