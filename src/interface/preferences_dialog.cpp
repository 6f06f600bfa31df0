// preferences_dialog.cpp: the preferences dialog '!prf': one modal run that hands every verb to the panels in order.

#include "interface/preferences_dialog.h"

#include "interface/game_hints.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/slider_control.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/game_preferences.h"
#include "foundation/plugins.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/trace.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"
#include "interface/plugin_components.h"
#include "net/plugin_lookup.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"

namespace vesk {

namespace {

// Runs the preferences dialog and moves settings between its items and the stored preferences.
// handle_preferences_dialog builds the dialog, sends the setup verb to the panels, passes them
// each item hit, and ends with a single commit or discard. All panels get every verb and pick out
// their own items by number. Checkboxes are read into the preferences at commit, while the volume
// and the interface plugin change at once; preferences_globals_ holds their values from setup so
// that a discard can put them back.
enum : int16_t {
    iPREFERENCES_OK = 1,
    iPREFERENCES_CANCEL = 2,
    iINTERFACE_PLUGIN = 3,
    iGORE_FILTER_BUTTON = 5,
    iVOLUME = 7,
    iAMBIENT_SOUNDS = 8,
    iSUBTITLES = 9,
    i3D_AUDIO = 10,
    iMENU_MUSIC = 11,
    iSTATUS_BAR = 27,
    iCONTROL_BAR = 28,
    iTRANSPARENCY = 29,
    iMULTICORE = 30,
    iNO_PERSISTENT_FORMATIONS = 32,
    iKRV_FACING_ARROWS = 33,
    iKRV_SELECTION_BOXES = 34,
    iPERSISTENT_READY = 35,
    iAUTOSAVE_FILMS = 36,
    iSOUND_OUTPUT = 37,
    iHELP = 40,
    iMOTION_INTERPOLATION = 41,
};
enum : int16_t { _no_blood_lock, _no_blood_unlock };
constexpr uint32_t PREFERENCES_DIALOG_FLAGS = 24;
constexpr int16_t HELP_BUTTON_SEQUENCE = 21;
constexpr int16_t SOUND_OUTPUT_BUTTON_SEQUENCE = 19;
constexpr const char *HELP_DOCUMENT_NAME = "Vesk II Help.pdf";

// What the panels keep between set-up and commit or discard, and the test seams.
struct preferences_dialog_globals {
    // Put back into the sound preferences on discard, because dragging the slider writes the live
    // record.
    short_fixed master_volume_at_setup;
    // As long as chosen_plugin in the component table, so a name copied there and back is never
    // cut.
    char interface_plugin_at_setup[32];
    // Null runs the real lock and unlock dialogs.
    boolean (*lock_dialog)(boolean unlocking);
    void (*plugin_chooser)(int16_t component);
};
preferences_dialog_globals preferences_globals_ = {};

const preferences_sound_calls real_sound_calls = {start_main_menu_music, stop_main_menu_music, update_sound_volume,
    reboot_sound_manager};
// A copy rather than a pointer, so a test's own table need not outlive the call that installs it.
preferences_sound_calls preferences_sound = real_sound_calls;

// The name serves only the trace text in send_to_panels.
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

// The handlers' results are ignored, so no panel can stop a verb from reaching the next one. The
// interface panel is last, so on commit its reload of the tag files starts after the other four
// have dealt with the verb.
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
    // A count of NONE is answered without a lookup; the caller then leaves the background unset.
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

} // namespace

namespace {

/* ---------- game panel */

struct game_checkbox_row {
    // One row ties a checkbox to its preference bit. Setup and commit both walk the table, so a
    // new row is shown and stored without further code. The row for iMULTICORE is needed although
    // handle_preferences_dialog hides that item: setup fills the box from the flag, and commit
    // writes the same value back.
    int16_t item;
    uint32_t flag;
};
const game_checkbox_row game_checkboxes[] = {
    {iSUBTITLES, _game_pref_show_subtitles_flag},
    {iSTATUS_BAR, _game_pref_status_bar_visible_flag},
    {iCONTROL_BAR, _game_pref_control_bar_visible_flag},
    {iTRANSPARENCY, _game_pref_use_transparency_flag},
    {iMULTICORE, _game_pref_multicore_flag},
    {iNO_PERSISTENT_FORMATIONS, _game_pref_no_persistent_formations_flag},
    {iKRV_FACING_ARROWS, _game_pref_krv_facing_arrows_flag},
    {iKRV_SELECTION_BOXES, _game_pref_krv_selection_boxes_flag},
    {iPERSISTENT_READY, _game_pref_use_persistent_ready_flag},
    {iAUTOSAVE_FILMS, _game_pref_autosave_films_flag},
    {iMOTION_INTERPOLATION, _game_pref_motion_interpolation_flag},
};

boolean no_blood_lock_dialog_succeeded(boolean unlocking)
{
    return unlocking ? unlock_no_blood_dialog() : lock_no_blood_dialog();
}

boolean lock_dialog_answer(boolean unlocking)
{
    return preferences_globals_.lock_dialog ? preferences_globals_.lock_dialog(unlocking)
                                            : no_blood_lock_dialog_succeeded(unlocking);
}

// The chooser a test gives, else the component chooser itself.
void choose_plugin_component(int16_t component)
{
    if (preferences_globals_.plugin_chooser) {
        preferences_globals_.plugin_chooser(component);
    } else {
        select_plugin_component(component);
    }
}

// The label names what a press will do, not the present state: with the censored flag set it shows
// the unlock string. Without the string list the button keeps the name it already has.
void label_gore_filter_button(dialog_data *dialog)
{
    int16_t list = NONE;
    if (tag_file_exists(STRING_LIST_DEFINITION_GROUP_TAG, NO_BLOOD_STRING_LIST_TAG))
        list = string_list_tag_to_string_index(NO_BLOOD_STRING_LIST_TAG);
    if (list == NONE) return;
    boolean censored = (game_preferences.flags & _game_pref_censored_flag) != 0;
    set_button_control_name(dialog, iGORE_FILTER_BUTTON,
        get_string_from_list(list, censored ? _no_blood_unlock : _no_blood_lock));
}

bool help_document_exists()
{
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_set_name(&file, HELP_DOCUMENT_NAME);
    return file_exists(&file);
}

// Turning the filter on needs the lock dialog to succeed. Turning it off needs the unlock dialog
// to succeed, unless no password is set, when the flag is cleared without asking. A refused dialog
// leaves the flag alone. The flag is not in game_checkboxes, so the commit loop does not overwrite
// what is set here.
void toggle_gore_filter(dialog_data *dialog)
{
    boolean censored = (game_preferences.flags & _game_pref_censored_flag) != 0;
    if (censored && !no_blood_password_is_set()) {
        game_preferences.flags &= ~uint32_t(_game_pref_censored_flag);
    } else if (censored) {
        if (lock_dialog_answer(true)) game_preferences.flags &= ~uint32_t(_game_pref_censored_flag);
    } else if (lock_dialog_answer(false)) {
        game_preferences.flags |= _game_pref_censored_flag;
    }
    set_dialog_dirty(dialog);
    label_gore_filter_button(dialog);
}

/* ---------- sound panel */

struct sound_provider_row {
    const char *name;
    int16_t provider_id;
};
// The row number is also the state number of the iSOUND_OUTPUT button, so the order here,
// provider_row and the state count of 2 given at setup have to agree.
const sound_provider_row sound_provider_info[] = {{"OpenAL", _sound_provider_openal}, {"None", _sound_provider_none}};

// Any id other than _sound_provider_none gives row 0. A stored id that is in neither row therefore
// shows as OpenAL, and a commit then sees a different id and switches to OpenAL.
int16_t provider_row(int16_t provider_id)
{
    return provider_id == _sound_provider_none ? int16_t(1) : int16_t(0);
}

void label_sound_output_button(dialog_data *dialog)
{
    int state = get_button_control_state(dialog, iSOUND_OUTPUT);
    // The state indexes a table of two rows, so a value outside it falls back to the first.
    if (state < 0 || state > 1) state = 0;
    set_button_control_name(dialog, iSOUND_OUTPUT, sound_provider_info[state].name);
}

void start_or_stop_menu_music(boolean play)
{
    if (play) {
        preferences_sound.start_main_menu_music();
    } else {
        preferences_sound.stop_main_menu_music();
    }
}

} // namespace

// Setup copies the flags into the boxes and commit copies them back. Between the two, only the
// gore filter and help buttons act on a hit. A verb not listed halts the program, so a new verb
// needs a case here even if it does nothing.
boolean game_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter)
{
    switch (verb) {
    case _setup_verb: {
        label_gore_filter_button(dialog);
        int16_t art = dialog_elements_collection_for_controls();
        if (art != NONE) {
            // A sequence exists only when the count is greater than its index. A collection of 21
            // sequences ends at index 20, so the button takes 20; with 22 or more it takes 21.
            set_button_control_shape(dialog, iHELP, art,
                get_collection_sequence_count(art) > HELP_BUTTON_SEQUENCE ? HELP_BUTTON_SEQUENCE
                                                                          : HELP_BUTTON_SEQUENCE - 1);
        }
        for (const game_checkbox_row &row : game_checkboxes)
            set_checkbox_state(dialog, row.item, (game_preferences.flags & row.flag) != 0);
        // The button is hidden when the document is not beside the program, so that it cannot be
        // pressed for nothing.
        bitmap_set_item_visible(dialog, iHELP, help_document_exists());
        break;
    }
    case _handle_itemhit_verb:
        if (parameter == iGORE_FILTER_BUTTON) toggle_gore_filter(dialog);
        if (parameter == iHELP) {
            char path[MAXIMUM_FILENAME_LENGTH + 1];
            if (file_location_get_full_path(_file_reference_application_relative, HELP_DOCUMENT_NAME, path))
                go_to_url(path);
        }
        break;
    case _commit_verb:
        // Only bits named in the table are set or cleared; the other game preference flags keep
        // their values.
        for (const game_checkbox_row &row : game_checkboxes) {
            if (get_checkbox_state(dialog, row.item)) {
                game_preferences.flags |= row.flag;
            } else {
                game_preferences.flags &= ~row.flag;
            }
        }
        write_game_preferences();
        break;
    case _teardown_verb:
    case _discard_verb: break;
    default: halt(); break;
    }
    return true;
}

// Works directly on the record from get_sound_preferences. Volume and menu music follow the player
// at once so that the change can be heard, while the flags and the sound provider wait for the
// commit. The stored flags thus still tell a discard whether music was wanted.
boolean sound_preferences_panel_handler(dialog_data *dialog, int16_t verb, int16_t parameter)
{
    sound_preferences *preferences = get_sound_preferences();
    // Without a sound record, setup shows a volume of 0 and disables four items. Every other verb
    // returns here, before the code below would read through the null pointer.
    if (!preferences) {
        if (verb == _setup_verb) {
            set_slider_extrema(dialog, iVOLUME, 0, MAXIMUM_SOUND_VOLUME);
            set_slider_value(dialog, iVOLUME, 0);
            for (int16_t item : {iVOLUME, i3D_AUDIO, iAMBIENT_SOUNDS, iMENU_MUSIC})
                bitmap_set_item_enabled(dialog, item, false);
        }
        return true;
    }
    switch (verb) {
    case _setup_verb: {
        set_slider_extrema(dialog, iVOLUME, 0, MAXIMUM_SOUND_VOLUME);
        set_slider_default_value(dialog, iVOLUME, MAXIMUM_SOUND_VOLUME);
        set_slider_value(dialog, iVOLUME, preferences->master_volume);
        bitmap_set_item_visible(dialog, i3D_AUDIO, false);
        set_checkbox_state(dialog, iAMBIENT_SOUNDS, (preferences->flags & _sound_preferences_ambient_flag) != 0);
        // The box means play while the flag means do not play, so the value is turned round here
        // and again at commit.
        set_checkbox_state(dialog, iMENU_MUSIC, !(preferences->flags & _sound_preferences_disable_menu_music_flag));
        int16_t art = dialog_elements_collection_for_controls();
        if (art != NONE) set_button_control_shape(dialog, iSOUND_OUTPUT, art, SOUND_OUTPUT_BUTTON_SEQUENCE);
        set_button_control_number_of_states(dialog, iSOUND_OUTPUT, 2);
        set_button_control_state(dialog, iSOUND_OUTPUT, provider_row(preferences->provider_id));
        label_sound_output_button(dialog);
        // Taken at setup, before any hit can move the volume.
        preferences_globals_.master_volume_at_setup = preferences->master_volume;
        break;
    }
    case _handle_itemhit_verb:
        if (parameter == iMENU_MUSIC) start_or_stop_menu_music(get_checkbox_state(dialog, iMENU_MUSIC));
        if (parameter == iSOUND_OUTPUT) label_sound_output_button(dialog);
        if (parameter == iVOLUME) {
            // Written straight into the record and applied, so the slider is heard as it moves.
            preferences->master_volume = short_fixed(get_slider_value(dialog, iVOLUME));
            preferences_sound.update_sound_volume();
        }
        break;
    case _commit_verb: {
        // The three bits are cleared first and then set from their boxes, so an unticked box
        // removes its bit and all other bits survive. With ambient ticked and menu music unticked,
        // both the ambient and the disable bits end up set.
        uint16_t flags = preferences->flags
            & ~uint16_t(_sound_preferences_3D_positional_audio_flag | _sound_preferences_ambient_flag
                | _sound_preferences_disable_menu_music_flag);
        if (get_checkbox_state(dialog, i3D_AUDIO)) flags |= _sound_preferences_3D_positional_audio_flag;
        if (get_checkbox_state(dialog, iAMBIENT_SOUNDS)) flags |= _sound_preferences_ambient_flag;
        if (!get_checkbox_state(dialog, iMENU_MUSIC)) flags |= _sound_preferences_disable_menu_music_flag;
        preferences->flags = flags;
        int state = get_button_control_state(dialog, iSOUND_OUTPUT);
        int16_t provider_id = sound_provider_info[state == 1 ? 1 : 0].provider_id;
        // Only a real change of provider reboots the sound manager; otherwise the music and the
        // record stay as they are.
        if (provider_id != preferences->provider_id) {
            preferences->provider_id = provider_id;
            // Has to come before the reboot, which would otherwise read back the old provider.
            write_sound_preferences();
            // The reboot reads the record again into a new block: the one in hand is gone after it.
            const bool music = !(preferences->flags & _sound_preferences_disable_menu_music_flag);
            preferences_sound.reboot_sound_manager();
            // Uses the copy taken before the reboot, as preferences must not be read any more.
            if (music) preferences_sound.start_main_menu_music();
        }
        break;
    }
    case _discard_verb:
        preferences->master_volume = preferences_globals_.master_volume_at_setup;
        preferences_sound.update_sound_volume();
        // A hit on the music box may have started or stopped the music, so it is set again from
        // the flag, which hits do not change.
        start_or_stop_menu_music(!(preferences->flags & _sound_preferences_disable_menu_music_flag));
        break;
    case _teardown_verb: break;
    default: halt(); break;
    }
    return true;
}

// chosen points into the component table itself, so a pick in the chooser shows here at once. The
// file is not touched until commit, which makes copying the old name back enough for a discard.
boolean interface_preferences_panel_handler(dialog_data *, int16_t verb, int16_t parameter)
{
    char *chosen = plugin_components[_interface_plugin_component].chosen_plugin;
    const size_t size = sizeof(plugin_components[_interface_plugin_component].chosen_plugin);
    switch (verb) {
    case _setup_verb:
        strlcpy(preferences_globals_.interface_plugin_at_setup, chosen,
            sizeof(preferences_globals_.interface_plugin_at_setup));
        break;
    case _handle_itemhit_verb:
        if (parameter == iINTERFACE_PLUGIN) choose_plugin_component(_interface_plugin_component);
        break;
    case _commit_verb:
        // The name is compared with the one from setup, so choosing another plugin and then the
        // first one again causes no reload.
        if (strcmp(chosen, preferences_globals_.interface_plugin_at_setup) != 0) {
            log_message(__FILE__, __LINE__, "Switching to %s...", chosen[0] ? chosen : "Default Interface");
            // The steps run in order: the choice is saved, the plugin indices are updated from it,
            // and only then are the tag files opened again. The main menu is closed before the
            // game is set up anew, and the state change then asks for the menu again.
            save_plugin_component_prefs(_interface_plugin_component);
            update_component_plugin_indices();
            tag_files_open(_local_folder_enabled, nullptr, 0, NONE, 0);
            close_main_menu_dialog();
            initialize_vesk_for_new_map(nullptr, false);
            set_game_state(_game_state_displaying_main_menu);
            log_message(__FILE__, __LINE__, "Interface switch complete.");
        }
        break;
    case _discard_verb: strlcpy(chosen, preferences_globals_.interface_plugin_at_setup, size); break;
    case _teardown_verb: break;
    default: halt(); break;
    }
    return true;
}

// The panels get setup once, then any number of hits, then commit or discard; the teardown verb is
// not sent from here. Returning early, for want of a layout or a dialog, sends no verb at all, so
// the preferences stay untouched.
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

    // Setup fills the items and takes the snapshots, so it has to run before the first hit.
    send_to_panels(dialog, _setup_verb, NONE);
    int16_t hit = NONE;
    do {
        // The volume keys work while the dialog is up: the slider follows them.
        const sound_preferences *sound = get_sound_preferences();
        // Noted before the step so that a change during it can be seen. If the volume goes from
        // 100 to 120 meanwhile, the slider is set to 120. When the slider made the change itself,
        // it just gets its own value again.
        const short_fixed volume = sound ? sound->master_volume : short_fixed(0);
        hit = preferences_modal_step ? preferences_modal_step(dialog) : modal_dialog(dialog);
        // OK and Cancel are left out, since they reach the panels as commit and discard after the
        // loop.
        if (hit != NONE && hit != iPREFERENCES_OK && hit != iPREFERENCES_CANCEL)
            send_to_panels(dialog, _handle_itemhit_verb, hit);
        if (sound && sound->master_volume != volume) set_slider_value(dialog, iVOLUME, sound->master_volume);
    } while (hit != iPREFERENCES_OK && hit != iPREFERENCES_CANCEL);
    send_to_panels(dialog, hit == iPREFERENCES_OK ? _commit_verb : _discard_verb, NONE);
    // Disposed of last, because the commit still reads the items.
    dispose_dialog(dialog);
}

void set_preferences_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    preferences_modal_step = step;
}

// The four calls are swapped together, so a test has to fill in each one that its run can reach.
void set_preferences_sound_calls_for_tests(const preferences_sound_calls *calls)
{
    preferences_sound = calls ? *calls : real_sound_calls;
}

void set_preferences_lock_dialog_for_tests(boolean (*lock_dialog)(boolean unlocking))
{
    preferences_globals_.lock_dialog = lock_dialog;
}

void set_preferences_plugin_chooser_for_tests(void (*chooser)(int16_t component))
{
    preferences_globals_.plugin_chooser = chooser;
}

} // namespace vesk
