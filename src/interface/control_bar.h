// control_bar.h: the dialog along the foot of the screen with the selection's command and formation buttons, thinned
// out by priority on narrow screens, or a row of the selection's item kinds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct rectangle2d;

inline constexpr tag INTERNAL_CONTROL_BAR_DIALOG_TAG = make_tag("!cba");
inline constexpr tag INTERNAL_CONTROL_BAR_COLLECTION_TAG = make_tag("!cba");
inline constexpr tag INTERNAL_CONTROL_BAR_STRING_LIST_TAG = make_tag("incb");

enum : int16_t {
    _button_none,
    _button_chat,
    _button_ally,
    _button_stop,
    _button_hold_ground,
    _button_scatter,
    _button_retreat,
    _button_special_ability,
    _button_formation_short_line,
    _button_formation_long_line,
    _button_formation_loose_line,
    _button_formation_staggered_line,
    _button_formation_box,
    _button_formation_rabble,
    _button_formation_shallow_encirclement,
    _button_formation_deep_encirclement,
    _button_formation_vanguard,
    _button_formation_circle,
    // The inventory row's items: no item, then one per item kind.
    _button_inv_none = 18,
    _button_inv_1,
    _button_inv_9 = _button_inv_1 + 8,
};

enum : int16_t {
    _control_bar_elements_sequence_background,
    _control_bar_elements_sequence_generic_button,
    _control_bar_elements_sequence_formation1,
    _control_bar_elements_sequence_formation10 = _control_bar_elements_sequence_formation1 + 9,
    _control_bar_elements_sequence_background_tiles,
};

enum : int16_t { _button_string_whisper, _button_string_yell };

inline constexpr int16_t NUMBER_OF_CONTROL_BAR_BUTTONS = 17;
inline constexpr int16_t NUMBER_OF_CONTROL_BAR_PRIORITY_LEVELS = 4;

void initialize_control_bar_for_new_map();
void dispose_control_bar_from_old_map();
// Once a frame after the ticks have run.
void update_control_bar();
// 0 hidden, 1 the command buttons, 2 the inventory row; only outside replays with a local team.
void set_control_bar_visibility(int16_t visible);
// Between the inventory row and the visibility it had before.
void toggle_control_bar_inventory();
void update_control_bar_for_new_resolution();
void update_inventory_buttons();
// The visibility; when shown and bounds is not null, the bar's screen bounds go to it.
int16_t control_bar_visible(rectangle2d *bounds);
boolean is_control_bar(const dialog_data *dialog);
dialog_data *get_control_bar_dialog();

// Test seams: compiled in for the tests, not used by the game.
// The highest priority the last layout fitted.
int16_t get_control_bar_max_priority_for_tests();
// The dialog get_control_bar_dialog answers while the bar has none of its own; null for none.
void set_control_bar_dialog_for_tests(dialog_data *dialog);

} // namespace vesk
