// keybindings.h: the controls dialog and the key binding overlay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dialogs/double_arrow_control.h"
#include "foundation/cseries.h"
#include "game/upcalls.h"
#include "shell/input_definitions.h"

namespace vesk {

struct dialog_data;
struct mouse_control_data;
struct view_data;

inline constexpr tag INTERNAL_ACTION_NAMES_TAG = make_tag("inan");
inline constexpr tag INTERNAL_MOUSE_MOVEMENT_NAMES = make_tag("inmm");
inline constexpr tag INTERNAL_PREFERENCES_STRINGS = make_tag("inps");
inline constexpr tag KEYBOARD_PREFS_DIALOG_TAG = make_tag("!key");
inline constexpr tag SET_RENAME_DIALOG_TAG = make_tag("rend");

enum : int16_t {
    _multiple_key_bindings_error_with_formatting_index = 0,
};

enum : int16_t {
    iKEYBINDINGS_OK = 1,
    iKEYBINDINGS_CANCEL = 2,
    iSTATUS_TEXT = 3,
    iKEY_COLUMN1_TOP_LEFT = 4,
    iKEY_COLUMN2_TOP_LEFT = 5,
    iCONTROL_SET_TEXT = 6,
    iCONTROL_SET_SELECTOR = 7,
    iREVERT_SET = 8,
    iRIGHT_CLICK_TEXT = 9,
    iRIGHT_CLICK_ACTION_SELECTOR = 10,
    iWHEEL_TEXT = 11,
    iWHEEL_ACTION_SELECTOR = 12,
    iCAPS_LOCK_TEXT = 13,
    iCAPS_LOCK_ACTION_SELECTOR = 14,
    iHORIZ_MOVT_TEXT = 15,
    iHORIZ_MOVT_ACTION_SELECTOR = 16,
    iMOUSE_MOVEMENT_ENABLED = 17,
    iTOP_CORNERS_TURN_CAMERA = 18,
    iBOTTOM_CORNERS_ORBIT_CAMERA = 19,
    iREVERSE_AXIS = 20,
    iLEFT_CLICK_GESTURE_DISABLED = 21,
    iKRV_MOUSE_ACTIONS = 22,
    iCONTROL_BAR_INVENTORY = 23,
    iSYSTEM_KEY_LAYOUT = 24,
    iALTERNATE_PRESET_RECALL = 25,
    // The i-th configurable slot's caption and key field.
    iACTION = 4096,
    iKEY = 4097,
};

inline constexpr int16_t ROW_HEIGHT = 17;
inline constexpr int16_t SPACE_BETWEEN_ROWS = 1;
inline constexpr int16_t EDIT_TEXT_WIDTH = 115;
inline constexpr int16_t SPACE_BETWEEN_EDITTEXT_AND_CAPTION = 3;

inline constexpr int16_t HIGH_RES_ROW_WIDTH = 310;
inline constexpr int16_t HIGH_RES_ROW_HEIGHT = 25;
inline constexpr int16_t HIGH_RES_SPACE_BETWEEN_ROWS = 0;
inline constexpr int16_t HIGH_RES_SPACE_BETWEEN_COLUMNS = 10;
inline constexpr int16_t LIST_BORDER = 3;

// The status text is cut at this many characters.
inline constexpr int MAXIMUM_KEY_STATUS_LENGTH = 300;

extern const enum_selector_data caps_lock_action_selector_data[];
extern const enum_selector_data horizontal_movement_action_selector_data[];
extern const enum_selector_data mouse_wheel_action_selector_data[];
extern const enum_selector_data right_click_action_selector_data[];

void initialize_keybindings();
// True when the user saved the bindings.
bool modal_control_prefs_dialog();

void setup_dialog_for_input_definition(dialog_data *dialog, const input_definition *set,
    const mouse_control_data *mouse, const int16_t *slots, int16_t count);
void get_input_definition_from_dialog(dialog_data *dialog, input_definition *set, mouse_control_data *mouse,
    const int16_t *slots, int16_t count);

void rasterize_keybindings(view_data *view);

// One run of the controls dialog, its steps open to the tests: open, the hits the modal loop returns, close.
struct controls_dialog_run {
    dialog_data *dialog;
    input_definition *sets;         // the five loaded sets, owned
    mouse_control_data *mouse_sets; // their mouse settings, owned
    int16_t keyboard_layout;        // as loaded, restored by Cancel
    int16_t shown_set;
    int16_t slot_count;
    int16_t slots[NUMBER_OF_CONTROLS_PER_INPUT_DEFINITION]; // the configurable slots, in slot order
    int16_t action_list_index, key_list_index, preferences_string_list_index;
    // The set selector's table: its texts point at the loaded sets' names.
    enum_selector_data set_selector[NUMBER_OF_INPUT_SETS + 1];
};

// False when the dialog could not be made or its memory not found; nothing is left open then.
bool open_controls_dialog(controls_dialog_run *run);
// What an item hit does: NONE while the dialog stays open, else 1 (saved) or 0 (cancelled), the dialog closed.
int16_t controls_dialog_item_hit(controls_dialog_run *run, int16_t item_id);
void close_controls_dialog(controls_dialog_run *run);
// The status the shown set would give: empty without a duplicate key. False when there is none.
bool find_duplicate_key_status(const controls_dialog_run *run, const input_definition *set, char *status,
    size_t status_size);

// Test seams: compiled in for the tests, not used by the game.
// The allocator of the dialog's copies (null puts calloc back), so that a failure can be made to happen.
void set_keybindings_allocator_for_tests(void *(*allocator)(size_t size));
// Replaces the modal run's step, so that a test can play the hits (null puts modal_dialog back).
void set_keybindings_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
