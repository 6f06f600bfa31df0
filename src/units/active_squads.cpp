// active_squads.cpp: squads of units: a table of squads whose members are lists in one pool shared by the map.

#include "units/active_squads.h"

#include <cstdlib>

#include "foundation/errors.h"

namespace vesk {

// Keeps groups of units as linked lists of int16 indexes threaded through one allocated pool, with
// the list heads in a datum table. The map start sets up the table and allocates the pool, and the
// map's end releases both, so adding and removing belong between the two. Adding units first takes
// them out of whatever squads held them, then appends them in the order given; a removal that
// empties a squad deletes its table slot. When the pool could not be allocated, adding and
// removing change no list and a query reports no units.
datum_globals active_squad_data_globals = claim_datum_table(_datum_table_active_squads,
    int16_t(sizeof(active_squad_data)), 0);

namespace {

struct active_squad_globals_data {
    squad_monster *pool; // MAXIMUM_NUMBER_OF_SQUAD_MONSTERS entries while a map is loaded
    bool fail_next_allocation;
};
active_squad_globals_data active_squad_globals = {nullptr, false};

active_squad_data *get_active_squad_data(int32_t index)
{
    return static_cast<active_squad_data *>(get_datum(&active_squad_data_globals, index));
}

// Unlinks the first entry of the squad holding the unit; true when there was one.
bool unlink_squad_monster(active_squad_data *squad, int16_t monster_index)
{
    squad_monster *pool = active_squad_globals.pool;
    // The walk holds a pointer to the link rather than to the entry, so the head in the squad and
    // a next field in the pool are rewritten the same way. With entries 3, 7, 2 in the list and
    // the unit in entry 7, the link is pool[3].next and becomes 2.
    for (int16_t *link = &squad->first_monster_index; *link != NONE; link = &pool[*link].next) {
        squad_monster *entry = &pool[*link];
        if (entry->index != monster_index) continue;
        *link = entry->next;
        entry->index = NONE;
        entry->next = NONE;
        return true;
    }
    return false;
}

} // namespace

void initialize_active_squads()
{
    initialize_data(&active_squad_data_globals);
}

void initialize_active_squads_for_new_map()
{
    initialize_data_for_new_map(&active_squad_data_globals);
    const size_t bytes = sizeof(squad_monster) * MAXIMUM_NUMBER_OF_SQUAD_MONSTERS;
    active_squad_globals.pool = active_squad_globals.fail_next_allocation
        ? nullptr
        : static_cast<squad_monster *>(std::malloc(bytes));
    active_squad_globals.fail_next_allocation = false;
    if (!active_squad_globals.pool) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate memory for squad monster pool");
        return;
    }
    // malloc leaves the entries with arbitrary contents, and an entry counts as free only when its
    // index is NONE.
    for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_SQUAD_MONSTERS; ++i) active_squad_globals.pool[i] = {NONE, NONE};
}

void dispose_active_squads_from_old_map()
{
    dispose_data_from_old_map(&active_squad_data_globals);
    std::free(active_squad_globals.pool);
    active_squad_globals.pool = nullptr;
}

void update_active_squads()
{
}

int16_t new_active_squad(const new_active_squad_data *data)
{
    if (active_squad_data_globals.count == NONE) return NONE;
    int32_t squad_index = new_datum(&active_squad_data_globals);
    if (squad_index == NONE) return NONE;
    active_squad_data *squad = get_active_squad_data(squad_index);
    squad->first_monster_index = NONE;
    squad->monster_count = 0;
    squad->formation_index = data->formation_index;
    add_monsters_to_active_squad(int16_t(squad_index), data->monster_indexes, data->monster_count);
    return int16_t(squad_index);
}

void add_monsters_to_active_squad(int16_t squad_index, const int16_t *monster_indexes, int16_t monster_count)
{
    remove_monsters_from_active_squads(monster_indexes, monster_count);
    // Looked up after the removal, which may have deleted this very squad if these units were its
    // last; a pointer taken earlier could name a freed slot.
    active_squad_data *squad = try_and_get_active_squad_data(squad_index);
    squad_monster *pool = active_squad_globals.pool;
    if (!squad || !pool) return;
    // The end of the list, where each unit is appended.
    int16_t *tail = &squad->first_monster_index;
    while (*tail != NONE) tail = &pool[*tail].next;
    for (int16_t i = 0; i < monster_count; ++i) {
        int16_t free_entry = 0;
        while (free_entry < MAXIMUM_NUMBER_OF_SQUAD_MONSTERS && pool[free_entry].index != NONE) ++free_entry;
        // The units from here on stay out of the squad, though the removal above has already taken
        // them out of their old ones.
        if (free_entry == MAXIMUM_NUMBER_OF_SQUAD_MONSTERS) return;
        pool[free_entry] = {monster_indexes[i], NONE};
        *tail = free_entry;
        tail = &pool[free_entry].next;
    }
}

void remove_monsters_from_active_squads(const int16_t *monster_indexes, int16_t monster_count)
{
    if (active_squad_data_globals.count == NONE || !active_squad_globals.pool) return;
    for (int16_t i = 0; i < monster_count; ++i) {
        for (int32_t squad_index = 0; squad_index < active_squad_data_globals.count; ++squad_index) {
            active_squad_data *squad = try_and_get_active_squad_data(squad_index);
            // Only a squad that lost an entry is tested for emptiness, so the squad
            // new_active_squad has just made, still empty, outlives this pass.
            if (!squad || !unlink_squad_monster(squad, monster_indexes[i])) continue;
            if (squad->first_monster_index == NONE) delete_datum(&active_squad_data_globals, squad_index);
        }
    }
}

int16_t get_active_squad_monsters(int16_t squad_index, int16_t *monster_indexes, int16_t maximum)
{
    const active_squad_data *squad = try_and_get_active_squad_data(squad_index);
    const squad_monster *pool = active_squad_globals.pool;
    int16_t count = 0;
    for (int16_t entry = squad && pool ? squad->first_monster_index : int16_t(NONE); entry != NONE && count < maximum;
         entry = pool[entry].next) {
        monster_indexes[count++] = pool[entry].index;
    }
    return count;
}

void fail_next_squad_pool_allocation()
{
    active_squad_globals.fail_next_allocation = true;
}

} // namespace vesk
