// monster_attacks.cpp: choosing and running a unit's attacks.

#include "units/monster_attacks.h"

#include "units/monster_definitions.h"

namespace vesk {

// Least version: attack choice comes with combat; until then an attack animates with its first sequence.
int16_t get_monster_attack_sequence_index(const monster_attack_definition *attack, angle /*pitch*/)
{
    return attack ? attack->sequences[0].sequence_index : int16_t(NONE);
}

// Least version: attacks come with combat, so an attacking unit does nothing on its tick.
void monster_attacking(int16_t /*monster_index*/)
{
}

} // namespace vesk
