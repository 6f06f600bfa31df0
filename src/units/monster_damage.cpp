// monster_damage.cpp: how units take damage: blocking, stone, paralysis, charm, flinching, and what the dying drop.

#include "units/monster_damage.h"

namespace vesk {

// Least version: stoning comes with the damage reaction, so a stoned unit only waits.
void monster_stoned(int16_t /*monster_index*/)
{
}

bool drop_monster_ammunition(const monster_definition *, int16_t, int16_t, boolean, const new_projectile_group_data *)
{
    return false;
}

bool drop_carried_object(int16_t, int16_t, const new_projectile_group_data *)
{
    return false;
}

} // namespace vesk
