// fire.h: grass fires: burning cells that hurt what is near, spread and burn out, each shown by two mirror groups.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "sound/sound_definitions.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_CELLS_ON_FIRE_PER_MAP = 128;
inline constexpr int32_t NUMBER_OF_FIRE_PROJECTILE_GROUPS = 5;
inline constexpr int32_t NUMBER_OF_SMOKE_PROJECTILE_GROUPS = 3;

struct fire_cell_data {
    int16_t identifier;
    uint16_t flags;
    int16_t x, y;
    fixed_fraction chance_of_spreading;
    int16_t fire_mirror_group_index;
    int16_t owner_unit_index, owner_monster_index, owner_monster_identifier;
};

struct new_fire_cell_data {
    int16_t x, y;
    fixed_fraction chance_of_spreading;
    int16_t owner_unit_index, owner_monster_index, owner_monster_identifier;
};

extern datum_globals fire_cell_globals;

inline fire_cell_data *try_and_get_fire_cell(int32_t index)
{
    return static_cast<fire_cell_data *>(try_and_get_datum(&fire_cell_globals, index));
}

void initialize_fire();

void initialize_fire_for_new_map();
void dispose_fire_from_old_map();
void update_fire();

// A projectile that sets the landscape alight has landed in the cell.
void try_to_start_fire(int16_t owner_unit_index, int16_t owner_monster_index, int16_t owner_monster_identifier,
    int16_t x, int16_t y);
void start_fire(const new_fire_cell_data *data);
void extinguish_fire_in_cell(int16_t x, int16_t y);
bool cell_is_on_fire(int16_t x, int16_t y);
void orphan_monster_fires(int16_t monster_index, uint16_t monster_died_flags);
void tell_nearby_monsters_to_recalculate_paths(int16_t x, int16_t y, bool retreat);

// The chances a cell gives, the mean of its two triangles' terrain entries.
fixed_fraction cell_fire_starting_chance(int16_t x, int16_t y);
fixed_fraction cell_fire_spreading_chance(int16_t x, int16_t y);
// Where a unit at position, in a cell offset from the fire's by (dx, dy), is sent to step away from it.
world_point2d fire_retreat_destination(const world_point2d *position, int16_t dx, int16_t dy);

// The ambient sound reporter: the loudest burning cell near the listener. Presentation: draws local_random only.
void report_fire_as_sound_source(void *user_data, int16_t *count, report_ambient_sound_source_proc report);

// The fire's simulation state for checksums: the live fire cells and the spreading clock.
uint32_t checksum_fire();

} // namespace vesk
