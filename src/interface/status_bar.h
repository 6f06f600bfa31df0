// status_bar.h: the dialog across the top of the screen: the selection's portrait, name, kind and description, or
// the game's scoring and rules, with the pause, help, overhead map, sketch and eraser buttons.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct rectangle2d;

inline constexpr tag STATUS_BAR_DIALOG_TAG = make_tag("!sba");
inline constexpr tag STATUS_BAR_COLLECTION_TAG = make_tag("!sba");
inline constexpr tag STATUS_BAR_EXP_COLLECTION_TAG = make_tag("isb6");
inline constexpr tag STATUS_BAR_EXPERIENCE_COLLECTION_TAG = STATUS_BAR_EXP_COLLECTION_TAG;
// The bar's layout is drawn for a screen this wide and stretched to the real one.
inline constexpr int16_t STATUS_BAR_LAYOUT_WIDTH = 640;

enum : int16_t {
    _pause_item = 1,
    _name_item,
    _description_item,
    _portrait_frame_item,
    _map_item,
    _eraser_item,
    _sketch_item,
    _game_scoring_item,
    _game_rules_item,
    _help_item,
    NUMBER_OF_STATUS_BAR_ITEMS = _help_item,
};

enum : int16_t {
    _status_bar_elements_sequence_up_facing_map_arrow,
    _status_bar_elements_sequence_down_facing_map_arrow,
    _status_bar_elements_sequence_experience_icons,
    _status_bar_elements_sequence_pause_button,
    _status_bar_elements_sequence_help_button,
    _status_bar_elements_sequence_sketch_button,
    _status_bar_elements_sequence_eraser_button,
    _status_bar_elements_sequence_background,
    _status_bar_elements_sequence_portrait_frame,
    _status_bar_elements_sequence_colors,
    _status_bar_elements_sequence_background_tiles,
    NUMBER_OF_STATUS_BAR_ELEMENTS_SEQUENCES,
};

// Pixels of frame 0 of the colours sequence, by position.
enum : int16_t {
    _status_bar_color_name,
    _status_bar_color_description,
    _status_bar_color_scoring,
    _status_bar_color_rules,
    NUMBER_OF_STATUS_BAR_COLORS,
};

enum : int16_t { _push_mode_toggle, _push_mode_on, _push_mode_off };

void initialize_status_bar_for_new_map();
void dispose_status_bar_from_old_map();
void update_status_bar_for_new_resolution();
// Once a frame at the end of the shell's update.
void update_status_bar();
// Keeps the choice in the game preferences.
void set_status_bar_visibility(boolean visible);
// Whether the bar is shown; when it is and bounds is not null, the bar's screen bounds go to it.
boolean status_bar_visible(rectangle2d *bounds);
// Each presses its button as a click would, subject to the bar's inhibitor; false when the press was refused.
boolean push_overhead_map_button(int16_t push_mode);
boolean push_pause_button();
boolean push_help_button();
// True while the quit or the hints dialog is open.
boolean any_ingame_dialogs_open();

dialog_data *get_status_bar_dialog();
boolean is_status_bar(const dialog_data *dialog);
int16_t get_status_bar_height();
// The bar's art ('!sba') and its experience icons ('isb6'); NONE while the map has none.
int16_t get_status_bar_collection_index();
int16_t get_status_bar_exp_collection_index();

// Test seams: compiled in for the tests, not used by the game.
// The dialog get_status_bar_dialog answers while the bar has none of its own; null for none.
void set_status_bar_dialog_for_tests(dialog_data *dialog);
// The collections the accessors answer while the bar does not exist; NONE for none.
void set_status_bar_collections_for_tests(int16_t collection_index, int16_t exp_collection_index);
// Forgets the starting bounds the first layout recorded, so that a test's layout is the first.
void reset_status_bar_positions_for_tests();
// The calls of push_overhead_map_button since the process started.
int32_t get_overhead_map_button_pushes();

} // namespace vesk
