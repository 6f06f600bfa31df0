// selection.h: unit selection: the per-action state machine that selects units and issues their commands.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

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

// Test seams: compiled in for the tests, not used by the game.
// The units of a preset, as slots, at most maximum of them; the number held.
int16_t get_preset_selection(int16_t preset_index, int16_t *monster_indexes, int16_t maximum);

} // namespace vesk
