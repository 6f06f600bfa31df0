// preferences_dialog.h: the preferences dialog '!prf', made of panels that each answer the same verbs for their items.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr tag PREFERENCES_DIALOG_TAG = make_tag("!prf");
inline constexpr tag NO_BLOOD_STRING_LIST_TAG = make_tag("innb");

// (dialog, verb, parameter): the verbs are game/upcalls.h's, setup to discard.
using preferences_panel_handler = boolean (*)(dialog_data *dialog, int16_t verb, int16_t parameter);

// Runs the dialog modally; the argument is not used.
void handle_preferences_dialog(boolean game_running);
boolean game_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);
boolean sound_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);
boolean interface_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter);

// The sound calls the panels make, so that a test can hear them.
struct preferences_sound_calls {
    void (*start_main_menu_music)();
    void (*stop_main_menu_music)();
    void (*update_sound_volume)();
    void (*reboot_sound_manager)();
};

// Test seams (null puts the game's own back): the sound calls, the gore filter's lock dialog (its answer) and the
// plugin chooser.
void set_preferences_sound_calls_for_tests(const preferences_sound_calls *calls);
void set_preferences_lock_dialog_for_tests(boolean (*lock_dialog)(boolean unlocking));
void set_preferences_plugin_chooser_for_tests(void (*chooser)(int16_t component));

// Test seam: replaces the modal run's step, so that a test can play the hits (null puts modal_dialog back).
void set_preferences_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
