// selection_private.h: the selection record shared by the selection's own modules (the state machine and the
// orders it gives); the rest of the program goes through selection.h.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "interface/selection.h"
#include "world/pick.h"
#include "world/world.h"

namespace vesk {

enum : int16_t {
    BAND_SELECTION_START_RADIUS = 8,
    GESTURE_CLICK_RESOLVE_RADIUS = 4,
    MAXIMUM_GESTURE_TIME = 15,
    MINIMUM_GESTURE_VELOCITY = 5,
    MAXIMUM_GESTURE_LOW_VELOCITY_TICKS = 1,
    MAXIMUM_GESTURE_DISTANCE = 450,
    MODIFIER_STICKY_TICKS = 7,
    WAIT_FOR_DOUBLE_CLICK_DELAY = 10,
    WAIT_FOR_SELECTION_SET_PRESET = 15,
    MAXIMUM_NUMBER_OF_SELECTED_MONSTERS = 126,
    MAXIMUM_NUMBER_OF_TARGET_MONSTERS = 30,
    NUMBER_OF_SELECTION_PRESETS = 16,
    TARGET_HIGHLIGHT_TIME = 7,
    TICKS_UNTIL_RESELECTION_AFTER_COMMAND = 7,
    MINIMUM_WAYPOINT_SEPARATION = 512,
    MAXIMUM_SEPARATION_BEFORE_REFORMING = 5120,
    TIME_BETWEEN_IDLES = 250,
    ROTATION_AMOUNT = 4096,
};
inline constexpr tag SELECTION_MODES_STRING_LIST_TAG = make_tag("insm");
inline constexpr tag SELECTION_POPUPS_STRING_LIST_TAG = make_tag("insp");

enum : uint16_t {
    _selection_is_not_controllable_flag = 1,
    _selection_is_dirty_flag = 2,
};

struct selection_data {
    int16_t count;
    uint16_t flags;
    int16_t monster_indexes[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
};

enum : int16_t {
    _selection_idle,
    _selection_possible_gesture,
    _selection_gesture,
    _selection_possible_band,
    _selection_band,
    _selection_locked,
    _selection_uninitialized,
};

enum : int16_t {
    _selection_double_click_close_on_target,
    _selection_double_click_select_like_units,
    _selection_double_click_run_dont_walk,
};

enum : int16_t { _adjust_selection_add, _adjust_selection_subtract, _adjust_selection_invert };
enum : int16_t { _must_match, _cannot_match, _cannot_be_allied, _can_be_anything };
enum : int16_t { _start_new_selection_slop_pass, _start_new_selection_accurate_pass, _start_new_selection_done };

// The modes the keyboard enters (kept by change_selection_mode).
enum : int16_t {
    _selection_mode_recall_preset,
    _selection_mode_formation,
    _selection_mode_attack,
    _selection_mode_special_ability,
    _selection_mode_rename,
    _selection_mode_whisper,
    _selection_mode_yell,
    _selection_mode_detach_units,
    _selection_mode_ally,
    _selection_mode_inventory,
    _selection_mode_inventory_next,
    _selection_mode_inventory_prev,
    _selection_mode_set_formation,
    _selection_mode_set_formation_in_place,
    _selection_mode_set_preset,
};

struct selection_globals_ {
    int16_t state;
    int16_t mode;
    int16_t double_click_mode;
    int16_t formation_index;
    boolean suppress_selection;
    int16_t sloppy_monster_index;
    int16_t preset_selection_index;
    int32_t preset_selection_ticks;
    int16_t none_selected;
    int16_t modifier_key_ticks;
    int16_t ticks_until_reselection_after_command;
    int16_t selection_modes_string_list_index;
    int16_t selection_popups_string_list_index;
    int16_t low_velocity_gesture_ticks;
    action_data original_action;
    action_data last_action;
    pick_state original_pick;
    selection_data current_selection;
    selection_data saved_selection;
    rectangle2d band_selection_bounds;
    int16_t old_target_command_target_index;
    int16_t target_highlight_ticks;
    int16_t old_pick_up_command_target_object_index;
    int16_t old_pick_up_command_target_object_identifier;
    selection_data old_target_command_attacker_selection;
    selection_data old_target_command_defender_selection;
    int16_t old_selected_monster_index;
    int16_t waypoint_count;
    world_point2d waypoints[4];
    int16_t preset_selection_match_hint;
    selection_data preset_selections[NUMBER_OF_SELECTION_PRESETS];
    boolean first_click_was_overhead_map_click;
    uint32_t last_idle_time;
};

selection_globals_ *get_selection_globals();

inline bool action_flag(const action_data *action, int16_t bit)
{
    return (action->flags[bit / 32] >> (bit % 32)) & 1u;
}

// A selection slot holds a unit only while that slot is in use; a unit gone is never read.
bool selection_slot_is_live(int16_t monster_index);

// The picks of selection go through these, so that the tests can hand over a frame of their own.
void selection_new_pick_by_point(pick_state *state, const point2d *point, uint32_t flags);
void selection_new_pick_by_rectangle(pick_state *state, const rectangle2d *rectangle, uint32_t flags);
uint32_t selection_pick(pick_state *state);

void adjust_monster_index_in_selection(selection_data *selection, int16_t monster_index, int16_t delta);
int16_t get_selection_controllable_monster_count(const selection_data *selection);

// ---- the orders (selection_orders.cpp)
// The selection's live units when it may be commanded; 0 otherwise.
int16_t commandable_units(int16_t *units);
void selection_queue_target_command(const selection_data *selection, int16_t target_monster_index, int16_t flags,
    boolean attack_general_group, boolean friendly_fire_mode);
void selection_target_order(int16_t target_monster_index, boolean friendly_fire_mode, const action_data *action);
void selection_attack_ground_order(const world_point2d *point);
void selection_attack_model_order(const world_point3d *point);
void selection_pick_up_order(int16_t object_index);
// The order of a release from a click or gesture: a gesture gives the final facing.
void selection_movement_order(boolean gesture, angle final_facing);
void highlight_target_selection(boolean visible);
boolean check_monster_spacing(int16_t monster_count);
void deselect_units_after_command(boolean deselect);

} // namespace vesk
