// keybindings.cpp: the controls dialog and the key binding overlay.

#include "shell/keybindings.h"

namespace vesk {

// Least version: no key bindings are read yet, so there is nothing to set up.
void initialize_keybindings()
{
}

// Least version: there are no dialogs to show the bindings in yet, so the user can never have saved any.
bool modal_control_prefs_dialog()
{
    return false;
}

} // namespace vesk
