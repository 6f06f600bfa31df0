// mouse_cursor.h: the mouse cursor: its shapes and whether the system cursor is shown.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

// Per action: full screen hides the cursor a while after the last move or click.
void update_mouse_cursor_visibility(action_data *action);
// Read by the sampler on the timer thread too.
boolean mouse_cursor_visible();

} // namespace vesk
