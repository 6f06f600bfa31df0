// monster_planning.h: where a unit goes next: its path, its point of attack, interception and retreat.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

// The tick's replanning of a unit with _monster_needs_new_path_flag; clears the flag and may set a new action.
void plan_monster_path(int16_t monster_index);

// 0 when the unit can attack from where it stands, a positive distance still to close, a negative one when it must
// back off, INT32_MIN when it must retreat.
int32_t linear_distance_to_best_point_of_attack(int16_t monster_index);
// The 2-D distance to the unit's target, else to its last aggressor; 512000 for neither.
int32_t linear_distance_to_enemy(int16_t monster_index);
// Whether the unit runs at an enemy that far away.
boolean monster_wants_to_charge(int16_t monster_index, int32_t mrange);
// The unit's target point (_object_point: the feet, _object_center_point: three quarters up), a moving target led
// by that many ticks; returns p.
world_point3d *get_monster_target_location(int16_t monster_index, world_point3d *p, int16_t object_position,
    int32_t ticks);
// A point and facing away from the danger (absent: the unit's enemies); true when some push was found. The danger
// and the point may be the same record.
boolean generate_point_of_retreat(int16_t monster_index, const world_point2d *dangerous_point,
    world_point2d *point_of_retreat, angle *facing_of_retreat);

// Test seams: compiled in for the tests, not used by the game.
struct path_variables;
// The path finder replanning asks (null: new_path), and the pick-up test it asks (null: monster_could_pick_up_object).
using monster_path_finder_proc = int16_t (*)(int32_t monster_index, path_variables *variables);
void set_monster_path_finder(monster_path_finder_proc proc);
using monster_pick_up_test_proc = uint32_t (*)(int16_t monster_index, int16_t object_index, int16_t object_identifier);
void set_monster_pick_up_test(monster_pick_up_test_proc proc);

} // namespace vesk
