// real_world.cpp: floating-point world math.

#include "world/real_world.h"

namespace vesk {

void initialize_real_world()
{
}

} // namespace vesk
