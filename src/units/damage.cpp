// damage.cpp: damage and explosions.

#include "units/damage.h"

namespace vesk {

// Least version: explosions are not built yet, so there is nothing to set up.
void initialize_explosions()
{
}

// Least version: no object kind answers damage yet (units, scenery and projectiles react through their owners),
// so nothing is reached.
void cause_damage(int16_t /*object_index*/, const damage_definition * /*definition*/, damage_data * /*data*/)
{
}

} // namespace vesk
