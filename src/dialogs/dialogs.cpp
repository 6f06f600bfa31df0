// dialogs.cpp: the dialog framework: input and modal runs.

#include "dialogs/dialogs.h"

namespace vesk {

// Least version: false, leaving the focus where it is: no registered kind takes the focus yet, so the walk over
// the items would find none.
boolean handle_tab(dialog_data *, boolean)
{
    return false;
}

// Least version: null, since no dialog is run modally yet.
dialog_data *get_the_modal_dialog()
{
    return nullptr;
}

// Least version: no dialog is offered input yet, so none can use an action.
bool dialogs_handled_action(action_data *)
{
    return false;
}

} // namespace vesk
