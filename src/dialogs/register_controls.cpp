// register_controls.cpp: the generic item kinds, registered first thing in the game's own registration.

#include "dialogs/register_controls.h"

#include "dialogs/bitmap_item_control.h"
#include "dialogs/button_control.h"
#include "dialogs/color_picker_control.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/popup_control.h"
#include "dialogs/slider_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tabbed_button_control.h"

namespace vesk {

// Binds the generic dialog item kinds to the procedures that run them. The table pairs an item tag
// with its handler, and register_dialog_controls hands the rows to register_control_handler from
// the top down, stopping at the first refusal. A new kind needs a row here and a matching
// NUMBER_OF_SIMPLE_CONTROLS: too many rows fail to compile, while too few leave a zeroed row that
// the loop would still try to register.
const simple_control_list simple_controls[NUMBER_OF_SIMPLE_CONTROLS] = {
    {DIALOG_BUTTON_TAG, button_control_def_proc},
    {DIALOG_STATIC_TEXT_ITEM_TAG, static_text_control_def_proc},
    {DIALOG_BITMAP_TAG, bitmap_control_def_proc},
    {DIALOG_RADIO_BUTTON_TAG, radio_button_control_def_proc},
    {DIALOG_CHECKBOX_BUTTON_TAG, checkbox_button_control_def_proc},
    {DIALOG_EDITTEXT_TAG, edittext_control_def_proc},
    {DIALOG_LIST_TAG, list_control_def_proc},
    {DIALOG_POPUP_TAG, popup_control_def_proc},
    {DIALOG_STRING_LIST_TAG, string_list_control_def_proc},
    {DIALOG_PASSWORD_EDITTEXT_TAG, password_control_def_proc},
    {DIALOG_COLOR_PICKER_TAG, color_picker_control_handler},
    {DIALOG_PROGRESS_BAR_CONTROL, progress_bar_control_def_proc},
    {DIALOG_SLIDER_CONTROL, slider_control_def_proc},
    {DIALOG_DOUBLE_ARROW_TAG, double_arrow_control_def_proc},
    {DIALOG_TABBED_BUTTON_TAG, tabbed_button_control_def_proc},
    {DIALOG_STATUS_BAR_CONTROL_TAG, status_bar_control_def_proc},
};

boolean register_dialog_controls()
{
    for (const simple_control_list &row : simple_controls) {
        // A refusal ends the walk at once: later rows are not tried, and rows already registered
        // are not taken back here.
        if (!register_control_handler(row.tag, row.handler)) return false;
    }
    return true;
}

} // namespace vesk
