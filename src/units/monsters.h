// monsters.h: units and their per-tick behaviour.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "units/alliances.h"
#include "units/monster_definitions.h"
#include "world/world.h"

namespace vesk {

void initialize_monsters();

void initialize_monsters_for_new_map();
void dispose_monsters_from_old_map();
void preload_monster_sequences();
void unmark_monsters_being_traded();

// After a cell's terrain changed: every unit in the 3 x 3 cells around it (within the mesh) takes its cell
// impassability flags again at its position and plans a new path.
void update_monster_impassability_for_cell(int16_t x, int16_t y);
// Test seams: the cells passed to update_monster_impassability_for_cell, in order, since the last reset.
int32_t get_recorded_impassability_cells(int32_t *cells, int32_t maximum);
void reset_recorded_impassability_cells();


// The 16 effect modifiers of a unit (one per damage type): with use_artifact, those its artifact in hand lends,
// unless prefer_override and the artifact has made the unit its own kind, or from 1601 the artifact leaves them
// alone; otherwise those of its object's definition (default_to_object) or of its kind's object type. Null for a
// free slot, which has none of its own to give.
const short_fixed *get_monster_effect_modifiers(int16_t monster_index, boolean use_artifact, boolean prefer_override,
    boolean default_to_object);
// The attack record an attack index means for the unit (ARTIFACT_ATTACK_INDEX: its artifact's); always a record.
const monster_attack_definition *get_monster_attack_definition(int16_t monster_index, int16_t attack_index);
// The flags of a unit's definition (_monster_cannot_be_healed_flag ...).
uint32_t get_monster_definition_flags(int16_t monster_index);
struct artifact_definition;
// Whether an artifact's restriction admits the unit to what it overrides (its kind or its attack): unrestricted,
// restricted to the kind the unit was created as, or to the collection of the kind it is now.
bool artifact_override_applies_to_monster(const monster_data *monster, const artifact_definition *artifact);

// ---- the unit record and the unit table

inline constexpr int16_t MAXIMUM_MONSTERS_PER_MAP = 400;
inline constexpr int32_t MAXIMUM_MONSTER_NAME_LENGTH = 17;
inline constexpr int32_t MAXIMUM_WAYPOINTS_PER_MONSTER = 4;
inline constexpr short_world_distance MONSTER_MELEE_RADIUS = 85;
inline constexpr int16_t ARTIFACT_ATTACK_INDEX = -69; // the attack index of the carried artifact's override attack
inline constexpr int32_t MAXIMUM_ARTIFACTS_PER_MONSTER = 9;

enum : int16_t {
    _monster_has_valid_target_bit,
    _monster_responding_to_command_bit,
    _monster_responding_to_target_command_bit,
    _monster_has_valid_target_index_bit,
    _monster_has_valid_target_location_bit,
    _monster_needs_new_path_bit,
    _monster_needs_to_stop_bit,
    _monster_has_obstructed_path_bit,
    _monster_in_proximity_to_target_bit,
    _monster_has_looped_waypoints_bit,
    _monster_has_back_and_forth_looped_waypoints_bit,
    _monster_looping_back_through_waypoints_bit,
    _monster_has_final_desired_yaw_bit,
    _monster_has_attacked_bit,
    _monster_wants_to_pick_up_object_bit,
    _monster_attack_was_aborted_bit,
    _monster_did_not_get_targeting_solution_bit,
    _monster_is_evading_obstacle_to_attack_bit,
    _monster_evading_obstacle_bit,
    _monster_needs_to_retreat_bit,
    _monster_is_retreating_bit,
    _monster_should_close_on_target_bit,
    _monster_was_stopped_bit,
    _monster_will_use_special_ability_bit,
    _monster_is_using_special_ability_bit,
    _monster_has_celebrated_bit,
    _monster_healing_cannot_be_stopped_bit,
    _monster_has_received_user_command_bit,
    _monster_ignores_user_commands_bit,
    _monster_target_has_caused_melee_damage_bit,
    _monster_has_left_the_mesh_bit,
    _monster_standing_ground_bit,
    NUMBER_OF_MONSTER_DATA_FLAGS
};
enum : uint32_t {
    _monster_has_valid_target_flag = 1u << _monster_has_valid_target_bit,
    _monster_responding_to_command_flag = 1u << _monster_responding_to_command_bit,
    _monster_responding_to_target_command_flag = 1u << _monster_responding_to_target_command_bit,
    _monster_has_valid_target_index_flag = 1u << _monster_has_valid_target_index_bit,
    _monster_has_valid_target_location_flag = 1u << _monster_has_valid_target_location_bit,
    _monster_needs_new_path_flag = 1u << _monster_needs_new_path_bit,
    _monster_needs_to_stop_flag = 1u << _monster_needs_to_stop_bit,
    _monster_has_obstructed_path_flag = 1u << _monster_has_obstructed_path_bit,
    _monster_in_proximity_to_target_flag = 1u << _monster_in_proximity_to_target_bit,
    _monster_has_looped_waypoints_flag = 1u << _monster_has_looped_waypoints_bit,
    _monster_has_back_and_forth_looped_waypoints_flag = 1u << _monster_has_back_and_forth_looped_waypoints_bit,
    _monster_looping_back_through_waypoints_flag = 1u << _monster_looping_back_through_waypoints_bit,
    _monster_has_final_desired_yaw_flag = 1u << _monster_has_final_desired_yaw_bit,
    _monster_has_attacked_flag = 1u << _monster_has_attacked_bit,
    _monster_wants_to_pick_up_object_flag = 1u << _monster_wants_to_pick_up_object_bit,
    _monster_attack_was_aborted_flag = 1u << _monster_attack_was_aborted_bit,
    _monster_did_not_get_targeting_solution_flag = 1u << _monster_did_not_get_targeting_solution_bit,
    _monster_is_evading_obstacle_to_attack_flag = 1u << _monster_is_evading_obstacle_to_attack_bit,
    _monster_evading_obstacle_flag = 1u << _monster_evading_obstacle_bit,
    _monster_needs_to_retreat_flag = 1u << _monster_needs_to_retreat_bit,
    _monster_is_retreating_flag = 1u << _monster_is_retreating_bit,
    _monster_should_close_on_target_flag = 1u << _monster_should_close_on_target_bit,
    _monster_was_stopped_flag = 1u << _monster_was_stopped_bit,
    _monster_will_use_special_ability_flag = 1u << _monster_will_use_special_ability_bit,
    _monster_is_using_special_ability_flag = 1u << _monster_is_using_special_ability_bit,
    _monster_has_celebrated_flag = 1u << _monster_has_celebrated_bit,
    _monster_healing_cannot_be_stopped_flag = 1u << _monster_healing_cannot_be_stopped_bit,
    _monster_has_received_user_command_flag = 1u << _monster_has_received_user_command_bit,
    _monster_ignores_user_commands_flag = 1u << _monster_ignores_user_commands_bit,
    _monster_target_has_caused_melee_damage_flag = 1u << _monster_target_has_caused_melee_damage_bit,
    _monster_has_left_the_mesh_flag = 1u << _monster_has_left_the_mesh_bit,
    _monster_standing_ground_flag = 1u << _monster_standing_ground_bit,
};
enum : int16_t {
    _monster_actually_moved_extra_bit,
    _monster_has_no_visibility_extra_bit,
    _monster_is_invisible_extra_bit,
    _monster_does_not_autotarget_extra_bit,
    _monster_cannot_be_autotargeted_extra_bit,
    _monster_failed_to_attack_extra_bit,
    _monster_evading_left_extra_bit,
    _monster_evading_right_extra_bit,
    _monster_is_confused_extra_bit,
    _monster_ignores_model_collisions_extra_bit,
    _monster_wants_to_run_extra_bit,
    _monster_is_netgame_target_extra_bit,
    _monster_is_ambient_life_extra_bit,
    _monster_is_hunted_creature_extra_bit,
    _monster_is_berserk_extra_bit,
    _monster_chain_lightning_prevention_extra_bit,
    _monster_inside_object_extra_bit,
    _monster_inside_object_allowed_extra_bit,
    _monster_has_deferred_movement_command_extra_bit,
    _monster_is_uncontrollable_extra_bit,
    _monster_deviating_left_extra_bit,
    _monster_should_use_closest_range_attack_extra_bit,
    _monster_should_spawn_entrance_proj_group_extra_bit,
    _monster_is_being_traded_extra_bit,
    _monster_was_stoned_prior_to_heal_extra_bit,
    _monster_immobile_extra_bit,
    _monster_deferred_uses_special_extra_bit,
    _monster_will_use_old_collision_detection_extra_bit,
    _monster_is_affected_by_collection_override_extra_bit,
    _monster_was_controllable_extra_bit,
    NUMBER_OF_EXTRA_MONSTER_DATA_FLAGS
};
enum : uint32_t {
    _monster_actually_moved_extra_flag = 1u << _monster_actually_moved_extra_bit,
    _monster_has_no_visibility_extra_flag = 1u << _monster_has_no_visibility_extra_bit,
    _monster_is_invisible_extra_flag = 1u << _monster_is_invisible_extra_bit,
    _monster_does_not_autotarget_extra_flag = 1u << _monster_does_not_autotarget_extra_bit,
    _monster_cannot_be_autotargeted_extra_flag = 1u << _monster_cannot_be_autotargeted_extra_bit,
    _monster_failed_to_attack_extra_flag = 1u << _monster_failed_to_attack_extra_bit,
    _monster_evading_left_extra_flag = 1u << _monster_evading_left_extra_bit,
    _monster_evading_right_extra_flag = 1u << _monster_evading_right_extra_bit,
    _monster_is_confused_extra_flag = 1u << _monster_is_confused_extra_bit,
    _monster_ignores_model_collisions_extra_flag = 1u << _monster_ignores_model_collisions_extra_bit,
    _monster_wants_to_run_extra_flag = 1u << _monster_wants_to_run_extra_bit,
    _monster_is_netgame_target_extra_flag = 1u << _monster_is_netgame_target_extra_bit,
    _monster_is_ambient_life_extra_flag = 1u << _monster_is_ambient_life_extra_bit,
    _monster_is_hunted_creature_extra_flag = 1u << _monster_is_hunted_creature_extra_bit,
    _monster_is_berserk_extra_flag = 1u << _monster_is_berserk_extra_bit,
    _monster_chain_lightning_prevention_extra_flag = 1u << _monster_chain_lightning_prevention_extra_bit,
    _monster_inside_object_extra_flag = 1u << _monster_inside_object_extra_bit,
    _monster_inside_object_allowed_extra_flag = 1u << _monster_inside_object_allowed_extra_bit,
    _monster_has_deferred_movement_command_extra_flag = 1u << _monster_has_deferred_movement_command_extra_bit,
    _monster_is_uncontrollable_extra_flag = 1u << _monster_is_uncontrollable_extra_bit,
    _monster_deviating_left_extra_flag = 1u << _monster_deviating_left_extra_bit,
    _monster_should_use_closest_range_attack_extra_flag = 1u << _monster_should_use_closest_range_attack_extra_bit,
    _monster_should_spawn_entrance_proj_group_extra_flag = 1u << _monster_should_spawn_entrance_proj_group_extra_bit,
    _monster_is_being_traded_extra_flag = 1u << _monster_is_being_traded_extra_bit,
    _monster_was_stoned_prior_to_heal_extra_flag = 1u << _monster_was_stoned_prior_to_heal_extra_bit,
    _monster_immobile_extra_flag = 1u << _monster_immobile_extra_bit,
    _monster_deferred_uses_special_extra_flag = 1u << _monster_deferred_uses_special_extra_bit,
    _monster_will_use_old_collision_detection_extra_flag = 1u << _monster_will_use_old_collision_detection_extra_bit,
    _monster_is_affected_by_collection_override_extra_flag = 1u
        << _monster_is_affected_by_collection_override_extra_bit,
    _monster_was_controllable_extra_flag = 1u << _monster_was_controllable_extra_bit,
};
enum : int16_t {
    _monster_name_dirty_bit,
    _monster_experience_dirty_bit,
    _monster_flavor_dirty_bit,
    _monster_items_dirty_bit,
    _monster_type_dirty_bit,
    _monster_headshot_dirty_bit,
    _monster_special_ability_dirty_bit,
    _monster_ammunition_dirty_bit,
    NUMBER_OF_MONSTER_DISPLAY_DIRTY_FLAGS
};
enum : uint8_t {
    _monster_name_dirty_flag = uint8_t(1u << _monster_name_dirty_bit),
    _monster_experience_dirty_flag = uint8_t(1u << _monster_experience_dirty_bit),
    _monster_flavor_dirty_flag = uint8_t(1u << _monster_flavor_dirty_bit),
    _monster_items_dirty_flag = uint8_t(1u << _monster_items_dirty_bit),
    _monster_type_dirty_flag = uint8_t(1u << _monster_type_dirty_bit),
    _monster_headshot_dirty_flag = uint8_t(1u << _monster_headshot_dirty_bit),
    _monster_special_ability_dirty_flag = uint8_t(1u << _monster_special_ability_dirty_bit),
    _monster_ammunition_dirty_flag = uint8_t(1u << _monster_ammunition_dirty_bit),
};

// Set while a unit waits for its entrance effect to finish; the same bit as the celebration mark, so a unit that
// has not appeared yet cannot celebrate.
inline constexpr uint32_t _monster_is_teleporting_in_flag = _monster_has_celebrated_flag;
static_assert(_monster_is_teleporting_in_flag == 33554432u && _monster_standing_ground_flag == 0x80000000u);
static_assert(NUMBER_OF_MONSTER_DATA_FLAGS == 32 && NUMBER_OF_EXTRA_MONSTER_DATA_FLAGS == 30);
static_assert(NUMBER_OF_MONSTER_DISPLAY_DIRTY_FLAGS == 8);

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
    NUMBER_OF_MONSTER_ACTIONS,
    // The action enumeration goes on with the values action_permutation takes.
    _monster_action_permutation_walking = NUMBER_OF_MONSTER_ACTIONS + 1,
    _monster_action_permutation_running,
    _monster_action_permutation_gliding,
    _monster_action_permutation_turning_to_stone,
    _monster_action_permutation_stoned,
    _monster_action_permutation_being_paralyzed,
    _monster_action_permutation_paralyzed,
    _monster_action_permutation_recovering_from_paralysis,
    _monster_idle_primary,
    _monster_idle_transition_to_primary,
    _monster_idle_secondary,
    _monster_idle_transition_to_secondary,
    _monster_special_ability_explode,
    _monster_special_ability_dark_dream,
    _monster_special_ability_light_dream,
    _monster_special_ability_dark_taunt,
    _monster_special_ability_light_taunt,
    _monster_special_ability_relic_search,
    _monster_special_ability_place_projectile,
    _monster_special_ability_drop,
    _monster_death_soft,
    _monster_death_hard,
    _monster_death_disintegration,
    _monster_death_fire,
};
static_assert(_monster_action_paralyzed == 14 && NUMBER_OF_MONSTER_ACTIONS == 17);
static_assert(_monster_action_permutation_walking == 18 && _monster_idle_primary == 26);
static_assert(_monster_special_ability_explode == 30 && _monster_death_soft == 38 && _monster_death_fire == 41);

// The indexes of a definition's spelling string list, and the ways a special ability is aimed.
enum : int16_t {
    _monster_spelling_singular_index,
    _monster_spelling_plural_index,
    _monster_spelling_inventory_none_index,
};
enum : int16_t {
    _special_ability_immediate,
    _special_ability_any_target,
    _special_ability_enemy_target,
    _special_ability_ground,
};


// One unit. Held only in memory (it carries a pointer); films and saved games name units by identifier.
struct monster_data {
    int16_t identifier; // 0 for a free slot
    int16_t type;
    uint32_t flags;
    uint32_t extra_flags;
    int16_t object_index;
    int16_t carrying_object_index;
    int16_t artifact_index;
    int16_t local_projectile_group_index;
    int16_t unit_type;
    int8_t owner_team_index;
    int8_t owner_player_index;
    byte cell_impassability_flags;
    int8_t ticks_until_updating;
    uint16_t terrain_impassability_flags;
    int16_t repeated_obstruction_count;
    int16_t path_index;
    short_world_distance path_segment_length;
    int8_t waypoint_count;
    int8_t waypoint_index;
    angle desired_yaw;
    angle final_desired_yaw;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    world_point2d path_destination;
    world_point2d target_location;
    world_point2d last_target_location;
    short_world_distance target_location_height;
    int16_t target_monster_index;
    int16_t deferred_target_index;
    int16_t attack_timer;
    int16_t confusion_timer;
    int16_t estimated_projectile_flight_time;
    angle estimated_projectile_pitch;
    short_world_distance projectile_initial_velocity;
    int16_t avoiding_object_index;
    int16_t pick_up_object_index;
    int16_t pick_up_object_identifier;
    int16_t aggressor_monster_index;
    int16_t internal_command_identifier;
    short_fixed mana;
    short_world_distance base_movement_speed;
    int16_t formation_identifier;
    int16_t formation_position;
    int16_t formation_index;
    int16_t last_formation_index;
    angle formation_angle;
    short_world_distance height_over_mesh;
    int8_t action;
    int8_t action_permutation;
    int8_t ammunition_count;
    byte display_dirty_flags;
    byte experience;
    int8_t battles_survived;
    int8_t original_name_string_index;
    int8_t maximum_artifacts_carried;
    int8_t held_object_count;
    uint8_t orig_color_table_index;
    int16_t collection_reference_index;
    int16_t held_object_indexes[MAXIMUM_ARTIFACTS_PER_MONSTER];
    int16_t current_local_projectile_group_index;
    int16_t current_overhead_text_index; // the label shown over the unit, NONE for none; a new unit starts NONE
    uint32_t artifact_timer;
    int16_t orig_type;
    short_world_distance orig_base_movement_speed;
    void *monster_map_action_data;
    int32_t map_action_index;
    int32_t marker_index;
    angle propelled_yaw;
    int16_t propelled_timer;
    int16_t propulsion_speed;
    char name[MAXIMUM_MONSTER_NAME_LENGTH + 1];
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

// Whether a unit keeps its pathfinding radius, rather than its object's, from an obstructing unit.
bool use_monster_pathfinding_radius(int16_t monster_index, int16_t obstructing_monster_index);
// The monster_class of a unit's definition.
int16_t get_monster_definition_class(int16_t monster_index);

// The local player's relation to a unit: 0, 2 (a friend's), 3 (a teammate's under its captain), 6 (owned but not
// to be commanded) or 7.
enum : int16_t {
    _evaluate_monster_controllable_bit,
    _evaluate_monster_friendly_bit,
    _evaluate_monster_owned_bit,
    NUMBER_OF_EVALUATE_MONSTER_FLAGS
};
enum : uint32_t {
    _evaluate_monster_controllable_flag = 1u << _evaluate_monster_controllable_bit,
    _evaluate_monster_friendly_flag = 1u << _evaluate_monster_friendly_bit,
    _evaluate_monster_owned_flag = 1u << _evaluate_monster_owned_bit,
};
uint32_t evaluate_monster(int16_t monster_index);
// The same for selecting the unit: ambient life is never controllable, and one that may be attacked is no friend.
uint32_t evaluate_monster_for_selection_purposes(int16_t monster_index);

// ---- identifiers and lists of units: slots are valid within a tick, identifiers across ticks and machines

// The identifier of each listed slot, in order; the slots must be in use.
void monster_indexes_to_monster_identifiers(const int16_t *monster_indexes, int16_t *monster_identifiers,
    int32_t count);
// For each identifier in order, the lowest used slot carrying it; identifiers no unit carries are dropped and a
// repeated one gives its slot again. The number of slots written.
int32_t monster_identifiers_to_monster_indexes(const int16_t *monster_identifiers, int16_t *monster_indexes,
    int32_t count);
// The filters remove in place, keeping the order of the rest, and return the new count.
int32_t remove_incapacitated_monster_indexes(int16_t *monster_indexes, int32_t count);
int32_t remove_monster_indexes_under_user_control(int16_t *monster_indexes, int32_t count);
int32_t remove_monsters_that_have_left_the_mesh(int16_t *monster_indexes, int32_t count);

// The local player's visibility (built in monster_visibility), 2 bits per cell (_far_visibility_flag,
// _close_visibility_flag), 16 cells per 32-bit word in rows of mesh width / 16 words; null while no visibility is
// built, which sees everything.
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
// What a died procedure is told: 0 when the unit hides, 2 when it changes owner or is deleted silently, 3 when it
// dies or is deleted with its death shown.
enum : int16_t { _monster_died_show_censored_death_bit, _monster_died_clear_presets_bit };
enum : uint16_t {
    _monster_died_show_censored_death_flag = 1u << _monster_died_show_censored_death_bit,
    _monster_died_clear_presets_flag = 1u << _monster_died_clear_presets_bit,
};
using monster_died_proc = void (*)(int16_t monster_index, uint16_t monster_died_flags);
// Appends a procedure called, in registration order and while the record is still whole, whenever a unit dies, is
// hidden, changes owner or is removed; the new count. A procedure already registered is not added twice.
int16_t register_monster_died_proc(monster_died_proc proc);
void call_monster_died_procs(int16_t monster_index, uint16_t monster_died_flags);
// Replaces the unit's waypoints (at most 4).
void set_monster_waypoints(int16_t monster_index, int16_t waypoint_count, const world_point2d *waypoints,
    uint16_t flags, angle final_facing);
// Gives one unit a spot to attack (bit 0 of the flags: with its special ability; bit 1: ignoring models).
void set_monster_target_location(int16_t monster_index, const world_point3d *point, uint16_t flags);
// ---- target and general orders (monster_target_orders)
// Gives one unit a target unit (NONE for none) under a target order's flags (_command_target_..._bit); a unit in an
// attack it may not break off keeps attacking and takes the target after it.
void set_monster_target_index(int16_t monster_index, uint16_t target_flags, int16_t target_monster_index);
// Spreads aggressors over targets in rounds: each round gives the targets nearest the aggressors' centre one
// nearest free aggressor each, until every aggressor free to take one has a target.
void pair_attackers_with_targets(uint16_t target_flags, int16_t aggressor_count, int16_t target_count,
    const int16_t *aggressor_indexes, const int16_t *target_indexes);
// The stop, special-ability and stand-ground orders.
void stop_monsters(int16_t monster_count, const int16_t *monster_indexes, boolean stop, boolean stand_ground,
    boolean special_ability);
// The unit must plan its path again (its _monster_needs_new_path_flag).
void set_monster_needs_new_path(int16_t monster_index);
// Whether the unit follows no path and does not stand its ground, with the facing it means to end at (its final
// desired yaw).
bool monster_is_free_to_step_aside(int16_t monster_index, angle *final_desired_yaw);

// ---- what projectiles ask of units
// The object of a unit, NONE for none.
int16_t get_monster_object_index(int16_t monster_index);
int16_t get_monster_identifier(int16_t monster_index);
int16_t get_monster_unit_type(int16_t monster_index);
int16_t get_monster_owner_player_index(int16_t monster_index);
// The origin flags a unit gives what it throws (the _projectile_originated_from_..._flag bits of a projectile).
uint16_t get_monster_projectile_origin_flags(int16_t monster_index);
// ---- services to the interface and the world
// The unit's own name, or when it has none the one its kind's names list gives it (the kind it was created as when
// it has turned into a kind of another collection); never null.
const char *get_monster_name(int16_t monster_index);
// The name of a kind for a count of its units: plural unless the count is 1 or the list holds one string only.
const char *get_monster_spelling(int16_t monster_type, int16_t count);
// The centre of the units' objects (integer averages) and the largest distance along x or y from it to one of them;
// (-1, -1) and 0 for no units.
world_distance get_centerpoint_of_monster_indexes(int16_t count, const int16_t *monster_indexes, world_point2d *center);
// Sets the height of a unit's object for where it stands (ground, floating media or its height over the mesh).
void update_monster_location_height(int16_t monster_index);
// Makes a unit magically invisible (not targeted, seen shimmering by its own team and not at all by others) or
// visible again.
void set_monster_magical_invisibility(int16_t monster_index, boolean invisible);
// The velocity a moving unit's object shows between ticks: its speed over the terrain along its facing; zero for
// any other object.
void find_monster_smooth_velocity(int16_t object_index, world_vector3d *velocity);
// Ends a unit's teleport or absence: clears its teleporting-in and left-the-mesh flags and its object's
// invisibility, and from gameplay version 1710 on sets its height over the mesh again.
void finish_monster_entrance(int16_t monster_index);

} // namespace vesk
