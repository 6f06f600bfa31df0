// postgame_report_control.cpp: the post-game report item.

#include "dialogs/postgame_report_control.h"

#include "dialogs/bitmap_controls.h"

namespace vesk {

// Least version: the kind is not built yet, so its items answer as the default handler does (their text kept, a
// press tracked by the pointer, nothing drawn).
intptr_t postgame_report_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return default_control_handler(verb, dialog, item_id, parameters);
}

} // namespace vesk
