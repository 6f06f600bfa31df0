// game_hints.cpp: the in-game hints dialog and the gore filter's lock and unlock dialogs.
//
// The hints dialog is modeless over the running game; it leafs through the general tips of 'ingt' and the map's own
// hints list, one count and one position for each tab. Only the general tip's position outlives the game, in the
// game preferences. The lock dialogs run modally and hand what is typed straight to the preference record's
// digest: the typed password is kept in no field of this module and cleared from the dialog once read.

#include "interface/game_hints.h"
#include "interface/status_bar.h"

#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "dialogs/list_control.h"
#include "dialogs/static_text_control.h"
#include "dialogs/string_list_control.h"
#include "dialogs/tabbed_button_control.h"
#include "foundation/definitions.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "graphics/shapes.h"
#include "interface/console.h"
#include "interface/console_menu.h"
#include "interface/interface.h"
#include "units/player_statistics.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// One record, hints, describes the hints dialog, and other code reaches that dialog through
// open_hints, which checks that it still exists. Opening counts the tips, restores the position,
// fills the objectives and only then records the dialog; the handler steps and redraws, and its OK
// item saves the preferences before closing. The gore filter's dialogs share none of this state:
// each is built, stepped in a loop until it is cancelled or a password is accepted, then emptied
// and disposed.
constexpr uint32_t INGAME_DIALOG_FLAGS = 24;

// Positions count from 0. The general count leaves out the strings at the head of the list that
// are not tips, while the level count takes in the map's whole list.
struct game_hints_globals {
    dialog_data *dialog;
    uint32_t serial;
    int16_t tips_string_list_index;
    int16_t general_tip_count;
    int16_t current_general_tip;
    int16_t level_tip_count;
    int16_t current_level_tip;
};
game_hints_globals hints = {nullptr, 0, NONE, 0, 0, 0, 0};

int16_t (*no_blood_modal_step)(dialog_data *dialog) = nullptr;

// The pointer alone is not enough: the dialog may have been disposed elsewhere and its memory used
// for another. The serial tells the two apart, and a dialog that is gone reads as null.
dialog_data *open_hints()
{
    return hints.dialog && dialog_is_open(hints.dialog, hints.serial) ? hints.dialog : nullptr;
}

int16_t collection_by_tag(tag collection)
{
    if (collection_definitions.count == NONE) return NONE;
    return try_definition_tag_to_index(&collection_definitions, collection, false, false);
}

int16_t map_hints_list()
{
    const mesh_header *header = get_mesh_header();
    return header ? header->hints_string_list_index : NONE;
}

// The step through n tips, wrapping; with no tips there is nothing to step to.
int16_t step_tip(int16_t current, int16_t step, int16_t count)
{
    // Also keeps the remainder below from dividing by zero.
    if (count <= 0) return current;
    // The remainder of a negative number is negative in C++, hence the added count: from 0 of 5 a
    // step of -1 gives -1, then 4, and from 4 a step of 1 gives 0.
    return int16_t(((current + step) % count + count) % count);
}

// The counter is shown from 1, so position 0 of 12 reads 1 / 12. A null text, as from a failed
// lookup, is shown as an empty one.
void show_tip(dialog_data *dialog, int16_t current, int16_t count, const char *text)
{
    char counter[32];
    slprintf(counter, sizeof(counter), "%d / %d", int(current + 1), int(count));
    set_bitmap_dialog_static_item_text(dialog, game_hints_items::iTIP_COUNT, counter);
    set_bitmap_dialog_static_item_text(dialog, game_hints_items::iTIPS, text ? text : "");
}

void refresh_tip(dialog_data *dialog, int16_t tab)
{
    if (tab == _level_tips_tab) {
        const int16_t list = map_hints_list();
        // Without a map list the texts on screen are left as they are.
        if (list == NONE) return;
        show_tip(dialog, hints.current_level_tip, hints.level_tip_count,
            hints.level_tip_count > 0 ? get_string_from_list(list, hints.current_level_tip) : "");
    } else {
        // Tips start after the required strings, so the position is shifted by their number; the
        // tab names come from entries 0 and 1 of the same list.
        show_tip(dialog, hints.current_general_tip, hints.general_tip_count,
            hints.general_tip_count > 0 && hints.tips_string_list_index != NONE
                ? get_string_from_list(hints.tips_string_list_index,
                    int16_t(hints.current_general_tip + NUMBER_OF_REQUIRED_GAME_TIP_STRINGS))
                : "");
    }
}

// True for local games, cooperative network games and replays of solo games. Any other game gets
// its rules in the objectives list instead.
bool game_has_objectives()
{
    return game_.type == _game_type_local
        || (game_.type == _game_type_networked && (game_.option_flags & _game_option_cooperative_flag))
        || (game_.type == _game_type_replay && game_is_solo_replay());
}

void fill_objectives(dialog_data *dialog)
{
    using game_hints_items::iMISSION_OBJECTIVES;
    const mesh_header *header = get_mesh_header();
    const int16_t list = header ? header->map_description_string_index : NONE;
    if (!game_has_objectives() || list == NONE) {
        const char *rules = get_game_rules_string();
        add_string_to_list(dialog, iMISSION_OBJECTIVES, rules ? rules : "", 0, true);
        return;
    }
    const int16_t current = get_console_mission_index();
    const int16_t count = count_strings_in_list(list);
    // String 0 is not an objective, so string i is objective i - 1 and a list with a single string
    // adds no rows. With four strings and objective 1 current, rows 0, 1 and 2 are passed false,
    // true and true: false marks those before the current one.
    for (int16_t i = 1; i < count; ++i) {
        const char *objective = get_string_from_list(list, i);
        char row[256];
        slprintf(row, sizeof(row), "%c %s", MISSION_OBJECTIVE_BULLET, objective ? objective : "");
        add_string_to_list(dialog, iMISSION_OBJECTIVES, row, i - 1, i - 1 >= current);
    }
}

} // namespace

void open_game_hints_dialog(boolean should_pause_game)
{
    using namespace game_hints_items;
    // Opening is refused without a message while any in-game dialog is up, on training maps and
    // while the console takes input.
    if (open_hints() || any_ingame_dialogs_open()) return;
    const mesh_header *header = get_mesh_header();
    if (header && (header->flags & _mesh_is_training_map_flag)) return;
    if (get_console_input_state() == _console_input_active) return;
    rectangle2d bounds;
    // The bounds themselves are not used; a failed read ends the opening before a dialog is made.
    if (!get_dialog_bounds_from_file(GAME_HINTS_DIALOG_TAG, &bounds)) return;
    dialog_data *dialog = new_dialog(GAME_HINTS_DIALOG_TAG, game_hints_dialog_handler_proc, nullptr, NONE,
        INGAME_DIALOG_FLAGS);
    if (!dialog) return;
    hints.tips_string_list_index = string_list_tag_to_string_index(GAME_TIPS_STRING_LIST);
    const int16_t strings = hints.tips_string_list_index == NONE ? 0
                                                                 : count_strings_in_list(hints.tips_string_list_index);
    // A list no longer than the required strings has no tips; without the test the count could go
    // negative.
    hints.general_tip_count = strings > NUMBER_OF_REQUIRED_GAME_TIP_STRINGS
        ? int16_t(strings - NUMBER_OF_REQUIRED_GAME_TIP_STRINGS)
        : int16_t(0);

    const int16_t background = collection_by_tag(GAME_HINTS_DIALOG_BACKGROUND);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    // Set before fill_objectives adds the rows, which come in mission order.
    bitmap_set_list_sort_proc(dialog, iMISSION_OBJECTIVES, nullptr);
    bitmap_set_list_flag(dialog, iMISSION_OBJECTIVES, _list_allows_variable_height_rows_flag, true);
    bitmap_set_list_flag(dialog, iMISSION_OBJECTIVES, _list_can_be_focused_flag, false);
    bitmap_set_list_flag(dialog, iMISSION_OBJECTIVES, _list_cannot_accept_row_clicks_flag, true);

    set_number_of_tabs(dialog, iTIPS_TAB, 2);
    for (int16_t tab = 0; tab < 2; ++tab) {
        // A list shorter than the two tabs, or no list, leaves a tab with an empty name.
        const char *name = hints.tips_string_list_index == NONE || tab >= strings
            ? ""
            : get_string_from_list(hints.tips_string_list_index, tab);
        set_tab_name(dialog, iTIPS_TAB, tab, name ? name : "");
    }
    set_selected_tab(dialog, iTIPS_TAB, _general_tips_tab);

    int16_t stored = game_preferences.current_tip_index;
    // The stored position may come from a longer list: 30 with 12 tips becomes 11. The upper bound
    // goes first because with no tips it yields -1, which the next line lifts to 0.
    if (stored > hints.general_tip_count - 1) stored = int16_t(hints.general_tip_count - 1);
    if (stored < 0) stored = 0;
    hints.current_general_tip = stored;

    const int16_t level_list = map_hints_list();
    hints.current_level_tip = 0;
    hints.level_tip_count = level_list == NONE ? int16_t(0) : count_strings_in_list(level_list);
    set_tab_enabled(dialog, iTIPS_TAB, _level_tips_tab, hints.level_tip_count > 0);

    fill_objectives(dialog);
    refresh_tip(dialog, _general_tips_tab);
    // The box is the reverse of the flag: checked means the dialog is no longer to be shown. The
    // handler turns it round again when saving.
    set_checkbox_state(dialog, iDONT_SHOW_DIALOG_AGAIN,
        !(game_preferences.flags & _game_pref_show_mission_objectives_dialog_flag));
    set_default_dialog_item(dialog, iOK);
    // Cancelling is the same item as OK, so leaving that way also saves the tip position and the
    // box.
    set_dialog_cancel_item(dialog, iOK);

    // Recorded only once the dialog is fully built, together with its serial, which open_hints
    // needs to recognise it later.
    hints.dialog = dialog;
    hints.serial = dialog->serial;
    if (should_pause_game) pause_game(true);
}

void close_game_hints_dialog()
{
    dialog_data *dialog = open_hints();
    // Cleared after open_hints has read it. If the dialog had already gone, only the stale pointer
    // is dropped and the pause state is left alone.
    hints.dialog = nullptr;
    if (!dialog) return;
    // Ends the pause whether or not opening the dialog asked for one.
    pause_game(false);
    dispose_dialog(dialog);
}

boolean game_hints_dialog_is_open()
{
    return open_hints() != nullptr;
}

dialog_data *get_game_hints_dialog()
{
    return open_hints();
}

void game_hints_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action)
{
    using namespace game_hints_items;
    const int16_t tab = get_selected_tab(dialog, iTIPS_TAB);
    switch (item_id) {
    case iOK:
        // Only the general position is stored; the level position starts at 0 each time the dialog
        // opens.
        game_preferences.current_tip_index = hints.current_general_tip;
        if (get_checkbox_state(dialog, iDONT_SHOW_DIALOG_AGAIN)) {
            game_preferences.flags &= ~_game_pref_show_mission_objectives_dialog_flag;
        } else {
            game_preferences.flags |= _game_pref_show_mission_objectives_dialog_flag;
        }
        write_game_preferences();
        // The help button closes the dialog; without a status bar to press it, the dialog closes itself.
        if (!push_help_button()) close_game_hints_dialog();
        // Once closed, the dialog pointer must not be used again, so the refresh at the end is
        // skipped. If it is still open, the tip is redrawn as usual.
        if (!open_hints()) return;
        break;
    case iNEXT_TIP: {
        // Shift steps backwards; without an action record the step is forwards.
        const int16_t step = action && test_action_flag(action, _shift_down_bit) ? -1 : 1;
        if (tab == _level_tips_tab) {
            hints.current_level_tip = step_tip(hints.current_level_tip, step, hints.level_tip_count);
        } else {
            hints.current_general_tip = step_tip(hints.current_general_tip, step, hints.general_tip_count);
        }
        break;
    }
    default: break;
    }
    // Reached for other items too, so a click on a tab shows that tab's current tip.
    refresh_tip(dialog, tab);
}

// ---------- the gore filter's lock

namespace {

// Empty when the field holds nothing or is not there; a typed password is read into the caller's buffer only.
void read_password_field(dialog_data *dialog, int16_t item_id, char *buffer)
{
    // Emptied first, so that the buffer is a valid string even if the read writes nothing. It must
    // hold NO_BLOOD_PASSWORD_FIELD_SIZE bytes.
    buffer[0] = 0;
    get_bitmap_dialog_edit_item_text(dialog, item_id, buffer, NO_BLOOD_PASSWORD_FIELD_SIZE);
    // Ends the string even when the text fills the whole buffer.
    buffer[NO_BLOOD_PASSWORD_FIELD_SIZE - 1] = 0;
}

void forget_password(char *buffer)
{
    // volatile so that the clearing of a buffer about to go out of scope is not left out.
    volatile char *bytes = buffer;
    // Clears the full size rather than stopping at the first zero byte, so the buffer must have
    // exactly that room or more.
    for (int i = 0; i < NO_BLOOD_PASSWORD_FIELD_SIZE; ++i) bytes[i] = 0;
}

int16_t run_no_blood_step(dialog_data *dialog)
{
    return no_blood_modal_step ? no_blood_modal_step(dialog) : modal_dialog(dialog);
}

// Null when the definition cannot be read or the dialog cannot be made. Otherwise the caller owns
// the dialog and must end it through dispose_no_blood_dialog. A missing background is no failure;
// the dialog then keeps its own.
dialog_data *new_no_blood_dialog(tag definition, tag background_tag)
{
    rectangle2d bounds;
    if (!get_dialog_bounds_from_file(definition, &bounds)) return nullptr;
    dialog_data *dialog = new_dialog(definition, nullptr, nullptr, NONE, INGAME_DIALOG_FLAGS);
    if (!dialog) return nullptr;
    const int16_t background = collection_by_tag(background_tag);
    if (background != NONE) set_dialog_background(dialog, background, 0);
    set_default_dialog_item(dialog, no_blood_items::iOK);
    set_dialog_cancel_item(dialog, no_blood_items::iCANCEL);
    return dialog;
}

// The fields are emptied before the dialog goes, so that no copy of the password outlives it.
void dispose_no_blood_dialog(dialog_data *dialog, std::initializer_list<int16_t> fields)
{
    for (int16_t field : fields) set_bitmap_dialog_edit_item_text(dialog, field, "");
    dispose_dialog(dialog);
}

} // namespace

// Returns true only after two matching entries have been handed to the preferences; a cancel or a
// dialog that cannot be made gives false and sets nothing.
boolean lock_no_blood_dialog()
{
    using namespace no_blood_items;
    dialog_data *dialog = new_no_blood_dialog(LOCK_NO_BLOOD_DIALOG_TAG, LOCK_NO_BLOOD_DIALOG_BACKGROUND);
    if (!dialog) return false;
    for (;;) {
        const int16_t hit = run_no_blood_step(dialog);
        if (hit == iCANCEL) break;
        // Hits on other items, such as the fields, just run the next step.
        if (hit != iOK) continue;
        char first[NO_BLOOD_PASSWORD_FIELD_SIZE], second[NO_BLOOD_PASSWORD_FIELD_SIZE];
        read_password_field(dialog, iLOCK_PASSWORD1, first);
        read_password_field(dialog, iLOCK_PASSWORD2, second);
        // The result is kept in a flag so that both buffers can be cleared straight after their
        // last use, whether or not the entries match.
        const bool same = strcmp(first, second) == 0;
        if (same) set_no_blood_password(first);
        forget_password(first);
        forget_password(second);
        if (same) {
            dispose_no_blood_dialog(dialog, {iLOCK_PASSWORD1, iLOCK_PASSWORD2});
            return true;
        }
        // A mismatch keeps the dialog open for another try with both fields emptied; the number of
        // tries is not limited.
        set_bitmap_dialog_edit_item_text(dialog, iLOCK_PASSWORD1, "");
        set_bitmap_dialog_edit_item_text(dialog, iLOCK_PASSWORD2, "");
        set_dialog_focus(dialog, iLOCK_PASSWORD2);
    }
    dispose_no_blood_dialog(dialog, {iLOCK_PASSWORD1, iLOCK_PASSWORD2});
    return false;
}

// Only reports whether the password matched; removing the lock is left to the caller. False covers
// both a cancel and a dialog that could not be made.
boolean unlock_no_blood_dialog()
{
    using namespace no_blood_items;
    dialog_data *dialog = new_no_blood_dialog(UNLOCK_NO_BLOOD_DIALOG_TAG, UNLOCK_NO_BLOOD_DIALOG_BACKGROUND);
    if (!dialog) return false;
    for (;;) {
        const int16_t hit = run_no_blood_step(dialog);
        if (hit == iCANCEL) break;
        if (hit != iOK) continue;
        char typed[NO_BLOOD_PASSWORD_FIELD_SIZE];
        read_password_field(dialog, iUNLOCK_PASSWORD, typed);
        // The record's own check compares digests in constant time and moves a plain stored value to a digest.
        const bool opens = no_blood_password_matches(typed);
        // Cleared before the result is acted on, so that neither the return nor the next round
        // leaves the typed text in the buffer.
        forget_password(typed);
        if (opens) {
            dispose_no_blood_dialog(dialog, {iUNLOCK_PASSWORD});
            return true;
        }
        set_bitmap_dialog_edit_item_text(dialog, iUNLOCK_PASSWORD, "");
    }
    dispose_no_blood_dialog(dialog, {iUNLOCK_PASSWORD});
    return false;
}

void set_no_blood_modal_step_for_tests(int16_t (*step)(dialog_data *dialog))
{
    // A null step brings back the real modal dialog, since run_no_blood_step uses the replacement
    // only when one is set.
    no_blood_modal_step = step;
}

} // namespace vesk
