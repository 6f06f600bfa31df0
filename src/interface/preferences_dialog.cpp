// preferences_dialog.cpp: the preferences dialog '!prf': one modal run that hands every verb to the panels in order.

#include "interface/preferences_dialog.h"

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/trace.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"

namespace vesk {

namespace {

enum : int16_t {
    iPREFERENCES_OK = 1,
    iPREFERENCES_CANCEL = 2,
    iGORE_FILTER_BUTTON = 5,
    iMULTICORE = 30,
};
constexpr uint32_t PREFERENCES_DIALOG_FLAGS = 24;

struct panel_row {
    const char *name;
    preferences_panel_handler handler;
};

// The order is the one every verb is given in.
const panel_row preferences_panels[] = {
    {"game", game_preferences_panel_handler},
    {"sound", sound_preferences_panel_handler},
    {"screen", screen_preferences_panel_handler},
    {"controls", controls_preferences_panel_handler},
    {"interface", interface_preferences_panel_handler},
};

int16_t (*preferences_modal_step)(dialog_data *dialog) = nullptr;

void send_to_panels(dialog_data *dialog, int16_t verb, int16_t parameter)
{
    for (const panel_row &panel : preferences_panels) {
        char text[96];
        slprintf(text, sizeof(text), "%s panel verb %d parameter %d", panel.name, int(verb), int(parameter));
        trace_call(text);
        panel.handler(dialog, verb, parameter);
    }
}

int16_t dialog_collection(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

} // namespace

// Least version: the game settings are not edited here yet, so the panel leaves its items as the layout has them.
boolean game_preferences_panel_handler(dialog_data *, int16_t verb, int16_t)
{
    if (verb > _discard_verb) halt();
    return true;
}

// Least version: sound plays no output yet, so there is no volume or provider for the panel to show or store.
boolean sound_preferences_panel_handler(dialog_data *, int16_t verb, int16_t)
{
    if (verb > _discard_verb) halt();
    return true;
}

// Least version: only the built-in interface exists, so there is no plugin to choose between.
boolean interface_preferences_panel_handler(dialog_data *, int16_t verb, int16_t)
{
    if (verb > _discard_verb) halt();
    return true;
}

// Least version: of the five panels only the screen and controls ones edit anything yet, so the run hands each verb
// on in order and leaves out the volume the sound panel would keep in step with its slider.
void handle_preferences_dialog(boolean /*game_running*/)
{
    // A game folder without the layout shows no dialog rather than ending the program.
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(PREFERENCES_DIALOG_TAG, &bounds)) return;
    dialog_data *dialog = new_dialog(PREFERENCES_DIALOG_TAG, nullptr, nullptr, 0, PREFERENCES_DIALOG_FLAGS);
    if (!dialog) return;

    bitmap_set_item_visible(dialog, iMULTICORE, false);
    bitmap_set_item_visible(dialog, iGORE_FILTER_BUTTON, true);
    const int16_t background = dialog_collection(PREFERENCES_DIALOG_TAG);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_default_dialog_item(dialog, iPREFERENCES_OK);
    set_dialog_cancel_item(dialog, iPREFERENCES_CANCEL);

    send_to_panels(dialog, _setup_verb, NONE);
    int16_t hit = NONE;
    do {
        hit = preferences_modal_step ? preferences_modal_step(dialog) : modal_dialog(dialog);
        if (hit != NONE && hit != iPREFERENCES_OK && hit != iPREFERENCES_CANCEL)
            send_to_panels(dialog, _handle_itemhit_verb, hit);
    } while (hit != iPREFERENCES_OK && hit != iPREFERENCES_CANCEL);
    send_to_panels(dialog, hit == iPREFERENCES_OK ? _commit_verb : _discard_verb, NONE);
    dispose_dialog(dialog);
}

void set_preferences_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    preferences_modal_step = step;
}

} // namespace vesk
