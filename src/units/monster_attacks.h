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

} // namespace vesk
