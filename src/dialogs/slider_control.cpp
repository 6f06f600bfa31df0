// slider_control.cpp: the slider, progress bar and status bar items.

#include "dialogs/slider_control.h"

#include "dialogs/bitmap_controls.h"

namespace vesk {

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t slider_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t progress_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t status_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

} // namespace vesk
