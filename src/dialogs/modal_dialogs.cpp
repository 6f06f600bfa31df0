// modal_dialogs.cpp: modal runs: a dialog run inside the shell's frame until an item of it is hit or its time runs
// out, the game drawing, sounding and polling the network meanwhile.
//
// One run is meant at a time, yet a def proc or handler can start another from inside a run (a picker from a
// button). Each run keeps the state of the one it interrupts and gives it back on return, so the inner run answers
// its own item and the outer one goes on where it was.

#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"

namespace vesk {

struct modal_dialogs_globals_data {
    dialog_data *the_modal_dialog;
    int16_t modal_item_hit;
    int16_t modal_dialog_sleep_time; // frames left, NONE for never
    modal_loop_proc user_loop_update;
};

static modal_dialogs_globals_data modal_dialogs_globals = {nullptr, NONE, NONE, nullptr};

dialog_data *get_the_modal_dialog()
{
    return modal_dialogs_globals.the_modal_dialog;
}

void record_modal_item_hit(dialog_data *dialog, int16_t item_id)
{
    if (dialog && dialog == modal_dialogs_globals.the_modal_dialog) modal_dialogs_globals.modal_item_hit = item_id;
}

bool modal_dialog_loop_update(void *, action_data *action)
{
    modal_dialogs_globals_data *globals = &modal_dialogs_globals;
    dialog_data *dialog = globals->the_modal_dialog;
    if (!VESK_CHECK(_assertion_plain, dialog, "the_modal_dialog", nullptr)) return action == nullptr;
    if (action) {
        if (dialog->item_clicked != NONE) {
            // The action stays the shell's: only the press moves on.
            advance_dialog_press(dialog, action);
            return false;
        }
        if (!(dialog->private_flags & _dialog_is_visible_flag)) return false;
        return dialog_handled_action(dialog, action);
    }
    if (globals->modal_item_hit != NONE) return true;
    // A closed window ends the run as its cancel item, whatever the dialog's presses are doing: the state machine
    // takes the quit only once every run has given back the state it interrupted. A dialog without one is left to
    // run, since its caller may know no answer that ends it.
    if (dialog->cancel_item != NONE && vesk_quit_requested()) {
        globals->modal_item_hit = dialog->cancel_item;
        return true;
    }
    if (globals->modal_dialog_sleep_time == NONE) return false;
    globals->modal_dialog_sleep_time = int16_t(globals->modal_dialog_sleep_time - 1);
    return globals->modal_dialog_sleep_time < 0;
}

bool custom_modal_dialog_loop_update(void *user_data, action_data *action)
{
    modal_loop_proc user = modal_dialogs_globals.user_loop_update;
    if (user && user(user_data, action)) return true;
    return modal_dialog_loop_update(user_data, action);
}

int16_t custom_modal_dialog(dialog_data *dialog, void *user_data, modal_loop_proc callback)
{
    modal_dialogs_globals_data *globals = &modal_dialogs_globals;
    if (VESK_CHECK(_assertion_plain, dialog, "dialog", nullptr)) {
        VESK_CHECK(_assertion_plain, dialog->cookie == DIALOG_COOKIE, "dialog->cookie== DIALOG_COOKIE", nullptr);
    }
    VESK_CHECK(_assertion_plain, !globals->the_modal_dialog, "!the_modal_dialog", nullptr);

    modal_dialogs_globals_data interrupted = *globals;
    globals->the_modal_dialog = dialog;
    globals->modal_dialog_sleep_time = dialog ? dialog->sleep_time : int16_t(NONE);
    globals->modal_item_hit = NONE;
    globals->user_loop_update = callback;
    modal_loop(user_data, callback ? custom_modal_dialog_loop_update : modal_dialog_loop_update,
        _game_state_modal_dialog);
    int16_t result = globals->modal_item_hit;
    *globals = interrupted;
    return result;
}

int16_t modal_dialog(dialog_data *dialog)
{
    return custom_modal_dialog(dialog, nullptr, nullptr);
}

} // namespace vesk
