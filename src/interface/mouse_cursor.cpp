// mouse_cursor.cpp: the mouse cursor: its shapes and whether the system cursor is shown.

#include "interface/mouse_cursor.h"

namespace vesk {

// Least version: start-up shows the system cursor and nothing hides it yet, so every action keeps it shown.
void update_mouse_cursor_visibility(action_data *)
{
}

// Least version: start-up shows the system cursor and nothing hides it yet.
boolean mouse_cursor_visible()
{
    return true;
}

} // namespace vesk
