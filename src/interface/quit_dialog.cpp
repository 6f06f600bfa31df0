// quit_dialog.cpp: the in-game quit dialog.

#include "interface/quit_dialog.h"

namespace vesk {

// Least version: the quit dialog is not built yet, so it never opens and there is nothing to close.
void open_quit_dialog()
{
}

void close_quit_dialog()
{
}

void dispose_quit_dialog()
{
}

boolean quit_dialog_is_open()
{
    return false;
}

dialog_data *get_quit_dialog()
{
    return nullptr;
}

} // namespace vesk
