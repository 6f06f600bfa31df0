// projectiles.cpp: projectiles.

#include "world/projectiles.h"

namespace vesk {

void initialize_projectiles()
{
}

} // namespace vesk
