// keybindings.cpp: the key binding overlay.

#include "shell/keybindings.h"

namespace vesk {

void initialize_keybindings()
{
}

} // namespace vesk
