// selection.cpp: unit selection: the per-action state machine that selects units and issues their commands.

#include "interface/selection.h"

#include <algorithm>

#include "units/formations.h"
#include "units/monster_commands.h"
#include "units/monsters.h"

namespace vesk {

// Least version: there are no units to select yet, so selection has no state of its own to set up; the formations
// it orders with are started here all the same.
void initialize_selection()
{
    initialize_formations();
}

// Least version: there are no units to select yet, so no action is used.
bool update_selection(action_data *)
{
    return false;
}

// Least version: there are no units to select yet, so a map has no selection of its own to set up or free.
void initialize_selection_for_new_map()
{
    initialize_formations_for_new_map();
}

void dispose_selection_from_old_map()
{
    dispose_formations_from_old_map();
}

} // namespace vesk

namespace vesk {

namespace {

struct preset_selection {
    int16_t monster_count;
    int16_t monster_indexes[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
};

preset_selection preset_selections[NUMBER_OF_PRESET_SELECTIONS];

} // namespace

// Least version: there is no selection yet to recall a preset into, so a preset is only kept.
void set_preset_selection_by_identifiers(int16_t preset_index, int16_t monster_count,
    const int16_t *monster_identifiers)
{
    if (preset_index < 0 || preset_index >= NUMBER_OF_PRESET_SELECTIONS) return;
    preset_selection *preset = &preset_selections[preset_index];
    preset->monster_count = 0;
    int16_t count = std::clamp<int16_t>(monster_count, 0, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND);
    if (count == 0 || !monster_identifiers) return;
    preset->monster_count = int16_t(
        monster_identifiers_to_monster_indexes(monster_identifiers, preset->monster_indexes, count));
}

// Least version: the presets are the only selections kept yet, so only they can lose the unit.
void remove_monster_index_from_all_selections(int16_t monster_index, uint16_t monster_died_flags)
{
    if (!(monster_died_flags & _monster_died_clear_presets_flag)) return;
    for (preset_selection &preset : preset_selections) {
        int16_t kept = 0;
        for (int16_t i = 0; i < preset.monster_count; ++i) {
            if (preset.monster_indexes[i] != monster_index) preset.monster_indexes[kept++] = preset.monster_indexes[i];
        }
        preset.monster_count = kept;
    }
}

int16_t get_preset_selection(int16_t preset_index, int16_t *monster_indexes, int16_t maximum)
{
    if (preset_index < 0 || preset_index >= NUMBER_OF_PRESET_SELECTIONS) return 0;
    const preset_selection *preset = &preset_selections[preset_index];
    int16_t count = std::min(preset->monster_count, maximum);
    for (int16_t i = 0; i < count; ++i) monster_indexes[i] = preset->monster_indexes[i];
    return preset->monster_count;
}

} // namespace vesk
