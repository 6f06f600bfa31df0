// damage.cpp: damage and explosions.

#include "units/damage.h"

namespace vesk {

void initialize_explosions()
{
}

} // namespace vesk
