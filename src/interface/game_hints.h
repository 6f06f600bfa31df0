// game_hints.h: the in-game hints dialog (the mission objectives, general tips and the map's own tips) and the
// gore filter's lock and unlock dialogs.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/tag_groups.h"

namespace vesk {

struct action_data;
struct dialog_data;

inline constexpr tag GAME_HINTS_DIALOG_TAG = make_tag("gati");
inline constexpr tag GAME_HINTS_DIALOG_BACKGROUND = make_tag("ingh");
inline constexpr tag GAME_TIPS_STRING_LIST = make_tag("ingt");
inline constexpr tag LOCK_NO_BLOOD_DIALOG_TAG = make_tag("nobp");
inline constexpr tag LOCK_NO_BLOOD_DIALOG_BACKGROUND = make_tag("innc");
inline constexpr tag UNLOCK_NO_BLOOD_DIALOG_TAG = make_tag("nobu");
inline constexpr tag UNLOCK_NO_BLOOD_DIALOG_BACKGROUND = make_tag("innb");

// The items, in namespaces of their own since other dialogs name theirs alike.
namespace game_hints_items {
enum : int16_t {
    iOK = 1, // also the cancel item
    iDONT_SHOW_DIALOG_AGAIN,
    iTIPS,
    iMISSION_OBJECTIVES,
    iNEXT_TIP,
    iTIPS_TAB,
    iTIP_COUNT,
};
} // namespace game_hints_items
namespace no_blood_items {
enum : int16_t { iOK = 1, iCANCEL, iLOCK_PASSWORD1, iLOCK_PASSWORD2 };
enum : int16_t { iUNLOCK_PASSWORD = 3 };
} // namespace no_blood_items

// Strings 0 and 1 of the tips list name the two tabs; the general tips follow.
enum : int16_t {
    _game_tip_string_general_tips,
    _game_tip_string_level_tips,
    NUMBER_OF_REQUIRED_GAME_TIP_STRINGS,
};
enum : int16_t { _general_tips_tab, _level_tips_tab };
// The bullet before each objective, in the game's text encoding.
inline constexpr char MISSION_OBJECTIVE_BULLET = char(0xA5);
inline constexpr int NO_BLOOD_PASSWORD_FIELD_SIZE = 64;

// Not on a training map, while the console takes typed input or beside another in-game dialog.
void open_game_hints_dialog(boolean should_pause_game);
// Unpauses the game and disposes the dialog if open; called by the status bar and when a game ends.
void close_game_hints_dialog();
boolean game_hints_dialog_is_open();
dialog_data *get_game_hints_dialog();
void game_hints_dialog_handler_proc(dialog_data *dialog, int16_t item_id, action_data *action);

// The gore filter's lock, run modally: true when a password was set (an empty one sets none but still locks).
boolean lock_no_blood_dialog();
// True when the password typed opens the lock.
boolean unlock_no_blood_dialog();
// Test seam: the step that runs a lock dialog until an item is hit; null restores the modal run.
void set_no_blood_modal_step_for_tests(int16_t (*step)(dialog_data *dialog));

} // namespace vesk
