// active_squads.h: squads of units: a table of squads whose members are lists in one pool shared by the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "units/monsters.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_ACTIVE_SQUADS_PER_MAP = 16;
inline constexpr int16_t MAXIMUM_NUMBER_OF_SQUAD_MONSTERS = 256;

struct active_squad_data {
    int16_t identifier;
    int16_t first_monster_index; // the first pool entry of the squad's list, NONE for none
    int16_t monster_count;       // not kept up to date
    int16_t formation_index;
};
static_assert(sizeof(active_squad_data) == 8);

// A pool entry: free while index is NONE.
struct squad_monster {
    int16_t index; // the unit
    int16_t next;  // the next pool entry of the same squad, NONE at the end
};

struct new_active_squad_data {
    int16_t monster_indexes[MAXIMUM_MONSTERS_PER_MAP];
    int16_t monster_count;
    int16_t formation_index;
};

extern datum_globals active_squad_data_globals;

inline active_squad_data *try_and_get_active_squad_data(int32_t index)
{
    if (active_squad_data_globals.count == NONE) return nullptr;
    return static_cast<active_squad_data *>(try_and_get_datum(&active_squad_data_globals, index));
}

void initialize_active_squads();

void initialize_active_squads_for_new_map();
void dispose_active_squads_from_old_map();
void update_active_squads();

// A new squad of the units; its slot, NONE when the table is full.
int16_t new_active_squad(const new_active_squad_data *data);
// Moves the units into the squad, out of any other; a unit for which the pool has no room is left out.
void add_monsters_to_active_squad(int16_t squad_index, const int16_t *monster_indexes, int16_t monster_count);
// Takes the units out of every squad; a squad left empty is deleted.
void remove_monsters_from_active_squads(const int16_t *monster_indexes, int16_t monster_count);

// Test seams:
// The squad's units in list order.
int16_t get_active_squad_monsters(int16_t squad_index, int16_t *monster_indexes, int16_t maximum);
// The next map start finds no memory for the pool.
void fail_next_squad_pool_allocation();

} // namespace vesk
