// monster_attacks.h: choosing and running a unit's attacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct monster_attack_definition;
struct monster_data;
struct object_definition;

// The shape sequence an attack animates with when aimed at the pitch.
int16_t get_monster_attack_sequence_index(const monster_attack_definition *attack, angle pitch);
// The attacking action's procedure.
void monster_attacking(int16_t monster_index);

// Modes of choose_monster_attack_index.
enum : int16_t {
    _choose_best_possible_attack_index,
    _choose_best_immediate_attack_index,
    _choose_special_ability_attack_index,
    _choose_reflexive_special_ability_attack_index,
};
// An attack index of the unit's definition (0..3, or the special ability's) for the mode, NONE for none.
int16_t choose_monster_attack_index(int16_t monster_index, int16_t mode);
// Starts an attack when the unit may attack now; true when one was started.
bool try_monster_attack(int16_t monster_index);
// Whether the unit has what the attack spends: a carried projectile, ammunition, mana (or room for the mana it gives).
bool validate_monster_attack_use(int16_t monster_index, int16_t attack_index);
// The attack's minimum and maximum range against a target point at that range: a missile reaches further downhill
// (less far uphill, never under its minimum), and one that lobs at units standing well above it has no minimum.
void monster_attack_ranges_for_height(int16_t monster_index, const monster_attack_definition *attack,
    const world_point3d *target_point, int32_t range, int32_t *minimum_range, int32_t *maximum_range);
// NONE without a usable special ability, _special_ability_immediate for a reflexive one, 1 for one aimed at a
// target; writes the string list index of the ability's prompt when it has one.
int16_t get_monster_special_ability_mode(int16_t monster_index, int16_t *prompt_string_list_index);
bool special_ability_can_be_used_against_friendlies(int16_t monster_index);
// The carried artifact object whose charges a picked-up projectile of the type would refill, NONE for none.
int16_t find_matching_charges_artifact(const monster_data *monster, int16_t projectile_type);

// States of handle_monster_attack.
enum : int16_t { _monster_attack_aim, _monster_attack_execute, _monster_attack_abort };
// Aims, fires or aborts one of the unit's attacks; see the states.
bool handle_monster_attack(int16_t monster_index, int16_t attack_index, int16_t state);

// ---- the line of fire (monster_attack_execution)

// Sets *obstructed when the estimated flight line dips under the ground within its first stretch; the caller clears
// it first. Without the projectile's object definition the line is taken to fall under gravity.
void check_for_ground_obstruction(const world_point3d *origin, const world_point3d *target, angle pitch,
    boolean *obstructed, const object_definition *projectile_object_definition);
// The nearest solid, visible object other than the source standing in the first stretch of the line, NONE for none.
int16_t check_for_object_obstruction(int16_t source_object_index, const world_point3d *origin,
    const world_point3d *target, world_distance maximum_check_distance, angle pitch, boolean check_pitch,
    boolean dont_shoot_over_friendlies, boolean guided_projectile);
// The cell test of a segment walk on indoor maps: a triangle of terrain 15 is a wall.
bool indoor_cell_obstruction_proc(int16_t cell_x, int16_t cell_y, const world_point3d *p0, const world_point3d *p1);

} // namespace vesk
