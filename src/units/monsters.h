// monsters.h: units and their per-tick behaviour.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_monsters();

void initialize_monsters_for_new_map();
void dispose_monsters_from_old_map();
void initialize_explosions_for_new_map();
void dispose_explosions_from_old_map();
void update_monsters();
void update_monsters_13();
void update_explosions();
inline constexpr int32_t MAXIMUM_MONSTER_INITIALIZERS = 400;
inline constexpr int32_t MONSTER_INITIALIZER_SIZE = 40; // one stored veteran
void reset_monster_initializers();
// The size in bytes of the veterans (count x 40) and, given a buffer, the stored big-endian records.
void export_monster_initializers(void *buffer, int32_t *size);
// Stored records: size a whole number of 40-byte records, at most 400; false (Data Corrupted) otherwise.
bool import_monster_initializers(const void *buffer, int32_t size);
void backup_monster_initializers();
void restore_monster_initializers_from_backup();
void build_monster_initializers();
void build_initial_monster_visibility();
void preload_monster_sequences();
void initialize_monster_placements_for_new_map();
void initialize_internal_projectile_groups_for_new_map();
void unmark_monsters_being_traded();
void encode_postgame_report();
void finalize_winning_team();
void build_zorvex_net_game_standings(int16_t reason);

void new_monster_palette_entry(marker_palette_entry *entry);
int16_t new_monster(marker_data *marker);
// Recomputes the units standing near a cell whose terrain changed.
void update_monster_impassability_for_cell(int16_t x, int16_t y);
// The cells passed to update_monster_impassability_for_cell, in order, since the last reset (for tests).
int32_t get_recorded_impassability_cells(int32_t *cells, int32_t maximum);
void reset_recorded_impassability_cells();


// The 16 effect modifiers of a unit (one per damage type), or null when the unit has none of its own to give.
const short_fixed *get_monster_effect_modifiers(int16_t monster_index, boolean use_artifact, boolean prefer_override,
    boolean default_to_object);
// The flags of a unit's definition (_monster_cannot_be_healed_flag ...).
uint32_t get_monster_definition_flags(int16_t monster_index);
enum : uint32_t {
    _monster_flies_flag = 1u << 3,
    _monster_cannot_be_healed_flag = 1u << 17,
    _monster_targetable_if_ambient_flag = 1u << 25,
};
// The behaviour bits of a definition (hack_flags).
enum : uint16_t {
    _monster_hack_enemies_cant_see_mana_flag = 1u << 4,
    _monster_hack_mana_isnt_shown_flag = 1u << 5,
};

// ---- the unit table and definitions: the fields path finding and obstacle avoidance read and write

inline constexpr int16_t MAXIMUM_MONSTERS_PER_MAP = 400;
inline constexpr int16_t MAXIMUM_MONSTER_DEFINITIONS_PER_MAP = 256;

enum : uint32_t {
    _monster_has_valid_target_flag = 1u << 0,
    _monster_has_valid_target_index_flag = 1u << 3,
    _monster_has_valid_target_location_flag = 1u << 4,
    _monster_needs_new_path_flag = 1u << 5,
    _monster_has_obstructed_path_flag = 1u << 7,
    _monster_wants_to_pick_up_object_flag = 1u << 14,
    _monster_ignores_user_commands_flag = 1u << 28,
};

enum : uint32_t {
    _monster_is_invisible_extra_flag = 1u << 2,
    _monster_is_confused_extra_flag = 1u << 8,
    _monster_is_netgame_target_extra_flag = 1u << 11,
    _monster_is_ambient_life_extra_flag = 1u << 12,
    _monster_is_hunted_creature_extra_flag = 1u << 13,
    _monster_is_berserk_extra_flag = 1u << 14,
    _monster_deviating_left_extra_flag = 1u << 20,
};

enum : int8_t {
    _monster_action_none,
    _monster_action_idle,
    _monster_action_celebrating,
    _monster_action_taunting,
    _monster_action_moving,
    _monster_action_turning,
    _monster_action_holding_for_attack,
    _monster_action_aiming_attack,
    _monster_action_attacking,
    _monster_action_blocking,
    _monster_action_picking_up,
    _monster_action_being_healed,
    _monster_action_being_held,
    _monster_action_stoned,
    _monster_action_paralyzed,
    _monster_action_taking_damage,
    _monster_action_being_propelled,
    NUMBER_OF_MONSTER_ACTIONS
};
static_assert(_monster_action_paralyzed == 14 && NUMBER_OF_MONSTER_ACTIONS == 17);

enum : uint8_t { _monster_more_hack_walks_around_blockage_flag = 1u << 3 };
enum : int16_t { _size_small, _size_man, _size_giant };

struct monster_definition {
    uint32_t flags;
    uint16_t terrain_impassability_flags;
    short_world_distance pathfinding_radius;
    int16_t size;
    uint8_t more_hack_flags;
    int16_t object_type;
    uint16_t hack_flags;
    int16_t monster_class;
    short_fixed maximum_mana;
};

struct monster_data {
    int16_t identifier;
    int16_t type;
    uint32_t flags;
    uint32_t extra_flags;
    int16_t object_index;
    int8_t owner_team_index;
    int8_t owner_player_index;
    int16_t path_index;
    angle desired_yaw;
    world_point2d path_destination;
    int16_t target_monster_index;
    int16_t avoiding_object_index;
    int16_t pick_up_object_index;
    int16_t pick_up_object_identifier;
    short_fixed mana;
    short_world_distance base_movement_speed;
    short_world_distance height_over_mesh;
    int8_t action;
    int16_t current_overhead_text_index; // the label shown over the unit, NONE for none; a new unit starts NONE
};

extern datum_globals monster_data_globals;

inline monster_data *get_monster_data(int32_t index)
{
    return static_cast<monster_data *>(get_datum(&monster_data_globals, index));
}
inline monster_data *try_and_get_monster_data(int32_t index)
{
    return static_cast<monster_data *>(try_and_get_datum(&monster_data_globals, index));
}
monster_definition *get_monster_definition(int16_t definition_index);

bool monsters_are_allied(const monster_data *monster0, const monster_data *monster1);
// Whether a unit keeps its pathfinding radius, rather than its object's, from an obstructing unit.
bool use_monster_pathfinding_radius(int16_t monster_index, int16_t obstructing_monster_index);
// Appends the world rectangle of a model cell with impassable terrain, grown by radius; the caller holds the room.
void report_obstructed_cell_bounds(int32_t x, int32_t y, world_rectangle2d *bounds, int32_t *count, int32_t radius);
// The monster_class of a unit's definition.
enum : int16_t { _monster_class_ambient_life = 5 };
int16_t get_monster_definition_class(int16_t monster_index);
// When set, answers the class in place of the definition (tests of callers that have no units).
extern int16_t (*get_monster_definition_class_proc)(int16_t monster_index);

// The local player's relation to a unit.
enum : uint32_t {
    _evaluate_monster_controllable_flag = 1,
    _evaluate_monster_friendly_flag = 2,
    _evaluate_monster_owned_flag = 4,
};
uint32_t evaluate_monster(int16_t monster_index);

// The local player's visibility, 2 bits per cell (_far_visibility_flag, _close_visibility_flag), 16 cells per
// 32-bit word in rows of mesh width / 16 words; null while no visibility is built, which sees everything.
enum : uint32_t { _far_visibility_flag = 1, _close_visibility_flag = 2 };
extern uint32_t *visibility_front_buffer;
// The two visibility bits of a cell for the local player; an unbuilt buffer sees every cell of the mesh.
uint32_t get_local_cell_visibility(int32_t x, int32_t y);
// The cells ever seen, in the same layout: every rebuilt buffer ORed in; null while none is built.
extern uint32_t *visibility_permanent_buffer;
uint32_t get_local_cell_permanent_visibility(int32_t x, int32_t y);
struct object_data;
// Whether the local player sees an object whose cell has the given two bits, and (when asked) whether it sees it
// fully rather than faintly.
bool get_local_object_visibility_lowlevel(const object_data *object, uint32_t cell_visibility, bool *fully_visible);

// ---- what the world asks of units
inline constexpr int32_t MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS = 8;
using monster_died_proc = void (*)(int16_t monster_index, uint16_t monster_died_flags);
// Appends a procedure called whenever a unit dies, is hidden or removed; the new count.
int16_t register_monster_died_proc(monster_died_proc proc);
void call_monster_died_procs(int16_t monster_index, uint16_t monster_died_flags);
// Replaces the unit's waypoints (at most 4).
void set_monster_waypoints(int16_t monster_index, int16_t waypoint_count, const world_point2d *waypoints,
    uint16_t flags, angle final_facing);
// The unit must plan its path again (its _monster_needs_new_path_flag).
void set_monster_needs_new_path(int16_t monster_index);
// Whether the unit follows no path and does not stand its ground, with the facing it means to end at.
bool monster_is_free_to_step_aside(int16_t monster_index, angle *final_desired_yaw);

// ---- what projectiles ask of units
// The object of a unit, NONE for none.
int16_t get_monster_object_index(int16_t monster_index);
int16_t get_monster_identifier(int16_t monster_index);
int16_t get_monster_unit_type(int16_t monster_index);
int16_t get_monster_owner_player_index(int16_t monster_index);
// The origin flags a unit gives what it throws (the _projectile_originated_from_..._flag bits of a projectile).
uint16_t get_monster_projectile_origin_flags(int16_t monster_index);
// Ends a unit's teleport or absence: clears its teleporting-in and left-the-mesh flags and its object's
// invisibility, and from gameplay version 1710 on sets its height over the mesh again.
void make_monster_visible(int16_t monster_index);

} // namespace vesk
