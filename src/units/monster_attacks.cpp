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

// Least version: attack choice comes with combat; no unit has an attack to choose yet.
int16_t choose_monster_attack_index(int16_t /*monster_index*/, int16_t /*mode*/)
{
    return NONE;
}

// Least version: attacks come with combat; none is started.
bool try_monster_attack(int16_t /*monster_index*/)
{
    return false;
}

// Least version: attack execution comes with combat; there is never a solution.
bool handle_monster_attack(int16_t /*monster_index*/, int16_t /*attack_index*/, int16_t /*state*/)
{
    return false;
}

} // namespace vesk
