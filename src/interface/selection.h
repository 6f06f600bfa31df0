// selection.h: unit selection: the per-action state machine that selects units and issues their commands.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;
struct rectangle2d;
struct view_data;
struct world_point2d;
struct monster_data;
struct monster_definition;
struct render_surface_list;

void initialize_selection();
// True when selection used the action.
bool update_selection(action_data *action);
void initialize_selection_for_new_map();
void dispose_selection_from_old_map();

inline constexpr int16_t NUMBER_OF_PRESET_SELECTIONS = 16;
// Fills a preset from unit identifiers (units no longer there drop out); an index outside 0..15 changes nothing.
void set_preset_selection_by_identifiers(int16_t preset_index, int16_t monster_count,
    const int16_t *monster_identifiers);
// The selection's died procedure: the unit leaves every selection, and the presets too with
// _monster_died_clear_presets_flag; also called with that flag when the local player loses a unit.
void remove_monster_index_from_all_selections(int16_t monster_index, uint16_t monster_died_flags);
// The unit leaves the local player's current selection (a script moved it or took its control).
void remove_monster_index_from_current_selections(int16_t monster_index);

// The number of units selected and the unit at a position of the selection.
int16_t get_current_selection_count();
int16_t get_current_selection_index(int16_t index);
// The position of a unit in the selection, or NONE.
int16_t find_monster_index_in_current_selection(int16_t monster_index);
void add_monster_index_to_current_selection(int16_t monster_index);
void select_nothing();
// True once after the selection or one of its units changed.
boolean selection_changed();
boolean monster_is_ambient_for_selection_purposes(const monster_data *monster, const monster_definition *definition);
// Like units around the first: those of the comparisons asked, in chains of cell_radius cells; the count found.
int16_t scan_and_get_monsters(int16_t first_monster_index, int16_t *monster_indexes, int16_t maximum_monster_indexes,
    int16_t cell_radius, int16_t comparison_player_index, int16_t player_index_comparison_state,
    int16_t comparison_team_index, int16_t team_index_comparison_state, int16_t comparison_collection_index,
    int16_t collection_comparison_state, boolean inanimate_object, int16_t inanimate_object_state);
// The keyboard's mode; -1 leaves it.
void change_selection_mode(int16_t mode);
int16_t get_selection_mode();

// The band being dragged, in screen pixels; false while none is.
boolean get_band_selection_bounds(rectangle2d *bounds);
// The movement gesture being dragged: whether it turns the units in place, where it starts and where it points;
// false while none is.
boolean get_gesture_vector(boolean *turn_in_place, world_point2d *start, world_point2d *end);
// A facing arrow from every selected unit's object, in direction theta.
void draw_arrows_for_selected_monsters(view_data *view, uint16_t theta);

// The items the selected units carry in common, as unique types: with rebuild the inventory is built afresh and
// an empty one answers false; count and selected_index (NONE for no item, -2 for none chosen) may be null.
boolean get_unique_selection_inventory(boolean rebuild, int16_t *count, int16_t *selected_index);
// The text of one unique entry (NONE: the no-item entry), with its number, check mark and count as asked.
void format_inventory_string(char *buffer, int32_t size, int16_t index, boolean show_index, boolean show_check,
    boolean show_count);

// Test seams: compiled in for the tests, not used by the game.
// The frame selection picks from (null: the last frame rendered) and the clock of its mouse-over highlight (NONE:
// the machine's).
void set_selection_pick_frame_for_tests(const view_data *view, render_surface_list *list);
void set_selection_clock_for_tests(int32_t milliseconds);
// The inventory get_unique_selection_inventory answers instead of the one it builds (unique entries of no item
// type); a count of 0 goes back to building it.
void set_selection_inventory_for_tests(int16_t unique_count, int16_t selected_unique_index);
// What the band and gesture getters answer over the selection's own drag; nullptr for none.
void set_band_selection_for_tests(const rectangle2d *bounds);
void set_gesture_vector_for_tests(boolean turn_in_place, const world_point2d *start, const world_point2d *end);
// The calls draw_arrows_for_selected_monsters had since the last set_gesture_vector_for_tests.
int16_t get_selected_monster_arrow_count_for_tests();
// The units of a preset, as slots, at most maximum of them; the number held.
int16_t get_preset_selection(int16_t preset_index, int16_t *monster_indexes, int16_t maximum);

} // namespace vesk
