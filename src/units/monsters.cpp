// monsters.cpp: units and their per-tick behaviour.

#include "units/monsters.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/errors.h"
#include "world/mesh.h"

namespace vesk {

// Least version: units are not built yet, so there is nothing to set up.
void initialize_monsters()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_monsters_for_new_map()
{
}

void dispose_monsters_from_old_map()
{
}

void initialize_explosions_for_new_map()
{
}

void dispose_explosions_from_old_map()
{
}

void update_monsters()
{
}

void update_monsters_13()
{
}

void update_explosions()
{
}

// Least version: veterans are not built, so their stored 40-byte records are kept as they come and go out unchanged.
static struct {
    int32_t count;
    byte records[MAXIMUM_MONSTER_INITIALIZERS * MONSTER_INITIALIZER_SIZE];
} veteran_globals;

void reset_monster_initializers()
{
    veteran_globals.count = 0;
}

// Least version: the stored bytes kept by import, as above.
void export_monster_initializers(void *buffer, int32_t *size)
{
    *size = veteran_globals.count * MONSTER_INITIALIZER_SIZE;
    if (buffer) memcpy(buffer, veteran_globals.records, size_t(*size));
}

// Least version: the stored bytes kept whole, as above.
bool import_monster_initializers(const void *buffer, int32_t size)
{
    if (size < 0 || size % MONSTER_INITIALIZER_SIZE || size > MAXIMUM_MONSTER_INITIALIZERS * MONSTER_INITIALIZER_SIZE) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "#%d bytes are not a whole number of veterans",
            (int)size);
        return false;
    }
    memcpy(veteran_globals.records, buffer, size_t(size));
    veteran_globals.count = size / MONSTER_INITIALIZER_SIZE;
    return true;
}

void backup_monster_initializers()
{
}

void restore_monster_initializers_from_backup()
{
}

void build_monster_initializers()
{
}

void build_initial_monster_visibility()
{
}

void preload_monster_sequences()
{
}

void initialize_monster_placements_for_new_map()
{
}

void initialize_internal_projectile_groups_for_new_map()
{
}

void unmark_monsters_being_traded()
{
}

void encode_postgame_report()
{
}

void finalize_winning_team()
{
}

void build_zorvex_net_game_standings(int16_t /*reason*/)
{
}

// Least version: the unit kind is not built yet, so no palette entry resolves.
void new_monster_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: the unit kind is not built yet, so a marker places no unit.
int16_t new_monster(marker_data * /*marker*/)
{
    return NONE;
}

namespace {

// Least version: no unit stands on the map yet, so a changed cell has nothing to recompute; the cells are kept so
// that the terrain's callers can be checked.
struct impassability_record {
    int32_t cells[256]; // y << 16 | x
    int32_t count;
};
impassability_record impassability_cells;

} // namespace

void update_monster_impassability_for_cell(int16_t x, int16_t y)
{
    if (impassability_cells.count < int32_t(std::size(impassability_cells.cells))) {
        impassability_cells.cells[impassability_cells.count] = int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
    }
    ++impassability_cells.count;
}

int32_t get_recorded_impassability_cells(int32_t *cells, int32_t maximum)
{
    int32_t kept = std::min(impassability_cells.count, int32_t(std::size(impassability_cells.cells)));
    for (int32_t i = 0; i < kept && i < maximum; ++i) cells[i] = impassability_cells.cells[i];
    return impassability_cells.count;
}

void reset_recorded_impassability_cells()
{
    impassability_cells.count = 0;
}

uint32_t *visibility_front_buffer = nullptr;

// Least version: no unit exists before units are built, so no unit has modifiers of its own and the caller falls
// back to its object definition's.
const short_fixed *get_monster_effect_modifiers(int16_t, boolean, boolean, boolean)
{
    return nullptr;
}

// Least version: no unit definition is loaded before units are built, so no definition flag is set.
uint32_t get_monster_definition_flags(int16_t)
{
    return 0;
}

uint32_t get_local_cell_visibility(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= mesh_globals.mesh_width || y >= mesh_globals.mesh_height) return 0;
    if (!visibility_front_buffer) return _far_visibility_flag | _close_visibility_flag;
    int32_t words_per_row = mesh_globals.mesh_width / 16;
    return (visibility_front_buffer[y * words_per_row + x / 16] >> (2 * (x % 16))) & 3;
}

namespace {

struct monster_died_globals {
    monster_died_proc procs[MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS];
    int16_t count;
};

monster_died_globals died_globals;

} // namespace

int16_t register_monster_died_proc(monster_died_proc proc)
{
    for (int16_t i = 0; i < died_globals.count; ++i)
        if (died_globals.procs[i] == proc) return died_globals.count;
    if (!vassert_true(died_globals.count < MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS,
            "tried to register more than #%d monster_died procedures.", MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS))
        return died_globals.count;
    died_globals.procs[died_globals.count++] = proc;
    return died_globals.count;
}

void call_monster_died_procs(int16_t monster_index, uint16_t monster_died_flags)
{
    for (int16_t i = 0; i < died_globals.count; ++i) died_globals.procs[i](monster_index, monster_died_flags);
}

// Least version: there is no unit table yet, so no unit has waypoints to replace.
void set_monster_waypoints(int16_t /*monster_index*/, int16_t /*waypoint_count*/, const world_point2d * /*waypoints*/,
    uint16_t /*flags*/, angle /*final_facing*/)
{
}

// Least version: there is no unit table yet, so no unit keeps a path flag.
void set_monster_needs_new_path(int16_t /*monster_index*/)
{
}

// Least version: there is no unit table yet, so no unit is there to step aside.
bool monster_is_free_to_step_aside(int16_t /*monster_index*/, angle * /*final_desired_yaw*/)
{
    return false;
}

// Least version: there is no unit table yet, so no unit index names a live unit; each answers as for none.
int16_t get_monster_object_index(int16_t /*monster_index*/)
{
    return NONE;
}

int16_t get_monster_identifier(int16_t /*monster_index*/)
{
    return NONE;
}

int16_t get_monster_unit_type(int16_t /*monster_index*/)
{
    return NONE;
}

int16_t get_monster_owner_player_index(int16_t /*monster_index*/)
{
    return NONE;
}

uint16_t get_monster_projectile_origin_flags(int16_t /*monster_index*/)
{
    return 0;
}

void make_monster_visible(int16_t /*monster_index*/)
{
}

} // namespace vesk
