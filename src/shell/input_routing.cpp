// input_routing.cpp: who consumes each input action, the global keys, landscape filtering and screenshots.
//
// An action is offered in a fixed order and the first stage that consumes it ends its road: the screenshot keys,
// a running modal loop's callback, the global keys, the dialogs; only then, in a game, the tutorial watch, the
// overhead map, unit selection and the camera. The camera hears about every in-game action, with none at all when
// an earlier stage took it, so that its motion decelerates instead of freezing.

#include "shell/input_routing.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmaps.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/mouse_cursor.h"
#include "interface/overhead_map.h"
#include "interface/selection.h"
#include "map_actions/map_actions.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/main.h"
#include "shell/observer.h"
#include "shell/recording.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "units/players.h"
#include "world/detail_maps.h"

namespace vesk {

// Passes each input action through a chain of stages until one consumes it, and carries out the
// global keys, screenshots and filtering switches along the way. process_action is the entry: it
// runs the shell stages first and then, in a live game, the replaceable procedures in stages. The
// screenshot keys only leave a request in this variable; handle_screenshot makes, names and writes
// the picture. get_selection_input_settings stands apart and turns the key and mouse settings in
// use into flags for the selection code.
screenshot_type screenshot_requested;
boolean display_in_game_stats;
// Once an action with the chat bit has set display_chat, it stays set. Only while
// clear_display_chat is on does the next in-game action without that bit switch it off again.
boolean display_chat;
boolean clear_display_chat;
int debug_hud_mode;

namespace {

inline constexpr int16_t POPUP_VISIBLE_TIME = 15;
inline constexpr int16_t CONSOLE_INPUT_EDITING = 1;
inline constexpr int MEGA_SCREENSHOT_WIDTH = 8000;

// Remembers the time used in the last file name and how many more pictures shared it, so that
// pictures taken within the same time string get different names.
struct screenshot_naming_data {
    char last_time_string[32];
    int counter;
    screenshot_time_proc time_source;
};

screenshot_naming_data screenshot_naming = {{0}, 0, get_recording_time_string};

const action_stage_procedures own_stages = {dialogs_handled_action, action_for_overhead_map, update_selection,
    update_observer_physics_variables_for_action};
// The working copy that process_action calls through. own_stages stays unchanged so that
// set_action_stage_procedures can bring it back.
action_stage_procedures stages = own_stages;

bool has(const action_data *action, int16_t bit)
{
    return test_action_flag(action, bit);
}

const char *popup_string(tag list, int16_t index)
{
    return get_string_from_list(string_list_tag_to_string_index(list), index);
}

void toggle_debug_hud_mode()
{
    // Steps through 0 to DEBUG_HUD_MODE_COUNT - 1 and wraps to 0.
    debug_hud_mode = (debug_hud_mode + 1) % DEBUG_HUD_MODE_COUNT;
}

void toggle_game_preference(uint32_t flag)
{
    game_preferences.flags ^= flag;
}

void toggle_camera_tracking()
{
    int16_t flags = get_camera_control_flags();
    // Holds the new state, the opposite of the flag just read, so the camera flag and the popup
    // text below agree. String 0 is the popup's first text, 1 stands for on and 2 for off.
    bool now_on = !(flags & _camera_controlled_by_object_tracking_flag);
    VESK_TRACED(set_camera_control_flags(now_on ? int16_t(flags | _camera_controlled_by_object_tracking_flag)
                                                : int16_t(flags & ~_camera_controlled_by_object_tracking_flag)));
    toggle_game_preference(_game_pref_enabled_camera_tracking_by_default_flag);
    VESK_TRACED(set_console_popup(popup_string(INTERNAL_CAMERA_TRACKING_POPUP_STRING_LIST_TAG, 0),
        popup_string(INTERNAL_CAMERA_TRACKING_POPUP_STRING_LIST_TAG, now_on ? 1 : 2), POPUP_VISIBLE_TIME));
}

// A watcher of someone else's game: a film, or a network game in which the local player no longer plays.
bool watching_others()
{
    if (game_.type == _game_type_replay) return true;
    if (game_.type != _game_type_networked) return false;
    int16_t team = local_player_team_index();
    // NONE is tested first, so team_has_been_eliminated is never asked about a missing team.
    return team == NONE || team_has_been_eliminated(team);
}

// The global keys; true when the key consumed the action.
bool handle_global_key(action_data *action)
{
    // Most keys below act and still fall through to return false, so the dialogs and the game see
    // the same action. Only Escape when the pause button took it, Command+F11, Command+Tab and
    // Control+G end its road here.
    const int16_t state = game_.state;
    const bool running = state == _game_state_running;
    const bool command = has(action, _command_down_bit);
    const bool control = has(action, _control_down_bit);
    const bool shift = has(action, _shift_down_bit);
    const bool local_game = game_.type == _game_type_local;

    switch (action->key_code) {
    case _key_escape:
        if (running) {
            bool pressed = false;
            VESK_TRACED(pressed = push_pause_button());
            return pressed;
        }
        break;
    case _key_f1:
    case _key_f2:
        // Works in the main menu as well as in a running game, but not on the training map. F2
        // passes true and F1 false as the first argument.
        if ((state == _game_state_displaying_main_menu || running) && !(game_.flags & _game_is_disabled_flag)
            && get_new_game_data()->parameters.scenario_tag != TRAINING_MAP_TAG) {
            VESK_TRACED(adjust_game_speed(action->key_code == _key_f2, shift));
        }
        break;
    case _key_f5:
    case _key_f12:
        if (!running) break;
        // One effect per press, tested in the order control, shift, watcher. F12 with the option
        // key does not get this far, as shell_stages_consumed keeps it for screenshots.
        if (control) {
            VESK_TRACED(set_map_action_debug_status(2));
        } else if (shift) {
            VESK_TRACED(toggle_debug_hud_mode());
        } else if (watching_others()) {
            VESK_TRACED(toggle_camera_tracking());
        }
        break;
    case _key_f6:
        if (!running) break;
        if (shift) {
            VESK_TRACED(set_control_bar_visibility(!control_bar_visible(nullptr)));
        } else if (control) {
            VESK_TRACED(toggle_game_preference(_game_pref_use_transparency_flag));
            // Setting each bar to what it already is redraws it with the new transparency.
            VESK_TRACED(set_status_bar_visibility(status_bar_visible(nullptr)));
            VESK_TRACED(set_control_bar_visibility(control_bar_visible(nullptr)));
        } else {
            VESK_TRACED(set_status_bar_visibility(!status_bar_visible(nullptr)));
        }
        break;
    case _key_f7:
        if (running && shift) VESK_TRACED(display_in_game_stats = !display_in_game_stats);
        break;
    case _key_f8:
        // A replay always qualifies; a network game only if the local player has a team. There is
        // no test for a running state here.
        if (game_.type == _game_type_replay
            || (game_.type == _game_type_networked && local_player_team_index() != NONE)) {
            VESK_TRACED(toggle_overhead_map_drawing_state());
        }
        break;
    case _key_f11:
        // Tested before the running state, so switching to or from a window works in any state.
        // Without Command the key does the same as Page Up.
        if (command) {
            VESK_TRACED(toggle_windowed_mode());
            return true;
        }
        if (running) VESK_TRACED(adjust_landscape_filtering());
        break;
    case _key_page_up:
        if (running) VESK_TRACED(adjust_landscape_filtering());
        break;
    case _key_minus:
    case _keypad_minus:
        if (control && local_game) {
            // Set before end_game so that the winner is already in place when the game ends.
            // Control with minus makes team 1 the winner, control with plus team 0.
            game_.winning_team_index = 1;
            VESK_TRACED(end_game(false));
        }
        break;
    case _key_plus:
    case _keypad_plus:
        if (control && local_game) {
            game_.winning_team_index = 0;
            VESK_TRACED(end_game(false));
            // Written after end_game, so this value stands whatever end_game leaves in the field.
            game_.endgame_state = _endgame_successful_victory;
        }
        break;
    case _key_delete:
        // Plain Delete is also the built-in key for clearing a preset, so the frame-rate display
        // needs shift here; forward delete does not. Neither acts while the console is being
        // edited.
        if (shift && running && get_console_input_state() != CONSOLE_INPUT_EDITING) VESK_TRACED(toggle_fps_display());
        break;
    case _key_forward_delete:
        if (running && get_console_input_state() != CONSOLE_INPUT_EDITING) VESK_TRACED(toggle_fps_display());
        break;
    case _key_tab:
        if (command) {
            VESK_TRACED(SDL_WM_IconifyWindow());
            return true;
        }
        break;
    case _key_g:
        if (control) {
            VESK_TRACED(toggle_sdl_grab_mode());
            return true;
        }
        break;
    case _key_question_mark:
        if (command && running && !game_hints_dialog_is_open()) VESK_TRACED(push_help_button());
        break;
    case _key_up_arrow:
        // The action is not consumed, so process_action still sees the chat bit on the same press
        // and turns display_chat on.
        if (shift && running && has(action, _display_chat_bit)) VESK_TRACED(clear_display_chat = !clear_display_chat);
        break;
    case _key_page_down:
        if (running && shift) VESK_TRACED(toggle_debug_hud_mode());
        break;
    default: break;
    }
    return false;
}

// The stages before the game's own; true when one consumed the action.
bool shell_stages_consumed(action_data *action)
{
    const bool repeat = has(action, _key_repeat_bit);
    // Skipping repeats makes a held key ask for one picture only. Shift selects the mega type. The
    // action is consumed here, before a modal loop or a dialog can see it.
    if (!repeat
        && (action->key_code == _key_print_screen || (action->key_code == _key_f12 && has(action, _option_down_bit)))) {
        screenshot_requested = has(action, _shift_down_bit) ? _screenshot_type_mega : _screenshot_type_capture;
        return true;
    }
    bool handled = false;
    VESK_TRACED(handled = modal_loop_handled_action(action));
    if (handled) return true;
    // Only the speed keys act again while held.
    if (action->key_code != NONE && (!repeat || (action->key_code >= _key_f1 && action->key_code <= _key_f4))) {
        // Repeats of F1 to F4 pass the test above, but of these only F1 and F2 have a case in
        // handle_global_key.
        if (handle_global_key(action)) return true;
    }
    VESK_TRACED(handled = stages.dialogs(action));
    return handled;
}

} // namespace

bool process_action(action_data *action)
{
    const int16_t state = game_.state;
    // Decided before any stage runs, so a key that changes the game state or type does not alter
    // how the rest of this same action is treated. The main menu counts as in-game.
    const bool in_game = (state == _game_state_displaying_main_menu || state == _game_state_running)
        && !(game_.flags & _game_is_disabled_flag) && vesk_is_active();
    // Comes before the stages so that the cursor also follows actions that a dialog or a global
    // key consumes.
    VESK_TRACED(update_mouse_cursor_visibility(action));

    if (shell_stages_consumed(action)) {
        // Null tells the camera that this action was taken elsewhere; without the call it would
        // miss an action and its motion would freeze.
        if (in_game) VESK_TRACED(stages.camera(nullptr));
        return true;
    }
    if (!in_game) return false;

    rectangle2d frame;
    VESK_TRACED(calculate_destination_frame(&frame));
    if (has(action, _display_chat_bit)) {
        display_chat = true;
    } else if (clear_display_chat) {
        display_chat = false;
    }
    // Fits the pointer to the destination frame. It runs after the shell stages, so dialogs get
    // the action unadjusted, while the action watch, map, selection and camera get the adjusted
    // one.
    adjust_action_pointer(action, &frame);
    VESK_TRACED(handle_action_sniffing(action));

    bool used = false;
    VESK_TRACED(used = stages.overhead_map(action));
    // An action taken by the overhead map skips selection but still reaches the camera below,
    // unlike one taken by selection, for which the camera gets null.
    if (!used) {
        VESK_TRACED(used = stages.selection(action));
        if (used) {
            VESK_TRACED(stages.camera(nullptr));
            return true;
        }
    }
    // The overhead map may move the camera by a click and still let the action steer it.
    bool answer = false;
    // The camera's answer is the result even when the overhead map used the action, so false does
    // not mean that no stage acted on it.
    VESK_TRACED(answer = stages.camera(action));
    return answer;
}

void adjust_landscape_filtering()
{
    const tag list = INTERNAL_GAMMA_AND_FILTERING_POPUP_STRING_LIST_TAG;
    switch (active_screen.rasterizer_code) {
    case _rasterizer_software: {
        screen_parameters *prefs = active_screen.prefs;
        if (!prefs) return;
        // Flips the preference first and then sets the screen flag from the result, so both hold
        // the same state afterwards even if they differed before.
        prefs->flags ^= _screen_pref_landscape_filtering_flag;
        bool on = prefs->flags & _screen_pref_landscape_filtering_flag;
        if (on) active_screen.flags |= _screen_landscape_filtering_flag;
        else active_screen.flags &= uint16_t(~_screen_landscape_filtering_flag);
        VESK_TRACED(set_console_popup(popup_string(list, 1), popup_string(list, on ? 2 : 3), POPUP_VISIBLE_TIME));
        break;
    }
    case _rasterizer_opengl:
    case _rasterizer_dx11: {
        VESK_TRACED(toggle_detail_maps());
        // Asks for the state after the toggle, so the popup shows what is really in force.
        VESK_TRACED(set_console_popup("Detail Texturing", detail_maps_active() ? "ON" : "OFF", POPUP_VISIBLE_TIME));
        break;
    }
    default: break;
    }
}

// Copies the structure, so the caller need not keep it; null restores the built-in stages. All
// four procedures have to be set, because they are called without a test for null.
void set_action_stage_procedures(const action_stage_procedures *procedures)
{
    stages = procedures ? *procedures : own_stages;
}

void set_screenshot_time_source(screenshot_time_proc procedure)
{
    screenshot_naming.time_source = procedure ? procedure : get_recording_time_string;
}

// Takes the picture, names it after the current time and writes it to the screenshots folder.
// Outside a live game the mega type falls back to a plain capture. If no picture could be made, it
// returns before the naming state changes.
void handle_screenshot(screenshot_type type)
{
    const int16_t state = game_.state;
    const bool live = (state == _game_state_displaying_main_menu || state == _game_state_running)
        && !(game_.flags & _game_is_disabled_flag);
    bitmap_data *picture = nullptr;
    if (!live || type == _screenshot_type_capture) {
        picture = capture_screenshot();
    } else {
        uint32_t width = uint32_t(active_screen.width), height = uint32_t(active_screen.height);
        // Only OpenGL and DX11 enlarge the picture; the software rasterizer renders at screen
        // size. The test of width also keeps the division below from dividing by zero.
        if ((active_screen.rasterizer_code == _rasterizer_opengl || active_screen.rasterizer_code == _rasterizer_dx11)
            && width) {
            // Uses the old width, so it has to come before width is replaced. Multiplying first
            // keeps the proportions: 1920 by 1080 gives 1080 * 8000 / 1920 = 4500, so the picture
            // is 8000 by 4500.
            height = height * MEGA_SCREENSHOT_WIDTH / width;
            width = MEGA_SCREENSHOT_WIDTH;
        }
        picture = render_screenshot(int16_t(width), int16_t(height));
    }
    if (!picture) return;

    const char *time_string = screenshot_naming.time_source();
    char suffix[16] = "";
    // The first picture of a time string has no suffix, the second gets _1, the third _2, and a
    // new time string starts over. The string must be shorter than 32 characters, or the cut copy
    // would never match it.
    if (strcmp(time_string, screenshot_naming.last_time_string) == 0) {
        screenshot_naming.counter++;
        slprintf(suffix, sizeof(suffix), "_%d", screenshot_naming.counter);
    } else {
        screenshot_naming.counter = 0;
    }
    strlcpy(screenshot_naming.last_time_string, time_string, sizeof(screenshot_naming.last_time_string));

    // The longest name is 12 characters of prefix, 31 of time, 15 of suffix and 4 of extension, 62
    // in all, so it fits.
    char name[96];
    slprintf(name, sizeof(name), "%s%s%s.bmp", "screenshot- ", screenshot_naming.last_time_string, suffix);
    log_message(__FILE__, __LINE__, "Saving screenshot to screenshots/%s...", name);
    if (write_bitmap_to_file_highlevel(picture, nullptr, "screenshots", name)) {
        cprintf(false, "Screenshot saved.");
    } else {
        log_message(__FILE__, __LINE__, "Failed!");
    }
    // The picture belongs to this function whether it was captured or rendered, and is released
    // after a failed write too.
    free(picture);
}

// Collects the choices from both the mouse settings and the key set in use. If either pointer is
// null, its flags are simply left out.
uint32_t get_selection_input_settings()
{
    uint32_t settings = 0;
    const mouse_control_data *mouse = get_mouse_controls();
    const input_definition *input = get_input_definition();
    if (mouse) {
        // Read from the bit fields, where the order of precedence is already settled, and not from
        // the stored flag. With the attack and ignored flags both set (64 + 8192), the rebuilt
        // field says attack, so only the attack setting is passed on.
        if (get_right_click_action(mouse) == _right_click_ignored)
            settings |= _selection_setting_right_click_ignored_flag;
        if (mouse->flags & _mouse_control_right_click_attack_flag)
            settings |= _selection_setting_right_click_attacks_flag;
        if (mouse->flags & _mouse_control_left_click_gestures_disabled_flag) {
            settings |= _selection_setting_left_gestures_disabled_flag;
        }
        if (mouse->flags & _mouse_control_krv_actions_flag) settings |= _selection_setting_alternative_actions_flag;
        if (mouse->flags & _mouse_control_wheel_cycle_presets_flag)
            settings |= _selection_setting_wheel_cycles_presets_flag;
        if (mouse->flags & _mouse_control_wheel_cycle_inventory_flag) {
            settings |= _selection_setting_wheel_cycles_inventory_flag;
        }
    }
    if (input) {
        // This mouse choice is kept in the flags of the key set, so it is read here and not with
        // the others above.
        if (input->flags & _input_definition_right_button_deselects_flag) {
            settings |= _selection_setting_right_button_deselects_flag;
        }
        if (input->flags & _input_definition_control_bar_inventory_flag) {
            settings |= _selection_setting_control_bar_inventory_flag;
        }
        if (input->flags & _input_definition_alternate_preset_recall_flag) {
            settings |= _selection_setting_alternate_preset_recall_flag;
        }
    }
    return settings;
}

} // namespace vesk
