// damage.cpp: damage and explosions.

#include "units/damage.h"

namespace vesk {

// Least version: explosions are not built yet, so there is nothing to set up.
void initialize_explosions()
{
}

} // namespace vesk
