// keybindings.cpp: the key binding overlay.

#include "shell/keybindings.h"

namespace vesk {

// Least version: no key bindings are read yet, so there is nothing to set up.
void initialize_keybindings()
{
}

} // namespace vesk
