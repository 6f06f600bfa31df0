// monsters.cpp: units and their per-tick behaviour.

#include "units/monsters.h"

namespace vesk {

void initialize_monsters()
{
}

} // namespace vesk
