// keybindings.cpp: the controls dialog and the key binding overlay.

#include "shell/keybindings.h"

#include "render/render_rasterize.h"

namespace vesk {

// Least version: no key bindings are read yet, so there is nothing to set up.
void initialize_keybindings()
{
    register_postrasterization_effect(-500, rasterize_keybindings);
}

// Least version: there are no dialogs to show the bindings in yet, so the user can never have saved any.
bool modal_control_prefs_dialog()
{
    return false;
}

} // namespace vesk

namespace vesk {

// Least version: the key-binding overlay is not built yet, so a frame shows none.
void rasterize_keybindings(view_data *)
{
}

} // namespace vesk
