// selection.cpp: unit selection: the per-action state machine that selects units and issues their commands.

#include "interface/selection.h"

#include <algorithm>

#include "foundation/upcalls.h"
#include "graphics/bitmap_text.h"
#include "units/formations.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "world/world.h"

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

// Least version: selection keeps no current selection yet (only the presets), so there is nothing to leave.
void remove_monster_index_from_current_selections(int16_t /*monster_index*/)
{
}

int16_t get_preset_selection(int16_t preset_index, int16_t *monster_indexes, int16_t maximum)
{
    if (preset_index < 0 || preset_index >= NUMBER_OF_PRESET_SELECTIONS) return 0;
    const preset_selection *preset = &preset_selections[preset_index];
    int16_t count = std::min(preset->monster_count, maximum);
    for (int16_t i = 0; i < count; ++i) monster_indexes[i] = preset->monster_indexes[i];
    return preset->monster_count;
}

namespace {

// Least version: selection does not drag bands or gestures yet, so they are in progress only where a test says so.
struct drag_stand_in {
    boolean band_in_progress;
    rectangle2d band;
    boolean gesture_in_progress;
    boolean turn_in_place;
    world_point2d gesture_start, gesture_end;
    int16_t arrow_count;
};
drag_stand_in drags = {};

// Least version: no unit can be selected yet, so the inventory holds what a test put there, or nothing.
struct inventory_stand_in {
    int16_t unique_count;
    int16_t selected_unique_index;
};

inventory_stand_in inventory = {};

} // namespace

boolean get_band_selection_bounds(rectangle2d *bounds)
{
    if (drags.band_in_progress && bounds) *bounds = drags.band;
    return drags.band_in_progress;
}

boolean get_gesture_vector(boolean *turn_in_place, world_point2d *start, world_point2d *end)
{
    if (!drags.gesture_in_progress) return false;
    if (turn_in_place) *turn_in_place = drags.turn_in_place;
    if (start) *start = drags.gesture_start;
    if (end) *end = drags.gesture_end;
    return true;
}

// Least version: no unit can be selected yet, so there is no unit to draw an arrow from; the call is counted.
void draw_arrows_for_selected_monsters(view_data *, uint16_t)
{
    drags.arrow_count++;
}

boolean get_unique_selection_inventory(boolean rebuild, int16_t *count, int16_t *selected_index)
{
    if (rebuild && inventory.unique_count == 0) return false;
    if (count) *count = inventory.unique_count;
    if (selected_index) *selected_index = inventory.selected_unique_index;
    return true;
}

// Least version: no artifact types are gathered yet, so an item shows the text of one without a name.
void format_inventory_string(char *buffer, int32_t size, int16_t index, boolean show_index, boolean show_check,
    boolean show_count)
{
    (void)show_count; // no type occurs twice in the stand-in
    char prefix[16] = "";
    if (show_index) slprintf(prefix, sizeof(prefix), "%d. ", index + 1);
    const char *text = index == NONE ? "None" : "Carried Projectile";
    slprintf(buffer, size_t(size), "%s%s%s", prefix, show_check ? get_check_mark_string() : "", text);
}

void set_selection_inventory_for_tests(int16_t unique_count, int16_t selected_unique_index)
{
    inventory.unique_count = unique_count;
    inventory.selected_unique_index = selected_unique_index;
}

void set_band_selection_for_tests(const rectangle2d *bounds)
{
    drags.band_in_progress = bounds != nullptr;
    if (bounds) drags.band = *bounds;
}

void set_gesture_vector_for_tests(boolean turn_in_place, const world_point2d *start, const world_point2d *end)
{
    drags.gesture_in_progress = start && end;
    drags.turn_in_place = turn_in_place;
    if (start) drags.gesture_start = *start;
    if (end) drags.gesture_end = *end;
    drags.arrow_count = 0;
}

int16_t get_selected_monster_arrow_count_for_tests()
{
    return drags.arrow_count;
}

} // namespace vesk
