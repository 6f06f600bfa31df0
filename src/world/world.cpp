// world.cpp: fixed-point world math.

#include "world/world.h"

namespace vesk {

void initialize_world()
{
}

} // namespace vesk
