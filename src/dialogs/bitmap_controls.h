// bitmap_controls.h: dialog items: the item record, its flags and states, the eleven verbs a kind's def proc answers,
// the registry of kinds by tag, the default handler, and an item's extra data and refcon.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;
struct file_control_data;

// ---------- kinds, by tag (case matters: 'STAT' and 'stat' are two kinds)

inline constexpr tag DIALOG_BUTTON_TAG = make_tag("butt");
inline constexpr tag DIALOG_STATIC_TEXT_ITEM_TAG = make_tag("stat");
inline constexpr tag DIALOG_BITMAP_TAG = make_tag("bitm");
inline constexpr tag DIALOG_RADIO_BUTTON_TAG = make_tag("radi");
inline constexpr tag DIALOG_CHECKBOX_BUTTON_TAG = make_tag("chek");
inline constexpr tag DIALOG_EDITTEXT_TAG = make_tag("edit");
inline constexpr tag DIALOG_LIST_TAG = make_tag("list");
inline constexpr tag DIALOG_POPUP_TAG = make_tag("popu");
inline constexpr tag DIALOG_STRING_LIST_TAG = make_tag("slst");
inline constexpr tag DIALOG_PASSWORD_EDITTEXT_TAG = make_tag("pass");
inline constexpr tag DIALOG_COLOR_PICKER_TAG = make_tag("colr");
inline constexpr tag DIALOG_PROGRESS_BAR_CONTROL = make_tag("prog");
inline constexpr tag DIALOG_SLIDER_CONTROL = make_tag("slid");
inline constexpr tag DIALOG_DOUBLE_ARROW_TAG = make_tag("numb");
inline constexpr tag DIALOG_TABBED_BUTTON_TAG = make_tag("tabc");
inline constexpr tag DIALOG_STATUS_BAR_CONTROL_TAG = make_tag("sacc");
inline constexpr tag DIALOG_CHAT_LIST_TAG = make_tag("chat");
inline constexpr tag DIALOG_PLAYER_LIST_TAG = make_tag("plli");
inline constexpr tag DIALOG_PLAYER_LIST_BUDDY_TAG = make_tag("pbli");
inline constexpr tag DIALOG_PLAYER_LIST_ORDER_TAG = make_tag("poli");
inline constexpr tag DIALOG_BANNER_TAG = make_tag("bann");
inline constexpr tag DIALOG_CARNAGE_GRAPH_TAG = make_tag("cgrf");
inline constexpr tag DIALOG_CARNAGE_STATS_LIST_TAG = make_tag("cstt");
inline constexpr tag DIALOG_CARNAGE_HEADER_TAG = make_tag("ched");
inline constexpr tag DIALOG_ROOM_GRAPHIC_TAG = make_tag("room");
inline constexpr tag DIALOG_GAME_GRAPHIC_TAG = make_tag("game");
inline constexpr tag GAME_LIST_CONTROL_TAG = make_tag("gaml");
inline constexpr tag GAME_LIST_PREF_CONTROL_TAG = make_tag("opak");
inline constexpr tag DIALOG_SNAPSHOT_TAG = make_tag("snap");
inline constexpr tag ICON_POPUP_CONTROL_TAG = make_tag("ipop");
inline constexpr tag MONSTER_STATUS_CONTROL_TAG = make_tag("STAT");
inline constexpr tag PROLOGUE_CONTROL_TAG = make_tag("prol");
inline constexpr tag DIALOG_KEYBINDING_TAG = make_tag("keyb");
inline constexpr tag DIALOG_TAG_LIST_TAG = make_tag("lstg");
inline constexpr tag POSTGAME_REPORT_CONTROL_TAG = make_tag("repo");
inline constexpr tag DIALOG_PLUGIN_LIST_TAG = make_tag("lstp");
inline constexpr tag DIALOG_MAP_LIST_TAG = make_tag("lstm");
inline constexpr tag MISSING_PLUGINS_LIST_CONTROL_TAG = make_tag("mpll");
// Named, and registered by nobody.
inline constexpr tag DIALOG_ENTRY_POINT_LIST_TAG = make_tag("lste");

// ---------- the item record

enum : word {
    _control_is_disabled_bit,
    _control_invisible_bit,
    _control_checked_bit, // the kinds' own; the framework never reads it
    _control_dirty_bit,
    _control_requires_idle_time_bit,
    _control_requires_visible_click_time_bit,
    _control_background_dirty_bit,
    _control_has_no_delay_bit,
    _control_animates_despite_no_delay_bit,
    _control_has_hardcoded_modifications_bit,
    NUMBER_OF_CONTROL_BITS,

    _control_is_disabled_flag = 1 << _control_is_disabled_bit,
    _control_invisible_flag = 1 << _control_invisible_bit,
    _control_checked_flag = 1 << _control_checked_bit,
    _control_dirty_flag = 1 << _control_dirty_bit,
    _control_requires_idle_time_flag = 1 << _control_requires_idle_time_bit,
    _control_requires_visible_click_time_flag = 1 << _control_requires_visible_click_time_bit,
    _control_background_dirty_flag = 1 << _control_background_dirty_bit,
    _control_has_no_delay_flag = 1 << _control_has_no_delay_bit,
    _control_animates_despite_no_delay_flag = 1 << _control_animates_despite_no_delay_bit,
    _control_has_hardcoded_modifications_flag = 1 << _control_has_hardcoded_modifications_bit,
    _control_does_not_respond_flag = _control_is_disabled_flag | _control_invisible_flag,
};

enum : word {
    _control_unpressed,
    _control_pressed,
    NUMBER_OF_CONTROL_STATES,
};

// The draw verb's flags.
enum : word {
    _control_focused_draw_bit,
    NUMBER_OF_CONTROL_DRAW_BITS,
    _control_focused_draw_flag = 1 << _control_focused_draw_bit,
};

// Where the pointer is for a press: 2 x inside + button down.
enum : int16_t {
    _mouse_up_not_in_rectangle,
    _mouse_down_not_in_rectangle,
    _mouse_up_in_rectangle,
    _mouse_down_in_in_rectangle,
};

inline constexpr fixed_fraction ACTIVE_CONTROL_TRANSPARENCY = 0;
inline constexpr fixed_fraction DISABLED_CONTROL_TRANSPARENCY = 32768;

// The kind's one procedure: (verb, dialog, item id, the verb's parameter record) -> the verb's answer. The answer is
// as wide as a pointer, since the new verb answers the address of the kind's record.
using control_def_proc = intptr_t (*)(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

struct control_data {
    control_def_proc handler;
    int16_t item_id; // the definition's id plus the load's base; NONE is never hit
    word flags;
    word state;
    rectangle2d bounds;          // relative to the dialog's top-left corner
    void *extra_data;            // the kind's own record, owned by its def proc
    int16_t keyboard_equivalent; // compared without regard to case; NONE for none
    int16_t keyboard_flag_mask;  // an action flag bit that must also be set; NONE for none
    control_data *next;
    int32_t refcon;
    ::vesk::tag tag; // the kind
};

// ---------- verbs and their parameter records

enum : int16_t {
    _control_new_verb,
    _control_new_completion_verb,
    _control_dispose_verb,
    _control_click_verb,
    _control_key_verb,
    _control_focus_verb,
    _control_draw_verb,
    _control_accept_new_state_verb,
    _control_requires_idle_time_verb,
    _control_idle_verb,
    _control_wheel_verb,
    NUMBER_OF_CONTROL_VERBS,
};

// The definition flags are the item's only while this verb runs; a kind that needs them keeps its own copy.
struct param_control_new_verb {
    const file_control_data *definition; // in host byte order
    const char *text;
};
struct param_control_new_completion_verb {
    control_data *control;
};
struct param_control_dispose_verb {
    void *data;
};
// The pointer is relative to the dialog.
struct param_control_click_verb {
    action_data *action;
};
struct param_control_key_verb {
    action_data *action;
};
struct param_control_focus_verb {
    boolean gaining_focus;
};
struct param_control_draw_verb {
    bitmap_data *dialog_bitmap; // its origin is the dialog's top-left corner
    word draw_flags;
    int16_t padding;
};
// The state that did not change is -1.
struct param_control_accept_new_state_verb {
    boolean enabled;
    boolean visible;
};
struct param_control_requires_idle_time_verb {
    int16_t unused;
};
struct param_control_idle_verb {
    int16_t unused;
};
struct param_control_wheel_verb {
    action_data action; // a copy, its pointer relative to the dialog
};

// ---------- the registry

struct control_handler_list_item {
    file_tag tag;
    control_def_proc handler;
};

struct control_handler_array {
    control_handler_list_item *handlers;
    int array_size;
};

// A tag already held with a def proc keeps that one (TRUE); otherwise a row is added at the end. FALSE, changing
// nothing, when the registry cannot grow.
boolean register_control_handler(file_tag kind, control_def_proc handler);
// The def proc of the first row with the tag, or null.
control_def_proc find_control_handler(file_tag kind);
// The rows in registration order.
const control_handler_array *get_control_handlers();
// Empties the registry; it is filled once at start-up, so only tests give it back.
void dispose_control_handlers();

// What a kind does for a verb it leaves alone: the text copied as extra data, freed at dispose, the press tracked
// by the pointer (hit on a release inside), 0 for everything else.
intptr_t default_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
// The def proc of an item whose kind no one registered: it answers 0 to every verb.
intptr_t inert_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// A press by keyboard or code: a release at the centre of the item at the game's local time, so that it reads as a
// click that ends inside the item.
void build_synthetic_click_action(const control_data *control, action_data *action);

// ---------- an item's extra data and refcon (null, NONE or nothing for a missing item, never logged)

void *get_dialog_item_extra_data(dialog_data *dialog, int16_t item_id);
void set_dialog_item_refcon(dialog_data *dialog, int16_t item_id, int32_t refcon);
int32_t get_dialog_item_refcon(dialog_data *dialog, int16_t item_id);

} // namespace vesk
