// static_text_control.cpp: the static text item.

#include "dialogs/static_text_control.h"

#include "dialogs/bitmap_controls.h"

namespace vesk {

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t static_text_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

} // namespace vesk
