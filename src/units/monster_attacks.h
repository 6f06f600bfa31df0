// monster_attacks.h: choosing and running a unit's attacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct monster_attack_definition;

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

// States of handle_monster_attack.
enum : int16_t { _monster_attack_aim, _monster_attack_execute, _monster_attack_abort };
// Aims, fires or aborts one of the unit's attacks; see the states.
bool handle_monster_attack(int16_t monster_index, int16_t attack_index, int16_t state);

} // namespace vesk
