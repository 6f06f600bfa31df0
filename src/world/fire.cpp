// fire.cpp: grass fires: burning cells that hurt what is near, spread and burn out, each shown by two mirror groups.
//
// Everything here but the sound report runs in the tick and draws vesk_random in a fixed order: the spreading
// clock, then per burning cell its damage and its neighbours' draws, then the list of burnable cells. A cell burns
// at most once per map: its mesh flag is set on ignition and never cleared, also when the table is full.

#include "world/fire.h"

#include <algorithm>

#include "foundation/crc.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "units/damage.h"
#include "units/monsters.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

// Keeps a table of burning cells and takes each one through ignition, damage and spreading, with a
// separate per-frame pass that reports the loudest fire as ambient sound. try_to_start_fire tests
// a cell and passes it to start_fire; update_fire calls start_fire too, for neighbours it has
// picked. initialize_fire_for_new_map must have made the parent groups first, since start_fire
// hangs each flame and smoke mirror group on one of them. extinguish_fire_in_cell removes the
// record again. The random draws are part of the shared tick state, so moving or skipping one
// changes what follows.
inline constexpr tag SMOKE_PROJECTILE_GROUP_TAG = make_tag("smff");
inline constexpr tag FIRE_PROJECTILE_GROUP_TAG = make_tag("fire");
// A third of 65535. A fire that starts at 65535 passes on 43690, then 21845, then 0, so it reaches
// at most three steps from the first cell.
inline constexpr fixed_fraction SPREADING_CHANCE_DELTA = 21845;
inline constexpr int32_t TICKS_TILL_SPREADING_LOWER_BOUND = 120;
inline constexpr int32_t TICKS_TILL_SPREADING_DELTA = 150;
inline constexpr int32_t FIRE_DURATION_LOWER_BOUND = 90;
inline constexpr int32_t FIRE_DURATION_DELTA = 120;
inline constexpr int16_t FIRE_TRANSITION_TICKS = 150;
inline constexpr int32_t SMOKE_HEIGHT_ABOVE_FIRE = 640;
inline constexpr int32_t MODEL_SEARCH_RADIUS = 1;
inline constexpr int32_t MESH_CELL_SEARCH_RADIUS = 2;
inline constexpr int32_t RETREAT_CELL_RADIUS = 1;
// Used on the game time and on the table index: each burning cell does damage in one tick out of
// eight.
inline constexpr int32_t FIRE_DAMAGE_MASK = 7;
inline constexpr world_distance MAXIMUM_AMBIENT_SOUND_RADIUS = 24576;
inline constexpr tag DEFAULT_AMBIENT_FIRE_SOUND_TAG = make_tag("amfi");
inline constexpr int32_t MAXIMUM_NUMBER_OF_FIRE_SOUND_SOURCES = 64;
inline constexpr int32_t NUMBER_OF_FIRE_SOURCES_TO_REPORT = 1;
inline constexpr int16_t MAXIMUM_RAW_AMBIENT_SOUNDS = 7;

datum_globals fire_cell_globals = claim_datum_table(_datum_table_fire_cells, sizeof(fire_cell_data), 0);

namespace {

// By terrain type of a triangle.
constexpr fixed_fraction terrain_starting_chance[MAXIMUM_NUMBER_OF_TERRAIN_TYPES] = {0, 0, 0, 0, 65535, 65535, 65535,
    65535, 65535, 65535, 0, 65535, 65535, 65535, 65535, 65535};
// Halved against the starting table where it is not 0, and 0 for more terrain types: some ground
// can be set alight but does not catch from a neighbour.
constexpr fixed_fraction terrain_spreading_chance[MAXIMUM_NUMBER_OF_TERRAIN_TYPES] = {0, 0, 0, 0, 32768, 0, 32768, 0, 0,
    32768, 0, 32768, 0, 0, 32768, 32768};

// A parent group as the fire knows it: by index and identifier, since presentation may drop it at any frame.
struct fire_parent_group {
    int16_t index;
    int16_t identifier;
};

struct fire_source_data {
    world_location3d location;
    short_fixed volume;
};

struct fire_globals_data {
    fire_parent_group fire_groups[NUMBER_OF_FIRE_PROJECTILE_GROUPS];
    fire_parent_group smoke_groups[NUMBER_OF_SMOKE_PROJECTILE_GROUPS];
    // Counts down once per tick for all fires together and is part of checksum_fire, unlike the
    // sound sources below.
    int32_t ticks_until_fire_can_spread;
    // the sound report's, per frame
    fire_source_data fire_sources[MAXIMUM_NUMBER_OF_FIRE_SOUND_SOURCES];
    int16_t fire_source_count;
};

fire_globals_data fire_globals;

// The count stays NONE until the table is set up for a map, which initialize_fire_for_new_map does
// only when the mesh header has the same flag.
bool map_can_catch_fire()
{
    return mesh_globals.mesh_cells && mesh_globals.header && (mesh_globals.header->flags & _mesh_can_catch_fire_flag)
        && fire_cell_globals.count != NONE;
}

// A cell has two triangles with a terrain type each, packed into the low bits of its flags. The
// result is their mean: starting types 4 and 3 give (65535 + 0) >> 1 = 32767. The sum is made in
// 32 bits because two full chances do not fit in 16.
fixed_fraction cell_chance(const fixed_fraction (&table)[MAXIMUM_NUMBER_OF_TERRAIN_TYPES], int16_t x, int16_t y)
{
    const mesh_cell *cell = get_mesh_cell(x, y);
    if (!cell) return 0;
    int32_t first = (cell->flags >> TERRAIN_TYPE_BITS) & 15, second = cell->flags & 15;
    return fixed_fraction((int32_t(table[first]) + int32_t(table[second])) >> 1);
}

// Looks at the cell and its eight neighbours, cut off at the edges of the mesh, so a corner cell
// tests four. The clamping also keeps get_mesh_cell inside the mesh.
bool model_near_cell(int32_t x, int32_t y)
{
    int32_t x0 = std::max(0, x - MODEL_SEARCH_RADIUS), x1 = std::min<int32_t>(mesh_globals.mesh_width - 1, x + 1);
    int32_t y0 = std::max(0, y - MODEL_SEARCH_RADIUS), y1 = std::min<int32_t>(mesh_globals.mesh_height - 1, y + 1);
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx)
            if (get_mesh_cell(cx, cy)->model_index != NONE) return true;
    return false;
}

world_point3d cell_center(int16_t x, int16_t y)
{
    world_point2d center = {x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
    return {center.x, center.y, get_mesh_height(&center, _land_height)};
}

fire_parent_group new_fire_parent_group(int16_t type, uint16_t flags)
{
    new_local_projectile_group_data data = {};
    data.type = type;
    data.flags = flags;
    data.center = {mesh_globals.mesh_width << 8, mesh_globals.mesh_height << 8, 0};
    fire_parent_group group = {NONE, NONE};
    // A missing definition gives a pair of NONE, which start_fire hands on like any other pair.
    if (type == NONE) return group;
    group.index = new_local_projectile_group(&data);
    if (group.index != NONE) group.identifier = get_local_projectile_group_identifier(group.index);
    return group;
}

int16_t local_projectile_group_type(tag subgroup)
{
    // A map that can burn without the flame or smoke definitions burns unseen: the groups are simply not made.
    definition_globals *definitions = find_definition_globals(LOCAL_PROJECTILE_GROUP_GROUP_TAG);
    if (!definitions || definitions->count == NONE) return NONE;
    return try_definition_tag_to_index(definitions, subgroup, false, false);
}

// The per-tick list of cells the fire may spread to.
struct burnable_cells {
    new_fire_cell_data entries[MAXIMUM_CELLS_ON_FIRE_PER_MAP];
    int32_t count;
};

// Adds at most one entry, so the caller's check for a free place before each call is enough to
// keep the list in bounds.
void mark_as_burnable(burnable_cells *list, int16_t x, int16_t y, const fire_cell_data *source)
{
    if (model_near_cell(x, y)) return;
    // Comes after the model test, so a cell near a model uses up no draw. A source with chance 0
    // never gets past this line.
    if (vesk_random() >= source->chance_of_spreading) return;
    fixed_fraction chance = fixed_fraction(std::max(0, int32_t(source->chance_of_spreading) - SPREADING_CHANCE_DELTA));
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].x == x && list->entries[i].y == y) {
            // Two burning neighbours may pick the same cell. It is listed once with the higher
            // chance, while the owner stays that of the first source.
            list->entries[i].chance_of_spreading = std::max(list->entries[i].chance_of_spreading, chance);
            return;
        }
    }
    list->entries[list->count++] = {x, y, chance, source->owner_unit_index, source->owner_monster_index,
        source->owner_monster_identifier};
}

} // namespace

fixed_fraction cell_fire_starting_chance(int16_t x, int16_t y)
{
    return cell_chance(terrain_starting_chance, x, y);
}

fixed_fraction cell_fire_spreading_chance(int16_t x, int16_t y)
{
    return cell_chance(terrain_spreading_chance, x, y);
}

// ---- lifecycle

void initialize_fire()
{
    initialize_data(&fire_cell_globals);
    initialize_mirror_groups();
    register_monster_died_proc(orphan_monster_fires);
}

// On a map that cannot burn nothing is set up. The smoke groups, the flame groups and the clock
// follow in a fixed order, as the clock uses the shared random sequence.
void initialize_fire_for_new_map()
{
    if (!mesh_globals.header || !(mesh_globals.header->flags & _mesh_can_catch_fire_flag)) return;
    initialize_mirror_groups_for_new_map();
    initialize_data_for_new_map(&fire_cell_globals);
    int16_t smoke = local_projectile_group_type(SMOKE_PROJECTILE_GROUP_TAG);
    int16_t fire = local_projectile_group_type(FIRE_PROJECTILE_GROUP_TAG);
    for (fire_parent_group &group : fire_globals.smoke_groups)
        group = new_fire_parent_group(smoke, _group_is_never_visible_flag);
    for (fire_parent_group &group : fire_globals.fire_groups)
        group = new_fire_parent_group(fire, _group_is_never_visible_flag | _group_is_internal_fire_group_flag);
    // A share of 150 runs from 0 to 149, so the first spreading comes after 120 to 269 ticks.
    fire_globals.ticks_until_fire_can_spread = TICKS_TILL_SPREADING_LOWER_BOUND
        + vesk_random_share(TICKS_TILL_SPREADING_DELTA);
    fire_globals.fire_source_count = 0;
}

void dispose_fire_from_old_map()
{
    dispose_mirror_groups_from_old_map();
    dispose_data_from_old_map(&fire_cell_globals);
}

// ---- ignition

void try_to_start_fire(int16_t owner_unit_index, int16_t owner_monster_index, int16_t owner_monster_identifier,
    int16_t x, int16_t y)
{
    if (!map_can_catch_fire() || !cell_inside_mesh(x, y)) return;
    if (get_mesh_cell(x, y)->flags & _mesh_cell_was_or_is_on_fire_flag) return;
    if (model_near_cell(x, y)) return;
    if (cell_fire_starting_chance(x, y) < vesk_random()) return;
    // The first cell gets the full chance of 65535; cells lit from it get less.
    new_fire_cell_data data = {x, y, 65535, owner_unit_index, owner_monster_index, owner_monster_identifier};
    start_fire(&data);
}

void start_fire(const new_fire_cell_data *data)
{
    if (!map_can_catch_fire() || !cell_inside_mesh(data->x, data->y)) return;
    // Set before a record is asked for, so a cell refused by a full table is not tried again in
    // later ticks.
    get_mesh_cell(data->x, data->y)->flags |= _mesh_cell_was_or_is_on_fire_flag;
    int32_t index = new_datum(&fire_cell_globals);
    if (index == NONE) {
        debug_printf("new_fire_cell failed!");
        return;
    }
    fire_cell_data *cell = try_and_get_fire_cell(index);
    cell->flags = 0;
    cell->x = data->x;
    cell->y = data->y;
    cell->chance_of_spreading = data->chance_of_spreading;
    cell->owner_unit_index = data->owner_unit_index;
    cell->owner_monster_index = data->owner_monster_index;
    cell->owner_monster_identifier = data->owner_monster_identifier;
    tell_nearby_monsters_to_recalculate_paths(data->x, data->y, true);

    // One record serves both groups. The smoke reuses the centre, times and duration of the flame,
    // so the two differ just in height, parent and flags.
    new_mirror_group_data mirror = {};
    mirror.center = cell_center(data->x, data->y);
    mirror.startup_transition_time = FIRE_TRANSITION_TICKS;
    mirror.ending_transition_time = FIRE_TRANSITION_TICKS;
    // 90 to 209 ticks, besides the two transitions of 150. This draw comes before those for the
    // flame and smoke parents.
    mirror.duration = FIRE_DURATION_LOWER_BOUND + vesk_random_share(FIRE_DURATION_DELTA);
    const fire_parent_group &flame = fire_globals.fire_groups[vesk_random_share(NUMBER_OF_FIRE_PROJECTILE_GROUPS)];
    mirror.parent_projectile_group_index = flame.index;
    mirror.parent_projectile_group_identifier = flame.identifier;
    // The flame groups' parents are the internal fire groups: their end puts the cell out.
    mirror.flags = _mirror_group_extinguishes_cell_flag;
    // Only the flame's index is kept: the sound report follows it to fade the fire out. The
    // smoke's index is dropped.
    cell->fire_mirror_group_index = new_mirror_group(&mirror);

    mirror.center.z += SMOKE_HEIGHT_ABOVE_FIRE;
    const fire_parent_group &smoke = fire_globals.smoke_groups[vesk_random_share(NUMBER_OF_SMOKE_PROJECTILE_GROUPS)];
    mirror.parent_projectile_group_index = smoke.index;
    mirror.parent_projectile_group_identifier = smoke.identifier;
    mirror.flags = 0;
    new_mirror_group(&mirror);
}

// ---- the tick

void update_fire()
{
    if (!map_can_catch_fire()) return;
    int32_t phase = game_.game_time & FIRE_DAMAGE_MASK;
    bool spreads = --fire_globals.ticks_until_fire_can_spread <= 0;
    if (spreads)
        fire_globals.ticks_until_fire_can_spread = TICKS_TILL_SPREADING_LOWER_BOUND
            + vesk_random_share(TICKS_TILL_SPREADING_DELTA);

    // Static, so it keeps the last tick's entries; resetting the count is what empties it.
    static burnable_cells list;
    list.count = 0;
    for (int32_t index = 0; index < fire_cell_globals.count; ++index) {
        fire_cell_data *cell = try_and_get_fire_cell(index);
        if (!cell) continue;
        // Spreads the damage work over the ticks: at game time 13 the phase is 5, and the cells at
        // index 5, 13, 21 and so on do damage.
        if ((index & FIRE_DAMAGE_MASK) == phase) {
            damage_definition definition = {};
            definition.type = _damage_fire;
            definition.flags = _damage_instantaneous_flag | _damage_does_not_make_monsters_flinch_flag;
            definition.damage_lower_bound = 64;
            definition.damage_delta = 32;
            definition.radius_lower_bound = 256;
            definition.radius_delta = 256;
            damage_data damage = {};
            damage.owner_unit_index = cell->owner_unit_index;
            damage.owner_monster_index = cell->owner_monster_index;
            damage.owner_monster_identifier = cell->owner_monster_identifier;
            damage.detonation_projectile_group_type = NONE;
            damage.epicenter = cell_center(cell->x, cell->y);
            cause_damage(NONE, &definition, &damage);
            cell = try_and_get_fire_cell(index); // damage reaches other tables: look the cell up again
            if (!cell) continue;
        }
        if (!spreads) continue;
        // Fire spreads along rows and columns, not diagonally.
        const int16_t neighbours[4][2] = {{int16_t(cell->x - 1), cell->y}, {int16_t(cell->x + 1), cell->y},
            {cell->x, int16_t(cell->y - 1)}, {cell->x, int16_t(cell->y + 1)}};
        for (const auto &n : neighbours) {
            // Leaves only the loop over the neighbours. The cells that follow must still do their
            // damage.
            if (list.count >= MAXIMUM_CELLS_ON_FIRE_PER_MAP) break;
            if (!cell_inside_mesh(n[0], n[1])) continue;
            if (get_mesh_cell(n[0], n[1])->flags & _mesh_cell_was_or_is_on_fire_flag) continue;
            mark_as_burnable(&list, n[0], n[1], cell);
        }
    }
    if (!spreads) return;
    for (int32_t i = 0; i < list.count; ++i) {
        const new_fire_cell_data &entry = list.entries[i];
        // The second of two draws a cell must pass: the first was against the chance of the
        // burning neighbour, this one against its own terrain. Entries are unique, so no cell is
        // started twice.
        if (cell_fire_spreading_chance(entry.x, entry.y) >= vesk_random()) start_fire(&entry);
    }
}

// Stops one unit short of the far edges, so the point still belongs to the last cell and not to
// one outside the mesh.
world_point2d fire_retreat_destination(const world_point2d *position, int16_t dx, int16_t dy)
{
    return {std::clamp<world_distance>(position->x + dx * WORLD_ONE, 0, mesh_globals.mesh_width * WORLD_ONE - 1),
        std::clamp<world_distance>(position->y + dy * WORLD_ONE, 0, mesh_globals.mesh_height * WORLD_ONE - 1)};
}

// Walks the objects in a square of 5 x 5 cells around the fire, cut off at the mesh edges, and has
// the monsters there plan new paths. With retreat set, those in the inner 3 x 3 that are free to
// step aside also get a waypoint.
void tell_nearby_monsters_to_recalculate_paths(int16_t x, int16_t y, bool retreat)
{
    int32_t x0 = std::max(0, x - MESH_CELL_SEARCH_RADIUS);
    int32_t x1 = std::min<int32_t>(mesh_globals.mesh_width - 1, x + MESH_CELL_SEARCH_RADIUS);
    int32_t y0 = std::max(0, y - MESH_CELL_SEARCH_RADIUS);
    int32_t y1 = std::min<int32_t>(mesh_globals.mesh_height - 1, y + MESH_CELL_SEARCH_RADIUS);
    // These three depend on the gameplay version alone, so they are worked out once for all
    // monsters.
    boolean use_artifact = current_gameplay_version >= GAMEPLAY_VERSION_170_BETA;
    boolean prefer_override = current_gameplay_version <= GAMEPLAY_VERSION_172;
    boolean default_to_object = current_gameplay_version <= GAMEPLAY_VERSION_160 || current_gameplay_version > 1800;
    for (int32_t cy = y0; cy <= y1; ++cy) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            for (int16_t object_index = get_mesh_cell(cx, cy)->first_object_index; object_index != NONE;) {
                const object_data *object = try_and_get_object_data(object_index);
                if (!object) break;
                // Read before the monster is dealt with, so the walk does not depend on the object
                // after that.
                int16_t next = object->next_object_index;
                if (object->owner == _object_is_monster) {
                    int16_t monster = object->owner_index;
                    const short_fixed *modifiers = get_monster_effect_modifiers(monster, use_artifact, prefer_override,
                        default_to_object);
                    if (modifiers && modifiers[_damage_kinetic] > 0) {
                        set_monster_needs_new_path(monster);
                        angle facing;
                        // The offset from the fire is also the direction of flight: with fire in
                        // (10, 10), a monster in (11, 9) gets dx 1 and dy -1 and goes one cell
                        // further that way. In the burning cell itself both are 0 and the waypoint
                        // is its own position.
                        int16_t dx = int16_t(cx - x), dy = int16_t(cy - y);
                        if (retreat && std::abs(dx) <= RETREAT_CELL_RADIUS && std::abs(dy) <= RETREAT_CELL_RADIUS
                            && monster_is_free_to_step_aside(monster, &facing)) {
                            world_point2d position = {object->location.position.x, object->location.position.y};
                            world_point2d destination = fire_retreat_destination(&position, dx, dy);
                            set_monster_waypoints(monster, 1, &destination, 0, facing);
                        }
                    }
                }
                object_index = next;
            }
        }
    }
}

// Deletes the record but leaves the mesh flag, so the cell cannot catch fire again. Monsters
// nearby are told to plan anew, without a retreat. A cell has at most one record, so the search
// ends at the first match.
void extinguish_fire_in_cell(int16_t x, int16_t y)
{
    if (!map_can_catch_fire()) return;
    for (int32_t index = 0; index < fire_cell_globals.count; ++index) {
        const fire_cell_data *cell = try_and_get_fire_cell(index);
        if (!cell || cell->x != x || cell->y != y) continue;
        tell_nearby_monsters_to_recalculate_paths(x, y, false);
        delete_datum(&fire_cell_globals, index);
        return;
    }
}

// Searches the table because the mesh flag cannot answer this: it stays set after the fire has
// gone out.
bool cell_is_on_fire(int16_t x, int16_t y)
{
    if (fire_cell_globals.count == NONE) return false;
    for (int32_t index = 0; index < fire_cell_globals.count; ++index) {
        const fire_cell_data *cell = try_and_get_fire_cell(index);
        if (cell && cell->x == x && cell->y == y) return true;
    }
    return false;
}

// Registered to run when a monster dies. Fires it owned burn on, but later damage names no monster
// as owner; the owning unit is kept. The records are part of the checksum, so the version test
// must stay as it is for older gameplay.
void orphan_monster_fires(int16_t monster_index, uint16_t /*monster_died_flags*/)
{
    if (current_gameplay_version <= GAMEPLAY_VERSION_170 || fire_cell_globals.count == NONE) return;
    for (int32_t index = 0; index < fire_cell_globals.count; ++index) {
        fire_cell_data *cell = try_and_get_fire_cell(index);
        if (cell && cell->owner_monster_index == monster_index) {
            cell->owner_monster_index = NONE;
            cell->owner_monster_identifier = NONE;
        }
    }
}

// ---- the sound report (presentation)

static int compare_fire_sources_sort_proc(const void *a, const void *b)
{
    // Loudest first. The volumes are widened to int before the subtraction, so it cannot overflow.
    return static_cast<const fire_source_data *>(b)->volume - static_cast<const fire_source_data *>(a)->volume;
}

void report_fire_as_sound_source(void *user_data, int16_t *count, report_ambient_sound_source_proc report)
{
    const world_location3d *listener = sound_listener_proc();
    if (!listener || fire_cell_globals.count == NONE || !mesh_globals.mesh_cells) return;
    ambient_sound_parameters ambient;
    if (!get_ambient_sound_parameters(DEFAULT_AMBIENT_FIRE_SOUND_TAG, &ambient)) return;
    int32_t base = ambient.volume_lower_bound;
    // Uses local_random because this runs per frame: a draw from vesk_random would shift the
    // sequence of the tick. A lower bound of 128, a delta of 64 and a draw of 32768 give 128 + 32
    // = 160.
    if (ambient.volume_delta > 0) base += (int32_t(ambient.volume_delta) * local_random()) >> 16;

    fire_globals.fire_source_count = 0;
    world_point2d here = {listener->position.x, listener->position.y};
    for (int32_t index = 0; index < fire_cell_globals.count; ++index) {
        const fire_cell_data *cell = try_and_get_fire_cell(index);
        if (!cell) continue;
        world_point2d center = {cell->x * WORLD_ONE + WORLD_ONE_HALF, cell->y * WORLD_ONE + WORLD_ONE_HALF};
        // A cheap test per axis drops far cells before the distance is computed.
        if (std::abs(center.x - here.x) > MAXIMUM_AMBIENT_SOUND_RADIUS
            || std::abs(center.y - here.y) > MAXIMUM_AMBIENT_SOUND_RADIUS)
            continue;
        world_distance d = distance2d(&here, &center);
        if (d >= ambient.outer_radius) continue;
        int32_t volume = base;
        // Full volume inside the inner radius, then a straight fall to 0 at the outer one. With
        // radii 1000 and 2000, distance 1500 and base 200 the volume is 500 * 200 / 1000 = 100.
        // Requiring inner < outer keeps the divisor above 0.
        if (d >= ambient.inner_radius && ambient.inner_radius < ambient.outer_radius)
            volume = (ambient.outer_radius - d) * base / (ambient.outer_radius - ambient.inner_radius);
        const mirror_group_data *flame = cell->fire_mirror_group_index == NONE
            ? nullptr
            : try_and_get_mirror_group(cell->fire_mirror_group_index);
        if (flame && flame->state == _mirror_state_ending) {
            // Fades with the flame: 75 of 150 ticks elapsed give 256 - 128 = 128, half the volume.
            // A transition time of 0 would divide by zero, so it leaves the volume unchanged.
            int32_t factor = flame->ending_transition_time
                ? 256 - flame->transition_ticks_elapsed * 256 / flame->ending_transition_time
                : 256;
            volume = (volume * factor) >> 8;
        }
        if (volume && fire_globals.fire_source_count < MAXIMUM_NUMBER_OF_FIRE_SOUND_SOURCES) {
            fire_source_data &source = fire_globals.fire_sources[fire_globals.fire_source_count++];
            source.location = {};
            source.location.position = {center.x, center.y, 0};
            source.volume = short_fixed(volume);
        }
    }
    qsort_private(fire_globals.fire_sources, size_t(fire_globals.fire_source_count), sizeof(fire_source_data),
        compare_fire_sources_sort_proc);
    int32_t reported = std::min<int32_t>(fire_globals.fire_source_count, NUMBER_OF_FIRE_SOURCES_TO_REPORT);
    // After the sort this takes the loudest source, unless the shared list already holds seven
    // sounds. The ground height is looked up here and not in the loop above, so only a reported
    // fire costs that work.
    for (int32_t i = 0; i < reported && *count < MAXIMUM_RAW_AMBIENT_SOUNDS; ++i) {
        fire_source_data &source = fire_globals.fire_sources[i];
        world_point2d point = {source.location.position.x, source.location.position.y};
        source.location.position.z = get_mesh_height(&point, _land_height);
        report(user_data, &source.location, ambient.index, source.volume);
        *count += 1;
    }
}

// Covers the burning cells and the spreading clock, the state the tick depends on. Without a table
// the fresh CRC is returned, so maps that cannot burn all give the same value.
uint32_t checksum_fire()
{
    uint32_t crc;
    crc_new(&crc);
    if (fire_cell_globals.count == NONE) return crc;
    const uint32_t parts[2] = {checksum_datum_array(&fire_cell_globals),
        uint32_t(fire_globals.ticks_until_fire_can_spread)};
    crc_checksum_buffer(&crc, parts, sizeof(parts));
    return crc;
}

} // namespace vesk
